// Terrain timings on one core, reported as medians over repeated runs:
//   - one whole world (generateWorld, 92,160 erosion droplets included), per seed;
//   - the droplet erosion alone, as droplets per second;
//   - one world step (morphLandToTarget + simulateWater) on a wet, moving world.
// Goals: a world in at most 500 ms, a step in at most 0.5 ms.
#include <benchmark/benchmark.h>

#include <cstring>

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
    erodeDroplets(WORLD_EROSION_DROPLETS, worldErosionParams());
  }
  state.counters["droplets_per_s"] =
      benchmark::Counter((double)WORLD_EROSION_DROPLETS * state.iterations(), benchmark::Counter::kIsRate);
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

BENCHMARK_MAIN();
