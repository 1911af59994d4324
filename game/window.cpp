/*
 * Creates the main window, switches it between windowed and fullscreen, and turns its messages
 * into input events, device resizes and the quit signal. registerWindowClass must run before
 * createMainWindow, because the class names mainWindowProc as the receiver of the window's
 * messages. Keyboard and mouse messages are only queued here and do not act on the game directly.
 * isFullscreen is shared with the device code and decides how sizes, the cursor clip and window
 * styles are treated.
 */
#include "game/window.h"

#include <cstdlib>

#include "engine/d3d_device.h"
#include "foundation/input.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "game/camera.h"
#include "game/settings.h"
#include "game/startup.h"
#include "platform/win32_window.h"

const char* const windowTitle = "Tessaril 0.06 DEMO";
const char* const windowClassName = "TessarilWindow";
HWND mainWindow = nullptr;
uint8_t windowActive = 0;
// The windowed size, place and style, saved by toggleFullscreen on the way into fullscreen. The
// zeros mean that the game has not been windowed yet, and the style is the one used in that case.
int savedClientWidth = 0, savedClientHeight = 0;
RECT savedWindowRect = {0, 0, 0, 0};
DWORD savedWindowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS;

namespace {
// Bits 16 to 23 of a key message's lParam hold the scan code.
int scanCode(LPARAM lParam) { return (int)((lParam >> 16) & 0xff); }

void keyDown(WPARAM wParam, LPARAM lParam) {
  // Bit 30 is set when the key was already down before this message, which marks an auto-repeat.
  // Key events carry no mouse position, hence -1, -1.
  pushInputEvent(INPUT_KEY_DOWN, (int)wParam, scanCode(lParam), (lParam & (1 << 30)) ? INPUT_REPEAT : 0, -1, -1);
}

void keyUp(WPARAM wParam, LPARAM lParam) { pushInputEvent(INPUT_KEY_UP, (int)wParam, scanCode(lParam), 0, -1, -1); }

void button(int type, int code, LPARAM lParam) {
  // The macros read the coordinates as signed 16-bit values, so positions left of or above the
  // client area stay negative.
  pushInputEvent(type, code, 0, 0, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}
}  // namespace

void registerWindowClass() {
  setProgramTitle(windowTitle);  // the error box's caption
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;  // no double-click messages
  wc.lpfnWndProc = mainWindowProc;
  wc.hInstance = appInstance;
  wc.hIcon = LoadIconA(appInstance, "Icon");
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = windowClassName;
  // Without the class no window can be created, so the program ends here, with exit code 0.
  if (!RegisterClassA(&wc)) exit(0);
}

HWND createMainWindow() {
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
    work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT r;
  // Centres the client area in the work area, which leaves out the taskbar: 1280 wide in a work
  // area from 0 to 1920 gives left = 320. AdjustWindowRectEx then grows the rectangle by the
  // frame, so the client area keeps the requested size.
  r.left = work.left + (work.right - work.left - windowWidth) / 2;
  r.top = work.top + (work.bottom - work.top - windowHeight) / 2;
  r.right = r.left + windowWidth;
  r.bottom = r.top + windowHeight;
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW);

  HWND w;
  if (isFullscreen) {
    // The device makes the pop-up cover the display.
    w = CreateWindowExA(WS_EX_TOPMOST, windowClassName, windowTitle, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, nullptr,
                        nullptr, appInstance, nullptr);
    if (w) ShowWindow(w, SW_SHOW);
  } else {
    w = CreateWindowExA(WS_EX_APPWINDOW, windowClassName, windowTitle, WS_OVERLAPPEDWINDOW, r.left, r.top,
                        windowWidth > 0 ? r.right - r.left : CW_USEDEFAULT,
                        windowHeight > 0 ? r.bottom - r.top : CW_USEDEFAULT, nullptr, nullptr, appInstance, nullptr);
    // With no width asked for, the window opens maximised. Showing it sends WM_SIZE straight to
    // mainWindowProc, so resize_d3d is called before init_d3d has run and has to cope with that.
    if (w) ShowWindow(w, windowWidth <= 0 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  }
  if (!w) {
    logMessage("can't create the main window");
    return nullptr;
  }
  mainWindow = w;
  RECT client;
  GetClientRect(w, &client);
  // Replaces "no size asked for" with the real client size, which WinMain passes to init_d3d.
  if (windowWidth <= 0) windowWidth = client.right - client.left;
  if (windowHeight <= 0) windowHeight = client.bottom - client.top;
  return w;
}

// Keeps the pointer inside the window in fullscreen, so it cannot wander onto another monitor;
// ClipCursor(nullptr) lifts the limit.
void clipCursorToWindow(HWND window) {
  RECT r;
  if (GetWindowRect(window, &r)) ClipCursor(&r);
}

HWND getMainWindow() { return mainWindow; }

// Saves or picks the windowed size, lets resize_d3d switch the device, then fits the window to the
// outcome. isFullscreen is tested a second time because it is not assigned here: the styles follow
// the state the device is in after the call.
void toggleFullscreen(HWND window) {
  if (!isFullscreen) {
    // Size, place and style must be read before the switch, as they are overwritten below.
    RECT client;
    GetClientRect(window, &client);
    savedClientWidth = client.right - client.left;
    savedClientHeight = client.bottom - client.top;
    GetWindowRect(window, &savedWindowRect);
    savedWindowStyle = (DWORD)GetWindowLongA(window, GWL_STYLE);
    resize_d3d(0, 0, true, false);  // fullscreen takes the display mode's size
  } else {
    int w = savedClientWidth, h = savedClientHeight;
    if (w == 0 || h == 0) {  // started in fullscreen
      // No windowed size was saved, so half the display is used: 960 x 540 on a 1920 x 1080
      // screen.
      w = backbuf_width / 2;
      h = backbuf_height / 2;
    }
    resize_d3d(w, h, false, false);
  }
  const DWORD ex = (DWORD)GetWindowLongA(window, GWL_EXSTYLE);
  if (isFullscreen) {
    SetWindowLongA(window, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE));
    SetWindowLongA(window, GWL_EXSTYLE, (LONG)(ex | WS_EX_TOPMOST));
    // SWP_FRAMECHANGED makes Windows apply the styles just set with SetWindowLongA; without it the
    // old frame could remain.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, backbuf_width, backbuf_height, SWP_FRAMECHANGED);
    clipCursorToWindow(window);
  } else {
    SetWindowLongA(window, GWL_STYLE, (LONG)savedWindowStyle);
    SetWindowLongA(window, GWL_EXSTYLE, (LONG)(ex & ~WS_EX_TOPMOST));
    const RECT& s = savedWindowRect;
    // An empty saved rectangle again means a start in fullscreen; the window then goes to the top
    // left corner with the back buffer's size.
    if (s.left != s.right)
      SetWindowPos(window, HWND_NOTOPMOST, s.left, s.top, s.right - s.left, s.bottom - s.top, SWP_FRAMECHANGED);
    else
      SetWindowPos(window, HWND_NOTOPMOST, 0, 0, backbuf_width, backbuf_height, SWP_FRAMECHANGED);
    ClipCursor(nullptr);
  }
}

// Runs on the main thread, both from pumpMessages through DispatchMessageA and directly inside
// calls such as ShowWindow or SetWindowPos. A return of 0 tells Windows that the message was
// handled.
LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      windowActive = 0;
      // Puts WM_QUIT into the queue; pumpMessages turns it into quitRequested, which ends the main
      // loop.
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // Minimising reports a size of 0 x 0, which is no use for a back buffer. In fullscreen the
      // display mode sets the size, so the window changes made by toggleFullscreen do not resize
      // the device again.
      if (wParam != SIZE_MINIMIZED && !isFullscreen) resize_d3d(LOWORD(lParam), HIWORD(lParam), false, false);
      return 0;
    case WM_ACTIVATE: {
      // The high word is nonzero for a minimised window, which counts as inactive even when it is
      // being activated.
      const uint8_t active = LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0;
      if (active != windowActive) {
        windowActive = active;
        // Another program gets the free cursor while the game is in the background; the clip
        // returns with activation.
        if (isFullscreen) {
          if (active)
            clipCursorToWindow(window);
          else
            ClipCursor(nullptr);
        }
      }
      return 0;
    }
    case WM_PAINT:
      // Marks the window as painted, since the frames come from the device. Otherwise Windows
      // would keep sending WM_PAINT.
      ValidateRect(window, nullptr);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero says the background is already erased, so Windows does not paint over the picture.
      return 1;
    case WM_SETCURSOR:
      // A null cursor hides the pointer during mouse look. In a window this applies only over the
      // client area, so the borders still show the arrow.
      if (windowActive && mouseLookActive && (LOWORD(lParam) == HTCLIENT || isFullscreen))
        SetCursor(nullptr);
      else
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return 0;
    case WM_KEYDOWN:
      keyDown(wParam, lParam);
      return 0;
    case WM_KEYUP:
    // A key released while Alt is held arrives as WM_SYSKEYUP; without this case it would stay
    // down in the input state.
    case WM_SYSKEYUP:
      keyUp(wParam, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4) return DefWindowProcA(window, message, wParam, lParam);  // Alt+F4 closes
      if (wParam == VK_RETURN) {
        // One switch per press: auto-repeats of a held Alt+Enter are ignored.
        if (!(lParam & (1 << 30))) toggleFullscreen(window);
        return 0;
      }
      // Alt itself, F10 and keys pressed together with Alt reach the game like ordinary keys.
      keyDown(wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      button(INPUT_MOUSE_MOVE, 0, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      SetFocus(window);
      // The buttons are coded as separate bits: 1 left, 2 right, 4 middle; the release below uses
      // the same codes.
      button(INPUT_BUTTON_DOWN, message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4, lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      button(INPUT_BUTTON_UP, message == WM_LBUTTONUP ? 1 : message == WM_RBUTTONUP ? 2 : 4, lParam);
      return 0;
    // The delta is divided into whole notches of 120: 120 gives 1 and -240 gives -2.
    case WM_MOUSEWHEEL:
      // Screen coordinates; the input queue turns them into client ones.
      pushInputEvent(INPUT_WHEEL, GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA, 0, 0, GET_X_LPARAM(lParam),
                     GET_Y_LPARAM(lParam));
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
