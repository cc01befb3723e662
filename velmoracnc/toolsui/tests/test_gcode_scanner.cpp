// The token scanner of the G-code highlighter: the rules line by line, the keyword hash, and lines that a careless
// scanner would take quadratic time or read past the end on.
#include "vxSynHighlighterCNCScanner.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

const char* KindName(TtkTokenKind Kind) {
  static const char* const names[] = {"block", "comment", "gcode", "ident",  "key",    "mcode",   "nop",
                                      "null",  "number",  "space", "string", "symbol", "unknown", "var"};
  return names[Kind];
}

// "kind:text" for every token, joined by "|".
std::string Describe(std::string_view Line, bool BlockDelete) {
  std::string out;
  for (const TGCodeToken& t : TokenizeGCodeLine(Line, BlockDelete)) {
    if (!out.empty()) out += '|';
    out += KindName(t.Kind);
    out += ':';
    out += Line.substr(static_cast<size_t>(t.Pos), static_cast<size_t>(t.Len));
  }
  return out;
}

// Tokens follow each other without gap or overlap, each at least one byte, and cover the whole line.
void ExpectCovers(std::string_view Line, bool BlockDelete) {
  int32_t at = 0;
  for (const TGCodeToken& t : TokenizeGCodeLine(Line, BlockDelete)) {
    ASSERT_EQ(t.Pos, at);
    ASSERT_GE(t.Len, 1);
    at += t.Len;
  }
  EXPECT_EQ(at, static_cast<int32_t>(Line.size()));
}

}  // namespace

TEST(GCodeScanner, TokensOfTypicalAndTrickyLines) {
  struct Case {
    const char* Line;
    bool BlockDelete;
    const char* Tokens;
  };
  const Case cases[] = {
      // Keywords are recognised in lower case only.
      {"abs[#1]", false, "key:abs|unknown:[|var:#1|unknown:]"},
      {"ABS[#1]", false, "ident:ABS|unknown:[|var:#1|unknown:]"},
      {"if #1 lt 2 then", false, "key:if|unknown: |var:#1|unknown: |key:lt|unknown: |number:2|unknown: |key:then"},
      // Words starting with G, M, N, O or P go to their own scanners, even keywords.
      {"goto", false, "null:g|nop:o|ident:to"},
      {"ge", false, "null:g|ident:e"},
      {"gt", false, "null:g|ident:t"},
      {"mod", false, "null:m|nop:o|ident:d"},
      {"ne", false, "nop:n|ident:e"},
      {"or", false, "nop:o|ident:r"},
      // G words take the M-code kind and keep their trailing blanks; the address letters are G-code words.
      {"G01 X10", false, "mcode:G01 |gcode:X|number:10"},
      {"M3 S1000", false, "mcode:M3 |gcode:S|number:1000"},
      {"G 01", false, "mcode:G 01"},
      {"G1.5.3", false, "mcode:G1.5|number:.3"},
      {"G.5", false, "null:G|number:.5"},
      {"M", false, "null:M"},
      {"m6", false, "mcode:m6"},
      {"X10.5", false, "gcode:X|number:10.5"},
      {"x-1", false, "ident:x|number:-1"},
      {"I10.5", false, "ident:I10|number:.5"},
      {"N10 G0", false, "nop:N10|unknown: |mcode:G0"},
      {"P", false, "nop:P"},
      {"_a1=b", false, "ident:_a1|unknown:=|ident:b"},
      // Numbers stop before a double dot; a lone sign is a number of its own.
      {"1..5", false, "number:1|number:..5"},
      {"- ", false, "number:-|unknown: "},
      // Variables.
      {"#5221", false, "var:#5221"},
      {"# 12", false, "var:# 12"},
      {"#<_x>+1", false, "var:#<_x>|number:+1"},
      {"#<name", false, "var:#|unknown:<|nop:n|ident:ame"},
      {"#<", false, "var:#|unknown:<"},
      {"#a", false, "var:#|ident:a"},
      // Comments and strings.
      {"(open comment", false, "comment:(open comment"},
      {"(a)(b) X1", false, "comment:(a)|comment:(b)|unknown: |gcode:X|number:1"},
      {"G0 ; rest (of) line", false, "mcode:G0 |comment:; rest (of) line"},
      {"\"abc\"x", false, "string:\"abc\"|ident:x"},
      {"\"abc", false, "null:\"abc"},
      // Block delete: only at the start of a line (after blanks), and only when switched on.
      {"  /G01 X1", true, "unknown: |unknown: |block:/G01 X1"},
      {"\t/X1", true, "unknown:\t|block:/X1"},
      {"G01 /X1", true, "mcode:G01 |unknown:/|gcode:X|number:1"},
      {"/G01", false, "unknown:/|mcode:G01"},
      // Line ends end every scanner.
      {"(c\r\n", false, "comment:(c|unknown:\r|unknown:\n"},
      {"/a\rX1", true, "block:/a|unknown:\r|gcode:X|number:1"},
      // A multi-byte character is one symbol token, or part of the token it stands in.
      {"\xC3\xBC(\xC3\xBC)", false, "unknown:\xC3\xBC|comment:(\xC3\xBC)"},
      {"", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.Line, c.BlockDelete), c.Tokens) << "line: " << c.Line;
}

TEST(GCodeScanner, NulBytesAreOrdinaryCharacters) {
  const std::string line("X1\0(a\0b)\0", 9);
  const std::string nul(1, '\0');
  EXPECT_EQ(Describe(line, false), "gcode:X|number:1|unknown:" + nul + "|comment:(a" + nul + "b)|unknown:" + nul);
}

TEST(GCodeScanner, KeywordHashAndTable) {
  int32_t len = 0;
  EXPECT_EQ(GCodeKeyHash("abs[#1]", &len), 3062u);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(GCodeKeyHash(""), 0u);

  const auto& words = GCodeKeywords();
  ASSERT_EQ(words.size(), 37u);
  std::set<uint32_t> buckets;
  for (std::string_view word : words) {
    buckets.insert(GCodeKeyHash(word));
    EXPECT_EQ(GCodeIdentKind(word), tkKey) << word;
    std::string upper(word);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(GCodeIdentKind(upper), tkIdentifier) << upper;
    // A longer word sharing the keyword's start is no keyword.
    EXPECT_EQ(GCodeIdentKind(std::string(word) + "x"), tkIdentifier) << word;
  }
  EXPECT_EQ(buckets.size(), 37u);
}

// Each of these lines sends a scanner that searches again from every token to the line end into quadratic time; a
// megabyte of them must still take a moment only, and every token must lie inside the line.
TEST(GCodeScanner, MegabyteLinesAreScannedWhole) {
  const size_t mb = 1 << 20;
  auto repeat = [&](std::string_view Unit) {
    std::string s;
    s.reserve(mb + Unit.size());
    while (s.size() < mb) s += Unit;
    return s;
  };
  for (bool bd : {false, true}) {
    ExpectCovers(repeat("#<"), bd);
    ExpectCovers(repeat("a/"), bd);
    ExpectCovers(repeat("/"), bd);
    ExpectCovers(repeat("(("), bd);
    ExpectCovers(repeat("G1 X1.5 "), bd);
    ExpectCovers(repeat("\"\""), bd);
    ExpectCovers("\"" + repeat("x"), bd);
    ExpectCovers("#<" + repeat("_"), bd);
  }
  const std::string named = repeat("#<a");
  const auto tokens = TokenizeGCodeLine(named, false);
  EXPECT_EQ(tokens.size(), named.size());  // #, < and a: one token each
}

TEST(GCodeScanner, ArbitraryBytesAreCoveredWithoutGaps) {
  std::mt19937 rng(1234);
  const std::string alphabet("#<>()\"/;.+-0123456789GgMmNnOoPpXxIiAa_ \t\r\n\0\xC3\xBC\xFF", 48);
  for (int round = 0; round < 300; ++round) {
    std::string line;
    const size_t len = rng() % 40;
    for (size_t i = 0; i < len; ++i) line += alphabet[rng() % alphabet.size()];
    for (bool bd : {false, true}) {
      SCOPED_TRACE(line);
      ExpectCovers(line, bd);
    }
  }
}
