#pragma once
#include <cstddef>

// The program's one 16-byte-aligned heap: containers, scratch blocks, chain-buffer blocks, game
// objects, spells and meshes live here, and the SSE code relies on the alignment. Blocks from
// it are never mixed with the standard allocation (new/malloc): free them only with alignedFree.

// A 16-byte-aligned block of at least size bytes, or null when memory is exhausted.
void* alignedAlloc(size_t size) noexcept;
// Returns the block; null is accepted and ignored.
void alignedFree(void* block) noexcept;
// Null block allocates. Otherwise the contents up to the smaller size survive and the block may
// move; on exhausted memory the result is null and the old block stays valid.
void* alignedRealloc(void* block, size_t size) noexcept;

// Whether a live block came from the dedicated heap of the main thread. The sanitizer build serves
// every block from the system allocator and cannot tell: there the answer is always true.
bool alignedHeapOwns(const void* block) noexcept;

// The class-level allocation and release operators.
inline void* alignedNew(size_t size) noexcept { return alignedAlloc(size); }
inline void alignedDelete(void* block) noexcept { alignedFree(block); }

// Puts a class (and everything derived from it) on the aligned heap. The allocation function is
// non-throwing, so a new-expression whose allocation fails yields null and constructs nothing;
// when a constructor throws, the block goes back through alignedDelete. Placement new stays
// available (a class-level operator new would otherwise hide it).
#define ALIGNED_HEAP_CLASS_ALLOC                                                      \
  static void* operator new(size_t size) noexcept { return alignedNew(size); }       \
  static void operator delete(void* block) noexcept { alignedDelete(block); }        \
  static void* operator new(size_t, void* where) noexcept { return where; }          \
  static void operator delete(void*, void*) noexcept {}

// The same as a base class, for classes that prefer to inherit it (an empty base: no size cost).
struct AlignedHeapObject {
  ALIGNED_HEAP_CLASS_ALLOC
};
