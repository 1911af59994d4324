// Key-state mirror, ToAscii and the answers of the cursor calls while no window exists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/sdl_window.h"
#include "platform/win32.h"

namespace {
// Hand-built 256-byte key states are fed to ToAscii, and the module's own key mirror is driven by
// update calls and read back through GetKeyState and GetKeyboardState. In a state byte 0x80 means
// held and 0x01 means toggled; the setters return the object so that keys can be chained. The
// mirror outlives a test, so its test starts and ends with released keys and cleared locks. The
// remaining tests cover the cursor calls with no window registered and the error box under changed
// environment variables.
struct KeyboardState {
  BYTE ks[256] = {};
  KeyboardState& down(int vk) {
    ks[vk] |= 0x80;
    return *this;
  }
  KeyboardState& toggled(int vk) {
    ks[vk] |= 0x01;
    return *this;
  }
  int translate(int vk) const {
    // The nonzero start value shows whether ToAscii writes on failure: the check below wants c to
    // be 0 exactly when the result is 0.
    WORD c = 0xffff;
    const int n = ToAscii((UINT)vk, 0, ks, &c, 0);
    EXPECT_EQ(n == 0, c == 0) << vk;
    return n ? c : 0;
  }
};
}  // namespace

TEST(ToAscii, UsLayout) {
  const KeyboardState plain, shift = KeyboardState().down(VK_SHIFT),
                             caps = KeyboardState().toggled(VK_CAPITAL),
                             capsShift = KeyboardState().toggled(VK_CAPITAL).down(VK_SHIFT),
                             ctrl = KeyboardState().down(VK_CONTROL),
                             altGr = KeyboardState().down(VK_CONTROL).down(VK_MENU),
                             alt = KeyboardState().down(VK_MENU);
  // Caps Lock swaps the case of letters only: with Shift it gives 'q' again, and '1' stays '1'.
  // Ctrl turns a letter into its place in the alphabet, so 'C' gives 3, but '1' gives nothing.
  // Ctrl with Alt types nothing, while Alt alone still types 'x'. Code 300 lies beyond the
  // 256-byte state and must give 0.
  const struct {
    const KeyboardState* state;
    int vk, ch;
  } cases[] = {
      {&plain, 'A', 'a'},       {&shift, 'A', 'A'},          {&caps, 'Q', 'Q'},
      {&capsShift, 'Q', 'q'},   {&caps, '1', '1'},           {&shift, '1', '!'},
      {&shift, '0', ')'},       {&plain, VK_SPACE, ' '},     {&plain, VK_RETURN, '\r'},
      {&plain, VK_BACK, 8},     {&plain, VK_TAB, 9},         {&plain, VK_ESCAPE, 27},
      {&plain, VK_OEM_1, ';'},  {&shift, VK_OEM_1, ':'},     {&plain, VK_OEM_7, '\''},
      {&shift, VK_OEM_7, '"'},  {&plain, VK_OEM_3, '`'},     {&shift, VK_OEM_5, '|'},
      {&plain, VK_NUMPAD7, '7'}, {&plain, VK_DIVIDE, '/'},   {&ctrl, 'C', 3},
      {&ctrl, 'A', 1},          {&ctrl, VK_OEM_4, 27},       {&ctrl, '1', 0},
      {&alt, 'X', 'x'},         {&altGr, 'E', 0},            {&plain, VK_F1, 0},
      {&plain, VK_SHIFT, 0},    {&plain, VK_LBUTTON, 0},     {&plain, VK_LEFT, 0},
      {&plain, 300, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.state->translate(c.vk), c.ch) << std::hex << c.vk;
  WORD w = 1;
  EXPECT_EQ(ToAscii('A', 0, nullptr, &w, 0), 1);  // no state: nothing held
  EXPECT_EQ(w, 'a');
  EXPECT_EQ(ToAscii('A', 0, plain.ks, nullptr, 0), 0);
}

TEST(KeyStateMirror, SidesLocksAndRelease) {
  platformReleaseAllKeys();
  platformSetLockToggles(false, false, false);
  auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };

  platformUpdateKeyState(VK_LSHIFT, true);
  platformUpdateKeyState(VK_RSHIFT, true);
  platformUpdateKeyState(VK_LSHIFT, false);
  EXPECT_TRUE(down(VK_SHIFT));  // the other side still holds it
  platformUpdateKeyState(VK_RSHIFT, false);
  EXPECT_FALSE(down(VK_SHIFT));
  // Control stays held from here on, so the snapshot below must show it as 0x80.
  platformUpdateKeyState(VK_CONTROL, true);  // combined code alone
  EXPECT_TRUE(down(VK_CONTROL));
  EXPECT_FALSE(down(VK_LCONTROL));

  // Caps Lock toggles on a down edge only, not on auto-repeat.
  platformUpdateKeyState(VK_CAPITAL, true);
  platformUpdateKeyState(VK_CAPITAL, true);
  // Held and toggled together set the sign bit of a SHORT, so the expected value needs the cast to
  // compare equal.
  EXPECT_EQ(GetKeyState(VK_CAPITAL), (SHORT)0x8001);
  platformUpdateKeyState(VK_CAPITAL, false);
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
  platformUpdateKeyState(VK_CAPITAL, true);
  platformUpdateKeyState(VK_CAPITAL, false);
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);

  platformUpdateKeyState(VK_LBUTTON, true);
  // A first press of a lock key sets both bits, giving 0x81, while the mouse button gets only
  // 0x80.
  platformUpdateKeyState(VK_NUMLOCK, true);
  BYTE ks[256];
  ASSERT_TRUE(GetKeyboardState(ks));
  EXPECT_EQ(ks[VK_LBUTTON], 0x80);
  EXPECT_EQ(ks[VK_NUMLOCK], 0x81);
  EXPECT_EQ(ks[VK_CONTROL], 0x80);
  EXPECT_EQ(ks['A'], 0);

  platformReleaseAllKeys();  // toggles stay
  ASSERT_TRUE(GetKeyboardState(ks));
  EXPECT_EQ(ks[VK_LBUTTON], 0);
  EXPECT_EQ(ks[VK_NUMLOCK], 0x01);
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(256), 0);
  platformUpdateKeyState(999, true);  // ignored
  platformSetLockToggles(false, false, false);
}

TEST(CursorWithoutWindow, NeutralAnswers) {
  // The answers below hold only while no window is registered, so the test stops here otherwise.
  ASSERT_EQ(platformSdlWindow(), nullptr);
  POINT p = {5, 6};
  EXPECT_FALSE(GetCursorPos(&p));
  // A failed GetCursorPos zeroes the point, but the failed conversions below leave theirs alone,
  // which is why p is set again before them.
  EXPECT_EQ(p.x, 0);
  EXPECT_FALSE(SetCursorPos(1, 2));
  p = {5, 6};
  EXPECT_FALSE(ClientToScreen((HWND)0x1, &p));
  EXPECT_FALSE(ScreenToClient((HWND)0x1, &p));
  EXPECT_EQ(p.x, 5);
  RECT r = {1, 2, 3, 4};
  EXPECT_FALSE(GetClientRect((HWND)0x1, &r));
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(WindowFromPoint(POINT{0, 0}), nullptr);
  EXPECT_TRUE(ClipCursor(nullptr));
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  // SetCapture returns the previous holder, null here; the capture is recorded even though no
  // window exists.
  EXPECT_EQ(SetCapture((HWND)0x1), nullptr);
  EXPECT_EQ(GetCapture(), (HWND)0x1);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(ErrorBox, WritesStandardErrorAndSkipsWithoutDisplay) {
  // The switch set to "1" wins over a display, while "0" counts as not set. An empty display name
  // is the same as none, and either display variable alone is enough.
  struct Env {
    const char *noDialogs, *display, *wayland;
    bool available;
  } cases[] = {
      {"1", ":0", nullptr, false}, {nullptr, nullptr, nullptr, false}, {nullptr, "", "", false},
      {"0", ":0", nullptr, true},  {nullptr, nullptr, "wayland-0", true},
  };
  // Null removes the variable, which is a different case from setting it to an empty string.
  auto put = [](const char* name, const char* v) {
    if (v)
      setenv(name, v, 1);
    else
      unsetenv(name);
  };
  const char* names[3] = {"TESSARIL_NO_DIALOGS", "DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = getenv(names[i]);
    // A std::string cannot hold null, so this flag tells an unset variable from an empty one when
    // the environment is restored at the end.
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  for (const Env& c : cases) {
    put("TESSARIL_NO_DIALOGS", c.noDialogs);
    put("DISPLAY", c.display);
    put("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(platformDialogsAvailable(), c.available) << c.noDialogs << c.display << c.wayland;
  }
  // With dialogs switched off MessageBoxA returns at once instead of waiting for a click, and the
  // captured text is all it leaves.
  setenv("TESSARIL_NO_DIALOGS", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "text\nmore", "Title - FATAL ERROR", MB_ICONERROR), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title - FATAL ERROR: text\nmore\n");
  for (int i = 0; i < 3; ++i) put(names[i], had[i] ? saved[i].c_str() : nullptr);
}
