/*
 * Posts messages to two made-up window handles, then checks what PeekMessageA hands back, in which
 * order, and what DispatchMessageA does with it. The window procedures add a line to a shared
 * list, which separates messages that were dispatched from those merely removed. The queue, the
 * registered procedures and the event source live outside the fixture, so it registers and drains
 * before each test and undoes that afterwards. A handle needs a procedure before messages are
 * posted to it, since posting to an unknown one fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl_window.h"
#include "platform/win32.h"

namespace {
HWND const kWindowA = (HWND)0x10;
HWND const kWindowB = (HWND)0x20;
std::vector<std::string> seen;

LRESULT procA(HWND w, UINT m, WPARAM wp, LPARAM) {
  seen.push_back("A:" + std::to_string(m) + ":" + std::to_string(wp));
  // Depends on wParam, so a test can tell that dispatch passes back this very result: VK_F9 is
  // 120, which gives 160.
  return 40 + (LRESULT)wp;
}
LRESULT procB(HWND w, UINT m, WPARAM wp, LPARAM) {
  seen.push_back("B:" + std::to_string(m));
  return 0;
}

int pumps = 0;
// Posts on its first call only, so a later peek still runs it but finds the queue empty.
void eventSource() {
  ++pumps;
  if (pumps == 1) {
    MSG m = {};
    m.hwnd = kWindowA;
    m.message = WM_KEYDOWN;
    m.wParam = VK_F9;
    m.lParam = 1 << 30;
    platformPostMessage(m);
  }
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    pumps = 0;
    platformSetWindowProc(kWindowA, procA);
    platformSetWindowProc(kWindowB, procB);
    drainAll();
  }
  void TearDown() override {
    // Cleared before the drain, whose peeks would otherwise call it.
    platformSetEventSource(nullptr);
    platformSetWindowProc(kWindowA, nullptr);
    platformSetWindowProc(kWindowB, nullptr);
    drainAll();
  }
  static void drainAll() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // The main loop's pump: every message, WM_QUIT not dispatched.
  static std::vector<UINT> pump(int* quits = nullptr) {
    std::vector<UINT> order;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      order.push_back(m.message);
      if (m.message == WM_QUIT) {
        if (quits) ++*quits;
        // The loop goes on after WM_QUIT, so that paints waiting behind it are still collected.
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    return order;
  }
};
}  // namespace

TEST_F(Messages, PostedInOrderThenQuitThenPaint) {
  // Posted first, yet it must come out last: a paint waits until the queue holds nothing else,
  // even the quit.
  PostMessageA(kWindowA, WM_PAINT, 0, 0);
  PostMessageA(kWindowA, WM_KEYDOWN, 1, 0);
  PostQuitMessage(3);
  PostMessageA(kWindowB, WM_MOUSEMOVE, 0, MAKELPARAM(5, -6));
  PostMessageA(kWindowA, WM_PAINT, 0, 0);  // one paint per window waits
  PostMessageA(nullptr, WM_USER, 9, 0);    // thread message: not dispatched

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, (UINT)WM_KEYDOWN);  // looked at, still there
  int quits = 0;
  const std::vector<UINT> order = pump(&quits);
  EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_MOUSEMOVE, WM_USER, WM_QUIT, WM_PAINT}));
  EXPECT_EQ(quits, 1);
  // WM_KEYDOWN is 256, WM_MOUSEMOVE 512 and WM_PAINT 15. WM_USER was removed too but has no
  // window, so it leaves no entry.
  EXPECT_EQ(seen, (std::vector<std::string>{"A:256:1", "B:512", "A:15:0"}));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, QuitCarriesCodeAndArrivesOnce) {
  PostQuitMessage(7);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, FiltersByWindowAndRange) {
  PostMessageA(kWindowA, WM_MOUSEMOVE, 0, 0);
  PostMessageA(kWindowB, WM_KEYDOWN, 0, 0);
  PostMessageA(kWindowA, WM_KEYUP, 0, 0);
  MSG m;
  // The mouse message fails the range and window B's key fails the window filter. Both stay queued
  // for the later peeks.
  ASSERT_TRUE(PeekMessageA(&m, kWindowA, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_KEYUP);
  EXPECT_EQ(m.hwnd, kWindowA);
  ASSERT_TRUE(PeekMessageA(&m, kWindowB, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_KEYDOWN);
  EXPECT_FALSE(PeekMessageA(&m, kWindowB, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_MOUSEMOVE);
}

TEST_F(Messages, EventSourceRunsFirstAndDispatchReturnsProcResult) {
  platformSetEventSource(eventSource);
  MSG m;
  // The queue is empty at this point: the source posts during the peek, and the same call returns
  // its message.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(pumps, 1);
  EXPECT_EQ(m.message, (UINT)WM_KEYDOWN);
  EXPECT_EQ(m.lParam, 1 << 30);
  EXPECT_TRUE(TranslateMessage(&m));
  EXPECT_EQ(DispatchMessageA(&m), 40 + VK_F9);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(pumps, 2);
}

TEST_F(Messages, UnknownAndUnregisteredWindows) {
  EXPECT_FALSE(PostMessageA((HWND)0x999, WM_KEYDOWN, 0, 0));
  PostMessageA(kWindowB, WM_KEYDOWN, 0, 0);
  PostMessageA(kWindowA, WM_KEYDOWN, 0, 0);
  platformSetWindowProc(kWindowB, nullptr);  // its waiting messages go with it
  EXPECT_EQ(platformWindowProc(kWindowB), nullptr);
  EXPECT_EQ(pump(), (std::vector<UINT>{WM_KEYDOWN}));
  MSG stray = {};
  stray.hwnd = kWindowB;
  stray.message = WM_PAINT;
  EXPECT_EQ(DispatchMessageA(&stray), 0);
  EXPECT_EQ(DispatchMessageA(nullptr), 0);
  EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
}
