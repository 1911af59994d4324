#include "foundation/heap.h"

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the blocks come from the system allocator, which the sanitizer
// watches (mimalloc's pages are invisible to it): use after free, double frees and overflows
// of game objects, spells and containers are then reported. Its blocks are 16-byte aligned.
#include <cstdint>
#include <cstdlib>

#include "foundation/log.h"

// The heap's contract is null on exhausted memory, not a sanitizer abort.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

void* alignedAlloc(size_t size) noexcept {
  void* p = malloc(size ? size : 1);
  ASSERT(((uintptr_t)p & 15) == 0);
  return p;
}

void alignedFree(void* block) noexcept { free(block); }

bool alignedHeapOwns(const void*) noexcept { return true; }

void* alignedRealloc(void* block, size_t size) noexcept {
  void* p = realloc(block, size ? size : 1);
  ASSERT(((uintptr_t)p & 15) == 0);
  return p;
}

#else

#include <mimalloc.h>

#include <thread>

// A dedicated mimalloc heap keeps these blocks apart from the standard allocation. A mimalloc
// heap allocates only on the thread that created it and dies with that thread, so it is made
// during static initialisation, on the main thread, which lives as long as the process. Calls
// from other threads, and calls made before this file's initialiser has run, use mimalloc's
// own heap of the calling thread instead; mi_free releases blocks of any heap.
namespace {

constexpr size_t kAlign = 16;

struct AlignedHeap {
  mi_heap_t* heap;  // null until initialised
  std::thread::id owner;
};

AlignedHeap alignedHeap = {mi_heap_new(), std::this_thread::get_id()};

mi_heap_t* heapForThisThread() {
  if (alignedHeap.heap && alignedHeap.owner == std::this_thread::get_id()) return alignedHeap.heap;
  return mi_heap_get_default();
}

}  // namespace

void* alignedAlloc(size_t size) noexcept {
  return mi_heap_malloc_aligned(heapForThisThread(), size, kAlign);
}

void alignedFree(void* block) noexcept { mi_free(block); }

bool alignedHeapOwns(const void* block) noexcept {
  return block && alignedHeap.heap && mi_heap_contains_block(alignedHeap.heap, block);
}

void* alignedRealloc(void* block, size_t size) noexcept {
  return mi_heap_realloc_aligned(heapForThisThread(), block, size, kAlign);
}

#endif
