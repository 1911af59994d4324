// The launcher's repaint: the whole panel drawn in software into its pixel buffer (clear,
// background, squares, buttons, text with shadows) at 640 x 480 and 1280 x 720, and, with a
// display, the full paint path at 1280 x 720: drawing plus the copy to the window
// (SetDIBitsToDevice onto the SDL window surface). Goal: a repaint under 5 ms at 1280 x 720.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/bench_bin.h"
#include "foundation/paths.h"
#include "launcher/panel.h"
#include "launcher/screenBuffer.h"
#include "launcher/swrender.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"

namespace {

LRESULT plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void openPanel(int w, int h) {
  // font.tga is in the build's bin/, beside this program's bench/ folder.
  useBenchBinDir();
  resizeScreenBuffer(w, h);
  createLauncherUi();
}

void closePanel() {
  destroyLauncherUi();
  freeScreenBuffer();
  softwareGuiRenderer.releaseFonts();
}

void drawPanel(benchmark::State& state) {
  openPanel((int)state.range(0), (int)state.range(1));
  for (auto _ : state) {
    drawLauncherUi(screenBuffer.ptr(), 4 * screenWidth, screenWidth, screenHeight);
    benchmark::DoNotOptimize(screenBuffer[screenWidth * screenHeight / 2]);
  }
  state.counters["scale"] = launcherScreen->scale;
  closePanel();
}
BENCHMARK(drawPanel)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

void paintToWindow(benchmark::State& state) {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    state.SkipWithError("no display (run under Xvfb)");
    return;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "LauncherPaintBench";
  RegisterClassA(&wc);
  win32CreateSoftwareWindows(true);
  HWND window = CreateWindowExA(0, "LauncherPaintBench", "bench", WS_POPUP, 0, 0, 1280, 720, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) {
    state.SkipWithError("no window");
    return;
  }
  ShowWindow(window, SW_SHOW);
  openPanel(1280, 720);
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 1280, -720, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  for (auto _ : state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    drawLauncherUi(screenBuffer.ptr(), 4 * 1280, 1280, 720);
    const int lines = SetDIBitsToDevice(dc, 0, 0, 1280, 720, 0, 0, 0, 720, screenBuffer.ptr(), &bi, DIB_RGB_COLORS);
    EndPaint(window, &ps);
    if (lines != 720) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  closePanel();
  DestroyWindow(window);
}
BENCHMARK(paintToWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
