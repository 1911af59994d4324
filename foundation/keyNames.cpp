/*
 * Maps virtual-key codes to display names through a 256-entry pointer table, built once on the
 * first keyName call and constant afterwards. The returned pointers refer to static storage, so
 * callers may keep them and must not free them.
 */
#include <array>

#include "foundation/input.h"

namespace {
struct KeyNameTable {
  std::array<const char*, 256> names;
  KeyNameTable() {
    // Has to come first: the later steps overwrite single entries, and what they leave out stays
    // "?" instead of null.
    names.fill("?");
    static const struct {
      int vk;
      const char* name;
    } named[] = {
        {0x01, "Left Mouse Button"}, {0x02, "Right Mouse Button"}, {0x04, "Middle Mouse Button"},
        {0x08, "Backspace"}, {0x09, "Tab"}, {0x0D, "Enter"}, {0x10, "Shift"}, {0x11, "Ctrl"},
        {0x12, "Alt"}, {0x13, "Pause"}, {0x14, "Caps Lock"}, {0x1B, "Escape"}, {0x20, "Space"},
        {0x21, "Page Up"}, {0x22, "Page Down"}, {0x23, "End"}, {0x24, "Home"},
        {0x25, "Left Arrow"}, {0x26, "Up Arrow"}, {0x27, "Right Arrow"}, {0x28, "Down Arrow"},
        {0x2D, "Insert"}, {0x2E, "Delete"}, {0x5B, "Left Win"}, {0x5C, "Right Win"},
        {0x5D, "Application"}, {0x6A, "Multiply"}, {0x6B, "Add"}, {0x6D, "Subtract"},
        {0x6E, "Decimal"}, {0x6F, "Divide"}, {0x90, "Num Lock"}, {0x91, "Scroll Lock"},
        {0xBA, "Semicolon"}, {0xBB, "Equals"}, {0xBC, "Comma"}, {0xBD, "Minus"},
        {0xBE, "Period"}, {0xBF, "Slash"}, {0xC0, "Grave"}, {0xDB, "Left bracket"},
        {0xDC, "Backslash"}, {0xDD, "Right bracket"}, {0xDE, "Apostrophe"},
    };
    for (const auto& n : named) names[n.vk] = n.name;

    static const char* const digits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const numpad[10] = {"NumPad 0", "NumPad 1", "NumPad 2", "NumPad 3",
                                           "NumPad 4", "NumPad 5", "NumPad 6", "NumPad 7",
                                           "NumPad 8", "NumPad 9"};
    static const char* const fkeys[12] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                          "F7", "F8", "F9", "F10", "F11", "F12"};
    // Static because the table stores pointers into it, which must outlive the constructor. Each
    // row is one letter and its terminator.
    static char letters[26][2];
    // Digit keys start at 0x30 and the number pad at 0x60, so i = 5 fills 0x35 with "5" and 0x65
    // with "NumPad 5".
    for (int i = 0; i < 10; ++i) {
      names[0x30 + i] = digits[i];
      names[0x60 + i] = numpad[i];
    }
    // F1 is 0x70 and F12 is 0x7B.
    for (int i = 0; i < 12; ++i) names[0x70 + i] = fkeys[i];
    for (int i = 0; i < 26; ++i) {
      letters[i][0] = (char)('A' + i);
      letters[i][1] = 0;
      names[0x41 + i] = letters[i];
    }
  }
};

const KeyNameTable& keyNames() {
  static const KeyNameTable table;
  return table;
}
}  // namespace

const char* keyName(int vk) {
  if (vk < 0 || vk > 255) return "?";
  return keyNames().names[vk];
}
