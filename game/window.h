#pragma once
// The game's one top-level window: its class, creation (windowed at the requested client size
// centred in the work area, maximised, or a fullscreen pop-up), the window procedure that
// feeds input to the input queue and size changes to the device, and the Alt+Enter switch
// between windowed and fullscreen. The window never paints: frames come from the device.
#include <cstdint>

#include "platform/win32.h"

extern const char* const windowTitle;  // "Tessaril 0.06 DEMO"
extern const char* const windowClassName;  // "TessarilWindow"
extern HWND mainWindow;
extern uint8_t windowActive;  // active and not minimised
// Kept by the switch to fullscreen for the way back (0 until saved).
extern int savedClientWidth, savedClientHeight;
extern RECT savedWindowRect;
extern DWORD savedWindowStyle;  // WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS at first

// Ends the process with exit code 0 when the class cannot be registered.
void registerWindowClass();
// Creates and shows the window for the settings (isFullscreen, windowWidth, windowHeight); a
// requested size of 0 becomes the client area's size. Returns the window (null on failure).
HWND createMainWindow();
LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Alt+Enter: windowed <-> fullscreen, restoring position, size and style on the way back.
void toggleFullscreen(HWND window);
void clipCursorToWindow(HWND window);  // confines the cursor to the window's rectangle
HWND getMainWindow();
