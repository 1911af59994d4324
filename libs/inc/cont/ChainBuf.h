#pragma once
// Bump allocation over a chain of fixed-size blocks drawn from a shared pool. Records are
// packed back to back and never cross a block boundary; a chain is released all at once by
// clear(), which hands its blocks back to the pool for reuse, so after the first frames no heap
// call happens. The pool keeps its blocks until freeAll() (or its destruction at exit).
//
// A record's address is only as aligned as the sizes before it in its block allow.
//
// The assertion line is part of the fatal message that tests and logs match: keep the check on
// its line when editing (tests/foundation/containers_test.cpp pins it).
#include <cstddef>
#include <cstdint>

#include "foundation/heap.h"
#include "foundation/log.h"

// One block: this header, then `size` data bytes, allocated as one aligned-heap block.
struct alignas(16) ChainBufBlock {
  uint8_t* data;        // the first data byte, right behind the header
  uint32_t used;        // bytes handed out so far
  uint32_t size;        // data bytes in the block
  ChainBufBlock* next;  // the next block of the chain or of the free list; null at the end

  void init(uint8_t* blockData, uint32_t blockSize) {
    data = blockData;
    used = 0;
    size = blockSize;
    next = nullptr;
  }

  // n bytes from the block, or null when they do not fit. Written so that a huge n cannot
  // wrap around the unsigned sum.
  void* alloc(uint32_t n) {
    if (n > size - used) return nullptr;
    uint8_t* p = data + used;
    used += n;
    return p;
  }

  void reset() { used = 0; }
};

// Bytes of a block's header; the data behind it stays 16-byte aligned.
inline constexpr int chainBufHeaderSize = int(sizeof(ChainBufBlock));

struct ChainBufPool {
  ChainBufBlock* freeList = nullptr;  // first free block; null when empty
  int blockSize;                      // data bytes of every block this pool creates

  constexpr explicit ChainBufPool(int blockSize) : blockSize(blockSize) {}
  ~ChainBufPool() { freeAll(); }
  ChainBufPool(const ChainBufPool&) = delete;
  ChainBufPool& operator=(const ChainBufPool&) = delete;

  // The first free block (its next cleared), or a new one from the heap; no memory is fatal.
  ChainBufBlock* getBlock() {
    if (ChainBufBlock* b = freeList) {
      freeList = b->next;
      b->next = nullptr;
      return b;
    }
    void* mem = alignedAlloc(size_t(chainBufHeaderSize) + size_t(blockSize));
    if (!mem) fatalError("Not enough memory");
    ChainBufBlock* b = static_cast<ChainBufBlock*>(mem);
    b->init(static_cast<uint8_t*>(mem) + chainBufHeaderSize, uint32_t(blockSize));
    return b;
  }

  // Empties the block and pushes it on the front of the free list.
  void putBlock(ChainBufBlock* block) {
    block->used = 0;
    block->next = freeList;
    freeList = block;
  }

  // Frees every block of the free list and empties it.
  void freeAll() {
    while (ChainBufBlock* b = freeList) {
      freeList = b->next;
      alignedFree(b);
    }
  }
};

// The pool of all instanced model batches: blocks of 4080 data bytes. Statically initialised,
// so batches may use it at any time; its blocks are freed at program exit.
extern ChainBufPool instanceBlockPool;

struct ChainBuf {
  ChainBufBlock* head = nullptr;  // first block; null when empty
  ChainBufBlock* tail = nullptr;  // last block
  ChainBufPool* pool;             // where blocks come from and go back to

  constexpr explicit ChainBuf(ChainBufPool& pool) : pool(&pool) {}
  constexpr explicit ChainBuf(ChainBufPool* pool) : pool(pool) {}
  ChainBuf(const ChainBuf&) = delete;
  ChainBuf& operator=(const ChainBuf&) = delete;

  bool empty() const { return head == nullptr; }
  // The chain, walked block by block through next; each block's `used` bytes are its records.
  ChainBufBlock* first() const { return head; }

  // Every block back to the pool, front first, so the chain's last block is the next one that
  // the pool hands out.
  void clear() {
    ChainBufBlock* b = head;
    while (b) {
      ChainBufBlock* next = b->next;
      pool->putBlock(b);
      b = next;
    }
    head = nullptr;
    tail = nullptr;
  }

  // n contiguous bytes. When the tail block lacks room, a new block from the pool becomes the
  // tail and the rest of the old one stays empty. n larger than a block is fatal (checked on
  // the fresh block, which is the largest room there is).
  void* alloc(uint32_t n) {
    if (void* p = tail ? tail->alloc(n) : nullptr) return p;
    ChainBufBlock* block = pool->getBlock();
    if (tail)
      tail->next = block;
    else
      head = block;
    tail = block;
    void* p = tail->alloc(n);
    ASSERT(p);
    return p;
  }
};
