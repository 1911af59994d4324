// The HUD's per-frame cost on the processor: one refreshHud (captions, health-bar layout,
// input) plus one renderHud (the walk over the tree) per frame, with the spell grid hidden and
// shown. hudFrames draws into a renderer that only counts its calls (the toolkit's own work on
// a 1920 x 1080 screen); hudFramesBatched draws through the game's renderer into the text
// batcher on a real 1920 x 1080 device, the batch's opening and drawing left out of the time.
// Goal: at most 0.2 ms per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bench/bench_bin.h"
#include "engine/d3d_device.h"
#include "engine/font.h"
#include "foundation/paths.h"
#include "game/settings.h"
#include "game/window.h"

#include "foundation/input.h"
#include "game/hud.h"
#include "gameplay/gameobj.h"
#include "gameplay/player.h"
#include "gameplay/spells.h"
#include "platform/sdl_window.h"

namespace {

class CountingRenderer final : public IGuiRenderer {
 public:
  long calls = 0;
  int getWidth() override { return 1920; }
  int getHeight() override { return 1080; }
  int getFontHeight() override { return 16; }
  void fillRect(float, float, float, float, unsigned) override { ++calls; }
  void frameRect(float, float, float, float, unsigned) override { ++calls; }
  void drawText(const char*, int, float, float, int, int, unsigned, int) override { ++calls; }
  void measureText(const char* text, int length, float* w, float* h, int scale) override {
    const size_t n = length < 0 ? strlen(text) : (size_t)length;
    *w = (float)(n * 9 * scale);
    *h = n ? (float)(16 * scale) : 0.0f;
  }
};

CountingRenderer renderer;

void startHud(IGuiRenderer* r) {
  guiRenderer = r;
  registerStdGuiBehaviours();
  createPlayer();
  createHud();
}

void stopHud() {
  platformUpdateKeyState(VK_CONTROL, false);
  destroyHud();
  destroyAllObjects();
  freeSpells();
  clearInput();
}

// One frame's input, and health that changes so the bar is laid out anew.
void feedFrame(int frame) {
  pushInputEvent(INPUT_MOUSE_MOVE, 0, 0, 0, (frame * 37) % 1920, 900 + frame % 180);
  localPlayer->health = (float)(frame % 21);
}

void hudFrames(benchmark::State& state) {
  const bool gridShown = state.range(0) != 0;
  startHud(&renderer);
  platformUpdateKeyState(VK_CONTROL, gridShown);
  updateSpellSelection(0.0f);
  int frame = 0;
  for (auto _ : state) {
    feedFrame(frame);
    refreshHud(0.05f);
    renderHud(0.0f);
    ++frame;
  }
  state.counters["draw calls/frame"] = benchmark::Counter((double)renderer.calls / (double)frame);
  renderer.calls = 0;
  stopHud();
}
BENCHMARK(hudFrames)->Arg(0)->Arg(1)->ArgName("grid")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The window, the device and the font from the build's bin/ folder, once.
bool openDevice() {
  static int state = 0;
  if (state) return state > 0;
  state = -1;
  useBenchBinDir();
  registerWindowClass();
  windowWidth = 1920;
  windowHeight = 1080;
  mainWindow = createMainWindow();
  if (!mainWindow || !init_d3d(mainWindow, windowWidth, windowHeight)) return false;
  initFont();
  state = 1;
  return true;
}

void hudFramesBatched(benchmark::State& state) {
  if (!openDevice()) {
    state.SkipWithError("no Direct3D device (needs a display)");
    return;
  }
  const bool gridShown = state.range(0) != 0;
  startHud(&orvGuiRenderer);
  platformUpdateKeyState(VK_CONTROL, gridShown);
  updateSpellSelection(0.0f);
  d3d->BeginScene();
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    feedFrame(frame);
    beginText();
    state.ResumeTiming();
    refreshHud(0.05f);
    renderHud(0.0f);
    state.PauseTiming();
    state.counters["quads/frame"] = pendingTextQuads();
    endText();
    state.ResumeTiming();
    ++frame;
  }
  d3d->EndScene();
  stopHud();
}
// Thread CPU time: the rasteriser threads of a software GL driver are not the HUD's work.
BENCHMARK(hudFramesBatched)->Arg(0)->Arg(1)->ArgName("grid")->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
