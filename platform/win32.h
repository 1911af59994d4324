#pragma once
// The subset of the Win32 user/kernel interface both programs call, declared by us and
// implemented on SDL2 and POSIX (platform/win32_*.cpp). Names and values follow Win32 so the
// programs' code reads as on that system. Only this layer includes SDL or OS headers.
//
//   win32_messages.cpp  thread message queue, window-procedure dispatch
//   win32_signals.cpp   SIGINT/SIGTERM -> one WM_QUIT from PeekMessageA
//   win32_system.cpp    performance counter, Sleep, module file name, run-time libraries
//   win32_input.cpp     key-state mirror, ToAscii, cursor, capture, client rectangle
//   win32_errorbox.cpp  MessageBoxA
// The window module's entries into this layer are in platform/sdl_window.h.
#include <cstdint>

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
// void (*)() converts to any function pointer type without a cast warning.
typedef void (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct POINT {
  LONG x, y;
};
struct RECT {
  LONG left, top, right, bottom;
};
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // milliseconds of the monotonic clock when queued
  POINT pt;    // cursor position in screen pixels when queued
};
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Word helpers for message parameters.
inline WORD LOWORD(uintptr_t v) { return (WORD)(v & 0xffff); }
inline WORD HIWORD(uintptr_t v) { return (WORD)((v >> 16) & 0xffff); }
inline int GET_X_LPARAM(LPARAM lp) { return (int)(SHORT)LOWORD((uintptr_t)lp); }
inline int GET_Y_LPARAM(LPARAM lp) { return (int)(SHORT)HIWORD((uintptr_t)lp); }
inline int GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return (int)(SHORT)HIWORD(wp); }
inline LPARAM MAKELPARAM(int lo, int hi) {
  return (LPARAM)(DWORD)(((DWORD)(WORD)lo) | (((DWORD)(WORD)hi) << 16));
}
inline WPARAM MAKEWPARAM(int lo, int hi) { return (WPARAM)(DWORD)MAKELPARAM(lo, hi); }

// Messages.
enum : UINT {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_SHOWWINDOW = 0x0018,
  WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020,
  WM_KEYFIRST = 0x0100,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_KEYLAST = 0x0109,
  WM_MOUSEFIRST = 0x0200,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020A,
  WM_MOUSELAST = 0x020E,
  WM_USER = 0x0400,
};

// WM_ACTIVATE low word, WM_SIZE size types, WM_SETCURSOR hit-test code, wheel unit.
enum : UINT { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : UINT { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : UINT { HTCLIENT = 1 };
enum : int { WHEEL_DELTA = 120 };

// Mouse-message key flags (wParam of WM_MOUSEMOVE and the button messages).
enum : UINT { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };

// PeekMessageA.
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };

// MessageBoxA.
enum : UINT { MB_OK = 0x00, MB_ICONERROR = 0x10 };
enum : int { IDOK = 1 };

// Virtual-key codes. Digits and letters are their ASCII capitals ('0'..'9', 'A'..'Z').
enum : int {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_CANCEL = 0x03,
  VK_MBUTTON = 0x04,
  VK_XBUTTON1 = 0x05,
  VK_XBUTTON2 = 0x06,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_CLEAR = 0x0C,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SELECT = 0x29,
  VK_PRINT = 0x2A,
  VK_EXECUTE = 0x2B,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_HELP = 0x2F,
  VK_0 = 0x30, VK_1, VK_2, VK_3, VK_4, VK_5, VK_6, VK_7, VK_8, VK_9,
  VK_A = 0x41, VK_B, VK_C, VK_D, VK_E, VK_F, VK_G, VK_H, VK_I, VK_J, VK_K, VK_L, VK_M,
  VK_N, VK_O, VK_P, VK_Q, VK_R, VK_S, VK_T, VK_U, VK_V, VK_W, VK_X, VK_Y, VK_Z,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  VK_SLEEP = 0x5F,
  VK_NUMPAD0 = 0x60, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4,
  VK_NUMPAD5, VK_NUMPAD6, VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
  VK_F13, VK_F14, VK_F15, VK_F16, VK_F17, VK_F18, VK_F19, VK_F20, VK_F21, VK_F22, VK_F23, VK_F24,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA,       // ;:
  VK_OEM_PLUS = 0xBB,    // =+
  VK_OEM_COMMA = 0xBC,   // ,<
  VK_OEM_MINUS = 0xBD,   // -_
  VK_OEM_PERIOD = 0xBE,  // .>
  VK_OEM_2 = 0xBF,       // /?
  VK_OEM_3 = 0xC0,       // `~
  VK_OEM_4 = 0xDB,       // [{
  VK_OEM_5 = 0xDC,       // \|
  VK_OEM_6 = 0xDD,       // ]}
  VK_OEM_7 = 0xDE,       // '"
  VK_OEM_102 = 0xE2,     // the extra key beside left Shift on 102-key boards
};

// ---- Thread message queue (win32_messages.cpp) ----
void PostQuitMessage(int exitCode);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window module's event source first (SDL events become posted messages).
// window null: any window or thread message; filterMin = filterMax = 0: every message.
// Order: posted messages in arrival order, then WM_QUIT, then WM_PAINT (one per window).
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
// Waits until a message is waiting or the time is up. Only count 0 (no handles): the result is
// WAIT_OBJECT_0 when a message (or a quit signal) is waiting, else WAIT_TIMEOUT. Runs the event
// source first; the message is not removed.
enum : DWORD { WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 0x102, WAIT_FAILED = 0xFFFFFFFFu, INFINITE = 0xFFFFFFFFu };
enum : DWORD { QS_ALLINPUT = 0x04FF };
DWORD MsgWaitForMultipleObjects(DWORD count, const void* const* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
// Calls the procedure registered for msg->hwnd; 0 for thread messages or unknown windows.
LRESULT DispatchMessageA(const MSG* msg);

// ---- System services (win32_system.cpp) ----
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);   // CLOCK_MONOTONIC in nanoseconds
BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq);  // 1 000 000 000
DWORD GetTickCount();                                 // milliseconds of the same clock
void Sleep(DWORD milliseconds);
// module must be null (the executable). Returns the length copied; on a short buffer the
// text is cut, terminated and the result equals size. 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
HMODULE LoadLibraryA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

// ---- Keyboard and cursor (win32_input.cpp) ----
// Neutral answers while no window is registered: no cursor position (FALSE), nothing captured.
SHORT GetKeyState(int vk);                // 0x8000 down, 0x0001 toggled (the key-state mirror)
BOOL GetKeyboardState(BYTE keyState[256]);  // 0x80 down, 0x01 toggled
// US layout translation of a key with the given keyboard state; 1 and one character, or 0.
int ToAscii(UINT vk, UINT scanCode, const BYTE* keyState, WORD* chars, UINT flags);
BOOL GetCursorPos(POINT* point);          // screen pixels
BOOL SetCursorPos(int x, int y);          // screen pixels
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
HWND SetCapture(HWND window);             // returns the window that had the capture
BOOL ReleaseCapture();
HWND GetCapture();
HWND WindowFromPoint(POINT point);        // our window when it is under the pointer there
BOOL GetClientRect(HWND window, RECT* rect);
int ShowCursor(BOOL show);                // display counter; the cursor shows while >= 0
BOOL ClipCursor(const RECT* rect);        // null frees; otherwise confines to the window

// ---- Message box (win32_errorbox.cpp) ----
// Writes "caption: text" to standard error, then shows a modal box unless no display is
// available or TESSARIL_NO_DIALOGS=1. Returns IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// The layer's own variant, with the choice of leaving out the standard-error echo: the fatal
// path has written its message there already.
int platformMessageBox(const char* text, const char* caption, UINT type, bool echo);
