#pragma once
// The window module's entries into the Win32 layer (platform code only). The window module
// creates the SDL window, registers it here, feeds SDL events in as posted messages through
// its event source, and keeps the key-state mirror current on every key and button event.
#include "platform/win32.h"

struct SDL_Window;

// ---- The one SDL window the layer draws into (sdl_window.cpp) ----
// window null or sdl null unregisters. Registering reads the lock-key toggles from SDL.
void platformSetSdlWindow(HWND window, SDL_Window* sdl);
SDL_Window* platformSdlWindow();    // null while no window exists
HWND platformSdlWindowHandle();     // the HWND registered with it, or null
SDL_Window* platformSdlWindowOf(HWND window);  // null unless window is the registered one

// ---- Video start-up (sdl_window.cpp) ----
// Starts SDL's video on a real display. Its headless drivers (offscreen GL, dummy) are taken
// only when TESSARIL_OFFSCREEN=1 asks for offscreen GL: tests and benchmarks without a display.
// Without a usable display this fails, and platformVideoError tells why.
bool platformInitVideo();
const char* platformVideoError();  // "" after a success

// ---- Message queue (win32_messages.cpp) ----
// Called at the start of every PeekMessageA; it polls SDL and posts translated messages.
void platformSetEventSource(void (*pump)());
// Appends a message to the thread queue as it stands (time and pt are taken as given;
// a WM_PAINT for a window that already has one waiting is dropped).
void platformPostMessage(const MSG& msg);
// The same, with a snapshot of the live key state taken now: removing the message with
// PeekMessageA makes that snapshot what GetKeyState and GetKeyboardState answer. For the
// messages of events that change the key state (keys, buttons, focus changes).
void platformPostInputMessage(const MSG& msg);
// The procedure DispatchMessageA calls for a window; null unregisters the window and drops
// its waiting messages.
void platformSetWindowProc(HWND window, WNDPROC proc);
WNDPROC platformWindowProc(HWND window);

// ---- Children (win32_shell.cpp) ----
// Reaps the children CreateProcessA and ShellExecuteA started that have ended, without
// blocking. Run by every PeekMessageA.
void platformReapChildren();

// ---- Key-state mirror (win32_input.cpp) ----
// The live mirror follows the events as they are translated; GetKeyState/GetKeyboardState
// answer the state as of the message last removed from the queue (its snapshot), and the
// live one again once a pump leaves the queue empty.
// Call on every key and mouse-button event with the virtual-key code. Left/right variants
// (VK_LSHIFT ...) also set the combined code (VK_SHIFT ...), which stays down while either
// side is; the combined code passed directly sets it alone. A down edge of Caps Lock, Num
// Lock or Scroll Lock flips its toggle bit.
void platformUpdateKeyState(int vk, bool down);
// Sets the toggle bits of Caps Lock, Num Lock and Scroll Lock.
void platformSetLockToggles(bool caps, bool num, bool scroll);
// Every key and button up, toggles kept (focus loss).
void platformReleaseAllKeys();
// The live mirror, for the translation itself (system keys, the repeat bit, MK_ flags).
bool platformLiveKeyDown(int vk);
// The SDL scan code of the key that the window module reports with this virtual-key code and
// set-1 scan code (0: any key with that code); SDL_SCANCODE_UNKNOWN when none (win32_window.cpp).
int platformScancodeOfKey(int vk, int scan);
// The current layout's key code (SDL_Keycode) of an SDL scan code, which ToAscii reads: SDL's
// keymap while SDL video runs, else 0. Tests put another keymap in.
extern int (*platformKeymapLookup)(int scancode);
void platformSnapshotKeyState(BYTE state[256]);
// GetKeyState answers state (a snapshot) until platformFollowLiveKeyState.
void platformApplyKeyState(const BYTE state[256]);
void platformFollowLiveKeyState();

// ---- Error box (win32_errorbox.cpp) ----
// False when TESSARIL_NO_DIALOGS=1 or neither DISPLAY nor WAYLAND_DISPLAY is set.
bool platformDialogsAvailable();

// ---- Quit signals (win32_signals.cpp) ----
// SIGINT and SIGTERM only set a flag (a second one ends the process the default way);
// PeekMessageA then returns WM_QUIT once. Installed before main in every program that
// uses the message queue.
void platformInstallQuitSignals();
// True once when a quit signal arrived since the last call.
bool platformTakeQuitSignal();
// Whether one arrived and was not taken yet.
bool platformQuitSignalPending();
