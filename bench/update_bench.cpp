// Update steps of a generated world with the player and three wyverns alive, as the main loop
// runs them (the step, then the input clear). Prints the median and the worst step time; the
// goal is a median of at most 2 ms, well inside the 50 ms budget of a step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/bench_bin.h"
#include "foundation/gameRnd.h"
#include "foundation/input.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/startup_hooks.h"
#include "game/update_step.h"
#include "gameplay/player.h"
#include "gameplay/wyvern.h"

namespace {

void setUpWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  // The world start-up compiles its shaders from the data files beside the game.
  useBenchBinDir();
  initTimer();
  connectGameHooks();
  // The world start-up creates render targets, so it needs the window and the device.
  registerWindowClass();
  windowWidth = 1280;
  windowHeight = 720;
  mainWindow = createMainWindow();
  if (!init_d3d(mainWindow, windowWidth, windowHeight)) {
    std::fprintf(stderr, "update_bench: no Direct3D device (needs a display or offscreen OpenGL)\n");
    std::exit(1);
  }
  windowActive = 1;  // the player is driven (with no keys held)
  gameRnd.state = 0x5EED5EED5EEDull;
  initGame();
  const Vec4 p = localPlayer->position();
  for (int i = 0; i < 3; i++) spawnWyvern(p + Vec4(10.0f * (float)i - 10.0f, 15.0f, 20.0f, 0.0f));
  // Let the land, the water and the wyverns settle into their running state.
  for (int i = 0; i < 100; i++) {
    updateGame(0.05f);
    clearInput();
  }
}

void BM_UpdateStep(benchmark::State& state) {
  setUpWorld();
  std::vector<double> ms;
  ms.reserve(100000);
  int alive = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    updateGame(0.05f);
    clearInput();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    alive += WyvernMonster::instances.size();
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double worst = sorted.back();
  state.counters["median_ms"] = median;
  state.counters["worst_ms"] = worst;
  state.counters["wyverns"] = (double)alive / (double)ms.size();
  std::printf("update step over %zu steps: median %.3f ms, worst %.3f ms, %.1f wyverns alive\n",
              ms.size(), median, worst, (double)alive / (double)ms.size());
}

}  // namespace

BENCHMARK(BM_UpdateStep)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
