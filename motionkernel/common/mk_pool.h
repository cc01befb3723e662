#pragma once
// Memory pool of the interpreter: two-level segregated fit allocator over one area.
//
// Allocation and release take constant time (two bitmap searches and list operations at
// the head of a free list). Payloads are 16-byte aligned, at least 16 bytes, and sit 16
// bytes after their block header. The pool takes no lock: the library runs on its
// caller's thread.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kPoolSignature = 0x2A59FA59u;
constexpr size_t kPoolDefaultSize = 67108864;  // 64 MiB
constexpr int kPoolFirstLevels = 24;
constexpr int kPoolSecondLevels = 32;
constexpr size_t kPoolBlockHeader = 16;
constexpr size_t kPoolMinPayload = 16;
constexpr size_t kPoolSmallBlock = 128;

struct PoolBlock {
  PoolBlock* prev_phys;  // previous physical block, valid while that block is free
  uint64_t size;         // payload bytes (multiple of 16) | bit 0 free | bit 1 previous free
  // payload follows; a free block keeps its free-list links in the first 16 payload bytes
};

struct PoolArea {
  PoolBlock* end;  // closing block of size 0
  PoolArea* next;  // further areas (the interpreter's pool has one)
};

struct MemoryPool {
  uint32_t signature;
  PoolArea* area_head;
  uint32_t fl_bitmap;
  uint32_t sl_bitmap[kPoolFirstLevels];
  PoolBlock* free_lists[kPoolFirstLevels][kPoolSecondLevels];
};

// Lays a pool out in `area` (the header, the area descriptor block, one free block over the
// rest and a closing block). The area is always initialised afresh, whatever it holds.
// Returns the pool (== area), or null when the area is not aligned to 8 bytes (a message is
// printed) or too small to hold the pool.
MemoryPool* pool_init(void* area, size_t area_size);

// Clears the signature word; the area itself belongs to whoever obtained it.
void pool_destroy(MemoryPool* pool);

void* pool_malloc(size_t size, MemoryPool* pool);
void pool_free(void* ptr, MemoryPool* pool);
void* pool_realloc(void* ptr, size_t size, MemoryPool* pool);

// Payload size of a block handed out by the pool.
size_t pool_block_size(const void* ptr);

// Size class of a payload size: first-level and second-level index as the free lists use them.
void pool_mapping_insert(size_t size, int* fl, int* sl);

struct PoolStats {
  uint64_t free_blocks;
  uint64_t used_blocks;   // without the area descriptor and the closing block
  uint64_t free_bytes;    // payload bytes of the free blocks
  uint64_t used_bytes;    // payload bytes of the used blocks
  uint64_t largest_free;  // largest free payload
  bool consistent;        // physical chain, flags, free lists and bitmaps agree
};

// Walks every block of the pool and checks its structure (linear time; for tests and checks).
PoolStats pool_stats(const MemoryPool* pool);
