// Windows and their messages over SDL2. SDL events become posted Win32 messages through the
// event source that PeekMessageA runs (platform/win32_messages.cpp); the live key-state mirror
// is updated as each key or button event is translated, and the messages of events that
// change it carry a snapshot for GetKeyState at the time they are handled.
#include "platform/win32_window.h"

#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl_window.h"
#include "platform/win32_gdi.h"

namespace {
// A registered class, found by name without regard to letter case. CreateWindowExA copies proc and
// cursor into the window, so no window points back into the list, whose entries may move as it
// grows.
struct WindowClass {
  std::string name;
  UINT style;
  WNDPROC proc;
  HCURSOR cursor;
};

// The record of one window. ShowWindow and SetWindowLongA change some of the state flags ahead of
// SDL's events, so that queries answer correctly at once; the events bring the flags up to date
// when they are translated at a later pump.
struct Window {
  HWND handle = nullptr;
  SDL_Window* sdl = nullptr;
  // SDL events name their window by this id; byId maps it back to the record.
  Uint32 id = 0;
  WNDPROC proc = nullptr;
  HCURSOR classCursor = nullptr;
  // Holds no WS_VISIBLE, WS_MAXIMIZE or WS_MINIMIZE bit: those live in the flags below, and
  // GetWindowLongA adds them to its answer.
  DWORD style = 0;
  DWORD exStyle = 0;
  bool visible = false, maximized = false, minimized = false;
};

// Counts the users of an SDL window that must outlive DestroyWindow. While refs is above zero, the
// window is only hidden and destroyPending set; the last win32ReleaseSdlWindow then destroys it.
// There is one entry per SDL window.
struct Retained {
  SDL_Window* sdl;
  int refs;
  bool destroyPending;
};

std::vector<WindowClass> classes;
// Live windows. A handle is a serial number, never an address, so it stays unique for the
// whole run although the records of destroyed windows are freed.
std::vector<std::unique_ptr<Window>> windows;
// Destroyed windows wait here until the next window is created or the queue is pumped: a
// caller up the stack (a window procedure that destroyed its own window) may still hold one.
std::vector<std::unique_ptr<Window>> destroyedWindows;
// Counts up and is never reused, so a stale handle cannot come to mean a newer window.
uintptr_t nextHandle = 0x10000;
std::string windowError;  // why the last CreateWindowExA failed
std::vector<Retained> retained;
// Shared by all decorated windows and learned when one is shown. Until then it is zero, and outer
// and client sizes are treated as equal.
RECT frame = {0, 0, 0, 0};  // decoration sizes the window manager reported (0 without one)
// Follows SDL's focus events, not the requests made by SetFocus or ShowWindow, so it changes only
// when the queue is pumped or the window is destroyed.
HWND focusWindow = nullptr;
// Read when a window is created; changing it leaves existing windows as they are.
bool softwareWindows = false;  // painted with SetDIBitsToDevice: no GL
HCURSOR currentCursor = reinterpret_cast<HCURSOR>(intptr_t(2));
// An opaque mark, never dereferenced. SetCursor looks only at whether a cursor is null.
const HCURSOR kArrow = reinterpret_cast<HCURSOR>(intptr_t(2));

// The gate for the public calls: a null, unknown or already destroyed handle gives null here, and
// the caller then fails or does nothing. Destroyed windows are not found because DestroyWindow
// moves them out of the list.
Window* get(HWND h) {
  if (!h) return nullptr;
  for (const auto& w : windows)
    if (w->handle == h) return w.get();
  return nullptr;
}

HWND handleOf(Window* w) { return w->handle; }

// SDL may still deliver events for a window that is gone; they find no record here and translate
// drops them.
Window* byId(Uint32 id) {
  for (const auto& w : windows)
    if (w->id == id) return w.get();
  return nullptr;
}

// Brings up SDL video on first need. The hints have to be set before the start, since SDL reads
// the signal hint while initialising; if video is already running they are left as they were.
bool ensureSdl() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // The quit signals are the message queue's (platform/win32_signals.cpp), not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click that activates the window also reaches it, as in Win32.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  return platformInitVideo();
}

// WS_CAPTION is made of two bits, so the whole mask is compared: WS_BORDER alone is not a caption.
// WS_POPUP rules decoration out even with a caption.
bool decorated(DWORD style) { return !(style & WS_POPUP) && (style & WS_CAPTION) == WS_CAPTION; }

RECT frameOf(DWORD style) { return decorated(style) ? frame : RECT{0, 0, 0, 0}; }

// Keeps the last known frame when the window is undecorated or SDL cannot tell the sizes. SDL
// hands them out as top, left, bottom, right, while RECT is ordered left, top, right, bottom.
void learnFrame(Window* w) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (decorated(w->style) && SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) == 0)
    frame = RECT{left, top, right, bottom};
}

// The usable area of display 0, or its full bounds when SDL cannot tell. SDL gives a position and
// a size, RECT holds edges: a 1920x1050 area at (0, 30) becomes {0, 30, 1920, 1080}.
RECT workArea() {
  SDL_Rect r = {0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) SDL_GetDisplayBounds(0, &r);
  return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

MSG makeMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m = {};
  m.hwnd = handleOf(w);
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  GetCursorPos(&m.pt);
  return m;
}

void post(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  platformPostMessage(makeMessage(w, msg, wParam, lParam));
}

// For events that changed the key state: the message carries the state as of now.
void postInput(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  platformPostInputMessage(makeMessage(w, msg, wParam, lParam));
}

// Width in the low word, height in the high word, as WM_SIZE carries them: 800x600 gives
// 0x02580320.
LPARAM clientSize(Window* w) {
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  return MAKELPARAM(cw, ch);
}

// ---- Keys ----
struct KeyInfo {
  int vk;      // the code for the key-state mirror (left/right variants for modifiers)
  int scan;    // set-1 scan code
  // Tells apart keys that share a scan code, such as Enter and keypad Enter, both 0x1C.
  bool extended;
};

// Maps a physical key to its Win32 code and scan code, whatever the keyboard layout. A vk of 0
// means the key has no mapping, and translateKey then ignores the event.
KeyInfo keyInfo(SDL_Scancode sc) {
  // Letters by their place on the keyboard, so scan codes follow the physical key.
  static const char rowQ[] = "QWERTYUIOP", rowA[] = "ASDFGHJKL", rowZ[] = "ZXCVBNM";
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    const char c = (char)('A' + (sc - SDL_SCANCODE_A));
    int scan = 0;
    // The scan codes run on within a keyboard row, so the place in the row is added to the row's
    // first code: S is second in rowA, which gives 0x1E + 1 = 0x1F.
    if (const char* p = strchr(rowQ, c)) scan = 0x10 + (int)(p - rowQ);
    else if (const char* p2 = strchr(rowA, c)) scan = 0x1E + (int)(p2 - rowA);
    else if (const char* p3 = strchr(rowZ, c)) scan = 0x2C + (int)(p3 - rowZ);
    return {c, scan, false};
  }
  // SDL places 0 after 9, as the scan codes do, so 0 needs its own line. Key 5 gives '5' and 0x02
  // + 4 = 0x06.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return {'1' + (sc - SDL_SCANCODE_1), 0x02 + (sc - SDL_SCANCODE_1), false};
  if (sc == SDL_SCANCODE_0) return {'0', 0x0B, false};
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return {VK_F1 + (sc - SDL_SCANCODE_F1), 0x3B + (sc - SDL_SCANCODE_F1), false};
  // These keys get scan code 0 but a valid vk, so they still produce messages.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return {VK_F13 + (sc - SDL_SCANCODE_F13), 0, false};
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
    // Keypad scan codes do not rise with the digits, hence a table indexed by the distance from
    // KP_1. KP_7 takes entry 6, 0x47, which is also the code of Home; only the extended flag
    // differs.
    static const int pad[9] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    return {VK_NUMPAD1 + (sc - SDL_SCANCODE_KP_1), pad[sc - SDL_SCANCODE_KP_1], false};
  }
  switch (sc) {
    case SDL_SCANCODE_RETURN: return {VK_RETURN, 0x1C, false};
    case SDL_SCANCODE_ESCAPE: return {VK_ESCAPE, 0x01, false};
    case SDL_SCANCODE_BACKSPACE: return {VK_BACK, 0x0E, false};
    case SDL_SCANCODE_TAB: return {VK_TAB, 0x0F, false};
    case SDL_SCANCODE_SPACE: return {VK_SPACE, 0x39, false};
    case SDL_SCANCODE_MINUS: return {VK_OEM_MINUS, 0x0C, false};
    case SDL_SCANCODE_EQUALS: return {VK_OEM_PLUS, 0x0D, false};
    case SDL_SCANCODE_LEFTBRACKET: return {VK_OEM_4, 0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET: return {VK_OEM_6, 0x1B, false};
    case SDL_SCANCODE_BACKSLASH: return {VK_OEM_5, 0x2B, false};
    case SDL_SCANCODE_NONUSHASH: return {VK_OEM_5, 0x2B, false};
    case SDL_SCANCODE_SEMICOLON: return {VK_OEM_1, 0x27, false};
    case SDL_SCANCODE_APOSTROPHE: return {VK_OEM_7, 0x28, false};
    case SDL_SCANCODE_GRAVE: return {VK_OEM_3, 0x29, false};
    case SDL_SCANCODE_COMMA: return {VK_OEM_COMMA, 0x33, false};
    case SDL_SCANCODE_PERIOD: return {VK_OEM_PERIOD, 0x34, false};
    case SDL_SCANCODE_SLASH: return {VK_OEM_2, 0x35, false};
    case SDL_SCANCODE_NONUSBACKSLASH: return {VK_OEM_102, 0x56, false};
    case SDL_SCANCODE_CAPSLOCK: return {VK_CAPITAL, 0x3A, false};
    case SDL_SCANCODE_F11: return {VK_F11, 0x57, false};
    case SDL_SCANCODE_F12: return {VK_F12, 0x58, false};
    case SDL_SCANCODE_PRINTSCREEN: return {VK_SNAPSHOT, 0x37, true};
    case SDL_SCANCODE_SCROLLLOCK: return {VK_SCROLL, 0x46, false};
    case SDL_SCANCODE_PAUSE: return {VK_PAUSE, 0x45, false};
    case SDL_SCANCODE_INSERT: return {VK_INSERT, 0x52, true};
    case SDL_SCANCODE_HOME: return {VK_HOME, 0x47, true};
    case SDL_SCANCODE_PAGEUP: return {VK_PRIOR, 0x49, true};
    case SDL_SCANCODE_DELETE: return {VK_DELETE, 0x53, true};
    case SDL_SCANCODE_END: return {VK_END, 0x4F, true};
    case SDL_SCANCODE_PAGEDOWN: return {VK_NEXT, 0x51, true};
    case SDL_SCANCODE_RIGHT: return {VK_RIGHT, 0x4D, true};
    case SDL_SCANCODE_LEFT: return {VK_LEFT, 0x4B, true};
    case SDL_SCANCODE_DOWN: return {VK_DOWN, 0x50, true};
    case SDL_SCANCODE_UP: return {VK_UP, 0x48, true};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {VK_NUMLOCK, 0x45, true};
    case SDL_SCANCODE_KP_DIVIDE: return {VK_DIVIDE, 0x35, true};
    case SDL_SCANCODE_KP_MULTIPLY: return {VK_MULTIPLY, 0x37, false};
    case SDL_SCANCODE_KP_MINUS: return {VK_SUBTRACT, 0x4A, false};
    case SDL_SCANCODE_KP_PLUS: return {VK_ADD, 0x4E, false};
    case SDL_SCANCODE_KP_ENTER: return {VK_RETURN, 0x1C, true};
    case SDL_SCANCODE_KP_0: return {VK_NUMPAD0, 0x52, false};
    case SDL_SCANCODE_KP_PERIOD: return {VK_DECIMAL, 0x53, false};
    case SDL_SCANCODE_APPLICATION: return {VK_APPS, 0x5D, true};
    case SDL_SCANCODE_LCTRL: return {VK_LCONTROL, 0x1D, false};
    case SDL_SCANCODE_RCTRL: return {VK_RCONTROL, 0x1D, true};
    case SDL_SCANCODE_LSHIFT: return {VK_LSHIFT, 0x2A, false};
    case SDL_SCANCODE_RSHIFT: return {VK_RSHIFT, 0x36, false};
    case SDL_SCANCODE_LALT: return {VK_LMENU, 0x38, false};
    case SDL_SCANCODE_RALT: return {VK_RMENU, 0x38, true};
    case SDL_SCANCODE_LGUI: return {VK_LWIN, 0x5B, true};
    case SDL_SCANCODE_RGUI: return {VK_RWIN, 0x5C, true};
    default: return {0, 0, false};
  }
}

// The code a key message carries: modifiers without their side.
int messageKey(int vk) {
  // The side is not lost to the receiver: the scan code still separates the Shift keys (0x2A and
  // 0x36), and the extended flag separates the Ctrl and Alt keys.
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// The translation reads the live state: later events of a pump are not handled yet.
bool down(int vk) { return platformLiveKeyDown(vk); }

// Builds the button and modifier flags of mouse messages. translateButton updates the live state
// first, so a press includes its own button and a release does not.
WPARAM mouseKeys() {
  WPARAM mk = 0;
  if (down(VK_LBUTTON)) mk |= MK_LBUTTON;
  if (down(VK_RBUTTON)) mk |= MK_RBUTTON;
  if (down(VK_MBUTTON)) mk |= MK_MBUTTON;
  if (down(VK_SHIFT)) mk |= MK_SHIFT;
  if (down(VK_CONTROL)) mk |= MK_CONTROL;
  return mk;
}

// Turns a key event into one message with its lParam packed by hand. The first press of A (scan
// 0x1E) gives 0x001E0001 and its release 0xC01E0001; the first press of Right (0x4D, extended)
// gives 0x014D0001.
void translateKey(Window* w, const SDL_KeyboardEvent& e) {
  const KeyInfo k = keyInfo(e.keysym.scancode);
  if (!k.vk) return;
  const bool press = e.type == SDL_KEYDOWN;
  // Has to be read before the update below, after which a pressed key would always count as
  // already down.
  const bool wasDown = down(k.vk) || e.repeat;
  // Updating before the message is built makes the snapshot taken by postInput include this very
  // key.
  platformUpdateKeyState(k.vk, press);
  const int vk = messageKey(k.vk);
  // Alt held (or just released) makes it a system key, unless Ctrl is held too (AltGr).
  const bool alt = (down(VK_MENU) || vk == VK_MENU) && !down(VK_CONTROL);
  // F10 counts as a system key even without Alt; bit 29 of lParam then stays clear, because it
  // follows Alt alone.
  const bool sys = alt || vk == VK_F10;
  UINT message = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  DWORD lp = 1u | (DWORD)(k.scan & 0xff) << 16;
  if (k.extended) lp |= 1u << 24;
  if (down(VK_MENU)) lp |= 1u << 29;
  if (press ? wasDown : true) lp |= 1u << 30;  // the key was already down: auto-repeat
  if (!press) lp |= 1u << 31;
  // Going through int32_t extends the sign, so a release, with bit 31 set, is a negative lParam
  // where LPARAM is 64 bits wide.
  postInput(w, message, (WPARAM)vk, (LPARAM)(intptr_t)(int32_t)lp);
}

// Other buttons produce no message and leave the key state untouched. The up message is found by
// adding one to the down message: WM_LBUTTONDOWN is 0x0201 and WM_LBUTTONUP 0x0202, and the other
// two pairs are laid out alike.
void translateButton(Window* w, const SDL_MouseButtonEvent& e) {
  int vk;
  UINT downMsg;
  switch (e.button) {
    case SDL_BUTTON_LEFT: vk = VK_LBUTTON; downMsg = WM_LBUTTONDOWN; break;
    case SDL_BUTTON_RIGHT: vk = VK_RBUTTON; downMsg = WM_RBUTTONDOWN; break;
    case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON; downMsg = WM_MBUTTONDOWN; break;
    default: return;
  }
  const bool press = e.type == SDL_MOUSEBUTTONDOWN;
  platformUpdateKeyState(vk, press);
  // Every click is a plain button message: the class asks for no double clicks.
  postInput(w, press ? downMsg : downMsg + 1, mouseKeys(), MAKELPARAM(e.x, e.y));
}

void setCursorShown(bool shown) {
  // SDL_QUERY reads the present state without changing it, so SDL is called again only when the
  // pointer really has to change.
  if ((SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) != shown) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void translateWindowEvent(Window* w, const SDL_WindowEvent& e) {
  const HWND h = handleOf(w);
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // A minimised window has already reported SIZE_MINIMIZED; its true size follows with the
      // restore event.
      if (!w->minimized) post(w, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, clientSize(w));
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      w->maximized = true;
      w->minimized = false;
      post(w, WM_SIZE, SIZE_MAXIMIZED, clientSize(w));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      w->minimized = true;
      post(w, WM_SIZE, SIZE_MINIMIZED, 0);
      post(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
      break;
    case SDL_WINDOWEVENT_RESTORED: {
      const bool wasMinimized = w->minimized;
      w->minimized = false;
      // Asked of SDL anew, because a window minimised while maximised comes back maximised and
      // must then report SIZE_MAXIMIZED.
      w->maximized = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
      post(w, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, clientSize(w));
      // Minimising posted WA_INACTIVE. If no focus loss was seen in between, no focus gain will
      // follow either, so the activation is posted here.
      if (wasMinimized && focusWindow == h) post(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      focusWindow = h;
      const SDL_Keymod mod = SDL_GetModState();
      // The lock keys may have been toggled while another program had the focus. They are set
      // before the next post, whose snapshot carries them to GetKeyState.
      platformSetLockToggles((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0, (mod & KMOD_SCROLL) != 0);
      postInput(w, WM_ACTIVATEAPP, TRUE, 0);  // with the lock toggles just read
      post(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->minimized ? 1 : 0), 0);
      post(w, WM_SETFOCUS, 0, 0);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // With two windows, the gain of one may be handled before the loss of the other; the test
      // keeps the newer focus.
      if (focusWindow == h) focusWindow = nullptr;
      // Must come before WM_KILLFOCUS is posted, or its snapshot would still show keys held down.
      platformReleaseAllKeys();  // key-ups elsewhere never reach us
      postInput(w, WM_KILLFOCUS, 0, 0);  // with every key up
      post(w, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, w->minimized ? 1 : 0), 0);
      post(w, WM_ACTIVATEAPP, FALSE, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The queue keeps at most one WM_PAINT per window, so a run of expose events leads to a
      // single paint.
      post(w, WM_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // Only a request: the window goes away when its procedure passes WM_CLOSE to DefWindowProcA
      // or destroys it itself.
      post(w, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      post(w, WM_MOVE, 0, MAKELPARAM(e.data1, e.data2));
      break;
    default:
      break;
  }
}

void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      if (Window* w = byId(e.window.windowID)) translateWindowEvent(w, e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (Window* w = byId(e.key.windowID)) translateKey(w, e.key);
      break;
    case SDL_MOUSEMOTION:
      if (Window* w = byId(e.motion.windowID)) {
        // Posted ahead of the move so that the pointer is settled first; DefWindowProcA answers it
        // with the class cursor.
        post(w, WM_SETCURSOR, (WPARAM)handleOf(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        post(w, WM_MOUSEMOVE, mouseKeys(), MAKELPARAM(e.motion.x, e.motion.y));
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (Window* w = byId(e.button.windowID)) translateButton(w, e.button);
      break;
    case SDL_MOUSEWHEEL:
      if (Window* w = byId(e.wheel.windowID)) {
        float steps = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        // One notch is 120, and fine wheels give parts of it: 0.5 becomes 60. A step that rounds
        // to 0, such as 0.004 (0.48), posts nothing.
        const int delta = (int)lroundf(steps * (float)WHEEL_DELTA);
        if (!delta) break;
        // Screen coordinates, as Win32 gives them; the input queue converts to client ones.
        POINT p = {0, 0};
        GetCursorPos(&p);
        post(w, WM_MOUSEWHEEL, MAKEWPARAM((int)mouseKeys(), delta), MAKELPARAM(p.x, p.y));
      }
      break;
    default:
      break;
  }
}

// Installed by CreateWindowExA and run at the start of each PeekMessageA. It only queues messages
// and calls no window procedure, so the list of windows stays unchanged while the events are
// drained.
void pumpSdlEvents() {
  destroyedWindows.clear();
  // The event source stays installed even if video is shut down later; SDL must not be pumped
  // then.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
}

// Destroys at once unless a device still holds the window. In that case it is hidden, so that it
// looks closed, and win32ReleaseSdlWindow finishes the work.
void destroySdlWindow(SDL_Window* sdl) {
  for (Retained& r : retained)
    if (r.sdl == sdl && r.refs > 0) {
      SDL_HideWindow(sdl);
      r.destroyPending = true;
      return;
    }
  SDL_DestroyWindow(sdl);
}
}  // namespace

// The reverse of keyInfo by trying each scancode, with the first match winning. VK_SHIFT with scan
// 0x36 finds the right Shift, with scan 0 the left one. The key must be given as messages carry
// it: VK_LSHIFT itself matches nothing.
int platformScancodeOfKey(int vk, int scan) {
  for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
    const KeyInfo k = keyInfo((SDL_Scancode)sc);
    if (k.vk && messageKey(k.vk) == vk && (scan == 0 || (k.scan & 0xff) == scan)) return sc;
  }
  return SDL_SCANCODE_UNKNOWN;
}

// ---- Classes and windows ----
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) return 0;
  for (const WindowClass& c : classes)
    if (strcasecmp(c.name.c_str(), wc->lpszClassName) == 0) return 0;  // already registered
  // Bookkeeping only, as in Win32: without a display the window creation fails, with its cause.
  classes.push_back({wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hCursor});
  // The position counted from 1, so that 0 is left to mean failure.
  return (ATOM)classes.size();
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*) {
  // Points into classes and is valid only until a class is registered, so what is needed from it
  // is copied before WM_CREATE runs the program's code.
  const WindowClass* cls = nullptr;
  for (const WindowClass& c : classes)
    if (className && strcasecmp(c.name.c_str(), className) == 0) cls = &c;
  if (!cls) {
    windowError = "window class not registered";
    return nullptr;
  }
  if (!ensureSdl()) {
    windowError = platformVideoError();
    return nullptr;
  }
  // Offscreen GL (asked for with TESSARIL_OFFSCREEN=1) cannot show a window painted in software.
  if (softwareWindows && !platformDisplayVisible()) {
    windowError = "no usable display (a window painted in software needs a visible one)";
    return nullptr;
  }

  // Callers give the outer rectangle while SDL wants the client area. With a frame of 1 left, 30
  // top, 1 right and 1 bottom, 800x600 at (100, 100) becomes a client area of 798x569 at (101,
  // 130).
  const RECT f = frameOf(style);
  const RECT work = workArea();
  if (width == CW_USEDEFAULT) width = (work.right - work.left) * 3 / 4;
  if (height == CW_USEDEFAULT) height = (work.bottom - work.top) * 3 / 4;
  int cw = std::max(1, width - (int)(f.left + f.right));
  int ch = std::max(1, height - (int)(f.top + f.bottom));
  // As in Win32, a default x makes y count for nothing: both are left to SDL.
  int cx = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : x + (int)f.left;
  int cy = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : y + (int)f.top;

  // The device renders offscreen; the window's own buffer needs no depth.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Created hidden, so nothing appears before WM_CREATE has been handled and ShowWindow is called.
  Uint32 flags = (softwareWindows ? 0 : SDL_WINDOW_OPENGL) | SDL_WINDOW_HIDDEN;
  if (!decorated(style)) flags |= SDL_WINDOW_BORDERLESS;
  if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  SDL_Window* sdl = SDL_CreateWindow(title ? title : "", cx, cy, cw, ch, flags);
  if (!sdl) {
    windowError = SDL_GetError();
    return nullptr;
  }
  windowError.clear();

  // Frees older records, not the new one. It is reached only after SDL has made the window, so a
  // failed creation frees nothing.
  destroyedWindows.clear();
  windows.push_back(std::make_unique<Window>());
  Window* w = windows.back().get();
  w->handle = reinterpret_cast<HWND>(nextHandle++);
  w->sdl = sdl;
  w->id = SDL_GetWindowID(sdl);
  w->proc = cls->proc;
  w->classCursor = cls->cursor;
  w->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  w->exStyle = exStyle;
  const HWND h = handleOf(w);
  platformSetSdlWindow(h, sdl);
  // Must come before WM_CREATE: PostMessageA refuses a window without a registered procedure, and
  // the handler may want to post to its own window.
  platformSetWindowProc(h, w->proc);
  platformSetEventSource(pumpSdlEvents);
  // A procedure that answers -1 refuses the window. It is then taken down the usual way, so it
  // also receives WM_DESTROY.
  if (w->proc(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(h, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  return h;
}

// The pointer is into windowError, so it holds only until CreateWindowExA next changes that text.
// It is empty once SDL has created a window.
const char* win32WindowError() { return windowError.c_str(); }

BOOL DestroyWindow(HWND h) {
  Window* w = get(h);
  if (!w) return FALSE;
  // Sent while the handle still works, so the handler can use the window one last time.
  w->proc(h, WM_DESTROY, 0, 0);
  // Also removes the messages still queued for this window. A quit request made in the WM_DESTROY
  // handler survives, since the queue keeps it as a flag and not as a message.
  platformSetWindowProc(h, nullptr);
  if (platformSdlWindowHandle() == h) platformSetSdlWindow(nullptr, nullptr);
  if (focusWindow == h) focusWindow = nullptr;
  destroySdlWindow(w->sdl);
  w->sdl = nullptr;
  for (auto it = windows.begin(); it != windows.end(); ++it)
    if (it->get() == w) {
      // Moved, not freed, so that w stays valid for callers further up the stack; its sdl is null
      // from here on.
      destroyedWindows.push_back(std::move(*it));
      windows.erase(it);
      break;
    }
  return TRUE;
}

// Returns whether the window was visible before the call, not whether the call worked. Hiding and
// minimising return early, because learning the frame and taking the focus make sense only for a
// window on screen.
BOOL ShowWindow(HWND h, int command) {
  Window* w = get(h);
  if (!w) return FALSE;
  const BOOL wasVisible = w->visible;
  switch (command) {
    case SW_HIDE:
      SDL_HideWindow(w->sdl);
      w->visible = false;
      return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      SDL_ShowWindow(w->sdl);
      SDL_MinimizeWindow(w->sdl);
      w->visible = true;
      return wasVisible;
    case SW_SHOWMAXIMIZED: {
      // Over the work area first: without a window manager nobody else maximises.
      const RECT work = workArea();
      const RECT f = frameOf(w->style);
      // SDL positions the client area, so it is moved in by the frame to put the outer edge on the
      // corner of the work area.
      SDL_SetWindowPosition(w->sdl, work.left + f.left, work.top + f.top);
      SDL_SetWindowSize(w->sdl, std::max(1, (int)(work.right - work.left - f.left - f.right)),
                        std::max(1, (int)(work.bottom - work.top - f.top - f.bottom)));
      SDL_ShowWindow(w->sdl);
      SDL_MaximizeWindow(w->sdl);
      // Set without waiting for SDL's event, so IsZoomed and the style bits are right as soon as
      // this returns.
      w->maximized = true;
      break;
    }
    default:  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE
      SDL_ShowWindow(w->sdl);
      // SW_SHOW leaves a maximised window maximised; the other commands restore it. The test needs
      // the old flags, so they are cleared only afterwards.
      if (command != SW_SHOW && (w->maximized || w->minimized)) SDL_RestoreWindow(w->sdl);
      if (command != SW_SHOW) w->maximized = false;
      w->minimized = false;
      break;
  }
  w->visible = true;
  // The sizes of the decoration are not known before the window has been shown.
  learnFrame(w);
  // Showing activates the window, as in Win32.
  if (SDL_GetKeyboardFocus() != w->sdl) SDL_SetWindowInputFocus(w->sdl);
  return wasVisible;
}

// Paints nothing at once: WM_PAINT arrives only through the queue.
BOOL UpdateWindow(HWND h) { return get(h) ? TRUE : FALSE; }
BOOL IsWindow(HWND h) { return get(h) ? TRUE : FALSE; }

BOOL IsIconic(HWND h) {
  Window* w = get(h);
  // SDL is asked too, since its minimised flag can be set before the event has been translated
  // into ours.
  return w && (w->minimized || (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED)) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND h) {
  Window* w = get(h);
  return w && w->maximized ? TRUE : FALSE;
}

// Calls the procedure directly, past the queue, so it runs before messages already posted and
// leaves the state behind GetKeyState as it is.
LRESULT SendMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = get(h);
  return w ? w->proc(h, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = get(h);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 says that Alt was held. The close is sent through the window's own procedure, which
      // may therefore decline it.
      if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageA(h, WM_CLOSE, 0, 0);  // Alt+F4
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased although nothing is drawn.
      return 1;
    case WM_SETCURSOR:
      SetCursor(w->classCursor);
      return TRUE;
    default:
      return 0;
  }
}

// ---- Styles and placement ----
LONG GetWindowLongA(HWND h, int index) {
  Window* w = get(h);
  if (!w) return 0;
  if (index == GWL_EXSTYLE) return (LONG)w->exStyle;
  if (index != GWL_STYLE) return 0;
  // Puts the style together from the fixed bits and the current state, so a caller can save it and
  // later hand it back to SetWindowLongA.
  DWORD s = w->style;
  if (w->visible) s |= WS_VISIBLE;
  if (w->maximized) s |= WS_MAXIMIZE;
  if (w->minimized) s |= WS_MINIMIZE;
  return (LONG)s;
}

LONG SetWindowLongA(HWND h, int index, LONG value) {
  Window* w = get(h);
  if (!w) return 0;
  // Taken before anything changes, as it is the return value. A result of 0 may thus mean an old
  // value of 0 as well as a failure.
  const LONG old = GetWindowLongA(h, index);
  const DWORD v = (DWORD)value;
  if (index == GWL_STYLE) {
    w->style = v & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
    SDL_SetWindowBordered(w->sdl, decorated(w->style) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w->sdl, (w->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    // The maximised state is a style bit: a saved style put back maximises again, a style
    // without the bit ends it. The placement is left to SetWindowPos.
    const bool maximize = (v & WS_MAXIMIZE) != 0;
    // Acts only on a difference, so writing back an unchanged style neither maximises nor restores
    // the window again.
    if (maximize != w->maximized) {
      if (maximize)
        SDL_MaximizeWindow(w->sdl);
      else
        SDL_RestoreWindow(w->sdl);
      w->maximized = maximize;
    }
    // The flags are compared first, so ShowWindow is called only when visibility really changes.
    // SW_SHOW also keeps the maximised state set just above.
    if ((v & WS_VISIBLE) && !w->visible) ShowWindow(h, SW_SHOW);
    if (!(v & WS_VISIBLE) && w->visible) ShowWindow(h, SW_HIDE);
  } else if (index == GWL_EXSTYLE) {
    w->exStyle = v;
    SDL_SetWindowAlwaysOnTop(w->sdl, (v & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
  } else {
    return 0;
  }
  return old;
}

// Takes outer coordinates and converts them to SDL's client ones. For the order of windows only
// HWND_TOPMOST and HWND_NOTOPMOST have an effect; exStyle is kept in step so that GetWindowLongA
// reports it.
BOOL SetWindowPos(HWND h, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  Window* w = get(h);
  if (!w) return FALSE;
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST) {
      w->exStyle |= WS_EX_TOPMOST;
      SDL_SetWindowAlwaysOnTop(w->sdl, SDL_TRUE);
    } else if (insertAfter == HWND_NOTOPMOST) {
      w->exStyle &= ~WS_EX_TOPMOST;
      SDL_SetWindowAlwaysOnTop(w->sdl, SDL_FALSE);
    }
  }
  if (flags & SWP_FRAMECHANGED) SDL_SetWindowBordered(w->sdl, decorated(w->style) ? SDL_TRUE : SDL_FALSE);
  const RECT f = frameOf(w->style);
  if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(w->sdl, x + f.left, y + f.top);
  if (!(flags & SWP_NOSIZE))
    SDL_SetWindowSize(w->sdl, std::max(1, width - (int)(f.left + f.right)), std::max(1, height - (int)(f.top + f.bottom)));
  if ((flags & SWP_SHOWWINDOW) && !w->visible) ShowWindow(h, SW_SHOW);
  return TRUE;
}

// The inverse of SetWindowPos: with a frame of 1, 30, 1 and 1, a 798x569 client area at (101, 130)
// gives back {100, 100, 900, 700}.
BOOL GetWindowRect(HWND h, RECT* rect) {
  Window* w = get(h);
  if (!w || !rect) return FALSE;
  int x, y, cw, ch;
  SDL_GetWindowPosition(w->sdl, &x, &y);
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  const RECT f = frameOf(w->style);
  *rect = RECT{x - f.left, y - f.top, x + cw + f.right, y + ch + f.bottom};
  return TRUE;
}

// Grows a client rectangle by the frame: {0, 0, 800, 600} becomes {-1, -30, 801, 601} with a frame
// of 1, 30, 1 and 1. Before a decorated window has been shown the frame is zero and the rectangle
// stays as it is. Menu and extended style have no influence.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  const RECT f = frameOf(style);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// There is no update region to clear: a paint is done with once its WM_PAINT has been removed from
// the queue.
BOOL ValidateRect(HWND h, const RECT*) { return get(h) ? TRUE : FALSE; }

BOOL SystemParametersInfoA(UINT action, UINT, void* param, UINT) {
  if (action != SPI_GETWORKAREA || !param || !ensureSdl()) return FALSE;
  *static_cast<RECT*>(param) = workArea();
  return TRUE;
}

// Gives the full size of display 0, panels included, unlike workArea. It may start SDL video; 0
// means that this failed or that the index is not supported.
int GetSystemMetrics(int index) {
  if (!ensureSdl()) return 0;
  SDL_Rect r = {0, 0, 0, 0};
  SDL_GetDisplayBounds(0, &r);
  if (index == SM_CXSCREEN) return r.w;
  if (index == SM_CYSCREEN) return r.h;
  return 0;
}

// Only asks for the focus. GetFocus keeps giving the old window until the focus event has been
// pumped and translated.
HWND SetFocus(HWND h) {
  const HWND previous = focusWindow;
  Window* w = get(h);
  if (w && w->visible && SDL_GetKeyboardFocus() != w->sdl) SDL_SetWindowInputFocus(w->sdl);
  return previous;
}

HWND GetFocus() { return focusWindow; }
HWND GetActiveWindow() { return focusWindow; }

BOOL SetWindowTextA(HWND h, const char* text) {
  Window* w = get(h);
  if (!w) return FALSE;
  SDL_SetWindowTitle(w->sdl, text ? text : "");
  return TRUE;
}

// A fixed non-null value, so callers that test the result see success; it points to nothing.
HICON LoadIconA(HINSTANCE, const char*) { return reinterpret_cast<HICON>(intptr_t(1)); }

HCURSOR LoadCursorA(HINSTANCE, const char* name) { return name == IDC_ARROW ? kArrow : nullptr; }

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR previous = currentCursor;
  // Remembered even before video is up, so the next call returns the right previous cursor. A null
  // cursor hides the pointer.
  currentCursor = cursor;
  if (SDL_WasInit(SDL_INIT_VIDEO)) setCursorShown(cursor != nullptr);
  return previous;
}

void win32CreateSoftwareWindows(bool software) { softwareWindows = software; }

// ---- Windows a device draws into ----
void win32RetainSdlWindow(SDL_Window* sdl) {
  for (Retained& r : retained)
    if (r.sdl == sdl) {
      ++r.refs;
      return;
    }
  retained.push_back({sdl, 1, false});
}

void win32ReleaseSdlWindow(SDL_Window* sdl) {
  // Releasing a window that was never retained does nothing. After two retains and a
  // DestroyWindow, the first release leaves one user and the second destroys the SDL window.
  for (auto it = retained.begin(); it != retained.end(); ++it)
    if (it->sdl == sdl) {
      if (--it->refs > 0) return;
      // Copied out first, since erasing the entry makes the iterator invalid.
      const bool destroy = it->destroyPending;
      retained.erase(it);
      if (destroy) SDL_DestroyWindow(sdl);
      return;
    }
}
