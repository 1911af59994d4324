// SIGINT and SIGTERM end a program the orderly way: the handler only records the request,
// and the message queue turns it into one WM_QUIT, so the main loop ends and the normal
// shutdown runs (headless too). The handler resets itself: a second signal ends the process
// the default way, should the program be stuck before its message loop.
#include <signal.h>

#include "platform/sdl_window.h"

namespace {
volatile sig_atomic_t quitSignal = 0;

void onQuitSignal(int) { quitSignal = 1; }
}  // namespace

void platformInstallQuitSignals() {
  struct sigaction sa = {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool platformQuitSignalPending() { return quitSignal != 0; }

bool platformTakeQuitSignal() {
  if (!quitSignal) return false;
  quitSignal = 0;
  return true;
}
