// Benchmarks of the interpreter's memory pool and canonical command buffer. Each measures the
// library's routine and an outside reference in the same run and reports their ratio
// (library time / reference time: below 1 the library is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "canon.h"
#include "mk_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

// A fixed mixed workload: allocate blocks of 16 to 512 bytes, free them in shuffled order.
struct Workload {
  // The generator has a fixed seed, so each run of the program gets the same sizes and the same
  // release order.
  explicit Workload(size_t n) : sizes(n), order(n) {
    std::mt19937 rng(7);
    for (size_t i = 0; i < n; ++i) {
      // The remainder lies in 0 to 496, so a draw of 0 gives 16 bytes and 496 gives the upper
      // limit of 512.
      sizes[i] = 16 + rng() % 497;
      order[i] = i;
    }
    // The shuffle only permutes the indices 0 to n - 1, so walking order later releases each block
    // exactly once.
    std::shuffle(order.begin(), order.end(), rng);
  }
  std::vector<size_t> sizes;
  std::vector<size_t> order;
};

constexpr size_t kBlocks = 4096;
// Built on the first call and shared afterwards. The run functions fetch it before reading the
// clock, which keeps its construction out of their times.
const Workload& workload() {
  static const Workload w(kBlocks);
  return w;
}

// area must stay declared ahead of pool: members are initialised in declaration order, and
// pool_init needs the allocated area.
struct PoolHolder {
  PoolHolder() : area(std::aligned_alloc(16, kPoolDefaultSize)), pool(pool_init(area, kPoolDefaultSize)) {}
  ~PoolHolder() { std::free(area); }
  void* area;
  MemoryPool* pool;
};

// Returns the nanoseconds for kBlocks allocations and as many releases. ptrs must already hold
// kBlocks entries, and no block of the round is left allocated at the end.
double run_pool(MemoryPool* pool, std::vector<void*>& ptrs) {
  const Workload& w = workload();
  auto t0 = Clock::now();
  for (size_t i = 0; i < kBlocks; ++i) ptrs[i] = pool_malloc(w.sizes[i], pool);
  for (size_t i : w.order) pool_free(ptrs[i], pool);
  // Makes the compiler treat memory as used, so pending writes count as needed before the second
  // clock reading.
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// Mirrors run_pool step by step, with the same sizes and release order, so the two times differ
// only by the allocator.
double run_malloc(std::vector<void*>& ptrs) {
  const Workload& w = workload();
  auto t0 = Clock::now();
  for (size_t i = 0; i < kBlocks; ++i) ptrs[i] = std::malloc(w.sizes[i]);
  for (size_t i : w.order) std::free(ptrs[i]);
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// Both allocators run in each iteration, so the framework's own time covers the pair. The separate
// sums behind the counters tell them apart.
void BM_PoolAllocFreeVsMalloc(benchmark::State& state) {
  PoolHolder holder;
  std::vector<void*> ptrs(kBlocks);
  double pool_ns = 0, malloc_ns = 0;
  for (auto _ : state) {
    pool_ns += run_pool(holder.pool, ptrs);
    malloc_ns += run_malloc(ptrs);
  }
  // Each iteration does 4096 allocations and 4096 releases per allocator, which makes 8192
  // operations.
  const double ops = static_cast<double>(state.iterations()) * kBlocks * 2;
  state.counters["pool_ns_per_op"] = pool_ns / ops;
  state.counters["malloc_ns_per_op"] = malloc_ns / ops;
  state.counters["ratio_pool_to_malloc"] = pool_ns / malloc_ns;
}
BENCHMARK(BM_PoolAllocFreeVsMalloc);

constexpr uint64_t kWords = 1 << 20;

double run_canon(CanonState* cs) {
  // The reset comes before the clock starts, so only the appends are timed.
  canon_buffer_reset_with(kWords, kWords * 4);
  auto t0 = Clock::now();
  for (uint64_t i = 0; i < kWords; ++i) canon_append_word(cs, static_cast<uint32_t>(i));
  benchmark::DoNotOptimize(canon_buffer()->words);
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

double run_vector() {
  std::vector<uint32_t> v;
  // Reserving up front means that no push_back has to reallocate inside the timed loop.
  v.reserve(kWords);
  auto t0 = Clock::now();
  for (uint64_t i = 0; i < kWords; ++i) v.push_back(static_cast<uint32_t>(i));
  benchmark::DoNotOptimize(v.data());
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

void BM_CanonAppendVsVector(benchmark::State& state) {
  canon_buffer_create();
  CanonState* cs = canon_state_create();
  double canon_ns = 0, vector_ns = 0;
  for (auto _ : state) {
    canon_ns += run_canon(cs);
    vector_ns += run_vector();
  }
  const double words = static_cast<double>(state.iterations()) * kWords;
  state.counters["canon_words_per_s"] = words / (canon_ns * 1e-9);
  state.counters["vector_words_per_s"] = words / (vector_ns * 1e-9);
  state.counters["ratio_canon_to_vector"] = canon_ns / vector_ns;
  canon_state_destroy(cs);
  canon_release_buffers();
}
BENCHMARK(BM_CanonAppendVsVector);

// Whole commands: straight feeds through the emitter (8 words each), as a compile writes them.
void BM_CanonStraightFeedWords(benchmark::State& state) {
  canon_buffer_create();
  CanonState* cs = canon_state_create();
  canon_configure_restart(cs, 0, 0);
  uint64_t words = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Resetting in each iteration makes count below cover that iteration alone. At 8 words per
    // feed, 100,000 feeds give 800,000 words, under the 1,048,576 passed here.
    canon_buffer_reset_with(kWords, kWords * 4);
    state.ResumeTiming();
    for (int i = 0; i < 100000; ++i) canon_straight_feed(cs, i * 0.001, 1.5, -2.25, 0, 0, 0);
    words += canon_buffer()->count;
  }
  // kIsRate divides the total by the measured time, which leaves out the paused resets.
  state.counters["words_per_s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
  canon_state_destroy(cs);
  canon_release_buffers();
}
BENCHMARK(BM_CanonStraightFeedWords);

}  // namespace

BENCHMARK_MAIN();
