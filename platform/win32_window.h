#pragma once
// Windows over SDL2: the window class and creation calls, styles and placement for the
// fullscreen switch, and the event source that turns SDL events into Win32 messages for the
// window procedure (virtual-key codes, the repeat bit 30 of lParam, WM_SYSKEYDOWN/UP while Alt
// is held, client coordinates for the pointer, screen coordinates for the wheel as in Win32).
//
// One top-level window at a time draws (the one registered in platform/sdl_window.h). Without
// a window manager (Xvfb) there is no frame: window and client rectangles coincide, and a
// maximised window is placed over the work area by this layer itself.
#include "platform/win32.h"

struct SDL_Window;

typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef WORD ATOM;

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// Class styles.
enum : UINT { CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8 };

// Window styles.
enum : DWORD {
  WS_OVERLAPPED = 0x00000000u,
  WS_MAXIMIZEBOX = 0x00010000u,
  WS_MINIMIZEBOX = 0x00020000u,
  WS_THICKFRAME = 0x00040000u,
  WS_SYSMENU = 0x00080000u,
  WS_CAPTION = 0x00C00000u,
  WS_MAXIMIZE = 0x01000000u,
  WS_CLIPCHILDREN = 0x02000000u,
  WS_CLIPSIBLINGS = 0x04000000u,
  WS_VISIBLE = 0x10000000u,
  WS_MINIMIZE = 0x20000000u,
  WS_POPUP = 0x80000000u,
  WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
};
enum : DWORD { WS_EX_TOPMOST = 0x00000008u, WS_EX_APPWINDOW = 0x00040000u };

enum : int { CW_USEDEFAULT = (int)0x80000000 };
enum : int { GWL_STYLE = -16, GWL_EXSTYLE = -20 };

// ShowWindow.
enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_RESTORE = 9,
};

// SetWindowPos.
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOACTIVATE = 0x0010,
  SWP_FRAMECHANGED = 0x0020,
  SWP_SHOWWINDOW = 0x0040,
};

enum : UINT { SPI_GETWORKAREA = 0x0030 };
enum : int { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };

// Resource names for LoadCursorA / LoadIconA.
#define IDC_ARROW ((const char*)(intptr_t)32512)

ATOM RegisterClassA(const WNDCLASSA* wc);
// x, y, width, height are the window rectangle (frame included); CW_USEDEFAULT lets the system
// choose. Sends WM_CREATE before returning. The window is shown only with WS_VISIBLE or
// ShowWindow.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Why the last CreateWindowExA failed, for the fatal message ("" after a success), e.g.
// "no usable display (DISPLAY is not set)".
const char* win32WindowError();
// Sends WM_DESTROY, then the window is gone (its SDL window lives on, hidden, while a device
// still draws into it).
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
// WM_CLOSE destroys the window; Alt+F4 (WM_SYSKEYDOWN with VK_F4) sends WM_CLOSE; WM_PAINT
// validates; WM_ERASEBKGND answers 1; WM_SETCURSOR shows the class cursor.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);  // screen pixels, frame included
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL SystemParametersInfoA(UINT action, UINT uParam, void* pvParam, UINT winIni);
int GetSystemMetrics(int index);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
BOOL SetWindowTextA(HWND window, const char* text);

HICON LoadIconA(HINSTANCE instance, const char* name);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);  // null hides the pointer

// ---- For the D3D9 layer: a device keeps the SDL window alive while it draws into it ----
void win32RetainSdlWindow(SDL_Window* window);
void win32ReleaseSdlWindow(SDL_Window* window);
