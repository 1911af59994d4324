// The sky's script evaluation with the shipped sky.nut, as the game runs it: one get_sky_colors
// call through the binding layer with its ten items read back (evalSkyColors), and refreshSky
// and stepSky around it. Needs no window or device. Prints the microseconds per call; the goal
// is at most 20 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/bench_bin.h"
#include "foundation/paths.h"
#include "render/sky.h"

namespace {

void openSkyScript() {
  static bool done = false;
  if (done) return;
  done = true;
  useBenchBinDir();
  if (!skyVM.openVM(1024) || !skyVM.includeScript("sky.nut")) {
    std::fprintf(stderr, "sky.nut did not run from %s\n", baseDir);
    std::exit(1);
  }
  bindSkyScript();
  if (skyColorsFunc.isNull()) {
    std::fprintf(stderr, "sky.nut has no get_sky_colors\n");
    std::exit(1);
  }
}

// Sun directions across day, dusk and night, so every blend segment of the script is taken.
Vec4 sunAt(int i) {
  const float a = 0.05f * (float)(i % 64);  // 0 .. 3.15 rad from the zenith
  return Vec4(std::sin(a), std::cos(a), 0.0f, 0.0f);
}

void BM_EvalSkyColors(benchmark::State& state) {
  openSkyScript();
  Vec4 out[SCRIPT_SKY_COLORS];
  int i = 0;
  for (auto _ : state) {
    evalSkyColors(out, sunAt(i++));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_EvalSkyColors);

// One update step's sky work with the developer's sun button held, and a script refresh.
void BM_StepSetSunAndRefresh(benchmark::State& state) {
  openSkyScript();
  int i = 0;
  for (auto _ : state) {
    stepSky(0.05f);
    setSunDir(true, sunAt(i++));
    refreshSky();
    benchmark::DoNotOptimize(curSkyColors);
  }
}
BENCHMARK(BM_StepSetSunAndRefresh);

}  // namespace

// The figure itself: the best of five rounds of 20,000 calls, in wall-clock and CPU time.
void printMicrosPerCall() {
  openSkyScript();
  constexpr int kCalls = 20000;
  double bestWall = 1e30, bestCpu = 1e30;
  Vec4 out[SCRIPT_SKY_COLORS];
  for (int round = 0; round < 5; ++round) {
    const auto w0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    for (int i = 0; i < kCalls; ++i) evalSkyColors(out, sunAt(i));
    const double cpu = (double)(std::clock() - c0) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    bestWall = std::min(bestWall, wall);
    bestCpu = std::min(bestCpu, cpu);
  }
  std::printf("get_sky_colors through the bridge: %.2f us per call (wall clock), %.2f us CPU; goal <= 20 us\n",
              bestWall * 1e6 / kCalls, bestCpu * 1e6 / kCalls);
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printMicrosPerCall();
  releaseSky();
  benchmark::Shutdown();
  return 0;
}
