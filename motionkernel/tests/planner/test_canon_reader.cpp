// Canonical stream reader: lengths of every kind of command, self-counted commands, commands cut
// across arrays and streams that must be refused.
#include <gtest/gtest.h>

#include <vector>

#include "interp_run.h"

namespace {

struct Reader {
  CanonStreamReader r{};
  std::vector<uint32_t> words;
  Reader() { canon_reader_reset(&r); }
  void load(std::vector<uint32_t> w) {
    words = std::move(w);
    canon_reader_attach(&r, words.data(), static_cast<uint32_t>(words.size()));
  }
  int next(CanonCmdView* v) { return canon_reader_next(&r, v); }
};

constexpr uint32_t kInit = 1, kId = 0x20;

}  // namespace

TEST(CanonReader, ArgumentCountsByCodeAndVersion) {
  struct Case {
    uint32_t version, code;
    std::vector<uint32_t> args;  // enough words for the longest reading
    int expected;
  };
  const std::vector<Case> cases = {
      {9, 3, {}, 7},      {2, 3, {}, 6},      {9, 28, {}, 9}, {2, 28, {}, 1}, {9, 8, {}, 3},   {2, 27, {}, 1},
      {9, 29, {}, 2},     {9, 48, {}, 3},     {2, 48, {}, 2}, {9, 22, {}, 9}, {9, 71, {}, 13}, {9, 24, {}, 7},
      {9, 45, {}, 0},     {9, 72, {}, 0},     {9, 10, {}, 1}, {9, 67, {}, 2}, {9, 31, {}, 3},  {9, 62, {0}, 1},
      {9, 62, {1}, 1},    {9, 62, {2}, 13},    // RTCP: mode word decides
      {9, 61, {5, 4}, 6}, {9, 61, {5, 0}, 2},  // PLC call: n + 2
      {9, 47, {3}, 3},                         // self-counted, itself included
  };
  for (const Case& c : cases) {
    Reader rd;
    std::vector<uint32_t> w = {kInit, kId, 1, c.version};
    if (c.version < 5) w = {kInit, 1, c.version, c.version};  // the version byte is read from the fourth word
    const size_t start = w.size();
    w.push_back(7u << 8 | c.code);
    if (c.version >= 5) w.push_back(0x44);
    for (uint32_t a : c.args) w.push_back(a);
    while (w.size() < start + 20) w.push_back(0);
    rd.load(w);
    CanonCmdView v{};
    ASSERT_EQ(rd.next(&v), 0);
    if (c.version < 5) rd.r.position = static_cast<uint32_t>(start);  // the old INIT_CANON is three words long
    ASSERT_EQ(rd.next(&v), 0) << "code " << c.code;
    EXPECT_EQ(v.code, static_cast<int32_t>(c.code));
    EXPECT_EQ(v.argument_count, c.expected) << "code " << c.code << " version " << c.version;
    const uint32_t lead = c.version >= 5 ? 2 : 1;
    EXPECT_EQ(rd.r.position, start + lead + c.expected) << "code " << c.code;
  }
}

TEST(CanonReader, VersionNineStreamWithFiller) {
  Reader rd;
  rd.load({kInit, kId, 1, 9, 0, 3u << 8 | 23, 0x61, 1, 2, 3, 4, 5, 6, 4u << 8 | 45, 0x62});
  CanonCmdView v{};
  ASSERT_EQ(rd.next(&v), 0);
  EXPECT_EQ(v.code, 1);
  EXPECT_EQ(v.id, kId);
  EXPECT_EQ(rd.r.stream_version, 9);
  ASSERT_EQ(rd.next(&v), 0);  // the filler: one word, no id, line 0
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.line, 0);
  EXPECT_EQ(v.argument_count, 0);
  ASSERT_EQ(rd.next(&v), 0);
  EXPECT_EQ(v.code, 23);
  EXPECT_EQ(v.line, 3);
  EXPECT_EQ(v.id, 0x61u);
  ASSERT_EQ(v.argument_count, 6);
  EXPECT_EQ(v.arguments[5], 6);
  ASSERT_EQ(rd.next(&v), 0);
  EXPECT_EQ(v.code, 45);
  EXPECT_EQ(rd.next(&v), 1);
}

TEST(CanonReader, CommandCutAcrossArraysIsCompletedInOrder) {
  const std::vector<uint32_t> stream = {kInit, kId, 1,  9,  2u << 8 | 23, 0x51,         11,
                                        12,    13,  14, 15, 16,           5u << 8 | 45, 0x52};
  // every cut point inside the STRAIGHT_FEED, the id word included; and a three-way cut
  for (size_t cut = 5; cut < 12; ++cut) {
    Reader rd;
    std::vector<uint32_t> first(stream.begin(), stream.begin() + cut), second(stream.begin() + cut, stream.end());
    rd.load(first);
    CanonCmdView v{};
    ASSERT_EQ(rd.next(&v), 0);
    ASSERT_EQ(rd.next(&v), 1) << cut;  // waits for the rest
    EXPECT_EQ(rd.r.pending, 1);
    EXPECT_EQ(rd.r.id_missing, cut == 5 ? 1 : 0);
    rd.load(second);
    ASSERT_EQ(rd.next(&v), 0) << cut;
    EXPECT_EQ(v.code, 23);
    EXPECT_EQ(v.line, 2);
    EXPECT_EQ(v.id, 0x51u);
    ASSERT_EQ(v.argument_count, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v.arguments[i], 11 + i);
    ASSERT_EQ(rd.next(&v), 0);
    EXPECT_EQ(v.code, 45);
  }
  Reader rd;
  rd.load({kInit, kId, 1, 9, 2u << 8 | 61});  // a PLC call whose count word is not there yet
  CanonCmdView v{};
  ASSERT_EQ(rd.next(&v), 0);
  ASSERT_EQ(rd.next(&v), 1);
  rd.load({0x51, 9});
  ASSERT_EQ(rd.next(&v), 1);
  rd.load({2, 100, 200, 5u << 8 | 45, 0x52});
  ASSERT_EQ(rd.next(&v), 0);
  EXPECT_EQ(v.code, 61);
  ASSERT_EQ(v.argument_count, 4);
  EXPECT_EQ(v.arguments[3], 200);
  ASSERT_EQ(rd.next(&v), 0);
  EXPECT_EQ(v.code, 45);
}

TEST(CanonReader, BadStreamsAreRefusedAndStayRefused) {
  struct Case {
    std::vector<uint32_t> command;
  };
  const std::vector<Case> cases = {
      {{80}},                        // code above 72
      {{47, 0x40, 0xFFFFFFFFu}},     // self-count of -1
      {{47, 0x40, 97}},              // longer than any command can be
      {{61, 0x40, 1, 0xFFFFFFFDu}},  // PLC call with n = -3
      {{61, 0x40, 1, 0x7FFFFFFF}},   // n + 2 beyond 32 bits
  };
  for (const Case& c : cases) {
    Reader rd;
    std::vector<uint32_t> w = {kInit, kId, 1, 9};
    w.insert(w.end(), c.command.begin(), c.command.end());
    w.resize(w.size() + 8, 0);
    rd.load(w);
    CanonCmdView v{};
    ASSERT_EQ(rd.next(&v), 0);
    EXPECT_EQ(rd.next(&v), -2) << c.command[0];
    EXPECT_EQ(rd.r.code, 73u);
    EXPECT_EQ(rd.r.argument_count, -1);
    EXPECT_EQ(rd.next(&v), -1);
    rd.r.position = 0;
    EXPECT_EQ(rd.next(&v), -1);
  }
  Reader rd;
  rd.load({kInit, kId, 1, 9});
  CanonCmdView v{};
  rd.r.position = 9;
  EXPECT_EQ(rd.next(&v), -1);  // beyond the array
  rd.load({5, 0x40});          // a cut command waits ...
  ASSERT_EQ(rd.next(&v), 1);
  rd.load({1, 2, 3, 4, 5, 6});
  rd.r.position = 1;  // ... and continues only at the start of the next array
  EXPECT_EQ(rd.next(&v), -1);
}
