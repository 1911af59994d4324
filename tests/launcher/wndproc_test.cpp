// The launcher's window procedure turns messages into input records (keys with their repeat
// bit, the three buttons, double clicks, the wheel in steps, positions clamped to the pixel
// buffer), and the window is centred on the work area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/input.h"
#include "launcher/portico.h"
#include "launcher/screenBuffer.h"
#include "platform/sdl_window.h"
#include "platform/win32_window.h"

namespace {

HWND const kWindow = (HWND)0x40;

class WndProc : public testing::Test {
 protected:
  void SetUp() override {
    connectLauncherHooks();
    resizeScreenBuffer(640, 480);
    platformReleaseAllKeys();
    clearInput();
  }
  void TearDown() override {
    clearInput();
    freeScreenBuffer();
  }
};

TEST_F(WndProc, MessagesBecomeInputRecords) {
  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int type, code, flags;
    float x, y;
  } cases[] = {
      {WM_MOUSEMOVE, 0, MAKELPARAM(100, 50), INPUT_MOUSE_MOVE, 0, 0, 100, 50},
      // Clamped to the 640 x 480 buffer, negative words included.
      {WM_MOUSEMOVE, 0, MAKELPARAM(900, -7), INPUT_MOUSE_MOVE, 0, 0, 639, 0},
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), INPUT_BUTTON_DOWN, 1, 0, 10, 20},
      {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 20), INPUT_BUTTON_DOWN, 2, 0, 10, 20},
      {WM_MBUTTONDBLCLK, 0, MAKELPARAM(10, 20), INPUT_BUTTON_DOWN, 4, INPUT_REPEAT, 10, 20},
      {WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(5, 5), INPUT_WHEEL, 0, 0, 5, 5},
      {WM_KEYDOWN, 'A', 0x1E << 16, INPUT_KEY_DOWN, 'A', 0, -1, -1},
      {WM_KEYDOWN, 'A', 0x1E << 16 | 1 << 30, INPUT_KEY_DOWN, 'A', INPUT_REPEAT, -1, -1},
      {WM_SYSKEYDOWN, VK_F5, 1 << 29, INPUT_KEY_DOWN, VK_F5, 0, -1, -1},  // Alt+F5: a key like any
      {WM_SYSKEYUP, VK_F5, 1 << 29, INPUT_KEY_UP, VK_F5, 0, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.message);
    EXPECT_EQ(launcherWndProc(kWindow, c.message, c.wParam, c.lParam), 0);
    InputEvent e;
    ASSERT_TRUE(popInputEvent(&e));
    EXPECT_EQ(e.type, c.type);
    if (c.type == INPUT_WHEEL)
      EXPECT_EQ(e.wheelDelta, -1);  // -120 is one step back
    else
      EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.flags & INPUT_REPEAT, c.flags);
    if (c.x >= 0) {
      EXPECT_EQ(e.x, c.x);
      EXPECT_EQ(e.y, c.y);
    }
    EXPECT_FALSE(popInputEvent(&e));
    clearInput();
  }
}

TEST_F(WndProc, PaintBeforeAnyWindowAndTheQuietMessagesDoNothing) {
  for (UINT m : {WM_CREATE, WM_SIZE, WM_ERASEBKGND, WM_PAINT}) EXPECT_EQ(launcherWndProc(kWindow, m, 0, 0), 0);
  InputEvent e;
  EXPECT_FALSE(popInputEvent(&e));
  EXPECT_EQ(screenWidth, 640);  // no paint of an unknown window resizes anything
}

TEST(LauncherWindow, TheClientAreaIsCentredOnTheWorkArea) {
  const struct {
    RECT work, want;
  } cases[] = {{{0, 0, 1920, 1040}, {640, 280, 1280, 760}},
               {{100, 40, 1380, 1024}, {420, 292, 1060, 772}},
               {{0, 0, 600, 400}, {-20, -40, 620, 440}}};  // smaller than the window
  for (const auto& c : cases) {
    const RECT r = centredClientRect(c.work);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

}  // namespace
