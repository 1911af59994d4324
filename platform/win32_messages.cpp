// The thread message queue. One thread (the main thread) posts, peeks and dispatches; the
// window module's event source runs at the start of every PeekMessageA and posts the SDL
// events it translated. Removing a message that carries a key-state snapshot makes it the
// state GetKeyState answers; a pump that leaves the queue empty hands back the live state.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/sdl_window.h"
#include "platform/win32.h"

namespace {
struct Posted {
  MSG msg;
  std::optional<std::array<BYTE, 256>> keyState;
};

struct Queue {
  std::deque<Posted> posted;
  bool quitPending = false;
  int quitCode = 0;
  void (*eventSource)() = nullptr;
  std::vector<std::pair<HWND, WNDPROC>> procs;
};

Queue& queue() {
  static Queue q;
  return q;
}

// Quit signals are wanted in every program that runs a message loop.
struct InstallSignals {
  InstallSignals() { platformInstallQuitSignals(); }
} installSignals;

bool matches(const MSG& m, HWND window, UINT lo, UINT hi) {
  if (window && m.hwnd != window) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

MSG stamped(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m = {};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  POINT pt = {0, 0};
  GetCursorPos(&pt);
  m.pt = pt;
  return m;
}
}  // namespace

void platformSetEventSource(void (*pump)()) { queue().eventSource = pump; }

namespace {
void post(const MSG& msg, bool withKeyState) {
  Queue& q = queue();
  if (msg.message == WM_QUIT) {
    // Kept as a flag, as PostQuitMessage does.
    q.quitPending = true;
    q.quitCode = (int)msg.wParam;
    return;
  }
  if (msg.message == WM_PAINT)
    for (const Posted& p : q.posted)
      if (p.msg.message == WM_PAINT && p.msg.hwnd == msg.hwnd) return;
  Posted& p = q.posted.emplace_back(Posted{msg, std::nullopt});
  if (withKeyState) platformSnapshotKeyState(p.keyState.emplace().data());
}
}  // namespace

void platformPostMessage(const MSG& msg) { post(msg, false); }
void platformPostInputMessage(const MSG& msg) { post(msg, true); }

void platformSetWindowProc(HWND window, WNDPROC proc) {
  if (!window) return;
  Queue& q = queue();
  for (auto it = q.procs.begin(); it != q.procs.end(); ++it)
    if (it->first == window) {
      q.procs.erase(it);
      break;
    }
  if (proc) {
    q.procs.emplace_back(window, proc);
    return;
  }
  std::erase_if(q.posted, [window](const Posted& p) { return p.msg.hwnd == window; });
}

WNDPROC platformWindowProc(HWND window) {
  for (const auto& [w, proc] : queue().procs)
    if (w == window) return proc;
  return nullptr;
}

void PostQuitMessage(int exitCode) {
  queue().quitPending = true;
  queue().quitCode = exitCode;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !platformWindowProc(window)) return FALSE;
  platformPostMessage(stamped(window, message, wParam, lParam));
  return TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  Queue& q = queue();
  if (q.eventSource) q.eventSource();
  platformReapChildren();
  if (platformTakeQuitSignal()) PostQuitMessage(0);
  // Nothing left to be handled: callers that read keys between pumps see the current state.
  if (q.posted.empty()) platformFollowLiveKeyState();

  const bool remove = (removeFlags & PM_REMOVE) != 0;
  // Posted messages first, paints last.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if ((it->msg.message == WM_PAINT) != (pass == 1)) continue;
      if (!matches(it->msg, window, filterMin, filterMax)) continue;
      *msg = it->msg;
      if (remove) {
        if (it->keyState) platformApplyKeyState(it->keyState->data());
        q.posted.erase(it);
      }
      return TRUE;
    }
    if (pass == 0 && q.quitPending && matches(MSG{nullptr, WM_QUIT, 0, 0, 0, {}}, nullptr,
                                              filterMin, filterMax)) {
      *msg = stamped(nullptr, WM_QUIT, (WPARAM)q.quitCode, 0);
      if (remove) q.quitPending = false;
      return TRUE;
    }
  }
  return FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const void* const*, BOOL, DWORD milliseconds, DWORD) {
  if (count) return WAIT_FAILED;
  Queue& q = queue();
  if (q.eventSource) q.eventSource();
  if (!q.posted.empty() || q.quitPending || platformQuitSignalPending()) return WAIT_OBJECT_0;
  if (milliseconds == 0) return WAIT_TIMEOUT;
  // Without video there is nothing to wake on but the time; a quit signal cuts either wait short.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    // In short steps, so that a quit signal is seen soon.
    const DWORD end = GetTickCount() + milliseconds;
    while (!platformQuitSignalPending() && (milliseconds == INFINITE || (int32_t)(end - GetTickCount()) > 0))
      Sleep(milliseconds == INFINITE ? 10 : std::min<DWORD>(10, end - GetTickCount()));
  } else if (SDL_WaitEventTimeout(nullptr, milliseconds == INFINITE ? -1 : (int)milliseconds)) {
    return WAIT_OBJECT_0;
  }
  return platformQuitSignalPending() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL TranslateMessage(const MSG* msg) {
  // Characters are taken with ToAscii where the key event is queued; no WM_CHAR is made.
  if (!msg) return FALSE;
  return msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc = platformWindowProc(msg->hwnd);
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}
