// The main window: creation for each setting, and what its procedure does with the messages
// (input events, device resizes, the Alt+Enter switch), on a real window and device in Xvfb.
#include "game/window.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/d3d_device.h"
#include "foundation/input.h"
#include "game/settings.h"
#include "platform/win32_window.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Opens the real main window and its device for each test, passes hand-built messages straight to
// the window procedure and checks the back buffer size, window style, activation flag and input
// queue. open() fills in the settings, then creates the window before input and device, which both
// take its handle. TearDown goes the other way, then empties the message queue and resets the
// globals that would carry over. The expected positions assume a 1920 x 1080 display and windows
// without a frame.
class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerWindowClass(); }
  // A size of 0 x 0 lets createMainWindow choose. It writes the result to windowWidth and
  // windowHeight, so init_d3d has to read those and not w and h.
  void open(int w, int h, bool full) {
    windowWidth = w;
    windowHeight = h;
    isFullscreen = full;
    ASSERT_NE(createMainWindow(), nullptr);
    initInput(mainWindow);
    ASSERT_TRUE(init_d3d(mainWindow, windowWidth, windowHeight));
    clearInput();
  }
  void TearDown() override {
    close_d3d();
    // The Alt+F4 test has already destroyed its window by the time it gets here.
    if (IsWindow(mainWindow)) DestroyWindow(mainWindow);
    MSG m;
    // Destroying the window can leave WM_QUIT in the queue, where a later test would find it, so
    // the queue is emptied after DestroyWindow.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    clearInput();
    // The saved placement is what leaving fullscreen goes back to; a leftover one would give a
    // later test the window of an earlier one.
    savedClientWidth = savedClientHeight = 0;
    savedWindowRect = RECT{0, 0, 0, 0};
    savedWindowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS;
    isFullscreen = 0;
  }
  static RECT windowRect() {
    RECT r = {};
    GetWindowRect(mainWindow, &r);
    return r;
  }
  // Bypasses the message queue, so the effects are complete when send() returns.
  LRESULT send(UINT m, WPARAM wp, LPARAM lp) { return mainWindowProc(mainWindow, m, wp, lp); }
};

TEST_F(MainWindow, RequestedSizeIsCentredInTheWorkArea) {
  open(1280, 720, false);
  const RECT r = windowRect();
  EXPECT_EQ(r.left, (1920 - 1280) / 2);
  EXPECT_EQ(r.top, (1080 - 720) / 2);
  // The outer width equals the client width because the window has no frame here.
  EXPECT_EQ(r.right - r.left, 1280);
  EXPECT_EQ(backbuf_width, 1280);
  EXPECT_EQ(backbuf_height, 720);
  EXPECT_EQ(GetWindowLongA(mainWindow, GWL_STYLE) & WS_OVERLAPPEDWINDOW, (LONG)WS_OVERLAPPEDWINDOW);
}

TEST_F(MainWindow, NoSizeOpensMaximisedAndTakesTheClientSize) {
  open(0, 0, false);
  EXPECT_EQ(windowWidth, 1920);
  EXPECT_EQ(windowHeight, 1080);
  EXPECT_TRUE(IsZoomed(mainWindow));
}

TEST_F(MainWindow, SizeMessagesResizeTheDeviceUnlessMinimisedOrUnchanged) {
  open(640, 360, false);
  // A device resize writes log lines, so empty output shows that neither message caused one.
  CaptureStdout();
  send(WM_SIZE, SIZE_MINIMIZED, 0);
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 360));
  EXPECT_EQ(GetCapturedStdout(), "");
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 300));
  EXPECT_EQ(backbuf_width, 500);
  EXPECT_EQ(backbuf_height, 300);
}

TEST_F(MainWindow, KeysButtonsAndTheWheelBecomeInputEvents) {
  open(640, 360, false);
  send(WM_KEYDOWN, 'W', MAKELPARAM(1, 0x11));
  // Bit 30 says the key was already down, which is what turns this event into an INPUT_REPEAT.
  send(WM_KEYDOWN, 'W', MAKELPARAM(1, 0x11) | (1 << 30));  // auto-repeat
  send(WM_SYSKEYDOWN, VK_F10, MAKELPARAM(1, 0x44));       // system keys reach the game too
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  send(WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));  // a quick second click
  send(WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
  // Wheel messages carry screen coordinates, unlike button messages, so the client origin is added
  // here and the events must come back as 5, 6.
  POINT origin = {0, 0};
  ClientToScreen(mainWindow, &origin);
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, 60), MAKELPARAM(origin.x + 5, origin.y + 6));
  // One notch is 120: 60 gives 0 whole notches and -240 gives -2. A carried-over 60 would leave
  // -180 and give -1, so each message is counted by itself.
  send(WM_MOUSEWHEEL, MAKEWPARAM(0, -240), MAKELPARAM(origin.x + 5, origin.y + 6));
  InputEvent e;
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.type, INPUT_KEY_DOWN);
  EXPECT_EQ(e.code, 'W');
  EXPECT_FALSE(e.flags & INPUT_REPEAT);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_TRUE(e.flags & INPUT_REPEAT);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.code, VK_F10);
  int downs = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(popInputEvent(&e));
    downs += e.type == INPUT_BUTTON_DOWN;
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(downs, 2);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.type, INPUT_WHEEL);
  // A partial notch still produces an event, with a delta of 0.
  EXPECT_EQ(e.wheelDelta, 0);
  EXPECT_EQ(e.x, 5.0f);  // client coordinates, like every other pointer event
  EXPECT_EQ(e.y, 6.0f);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.wheelDelta, -2);
  // Popping the events leaves the key state alone, so the press is still reported.
  EXPECT_TRUE(wasKeyPressed('W'));
}

TEST_F(MainWindow, ActivationFollowsWmActivate) {
  open(640, 360, false);
  send(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
  EXPECT_TRUE(windowActive);
  // The high word is nonzero for a minimised window and overrides WA_ACTIVE in the low word.
  send(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);  // active but minimised
  EXPECT_FALSE(windowActive);
  send(WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
  EXPECT_TRUE(windowActive);
  send(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  EXPECT_FALSE(windowActive);
}

TEST_F(MainWindow, AltEnterTwiceRestoresPositionSizeAndStyle) {
  // A window of the requested size, and the maximised one of a start without a size option.
  for (const int height : {360, 0}) {
    SCOPED_TRACE(height);
    // 360 * 16 / 9 gives 640 x 360; height 0 gives 0 x 0 and so the maximised start.
    open(height * 16 / 9, height, false);
    const RECT before = windowRect();
    const LONG style = GetWindowLongA(mainWindow, GWL_STYLE);
    const int clientWidth = backbuf_width;
    EXPECT_EQ(IsZoomed(mainWindow) != 0, height == 0);
    // Bit 29 marks Alt as held.
    send(WM_SYSKEYDOWN, VK_RETURN, MAKELPARAM(1, 0x1C) | (1 << 29));
    EXPECT_TRUE(isFullscreen);
    EXPECT_EQ(backbuf_width, 1920);
    EXPECT_EQ((DWORD)GetWindowLongA(mainWindow, GWL_STYLE), WS_POPUP | WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongA(mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
    const RECT full = windowRect();
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(full.right, 1920);
    // Held down, the auto-repeat does not switch again.
    send(WM_SYSKEYDOWN, VK_RETURN, MAKELPARAM(1, 0x1C) | (1 << 29) | (1 << 30));
    EXPECT_TRUE(isFullscreen);
    // Bit 30 is clear, so this counts as a new press although no key-up was sent in between.
    send(WM_SYSKEYDOWN, VK_RETURN, MAKELPARAM(1, 0x1C) | (1 << 29));
    EXPECT_FALSE(isFullscreen);
    const RECT after = windowRect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(GetWindowLongA(mainWindow, GWL_STYLE), style);  // a maximised window is maximised again
    EXPECT_EQ(IsZoomed(mainWindow) != 0, height == 0);
    EXPECT_FALSE(GetWindowLongA(mainWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(backbuf_width, clientWidth);
    InputEvent e;
    EXPECT_FALSE(popInputEvent(&e));  // no input event for Alt+Enter
    // Gives the second pass a fresh start. The framework calls TearDown once more at the end, so
    // it has to cope with a device and window that are already gone.
    TearDown();
  }
}

TEST_F(MainWindow, AltEnterFromAFullscreenStartGivesHalfTheDisplayAtTheOrigin) {
  open(0, 0, true);
  EXPECT_EQ(backbuf_width, 1920);
  EXPECT_EQ((DWORD)GetWindowLongA(mainWindow, GWL_STYLE), WS_POPUP | WS_VISIBLE);
  send(WM_SYSKEYDOWN, VK_RETURN, MAKELPARAM(1, 0x1C) | (1 << 29));
  EXPECT_FALSE(isFullscreen);
  // There is no earlier windowed placement to return to, so the size is half the display: 1920 / 2
  // by 1080 / 2.
  EXPECT_EQ(backbuf_width, 960);
  EXPECT_EQ(backbuf_height, 540);
  const RECT r = windowRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 960);
  EXPECT_EQ(r.bottom, 540);
  // WS_CLIPSIBLINGS is masked out, so the check passes with or without it.
  EXPECT_EQ((DWORD)GetWindowLongA(mainWindow, GWL_STYLE) & ~WS_CLIPSIBLINGS, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
}

TEST_F(MainWindow, AltF4ClosesAndTheQuitMessageFollows) {
  open(640, 360, false);
  send(WM_SYSKEYDOWN, VK_F4, MAKELPARAM(1, 0x3E) | (1 << 29));
  EXPECT_FALSE(IsWindow(mainWindow));
  MSG m;
  // WM_QUIT may come after other messages, so the loop empties the queue and remembers whether it
  // appeared.
  bool quit = false;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit |= m.message == WM_QUIT;
  EXPECT_TRUE(quit);
  InputEvent e;
  EXPECT_FALSE(popInputEvent(&e));
}

}  // namespace
