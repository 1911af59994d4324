// The cursor, capture and client-rectangle calls against a real SDL window in an X server,
// and the input module's pointer-in-window test on top of them.
#include <SDL.h>
#include <gtest/gtest.h>

#include "foundation/input.h"
#include "platform/sdl_window.h"
#include "platform/win32.h"

namespace {
// One SDL window, created once for the whole suite, is registered under a made-up handle, so
// Win32-style calls given that handle act on a real window. The tests convert client points with
// toScreen, move the pointer, call settle so the server's answer can arrive, and then read the
// position back. Window, pointer, capture and input queue are shared between tests, so the test
// that pushes input clears the queue before and after.
HWND const kWindow = (HWND)0x77;

class Cursor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("cursor test", 100, 80, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    settle();
    platformSetSdlWindow(kWindow, window);
  }
  static void TearDownTestSuite() {
    // Unregistering comes before the destroy, so the platform module is never left holding a
    // window that is gone.
    platformSetSdlWindow(nullptr, nullptr);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  // Lets the X server and SDL catch up (map, pointer warps, enter/leave).
  static void settle() {
    // Twenty rounds of 5 ms wait about 100 ms in all. Each round throws the queued events away,
    // because the tests read state, not SDL events.
    for (int i = 0; i < 20; ++i) {
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      SDL_Delay(5);
    }
  }
  static POINT toScreen(int x, int y) {
    POINT p = {x, y};
    EXPECT_TRUE(ClientToScreen(kWindow, &p));
    return p;
  }
  static SDL_Window* window;
};
SDL_Window* Cursor::window = nullptr;
}  // namespace

TEST_F(Cursor, ClientAndScreenCoordinates) {
  int wx, wy;
  SDL_GetWindowPosition(window, &wx, &wy);
  const POINT s = toScreen(10, 20);
  EXPECT_EQ(s.x, wx + 10);
  EXPECT_EQ(s.y, wy + 20);
  POINT c = s;
  ASSERT_TRUE(ScreenToClient(kWindow, &c));
  EXPECT_EQ(c.x, 10);
  EXPECT_EQ(c.y, 20);
  RECT r;
  ASSERT_TRUE(GetClientRect(kWindow, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 240);
  EXPECT_FALSE(GetClientRect((HWND)0x78, &r));  // not our window
}

TEST_F(Cursor, WarpAndReadBack) {
  const POINT target = toScreen(50, 60);
  ASSERT_TRUE(SetCursorPos(target.x, target.y));
  settle();
  POINT p;
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, target.x);
  EXPECT_EQ(p.y, target.y);
  EXPECT_EQ(WindowFromPoint(p), kWindow);
  // Client x is 50 + 400 = 450 here, past the 320 pixel width, so the point belongs to no window
  // of ours.
  EXPECT_EQ(WindowFromPoint(POINT{target.x + 400, target.y}), nullptr);
}

TEST_F(Cursor, PointerInWindowAndSetMousePos) {
  clearInput();
  setInputFullscreenTest(nullptr);
  const POINT inside = toScreen(40, 30);
  SetCursorPos(inside.x, inside.y);
  settle();
  initInput(kWindow);
  float x, y;
  getMousePos(&x, &y);
  EXPECT_EQ(x, 40.0f);
  EXPECT_EQ(y, 30.0f);
  updateMouseInWindow();
  EXPECT_TRUE(isMouseInWindow());

  // Outside the window: not inside, unless a button holds the capture.
  SetCursorPos(inside.x + 500, inside.y + 400);
  settle();
  updateMouseInWindow();
  EXPECT_FALSE(isMouseInWindow());
  // The pointer is still outside, at client (540, 430); the press alone takes the capture and
  // makes the next update answer inside.
  pushInputEvent(INPUT_BUTTON_DOWN, 1, 0, 0, 40, 30);
  EXPECT_EQ(GetCapture(), kWindow);
  updateMouseInWindow();
  EXPECT_TRUE(isMouseInWindow());
  // The release puts the cursor back at the last position seen inside.
  pushInputEvent(INPUT_BUTTON_UP, 1, 0, 0, 600, 500);
  settle();
  POINT p;
  ASSERT_TRUE(GetCursorPos(&p));
  // The release record carries (600, 500), yet the cursor returns to client (40, 30), which the
  // first update saw inside.
  EXPECT_EQ(p.x, inside.x);
  EXPECT_EQ(p.y, inside.y);
  EXPECT_EQ(GetCapture(), nullptr);

  setMousePos(100.9f, 70.2f);  // truncated
  settle();
  ASSERT_TRUE(GetCursorPos(&p));
  const POINT expected = toScreen(100, 70);
  EXPECT_EQ(p.x, expected.x);
  EXPECT_EQ(p.y, expected.y);
  clearInput();
}

TEST_F(Cursor, ClipAndShow) {
  RECT r = {0, 0, 320, 240};
  EXPECT_TRUE(ClipCursor(&r));
  EXPECT_TRUE(SDL_GetWindowGrab(window));
  EXPECT_TRUE(ClipCursor(nullptr));
  EXPECT_FALSE(SDL_GetWindowGrab(window));
  // ShowCursor returns a display count that starts at 0, and the cursor is hidden while it is
  // negative. The later TRUE restores the count for other tests.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}
