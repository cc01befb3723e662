// Runtime data: requests that stop a compile, answers that replace the command by padding in
// the next compile, program blocks and the table limit, through the library's exports.
#include <cmath>
#include <string>
#include <vector>

#include "canon_test_support.h"
#include "compiler.h"
#include "mk_compiler.h"
#include "mk_library.h"

namespace {

class RuntimeData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_compiler());
    st = library_compiler()->interpreter;
    cs = st->canon;
    canon_release_buffers();
    ASSERT_EQ(canon_buffer_create(), 0);
    canon_state_reset(cs);
    cs->settings.block_size = 94;
    interp_bind_canon(st, nullptr);
    ASSERT_EQ(VelmoraCncCompilerSetParameter("enable_external_data_handling", 1, "1"), 0);
  }
  void TearDown() override {
    VelmoraCncCompilerSetParameter("enable_external_data_handling", 1, "0");
    cs->settings.block_size = 49;
    cs->settings.autoremove_runtime_data = 0;
    st->runtime_data_wait = 0;
    canon_state_reset(cs);
    canon_release_buffers();
  }

  // One compile of a small program: a few moves, a user message that needs an answer on line 3,
  // and more moves after it. Returns -1 when it stopped for runtime data, else 0.
  // As the host does: the compiler is initialised (canon state reset), every answer known so far
  // is added, and the program is compiled from the start.
  struct Answer {
    uint32_t id, code;
    double values[20];
  };
  int compile(const std::vector<Answer>& answers = {}) {
    canon_state_reset(cs);
    for (const auto& a : answers) EXPECT_EQ(VelmoraCncCompilerAddRuntimeDataInfo(a.id, a.code, a.values), 0);
    canon_buffer_reset();
    st->runtime_data_wait = 0;
    canon_configure_restart(cs, 0, 0);
    canon_begin_main_line(cs, 1);
    canon_set_feed_rate(cs, 500);
    canon_straight_feed(cs, 1, 2, 3, 0, 0, 0);
    canon_begin_main_line(cs, 2);
    canon_straight_feed(cs, 4, 5, 6, 0, 0, 0);
    canon_begin_main_line(cs, 3);
    canon_user_message(cs, "Insert part", 3, 0);
    if (st->runtime_data_wait) return -1;
    canon_begin_main_line(cs, 4);
    canon_straight_traverse(cs, 0, 0, 10, 0, 0, 0);
    canon_program_end(cs);
    return 0;
  }

  InterpreterState* st = nullptr;
  CanonState* cs = nullptr;
};

TEST_F(RuntimeData, RequestThenAnswerKeepsWordOffsetsOfTheProgramBlocks) {
  ASSERT_EQ(compile(), -1);
  uint32_t id = 0, code = 0, line = 0, block = 0;
  ASSERT_EQ(VelmoraCncCompilerGetExternalDataRequestInfo(&id, &code, &line, &block), 0);
  EXPECT_EQ(id, 3u * 32 + 1);
  EXPECT_EQ(code, static_cast<uint32_t>(CANON_CMD_USER_MESSAGE_INSTRUCTION));
  EXPECT_EQ(line, 3u);
  const auto first = buffer_words();
  uint64_t message_at = 0;
  for (const auto& c : decode_stream(first.data(), first.size()))
    if (c.code == CANON_CMD_USER_MESSAGE_INSTRUCTION) message_at = c.offset;
  ASSERT_GT(message_at, 0u);
  EXPECT_EQ(block, (message_at + 5 + 93) / 94 - 1) << "the block that holds the command's last word";
  const uint64_t next = (message_at + 5 + 93) / 94 * 94;
  EXPECT_EQ(first.size(), next) << "the written request closes its program block";
  EXPECT_EQ(VelmoraCncCompilerGetExternalDataCmdCount(), 1);

  // The host answers and compiles again from the start.
  ASSERT_EQ(compile({{id, code, {2}}}), 0);
  const auto second = buffer_words();
  ASSERT_GT(second.size(), first.size());
  for (uint64_t i = 0; i < message_at; ++i) ASSERT_EQ(second[i], first[i]) << "word " << i;
  for (uint64_t i = message_at; i < message_at + 5; ++i) EXPECT_EQ(second[i], 0u) << "answered command is padding";
  for (uint64_t i = message_at + 5; i < next; ++i) EXPECT_EQ(second[i], 0u);
  EXPECT_EQ(second[next] & 0xFF, static_cast<uint32_t>(CANON_CMD_STRAIGHT_TRAVERSE))
      << "next block starts the program again";
  EXPECT_EQ(second[next + 1], 4u * 32 + 1);
  EXPECT_DOUBLE_EQ(st->parameters[5730], 2.0) << "the answer reaches the program's parameters";
  EXPECT_DOUBLE_EQ(st->parameters[5721], 2.0);
  EXPECT_EQ(st->runtime_data_wait, 0);
}

TEST_F(RuntimeData, WrittenRequestClosesItsBlockAndNamesIt) {
  // a 5-word command written at word offset 100 with blocks of 94 words
  canon_configure_restart(cs, 0, 0);
  canon_buffer_reset();
  for (int i = 0; i < 100; ++i) canon_append_word(cs, 0);
  canon_begin_main_line(cs, 9);
  canon_wait_input(cs, 2, 1, 5.0);
  EXPECT_EQ(cs->request.block, 1u);
  EXPECT_EQ(canon_buffer()->count, 188u);
  EXPECT_EQ(st->runtime_data_wait, 1);
  // a second data-needing command while one is pending is written but does not replace it
  canon_read_input_group(cs, 1);
  EXPECT_EQ(cs->request.code, static_cast<uint32_t>(CANON_CMD_WAIT_INPUT));
  EXPECT_EQ(canon_buffer()->count, 282u);
}

TEST_F(RuntimeData, HandlingOffWritesWithoutPaddingOrRequest) {
  VelmoraCncCompilerSetParameter("enable_external_data_handling", 1, "0");
  canon_configure_restart(cs, 0, 0);
  canon_buffer_reset();
  canon_read_input_group(cs, 1);
  EXPECT_EQ(canon_buffer()->count, 3u);
  EXPECT_EQ(cs->request.pending, 0);
  uint32_t id = 77;
  EXPECT_EQ(VelmoraCncCompilerGetExternalDataRequestInfo(&id, nullptr, &id, nullptr), -1);
  EXPECT_EQ(id, 77u) << "nothing written with handling off";
}

TEST_F(RuntimeData, NoPendingRequestGivesZeros) {
  ASSERT_EQ(compile(), -1);
  cs->request.pending = 0;  // code recorded, nothing pending
  uint32_t id = 9, code = 9, line = 9, block = 9;
  EXPECT_EQ(VelmoraCncCompilerGetExternalDataRequestInfo(&id, &code, &line, &block), -1);
  EXPECT_EQ(id + code + line + block, 0u);
}

TEST_F(RuntimeData, TableHoldsTenThousandAnswers) {
  const double v[20] = {};
  for (uint32_t i = 0; i < kRuntimeDataCapacity; ++i) ASSERT_EQ(VelmoraCncCompilerAddRuntimeDataInfo(i + 1, 59, v), 0);
  EXPECT_EQ(VelmoraCncCompilerAddRuntimeDataInfo(1, 59, v), -1);
  EXPECT_EQ(cs->runtime_data_count, kRuntimeDataCapacity);
}

TEST_F(RuntimeData, AutoremoveDropsAnswersFromTheFirstCommandOnOnce) {
  const double v[20] = {};
  for (uint32_t id : {33u, 65u, 97u, 129u}) VelmoraCncCompilerAddRuntimeDataInfo(id, 59, v);
  ASSERT_EQ(VelmoraCncCompilerSetAutoremoveRuntimeData(1), 0);
  canon_configure_restart(cs, 0, 97);  // restart from command 97
  canon_begin_main_line(cs, 3);
  canon_dwell(cs, 1);  // id 97 starts the output
  ASSERT_EQ(cs->first_id, 97u);
  ASSERT_EQ(cs->runtime_data_count, 2u);
  EXPECT_EQ(cs->runtime_data[0].id, 33u);
  EXPECT_EQ(cs->runtime_data[1].id, 65u);
  EXPECT_EQ(cs->settings.autoremove_runtime_data, 0);
}

}  // namespace
