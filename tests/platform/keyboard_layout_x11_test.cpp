// Typed characters come from the keyboard layout: the physical key (the window module's
// virtual-key code and scan code) is looked up in a keymap, SDL's for the current layout while
// SDL video runs. Keymaps of other layouts are put in through the lookup; the real one is the
// X server's, US here.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/sdl_window.h"
#include "platform/win32.h"

namespace {

int typed(int vk, int scan, bool shift = false, bool caps = false, bool ctrl = false) {
  BYTE ks[256] = {};
  if (shift) ks[VK_SHIFT] = 0x80;
  if (ctrl) ks[VK_CONTROL] = 0x80;
  if (caps) ks[VK_CAPITAL] = 0x01;
  WORD c = 0;
  return ToAscii((UINT)vk, (UINT)scan, ks, &c, 0) ? c : 0;
}

struct Case {
  int vk, scan;
  bool shift, caps, ctrl;
  int ch;
};

void expectTyped(const char* layout, const Case* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const Case& c = cases[i];
    EXPECT_EQ(typed(c.vk, c.scan, c.shift, c.caps, c.ctrl), c.ch)
        << layout << " vk 0x" << std::hex << c.vk << " shift " << c.shift << " caps " << c.caps
        << " ctrl " << c.ctrl;
  }
}

// SDL's keymap with some keys of another layout laid over it.
std::map<int, int> overlay;
int overlaidKeymap(int sc) {
  const auto it = overlay.find(sc);
  return it != overlay.end() ? it->second : (int)SDL_GetKeyFromScancode((SDL_Scancode)sc);
}

class KeyboardLayout : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override {
    platformKeymapLookup = saved;
    SDL_Quit();
  }
  int (*saved)(int) = platformKeymapLookup;
};

}  // namespace

TEST_F(KeyboardLayout, TheServersUsLayoutWithItsShiftLevel) {
  ASSERT_EQ(SDL_GetKeyFromScancode(SDL_SCANCODE_Q), SDLK_q);
  const Case us[] = {
      {'Q', 0x10, false, false, false, 'q'},   {'Q', 0x10, true, false, false, 'Q'},
      {'1', 0x02, true, false, false, '!'},    {VK_OEM_1, 0x27, true, false, false, ':'},
      {VK_OEM_7, 0x28, false, false, false, '\''}, {'C', 0x2E, false, false, true, 3},
      {VK_NUMPAD7, 0x47, false, false, false, '7'}, {VK_RETURN, 0x1C, false, false, false, '\r'},
  };
  expectTyped("us", us, sizeof us / sizeof us[0]);
}

TEST_F(KeyboardLayout, OtherLayoutsTypeWhatTheirKeysShow) {
  platformKeymapLookup = overlaidKeymap;
  // French AZERTY: the key in the place of US "Q" types a, "Z" w, "1" &, "2" e acute.
  overlay = {{SDL_SCANCODE_Q, 'a'}, {SDL_SCANCODE_A, 'q'}, {SDL_SCANCODE_Z, 'w'}, {SDL_SCANCODE_W, 'z'},
             {SDL_SCANCODE_1, '&'}, {SDL_SCANCODE_2, 0xE9}, {SDL_SCANCODE_SEMICOLON, 'm'},
             {SDL_SCANCODE_LEFTBRACKET, SDLK_CARET}};
  const Case fr[] = {
      {'Q', 0x10, false, false, false, 'a'}, {'Q', 0x10, true, false, false, 'A'},
      {'Q', 0x10, false, true, false, 'A'},  {'Q', 0x10, true, true, false, 'a'},
      {'A', 0x1E, false, false, false, 'q'}, {'Z', 0x2C, false, false, false, 'w'},
      {'1', 0x02, false, false, false, '&'}, {'2', 0x03, false, false, false, 0xE9},
      {'2', 0x03, false, true, false, 0xC9},  // a Latin-1 letter has its capital
      {VK_OEM_1, 0x27, false, false, false, 'm'},
      {'Q', 0x10, false, false, true, 1},  // Ctrl+A by the letter the layout types there
      // SDL's keymap has no Shift level: a layout that is not US gives no character rather
      // than the US one
      {'1', 0x02, true, false, false, 0}, {VK_OEM_4, 0x1A, true, false, false, 0},
      // keypad and control keys are the same in every layout
      {VK_NUMPAD7, 0x47, false, false, false, '7'}, {VK_SPACE, 0x39, false, false, false, ' '},
      {VK_BACK, 0x0E, false, false, false, 8},
  };
  expectTyped("fr", fr, sizeof fr / sizeof fr[0]);

  // German QWERTZ: Y and Z swapped, sharp s beside the zero; a layout change shows at once.
  overlay = {{SDL_SCANCODE_Z, 'y'}, {SDL_SCANCODE_Y, 'z'}, {SDL_SCANCODE_MINUS, 0xDF}};
  const Case de[] = {
      {'Z', 0x2C, false, false, false, 'y'}, {'Y', 0x15, true, false, false, 'Z'},
      {VK_OEM_MINUS, 0x0C, false, false, false, 0xDF}, {'Q', 0x10, false, false, false, 'q'},
  };
  expectTyped("de", de, sizeof de / sizeof de[0]);

  // A key the layout gives no character of ours (outside Latin-1) types nothing.
  overlay = {{SDL_SCANCODE_Q, 0x439}};  // Cyrillic short i
  EXPECT_EQ(typed('Q', 0x10), 0);
}
