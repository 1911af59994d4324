// The HUD's per-frame cost on the processor: one refreshHud (captions, health-bar layout,
// input) plus one renderHud (the walk over the tree) per frame, on a 1920 x 1080 screen,
// with the spell grid hidden and shown. The renderer only counts its calls, so the figure is
// the toolkit's own work. Goal: at most 0.2 ms per frame.
#include <benchmark/benchmark.h>

#include <cstring>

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

void hudFrames(benchmark::State& state) {
  const bool gridShown = state.range(0) != 0;
  guiRenderer = &renderer;
  registerStdGuiBehaviours();
  createPlayer();
  createHud();
  platformUpdateKeyState(VK_CONTROL, gridShown);
  updateSpellSelection(0.0f);
  int frame = 0;
  for (auto _ : state) {
    // A pointer move per frame, so the input path and the hit test run too.
    pushInputEvent(INPUT_MOUSE_MOVE, 0, 0, 0, (frame * 37) % 1920, 900 + frame % 180);
    localPlayer->health = (float)(frame % 21);
    refreshHud(0.05f);
    renderHud(0.0f);
    ++frame;
  }
  state.counters["draw calls/frame"] = benchmark::Counter((double)renderer.calls / (double)frame);
  renderer.calls = 0;
  platformUpdateKeyState(VK_CONTROL, false);
  destroyHud();
  destroyAllObjects();
  for (Spell*& s : spellBar) {
    if (s) s->destroy();
    s = nullptr;
  }
  purgeDeadObjects();
  clearInput();
}
BENCHMARK(hudFrames)->Arg(0)->Arg(1)->ArgName("grid")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
