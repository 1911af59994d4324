// kernel32 services: the performance counter on CLOCK_MONOTONIC, Sleep, the executable's
// path and run-time library loading.
#include <dlfcn.h>
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/win32.h"

namespace {
int64_t monotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}
}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = monotonicNanoseconds();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) return FALSE;
  freq->QuadPart = 1000000000;
  return TRUE;
}

DWORD GetTickCount() { return (DWORD)(monotonicNanoseconds() / 1000000); }

void Sleep(DWORD milliseconds) {
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = (long)(milliseconds % 1000) * 1000000;
  // Signals (a quit request) must not cut the wait short silently; finish it.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  if (module || !buffer || size == 0) return 0;
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || n >= (ssize_t)sizeof path) return 0;
  if ((DWORD)n >= size) {
    // As on Windows: cut, terminated, and the full buffer size reported.
    memcpy(buffer, path, size - 1);
    buffer[size - 1] = 0;
    return size;
  }
  memcpy(buffer, path, n);
  buffer[n] = 0;
  return (DWORD)n;
}

HMODULE LoadLibraryA(const char* name) {
  if (!name) return nullptr;
  return (HMODULE)dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  return (FARPROC)dlsym((void*)module, name);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  return dlclose((void*)module) == 0 ? TRUE : FALSE;
}
