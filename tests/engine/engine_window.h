#pragma once
// The one window the engine tests draw into (a 64 x 32 pop-up through the window layer).
#include "platform/win32_window.h"

namespace enginetest {

inline LRESULT testProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

inline HWND testWindow() {
  static HWND window = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = testProc;
    wc.lpszClassName = "EngineTest";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "EngineTest", "engine test", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    return w;
  }();
  return window;
}

}  // namespace enginetest
