// The input queue without a window: the cursor calls give neutral answers, so positions
// come only from the events pushed here. The key-state mirror is driven as the window
// module drives it.
#include "foundation/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl_window.h"

namespace {
// An arbitrary handle value with no real window behind it. The tests only hand it to initInput and
// compare it with the capture owner.
HWND const kWindow = (HWND)0x1234;
bool fullscreen = false;
// Stands in for the surface size, so valid positions run from 0 to 639 and from 0 to 479.
void surface640x480(int* w, int* h) {
  *w = 640;
  *h = 480;
}
bool isFullscreen() { return fullscreen; }

// The input module and the key mirror keep global state, so the fixture resets both before and
// after each test. The capture is released at the end as well, so a test that stops halfway does
// not leave it to the next one.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    platformReleaseAllKeys();
    platformSetLockToggles(false, false, false);
    setInputClampSize(surface640x480);
    setInputFullscreenTest(isFullscreen);
    fullscreen = false;
    clearInput();
    initInput(kWindow);
  }
  void TearDown() override {
    clearInput();
    platformReleaseAllKeys();
    ReleaseCapture();
  }
  // Empties the queue into a list in arrival order, so the tests can check events by index.
  static std::vector<InputEvent> drain() {
    std::vector<InputEvent> v;
    InputEvent e;
    while (popInputEvent(&e)) v.push_back(e);
    return v;
  }
  // A key as the window procedure sends it: mirror first, then the queue.
  static void key(int vk, bool down, int flags = 0) {
    // The queue takes the modifier flags and the character from the mirror at the moment of the
    // push. With the order reversed, a Shift press would not yet show in its own event.
    platformUpdateKeyState(vk, down);
    pushInputEvent(down ? INPUT_KEY_DOWN : INPUT_KEY_UP, vk, 0x1e, flags, -1, -1);
  }
  static void move(int x, int y) { pushInputEvent(INPUT_MOUSE_MOVE, 0, 0, 0, x, y); }
};
}  // namespace

TEST_F(Input, AutoRepeatIsQueuedButNotPressed) {
  key('W', true);
  EXPECT_TRUE(wasKeyPressed('W'));
  // clearInput ends the step: it forgets which keys were pressed and empties the queue, so the
  // repeat below is the only event left.
  clearInput();
  key('W', true, INPUT_REPEAT);
  EXPECT_FALSE(wasKeyPressed('W'));  // a held key is pressed in one step only
  EXPECT_TRUE(isKeyDown('W'));
  auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, INPUT_KEY_DOWN);
  EXPECT_EQ(events[0].code, 'W');
  EXPECT_TRUE(events[0].flags & INPUT_REPEAT);
}

TEST_F(Input, PressAndReleaseInOneStep) {
  key(VK_SPACE, true);
  key(VK_SPACE, false);
  EXPECT_TRUE(wasKeyPressed(VK_SPACE));
  EXPECT_TRUE(wasKeyReleased(VK_SPACE));
  // Pressed and released are remembered for the whole step, while isKeyDown tells the present
  // state. A tap shorter than a step is therefore still noticed.
  EXPECT_FALSE(isKeyDown(VK_SPACE));
  EXPECT_FALSE(wasKeyPressed(VK_RETURN));
  clearInput();
  EXPECT_FALSE(wasKeyPressed(VK_SPACE));
  EXPECT_FALSE(wasKeyReleased(VK_SPACE));
}

TEST_F(Input, KeyRecordsCharactersPositionAndLastKey) {
  move(100, 50);
  key(VK_LSHIFT, true);
  key('A', true);
  key('A', false);
  key(VK_LSHIFT, false);
  key('1', true);
  auto e = drain();
  // The order is the move, Shift down, A down, A up, Shift up and 1 down, so indexes 2 and 3 fall
  // while Shift is held and index 5 after it is let go.
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[2].ch, 'A');  // Shift held
  EXPECT_TRUE(e[2].flags & INPUT_SHIFT);
  EXPECT_EQ(e[3].ch, 'A');  // key up translated too
  EXPECT_EQ(e[3].type, INPUT_KEY_UP);
  EXPECT_EQ(e[5].ch, '1');
  EXPECT_FALSE(e[5].flags & INPUT_SHIFT);
  // Key events take the last pointer position, not the -1, -1 passed.
  EXPECT_EQ(e[5].x, 100.0f);
  EXPECT_EQ(e[5].y, 50.0f);
  // The queue has already been drained here, so the last key and character do not depend on events
  // still waiting.
  EXPECT_EQ(getLastKey(), '1');
  EXPECT_EQ(getLastChar(), '1');
  // Key up leaves them; a button down sets them.
  key('1', false);
  EXPECT_EQ(getLastKey(), '1');
  pushInputEvent(INPUT_BUTTON_DOWN, 2, 0, 0, 10, 10);
  // A button code counts as a key code here, but it has no character, so the last character drops
  // to 0.
  EXPECT_EQ(getLastKey(), 2);
  EXPECT_EQ(getLastChar(), 0);
}

TEST_F(Input, FlagsFromKeyboardStateAndCaller) {
  platformSetLockToggles(true, true, true);
  platformUpdateKeyState(VK_RCONTROL, true);
  platformUpdateKeyState(VK_MENU, true);
  platformUpdateKeyState(VK_LBUTTON, true);
  platformUpdateKeyState(VK_MBUTTON, true);
  move(1, 1);
  // The mirror is wiped before any event is popped. The first event still reports the old keys,
  // which shows that flags are stored at the push and not looked up later.
  platformReleaseAllKeys();
  platformSetLockToggles(false, false, false);
  platformUpdateKeyState(VK_RBUTTON, true);
  pushInputEvent(INPUT_BUTTON_DOWN, 2, 0, INPUT_REPEAT, 1, 1);
  auto e = drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].flags, INPUT_CTRL | INPUT_ALT | INPUT_LBUTTON | INPUT_MBUTTON | INPUT_CAPS_LOCK |
                            INPUT_NUM_LOCK | INPUT_SCROLL_LOCK);
  // The caller's flags are joined with those from the mirror, and nothing from the first event is
  // carried over.
  EXPECT_EQ(e[1].flags, INPUT_RBUTTON | INPUT_REPEAT);
}

// The window procedure turns the wheel word into steps: delta / 120, toward zero.
TEST_F(Input, WheelStepsAndTotal) {
  const struct {
    int delta, steps;
  } cases[] = {{60, 0}, {-240, -2}, {120, 1}, {-119, 0}, {360, 3}};
  int total = 0;
  for (const auto& c : cases) {
    // The delta travels as a 16-bit value in the high word and is read back as signed, so -240
    // comes out as -240 and gives -2 steps. Each message is divided alone, so the rest of 60 or
    // -119 is not saved for the next.
    const WPARAM wp = MAKEWPARAM(0, c.delta);
    pushInputEvent(INPUT_WHEEL, GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA, 0, 0, 30, 40);
    InputEvent e;
    ASSERT_TRUE(popInputEvent(&e));
    EXPECT_EQ(e.type, INPUT_WHEEL);
    // The step count is passed in the place of the code, but the event carries it in wheelDelta
    // and leaves code at 0.
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.wheelDelta, c.steps) << c.delta;
    EXPECT_EQ(e.x, 30.0f);  // no window: screen and client coincide
    total += c.steps;
  }
  // The steps are 0, -2, 1, 0 and 3, so the total is 2.
  EXPECT_EQ(getWheelTotal(), total);
  clearInput();
  EXPECT_EQ(getWheelTotal(), 0);
}

TEST_F(Input, PositionsClampedToSurface) {
  const struct {
    int x, y;
    float cx, cy;
  } cases[] = {{700, 100, 639, 100}, {-5, 480, 0, 479}, {639, 0, 639, 0}, {-1000, -1, 0, 0}};
  for (const auto& c : cases) {
    move(c.x, c.y);
    InputEvent e;
    ASSERT_TRUE(popInputEvent(&e));
    EXPECT_EQ(e.x, c.cx);
    EXPECT_EQ(e.y, c.cy);
    float mx, my;
    // The event was popped already, so the current position is kept apart from the queue.
    getMousePos(&mx, &my);
    EXPECT_EQ(mx, c.cx);
    EXPECT_EQ(my, c.cy);
  }
}

// Dragged out of the window: moves are clamped, the release point is the last position
// seen and the capture ends.
TEST_F(Input, ButtonCaptureAndReleaseOutside) {
  move(100, 200);
  pushInputEvent(INPUT_BUTTON_DOWN, 1, 0, 0, 100, 200);
  EXPECT_EQ(GetCapture(), kWindow);
  updateMouseInWindow();
  EXPECT_TRUE(isMouseInWindow());  // captured counts as inside
  move(2000, 210);
  pushInputEvent(INPUT_BUTTON_UP, 1, 0, 0, 2000, 230);
  EXPECT_EQ(GetCapture(), nullptr);
  updateMouseInWindow();
  EXPECT_FALSE(isMouseInWindow());  // no cursor position without a window
  EXPECT_TRUE(wasKeyPressed(1));
  EXPECT_TRUE(wasKeyReleased(1));
  auto e = drain();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[2].x, 639.0f);
  EXPECT_EQ(e[3].type, INPUT_BUTTON_UP);
  EXPECT_EQ(e[3].code, 1);
  EXPECT_EQ(e[3].x, 639.0f);
  // The button was released at y = 230, but the event carries 210 from the last move, so the
  // coordinates passed with the release are not used.
  EXPECT_EQ(e[3].y, 210.0f);
}

TEST_F(Input, FullscreenCountsAsInside) {
  updateMouseInWindow();
  EXPECT_FALSE(isMouseInWindow());
  fullscreen = true;
  updateMouseInWindow();
  // There is still no cursor position, so the fullscreen test alone makes the difference.
  EXPECT_TRUE(isMouseInWindow());
}

TEST_F(Input, QueueOrderAndClear) {
  // Five moves in a row must stay five events, since merging them would lose positions.
  for (int i = 0; i < 5; ++i) move(i, i);
  key(VK_F9, true);
  InputEvent e;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(popInputEvent(&e));
    EXPECT_EQ(e.x, (float)i);
  }
  // A push into a partly read queue goes to the end, so F9 still comes out before F10.
  key(VK_F10, true);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.code, VK_F9);
  clearInput();
  EXPECT_FALSE(popInputEvent(&e));
  EXPECT_EQ(getLastKey(), 0);
  EXPECT_FALSE(wasKeyPressed(VK_F10));
  // Still usable after being emptied.
  key(VK_F11, true);
  ASSERT_TRUE(popInputEvent(&e));
  EXPECT_EQ(e.code, VK_F11);
  EXPECT_FALSE(popInputEvent(&e));
}

TEST_F(Input, CodesOutsideTheTable) {
  // Codes beyond the key table, above or below it, are not recorded as pressed or released, but
  // their events still pass through the queue with the code unchanged.
  pushInputEvent(INPUT_KEY_DOWN, 300, 0, 0, -1, -1);
  pushInputEvent(INPUT_KEY_UP, -7, 0, 0, -1, -1);
  EXPECT_FALSE(wasKeyPressed(300));
  EXPECT_FALSE(wasKeyReleased(-7));
  auto e = drain();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].code, 300);
  EXPECT_EQ(e[0].ch, 0);
}

TEST(KeyNames, Table) {
  const struct {
    int vk;
    const char* name;
  } cases[] = {
      {0, "?"}, {300, "?"}, {-1, "?"}, {0x41, "A"}, {0x5A, "Z"}, {0x30, "0"}, {0x39, "9"},
      {0x01, "Left Mouse Button"}, {0x04, "Middle Mouse Button"}, {0x03, "?"},
      {0x0D, "Enter"}, {0x1B, "Escape"}, {0x25, "Left Arrow"}, {0x60, "NumPad 0"},
      {0x69, "NumPad 9"}, {0x6C, "?"}, {0x70, "F1"}, {0x7B, "F12"}, {0x7C, "?"},
      {0xBA, "Semicolon"}, {0xDB, "Left bracket"}, {0xDE, "Apostrophe"}, {0xFF, "?"},
  };
  for (const auto& c : cases) EXPECT_STREQ(keyName(c.vk), c.name) << c.vk;
  // The sample above covers selected codes, while this count over all 256 catches a name added or
  // lost elsewhere. It has to be updated along with the table.
  int named = 0;
  for (int vk = 0; vk < 256; ++vk) named += std::string(keyName(vk)) != "?";
  EXPECT_EQ(named, 102);
}
