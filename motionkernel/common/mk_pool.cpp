// Our own pool: the interpreter lives in one signed area that the library frame releases whole; O(1) per call.
#include "mk_pool.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kFreeFlag = 1;
constexpr uint64_t kPrevFreeFlag = 2;
// Payload sizes are multiples of 16, which leaves the low four bits of the size word free for
// flags.
constexpr uint64_t kSizeMask = ~uint64_t{15};
// Must stay the base-2 logarithm of kPoolSecondLevels (32 lists per power of two).
constexpr int kSecondLevelLog2 = 5;
constexpr int kFirstLevelOffset = 6;
// Largest request the lists can hold: first-level class 23 ends below 2^30.
constexpr size_t kMaxRequest = (size_t{1} << (kPoolFirstLevels + kFirstLevelOffset)) - 1;

// Overlays the start of a free block's payload, so the minimum payload must have room for both
// pointers.
struct FreeLinks {
  PoolBlock* next;
  PoolBlock* prev;
};

inline char* payload_of(PoolBlock* b) { return reinterpret_cast<char*>(b) + kPoolBlockHeader; }
inline const char* payload_of(const PoolBlock* b) { return reinterpret_cast<const char*>(b) + kPoolBlockHeader; }
inline PoolBlock* block_of(void* p) { return reinterpret_cast<PoolBlock*>(static_cast<char*>(p) - kPoolBlockHeader); }
inline FreeLinks* links(PoolBlock* b) { return reinterpret_cast<FreeLinks*>(payload_of(b)); }
inline const FreeLinks* links(const PoolBlock* b) { return reinterpret_cast<const FreeLinks*>(payload_of(b)); }
inline uint64_t size_of(const PoolBlock* b) { return b->size & kSizeMask; }
// Must not be applied to the closing block: its size is 0 and nothing of the pool follows it.
inline PoolBlock* next_phys(PoolBlock* b) { return reinterpret_cast<PoolBlock*>(payload_of(b) + size_of(b)); }
inline const PoolBlock* next_phys(const PoolBlock* b) {
  return reinterpret_cast<const PoolBlock*>(payload_of(b) + size_of(b));
}
inline size_t round16(size_t v) { return (v + 15) & ~size_t{15}; }
inline int msb(size_t v) { return static_cast<int>(std::bit_width(v)) - 1; }
inline int lsb(uint32_t v) { return std::countr_zero(v); }

// Finds the class to search for a request, rounding the size up to a class boundary so that
// whatever block heads the list is large enough. Size 1040 becomes 1056 and gives fl 4, sl 1; its
// own class, fl 4, sl 0, starts at 1024 and could hold a block that is too small.
void mapping_search(size_t* size, int* fl, int* sl) {
  if (*size < kPoolSmallBlock) {
    *fl = 0;
    *sl = static_cast<int>(*size / (kPoolSmallBlock / kPoolSecondLevels));
    return;
  }
  size_t t = (size_t{1} << (msb(*size) - kSecondLevelLog2)) - 1;
  *size += t;
  // The top bit is taken again because rounding can carry into the next power of two: 2032 becomes
  // 2048, which moves from fl 4 to fl 5, sl 0.
  int f = msb(*size);
  *sl = static_cast<int>((*size >> (f - kSecondLevelLog2)) - kPoolSecondLevels);
  *fl = f - kFirstLevelOffset;
  *size &= ~t;
}

// Looks for a list at or above sl in the same first level, then takes the lowest filled list of a
// higher level, where each block is larger. The bitmaps must match the lists exactly, as the head
// is returned on the strength of its bit alone.
PoolBlock* find_suitable(MemoryPool* pool, int* fl, int* sl) {
  uint32_t tmp = pool->sl_bitmap[*fl] & (~uint32_t{0} << *sl);
  if (tmp) {
    *sl = lsb(tmp);
    return pool->free_lists[*fl][*sl];
  }
  if (*fl + 1 >= kPoolFirstLevels) return nullptr;
  uint32_t fl_mask = pool->fl_bitmap & (~uint32_t{0} << (*fl + 1));
  if (!fl_mask) return nullptr;
  *fl = lsb(fl_mask);
  *sl = lsb(pool->sl_bitmap[*fl]);
  return pool->free_lists[*fl][*sl];
}

void remove_head(MemoryPool* pool, PoolBlock* b, int fl, int sl) {
  PoolBlock* next = links(b)->next;
  pool->free_lists[fl][sl] = next;
  if (next) {
    links(next)->prev = nullptr;
  } else {
    pool->sl_bitmap[fl] &= ~(uint32_t{1} << sl);
    if (!pool->sl_bitmap[fl]) pool->fl_bitmap &= ~(uint32_t{1} << fl);
  }
  links(b)->next = nullptr;
  links(b)->prev = nullptr;
}

// Unlinks a block from anywhere in its list. fl and sl must be the class it was filed under, or
// the head and the bitmaps would not be updated.
void extract(MemoryPool* pool, PoolBlock* b, int fl, int sl) {
  FreeLinks* l = links(b);
  if (l->next) links(l->next)->prev = l->prev;
  if (l->prev) links(l->prev)->next = l->next;
  if (pool->free_lists[fl][sl] == b) {
    pool->free_lists[fl][sl] = l->next;
    if (!pool->free_lists[fl][sl]) {
      pool->sl_bitmap[fl] &= ~(uint32_t{1} << sl);
      if (!pool->sl_bitmap[fl]) pool->fl_bitmap &= ~(uint32_t{1} << fl);
    }
  }
  l->next = nullptr;
  l->prev = nullptr;
}

void insert(MemoryPool* pool, PoolBlock* b, int fl, int sl) {
  FreeLinks* l = links(b);
  l->prev = nullptr;
  l->next = pool->free_lists[fl][sl];
  if (l->next) links(l->next)->prev = b;
  pool->free_lists[fl][sl] = b;
  pool->sl_bitmap[fl] |= uint32_t{1} << sl;
  pool->fl_bitmap |= uint32_t{1} << fl;
}

void insert_free(MemoryPool* pool, PoolBlock* b) {
  int fl, sl;
  pool_mapping_insert(size_of(b), &fl, &sl);
  insert(pool, b, fl, sl);
}

// The list is derived from the block's current size, so call this before the size is changed by a
// merge.
void extract_free(MemoryPool* pool, PoolBlock* b) {
  int fl, sl;
  pool_mapping_insert(size_of(b), &fl, &sl);
  extract(pool, b, fl, sl);
}

// Splits the tail of used block `b` beyond `keep` payload bytes into a free block when at
// least 32 bytes are left over. `next` is the physical block after `b`.
void split_tail(MemoryPool* pool, PoolBlock* b, size_t keep, PoolBlock* next) {
  // keep must be a multiple of 16 no larger than the payload of b, or this subtraction wraps
  // around.
  uint64_t spare = size_of(b) - keep;
  // A smaller remainder cannot hold a header and a minimum payload, so it stays part of b. With 96
  // bytes and keep 48, the spare 48 become a header and 32 free bytes.
  if (spare < kPoolBlockHeader + kPoolMinPayload) return;
  auto* rest = reinterpret_cast<PoolBlock*>(payload_of(b) + keep);
  rest->size = (spare - kPoolBlockHeader) | kFreeFlag;
  rest->prev_phys = b;
  next->prev_phys = rest;
  next->size |= kPrevFreeFlag;
  insert_free(pool, rest);
  b->size = keep | (b->size & kPrevFreeFlag);
}

}  // namespace

// Rounds down, unlike mapping_search, so a block is filed under a class whose lower bound it
// reaches: 1040 goes to fl 4, sl 0, which covers 1024 to 1055.
void pool_mapping_insert(size_t size, int* fl, int* sl) {
  if (size < kPoolSmallBlock) {
    *fl = 0;
    *sl = static_cast<int>(size / (kPoolSmallBlock / kPoolSecondLevels));
    return;
  }
  int f = msb(size);
  *sl = static_cast<int>((size >> (f - kSecondLevelLog2)) - kPoolSecondLevels);
  *fl = f - kFirstLevelOffset;
  if (*fl >= kPoolFirstLevels) {  // beyond the largest class: keep it in the last list
    *fl = kPoolFirstLevels - 1;
    *sl = kPoolSecondLevels - 1;
  }
}

MemoryPool* pool_init(void* area, size_t area_size) {
  if (!area || (reinterpret_cast<uintptr_t>(area) & 7u) != 0) {
    std::fputs("init_memory_pool (): mem_pool must be aligned to a word\n", stderr);
    return nullptr;
  }
  char* start = static_cast<char*>(area);
  // Headers start on multiples of 16 and are 16 bytes long, which is what aligns every payload to
  // 16; the area itself needs only 8.
  uintptr_t first = (reinterpret_cast<uintptr_t>(start) + sizeof(MemoryPool) + 15) & ~uintptr_t{15};
  uintptr_t end = (reinterpret_cast<uintptr_t>(start) + area_size) & ~uintptr_t{15};
  // area descriptor block + one free block of at least the minimum + closing block
  if (end < first || end - first < 3 * kPoolBlockHeader + round16(sizeof(PoolArea)) + kPoolMinPayload) return nullptr;
  auto* pool = static_cast<MemoryPool*>(area);
  std::memset(pool, 0, sizeof(MemoryPool));
  pool->signature = kPoolSignature;

  auto* ib = reinterpret_cast<PoolBlock*>(first);
  ib->prev_phys = nullptr;
  // The descriptor block never carries the free flag, so the first ordinary block has nothing to
  // merge with before it.
  ib->size = round16(sizeof(PoolArea));
  auto* b = next_phys(ib);
  auto* lb = reinterpret_cast<PoolBlock*>(end - kPoolBlockHeader);
  b->prev_phys = nullptr;
  b->size = static_cast<uint64_t>(reinterpret_cast<char*>(lb) - payload_of(b));
  lb->prev_phys = b;
  // Size 0 without the free flag stops forward merging at the end of the area.
  lb->size = 0;
  auto* info = reinterpret_cast<PoolArea*>(payload_of(ib));
  info->end = lb;
  info->next = nullptr;
  pool->area_head = info;
  // The big block was laid out as a used one; releasing it files it in a free list and sets the
  // previous-free flag of the closing block.
  pool_free(payload_of(b), pool);
  return pool;
}

void pool_destroy(MemoryPool* pool) {
  if (pool) pool->signature = 0;
}

// Takes the head of the first list that is sure to fit and gives the unused tail back. A size of 0
// still yields a 16-byte block; null means no pool, too large a request or no fitting block.
void* pool_malloc(size_t size, MemoryPool* pool) {
  // The limit is 2^29 - 1, so even after both roundings the request lands in fl 23, sl 0, still
  // inside the table.
  if (!pool || size > kMaxRequest / 2) return nullptr;
  size = size < kPoolMinPayload ? kPoolMinPayload : round16(size);
  int fl, sl;
  mapping_search(&size, &fl, &sl);
  if (fl >= kPoolFirstLevels) return nullptr;
  PoolBlock* b = find_suitable(pool, &fl, &sl);
  if (!b) return nullptr;
  remove_head(pool, b, fl, sl);
  PoolBlock* next = next_phys(b);
  uint64_t spare = size_of(b) - size;
  if (spare >= kPoolBlockHeader + kPoolMinPayload) {
    auto* rest = reinterpret_cast<PoolBlock*>(payload_of(b) + size);
    rest->size = (spare - kPoolBlockHeader) | kFreeFlag;
    rest->prev_phys = b;
    // The previous-free flag of next is already set, because b was free until now; only the
    // pointer has to move to the remainder.
    next->prev_phys = rest;
    insert_free(pool, rest);
    b->size = size | (b->size & kPrevFreeFlag);
  } else {
    next->size &= ~kPrevFreeFlag;
    b->size &= ~kFreeFlag;
  }
  return payload_of(b);
}

// Merges the block with free neighbours on both sides before filing it, so two free blocks never
// lie side by side. Releasing 64 bytes between free blocks of 32 and 48 gives 64 + 48 + 16 = 128,
// then 32 + 128 + 16 = 176, as each merge also gains a header.
void pool_free(void* ptr, MemoryPool* pool) {
  if (!ptr || !pool) return;
  PoolBlock* b = block_of(ptr);
  b->size |= kFreeFlag;
  links(b)->next = nullptr;
  links(b)->prev = nullptr;
  PoolBlock* next = next_phys(b);
  if (next->size & kFreeFlag) {
    extract_free(pool, next);
    b->size += size_of(next) + kPoolBlockHeader;
  }
  // prev_phys may be read only under this flag; while the previous block is in use the pointer can
  // be stale.
  if (b->size & kPrevFreeFlag) {
    PoolBlock* prev = b->prev_phys;
    extract_free(pool, prev);
    prev->size += size_of(b) + kPoolBlockHeader;
    b = prev;
  }
  insert_free(pool, b);
  next = next_phys(b);
  next->size |= kPrevFreeFlag;
  next->prev_phys = b;
}

// Resizes in place when the block or its free successor has the room, and otherwise moves the
// data. A null ptr allocates and size 0 releases. When no memory is found the result is null and
// the old block stays valid.
void* pool_realloc(void* ptr, size_t size, MemoryPool* pool) {
  if (!pool) return nullptr;
  if (!ptr) return size ? pool_malloc(size, pool) : nullptr;
  if (!size) {
    pool_free(ptr, pool);
    return nullptr;
  }
  if (size > kMaxRequest / 2) return nullptr;
  size = size < kPoolMinPayload ? kPoolMinPayload : round16(size);
  PoolBlock* b = block_of(ptr);
  PoolBlock* next = next_phys(b);
  uint64_t have = size_of(b);
  if (size <= have) {
    // A free successor is absorbed before the cut; otherwise the cut-off tail would lie next to it
    // as a second free block.
    if (next->size & kFreeFlag) {
      extract_free(pool, next);
      b->size += size_of(next) + kPoolBlockHeader;
      next = next_phys(b);
      next->size &= ~kPrevFreeFlag;
    }
    split_tail(pool, b, size, next);
    return ptr;
  }
  if ((next->size & kFreeFlag) && size <= have + size_of(next) + kPoolBlockHeader) {
    extract_free(pool, next);
    b->size += size_of(next) + kPoolBlockHeader;
    next = next_phys(b);
    next->prev_phys = b;
    next->size &= ~kPrevFreeFlag;
    split_tail(pool, b, size, next);
    return ptr;
  }
  void* fresh = pool_malloc(size, pool);
  if (!fresh) return nullptr;
  // Here size exceeds have, so just the old payload is copied and the bytes beyond it are left
  // unset.
  std::memcpy(fresh, ptr, have < size ? have : size);
  pool_free(ptr, pool);
  return fresh;
}

// Gives the rounded size, which can exceed the request: 20 bytes asked for yield at least 32.
size_t pool_block_size(const void* ptr) {
  if (!ptr) return 0;
  return size_of(reinterpret_cast<const PoolBlock*>(static_cast<const char*>(ptr) - kPoolBlockHeader));
}

// Checks in two passes: the physical chain first, counting free blocks, then the lists against
// that count. After an early return the totals cover only the blocks walked so far.
PoolStats pool_stats(const MemoryPool* pool) {
  PoolStats s{};
  s.consistent = pool && pool->signature == kPoolSignature && pool->area_head;
  if (!s.consistent) return s;
  const PoolBlock* lb = pool->area_head->end;
  const auto* ib =
      reinterpret_cast<const PoolBlock*>(reinterpret_cast<const char*>(pool->area_head) - kPoolBlockHeader);
  const PoolBlock* prev = ib;
  uint64_t listed = 0;
  for (const PoolBlock* b = next_phys(ib); b != lb; b = next_phys(b)) {
    // Stops the walk when a damaged size would leave the area or make no progress.
    if (reinterpret_cast<uintptr_t>(b) > reinterpret_cast<uintptr_t>(lb) || size_of(b) < kPoolMinPayload) {
      s.consistent = false;
      return s;
    }
    bool prev_free = (prev->size & kFreeFlag) != 0;
    if (prev_free != ((b->size & kPrevFreeFlag) != 0)) s.consistent = false;
    if (prev_free && b->prev_phys != prev) s.consistent = false;
    if (b->size & kFreeFlag) {
      if (prev_free) s.consistent = false;  // two neighbouring free blocks must have merged
      ++s.free_blocks;
      s.free_bytes += size_of(b);
      if (size_of(b) > s.largest_free) s.largest_free = size_of(b);
    } else {
      ++s.used_blocks;
      s.used_bytes += size_of(b);
    }
    prev = b;
  }
  if (((lb->size & kPrevFreeFlag) != 0) != ((prev->size & kFreeFlag) != 0)) s.consistent = false;
  for (int fl = 0; fl < kPoolFirstLevels; ++fl) {
    bool fl_bit = (pool->fl_bitmap >> fl) & 1u;
    if (fl_bit != (pool->sl_bitmap[fl] != 0)) s.consistent = false;
    for (int sl = 0; sl < kPoolSecondLevels; ++sl) {
      const PoolBlock* head = pool->free_lists[fl][sl];
      bool sl_bit = (pool->sl_bitmap[fl] >> sl) & 1u;
      if (sl_bit != (head != nullptr)) s.consistent = false;
      const PoolBlock* back = nullptr;
      for (const PoolBlock* f = head; f; f = links(f)->next) {
        int bfl, bsl;
        pool_mapping_insert(size_of(f), &bfl, &bsl);
        if (!(f->size & kFreeFlag) || bfl != fl || bsl != sl || links(f)->prev != back) {
          s.consistent = false;
          return s;
        }
        back = f;
        // More entries than free blocks means a list loops or repeats a block, so this also bounds
        // the walk.
        if (++listed > s.free_blocks) {
          s.consistent = false;
          return s;
        }
      }
    }
  }
  if (listed != s.free_blocks) s.consistent = false;
  return s;
}
