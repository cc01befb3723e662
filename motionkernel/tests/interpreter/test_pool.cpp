// Memory pool: sizes, alignment, merging, reallocation, exhaustion and a randomised run
// against a shadow model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "mk_pool.h"

namespace {

// Tests the memory pool on heap areas that PoolArea owns and releases, so a pool must not be used
// after its area is gone. The fixture lays out a fresh 1 MiB pool for each of its tests and keeps
// the starting statistics as a baseline. Tests that free all their blocks expect a single free
// block again, which shows that neighbours were merged and nothing leaked. The last test replays a
// seeded random mix of calls and compares the payloads with a map of what should be there.
struct PoolArea {
  // std::aligned_alloc expects a size that is a multiple of the alignment; 1 << 20 and 1 << 16
  // both are.
  explicit PoolArea(size_t size) : size(size), area(static_cast<char*>(std::aligned_alloc(16, size))) {}
  ~PoolArea() { std::free(area); }
  size_t size;
  char* area;
};

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = pool_init(mem.area, mem.size);
    ASSERT_NE(pool, nullptr);
    initial = pool_stats(pool);
    ASSERT_TRUE(initial.consistent);
    ASSERT_EQ(initial.free_blocks, 1u);
  }
  PoolArea mem{1 << 20};
  MemoryPool* pool = nullptr;
  PoolStats initial{};
};

TEST_F(Pool, SizesAndAlignment) {
  void* one = pool_malloc(1, pool);
  void* sixteen = pool_malloc(16, pool);
  // A request for zero bytes still yields a real block of the minimum size, which has to be freed
  // like the others.
  void* zero = pool_malloc(0, pool);
  void* odd = pool_malloc(130, pool);
  ASSERT_TRUE(one && sixteen && zero && odd);
  for (void* p : {one, sixteen, zero, odd}) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(pool_block_size(one), 16u);
  EXPECT_EQ(pool_block_size(sixteen), 16u);
  EXPECT_EQ(pool_block_size(zero), 16u);
  // 130 rounded up to a multiple of 16 is 144; the block may be larger.
  EXPECT_GE(pool_block_size(odd), 144u);
  // Blocks cut one after the other from a fresh pool are adjacent: 16 bytes of payload plus a
  // 16-byte header make 32.
  EXPECT_EQ(static_cast<char*>(sixteen) - static_cast<char*>(one), 32) << "payload 16 bytes after its header";
}

TEST_F(Pool, SizeClasses) {
  int fl, sl;
  // Below 128 the second index moves in steps of 4 bytes: 112 / 4 = 28. From 128 on, each power of
  // two opens a new first index, split into 32 steps. 4224 lies above 4096 = 2^12, five powers
  // past 128, which gives 6; its steps are 128 bytes wide, so the remaining 128 give 1.
  pool_mapping_insert(112, &fl, &sl);
  EXPECT_EQ(fl, 0);
  EXPECT_EQ(sl, 28);
  pool_mapping_insert(128, &fl, &sl);
  EXPECT_EQ(fl, 1);
  EXPECT_EQ(sl, 0);
  pool_mapping_insert(4096 + 128, &fl, &sl);
  EXPECT_EQ(fl, 6);
  EXPECT_EQ(sl, 1);
}

TEST_F(Pool, NeighboursMergeInEitherOrderAndEverythingReturns) {
  // Freeing a first makes b merge with the block before it; freeing b first makes a merge with the
  // block after it.
  for (int order = 0; order < 2; ++order) {
    void* a = pool_malloc(64, pool);
    void* b = pool_malloc(64, pool);
    // Without the guard, a and b would also merge with the free rest of the area and leave one
    // block instead of two.
    void* guard = pool_malloc(64, pool);
    if (order == 0) {
      pool_free(a, pool);
      pool_free(b, pool);
    } else {
      pool_free(b, pool);
      pool_free(a, pool);
    }
    PoolStats s = pool_stats(pool);
    EXPECT_TRUE(s.consistent);
    EXPECT_EQ(s.free_blocks, 2u) << "a and b merged into one block before the guard";
    pool_free(guard, pool);
    s = pool_stats(pool);
    EXPECT_EQ(s.free_blocks, 1u);
    EXPECT_EQ(s.largest_free, initial.largest_free) << "one free block of the whole area again";
  }
}

TEST_F(Pool, ReallocShrinksInPlaceGrowsIntoFreeNeighbourAndMovesOtherwise) {
  char* p = static_cast<char*>(pool_malloc(256, pool));
  std::memset(p, 0x5A, 256);
  EXPECT_EQ(pool_realloc(p, 100, pool), p);
  EXPECT_EQ(pool_realloc(p, 1000, pool), p) << "the free rest of the area follows";
  // Sits behind p, so growing to 4000 cannot happen in place.
  void* blocker = pool_malloc(32, pool);
  char* moved = static_cast<char*>(pool_realloc(p, 4000, pool));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, p);
  // Only the first 100 bytes are sure to survive, since the block was shrunk to 100 before it
  // grew.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i], 0x5A);
  EXPECT_EQ(pool_realloc(nullptr, 0, pool), nullptr);
  // Size 0 frees the block; the single free block at the end depends on it.
  EXPECT_EQ(pool_realloc(moved, 0, pool), nullptr);
  pool_free(blocker, pool);
  PoolStats s = pool_stats(pool);
  EXPECT_TRUE(s.consistent);
  EXPECT_EQ(s.free_blocks, 1u);
}

TEST_F(Pool, ExhaustionGivesNullAndTheOldBlockStays) {
  std::vector<void*> blocks;
  while (void* p = pool_malloc(4096, pool)) blocks.push_back(p);
  // 1 MiB holds 256 blocks of 4096 bytes before headers are counted.
  EXPECT_GT(blocks.size(), 200u);
  EXPECT_EQ(pool_malloc(1 << 20, pool), nullptr);
  EXPECT_EQ(pool_realloc(blocks[0], 1 << 19, pool), nullptr);
  pool_free(blocks[0], pool);  // still a valid block after the failed reallocation
  for (size_t i = 1; i < blocks.size(); ++i) pool_free(blocks[i], pool);
  PoolStats s = pool_stats(pool);
  EXPECT_TRUE(s.consistent);
  EXPECT_EQ(s.free_blocks, 1u);
  // All memory is free again here, so the refusal comes from the size alone.
  EXPECT_EQ(pool_malloc(size_t{1} << 40, pool), nullptr);
}

TEST(PoolInit, AFreshAreaIsAlwaysLaidOutAnew) {
  PoolArea mem(1 << 16);
  // A non-zero fill shows that the layout does not depend on cleared memory.
  std::memset(mem.area, 0xEE, mem.size);
  uint32_t sig = kPoolSignature;
  std::memcpy(mem.area, &sig, sizeof(sig));  // leftover that looks like a pool
  MemoryPool* pool = pool_init(mem.area, mem.size);
  ASSERT_NE(pool, nullptr);
  PoolStats s = pool_stats(pool);
  EXPECT_TRUE(s.consistent);
  EXPECT_EQ(s.free_blocks, 1u);
  EXPECT_NE(pool_malloc(1000, pool), nullptr);
  EXPECT_EQ(pool_init(mem.area + 4, mem.size - 4), nullptr) << "an area not aligned to 8 bytes";
  EXPECT_EQ(pool_init(mem.area, 64), nullptr) << "too small";
}

TEST_F(Pool, RandomisedAgainstShadowModel) {
  // The fixed seed makes a failing step repeatable.
  std::mt19937 rng(20240521);
  struct Shadow {
    size_t size;
    uint8_t fill;
  };
  std::map<char*, Shadow> live;
  auto check = [&](char* p, const Shadow& s) {
    for (size_t i = 0; i < s.size; ++i)
      if (static_cast<uint8_t>(p[i]) != s.fill) return false;
    return true;
  };
  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    // About one request in four may reach 19999 bytes, the others stay below 300; zero occurs in
    // both ranges.
    const size_t size = (rng() % 4 == 0) ? rng() % 20000 : rng() % 300;
    // 0 to 4 allocate, 5 to 7 free and 8 or 9 reallocate. An empty map forces an allocation,
    // because the other branch takes a remainder by its size.
    if (op < 5 || live.empty()) {
      char* p = static_cast<char*>(pool_malloc(size, pool));
      if (!p) continue;  // exhausted: allowed, the model stays as it is
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
      ASSERT_GE(pool_block_size(p), size);
      const uint8_t fill = static_cast<uint8_t>(rng());
      std::memset(p, fill, size);
      ASSERT_TRUE(live.emplace(p, Shadow{size, fill}).second) << "two live blocks at one address";
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ASSERT_TRUE(check(it->first, it->second)) << "payload overwritten at step " << step;
      if (op < 8) {
        pool_free(it->first, pool);
        live.erase(it);
      } else {
        // Copied because erasing the entry invalidates the iterator before the old size and fill
        // are needed.
        Shadow s = it->second;
        char* p = static_cast<char*>(pool_realloc(it->first, size, pool));
        if (size == 0) {
          ASSERT_EQ(p, nullptr);
          live.erase(it);
          continue;
        }
        if (!p) continue;  // old block kept
        live.erase(it);
        const size_t kept = std::min(s.size, size);
        for (size_t i = 0; i < kept; ++i) ASSERT_EQ(static_cast<uint8_t>(p[i]), s.fill);
        // Refills the whole block, so bytes gained by growing also carry the fill that later
        // checks expect.
        std::memset(p, s.fill, size);
        ASSERT_TRUE(live.emplace(p, Shadow{size, s.fill}).second);
      }
    }
    if (step % 1000 == 0) {
      ASSERT_TRUE(pool_stats(pool).consistent) << "step " << step;
    }
  }
  for (auto& [p, s] : live) {
    ASSERT_TRUE(check(p, s));
    pool_free(p, pool);
  }
  PoolStats s = pool_stats(pool);
  EXPECT_TRUE(s.consistent);
  EXPECT_EQ(s.free_blocks, 1u);
  EXPECT_EQ(s.largest_free, initial.largest_free);
}

}  // namespace
