#pragma once
// Scratch block: one large T (hundreds of kilobytes of per-cell work arrays) on the aligned
// heap for the duration of a scope, so it stays off the stack. The destructor frees it at the
// end of the scope, also when an exception unwinds it.
//
// The constructor value-initialises T: a plain record of numbers is zero-filled, a type with a
// constructor runs it (give a type an empty constructor to leave a block uninitialised).
// alloc() after free() takes a new block without constructing anything.
//
//   struct Totals { float v[2 * 65536]; };
//   void erode() {
//     TempData<Totals> totals;      // 512 KB, zero-filled
//     totals.data->v[i] += removed;
//   }                               // freed here, also when an exception leaves the scope
//
// The assertion lines are part of the fatal messages that tests and logs match: keep the
// checks on their lines when editing (tests/foundation/containers_test.cpp pins them).
#include <new>
#include <type_traits>

#include "foundation/heap.h"
#include "foundation/log.h"

template <class T>
struct TempData {
  // The block is released without running a destructor.
  static_assert(std::is_trivially_destructible_v<T>, "TempData never destructs its T");

  T* data = nullptr;

  TempData() {
    alloc();
    new (data) T();
  }
  ~TempData() { free(); }

  // The block belongs to this scope alone: copying the TempData would free the
  // block twice.
  TempData(const TempData&) = delete;
  TempData& operator=(const TempData&) = delete;

  // A fresh, unconstructed block; the TempData must be empty. A heap without memory is fatal:
  // the algorithms that use scratch blocks have no way to go on without them (and report
  // nothing else).
  void alloc() {
    ASSERT(!data);
    data = static_cast<T*>(alignedAlloc(sizeof(T)));
    ASSERT(data);
  }

  // Frees the block. Releasing an empty TempData (a double release) is fatal.
  void free() {
    ASSERT(data);
    alignedFree(data);
    data = nullptr;
  }
};
