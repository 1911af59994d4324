#pragma once
// The launcher program: one 640 x 480 window centred on the work area, a loop that waits for
// messages and updates the panel 30 times a second (and at once on input), the paint path that
// draws the panel into the pixel buffer and copies it to the window, and the shutdown.
#include "platform/win32.h"

extern HINSTANCE launcherInstance;
extern HWND mainWindow;
extern bool quitRequested;
extern bool windowActive;
extern const float launcherUpdateRate;  // 30
extern const char* const launcherTitle;  // also the error box's title
extern const char* const launcherClassName;

// The error box's title, the fatal path's shutdown, pointer positions clamped to the buffer.
void connectLauncherHooks();
int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showMode);
// Fatal when the class cannot be registered.
void registerWindowClass();
void runLauncherLoop();
LRESULT launcherWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The client rectangle of a 640 x 480 window centred on the work area (before the frame).
RECT centredClientRect(const RECT& workArea);
// Safe at any point of start-up and more than once.
void shutdownLauncher();
