// Library frame: load and unload, loading without a compiler, and the list of handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler.h"
#include "mk_compiler.h"
#include "mk_handles.h"
#include "mk_library.h"
#include "mk_pool.h"

namespace {

// Numbers of the released handles, in the order their callbacks ran. It is global because a
// release callback receives nothing but the node, and it outlives each test, so a test clears it
// before the unload it wants to observe.
std::vector<int> g_released;

// The node has to stay the first member: release_test_handle casts the node's address straight
// back to the whole struct, which works only while both share one address.
struct TestHandle {
  HandleListNode node;
  int number;
};

// The callback owns the handle and deletes it, so a test must not delete or read a handle after
// the unload. The number is recorded first because it is gone after the delete.
void release_test_handle(HandleListNode* node) {
  auto* h = reinterpret_cast<TestHandle*>(node);
  g_released.push_back(h->number);
  delete h;
}

class Frame : public ::testing::Test {
 protected:
  void TearDown() override {
    library_load(nullptr);  // every test leaves a normally loaded library behind
    ASSERT_NE(library_compiler(), nullptr);
  }
};

// States what the C entry points answer while the library has no compiler. Output variables are
// preset to nonzero values such as 9, 7 or 'x', so a zero afterwards shows that the call wrote it.
void expect_no_compiler() {
  EXPECT_EQ(library_compiler(), nullptr);
  EXPECT_EQ(VelmoraCncCompilerWriteCanonCmdBufferToFile("/tmp/never-written.bin"), -1);
  EXPECT_EQ(VelmoraCncCompilerSetParameter("g92_persistent", 1, "1"), 1);
  double v;
  EXPECT_EQ(VelmoraCncCompilerGetGcodeParameter(1, &v), -1);
  EXPECT_EQ(VelmoraCncCompilerGetExternalDataCmdCount(), -1);
  const double values[20] = {};
  EXPECT_EQ(VelmoraCncCompilerAddRuntimeDataInfo(1, 59, values), -1);
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParametersIterator(), nullptr);
  EXPECT_EQ(VelmoraCncCompilerAbortCompilation(), -1);
  uint64_t count = 7;
  EXPECT_EQ(VelmoraCncCompilerGetCanonCmdBuffer(&count), nullptr);
  EXPECT_EQ(count, 0u);
  // Result readers answer 0 (or "none") and write zeros.
  int32_t code = 9, line = 9, line_in_file = 9;
  char name[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(VelmoraCncCompilerGetErrorInfo(&code, &line), 0);
  EXPECT_EQ(code + line, 0);
  code = line = 9;
  EXPECT_EQ(VelmoraCncCompilerGetErrorInfoEvo(&code, &line, &line_in_file, sizeof(name), name), 0);
  EXPECT_EQ(code + line + line_in_file, 0);
  // All four bytes are compared, not just a string up to its first NUL, so the reader has to clear
  // the full size it was given.
  EXPECT_EQ(std::string(name, sizeof(name)), std::string(4, '\0'));
  EXPECT_EQ(VelmoraCncCompilerGetEndLineNumber(&line), 0);
  uint32_t id = 9;
  EXPECT_EQ(VelmoraCncCompilerGetFirstCommandId(&id), 0);
  EXPECT_EQ(line + static_cast<int32_t>(id), 0);
  double target[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(VelmoraCncCompilerGetLastTargetPosition(target), 0);
  for (double t : target) EXPECT_EQ(t, 0.0);
  std::fill(name, name + 4, 'x');
  // Unlike the readers above, this one answers 1 without a compiler, yet it still clears the
  // buffer.
  EXPECT_EQ(VelmoraCncCompilerGetUserCompileTimeErrorMessage(sizeof(name), name), 1);
  EXPECT_EQ(std::string(name, sizeof(name)), std::string(4, '\0'));
  EXPECT_EQ(VelmoraCncCompilerGetCanonLayerErrorCode(), 0);
}

TEST_F(Frame, HandlesAreReleasedInCreationOrderAtUnload) {
  g_released.clear();
  auto* a = new TestHandle{{nullptr, nullptr, release_test_handle}, 1};
  auto* b = new TestHandle{{nullptr, nullptr, release_test_handle}, 2};
  ASSERT_TRUE(library_handle_list_append(&a->node));
  ASSERT_TRUE(library_handle_list_append(&b->node));
  HandleListNode* head = library_handle_list(false);
  ASSERT_NE(head, nullptr);
  // The head is a node of its own: its next is the oldest handle and its prev the newest. The
  // count of 2 leaves it out.
  EXPECT_EQ(head->next, &a->node);
  EXPECT_EQ(a->node.next, &b->node);
  EXPECT_EQ(head->prev, &b->node);
  EXPECT_TRUE(library_handle_list_contains(&b->node));
  EXPECT_EQ(library_handle_list_count(), 2u);
  library_unload();
  EXPECT_EQ(g_released, (std::vector<int>{1, 2}));
  EXPECT_EQ(library_handle_list(false), nullptr);
  EXPECT_EQ(get_library_state(), nullptr);
}

TEST_F(Frame, UnloadWithoutHandlesLeavesNoListBehind) {
  library_unload();
  EXPECT_EQ(library_handle_list(false), nullptr);
  ASSERT_TRUE(library_load(nullptr));
  // A fresh load makes no list either; asked with false, the call answers null until a handle has
  // been appended.
  EXPECT_EQ(library_handle_list(false), nullptr);
}

TEST_F(Frame, NoPoolMeansNoCompilerButHandlesStillWork) {
  LibraryLoadOptions options{};
  options.area_alloc = [](size_t) -> void* { return nullptr; };
  // The load reports failure but keeps the library state, which is why a handle can still be
  // appended and released below.
  EXPECT_FALSE(library_load(&options));
  EXPECT_NE(get_library_state(), nullptr);
  expect_no_compiler();
  auto* h = new TestHandle{{nullptr, nullptr, release_test_handle}, 3};
  EXPECT_TRUE(library_handle_list_append(&h->node));
  g_released.clear();
  library_unload();
  EXPECT_EQ(g_released, std::vector<int>{3});
}

TEST_F(Frame, AreaNotAlignedToAWordIsRefused) {
  LibraryLoadOptions options{};
  // malloc returns memory aligned for every basic type, so adding 4 gives an address that is not a
  // multiple of 8. The 8 extra bytes keep the shifted area inside the allocation, and area_free
  // must take the 4 off again to hand free the original pointer.
  options.area_alloc = [](size_t size) -> void* { return static_cast<char*>(std::malloc(size + 8)) + 4; };
  options.area_free = [](void* p) { std::free(static_cast<char*>(p) - 4); };
  testing::internal::CaptureStderr();
  EXPECT_FALSE(library_load(&options));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "init_memory_pool (): mem_pool must be aligned to a word\n");
  expect_no_compiler();
}

TEST_F(Frame, PoolTooSmallForTheInterpreterReleasesWhatWasMade) {
  LibraryLoadOptions options{};
  options.pool_size = 1 << 20;
  EXPECT_FALSE(library_load(&options));
  expect_no_compiler();
}

TEST_F(Frame, LoadBuildsTheRecords) {
  ASSERT_TRUE(library_load(nullptr));
  CompilerContext* cc = library_compiler();
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(cc->leading_word, 0u);
  InterpreterState* st = cc->interpreter;
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->compiler, cc);
  EXPECT_EQ(st->pool, get_library_state()->pool);
  EXPECT_EQ(get_library_state()->pool->signature, kPoolSignature);
  ASSERT_NE(st->queue, nullptr);
  EXPECT_EQ(st->queue->capacity, 100u);
  EXPECT_EQ(st->queue->count, 0);
  EXPECT_EQ(st->canon->runtime_data_count, 0u);
  // Parameter 5000 starts as NaN rather than 0. NaN is unequal even to itself, so an ordinary
  // comparison could not check this.
  EXPECT_TRUE(std::isnan(st->parameters[5000]));
  EXPECT_EQ(st->settings.ngy_key_enabled, 0);
  EXPECT_STREQ(VelmoraCncCompilerGetVersion(), "0.3.11.1");
}

}  // namespace
