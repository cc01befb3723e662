// Interpreter helpers: tolerant integers, keywords, rotations, program lines (plain and
// enciphered), axis words, tool data and the list of remembered locations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "compiler.h"
#include "mk_library.h"

namespace {

// A value within the tolerance of an integer is rounded to it, so 2.99995 and 3.00005 both give 3.
// A refused value still leaves its floor in the output: 3.5 gives 3 and -2.5 gives -3.
TEST(Helpers, TolerantIntegers) {
  struct Case {
    double x;
    bool ok;
    int32_t out;
  } cases[] = {{2.99995, true, 3},  {3.00005, true, 3}, {3.5, false, 3},
               {-0.00005, true, 0}, {-2.5, false, -3},  {1e12, false, 0}};
  for (const auto& c : cases) {
    int32_t out = -99;
    EXPECT_EQ(gcode_value_to_int(c.x, &out), c.ok) << c.x;
    // 1e12 does not fit an int32_t, so for that case only the refusal is checked and not the
    // number left behind.
    if (std::fabs(c.x) < 1e9) {
      EXPECT_EQ(out, c.out) << c.x;
    }
  }
  int32_t dummy;
  EXPECT_FALSE(gcode_value_to_int(std::nan(""), &dummy));
  uint64_t index = 9;
  EXPECT_TRUE(gcode_value_to_index(41.99995, &index));
  EXPECT_EQ(index, 42u);
  EXPECT_FALSE(gcode_value_to_index(-1, &index));
  EXPECT_FALSE(gcode_value_to_index(4.5, &index));
  // On refusal the index variant leaves 0, not the floor: 4.5 does not give 4 here, whereas
  // gcode_value_to_int gives 3 for 3.5.
  EXPECT_EQ(index, 0u);
  // Despite their names the two exact conversions also round: 7.00001 becomes 7 and -4.99999
  // becomes -5.
  EXPECT_TRUE(double_to_exact_uint(7.00001, &index));
  EXPECT_EQ(index, 7u);
  EXPECT_FALSE(double_to_exact_uint(-7, &index));
  int32_t i;
  EXPECT_TRUE(double_to_exact_int(-4.99999, &i));
  EXPECT_EQ(i, -5);
}

// Blanks and letter case in the line are ignored, but the keyword must stand at its start, so
// endsub is no match for sub. The last argument allows a leading slash before the keyword.
TEST(Helpers, Keywords) {
  EXPECT_EQ(gcode_match_keyword("  S U b", "sub", false), 1);
  EXPECT_EQ(gcode_match_keyword("/sub", "sub", true), 1);
  EXPECT_EQ(gcode_match_keyword("/sub", "sub", false), 0);
  EXPECT_EQ(gcode_match_keyword("su", "sub", false), 0);
  EXPECT_EQ(gcode_match_keyword("endsub", "sub", false), 0);
  EXPECT_TRUE(line_starts_with_word("\tWHILE [#1 LT 3]", "while", false));
}

TEST(Helpers, QuaternionRotation) {
  // A quarter turn about Z, the third angle. The quaternion holds the half angle, hence the cosine
  // and sine of 45 degrees, and it carries the X unit vector onto Y.
  Quaternion q = euler_to_quaternion(0, 0, M_PI / 2);
  EXPECT_NEAR(q.w, std::cos(M_PI / 4), 1e-15);
  EXPECT_NEAR(q.x, 0, 1e-15);
  EXPECT_NEAR(q.y, 0, 1e-15);
  EXPECT_NEAR(q.z, std::sin(M_PI / 4), 1e-15);
  const double v[3] = {1, 0, 0};
  double r[3];
  quaternion_rotate(q, v, r);
  EXPECT_NEAR(r[0], 0, 1e-12);
  EXPECT_NEAR(r[1], 1, 1e-12);
  EXPECT_NEAR(r[2], 0, 1e-12);
}

// Points the interpreter at a temporary file through a file stack entry owned by the fixture. A
// test writes the file first, inside its own braces so that the stream is closed and flushed, and
// only then calls open.
class ProgramLines : public ::testing::Test {
 protected:
  void SetUp() override {
    st = library_compiler()->interpreter;
    // The process id keeps test processes running side by side from overwriting each other's file.
    path = std::filesystem::temp_directory_path() / ("mk_lines_" + std::to_string(::getpid()));
  }
  void TearDown() override {
    if (entry.file) std::fclose(entry.file);
    aes128_clear(&entry.key_schedule);
    // The interpreter belongs to the library and outlives the fixture, so its pointer to the entry
    // must be cleared before the entry is destroyed.
    st->current_file = nullptr;
    std::filesystem::remove(path);
  }
  void open(bool enciphered) {
    entry.file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(entry.file, nullptr);
    entry.enciphered = enciphered;
    st->current_file = &entry;
  }
  // one record: head block (kind, line, length) and the text blocks
  void record(std::ofstream& out, const Aes128KeySchedule& ks, uint8_t kind, int32_t length, const std::string& text) {
    // Byte 0 holds the kind, bytes 12 to 15 the length with the low byte first, the rest zeros.
    // Length 17 is stored as 11 00 00 00 in hex, and -3 as FD FF FF FF. The length is passed apart
    // from the text so that a test can write one that does not match.
    uint8_t head[16] = {kind};
    const uint32_t l = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i) head[12 + i] = static_cast<uint8_t>(l >> (8 * i));
    aes128_encrypt_block(&ks, head, head);
    out.write(reinterpret_cast<char*>(head), 16);
    std::string padded = text;
    // Text is padded with NULs to whole 16-byte blocks: 17 characters take (17 + 15) / 16 * 16 =
    // 32 bytes, and an empty text takes no block at all.
    padded.resize((text.size() + 15) / 16 * 16, '\0');
    std::vector<uint8_t> data(padded.begin(), padded.end());
    aes128_encrypt_blocks(&ks, data.data(), data.size());
    out.write(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  InterpreterState* st = nullptr;
  FileStackEntry entry{};
  std::filesystem::path path;
};

TEST_F(ProgramLines, EncipheredRecords) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  aes128_expand_key(key, &entry.key_schedule);
  {
    std::ofstream out(path, std::ios::binary);
    record(out, entry.key_schedule, 1, 0, "");
    record(out, entry.key_schedule, 1, 17, "g1x10y20(comment)");
    record(out, entry.key_schedule, 1, -3, "x");  // negative length ends the file
    record(out, entry.key_schedule, 1, 5, "after");
  }
  open(true);
  char buf[256];
  ASSERT_NE(gcode_read_program_line(st, buf), nullptr);
  // A record of length 0 is read as a bare line end, so an empty program line cannot be confused
  // with the end of the file.
  EXPECT_STREQ(buf, "\n");
  ASSERT_NE(gcode_read_program_line(st, buf), nullptr);
  EXPECT_STREQ(buf, "g1x10y20(comment)");
  EXPECT_EQ(gcode_read_program_line(st, buf), nullptr);
}

TEST_F(ProgramLines, RecordOfAnotherKindOrTooLongEndsTheFile) {
  const uint8_t key[16] = {};
  aes128_expand_key(key, &entry.key_schedule);
  // 255 characters and a terminator fill the 256-byte buffer, so 256 and 271 are too long. Lengths
  // -1 and -15 matter because rounding them up to blocks gives (length + 15) / 16 = 0, the same as
  // an empty line; the sign has to be checked on its own.
  for (auto [kind, length] : {std::pair<uint8_t, int32_t>{2, 4}, {1, 256}, {1, 255 + 16}, {1, -1}, {1, -15}}) {
    {
      std::ofstream out(path, std::ios::binary);
      record(out, entry.key_schedule, kind, length, std::string(static_cast<size_t>(std::max(length, 0)), 'a'));
    }
    open(true);
    char buf[256];
    EXPECT_EQ(gcode_read_program_line(st, buf), nullptr) << int(kind) << " " << length;
    std::fclose(entry.file);
    // The next round assigns a new file to the entry, and TearDown closes whatever is still set,
    // so a closed file must not stay in it.
    entry.file = nullptr;
  }
}

TEST_F(ProgramLines, PlainLinesAndRestOfLine) {
  {
    std::ofstream out(path);
    out << "g0 x1\n" << std::string(300, 'y') << "\nm2\n";
  }
  open(false);
  char buf[256];
  ASSERT_NE(gcode_read_program_line(st, buf), nullptr);
  EXPECT_STREQ(buf, "g0 x1\n");
  ASSERT_NE(gcode_read_program_line(st, buf), nullptr);
  // Only 255 of the 300 letters fit beside the terminator. The other 45 and the line end stay in
  // the file until gcode_skip_line_rest consumes them; without that call the next read would
  // return them instead of m2.
  EXPECT_EQ(std::strlen(buf), 255u);
  gcode_skip_line_rest(st);
  ASSERT_NE(gcode_read_program_line(st, buf), nullptr);
  EXPECT_STREQ(buf, "m2\n");
  EXPECT_EQ(gcode_read_program_line(st, buf), nullptr);
}

// The length of a plain line is the number of bytes read, NULs inside it and a last line without a line end included.
TEST_F(ProgramLines, PlainLineLengthCountsNuls) {
  // The explicit lengths keep the NULs, which would otherwise end the literals early. 254 NULs and
  // a line end make 255 bytes, the most a 256-byte buffer takes with its terminator.
  const std::string lines[] = {std::string("g1\0x1\n", 6), std::string("\0\0\n", 3), std::string(254, '\0') + "\n",
                               std::string("m2\0", 3)};
  {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) out << l;
  }
  open(false);
  char buf[256];
  for (const std::string& l : lines) {
    size_t n = 0;
    ASSERT_NE(gcode_read_program_line(st, buf, &n), nullptr) << testing::PrintToString(l);
    EXPECT_EQ(std::string(buf, n), l);
  }
  size_t n = 7;
  EXPECT_EQ(gcode_read_program_line(st, buf, &n), nullptr);
  // The length is written at the end of the file too, so the 7 does not survive.
  EXPECT_EQ(n, 0u);
}

// Every control byte and DEL is found wherever it stands in a line, and every byte that is text passes.
TEST(Helpers, LineTextCheckAtEveryPosition) {
  const std::string base = "G1 X10.5 Y-20.25 Z3 F1000 (text)\n";
  // The bound leaves the closing line end in place and replaces each byte before it in turn.
  for (size_t at = 0; at + 1 < base.size(); ++at) {
    for (int bad : {0x00, 0x01, 0x08, 0x0B, 0x1B, 0x1F, 0x7F}) {
      std::string line = base;
      line[at] = static_cast<char>(bad);
      EXPECT_FALSE(gcode_line_is_text(line.data(), line.size())) << "byte " << bad << " at " << at;
    }
    // Bytes from 0x80 up count as text although they are negative where char is signed. This keeps
    // UTF-8 in comments possible; outside them the line reader refuses such bytes itself.
    for (int good : {0x09, 0x0D, 0x0C, 0x20, 0x7E, 0x80, 0xC3, 0xFF}) {
      std::string line = base;
      line[at] = static_cast<char>(good);
      EXPECT_TRUE(gcode_line_is_text(line.data(), line.size())) << "byte " << good << " at " << at;
    }
  }
}

TEST_F(ProgramLines, BufferedOpenRefusesEmptyFiles) {
  { std::ofstream out(path); }
  // An existing file of zero bytes gives null just as a missing one does; two bytes are enough to
  // open it.
  EXPECT_EQ(open_file_buffered(path.c_str(), "r"), nullptr);
  { std::ofstream(path) << "%\n"; }
  FILE* f = open_file_buffered(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(open_file_buffered("/no/such/file.ngc", "r"), nullptr);
}

TEST(Helpers, AxisWordsAgainstTheEnabledMask) {
  auto block = std::make_unique<GcodeBlock>();
  *block = GcodeBlock{};
  block->word_given[WORD_A] = 1;
  // Mask bits run from X upwards: 0x07 enables X, Y and Z, and 0x0F adds A. With 0x05 below, both
  // Y and A are disabled, and Y is the one reported.
  EXPECT_EQ(gcode_check_axis_words_mask(block.get(), 0x07), GCODE_ERR_A_AXIS_UNAVAILABLE_OR_DISABLED_FOR_INTERPOLATION);
  EXPECT_EQ(gcode_check_axis_words_mask(block.get(), 0x0F), 0);
  block->word_given[WORD_Y] = 1;
  EXPECT_EQ(gcode_check_axis_words_mask(block.get(), 0x05), GCODE_ERR_Y_AXIS_UNAVAILABLE_OR_DISABLED_FOR_INTERPOLATION)
      << "checked X to C in order";
}

TEST(Helpers, ToolDataInProgramUnits) {
  InterpreterState* st = library_compiler()->interpreter;
  const int32_t units = st->length_units;
  st->length_units = 1;
  // With inch units, lengths are divided by 25.4: 6.35 becomes 0.25 and 50.8 becomes 2. The offset
  // at index 3 belongs to a rotary axis and keeps its value.
  ToolTableEntry t{3, {25.4, 0, 50.8, 1, 2, 3}, 6.35, 5, {2.54, 0, 0}};
  gcode_tool_to_program_units(st, &t);
  EXPECT_DOUBLE_EQ(st->current_tool.diameter, 0.25);
  EXPECT_DOUBLE_EQ(st->current_tool.offset[2], 2.0);
  EXPECT_DOUBLE_EQ(st->current_tool.offset[3], 1.0);
  EXPECT_DOUBLE_EQ(st->current_tool.param[0], 0.1) << "type 5 converts its parameters";
  // The interpreter is shared by the whole process, so the units are put back for the tests that
  // follow.
  st->length_units = units;
}

TEST(Helpers, LocationList) {
  auto list = std::make_unique<LocationList>();
  *list = LocationList{};
  // A key of 0 is refused and adds nothing, as the count of 1 after the first named entry shows.
  EXPECT_FALSE(oword_location_add(list.get(), 1, 0, 10, 1));
  EXPECT_TRUE(oword_location_add_named(list.get(), 2, 5, 10, 3, "while [1]"));
  EXPECT_TRUE(oword_location_add_named(list.get(), 2, 5, 10, 3, "while [1]"));
  EXPECT_EQ(list->count, 1) << "same kind, key and line: not added again";
  EXPECT_TRUE(oword_location_add_named(list.get(), 2, 5, 40, 9, "while [2]"));
  EXPECT_EQ(list->count, 2);
  EXPECT_TRUE(oword_location_add_named(list.get(), 2, 5, 40, 9, "while [2]"));
  EXPECT_EQ(list->count, 2) << "a later entry of the same kind and key is found too";
  while (list->count < kRememberedPositions) ASSERT_TRUE(oword_location_add(list.get(), 1, 7, 0, 0));
  // The loop above fills the list with identical unnamed entries, so the plain add does not look
  // for duplicates as the named one does. Once full, both refuse; the named call uses the unused
  // key 6, which no stored entry matches.
  EXPECT_FALSE(oword_location_add(list.get(), 1, 7, 0, 0));
  EXPECT_FALSE(oword_location_add_named(list.get(), 2, 6, 0, 0, "x"));
}

}  // namespace
