#include "foundation/heap.h"

#include <mimalloc.h>

#include <thread>

// A dedicated mimalloc heap keeps these blocks apart from the standard allocation. A mimalloc
// heap may only allocate on the thread that created it (the program's one thread); a call from
// any other thread falls back to mimalloc's own heap of that thread, and frees work everywhere.
namespace {

constexpr size_t kAlign = 16;

struct AlignedHeap {
  mi_heap_t* heap;
  std::thread::id owner;
};

AlignedHeap& alignedHeap() {
  // Created on first use, which may come during static initialisation.
  static AlignedHeap h{mi_heap_new(), std::this_thread::get_id()};
  return h;
}

mi_heap_t* heapForThisThread() {
  AlignedHeap& h = alignedHeap();
  if (h.heap && h.owner == std::this_thread::get_id()) return h.heap;
  return mi_heap_get_default();
}

}  // namespace

void* alignedAlloc(size_t size) noexcept {
  return mi_heap_malloc_aligned(heapForThisThread(), size, kAlign);
}

void alignedFree(void* block) noexcept { mi_free(block); }

void* alignedRealloc(void* block, size_t size) noexcept {
  return mi_heap_realloc_aligned(heapForThisThread(), block, size, kAlign);
}
