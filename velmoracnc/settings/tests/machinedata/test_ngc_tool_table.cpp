// The interpreter's tool table: export rows and keys, import through the setters, refusals that leave the library
// unchanged.
#include "MachineDataTestUtils.h"
#include "vxNGCTools.h"

#include <gtest/gtest.h>

using namespace machinedata_test;

namespace {

// The names are separated by one TAB while the rows use two. The empty line at the end belongs to
// the header: the import looks for it to find where the rows begin and refuses a table without it.
const QByteArray kTableHeader =
    "Slot\tToolId\tToolType\tDiameter[mm]\tToolOffsetX[mm]\tToolOffsetY[mm]\tToolOffsetZ[mm]\tToolParam1\t"
    "ToolParam2\tToolParam3\r\n\r\n";
// Stands in the first row when no tool is loaded or the loaded one is not in the library, so the
// table has a row 0 in each of these exports.
const QByteArray kTableZeroRow =
    "0\t\t0\t\t0\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\r\n";

}  // namespace

// The first column depends on the last argument of the export. With true the rows are keyed by
// slot and tools without one are left out; with false they are keyed by tool number and all tools
// but number 0 appear. Row 0 describes the loaded tool in both modes.
TEST(NGCToolTable, ExportRowsAndKeys) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.tol"));

  TNGCTools empty;
  ASSERT_TRUE(empty.ExportValuesToFile(file, 0, false));
  EXPECT_EQ(ReadAll(file), kTableHeader + kTableZeroRow);

  TNGCTools tools;
  int i = AddTool(tools, 12, 3);
  tools.SetToolType(i, ngctty_FlatEndMill);
  tools.SetDiameter(i, 6);
  tools.SetOffsetX(i, -0.5);
  tools.SetOffsetY(i, 1.0 / 3);
  tools.SetOffsetZ(i, 50.5);
  tools.SetToolParam(i, 1, 1);
  tools.SetToolParam(i, 2, 2.25);
  tools.SetToolParam(i, 3, -3);
  tools.SetToolParam(i, 4, 99);  // not a column of the table
  AddTool(tools, 7, 0);          // outside the tool changer
  AddTool(tools, 0, 5);          // no tool
  // Starts after the key, so the same text serves for row 0, for slot 3 and for tool 12. The third
  // in Y offset shows the rounding to six decimals.
  const QByteArray row12 =
      "\t\t12\t\t1\t\t6.000000\t\t-0.500000\t\t0.333333\t\t50.500000\t\t1.000000\t\t2.250000\t\t-3.000000\r\n";
  const QByteArray row7 =
      "7\t\t7\t\t0\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\r\n";

  ASSERT_TRUE(tools.ExportValuesToFile(file, 12, true));
  EXPECT_EQ(ReadAll(file), kTableHeader + "0" + row12 + "3" + row12);
  ASSERT_TRUE(tools.ExportValuesToFile(file, 0, false));
  EXPECT_EQ(ReadAll(file), kTableHeader + kTableZeroRow + "12" + row12 + row7);
  ASSERT_TRUE(tools.ExportValuesToFile(file, 44, true)) << "a loaded tool missing from the library";
  EXPECT_EQ(ReadAll(file), kTableHeader + kTableZeroRow + "3" + row12);

  const QByteArray before = ReadAll(file);
  EXPECT_FALSE(tools.ExportValuesToFile(folder.Path(QStringLiteral("no/board.tol")), 0, true));
  EXPECT_EQ(ReadAll(file), before);
}

// Covers an update of a known tool and the adding of a new one from the same table, once with new
// tools ignored and once with them accepted. Rows may start with blanks, use single spaces and
// have empty lines between them.
TEST(NGCToolTable, ImportAppliesRowsThroughTheSetters) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.tol.new"));
  // The interpreter's own rewrite: LF line ends, "%lf" columns; the loaded-tool row and rows of tool 0 are skipped.
  ASSERT_TRUE(
      WriteBytes(file,
                 "Slot\tToolId\tToolType\tDiameter[mm]\n\n"
                 "0\t\t0\t\t0\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\n"
                 "  3\t\t12\t\t1\t\t6.000000\t\t0.000000\t\t0.000000\t\t50.500000\t\t0.000000\t\t0.000000\t\t0.000000\n"
                 "\n"
                 "4 5 2 1.5 0.25 -0.25 20 1 2 3\n"));
  TNGCTools tools;
  const int i = AddTool(tools, 12, 9);
  tools.SetDescription(i, QStringLiteral("kept"));
  tools.SetToolParam(i, 51, 7);
  // Adding and preparing the tool marks fields as modified. Without this reset the mask checked
  // below would not show what the import alone has changed.
  tools.ClearModifiedFields();

  TNGCTools ignoring;
  ignoring.Assign(tools);
  ASSERT_TRUE(ignoring.ImportValuesFromFile(file, true));
  ASSERT_EQ(ignoring.Count(), 1) << "tool 5 is not in the library";

  ASSERT_TRUE(tools.ImportValuesFromFile(file, false));
  ASSERT_EQ(tools.Count(), 2);
  EXPECT_EQ(tools.GetSlotID(0), 3);
  EXPECT_EQ(tools.GetToolType(0), ngctty_FlatEndMill);
  EXPECT_EQ(tools.GetOffsetZ(0), 50.5);
  EXPECT_EQ(tools.GetDescription(0), QStringLiteral("kept"));
  // Parameter 51 and the description have no column in the table, so the import must leave them as
  // they are.
  EXPECT_EQ(tools.GetToolParam(0, 51), 7);
  // Only fields whose value really changes are marked: the slot from 9 to 3, the type from 0 to 1,
  // the diameter from 0 to 6 and the Z offset from 0 to 50.5. The X and Y offsets and the three
  // parameters arrive as 0, which they already were.
  EXPECT_EQ(tools.GetModifiedFields(0).Bits(),
            (1u << ngctif_SlotID) | (1u << ngctif_ToolType) | (1u << ngctif_Diameter) | (1u << ngctif_OffsetZ));
  EXPECT_TRUE(tools.GetToolInfo(0).IsEqualTo(ignoring.GetToolInfo(0)));
  EXPECT_EQ(tools.GetToolID(1), 5);
  EXPECT_EQ(tools.GetSlotID(1), 4);
  EXPECT_EQ(tools.GetToolParam(1, 3), 3);
}

TEST(NGCToolTable, RefusedTablesLeaveTheLibraryUnchanged) {
  struct TCase {
    const char* Name;
    QByteArray Text;
    QString LogPart;
  };
  const QByteArray header = "Slot\tToolId\r\n\r\n";
  const std::vector<TCase> cases{
      {"nine values", header + "3\t\t12\t\t1\t\t6\t\t0\t\t0\t\t50\t\t0\t\t0\r\n", QStringLiteral("line 3")},
      {"text in a number", header + "3 12 1 6 0 zero 50 0 0 0\r\n", QStringLiteral("3 12 1 6 0 zero")},
      {"fraction as tool number", header + "3 12.5 1 6 0 0 50 0 0 0\r\n", QStringLiteral("line 3")},
      {"a bad row after a good one", header + "3 12 1 6 0 0 50 0 0 0\r\n3 13 1 6 0 0 50 0 1,5 0\r\n",
       QStringLiteral("line 4")},
      {"type beyond a byte", header + "3 12 256 6 0 0 50 0 0 0\r\n", QStringLiteral("tool type 256")},
      {"no empty line after the header", "Slot\tToolId\r\n3 12 1 6 0 0 50 0 0 0\r\n", QStringLiteral("no empty line")},
      {"empty file", "", QStringLiteral("no empty line")},
      // Values the machine cannot hold, in a tool of the library and in a new one after a good row.
      {"diameter at the largest double", header + "3 12 1 1.7976931348623157e308 0 0 50 0 0 0\r\n",
       QStringLiteral("line 3: tool 12: Diameter[mm] = 1.7976931348623157e+308 is beyond what the machine can hold, "
                      "+-214748.3647 mm")},
      {"offset just beyond", header + "3 12 1 6 0 0 50 0 0 0\r\n4 13 1 6 0 0 -214748.365 0 0 0\r\n",
       QStringLiteral("line 4: tool 13: ToolOffsetZ[mm] = -214748.36")},
      {"parameter of 300 m", header + "3 12 1 6 0 0 50 0 0 -3e5\r\n", QStringLiteral("ToolParam3 = -300000 is")},
  };
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.tol.new"));
  for (const TCase& c : cases) {
    ASSERT_TRUE(WriteBytes(file, c.Text));
    TNGCTools tools;
    // The tool sits in slot 9 while the rows say 3, so a good row applied before a bad one is
    // found would show up in the comparison.
    AddTool(tools, 12, 9);
    const auto before = tools.Clone();
    TLogCapture log;
    EXPECT_FALSE(tools.ImportValuesFromFile(file, false)) << c.Name;
    EXPECT_TRUE(tools.IsEqualTo(*before)) << c.Name;
    // The marks have to stay as they were too, or a refused table would leave fields flagged as
    // changed although no value did.
    EXPECT_EQ(tools.GetModifiedFields(0), before->GetModifiedFields(0)) << c.Name;
    EXPECT_TRUE(log.HasLineWith({file, c.LogPart})) << c.Name << "\n" << log.Dump();
  }
  TNGCTools tools;
  EXPECT_FALSE(tools.ImportValuesFromFile(folder.Path(QStringLiteral("missing.tol")), false));
}

// The handler that catches a refusal names itself once; the reason is logged once, by the import's warning.
TEST(NGCToolTable, RefusalIsLoggedOnceWithTheHandlerThatCaughtIt) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.tol.new"));
  ASSERT_TRUE(WriteBytes(file, "Slot\tToolId\r\n3 12 1 6 0 0 50 0 0 0\r\n"));
  TNGCTools tools;
  TLogCapture log;
  EXPECT_FALSE(tools.ImportValuesFromFile(file, false));
  EXPECT_TRUE(log.HasLineWith({QStringLiteral("ReadTable"), QStringLiteral("ELoadError")})) << log.Dump();
  EXPECT_EQ(log.CountLinesWith(QStringLiteral("no empty line")), 1) << log.Dump();
}

TEST(NGCToolTable, ImportIntoAFullLibraryFails) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.tol.new"));
  ASSERT_TRUE(WriteBytes(file, "Slot\r\n\r\n1 1 0 1 0 0 0 0 0 0\r\n2 20000 0 1 0 0 0 0 0 0\r\n"));
  TNGCTools tools;
  for (int n = 1; n <= TNGCTools::MaxTools; ++n) AddTool(tools, n, 0);
  TLogCapture log;
  EXPECT_FALSE(tools.ImportValuesFromFile(file, false));
  EXPECT_EQ(tools.GetSlotID(0), 0) << "the row before the failing one is not applied either";
  EXPECT_TRUE(log.HasLineWith({QStringLiteral("line 4"), QStringLiteral("9999 tools")})) << log.Dump();
  // The same file passes once new tools are ignored, and now the row for tool 1 takes effect.
  EXPECT_TRUE(tools.ImportValuesFromFile(file, true)) << "new tools ignored: nothing to append";
  EXPECT_EQ(tools.GetSlotID(0), 1);
}

// A value the machine cannot hold that the tool held already (a library file of an earlier version) comes back from
// the interpreter's table as it was, so that a job's results are still taken over; a new one is refused.
TEST(NGCToolTable, AValueOutOfRangeTheToolHeldAlreadyIsTakenBack) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("board.tol.new"));
  TNGCTools tools;
  AddTool(tools, 12, 3, 1e300);
  AddTool(tools, 13, 4, 6);
  // The diameter goes through text and has to come back as exactly the same double; otherwise it
  // would no longer count as the value the tool held and the table would be refused.
  ASSERT_TRUE(tools.ExportValuesToFile(file, 0, false));
  ASSERT_TRUE(tools.ImportValuesFromFile(file, false));
  EXPECT_EQ(tools.GetDiameter(0), 1e300);
  EXPECT_EQ(tools.UnholdableValues(), QStringList{QStringLiteral("tool 12: diameter = 1.0000000000000001e+300")});

  ASSERT_TRUE(WriteBytes(file, "Slot\r\n\r\n3 12 1 1e300 0 0 0 0 0 0\r\n4 13 1 6 0 0 0 0 1e300 0\r\n"));
  TLogCapture log;
  EXPECT_FALSE(tools.ImportValuesFromFile(file, false));
  EXPECT_TRUE(log.HasLineWith({QStringLiteral("line 4: tool 13: ToolParam2")})) << log.Dump();
  EXPECT_EQ(tools.GetToolParam(1, 2), 0.0);
}
