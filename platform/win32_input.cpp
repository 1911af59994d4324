// Keyboard state, character translation and the cursor, over SDL2. The live key-state mirror
// is kept by the window module from the SDL events it translates (SDL's own state may run
// ahead or lag behind them). GetKeyState answers the state as of the message last taken from
// the queue, as Win32 does, so a handler sees the keys as they were when its event happened
// even when later events of the same pump have already been translated.
#include <SDL.h>

#include <cstring>

#include "platform/sdl_window.h"
#include "platform/win32.h"

namespace {
BYTE mirror[256];  // live: as of the last event translated
BYTE synced[256];  // as of the message last removed, while syncHeld
bool syncHeld = false;
HWND captured = nullptr;
int cursorCounter = 0;

bool isDown(const BYTE* ks, int vk) { return (ks[vk] & 0x80) != 0; }

void setDown(int vk, bool down) {
  if (down)
    mirror[vk] |= 0x80;
  else
    mirror[vk] &= (BYTE)~0x80;
}

// The combined code follows its two sides.
void updateCombined(int vk) {
  static const int sides[][3] = {{VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
                                 {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
                                 {VK_MENU, VK_LMENU, VK_RMENU}};
  for (const auto& s : sides)
    if (vk == s[1] || vk == s[2]) setDown(s[0], isDown(mirror, s[1]) || isDown(mirror, s[2]));
}

// Client rectangle in screen pixels.
bool clientScreenRect(SDL_Window* w, RECT* r) {
  int x, y, cw, ch;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &cw, &ch);
  *r = RECT{x, y, x + cw, y + ch};
  return true;
}

char usCharacter(UINT vk, bool shift) {
  static const char digits[] = "0123456789";
  static const char shiftedDigits[] = ")!@#$%^&*(";
  if (vk >= '0' && vk <= '9') return shift ? shiftedDigits[vk - '0'] : digits[vk - '0'];
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return (char)('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_BACK: return '\b';
    case VK_ESCAPE: return 0x1b;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5:
    case VK_OEM_102: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return 0;
  }
}

char ctrlCharacter(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return (char)(vk - 'A' + 1);
  switch (vk) {
    case VK_OEM_4: return 0x1b;
    case VK_OEM_5: return 0x1c;
    case VK_OEM_6: return 0x1d;
    case VK_RETURN: return '\n';
    case VK_BACK: return 0x7f;
    case VK_SPACE: return ' ';
    case VK_ESCAPE: return 0x1b;
    default: return 0;
  }
}
}  // namespace

void platformUpdateKeyState(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  const bool wasDown = isDown(mirror, vk);
  if (down && !wasDown && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL))
    mirror[vk] ^= 0x01;
  setDown(vk, down);
  updateCombined(vk);
}

void platformSetLockToggles(bool caps, bool num, bool scroll) {
  const int keys[3] = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
  const bool on[3] = {caps, num, scroll};
  for (int i = 0; i < 3; ++i) mirror[keys[i]] = (BYTE)((mirror[keys[i]] & 0x80) | (on[i] ? 1 : 0));
}

void platformReleaseAllKeys() {
  for (BYTE& b : mirror) b &= 0x01;
}

bool platformLiveKeyDown(int vk) { return vk >= 0 && vk <= 255 && isDown(mirror, vk); }

void platformSnapshotKeyState(BYTE state[256]) { memcpy(state, mirror, sizeof mirror); }

void platformApplyKeyState(const BYTE state[256]) {
  memcpy(synced, state, sizeof synced);
  syncHeld = true;
}

void platformFollowLiveKeyState() { syncHeld = false; }

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  const BYTE b = (syncHeld ? synced : mirror)[vk];
  return (SHORT)(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

BOOL GetKeyboardState(BYTE keyState[256]) {
  if (!keyState) return FALSE;
  memcpy(keyState, syncHeld ? synced : mirror, sizeof mirror);
  return TRUE;
}

namespace {
int sdlKeymap(int scancode) {
  return SDL_WasInit(SDL_INIT_VIDEO) ? (int)SDL_GetKeyFromScancode((SDL_Scancode)scancode) : 0;
}

// The unshifted character of a key in the system's current keyboard layout, from SDL's keymap,
// as a byte (Latin-1); -1 for a character that is not one; 0 when the keymap has no character
// for the key or SDL has no keymap (no video).
int layoutCharacter(UINT vk, UINT scanCode) {
  const int sc = platformScancodeOfKey((int)vk, (int)(scanCode & 0xff));
  if (sc == SDL_SCANCODE_UNKNOWN) return 0;
  const int k = platformKeymapLookup(sc);
  if ((k >= 0x20 && k < 0x7f) || (k >= 0xa0 && k <= 0xff)) return k;
  // A character beyond Latin-1 (or a dead key's) has no byte of ours: none at all, not the US one.
  return k > 0 && k < (1 << 30) ? -1 : 0;
}

// Whether the current layout types what the US one does on every key the table above knows;
// only then does the table's Shift level hold (SDL's keymap has the unshifted level only).
bool layoutIsUs() {
  for (UINT vk = 0x20; vk <= 0xDE; vk++) {
    const char us = usCharacter(vk, false);
    // the keypad and Space are fixed; US keyboards have no key for VK_OEM_102
    if (!us || (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) || vk == VK_SPACE || vk == VK_OEM_102) continue;
    const int c = layoutCharacter(vk, 0);
    if (c && c != (int)(unsigned char)us) return false;
  }
  for (UINT vk = 'A'; vk <= 'Z'; vk++) {
    const int c = layoutCharacter(vk, 0);
    if (c && c != (int)(vk - 'A' + 'a')) return false;
  }
  return true;
}

bool isLowerLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7); }
}  // namespace

int (*platformKeymapLookup)(int scancode) = sdlKeymap;

int ToAscii(UINT vk, UINT scanCode, const BYTE* keyState, WORD* chars, UINT flags) {
  if (!chars) return 0;
  *chars = 0;
  if (vk > 255) return 0;
  static const BYTE none[256] = {};
  const BYTE* ks = keyState ? keyState : none;
  const bool shift = isDown(ks, VK_SHIFT), ctrl = isDown(ks, VK_CONTROL), alt = isDown(ks, VK_MENU);
  const bool caps = (ks[VK_CAPITAL] & 0x01) != 0;
  // The keypad and the control keys type the same in every layout.
  const bool fixedKey = (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) || vk == VK_SPACE || vk == VK_RETURN ||
                        vk == VK_TAB || vk == VK_BACK || vk == VK_ESCAPE;
  const int base = fixedKey ? 0 : layoutCharacter(vk, scanCode);
  char c = 0;
  if ((ctrl && alt) || base < 0) {
    c = 0;  // AltGr: SDL's keymap has no third level
  } else if (base) {
    if (ctrl) {
      // Control characters follow the letter the layout puts on the key.
      if (base >= 'a' && base <= 'z') c = (char)(base - 'a' + 1);
      else if (base == '[') c = 0x1b;
      else if (base == '\\') c = 0x1c;
      else if (base == ']') c = 0x1d;
    } else if (isLowerLetter(base)) {
      c = (char)(shift != caps ? base - 0x20 : base);
    } else if (!shift) {
      c = (char)base;
    } else if (layoutIsUs()) {
      c = usCharacter(vk, true);
    }
    // else: the layout's Shift level of this key is unknown here; no character rather than a
    // wrong one
  } else if (ctrl) {
    c = ctrlCharacter(vk);
  } else if (vk >= 'A' && vk <= 'Z') {
    const bool upper = shift != caps;
    c = (char)(upper ? vk : vk - 'A' + 'a');
  } else {
    c = usCharacter(vk, shift);
  }
  if (!c) return 0;
  *chars = (WORD)(unsigned char)c;
  return 1;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = POINT{0, 0};
  if (!platformSdlWindow()) return FALSE;
  int x, y;
  SDL_GetGlobalMouseState(&x, &y);
  *point = POINT{x, y};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  SDL_Window* w = platformSdlWindow();
  if (!w) return FALSE;
  if (SDL_WarpMouseGlobal(x, y) == 0) return TRUE;
  // No global warp (Wayland): relative to the window.
  int wx, wy;
  SDL_GetWindowPosition(w, &wx, &wy);
  SDL_WarpMouseInWindow(w, x - wx, y - wy);
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  SDL_Window* w = platformSdlWindowOf(window);
  if (!w || !point) return FALSE;
  int x, y;
  SDL_GetWindowPosition(w, &x, &y);
  point->x += x;
  point->y += y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  SDL_Window* w = platformSdlWindowOf(window);
  if (!w || !point) return FALSE;
  int x, y;
  SDL_GetWindowPosition(w, &x, &y);
  point->x -= x;
  point->y -= y;
  return TRUE;
}

HWND SetCapture(HWND window) {
  const HWND previous = captured;
  captured = window;
  if (platformSdlWindowOf(window)) SDL_CaptureMouse(SDL_TRUE);
  return previous;
}

BOOL ReleaseCapture() {
  if (captured && platformSdlWindowOf(captured)) SDL_CaptureMouse(SDL_FALSE);
  captured = nullptr;
  return TRUE;
}

HWND GetCapture() { return captured; }

HWND WindowFromPoint(POINT point) {
  SDL_Window* w = platformSdlWindow();
  if (!w || SDL_GetMouseFocus() != w) return nullptr;
  RECT r;
  clientScreenRect(w, &r);
  const bool inside = point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
  return inside ? platformSdlWindowHandle() : nullptr;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  *rect = RECT{0, 0, 0, 0};
  SDL_Window* w = platformSdlWindowOf(window);
  if (!w) return FALSE;
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) return TRUE;  // a minimised client is 0 x 0
  int cw, ch;
  SDL_GetWindowSize(w, &cw, &ch);
  *rect = RECT{0, 0, cw, ch};
  return TRUE;
}

int ShowCursor(BOOL show) {
  cursorCounter += show ? 1 : -1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return cursorCounter;
}

BOOL ClipCursor(const RECT* rect) {
  SDL_Window* w = platformSdlWindow();
  if (!w) return rect ? FALSE : TRUE;
  // Both callers confine to the window's own rectangle; SDL's grab does exactly that.
  SDL_SetWindowGrab(w, rect ? SDL_TRUE : SDL_FALSE);
  return TRUE;
}
