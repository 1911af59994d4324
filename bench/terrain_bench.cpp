// Terrain timings on one core (run it pinned: taskset -c N), reported as medians over repeated
// runs:
//   - one whole world (generateWorld, 92,160 erosion droplets included), per seed;
//   - the droplet erosion alone, as droplets per second and nanoseconds per droplet step;
//   - one world step (morphLandToTarget + simulateWater) on a wet, moving world.
// Goals: worlds of seed 12345 in at most 250 ms, of seeds 1 and 7 in at most 350 ms; at most
// 80 ns per droplet step; a world step in at most 0.35 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/gameRnd.h"
#include "foundation/timer.h"
#include "terrain/hmErosion.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"

namespace {

struct TimerStart {
  TimerStart() { initTimer(); }
} timerStart;

void BM_GenerateWorld(benchmark::State& state) {
  const uint64_t seed = (uint64_t)state.range(0);
  for (auto _ : state) {
    gameRnd.state = seed;
    clearHeightmap();
    generateWorld();
    benchmark::DoNotOptimize(heightMap[12345]);
  }
}
// Seeds with different optional features: 1 has none of them after the faults, 7 has many.
BENCHMARK(BM_GenerateWorld)->Arg(1)->Arg(7)->Arg(12345)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

// Processor time of this thread: on a shared machine the time the thread waits for its core
// would otherwise count as erosion time.
double threadCpuNs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

// Every timed erosion run (processor time), for the summary line after the benchmarks.
std::vector<double> erosionNs;
DropletStats erosionStats;

void BM_ErodeDroplets(benchmark::State& state) {
  static float relief[HMAP_CELLS];
  static SurfaceTile tiles[HMAP_CELLS];
  gameRnd.state = 12345;
  clearHeightmap();
  generateWorld();
  memcpy(relief, heightMap, sizeof(relief));
  memcpy(tiles, tileMap, sizeof(tiles));
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(heightMap, relief, sizeof(relief));
    memcpy(tileMap, tiles, sizeof(tiles));
    gameRnd.state = 777;
    state.ResumeTiming();
    const double t0 = threadCpuNs();
    erodeDroplets(WORLD_EROSION_DROPLETS, worldErosionParams(), &erosionStats);
    erosionNs.push_back(threadCpuNs() - t0);
  }
  state.counters["droplets_per_s"] =
      benchmark::Counter((double)WORLD_EROSION_DROPLETS * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["avg_path"] = (double)erosionStats.steps / WORLD_EROSION_DROPLETS;
}
BENCHMARK(BM_ErodeDroplets)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_WorldStep(benchmark::State& state) {
  gameRnd.state = 12345;
  clearHeightmap();
  generateWorld();
  addWaterEverywhere(1.0f);
  // a running game: edits in the target keep part of the land moving
  for (int i = 0; i < HMAP_CELLS; i += 3) targetHeightMap[i] += 40.0f;
  for (auto _ : state) {
    morphLandToTarget(0.05f);
    simulateWater(0.05f);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!erosionNs.empty() && erosionStats.steps) {
    std::sort(erosionNs.begin(), erosionNs.end());
    const double median = erosionNs[erosionNs.size() / 2], best = erosionNs.front();
    const double steps = (double)erosionStats.steps;
    printf("droplet erosion: %.1f ns per droplet step (processor time, median of %zu runs; fastest %.1f), "
           "%.0f droplets/s, %.2f average path length\n",
           median / steps, erosionNs.size(), best / steps, WORLD_EROSION_DROPLETS / (median * 1e-9),
           steps / WORLD_EROSION_DROPLETS);
  }
  return 0;
}
