// The texts of the refresh: the used-tools grid, the digital lines, the tool line with its bold offsets, the
// machining extents and the names of states.
#include "vxHtmlTagScanner.h"
#include "vxRefreshTexts.h"

#include <gtest/gtest.h>

namespace {

// Each tool gets values that tell its place: tool n carries (n - 1) * 10 as the fast path and (n -
// 1) * 100 as the feed path, so tool 12 must show 110 and 1100.
TAPIMachiningInfo UsedTools(int Count) {
  TAPIMachiningInfo info;
  for (int i = 0; i < Count; ++i) info.UsedTool.push_back({static_cast<uint32_t>(i + 1), i * 10.0, i * 100.0});
  return info;
}

}  // namespace

TEST(RefreshTexts, ThirteenUsedToolsShowTwelveInThreeColumnsAndThePSLine) {
  const TRefreshFormats mm(0);
  const QString text = MachiningInfoText(apmi_UsedTools, UsedTools(13), mm);
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 21);
  EXPECT_EQ(lines[20], QStringLiteral("PS: Used tool are 13, but here we have space to view only 12 of them"));
  // Three columns of 30; the last line of every block is emptied by each tool, so it holds one column of blanks.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(lines[i].size(), i % 5 == 4 ? 30 : 90) << i;
  EXPECT_EQ(lines[0].left(8), QStringLiteral("TOOL   1"));
  EXPECT_EQ(lines[0].mid(30, 8), QStringLiteral("TOOL   5"));
  EXPECT_EQ(lines[15].mid(60, 8), QStringLiteral("TOOL  12"));
  EXPECT_EQ(lines[17].mid(60).trimmed(), QStringLiteral("In Fast     110.000 mm"));
  EXPECT_EQ(lines[18].mid(60).trimmed(), QStringLiteral("In Feed    1100.000 mm"));
  EXPECT_FALSE(text.contains(QStringLiteral("TOOL  13")));

  // Five tools: the first column and the first block of the second; no PS line.
  const QStringList five = MachiningInfoText(apmi_UsedTools, UsedTools(5), mm).split(QStringLiteral("\r\n"));
  ASSERT_EQ(five.size(), 20);
  EXPECT_EQ(five[0], QStringLiteral("TOOL   1").leftJustified(30) + QStringLiteral("TOOL   5").leftJustified(30));
  EXPECT_EQ(five[1].mid(30), QStringLiteral("========").leftJustified(30));
  // The second column holds only tool 5, yet the line beside tool 2 is still filled with blanks to
  // 60.
  EXPECT_EQ(five[5], QStringLiteral("TOOL   2").leftJustified(60));
  EXPECT_EQ(MachiningInfoText(apmi_UsedTools, UsedTools(0), mm), QStringLiteral("USED TOOL INFO EMPTY"));
  EXPECT_EQ(MachiningInfoText(apmi_None, UsedTools(3), mm), QString());
}

TEST(RefreshTexts, DigitalLinesNumberTheEightColumnsDownwards) {
  std::array<uint8_t, APIDigitalCount> values{};
  values[0] = 1;
  values[127] = 1;
  const QStringList lines = DigitalIOText(values, 'I').split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 17);  // CR LF after every line
  EXPECT_EQ(lines[0], QStringLiteral("I001:  1   I017:  0   I033:  0   I049:  0   I065:  0   I081:  0   I097:  0   "
                                     "I113:  0"));
  EXPECT_EQ(lines[15], QStringLiteral("I016:  0   I032:  0   I048:  0   I064:  0   I080:  0   I096:  0   I112:  0   "
                                      "I128:  1"));
  EXPECT_TRUE(DigitalIOText(values, 'O').startsWith(QStringLiteral("O001:  1   O017")));
}

TEST(RefreshTexts, TheToolLineWritesOffsetsInBoldWithoutTrailingZeros) {
  struct TCase {
    uint32_t Slot;
    double X, Y, Z;
    uint32_t Units;
    const char* Text;
  };
  // Whether an offset is bold is judged before rounding: in millimetres -0.0001 rounds to -0.000
  // and loses its zeros, but stays a bold -0, while 1e-13 counts as zero. Units 1 gives four
  // decimals, so the same -0.0001 survives and 0.12346 becomes 0.1235. Slot 0 leaves the slot out.
  const std::vector<TCase> cases = {
      {0, 0, 0.25, 2.0, 0, "T3 - X:0 <B>Y:0.25</B> <B>Z:2</B>"},
      {7, 1.5, -0.0001, 1e-13, 0, "T3 Slot:7 - <B>X:1.5</B> <B>Y:-0</B> Z:0"},
      {7, 1.5, -0.0001, 0.12346, 1, "T3 Slot:7 - <B>X:1.5</B> <B>Y:-0.0001</B> <B>Z:0.1235</B>"},
  };
  for (const TCase& c : cases) {
    TAPICNCInfo info;
    info.ToolId = 3;
    info.ToolSlot = c.Slot;
    info.ToolOffsetX = c.X;
    info.ToolOffsetY = c.Y;
    info.ToolOffsetZ = c.Z;
    const QString text = ToolInfoText(info, TRefreshFormats(c.Units));
    EXPECT_EQ(text, QString::fromLatin1(c.Text));
    // THtmlLabel throws on faulty markup, so the line must also pass its parser.
    THtmlMarkup markup;
    EXPECT_NO_THROW(ParseHtmlMarkup(text, hfs_Underline, 0, markup)) << c.Text;
  }
  EXPECT_EQ(ToolInfoText(TAPICNCInfo(), TRefreshFormats(0)), QStringLiteral("T0 - X:0 Y:0 Z:0"));
}

TEST(RefreshTexts, ExtentsPagesInTheirUnits) {
  TAPIMachiningInfo info;
  info.TotalPath = 25.4;
  // One value is set in each table, on one side only, so a line that takes the wrong axis or the
  // wrong side shows 0 instead.
  info.TCPExtentsInFast.Length[2] = 1;
  info.JointsInFeed.Max[3] = 90;
  const QStringList tcp = MachiningInfoText(apmi_TCPExtents, info, TRefreshFormats(0)).split(QStringLiteral("\r\n"));
  ASSERT_EQ(tcp.size(), 20);
  EXPECT_EQ(tcp[4], QStringLiteral("TOTAL PATH       25.400 mm"));
  EXPECT_EQ(tcp[5], QStringLiteral("ESTIMATED TIME    00:00:00"));
  EXPECT_EQ(tcp[6], QString());
  EXPECT_EQ(tcp[18], QStringLiteral("LENTGH Z   ") + QStringLiteral("       1.000 mm") +
                         QStringLiteral("        LENTGH Z    ") + QStringLiteral("       0.000 mm"));
  EXPECT_EQ(tcp[19], QString());
  const QStringList joints = MachiningInfoText(apmi_Joints, info, TRefreshFormats(1)).split(QStringLiteral("\r\n"));
  ASSERT_EQ(joints.size(), 21);
  EXPECT_EQ(joints[0], QStringLiteral("JOINTS IN FAST                    JOINTS IN FEED"));
  // Index 3 is the A axis. It is an angle, so it keeps dg when lengths are in inches, but it takes
  // the four decimals of that unit.
  EXPECT_EQ(joints[11], QStringLiteral("MAX A      ") + QStringLiteral("      0.0000 dg") +
                            QStringLiteral("        MAX A       ") + QStringLiteral("     90.0000 dg"));
  EXPECT_EQ(joints[14].left(11), QStringLiteral("LENGTH X   "));
  EXPECT_EQ(joints[16].left(26), QStringLiteral("LENTGH Z         0.0000 in"));
  EXPECT_EQ(joints[19].left(11), QStringLiteral("LENTGH C   "));
}

TEST(RefreshTexts, NamesOfStates) {
  EXPECT_EQ(StateMachineName(13), QStringLiteral("SAFETY JOG"));
  EXPECT_EQ(StateMachineName(17), QStringLiteral("RETRACT"));
  // 18 and -1 lie just outside the named states on either side.
  EXPECT_EQ(StateMachineName(18), QStringLiteral("UNKNOWN"));
  EXPECT_EQ(StateMachineName(-1), QStringLiteral("UNKNOWN"));
  EXPECT_EQ(CompileStateName(6), QStringLiteral("WAITING FOR DATA RUNNING"));
  EXPECT_EQ(CompileStateName(8), QStringLiteral("UNKNOWN"));
  EXPECT_EQ(ConnectionStateName(apcs_Error), QStringLiteral("ERROR"));
  EXPECT_EQ(ConnectionStateName(3), QStringLiteral("UNKNOWN"));
  // Numbers that are no direction, 0 and 4, read OFF and not UNKNOWN as the states do.
  const std::vector<std::pair<int, const char*>> spindle = {{1, "OFF"}, {2, "CW"}, {3, "CCW"}, {0, "OFF"}, {4, "OFF"}};
  for (const auto& [direction, text] : spindle) EXPECT_EQ(SpindleDirectionText(direction), QString::fromLatin1(text));
}
