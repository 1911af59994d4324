// The window layer: SDL events become the Win32 messages the window procedure expects, and the
// creation, style and placement calls act on the SDL window (Xvfb: no window manager, no frame).
#include "platform/win32_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "foundation/input.h"
#include "platform/sdl_window.h"

namespace {

// Global because a window procedure is a plain function with no fixture to reach. Creating,
// showing and destroying a window can add entries too, so SetUp and pump clear it before a test
// counts anything.
std::vector<MSG> delivered;  // what the procedure saw (sent and dispatched)

// Records the message before acting on it, so it is kept even when the default handling destroys
// the window. Messages sent from inside that handling follow their cause: WM_CLOSE first, then
// WM_DESTROY. The time and position fields stay zero, as a procedure is not handed them.
LRESULT recordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  delivered.push_back(MSG{w, m, wp, lp, 0, {0, 0}});
  // As the game's procedure does: the input queue reads the keyboard state per message.
  if (m == WM_KEYDOWN || m == WM_KEYUP)
    pushInputEvent(m == WM_KEYDOWN ? INPUT_KEY_DOWN : INPUT_KEY_UP, (int)wp, (int)((lp >> 16) & 0xff),
                   (lp & (1 << 30)) && m == WM_KEYDOWN ? INPUT_REPEAT : 0, -1, -1);
  // The close tests depend on this call: it turns Alt+F4 into WM_CLOSE and WM_CLOSE into
  // destruction.
  return DefWindowProcA(w, m, wp, lp);
}

class WindowLayer : public ::testing::Test {
 protected:
  // Made anew for each test. Some tests destroy it themselves, which is why TearDown asks IsWindow
  // first.
  HWND window = nullptr;
  // Runs once for the whole suite, because a second registration of the same class name fails, as
  // the last line here checks.
  static void SetUpTestSuite() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "LayerTest";
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);  // a class registers once
  }
  // Creation and showing produce messages of their own. They are drained and thrown away together
  // with any recorded input, so that the counts in a test cover just the events it pushes.
  void SetUp() override {
    window = CreateWindowExA(0, "LayerTest", "layer", WS_OVERLAPPEDWINDOW, 100, 50, 320, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    drain();
    delivered.clear();
    clearInput();
  }
  // The drain after the destruction keeps late messages and unread SDL events from reaching the
  // next test.
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    drain();
  }
  // Everything queued now, dispatched; returns the messages of the kinds asked for.
  std::vector<MSG> pump(std::initializer_list<UINT> kinds) {
    // Drops what was sent directly since the last pump, so the result holds just what this drain
    // delivers.
    delivered.clear();
    drain();
    std::vector<MSG> out;
    // The outer loop runs over the messages, so the result keeps delivery order whatever the order
    // of the kinds. A kind listed twice would return its messages twice.
    for (const MSG& m : delivered)
      for (UINT k : kinds)
        if (m.message == k) out.push_back(m);
    return out;
  }
  // The null window takes messages for every window of the thread. WM_QUIT is swallowed, since it
  // belongs to no window and has no procedure to go to.
  void drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
      if (m.message != WM_QUIT) DispatchMessageA(&m);
  }
  // Fills in the scan code and leaves the SDL key symbol at 0, so the virtual code a test sees
  // must come from the scan code. The event waits in SDL's queue until the next pump.
  void key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e = {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  Uint32 windowId() { return SDL_GetWindowID(platformSdlWindowOf(window)); }
};

TEST_F(WindowLayer, KeysCarryVirtualCodesScanCodesAndTheRepeatBit) {
  key(SDL_SCANCODE_A, true);
  key(SDL_SCANCODE_A, true, true);
  key(SDL_SCANCODE_A, false);
  std::vector<MSG> m = pump({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].message, (UINT)WM_KEYDOWN);
  EXPECT_EQ(m[0].wParam, (WPARAM)'A');
  // Bits 16 to 23 of lParam carry the scan code, bit 30 the previous key state and bit 31 the
  // release.
  EXPECT_EQ((m[0].lParam >> 16) & 0xff, 0x1E);  // set-1 scan code of A
  EXPECT_EQ(m[0].lParam & (1 << 30), 0);
  EXPECT_NE(m[1].lParam & (1 << 30), 0);  // auto-repeat: the key was already down
  EXPECT_EQ(m[2].message, (UINT)WM_KEYUP);
  // The cast keeps the low 32 bits, so bit 31 is tested alone even if LPARAM is wider and
  // sign-extended.
  EXPECT_NE((uint32_t)m[2].lParam & 0x80000000u, 0u);
  EXPECT_FALSE(GetKeyState('A') & 0x8000);
}

// Events of one pump are translated before any is handled; each handler still sees the keys
// as they were right after its own event, and the current state once all are handled.
TEST_F(WindowLayer, HandlersSeeTheKeyStateOfTheirOwnEvent) {
  // With Caps Lock off, Shift alone decides between 'A' and 'a' below.
  platformSetLockToggles(false, false, false);
  key(SDL_SCANCODE_LSHIFT, true);
  key(SDL_SCANCODE_A, true);
  key(SDL_SCANCODE_LSHIFT, false);
  key(SDL_SCANCODE_A, false);
  ASSERT_EQ(pump({WM_KEYDOWN, WM_KEYUP}).size(), 4u);
  InputEvent e;
  ASSERT_TRUE(popInputEvent(&e));
  // The left Shift was pressed, but the message carries the code without a side.
  EXPECT_EQ(e.code, VK_SHIFT);
  EXPECT_TRUE(e.flags & INPUT_SHIFT);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.type, INPUT_KEY_DOWN);
  EXPECT_EQ(e.code, 'A');
  // By now the pump has already read the release of Shift. The capital shows that the handler got
  // the state belonging to its own event and not the latest one.
  EXPECT_EQ(e.ch, 'A');
  EXPECT_TRUE(e.flags & INPUT_SHIFT);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.code, VK_SHIFT);
  EXPECT_FALSE(e.flags & INPUT_SHIFT);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.ch, 'a');  // the key-up comes after Shift went up
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_LSHIFT) & 0x8000);
}

// Six events give six messages: Alt down, Return down and up while Alt is held, Alt up, then F10
// down and up with no Alt.
TEST_F(WindowLayer, KeysWhileAltIsHeldAreSystemKeys) {
  key(SDL_SCANCODE_LALT, true);
  key(SDL_SCANCODE_RETURN, true);
  key(SDL_SCANCODE_RETURN, false);
  key(SDL_SCANCODE_LALT, false);
  key(SDL_SCANCODE_F10, true);
  key(SDL_SCANCODE_F10, false);
  std::vector<MSG> m = pump({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0].message, (UINT)WM_SYSKEYDOWN);
  EXPECT_EQ(m[0].wParam, (WPARAM)VK_MENU);  // the side-less code
  EXPECT_EQ(m[1].message, (UINT)WM_SYSKEYDOWN);
  EXPECT_EQ(m[1].wParam, (WPARAM)VK_RETURN);
  EXPECT_NE(m[1].lParam & (1 << 29), 0);  // context code: Alt down
  EXPECT_EQ(m[2].message, (UINT)WM_SYSKEYUP);
  // Just the key code of the Alt release is checked, not which of the two key-up messages carries
  // it.
  EXPECT_EQ(m[3].wParam, (WPARAM)VK_MENU);
  EXPECT_EQ(m[4].message, (UINT)WM_SYSKEYDOWN);  // F10 is a system key by itself
  EXPECT_EQ(m[5].message, (UINT)WM_SYSKEYUP);
}

TEST_F(WindowLayer, PointerMessagesUseClientCoordinatesAndTheWheelScreenOnes) {
  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = windowId();
  e.motion.x = 10;
  e.motion.y = 20;
  SDL_PushEvent(&e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = windowId();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 11;
  e.button.y = 21;
  SDL_PushEvent(&e);
  // The same event is pushed again with a new type; SDL copies it on each push, so window, button
  // and position carry over.
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONDOWN;
  SDL_PushEvent(&e);  // a quick second click: another button-down, no double click
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  for (float y : {1.0f, -2.0f, 0.5f}) {
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId();
    // The cast turns 0.5 into 0, so the delta of 60 below can come from preciseY alone. One notch
    // is 120: 1 gives 120, -2 gives -240 and 0.5 gives 60.
    e.wheel.y = (Sint32)y;
    e.wheel.preciseY = y;
    SDL_PushEvent(&e);
  }
  std::vector<MSG> m = pump({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEWHEEL, WM_SETCURSOR});
  // One WM_SETCURSOR, one move, two downs, two ups and three wheel messages make nine.
  ASSERT_EQ(m.size(), 9u);
  EXPECT_EQ(m[0].message, (UINT)WM_SETCURSOR);
  EXPECT_EQ(LOWORD(m[0].lParam), (WORD)HTCLIENT);
  EXPECT_EQ(m[1].message, (UINT)WM_MOUSEMOVE);
  EXPECT_EQ(GET_X_LPARAM(m[1].lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(m[1].lParam), 20);
  EXPECT_EQ(m[2].message, (UINT)WM_LBUTTONDOWN);
  // For a button-down, wParam already includes the button that has just gone down.
  EXPECT_TRUE(m[2].wParam & MK_LBUTTON);
  EXPECT_EQ(GET_X_LPARAM(m[2].lParam), 11);
  EXPECT_EQ(m[4].message, (UINT)WM_LBUTTONDOWN);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[6].wParam), 120);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[7].wParam), -240);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m[8].wParam), 60);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(GET_X_LPARAM(m[6].lParam), cursor.x);  // screen pixels, as Win32 gives them
}

TEST_F(WindowLayer, SizeMinimiseAndCloseBecomeTheirMessages) {
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId();
  // The event's own size fields stay 0, so the 320 x 200 expected below must be read from the
  // window.
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  SDL_PushEvent(&e);
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  SDL_PushEvent(&e);
  std::vector<MSG> m = pump({WM_SIZE});
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].wParam, (WPARAM)SIZE_RESTORED);
  EXPECT_EQ(LOWORD(m[0].lParam), 320);
  EXPECT_EQ(HIWORD(m[0].lParam), 200);
  EXPECT_EQ(m[1].wParam, (WPARAM)SIZE_MINIMIZED);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  m = pump({WM_CLOSE, WM_DESTROY});
  ASSERT_EQ(m.size(), 2u);  // DefWindowProcA destroys the window on WM_CLOSE
  EXPECT_EQ(m[1].message, (UINT)WM_DESTROY);
  EXPECT_FALSE(IsWindow(window));
}

// Nothing here pushes a close event: the F4 system key reaches DefWindowProcA through
// recordingProc, and that leads to both messages.
TEST_F(WindowLayer, AltF4ThroughDefWindowProcClosesTheWindow) {
  key(SDL_SCANCODE_LALT, true);
  key(SDL_SCANCODE_F4, true);
  std::vector<MSG> m = pump({WM_CLOSE, WM_DESTROY});
  ASSERT_EQ(m.size(), 2u);
  EXPECT_FALSE(IsWindow(window));
  // The window is gone, but the releases are still queued for TearDown's drain, so each press has
  // its release before the next test.
  key(SDL_SCANCODE_F4, false);
  key(SDL_SCANCODE_LALT, false);
}

TEST_F(WindowLayer, PlacementStylesAndMaximise) {
  RECT r;
  ASSERT_TRUE(GetWindowRect(window, &r));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  // With no frame the client area has the full size given at creation. A client rectangle starts
  // at 0, so right and bottom are its width and height.
  ASSERT_TRUE(GetClientRect(window, &r));
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 200);
  // WS_VISIBLE was not in the creation style; ShowWindow in SetUp added it.
  EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_STYLE), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetWindowLongA(window, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE));
  SetWindowLongA(window, GWL_EXSTYLE, WS_EX_TOPMOST);
  // In Win32 a changed frame style takes effect with SWP_FRAMECHANGED, so the placement call
  // follows the two style calls.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 400, 300, SWP_FRAMECHANGED);
  EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_STYLE), WS_POPUP | WS_VISIBLE);
  EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_EXSTYLE), (DWORD)WS_EX_TOPMOST);
  ASSERT_TRUE(GetWindowRect(window, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 400);
  ShowWindow(window, SW_SHOWMAXIMIZED);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  ASSERT_TRUE(GetClientRect(window, &r));
  // The work area need not start at 0, so its size is taken as a difference.
  EXPECT_EQ(r.right, work.right - work.left);
  EXPECT_EQ(r.bottom, work.bottom - work.top);
  EXPECT_TRUE(IsZoomed(window));
  EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_MAXIMIZE);
}

}  // namespace
