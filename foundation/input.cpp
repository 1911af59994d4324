/*
 * Turns window input into a first-in, first-out linked list of InputEvent records. Beside the list
 * it keeps sticky pressed/released bits per code, the last pointer position, the last key and
 * character, and a wheel total. pushInputEvent produces and updates all of these except the
 * in-window flag; popInputEvent takes one record off the front, and clearInput drains the rest
 * through it. The state is plain globals without a lock, so producer and consumer have to share a
 * thread. initInput comes first, because coordinate conversion and mouse capture use the window it
 * stores.
 */
#include "foundation/input.h"

#include <cstring>

namespace {
struct Node {
  InputEvent event;
  Node* next;
};

unsigned char keyState[256];  // bit 0 pressed, bit 1 released since the last clear
HWND inputWindow = nullptr;
float mouseX = 0, mouseY = 0;
bool mouseInWindow = false;
bool inputCaptured = false;
int lastKey = 0, lastChar = 0, wheelTotal = 0;
// Both null when the queue is empty, both set otherwise. The list owns its nodes until
// popInputEvent deletes them.
Node* head = nullptr;
Node* tail = nullptr;

void (*clampSize)(int* width, int* height) = nullptr;
bool (*fullscreenTest)() = nullptr;

enum : unsigned char { KEY_PRESSED = 1, KEY_RELEASED = 2 };

void markKey(int code, unsigned char bit) {
  if (code >= 0 && code <= 255) keyState[code] |= bit;
}

// The upper bound goes first so that a size of 0 still gives 0: any v >= 0 becomes -1, then 0.
// With size 800, 800 gives 799 and -5 gives 0.
int clampCoord(int v, int size) {
  if (v > size - 1) v = size - 1;
  return v < 0 ? 0 : v;
}

// ToAscii returns the number of characters, 0 for none and a negative value for a dead key; both
// of the latter give 0 here. Of two characters only the first, in the low byte, is kept.
int translateKey(int code, int scanCode, const BYTE* ks) {
  if (code < 0 || code > 255) return 0;
  WORD chars = 0;
  return ToAscii((UINT)code, (UINT)scanCode, ks, &chars, 0) > 0 ? (chars & 0xff) : 0;
}

// In a key state byte the high bit means held and the low bit means toggled on, hence the
// different mask for the three lock keys.
int modifierFlags(const BYTE* ks) {
  int f = 0;
  if (ks[VK_SHIFT] & 0x80) f |= INPUT_SHIFT;
  if (ks[VK_CONTROL] & 0x80) f |= INPUT_CTRL;
  if (ks[VK_MENU] & 0x80) f |= INPUT_ALT;
  if (ks[VK_LBUTTON] & 0x80) f |= INPUT_LBUTTON;
  if (ks[VK_RBUTTON] & 0x80) f |= INPUT_RBUTTON;
  if (ks[VK_MBUTTON] & 0x80) f |= INPUT_MBUTTON;
  if (ks[VK_CAPITAL] & 0x01) f |= INPUT_CAPS_LOCK;
  if (ks[VK_SCROLL] & 0x01) f |= INPUT_SCROLL_LOCK;
  if (ks[VK_NUMLOCK] & 0x01) f |= INPUT_NUM_LOCK;
  return f;
}

// Moves the system cursor to a client point.
void warpCursor(int x, int y) {
  POINT p = {x, y};
  ClientToScreen(inputWindow, &p);
  SetCursorPos(p.x, p.y);
}
}  // namespace

void setInputClampSize(void (*getSize)(int* width, int* height)) { clampSize = getSize; }
void setInputFullscreenTest(bool (*isFullscreen)()) { fullscreenTest = isFullscreen; }

void initInput(HWND window) {
  inputWindow = window;
  POINT p = {0, 0};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  mouseX = (float)p.x;
  mouseY = (float)p.y;
  memset(keyState, 0, sizeof keyState);
}

void pushInputEvent(int type, int code, int scanCode, int flags, int x, int y) {
  InputEvent e = {};
  e.type = type;
  BYTE ks[256] = {};
  GetKeyboardState(ks);

  switch (type) {
    case INPUT_KEY_DOWN:
    case INPUT_KEY_UP:
      // Auto-repeat sets no pressed bit: after clearInput, a key still held down does not count as
      // a new press.
      if (type == INPUT_KEY_UP)
        markKey(code, KEY_RELEASED);
      else if (!(flags & INPUT_REPEAT))
        markKey(code, KEY_PRESSED);
      e.ch = translateKey(code, scanCode, ks);
      e.code = code;
      break;
    // Wheel positions arrive in screen pixels and are converted here, before the clamp below,
    // which works in client pixels.
    case INPUT_WHEEL: {
      e.wheelDelta = code;
      POINT p = {x, y};
      ScreenToClient(inputWindow, &p);
      x = p.x;
      y = p.y;
      break;
    }
    case INPUT_BUTTON_DOWN:
      e.code = code;
      // Button codes 1, 2 and 4 equal the virtual-key codes of the left, right and middle button,
      // so buttons share keyState with the keys.
      markKey(code, KEY_PRESSED);
      // Capture keeps mouse messages coming to this window while a drag leaves it, so the release
      // is seen too.
      SetCapture(inputWindow);
      inputCaptured = true;
      break;
    case INPUT_BUTTON_UP:
      e.code = code;
      markKey(code, KEY_RELEASED);
      ReleaseCapture();
      // Back to the last position seen (inside, as moves are clamped).
      x = (int)mouseX;
      y = (int)mouseY;
      warpCursor(x, y);
      inputCaptured = false;
      break;
    default:
      e.code = code;
      break;
  }

  e.flags = flags | modifierFlags(ks);

  // Key events carry no position of their own; they get the last one a move recorded.
  if (type == INPUT_KEY_DOWN || type == INPUT_KEY_UP) {
    e.x = mouseX;
    e.y = mouseY;
  } else {
    if (clampSize) {
      int w = 0, h = 0;
      clampSize(&w, &h);
      x = clampCoord(x, w);
      y = clampCoord(y, h);
    }
    e.x = (float)x;
    e.y = (float)y;
  }

  Node* n = new Node{e, nullptr};
  if (tail)
    tail->next = n;
  else
    head = n;
  tail = n;

  // A button press has no character, so it resets lastChar to 0. Releases leave both values alone.
  if (type == INPUT_KEY_DOWN || type == INPUT_BUTTON_DOWN) {
    lastKey = e.code;
    lastChar = e.ch;
  } else if (type == INPUT_MOUSE_MOVE) {
    // After initInput only move events change the stored position; button and wheel events carry
    // theirs in the record alone.
    mouseX = e.x;
    mouseY = e.y;
  } else if (type == INPUT_WHEEL) {
    wheelTotal += e.wheelDelta;
  }
}

// A null event discards the front record, which is how clearInput empties the queue.
bool popInputEvent(InputEvent* event) {
  if (!head) return false;
  Node* n = head;
  head = n->next;
  if (!head) tail = nullptr;
  if (event) *event = n->event;
  delete n;
  return true;
}

void clearInput() {
  memset(keyState, 0, sizeof keyState);
  while (popInputEvent(nullptr)) {
  }
  lastKey = lastChar = wheelTotal = 0;
}

bool isKeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
// The bits stay set until clearInput or initInput, so a quick tap between two clears reports both
// pressed and released.
bool wasKeyPressed(int vk) { return vk >= 0 && vk <= 255 && (keyState[vk] & KEY_PRESSED); }
bool wasKeyReleased(int vk) { return vk >= 0 && vk <= 255 && (keyState[vk] & KEY_RELEASED); }

void getMousePos(float* x, float* y) {
  if (x) *x = mouseX;
  if (y) *y = mouseY;
}

// Moves only the system cursor; getMousePos returns the old position until a move event is pushed.
void setMousePos(float x, float y) { warpCursor((int)x, (int)y); }

bool isMouseInWindow() { return mouseInWindow; }

void updateMouseInWindow() {
  if (inputCaptured || (fullscreenTest && fullscreenTest())) {
    mouseInWindow = true;
    return;
  }
  POINT p;
  RECT r;
  if (!inputWindow || !GetCursorPos(&p) || !GetClientRect(inputWindow, &r)) {
    mouseInWindow = false;
    return;
  }
  // The client rectangle is converted to screen pixels to match GetCursorPos. Right and bottom
  // edges are exclusive, and the WindowFromPoint test rejects spots covered by another window.
  POINT tl = {r.left, r.top}, br = {r.right, r.bottom};
  ClientToScreen(inputWindow, &tl);
  ClientToScreen(inputWindow, &br);
  mouseInWindow = p.x >= tl.x && p.x < br.x && p.y >= tl.y && p.y < br.y &&
                  WindowFromPoint(p) == inputWindow;
}

int getWheelTotal() { return wheelTotal; }
int getLastKey() { return lastKey; }
int getLastChar() { return lastChar; }
