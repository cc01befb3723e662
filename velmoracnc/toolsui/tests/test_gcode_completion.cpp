// The completion lists and the rule that picks one from the text before the caret.
#include "vxGCodeCompletionProposalUtils.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Compares Insert exactly, case included, and answers the first match. The pointer leads into
// Items itself, so it holds only as long as that list does; nullptr means no item inserts this
// text.
const TGCodeCompletionItem* FindByInsert(const TGCodeCompletionItems& Items, const QString& Insert) {
  for (const TGCodeCompletionItem& item : Items)
    if (item.Insert == Insert) return &item;
  return nullptr;
}

// Counts the items that GCodeCompletionMatches keeps for the cut input, each true result adding 1.
// An empty choice gives 0, as the None cases expect.
int CountMatching(const TGCodeCompletionChoice& Choice) {
  int n = 0;
  for (const TGCodeCompletionItem& item : Choice.Items) n += GCodeCompletionMatches(item, Choice.CurrentInput);
  return n;
}

}  // namespace

TEST(GCodeCompletion, ListChosenFromTheInput) {
  using L = TGCodeCompletionList;
  struct Case {
    const char* Input;
    L List;
    const char* Title;
    // The part of the input that filters the list and that a picked item replaces. The last "#<"
    // wins: "#<a#<_" is cut to "#<_", so "#<a" stays in the line.
    const char* CutInput;
    // Size of the whole list before filtering. The 194 of the named parameters is 173 + 21, the
    // sizes that ItemsInsertTheirCodeOrName expects for the named parameters and the macro
    // arguments.
    size_t Items;
    int Matching;  // items left by the popup's filter
  };
  const Case cases[] = {
      {"g0", L::GCodes, "G-Codes", "g0", 96, 6},
      {"G10 L", L::GCodes, "G-Codes", "G10 L", 96, 6},
      {"m", L::MCodes, "M-Codes", "m", 40, 40},
      {"M6", L::MCodes, "M-Codes", "M6", 40, 9},
      {"X#<_", L::MacroArguments, "Macro Arguments", "#<_", 21, 21},
      {"#<a#<_", L::MacroArguments, "Macro Arguments", "#<_", 21, 21},
      {"#<cnc.", L::NamedParameters, "", "#<cnc.", 194, 89},
      {"[#<x#<TOOL.", L::NamedParameters, "", "#<TOOL.", 194, 11},
      {"#5", L::SystemParameters, "System Parameters", "#5", 140, 140},
      // The system parameters are cut like the named ones, so the X stays and #5... still matches.
      {"X#5", L::SystemParameters, "System Parameters", "#5", 140, 140},
      {"X#515", L::SystemParameters, "System Parameters", "#515", 140, 7},
      {"#", L::Families, "", "#", 12, 12},
      {"#<", L::NamedParameters, "", "#<", 194, 194},
      {"", L::None, "", "", 0, 0},
      {"X10", L::None, "", "X10", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input);
    // The input goes in directly, without GCodeCompletionCurrentInput, so "G10 L" arrives with its
    // blank and still has to give the G-codes.
    const TGCodeCompletionChoice choice = GCodeCompletionExecute(QString::fromLatin1(c.Input));
    EXPECT_EQ(choice.List, c.List);
    EXPECT_EQ(choice.Title, QString::fromLatin1(c.Title));
    EXPECT_EQ(choice.CurrentInput, QString::fromLatin1(c.CutInput));
    EXPECT_EQ(choice.Items.size(), c.Items);
    EXPECT_EQ(CountMatching(choice), c.Matching);
  }
  // The coded lists line their descriptions up behind a column as wide as their longest code.
  EXPECT_EQ(GCodeCompletionExecute("G").ColumnSample, "XXXXXXXXXX  ");
  // Four characters for codes such as M167, then two blanks that keep the description apart.
  EXPECT_EQ(GCodeCompletionExecute("M").ColumnSample, "XXXX  ");
  EXPECT_EQ(GCodeCompletionExecute("#5").ColumnSample, "#0000  ");
}

TEST(GCodeCompletion, ItemsInsertTheirCodeOrName) {
  struct Case {
    const TGCodeCompletionItems& List;
    size_t Size;
    const char* FirstText;
    const char* FirstInsert;
    const char* LastText;
    const char* LastInsert;
  };
  // The first and last items pin the order of each list. A family inserts only an opening such as
  // "#<_", the same text that selects the macro arguments in the test above.
  const Case cases[] = {
      {GCodeCompletionGCodes(), 96, "G00", "G00", "G104", "G104"},
      {GCodeCompletionMCodes(), 40, "M00", "M00", "M167", "M167"},
      {GCodeCompletionSystemParameters(), 140, "#5001", "#5001", "#5403", "#5403"},
      {GCodeCompletionMacroArguments(), 21, "parameter A (#01)", "#<_args.A>", "parameter Z (#26)", "#<_args.Z>"},
      {GCodeCompletionNamedParameters(), 173, "sys.version.major", "#<sys.version.major>", "pick_place.mode_place_pick",
       "#<pick_place.mode_place_pick>"},
      {GCodeCompletionFamilies(), 12, "macro arguments", "#<_", "pick_place enums", "#<pick_place."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FirstText);
    // Must stop the test on a wrong size, since front() and back() on an empty list are undefined.
    ASSERT_EQ(c.List.size(), c.Size);
    EXPECT_EQ(c.List.front().Text, QString::fromLatin1(c.FirstText));
    EXPECT_EQ(c.List.front().Insert, QString::fromLatin1(c.FirstInsert));
    EXPECT_EQ(c.List.back().Text, QString::fromLatin1(c.LastText));
    EXPECT_EQ(c.List.back().Insert, QString::fromLatin1(c.LastInsert));
    for (const TGCodeCompletionItem& item : c.List) {
      // Only coded items insert exactly what they show and need a description. The macro arguments
      // differ: "parameter A (#01)" inserts "#<_args.A>".
      if (item.Coded) {
        EXPECT_EQ(item.Insert, item.Text);
        EXPECT_FALSE(item.Description.isEmpty()) << item.Text.toStdString();
      }
    }
  }

  // Descriptions and inserts the operator relies on.
  struct Expect {
    const TGCodeCompletionItems& List;
    const char* Insert;
    const char* Text;
    const char* Description;
  };
  // The coordinate system offsets lie 20 numbers apart: #5246 is C, the sixth axis of system 2, so
  // its X is #5241, and 5241 + 6 * 20 = 5361 is X of system 8.
  const Expect expects[] = {
      {GCodeCompletionGCodes(), "G100 P0", "G100 P0", "Defines a programmed start/resume point (track)"},
      {GCodeCompletionGCodes(), "G09", "G09", "Exact Stop (non-modal)"},
      {GCodeCompletionSystemParameters(), "#5150", "#5150", "Active M: M00, M02, M30, M47, M60"},
      {GCodeCompletionSystemParameters(), "#5117", "#5117", "Modal Group 17"},
      {GCodeCompletionSystemParameters(), "#5096", "#5096", "WCS.TCP.C position at STOP"},
      {GCodeCompletionSystemParameters(), "#5246", "#5246", "Coordinate system 2 MCS.C offset"},
      {GCodeCompletionSystemParameters(), "#5361", "#5361", "Coordinate system 8 MCS.X offset"},
      {GCodeCompletionSystemParameters(), "#5155", "#5155", "Active M: M48, M49, M50"},
      {GCodeCompletionMacroArguments(), "#<_args.X>", "parameter X (#24)", ""},
      {GCodeCompletionNamedParameters(), "#<cnc.kinematics.h_x>", "cnc.kinematics.h_x", ""},
      {GCodeCompletionNamedParameters(), "#<cnc.scan.laser.linerization_analog[]>",
       "cnc.scan.laser.linerization_analog[]", ""},
      {GCodeCompletionNamedParameters(), "#<cnc.b.origin_z>", "cnc.b.origin_z", ""},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.Insert);
    const TGCodeCompletionItem* item = FindByInsert(e.List, QString::fromLatin1(e.Insert));
    // Ends the test before item is dereferenced; the uniqueness and order checks below then do not
    // run either.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Text, QString::fromLatin1(e.Text));
    EXPECT_EQ(item->Description, QString::fromLatin1(e.Description));
  }

  // M62 and M63 are offered twice with their two meanings; every other code once.
  std::multiset<QString> mcodes;
  for (const TGCodeCompletionItem& item : GCodeCompletionMCodes()) mcodes.insert(item.Text);
  EXPECT_EQ(mcodes.count("M62"), 2u);
  EXPECT_EQ(mcodes.count("M63"), 2u);
  // 40 items less the second M62 and the second M63 leave 38 different codes.
  EXPECT_EQ(std::set<QString>(mcodes.begin(), mcodes.end()).size(), 38u);
  std::set<QString> gcodes;
  for (const TGCodeCompletionItem& item : GCodeCompletionGCodes()) gcodes.insert(item.Text);
  // As many different texts as the list has items, so no G-code occurs twice.
  EXPECT_EQ(gcodes.size(), 96u);
  // System parameters ascend; named parameters are unique.
  int previous = 0;
  for (const TGCodeCompletionItem& item : GCodeCompletionSystemParameters()) {
    // Drops the "#". Text that is no number converts to 0 and fails the check, because previous
    // starts at 0; a repeated number fails too.
    const int number = item.Text.mid(1).toInt();
    EXPECT_GT(number, previous);
    previous = number;
  }
  std::set<QString> named;
  for (const TGCodeCompletionItem& item : GCodeCompletionNamedParameters()) named.insert(item.Text);
  EXPECT_EQ(named.size(), 173u);
}

// Blanks, tabs, brackets and parentheses end the current input, but "#<" does not: "X#<_" comes
// back whole, and GCodeCompletionExecute cuts off the X.
TEST(GCodeCompletion, CurrentInputAndLastPos) {
  const std::pair<const char*, const char*> inputs[] = {
      {"G01 X#<_", "X#<_"},
      {"abs[#<cnc.", "#<cnc."},
      {"(#5", "#5"},
      {"G0\t#", "#"},
      {"a)g1", "g1"},
      {"G01 ", ""},
      {"", ""},
  };
  for (const auto& [line, input] : inputs)
    EXPECT_EQ(GCodeCompletionCurrentInput(QString::fromLatin1(line)), QString::fromLatin1(input)) << line;

  // Positions count from 1, so 0 is free to mean not found.
  EXPECT_EQ(LastPos("ab", "xabab"), 4);
  // The match at 1 uses up two letters and the one left is too short; a plain search from the end
  // would answer 2.
  EXPECT_EQ(LastPos("aa", "aaa"), 1);  // occurrences do not overlap
  EXPECT_EQ(LastPos("aa", "aaaa"), 3);
  EXPECT_EQ(LastPos("x", "abc"), 0);
  // An empty search text counts as not found.
  EXPECT_EQ(LastPos("", "abc"), 0);
}
