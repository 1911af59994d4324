#pragma once
// Growable array: the one sequence container of the programs.
//
// Elements are relocatable plain data: growth reallocates the block, insertion and removal
// shift elements with a byte move, and the container never runs an element destructor
// (removal overwrites, clear keeps the block, destruction frees it). The block comes from the
// aligned heap, so arrays of Vec4 records can use aligned SSE loads. Every argument error is a
// fatal assertion; operator[] is unchecked.
//
// Assertion lines are part of the fatal messages that tests and logs match, so keep the checks
// on their lines when editing this file (tests/foundation/containers_test.cpp pins them).
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/heap.h"
#include "foundation/log.h"

// Whether T may be moved with a byte copy and dropped without its destructor. Trivially
// copyable types are; specialise this for a type that is relocatable but not trivially copyable.
template <class T>
inline constexpr bool isRelocatable = std::is_trivially_copyable_v<T>;

// A zero-initialised array (null block, 0, 0) is a valid empty array, so globals may be used
// during static initialisation; they are destroyed at exit. Counts are signed 32-bit.
// Default-constructed elements (push(), resize, insert without a source) are value-initialised:
// pointers, numbers and plain records become zero, element types with a constructor run it.
// Nothing is ever destructed: store plain records, raw pointers or fixed-size buffers.
template <class T>
struct DynArray {
  T* data = nullptr;  // null until a block is reserved, and after destruction
  int num = 0;        // live elements
  int capacity = 0;   // elements the block can hold

  constexpr DynArray() = default;
  ~DynArray() {
    clear();
    alignedFree(data);
    // A global array may still be touched by a later exit-time destructor: leave it empty, not
    // dangling. Volatile, because stores into a dying object are otherwise optimised away.
    *static_cast<volatile int*>(&num) = 0;
    *static_cast<volatile int*>(&capacity) = 0;
    *static_cast<T* volatile*>(&data) = nullptr;
  }
  // An array owns its block; copying one whole would free the block twice.
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;

  // Exact reservation; never shrinks.
  void reserve(int n) {
    ASSERT(n>=0);
    static_assert(isRelocatable<T>, "DynArray moves elements bytewise");
    if (n > capacity) {
      // Reallocating a null block allocates.
      T* np = static_cast<T*>(alignedRealloc(data, size_t(n) * sizeof(T)));
      ASSERT(np);
      data = np;
      capacity = n;
    }
  }

  // Room for n more elements: double, or need + extra when doubling is not enough, never
  // below extra.
  void grow(int n, int extra = 8) {
    long long need = (long long)num + n;
    if (need <= capacity) return;
    ASSERT(need<=INT_MAX);
    long long c = 2LL * capacity;
    if (c < need) c = need + extra;
    if (c < extra) c = extra;
    reserve(int(c < INT_MAX ? c : INT_MAX));
  }

  // Grows with an exact reservation and default-constructed elements, or drops the tail.
  void resize(int n) {
    ASSERT(n>=0);
    if (num < n) {
      reserve(n);
      insert(num, n - num, nullptr);
    } else {
      remove(n, num - n);
    }
  }

  void append(int n, const T* src) { insert(num, n, src); }
  void pop() { remove(num - 1, 1); }
  void clear() { remove(0, num); }
  void assign(const T* src, int n) {
    clear();
    reserve(n);
    insert(0, n, src);
  }

  // Inserts one copy of v at position at and returns it. v may be an element of this array:
  // it is copied before the block can move.
  T& insert(int at, const T& v) {
    T copy(v);
    insert(at, 1, &copy);
    return data[at];
  }
  T& push(const T& v) {
    insert(num, v);
    return last();
  }
  T& push() {
    insert(num, 1, nullptr);
    return data[num - 1];
  }
 private:
  static void moveBytes(T* to, const T* from, int n) {
    memmove(static_cast<void*>(to), static_cast<const void*>(from), size_t(n) * sizeof(T));
  }

 public:
  // Removes n elements at position at, keeping the order of the rest.
  void remove(int atIn, int nIn = 1) { const long long at = atIn, n = nIn;  // at+n cannot wrap
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    ASSERT(at+n<=num);
    if (at + n < num) moveBytes(data + at, data + at + n, int(num - at - n));
    num -= int(n);
  }

  // Removes n elements at position at and fills the hole from the end (order not kept).
  // The copied tail never overlaps the hole: removing one element moves the last one into its
  // place, removing the last moves nothing. This is the removal of the hot lists (object
  // purge, cache release).
  void removeFast(int atIn, int nIn = 1) { const long long at = atIn, n = nIn;  // as in remove
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    ASSERT(at+n<=num);
    int m = int(num - at - n);
    if (n < m) m = int(n);
    if (m > 0) moveBytes(data + at, data + num - m, m);
    num -= int(n);
  }

  // Opens n slots at position at and copy-constructs them from src[0..n-1], or
  // default-constructs them when src is null (zero for pointers, numbers and plain records;
  // types with a constructor run it). src must not lie inside this array: the block may move
  // before the copy. Growth doubles the capacity, or takes 8 elements of slack when a bulk
  // insert exceeds the doubled size.
  // Every check runs before anything changes.
  void insert(int at, int n, const T* src) {
    ASSERT(n>=0);
    ASSERT(at>=0 && at<=num);
    grow(n, 8);
    if (at < num) moveBytes(data + at + n, data + at, num - at);
    num += n;
    T* slot = data + at;
    if (src) {
      for (int i = 0; i < n; i++) new (slot + i) T(src[i]);
    } else {
      for (int i = 0; i < n; i++) new (slot + i) T();
    }
  }

  // Unchecked: the caller keeps 0 <= i < num.
  // The block pointer and byte size hand the elements to code that takes raw memory.
  int size() const { return num; }
  bool empty() const { return num == 0; }
  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }
  T* ptr() { return data; }
  const T* ptr() const { return data; }
  int byteSize() const { return num * int(sizeof(T)); }

  // The last element; the array must not be empty.
  T& last() { ASSERT(num>0); return data[num - 1]; }
  const T& last() const { ASSERT(num>0); return data[num - 1]; }
};
