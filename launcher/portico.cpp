/*
 * Runs the launcher from start-up to shutdown. WinMain sets up hooks, base directory, timer,
 * window, input and panel in that order, then stays in runLauncherLoop until quitRequested is set.
 * launcherWndProc turns window messages into input records; the loop drains the message queue,
 * lets updateLauncherUi act on the records and invalidates the window, so drawing waits until a
 * WM_PAINT reaches paint. The panelChanged flag links the two: it tells paint whether to redraw
 * the pixel buffer or only copy it.
 */
#include "launcher/portico.h"

#include <cmath>

#include "foundation/input.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "launcher/panel.h"
#include "launcher/screenBuffer.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"

HINSTANCE launcherInstance = nullptr;
HWND mainWindow = nullptr;
bool quitRequested = false;
bool windowActive = false;
const float launcherUpdateRate = 30.0f;
const char* const launcherTitle = "Tessaril Launcher";
const char* const launcherClassName = "TessarilLauncherWindow";

namespace {
constexpr int kClientWidth = 640, kClientHeight = 480;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_MAXIMIZE;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

// Given to the input queue as a callback, so clamping follows each resize of the buffer.
void bufferSize(int* w, int* h) {
  *w = screenWidth;
  *h = screenHeight;
}

// The panel changes only through input (hover, presses, commands) and layout: without either
// since the last paint the buffer still holds its picture, and the paint only copies it.
bool panelChanged = true;

// Bits 16 to 23 of a key message's lParam: 0x001E0001 gives 0x1E.
int scanCode(LPARAM lParam) { return (int)((lParam >> 16) & 0xff); }

// The position macros sign-extend, so a captured pointer left of or above the client area gives a
// negative coordinate, not one near 65535.
void pushButton(int type, int code, int flags, LPARAM lParam) {
  pushInputEvent(type, code, 0, flags, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

// BeginPaint marks the window as painted, so even the exits that draw nothing go through it; a
// region left invalid would bring WM_PAINT back at once.
void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) {
    EndPaint(window, &ps);
    return;
  }
  RECT client = {0, 0, 0, 0};
  GetClientRect(window, &client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  // Minimised (nothing to show) or before the panel exists: nothing to draw.
  if (w <= 0 || h <= 0 || !launcherScreen) {
    EndPaint(window, &ps);
    return;
  }
  // The buffer is resized before the layout because the renderer reports the buffer's size as the
  // screen's. The first paint also comes through here, as the size starts at 0 x 0.
  if (w != screenWidth || h != screenHeight) {
    resizeScreenBuffer(w, h);
    relayoutLauncherUi();
    panelChanged = true;
  }
  if (panelChanged) drawLauncherUi(screenBuffer.ptr(), 4 * screenWidth, screenWidth, screenHeight);
  panelChanged = false;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = screenWidth;
  bi.bmiHeader.biHeight = -screenHeight;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, (DWORD)screenWidth, (DWORD)screenHeight, 0, 0, 0, (UINT)screenHeight, screenBuffer.ptr(),
                    &bi, DIB_RGB_COLORS);
  EndPaint(window, &ps);
}
}  // namespace

// A work area of 1920 x 1040 at the origin gives left 640, top 280, right 1280, bottom 760. In one
// smaller than the window, left or top falls outside it by half the excess.
RECT centredClientRect(const RECT& work) {
  RECT r;
  r.left = work.left + (work.right - kClientWidth - work.left) / 2;
  r.top = work.top + (work.bottom - kClientHeight - work.top) / 2;
  r.right = r.left + kClientWidth;
  r.bottom = r.top + kClientHeight;
  return r;
}

void connectLauncherHooks() {
  setProgramTitle(launcherTitle);
  setFatalShutdown(shutdownLauncher);
  setInputClampSize(bufferSize);
}

void registerWindowClass() {
  WNDCLASSA wc = {};
  // A change of width or height invalidates the whole client area, so the copy in paint is not
  // clipped to the newly exposed strip.
  wc.style = CS_VREDRAW | CS_HREDRAW;
  wc.lpfnWndProc = launcherWndProc;
  wc.hInstance = launcherInstance;
  wc.hIcon = LoadIconA(launcherInstance, "Icon");
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = launcherClassName;
  if (!RegisterClassA(&wc)) fatalError("can't register the window class %s", launcherClassName);
}

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int) {
  connectLauncherHooks();  // first: a fatal error from here on runs the launcher's shutdown
  launcherInstance = instance;
  initBaseDir();  // without its own folder, "game" and font.tga would come from the working directory
  logMessage("app path: '%s'", baseDir);
  initTimer();
  const int64_t startTicks = getTicks();
  registerWindowClass();

  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
    work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT r = centredClientRect(work);
  // Grows the client rectangle by caption and borders: CreateWindowExA takes the outer size.
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  logMessage("wr: %d %d %d %d", (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);

  // Painted in software: the window needs no GL.
  win32CreateSoftwareWindows(true);
  mainWindow = CreateWindowExA(kExStyle, launcherClassName, launcherTitle, kStyle, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  // Without a display there is no window: an invisible launcher would wait forever.
  if (!mainWindow) fatalError("can't create the launcher window (no usable display?)");
  ShowWindow(mainWindow, SW_SHOWNORMAL);
  initInput(mainWindow);
  createLauncherUi();
  logMessage("total start-up time: %d ms", (int)ticksToMs(getTicks() - startTicks));

  runLauncherLoop();
  shutdownLauncher();
  return 0;
}

// An update runs at once after activity, otherwise when a full tick has passed. A turn without an
// update leaves last alone, so its time counts towards the next dt.
void runLauncherLoop() {
  const float tick = 1.0f / launcherUpdateRate;
  int64_t last = getTicks();
  while (!quitRequested) {
    bool activity = false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Each update asks for a paint; if that paint counted as activity, it would cause another
      // update and the loop would never rest.
      if (msg.message != WM_PAINT) activity = true;
      if (msg.message == WM_QUIT) {
        quitRequested = true;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (quitRequested) break;
    updateMouseInWindow();
    const int64_t now = getTicks();
    const float dt = (float)ticksToSeconds(now - last);
    if (activity || dt >= tick) {
      last = now;
      updateLauncherUi(dt);
      // A purely timed update leaves the flag alone, so its paint copies the old picture.
      if (activity) panelChanged = true;
      InvalidateRect(mainWindow, nullptr, FALSE);
    }
    clearInput();
    // Sleep until the next tick unless a message (the paint just asked for, input) is waiting.
    const double left = tick - ticksToSeconds(getTicks() - last);
    // Rounded up: with 23.3 ms left it waits 24. Rounding down would wake just before the tick and
    // spin through waits of 0 ms.
    if (left > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD)std::ceil(left * 1000.0), QS_ALLINPUT);
  }
}

LRESULT launcherWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
    case WM_SIZE:
    case WM_ERASEBKGND:
      // Nothing is erased, since paint covers the whole client area; a new size is noticed there
      // too.
      return 0;
    case WM_DESTROY:
      windowActive = false;
      // Puts WM_QUIT in the queue, which is what makes the loop set quitRequested.
      PostQuitMessage(0);
      return 0;
    case WM_ACTIVATE:
      // The low word is 0 on deactivation, the high word nonzero while minimised; both must allow
      // it.
      windowActive = LOWORD(wParam) != 0 && HIWORD(wParam) == 0;
      return 0;
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4) return DefWindowProcA(window, message, wParam, lParam);  // Alt+F4 closes
      [[fallthrough]];
    case WM_KEYDOWN:
      // Bit 30 is set when the key was already down, which marks auto-repeat. Keys carry no
      // pointer position, hence -1, -1.
      pushInputEvent(INPUT_KEY_DOWN, (int)wParam, scanCode(lParam), (lParam & (1 << 30)) ? INPUT_REPEAT : 0, -1, -1);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      pushInputEvent(INPUT_KEY_UP, (int)wParam, scanCode(lParam), 0, -1, -1);
      return 0;
    case WM_MOUSEMOVE:
      pushButton(INPUT_MOUSE_MOVE, 0, 0, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      SetFocus(window);
      // Buttons are numbered as single bits: left 1, right 2, middle 4.
      pushButton(INPUT_BUTTON_DOWN, message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4, 0, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      pushButton(INPUT_BUTTON_DOWN, message == WM_LBUTTONDBLCLK ? 1 : message == WM_RBUTTONDBLCLK ? 2 : 4, INPUT_REPEAT,
                 lParam);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      pushButton(INPUT_BUTTON_UP, message == WM_LBUTTONUP ? 1 : message == WM_RBUTTONUP ? 2 : 4, 0, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      pushButton(INPUT_WHEEL, GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA, 0, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Also the fatal path's hook, so it can run before the window, panel or buffer exists.
void shutdownLauncher() {
  logMessage("closing...");
  destroyLauncherUi();
  freeScreenBuffer();
  clearInput();
  logMessage("closed all systems");
}
