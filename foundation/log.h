#pragma once
#include <cstdarg>
#include <cstdint>

// One line on standard output, flushed.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text on standard output without a line break and without flushing.
void logPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logPrintV(const char* format, va_list args);

// Message to standard error, error box, the program's shutdown, exit code 100.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define ASSERT(expr) \
  ((expr) ? (void)0 : fatalError("%s(%d): failed ASSERT(%s)", __FILE__, __LINE__, #expr))
