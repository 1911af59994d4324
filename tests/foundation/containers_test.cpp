/*
 * Checks the growth, element lifetime, alignment and fatal checks of three containers: a growable
 * array, a single heap block for one large object, and a chain of fixed-size blocks fed from a
 * pool. Ordinary tests compare contents together with capacity or block counts, because when
 * memory is taken and reused is part of the behaviour. The fatal checks sit in tables or
 * EXPECT_EXIT calls that run the faulty use in a child process and expect exit code 100 with the
 * matching message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "cont/ChainBuf.h"
#include "cont/DynArray.h"
#include "cont/TempData.h"
#include "misc/FixedString.h"

using ::testing::ExitedWithCode;

namespace {

// A multiple of 16 has its low four bits clear.
bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Copies size() elements, not capacity, so spare room never shows up in a comparison.
std::vector<int> contents(const DynArray<int>& a) {
  return std::vector<int>(a.data, a.data + a.size());
}

// clear keeps the block, while a fresh array gets capacity 9 from the first push; several tests
// rely on that number.
void fill(DynArray<int>& a, std::initializer_list<int> values) {
  a.clear();
  for (int v : values) a.push(v);
}

// ---- DynArray --------------------------------------------------------------------------------

TEST(DynArray, GrowthRule) {
  // The first push into an empty array takes 1 + 8 = 9. A full block then doubles: 9, 18, 36, 72,
  // and 20 to 40. Tiny reservations jump to 8 instead of doubling to 2 or 6. Filling a reservation
  // exactly, as with 3 and 3, does not grow it.
  struct Case {
    int reserved;  // exact reservation before the pushes
    int pushes;
    int capacity;
  } cases[] = {
      {0, 1, 9},  {0, 9, 9},  {0, 10, 18}, {0, 19, 36}, {0, 37, 72},
      {3, 3, 3},  {3, 4, 8},  {1, 2, 8},   {20, 21, 40},
  };
  for (const Case& c : cases) {
    DynArray<int> a;
    a.reserve(c.reserved);
    for (int i = 0; i < c.pushes; i++) a.push(i);
    EXPECT_EQ(a.capacity, c.capacity) << c.reserved << " reserved, " << c.pushes << " pushes";
    EXPECT_EQ(a.size(), c.pushes);
    // The values must survive each move to a larger block.
    for (int i = 0; i < c.pushes; i++) ASSERT_EQ(a[i], i);
  }
}

TEST(DynArray, BulkInsertBeyondDoublingTakesEightSpare) {
  int src[40];
  for (int i = 0; i < 40; i++) src[i] = i * 3;
  DynArray<int> a;
  a.push(1);  // capacity 9
  a.append(40, src);
  EXPECT_EQ(a.capacity, 49);  // 41 needed, doubling gives 18
  EXPECT_EQ(a.size(), 41);
  EXPECT_EQ(a[0], 1);
  // Index 40 holds src[39], which is 39 * 3 = 117, because one element was there before the
  // append.
  EXPECT_EQ(a[40], 117);
  // 41 + 100 = 141 is needed and doubling 49 gives just 98, so the exact need is taken, with 0
  // spare.
  a.grow(100, 0);  // the minimum extra is the caller's
  EXPECT_EQ(a.capacity, 141);
}

TEST(DynArray, EmptyInsertAllocatesNothing) {
  DynArray<int> a;
  // A null source with a count of 0 must return before any allocation.
  a.insert(0, 0, nullptr);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_TRUE(a.empty());
  a.remove(0, 0);  // n = 0 at num is accepted
  EXPECT_EQ(a.size(), 0);
}

TEST(DynArray, InsertKeepsOrder) {
  DynArray<int> a;
  fill(a, {1, 2, 3});
  int two[] = {8, 9};
  a.insert(1, 2, two);
  EXPECT_EQ(contents(a), (std::vector<int>{1, 8, 9, 2, 3}));
  // The single-element insert returns a reference to the new element in its final place.
  EXPECT_EQ(a.insert(5, 7), 7);  // at num appends
  EXPECT_EQ(&a.insert(0, 6), &a[0]);
  EXPECT_EQ(contents(a), (std::vector<int>{6, 1, 8, 9, 2, 3, 7}));
  a.insert(3, 2, nullptr);  // default-constructed ints are zero
  EXPECT_EQ(contents(a), (std::vector<int>{6, 1, 8, 0, 0, 9, 2, 3, 7}));
}

// remove closes the gap by shifting and keeps the order; removeFast fills it from the end. With
// {1, 2, 3, 4}, removeFast(1, 1) puts 4 into slot 1, giving {1, 4, 3}. If fewer elements follow
// the gap than were removed, just those move: removeFast(1, 2) leaves {1, 4}.
TEST(DynArray, Removal) {
  struct Case {
    bool fast;
    int at, n;
    std::vector<int> result;
  } cases[] = {
      {true, 1, 1, {1, 4, 3}}, {true, 3, 1, {1, 2, 3}}, {true, 1, 2, {1, 4}},
      {true, 0, 1, {4, 2, 3}}, {true, 0, 4, {}},        {true, 0, 3, {4}},
      {false, 1, 2, {1, 4}},   {false, 0, 1, {2, 3, 4}}, {false, 3, 1, {1, 2, 3}},
      {false, 4, 0, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    DynArray<int> a;
    fill(a, {1, 2, 3, 4});
    if (c.fast)
      a.removeFast(c.at, c.n);
    else
      a.remove(c.at, c.n);
    EXPECT_EQ(contents(a), c.result) << (c.fast ? "removeFast" : "remove") << " at " << c.at
                                     << " n " << c.n;
    // Removing elements never gives memory back.
    EXPECT_EQ(a.capacity, 9);
  }
  DynArray<int> a;
  fill(a, {1, 2, 3});
  a.pop();
  EXPECT_EQ(contents(a), (std::vector<int>{1, 2}));
  EXPECT_EQ(a.last(), 2);
}

TEST(DynArray, ResizeIsExactAndZeroFills) {
  DynArray<uint8_t> a;
  a.push(0xAA);
  a.push(0xBB);
  a.reserve(2);  // never shrinks
  EXPECT_EQ(a.capacity, 9);

  DynArray<uint8_t> b;
  uint8_t two[] = {0xAA, 0xBB};
  // assign into an empty array takes exactly what it needs, without the 8 spare elements a push
  // would add.
  b.assign(two, 2);
  EXPECT_EQ(b.capacity, 2);
  b.resize(5);
  EXPECT_EQ(b.capacity, 5);
  EXPECT_EQ(b.byteSize(), 5);
  const uint8_t expect[] = {0xAA, 0xBB, 0, 0, 0};
  EXPECT_EQ(memcmp(b.ptr(), expect, 5), 0);
  b.resize(1);
  EXPECT_EQ(b.size(), 1);
  EXPECT_EQ(b.capacity, 5);
  // Regrowing over stale bytes still zero-fills.
  b.resize(4);
  // This byte was 0xBB before the resize to 1, so a zero here shows that growing within the
  // capacity clears the reused slots.
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[3], 0);
}

TEST(DynArray, ClearKeepsBlockDestructorReleasesIt) {
  DynArray<int> a;
  fill(a, {1, 2, 3});
  int* block = a.data;
  a.clear();
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.capacity, 9);
  EXPECT_EQ(a.data, block);

  // Look at the fields after destruction through raw storage.
  alignas(DynArray<int>) unsigned char storage[sizeof(DynArray<int>)];
  // The destructor is called by hand so that the storage outlives the object. All three fields
  // must be reset, not just the block freed.
  auto* d = new (storage) DynArray<int>;
  d->push(5);
  d->~DynArray();
  DynArray<int>* after = std::launder(reinterpret_cast<DynArray<int>*>(storage));
  EXPECT_EQ(after->data, nullptr);
  EXPECT_EQ(after->capacity, 0);
  EXPECT_EQ(after->num, 0);
}

TEST(DynArray, BlocksAreAlignedThroughGrowth) {
  DynArray<char> a;
  // Elements of one byte need no alignment themselves, so the result comes from the allocator.
  // Doubling from 9 reaches 9216, which makes 11 different blocks to check.
  for (int i = 0; i < 5000; i++) {
    char* before = a.data;
    a.push(char(i));
    if (a.data != before) {
      ASSERT_TRUE(aligned16(a.data)) << "at " << i;
    }
  }
  for (int i = 0; i < 5000; i++) ASSERT_EQ(a[i], char(i));
}

TEST(DynArray, PushOfOwnElementSurvivesReallocation) {
  DynArray<FixedString<64>> a;
  for (int i = 0; i < 9; i++) a.push().format("name %d", i);
  ASSERT_EQ(a.size(), a.capacity);  // the next push moves the block
  // The argument refers into the block that this push replaces, so the element must be copied
  // before the old block is freed.
  a.push(a[3]);
  EXPECT_STREQ(a.last(), "name 3");
  // The capacity is now 18, so nothing is reallocated, but the elements shift up by one. Reading
  // the source after the shift would find "name 8" at index 9, so the value must be taken first.
  a.insert(0, a[9]);
  EXPECT_STREQ(a[0], "name 3");
}

// The element kinds the programs store: plain records default to zero, a type's own
// constructor runs, fields it leaves alone are the caller's.
struct CacheEntry {
  void* texture;
  int refCount;
  FixedString<260> path;
};
// b is left unset on purpose of the test: only a has a value that can be checked after
// construction.
struct StateCopy {
  int a, b;
  StateCopy() : a(42) {}
};

TEST(DynArray, DefaultConstructedElements) {
  DynArray<CacheEntry> cache;
  CacheEntry dirty;
  dirty.texture = &dirty;
  dirty.refCount = 7;
  dirty.path = "stale/path.dds";
  cache.push(dirty);
  cache.clear();  // the block keeps the stale bytes
  // Slot 0 still holds the bytes of dirty, so the checks below fail if push hands out the slot
  // without initializing it.
  CacheEntry& e = cache.push();
  EXPECT_EQ(&e, &cache[0]);
  EXPECT_EQ(e.texture, nullptr);
  EXPECT_EQ(e.refCount, 0);
  EXPECT_STREQ(e.path, "");

  DynArray<StateCopy> stack;
  // resize must run the type's constructor for new elements; zero-filling alone would give 0
  // instead of 42.
  stack.resize(3);
  EXPECT_EQ(stack[2].a, 42);

  DynArray<const char*> ptrs;
  ptrs.resize(4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(ptrs[i], nullptr);
}

// ---- Fatal checks ----------------------------------------------------------------------------

struct HugeRecord {
  // 16 MB per record: 0x7fffffff of them come to nearly 2^55 bytes, which no allocation can
  // supply, so the null check is reached.
  char bytes[1 << 24];
};

// One row of a fatal-check table, shared by the DynArray and TempData tests. run holds the whole
// faulty use, including the construction of its container.
struct FatalCase {
  const char* name;
  std::function<void()> run;
  const char* message;  // regular expression on standard error
};

// Used by the pop row: after clear, num is 0, so pop asks to remove at index -1 and is stopped by
// the index check of remove.
void emptyArray(DynArray<int>& a) { a.clear(); }
void fourInts(DynArray<int>& a) { fill(a, {1, 2, 3, 4}); }

// The patterns pin where in the header each check stands, so edits that shift DynArray.h need them
// updated. The INT_MAX rows guard the range check: 1 + INT_MAX wraps to a negative sum, which a
// plain comparison with num would let through.
TEST(DynArrayDeathTest, ChecksEndTheProgram) {
  FatalCase cases[] = {
      {"reserve n<0", [] { DynArray<int> a; a.reserve(-1); }, "DynArray\\.h\\(52\\): failed ASSERT\\(n>=0\\)"},
      {"reserve no memory", [] { DynArray<HugeRecord> a; a.reserve(0x7fffffff); }, "DynArray\\.h\\(57\\): failed ASSERT\\(np\\)"},
      {"resize n<0", [] { DynArray<int> a; a.resize(-1); }, "DynArray\\.h\\(77\\): failed ASSERT\\(n>=0\\)"},
      {"remove n<0", [] { DynArray<int> a; fourInts(a); a.remove(0, -1); }, "DynArray\\.h\\(118\\): failed ASSERT\\(n>=0\\)"},
      {"remove at<0", [] { DynArray<int> a; fourInts(a); a.remove(-1, 1); }, "DynArray\\.h\\(119\\): failed ASSERT\\(at>=0 && at<=num\\)"},
      {"remove at>num", [] { DynArray<int> a; fourInts(a); a.remove(5, 0); }, "DynArray\\.h\\(119\\): failed ASSERT\\(at>=0 && at<=num\\)"},
      {"remove past end", [] { DynArray<int> a; fourInts(a); a.remove(3, 2); }, "DynArray\\.h\\(120\\): failed ASSERT\\(at\\+n<=num\\)"},
      {"remove count whose sum wraps", [] { DynArray<int> a; fourInts(a); a.remove(1, INT_MAX); }, "DynArray\\.h\\(120\\): failed ASSERT\\(at\\+n<=num\\)"},
      {"removeFast n<0", [] { DynArray<int> a; fourInts(a); a.removeFast(0, -1); }, "DynArray\\.h\\(130\\): failed ASSERT\\(n>=0\\)"},
      {"removeFast at<0", [] { DynArray<int> a; fourInts(a); a.removeFast(-1, 1); }, "DynArray\\.h\\(131\\): failed ASSERT\\(at>=0 && at<=num\\)"},
      {"removeFast past end", [] { DynArray<int> a; fourInts(a); a.removeFast(3, 2); }, "DynArray\\.h\\(132\\): failed ASSERT\\(at\\+n<=num\\)"},
      {"removeFast count whose sum wraps", [] { DynArray<int> a; fourInts(a); a.removeFast(1, INT_MAX); }, "DynArray\\.h\\(132\\): failed ASSERT\\(at\\+n<=num\\)"},
      {"insert n<0", [] { DynArray<int> a; a.insert(0, -1, nullptr); }, "DynArray\\.h\\(146\\): failed ASSERT\\(n>=0\\)"},
      {"insert at num+1", [] { DynArray<int> a; fourInts(a); a.insert(5, 9); }, "DynArray\\.h\\(147\\): failed ASSERT\\(at>=0 && at<=num\\)"},
      {"insert at -1", [] { DynArray<int> a; a.insert(-1, 9); }, "DynArray\\.h\\(147\\): failed ASSERT\\(at>=0 && at<=num\\)"},
      {"last empty", [] { DynArray<int> a; a.last(); }, "DynArray\\.h\\(170\\): failed ASSERT\\(num>0\\)"},
      {"const last empty", [] { const DynArray<int> a; a.last(); }, "DynArray\\.h\\(171\\): failed ASSERT\\(num>0\\)"},
      {"pop empty", [] { DynArray<int> a; fourInts(a); emptyArray(a); a.pop(); }, "DynArray\\.h\\(119\\): failed ASSERT\\(at>=0 && at<=num\\)"},
  };
  for (const FatalCase& c : cases) {
    // Adds the row's name to a failure, since all rows report from the same place.
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.run(), ExitedWithCode(100), c.message);
  }
}

// ---- TempData --------------------------------------------------------------------------------

struct RockLayer {
  float cell[65536];  // 256 KB, zero-filled
};
// water starts at 1 so that a block which was merely zero-filled, without running constructors, is
// detected.
struct FlowCell {
  float speed, sediment, water;
  FlowCell() : speed(0), sediment(0), water(1.0f) {}
};
struct FlowState {
  FlowCell cell[131072];  // 1.5 MB
};

TEST(TempData, ConstructsItsBlock) {
  // 131072 cells of three 4-byte floats, with no padding.
  static_assert(sizeof(FlowState) == 1572864);
  {
    // Dirty a block of the same size first, so zero-filling cannot come from fresh pages.
    void* dirty = alignedAlloc(sizeof(RockLayer));
    // Bytes of 0x7f make each float non-zero. If the allocator hands this block out again,
    // leftovers would be counted below.
    memset(dirty, 0x7f, sizeof(RockLayer));
    alignedFree(dirty);
    TempData<RockLayer> rock;
    ASSERT_TRUE(aligned16(rock.data));
    // Counting first gives one failure with a total instead of up to 65536 separate ones.
    int nonZero = 0;
    for (float v : rock.data->cell) nonZero += v != 0.0f;
    EXPECT_EQ(nonZero, 0);
  }
  TempData<FlowState> flow;
  ASSERT_TRUE(aligned16(flow.data));
  int wrong = 0;
  for (const FlowCell& c : flow.data->cell)
    wrong += !(c.speed == 0.0f && c.sediment == 0.0f && c.water == 1.0f);
  EXPECT_EQ(wrong, 0);
}

TEST(TempData, FreeThenAllocTakesANewBlock) {
  TempData<RockLayer> t;
  // The constructor already holds a block, and alloc refuses to run while one is held, so free
  // comes first. A block must be held again at the end of the scope, because the destructor makes
  // the same check as free.
  t.free();
  EXPECT_EQ(t.data, nullptr);
  t.alloc();
  ASSERT_NE(t.data, nullptr);
  EXPECT_TRUE(aligned16(t.data));
  t.data->cell[65535] = 2.0f;  // the whole block is usable
}

struct Giant {
  // 2^50 bytes is more than the allocator can supply. The type is used through TempData alone and
  // is never placed on the stack.
  char bytes[1ull << 50];
};

TEST(TempDataDeathTest, Checks) {
  FatalCase cases[] = {
      {"alloc while held", [] { TempData<RockLayer> t; t.alloc(); }, "TempData\\.h\\(46\\): failed ASSERT\\(!data\\)"},
      {"no memory", [] { TempData<Giant> t; }, "TempData\\.h\\(48\\): failed ASSERT\\(data\\)"},
      {"double free", [] { TempData<RockLayer> t; t.free(); t.free(); }, "TempData\\.h\\(53\\): failed ASSERT\\(data\\)"},
      {"destructor after free", [] { TempData<RockLayer> t; t.free(); }, "TempData\\.h\\(53\\): failed ASSERT\\(data\\)"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.run(), ExitedWithCode(100), c.message);
  }
}

// ---- ChainBuf --------------------------------------------------------------------------------

class ChainBufTest : public ::testing::Test {
 protected:
  // The pool is declared before the chain that refers to it, so it is built first and destroyed
  // last.
  ChainBufPool pool{4080};
  ChainBuf chain{pool};

  int blocks() const {
    int n = 0;
    for (ChainBufBlock* b = chain.first(); b; b = b->next) n++;
    return n;
  }
  // Blocks in the pool are linked through the same next field as blocks in a chain, so a block can
  // be in one list at a time.
  int freeBlocks() const {
    int n = 0;
    for (ChainBufBlock* b = pool.freeList; b; b = b->next) n++;
    return n;
  }
  // Returns the chain's blocks to the pool while both still exist.
  void TearDown() override { chain.clear(); }
};

TEST_F(ChainBufTest, BlockLayout) {
  ChainBufBlock* b = pool.getBlock();
  // Header and payload share one allocation, with the payload right behind the header. Both must
  // be 16-byte aligned, so the header size has to be a multiple of 16.
  EXPECT_EQ(b->data, reinterpret_cast<uint8_t*>(b) + chainBufHeaderSize);
  EXPECT_TRUE(aligned16(b));
  EXPECT_TRUE(aligned16(b->data));
  EXPECT_EQ(b->used, 0u);
  EXPECT_EQ(b->size, 4080u);
  EXPECT_EQ(b->next, nullptr);
  pool.putBlock(b);
  EXPECT_EQ(instanceBlockPool.blockSize, 4080);
}

TEST_F(ChainBufTest, WholeBlockThenNewBlock) {
  EXPECT_TRUE(chain.empty());
  // A record as large as the payload must still fit into one block; the next byte then needs a
  // second one.
  uint8_t* p = static_cast<uint8_t*>(chain.alloc(4080));
  EXPECT_EQ(p, chain.head->data);
  EXPECT_EQ(blocks(), 1);
  uint8_t* q = static_cast<uint8_t*>(chain.alloc(1));
  EXPECT_EQ(blocks(), 2);
  EXPECT_EQ(q, chain.tail->data);
  EXPECT_EQ(chain.head->used, 4080u);
  EXPECT_EQ(chain.tail->used, 1u);
  chain.alloc(0);  // an empty record fits anywhere
  EXPECT_EQ(blocks(), 2);
}

TEST_F(ChainBufTest, RecordsPackWithoutCrossingBlocks) {
  uint8_t* prev = nullptr;
  for (int i = 0; i < 146; i++) {
    uint8_t* r = static_cast<uint8_t*>(chain.alloc(28));
    // 145 records of 28 bytes take 4060 of 4080 bytes. The 20 left over are too few, so record 145
    // opens a new block and does not follow its predecessor in memory.
    if (i > 0 && i < 145) {
      EXPECT_EQ(r, prev + 28) << i;
    }
    prev = r;
    memset(r, i, 28);
  }
  EXPECT_EQ(blocks(), 2);
  EXPECT_EQ(chain.head->used, 4060u);
  EXPECT_EQ(chain.tail->used, 28u);
  EXPECT_EQ(prev, chain.tail->data);
  // Record 144 is the last in the first block and was filled with its own index.
  EXPECT_EQ(chain.head->data[144 * 28], 144);
}

TEST_F(ChainBufTest, ClearRecyclesLastBlockFirst) {
  // 4000 bytes leave 80 free, so each of the three calls starts its own block.
  chain.alloc(4000);
  ChainBufBlock* a = chain.tail;
  chain.alloc(4000);
  ChainBufBlock* b = chain.tail;
  chain.alloc(4000);
  ChainBufBlock* c = chain.tail;
  chain.clear();
  EXPECT_TRUE(chain.empty());
  EXPECT_EQ(chain.tail, nullptr);
  EXPECT_EQ(freeBlocks(), 3);
  // clear returns the blocks from head to tail, and the pool hands out the latest one first. A
  // reused block must come back with used and next reset, or it would carry over its old fill
  // level and link.
  for (ChainBufBlock* want : {c, b, a}) {
    ChainBufBlock* got = pool.getBlock();
    EXPECT_EQ(got, want);
    EXPECT_EQ(got->used, 0u);
    EXPECT_EQ(got->next, nullptr);
  }
  // Returned in this order, c ends up on top of the free list and is the block the next alloc
  // takes.
  pool.putBlock(a);
  pool.putBlock(b);
  pool.putBlock(c);
  // A new chain reuses the pooled blocks instead of allocating.
  chain.alloc(10);
  EXPECT_EQ(chain.head, c);
  EXPECT_EQ(freeBlocks(), 2);
  chain.clear();
  // The chain is cleared first so that its block is back in the pool when the pool frees what it
  // holds.
  pool.freeAll();
  EXPECT_EQ(pool.freeList, nullptr);
}

TEST_F(ChainBufTest, FatalChecks) {
  // A record must lie within a single block, so one byte more than the payload cannot be served.
  EXPECT_EXIT(chain.alloc(4081), ExitedWithCode(100), "ChainBuf\\.h\\(128\\): failed ASSERT\\(p\\)");
  // A size near the top of the unsigned range must not wrap around the room check.
  chain.alloc(100);
  // In 32 bits, 100 + 0xFFFFFFF0 wraps to 84, which would look as if it fitted into 4080.
  EXPECT_EXIT(chain.alloc(0xFFFFFFF0u), ExitedWithCode(100), "failed ASSERT\\(p\\)");
  EXPECT_EQ(chain.tail->used, 100u);
}

}  // namespace
