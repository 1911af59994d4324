#include "foundation/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/paths.h"

void logPrintV(const char* format, va_list args) { vfprintf(stdout, format, args); }

void logPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logPrintV(format, args);
  va_end(args);
}

void logMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logPrintV(format, args);
  va_end(args);
  fputc('\n', stdout);
  fflush(stdout);
}

namespace {
std::atomic<bool> fatalInProgress{false};
}

void fatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);

  // On record before anything else can go wrong.
  fputs("\n\n", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  fflush(stdout);
  fflush(stderr);

  // A fatal error inside the shutdown below (or inside an exit handler) must not show a
  // second box or run the shutdown again: leave at once.
  if (fatalInProgress.exchange(true)) {
    va_end(again);
    _Exit(100);
  }

  char text[4096];
  vsnprintf(text, sizeof text, format, again);  // longer messages keep 4095 characters
  va_end(again);
  showFatalErrorBox(text);

  if (void (*shutdown)() = getFatalShutdown()) shutdown();
  exit(100);
}
