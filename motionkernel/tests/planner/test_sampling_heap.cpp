// The sampling path takes no heap memory once the handle is committed and the stream loaded:
// the library's own malloc, calloc and realloc calls are counted through the linker's symbol
// wrapping of this test executable.
#include <atomic>
#include <cstddef>

#include "run_fixture.h"

namespace {
std::atomic<long> sampling_heap_calls{0};
}  // namespace

extern "C" {
void* __real_malloc(std::size_t);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);
void* __wrap_malloc(std::size_t n) {
  ++sampling_heap_calls;
  return __real_malloc(n);
}
void* __wrap_calloc(std::size_t n, std::size_t size) {
  ++sampling_heap_calls;
  return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, std::size_t n) {
  ++sampling_heap_calls;
  return __real_realloc(p, n);
}
}

TEST_F(RunFixture, SamplingTakesNoHeapMemory) {
  // A small buffer, so that the pump converts and plans while the motion runs.
  commit(40);
  const long at_commit = sampling_heap_calls.load();
  EXPECT_GT(at_commit, 0) << "the counter sees the library's own calls";
  Stream s;
  s.init().feed(3000).cmd(8, {3, 100, 100});  // blending with a tolerance
  for (int i = 1; i <= 300; ++i) s.line(i * 0.5, (i % 2) * 0.5, 0, i);
  s.cmd(22, {1600000, 0, 1550000, 0, 1, 0, 0, 0, 0}, 301);  // a half circle back to the X axis
  s.cmd(15, {100}, 302).cmd(36, {}, 303).rapid(0, 0, 5, 304).end(305);
  ASSERT_EQ(load(s), 0);
  const long at_load = sampling_heap_calls.load();
  ASSERT_EQ(start(), 0);
  int result = 1, calls = 0;
  double joint[6] = {}, tcp[3] = {}, speed = 0;
  for (; result == 1 && calls < 500000; ++calls) {
    result = VelmoraCncUpdate(h, 0, nullptr, nullptr, nullptr, nullptr, joint, nullptr, nullptr, tcp, &speed);
    VelmoraCncSendCmd(h, 5, nullptr, 0);
  }
  EXPECT_EQ(sampling_heap_calls.load() - at_load, 0) << "heap calls during " << calls << " update steps";
  ASSERT_EQ(result, 0) << error_record()[0];
  EXPECT_NEAR(joint[2], 5000.0, 1e-6);
  EXPECT_GT(calls, 1000);
}
