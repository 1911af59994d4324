#pragma once
// Bounded text held by value: paths, names, captions, formatted messages. Never allocates.
//
// The buffer always holds a zero-terminated string of at most BS - 1 characters. Copying a
// longer string is a fatal assertion; formatting cuts the text at BS - 1 characters (callers
// size their buffers so that it fits).
//
// The assertion line is part of the fatal message that tests and logs match: keep the check on
// its line when editing (tests/foundation/strings_test.cpp pins it).
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/log.h"

template <int BS>
struct FixedString {
  static_assert(BS > 0, "a fixed string needs room for its terminator");

  char buf[BS];

  FixedString() { buf[0] = 0; }
  FixedString(const char* str, int l = -1) { set(str, l); }

  FixedString& operator=(const char* str) {
    set(str, -1);
    return *this;
  }

  static constexpr int capacity() { return BS; }
  operator char*() { return buf; }
  operator const char*() const { return buf; }

  // Copies str, or exactly len characters of it when len >= 0 (even if str is longer); a null
  // str gives the empty string. str may point into this buffer.
  void set(const char* str, int len = -1) {
    if (!str) {
      buf[0] = 0;
      return;
    }
    // Compared unsigned: the length is never negative here, and a huge one must not wrap.
    size_t l = len < 0 ? strlen(str) : size_t(len);
    copyChecked(str, l);
  }

 private:
  void copyChecked(const char* str, size_t l) {
    ASSERT(l<BS);
    memmove(buf, str, l);
    buf[l] = 0;
  }

 public:
  // printf-style into at most BS bytes including the terminator; returns the buffer.
  char* format(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, fmt);
    vformat(fmt, args);
    va_end(args);
    return buf;
  }

  char* vformat(const char* fmt, va_list args) {
    buf[0] = 0;
    vsnprintf(buf, BS, fmt, args);
    return buf;
  }
};
