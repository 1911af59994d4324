/*
 * Exercises the 16-byte aligned heap at three levels: the allocate, reallocate and free calls, the
 * containers that take their blocks from it, and classes whose new and delete are routed to it.
 * Blocks are filled with a seeded byte pattern and compared after each move, so lost or shifted
 * contents show up. Failure is reported as null at the levels tested for it, and a block may be
 * resized on a different thread from the one that allocated it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "cont/ChainBuf.h"
#include "cont/DynArray.h"
#include "cont/TempData.h"
#include "foundation/heap.h"

namespace {

bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// The sizes sit on and around multiples of 8 and 16, then go up to 20 MiB. Zero is included, and
// the tests expect a real block for it.
constexpr size_t kSizes[] = {0, 1, 2, 3, 4, 7, 8, 9, 12, 15, 16, 17, 24, 31, 33, 48, 100,
                             255, 1000, 4080, 4096, 4112, 65536, 262144, 1572864, 20 << 20};
constexpr size_t kTooBig = SIZE_MAX / 2;

// The bytes step by 7 modulo 256, so the sequence repeats only after 256 bytes and contents moved
// by a few bytes do not match. The seed tells blocks apart.
void pattern(void* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; i++) static_cast<uint8_t*>(p)[i] = uint8_t(seed + i * 7);
}
bool hasPattern(const void* p, size_t n, uint8_t seed) {
  for (size_t i = 0; i < n; i++)
    if (static_cast<const uint8_t*>(p)[i] != uint8_t(seed + i * 7)) return false;
  return true;
}

TEST(AlignedHeap, EveryBlockIsAligned) {
  // Many small blocks at once: small size classes are where a general allocator packs blocks
  // at 8 bytes.
  std::vector<void*> blocks;
  for (int round = 0; round < 64; round++) {
    for (size_t size : kSizes) {
      // The sizes above 65536 add up to about 22 MiB a round. All blocks stay allocated until the
      // end, so three rounds hold about 65 MiB where 64 would hold nearly 1.4 GiB.
      if (size > 65536 && round > 2) continue;
      void* p = alignedAlloc(size);
      ASSERT_NE(p, nullptr) << size;
      ASSERT_TRUE(aligned16(p)) << "size " << size;
      pattern(p, size, uint8_t(round));
      blocks.push_back(p);
    }
  }
  for (void* p : blocks) alignedFree(p);
  alignedFree(nullptr);
}

TEST(AlignedHeap, ReallocateKeepsContentsAndAlignment) {
  // Grow step by step (in place and moving), then shrink.
  void* p = alignedRealloc(nullptr, 1);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(aligned16(p));
  pattern(p, 1, 3);
  size_t size = 1;
  for (size_t next : {2, 8, 9, 17, 24, 40, 100, 1000, 5000, 70000, 300000, 3000000}) {
    void* q = alignedRealloc(p, next);
    ASSERT_NE(q, nullptr) << next;
    ASSERT_TRUE(aligned16(q)) << "grow to " << next;
    ASSERT_TRUE(hasPattern(q, size, 3)) << "grow to " << next;
    // The check above covers the old size only, as the grown part has no defined contents. The
    // pattern is then extended over the whole block for the next step to check.
    pattern(q, next, 3);
    p = q;
    size = next;
  }
  for (size_t next : {100000, 1000, 20, 3}) {
    void* q = alignedRealloc(p, next);
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(aligned16(q)) << "shrink to " << next;
    // After shrinking, only the first next bytes still belong to the block.
    ASSERT_TRUE(hasPattern(q, next, 3)) << "shrink to " << next;
    p = q;
  }
  alignedFree(p);

  // Interleaved small reallocations, where neighbours stop blocks from growing in place.
  std::vector<void*> blocks(32, nullptr);
  for (size_t step = 1; step <= 40; step++) {
    for (size_t i = 0; i < blocks.size(); i++) {
      // Block i grows by 3 bytes a step: block 5 goes from 8 to 11 to 14. In the first step the
      // pointers are null, so the call acts as a plain allocation and there are no old contents to
      // compare.
      void* q = alignedRealloc(blocks[i], step * 3 + i);
      ASSERT_TRUE(aligned16(q)) << step << " " << i;
      if (step > 1) {
        ASSERT_TRUE(hasPattern(q, (step - 1) * 3 + i, uint8_t(i)));
      }
      pattern(q, step * 3 + i, uint8_t(i));
      blocks[i] = q;
    }
  }
  for (void* b : blocks) alignedFree(b);
}

TEST(AlignedHeap, ExhaustedMemoryIsNull) {
  EXPECT_EQ(alignedAlloc(kTooBig), nullptr);
  EXPECT_EQ(alignedRealloc(nullptr, kTooBig), nullptr);
  void* p = alignedAlloc(64);
  pattern(p, 64, 9);
  // A failed reallocation returns null and leaves the old block owned by the caller, so the result
  // must not overwrite the only pointer to it.
  EXPECT_EQ(alignedRealloc(p, kTooBig), nullptr);
  EXPECT_TRUE(hasPattern(p, 64, 9));  // the old block stays valid
  void* q = alignedRealloc(p, 128);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(hasPattern(q, 64, 9));
  alignedFree(q);
}

TEST(AlignedHeap, OtherThreadsGetAlignedBlocksToo) {
  void* fromMain = alignedAlloc(40);
  pattern(fromMain, 40, 1);
  void* fromWorker = nullptr;
  void* grown = nullptr;
  std::thread worker([&] {
    fromWorker = alignedAlloc(24);
    pattern(fromWorker, 24, 2);
    // The worker resizes a block that the main thread allocated. After this call fromMain must not
    // be used, and grown owns the memory.
    grown = alignedRealloc(fromMain, 5000);
  });
  worker.join();
  ASSERT_TRUE(aligned16(fromWorker));
  ASSERT_TRUE(aligned16(grown));
  EXPECT_TRUE(hasPattern(fromWorker, 24, 2));
  EXPECT_TRUE(hasPattern(grown, 40, 1));
  grown = alignedRealloc(grown, 9000);  // a worker's block back on the main thread
  EXPECT_TRUE(aligned16(grown));
  EXPECT_TRUE(hasPattern(grown, 40, 1));
  alignedFree(fromWorker);
  alignedFree(grown);
}

// The SSE code needs 16-byte alignment, which the system allocator happens to give as well: only
// asking the heap itself shows that blocks do not bypass it.
TEST(AlignedHeap, BlocksComeFromTheDedicatedHeap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build serves the aligned heap from the system allocator";
#endif
  // The check tells the heaps apart.
  void* fromMalloc = malloc(64);
  int* fromNew = new int[16];
  EXPECT_FALSE(alignedHeapOwns(fromMalloc));
  EXPECT_FALSE(alignedHeapOwns(fromNew));
  EXPECT_FALSE(alignedHeapOwns(nullptr));
  free(fromMalloc);
  delete[] fromNew;

  for (size_t size : kSizes) {
    void* p = alignedAlloc(size);
    EXPECT_TRUE(alignedHeapOwns(p)) << "alloc " << size;
    // The new size exceeds the old one even for size 0, which asks for 100 bytes, so growth is
    // tested for each entry.
    void* q = alignedRealloc(p, size * 2 + 100);
    EXPECT_TRUE(alignedHeapOwns(q)) << "realloc " << size;
    alignedFree(q);
    void* r = alignedRealloc(nullptr, size);
    EXPECT_TRUE(alignedHeapOwns(r)) << "realloc of null " << size;
    alignedFree(r);
  }

  // Every container block: arrays, scratch blocks, chain-buffer blocks.
  DynArray<int> array;
  for (int i = 0; i < 1000; i++) array.push(i);
  EXPECT_TRUE(alignedHeapOwns(array.data));
  struct Scratch {
    float v[1024];
  };
  TempData<Scratch> scratch;
  EXPECT_TRUE(alignedHeapOwns(scratch.data));
  ChainBufPool pool(4080);
  ChainBufBlock* block = pool.getBlock();
  EXPECT_TRUE(alignedHeapOwns(block));
  pool.putBlock(block);
}

// ---- Class-level allocation -------------------------------------------------------------------

int constructed = 0;
int destructed = 0;

// The destructor is virtual so that deleting a Derived through this base runs the right
// destructors and finds the class's own release operator.
struct HeapBase {
  ALIGNED_HEAP_CLASS_ALLOC
  virtual ~HeapBase() { destructed++; }
  float v[4];
};

struct Derived : HeapBase {
  char extra[3];
  Derived() { constructed++; }
};

// The array asks for 2^50 bytes, a pebibyte, which the heap is expected to refuse. The type exists
// to make new fail, so no object of it is ever built.
struct Enormous : AlignedHeapObject {
  char bytes[1ull << 50];
  Enormous() { constructed++; }
};

TEST(ClassAllocation, ObjectsLiveOnTheAlignedHeap) {
  constructed = destructed = 0;
  std::vector<HeapBase*> objs;
  for (int i = 0; i < 100; i++) objs.push_back(new Derived);
  for (HeapBase* o : objs) EXPECT_TRUE(aligned16(o));
#if !defined(__SANITIZE_ADDRESS__)
  for (HeapBase* o : objs) EXPECT_TRUE(alignedHeapOwns(o));
#endif
  for (HeapBase* o : objs) delete o;  // through the base: the class's release operator
  EXPECT_EQ(constructed, 100);
  EXPECT_EQ(destructed, 100);

  // The class operators are a plain allocate/free pair on the heap.
  void* raw = HeapBase::operator new(sizeof(Derived));
  EXPECT_TRUE(aligned16(raw));
  HeapBase::operator delete(raw);

  // Placement new stays usable on such classes.
  alignas(16) unsigned char storage[sizeof(Derived)];
  HeapBase* placed = new (storage) Derived;
  EXPECT_EQ(static_cast<void*>(placed), storage);
  // The object lives in a stack array, so its destructor is called directly. A delete would hand
  // stack memory to the heap.
  placed->~HeapBase();
}

TEST(ClassAllocation, FailedAllocationYieldsNullWithoutConstructing) {
  constructed = 0;
  // In C++ a new expression skips the constructor on a null result only if the operator new it
  // uses is declared non-throwing. The class operator must keep that declaration, or the
  // constructor would run on a null address.
  Enormous* e = new Enormous;
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(constructed, 0);
}

}  // namespace
