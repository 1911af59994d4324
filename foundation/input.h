#pragma once
// The input queue the window procedure fills and the GUI empties, the per-step key state,
// the last pointer position and the display names of the virtual-key codes.
// Implemented in foundation/input.cpp (key names in foundation/keyNames.cpp).
#include "platform/win32.h"

enum : int {
  INPUT_KEY_DOWN = 1,
  INPUT_KEY_UP = 2,
  INPUT_BUTTON_DOWN = 3,
  INPUT_BUTTON_UP = 4,
  INPUT_MOUSE_MOVE = 5,
  INPUT_WHEEL = 6,
};

enum : int {
  INPUT_SHIFT = 0x1,
  INPUT_CTRL = 0x2,
  INPUT_ALT = 0x4,
  INPUT_CAPS_LOCK = 0x8,
  INPUT_SCROLL_LOCK = 0x10,
  INPUT_NUM_LOCK = 0x20,
  INPUT_REPEAT = 0x40,
  INPUT_LBUTTON = 0x80,
  INPUT_RBUTTON = 0x100,
  INPUT_MBUTTON = 0x200,
};

struct InputEvent {
  int type;        // INPUT_KEY_DOWN ...
  int code;        // virtual-key code; buttons 1, 2, 4; 0 for move and wheel
  int flags;       // INPUT_SHIFT ...
  int ch;          // key events: the character of the key, 0 when none
  int wheelDelta;  // wheel steps (multiples of 120 in the message), else 0
  float x, y;      // client pixels, origin top-left
};

// Per-program hooks. The pixel size positions are clamped to (the back buffer in the game,
// the pixel buffer in the launcher); default: no clamp. The fullscreen test of
// updateMouseInWindow; default: never fullscreen.
void setInputClampSize(void (*getSize)(int* width, int* height));
void setInputFullscreenTest(bool (*isFullscreen)());

// inputWindow = window; the pointer position is read; key states cleared.
void initInput(HWND window);
// For every input message. x, y: client pixels (screen pixels for the wheel); key events
// pass -1, -1. A wheel passes its steps as code.
void pushInputEvent(int type, int code, int scanCode, int flags, int x, int y);
bool popInputEvent(InputEvent* event);
// Key states, every queued record, last key/char and the wheel total.
void clearInput();

bool isKeyDown(int vk);       // live state (GetKeyState)
bool wasKeyPressed(int vk);   // went down since the last clear, not by auto-repeat
bool wasKeyReleased(int vk);  // went up since the last clear
void getMousePos(float* x, float* y);
void setMousePos(float x, float y);
bool isMouseInWindow();
void updateMouseInWindow();
int getWheelTotal();
int getLastKey();
int getLastChar();

// "?" for codes above 255 and for unnamed codes.
const char* keyName(int vk);
