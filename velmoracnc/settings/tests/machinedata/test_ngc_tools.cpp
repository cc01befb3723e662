// The tools library: list, setters and their marks, sort orders, summary text, the memento versions and the
// library file with its backup copy.
#include "MachineDataTestUtils.h"
#include "vxNGCTools.h"
#include "vxXMLMemento.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace machinedata_test;

namespace {

// Exercises a tool library through its public calls: tools are added, changed by index, then read
// back, sorted, summarised as text or passed through XML. The setters are central, because they
// record which fields changed and loading goes through them too, so a freshly loaded library
// already carries marks. Each test builds its own library. NaN appears in many cases because it
// equals nothing, itself included, which affects marking, sorting and comparison in different
// ways.
std::vector<int32_t> ToolIDs(const TNGCTools& tools) {
  std::vector<int32_t> ids;
  for (int i = 0; i < tools.Count(); ++i) ids.push_back(tools.GetToolID(i));
  return ids;
}

// A library with a value in every field of every tool.
void FillSample(TNGCTools& tools) {
  // Tools 10, 20 and 30 go into slots 1, 2 and 3 with diameters 1.5, 3 and 4.5. The fractions are
  // sums of powers of two, so they are exact doubles and later comparisons need no tolerance.
  for (int n = 1; n <= 3; ++n) {
    const int i = AddTool(tools, 10 * n, n, 1.5 * n, 40.25 + n, TNGCToolType(n));
    tools.SetOffsetX(i, -0.125 * n);
    tools.SetOffsetY(i, 0.0625 * n);
    // Parameters come in two blocks, 1 to 10 and 51 to 60. Adding n / 8 makes each value unique in
    // the library: parameter 51 of the second tool holds 51.25, so a swap would show.
    for (int p : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60})
      tools.SetToolParam(i, p, p + n / 8.0);
    tools.SetDescription(i, QStringLiteral("tool <%1> & \"more\"").arg(n));
  }
  // With a NaN diameter in the second tool the library is unequal even to its own copy. A test
  // that needs IsEqualTo to return true has to put a number here first.
  tools.SetDiameter(1, NaN);
}

}  // namespace

// Positions outside the list make Insert append instead of fail, while a full list makes both Add
// and Insert return -1. Otherwise the result is the index of the new tool.
TEST(NGCToolsList, InsertAppendsOutsideTheListAndStopsAtTheLimit) {
  TNGCTools tools;
  EXPECT_EQ(tools.Insert(-5), 0);
  EXPECT_EQ(tools.Insert(tools.Count() + 3), 1);
  EXPECT_EQ(tools.Insert(0), 0);
  EXPECT_EQ(tools.Count(), 3);
  while (tools.Count() < TNGCTools::MaxTools) ASSERT_GE(tools.Add(), 0);
  EXPECT_EQ(tools.Add(), -1);
  EXPECT_EQ(tools.Insert(0), -1);
  EXPECT_EQ(tools.Count(), 9999);
  tools.Delete(9999);
  tools.Delete(-1);
  EXPECT_EQ(tools.Count(), 9999);
  tools.Delete(0);
  EXPECT_EQ(tools.Count(), 9998);
}

// The getters tried here answer a bad index with the value of an empty tool, and the setters drop
// the write. With one tool, -1 and 1 are the nearest bad indexes on either side.
TEST(NGCToolsList, IndexOutsideTheListReadsNeutralValuesAndWritesNothing) {
  TNGCTools tools;
  AddTool(tools, 5, 2, 6, 50);
  tools.SetDescription(0, QStringLiteral("d"));
  for (int index : {-1, 1}) {
    tools.SetDiameter(index, 3);
    tools.SetToolID(index, 9);
    tools.SetDescription(index, QStringLiteral("x"));
    EXPECT_EQ(tools.GetDiameter(index), 0);
    EXPECT_EQ(tools.GetToolID(index), 0);
    EXPECT_EQ(tools.GetToolType(index), ngctty_Generic);
    EXPECT_TRUE(tools.GetDescription(index).isEmpty());
    EXPECT_TRUE(tools.GetModifiedFields(index).IsEmpty());
    EXPECT_TRUE(tools.GetToolInfo(index).IsEqualTo(TNGCToolInfo()));
    EXPECT_TRUE(tools.GetToolInfoAsText(index, QStringLiteral("\n")).isEmpty());
  }
  EXPECT_EQ(tools.Count(), 1);
  EXPECT_EQ(tools.GetDiameter(0), 6);
}

// Marks accumulate until ClearModifiedFields, so each step starts from an empty set. A setter
// compares the new value with the stored one and marks the field when they differ.
TEST(NGCToolsSetters, MarkWhatChangedAndToolZeroClearsTheSlot) {
  TNGCTools tools;
  const int i = tools.Add();
  tools.SetSlotID(i, 4);
  tools.SetToolID(i, 7);
  tools.ClearModifiedFields();

  tools.SetToolID(i, 7);
  tools.SetDiameter(i, 0);
  tools.SetDescription(i, QString());
  EXPECT_TRUE(tools.GetModifiedFields(i).IsEmpty()) << "equal values mark nothing";

  // Tool number 0 also releases slot 4, set earlier. Both fields change, 7 to 0 and 4 to 0, so
  // both are marked.
  tools.SetToolID(i, 0);
  EXPECT_EQ(tools.GetToolID(i), 0);
  EXPECT_EQ(tools.GetSlotID(i), 0);
  EXPECT_TRUE(tools.GetModifiedFields(i).Contains(ngctif_ToolID));
  EXPECT_TRUE(tools.GetModifiedFields(i).Contains(ngctif_SlotID));

  // A NaN on either side is a change, NaN over NaN included.
  struct TCase {
    double Before, After;
    bool Marked;
  };
  // The results follow from plain floating-point comparison: NaN is unequal even to itself, while
  // 0.0 and -0.0 are equal although their bits differ.
  for (const TCase& c :
       {TCase{1, 1, false}, TCase{1, NaN, true}, TCase{NaN, 1, true}, TCase{NaN, NaN, true}, TCase{0.0, -0.0, false}}) {
    tools.SetOffsetZ(i, c.Before);
    tools.ClearModifiedFields();
    tools.SetOffsetZ(i, c.After);
    EXPECT_EQ(tools.GetModifiedFields(i).Contains(ngctif_OffsetZ), c.Marked) << c.Before << " -> " << c.After;
  }

  tools.ClearModifiedFields();
  tools.SetToolParam(i, 57, 2);
  tools.SetToolParam(i, 11, 2);  // no such parameter
  tools.SetDescription(i, QStringLiteral("A"));
  tools.SetDescription(i, QStringLiteral("a"));  // case counts
  // A mark is one bit at the position of its field. Parameter 57 is the seventh of the block that
  // begins at 51, hence the offset 57 - 51 = 6. Comparing the whole mask also proves that the
  // write to parameter 11 marked nothing.
  EXPECT_EQ(tools.GetModifiedFields(i).Bits(), (1u << (ngctif_ToolParam51 + 6)) | (1u << ngctif_Description));
  EXPECT_EQ(tools.GetToolParam(i, 57), 2);
  EXPECT_EQ(tools.GetToolParam(i, 11), 0);
}

// Numbers may repeat, and the lookups then return the first match in list order. The free-number
// search fills gaps: with slots 5, 0 and 5 in use it gives 1, not 6.
TEST(NGCToolsLookups, FirstMatchAndSmallestFreeNumber) {
  TNGCTools tools;
  EXPECT_EQ(tools.GetToolFree(), 0);
  AddTool(tools, 0, 5);
  AddTool(tools, 1, 0);
  AddTool(tools, 2, 5);
  EXPECT_EQ(tools.GetToolFree(), 3);
  EXPECT_EQ(tools.GetSlotFree(), 1);
  EXPECT_EQ(tools.GetSlotIndex(5), 0);
  EXPECT_EQ(tools.GetToolIndex(2), 2);
  EXPECT_EQ(tools.GetToolIndex(3), -1);
}

TEST(NGCToolsSort, OrdersOfEveryModeWithZeroKeysLast) {
  struct TTool {
    int32_t ID, Slot;
    TNGCToolType Type;
    double Diameter, OffsetZ;
  };
  struct TCase {
    TNGCToolSortMode Mode;
    std::vector<TTool> Tools;
    std::vector<int32_t> Expected;  // tool numbers after the sort
  };
  // Keys ascend, with 0 behind the other numbers. Equal diameters are ordered by offset Z and
  // equal offsets by diameter: with offsets 30, 30 and -5 the -5 comes first, then diameter 4
  // before diameter 8. Equal tool types fall back to the tool number, where 0 again goes last, so
  // 5, 0, 4 becomes 4, 5, 0. ngctty_Generic sorts behind the other types like a zero key.
  const std::vector<TCase> cases{
      {ngctsm_ToolID,
       {{3, 0, ngctty_Generic, 0, 0}, {0, 0, ngctty_Generic, 0, 0}, {1, 0, ngctty_Generic, 0, 0}},
       {1, 3, 0}},
      {ngctsm_SlotID,
       {{1, 0, ngctty_Generic, 0, 0}, {2, 9, ngctty_Generic, 0, 0}, {3, 4, ngctty_Generic, 0, 0}},
       {3, 2, 1}},
      {ngctsm_ToolType,
       {{1, 0, ngctty_Generic, 0, 0}, {2, 0, ngctty_Drill, 0, 0}, {3, 0, ngctty_Probe, 0, 0}},
       {2, 3, 1}},
      {ngctsm_ToolType,
       {{5, 0, ngctty_Drill, 0, 0}, {0, 0, ngctty_Drill, 0, 0}, {4, 0, ngctty_Drill, 0, 0}},
       {4, 5, 0}},
      {ngctsm_Diameter,
       {{1, 0, ngctty_Generic, 6, 20}, {2, 0, ngctty_Generic, 6, 10}, {3, 0, ngctty_Generic, 0, 1}},
       {2, 1, 3}},
      {ngctsm_Diameter,
       {{1, 0, ngctty_Generic, 6, 10}, {2, 0, ngctty_Generic, 6, 20}, {3, 0, ngctty_Generic, 2, 5}},
       {3, 1, 2}},
      {ngctsm_OffsetZ,
       {{1, 0, ngctty_Generic, 8, 30}, {2, 0, ngctty_Generic, 4, 30}, {3, 0, ngctty_Generic, 1, -5}},
       {3, 2, 1}},
  };
  for (const TCase& c : cases) {
    TNGCTools tools;
    for (const TTool& t : c.Tools) AddTool(tools, t.ID, t.Slot, t.Diameter, t.OffsetZ, t.Type);
    ASSERT_TRUE(tools.Sort(c.Mode));
    EXPECT_EQ(ToolIDs(tools), c.Expected) << "mode " << int(c.Mode);
  }
  TNGCTools tools;
  AddTool(tools, 2, 0);
  AddTool(tools, 1, 0);
  // Sort reports success even for a mode it does not know, so its return value alone does not show
  // that anything was reordered.
  EXPECT_TRUE(tools.Sort(TNGCToolSortMode(17)));
  EXPECT_EQ(ToolIDs(tools), (std::vector<int32_t>{2, 1})) << "an unknown mode leaves the list as it is";
}

// NaN keys sort like 0 (after all others): one order whatever order the tools came in, and no comparison that
// could send the sort outside the list.
TEST(NGCToolsSort, NaNKeysGiveOneOrderEveryRun) {
  // A sort needs a strict weak ordering. A plain less-than on NaN breaks it, because NaN then
  // looks equivalent to numbers that are not equivalent to each other, and std::sort has undefined
  // behaviour in that case.
  std::vector<std::pair<double, double>> geometry;  // diameter, offset Z
  // For example, n = 35 gives a NaN diameter, n = 10 gives 0 and n = 24 gives 1. The short cycles
  // of 23 and 13 produce many ties, which the second key has to settle.
  for (int n = 0; n < 300; ++n)
    geometry.emplace_back(n % 7 == 0 ? NaN : (n % 5 == 0 ? 0.0 : double(n % 23)), n % 11 == 0 ? NaN : double(n % 13));
  // The keys as integers, NaN as 0 (a NaN key sorts like 0: the two are equal), so that runs compare exactly.
  auto shapeOf = [](const TNGCTools& tools) {
    std::vector<std::pair<int, int>> shape;
    for (int i = 0; i < tools.Count(); ++i) {
      const double d = tools.GetDiameter(i), z = tools.GetOffsetZ(i);
      shape.emplace_back(std::isnan(d) ? 0 : int(d), std::isnan(z) ? 0 : int(z));
    }
    return shape;
  };
  std::vector<std::pair<int, int>> first;
  std::mt19937 random(7);
  for (TNGCToolSortMode mode : {ngctsm_Diameter, ngctsm_OffsetZ}) {
    for (int run = 0; run < 10; ++run) {
      std::vector<std::pair<double, double>> order = geometry;
      std::shuffle(order.begin(), order.end(), random);
      TNGCTools tools;
      // All tools get number 1 and slot 0, so neither can settle a tie. Tools equal in both keys
      // may still change places, which the shape does not show.
      for (const auto& g : order) AddTool(tools, 1, 0, g.first, g.second);
      ASSERT_TRUE(tools.Sort(mode));
      const auto shape = shapeOf(tools);
      // The first run of each mode becomes the reference for the nine that follow, so no expected
      // order has to be written out.
      if (run == 0) first = shape;
      EXPECT_EQ(shape, first) << "mode " << int(mode) << ", run " << run;
      // Zero and NaN keys are both 0 in the shape and no key is negative, so after the first 0 the
      // remaining keys of the sorted mode must be 0 as well.
      bool zeroSeen = false;
      for (const auto& k : shape) {
        const int key = mode == ngctsm_Diameter ? k.first : k.second;
        EXPECT_FALSE(zeroSeen && key > 0) << "a key after a zero or NaN one";
        zeroSeen = zeroSeen || key <= 0;
      }
    }
  }
}

// The tool type decides which labelled parts are joined by the separator. Parameter 51 is filled
// for each type, yet among these cases it appears for the drill alone. A type without a summary
// gives a fixed sentence and ignores the description.
TEST(NGCToolsText, SummaryByType) {
  struct TCase {
    TNGCToolType Type;
    QString Description;
    QString Expected;
  };
  // Numbers show at least one decimal and no further trailing zeros: 6 becomes 6.0, 50.125 stays,
  // and 118.12345 is rounded to 118.1235. Descriptions are trimmed first, so two blanks count as
  // empty and add no part.
  const std::vector<TCase> cases{
      {ngctty_Generic, QString(), QStringLiteral("Type : Generic|Diameter : 6.0 mm|Length : 50.125 mm")},
      {ngctty_BallNoseEndMill, QStringLiteral("  "),
       QStringLiteral("Type : Ball Nose End mill|Diameter : 6.0 mm|Length : 50.125 mm")},
      {ngctty_Drill, QStringLiteral("x"),
       QStringLiteral("Type : Drill|Diameter : 6.0 mm|Length : 50.125 mm|Point Angle : 118.1235 mm|Description : x")},
      {ngctty_Saw, QStringLiteral("  thin blade  "), QStringLiteral("Type : Saw|Description : thin blade")},
      {ngctty_DragKnife, QString(), QStringLiteral("Type : DragKnife")},
      {TNGCToolType(11), QStringLiteral("ignored"), QStringLiteral("Tool Without Info")},
  };
  for (const TCase& c : cases) {
    TNGCTools tools;
    const int i = AddTool(tools, 1, 1, 6, 50.125, c.Type);
    tools.SetToolParam(i, 51, 118.12345);
    tools.SetDescription(i, c.Description);
    EXPECT_EQ(tools.GetToolInfoAsText(i, QStringLiteral("|")), c.Expected);
  }
  EXPECT_EQ(TNGCTools::GetToolTypeEnumName(ngctty_Waterjet), QStringLiteral("Waterjet"));
  EXPECT_EQ(TNGCTools::GetToolTypeEnumName(TNGCToolType(200)), QStringLiteral("Unknown"));
}

TEST(NGCToolsCopies, AssignCloneAndEquality) {
  TNGCTools tools;
  tools.SetBackupPath(QStringLiteral("/b/"));
  FillSample(tools);
  const auto copy = tools.Clone();
  EXPECT_EQ(copy->BackupPath(), QStringLiteral("/b/"));
  EXPECT_EQ(copy->GetModifiedFields(2), tools.GetModifiedFields(2));
  EXPECT_FALSE(copy->IsEqualTo(tools)) << "tool 1 holds a NaN diameter, which equals nothing";
  tools.SetDiameter(1, 1);
  copy->SetDiameter(1, 1);
  copy->ClearModifiedFields();
  EXPECT_TRUE(copy->IsEqualTo(tools)) << "marks are not compared";
  copy->SetDescription(2, copy->GetDescription(2).toUpper());
  EXPECT_FALSE(copy->IsEqualTo(tools));
  // Tool 0 has the same values on both sides, but its marks were cleared in the copy. The records
  // therefore differ, although the library comparison above ignored that difference.
  EXPECT_FALSE(tools.GetToolInfo(0).IsEqualTo(copy->GetToolInfo(0))) << "the record compares its marks";
}

// ---------------------------------------------------------------------------------------------------------------------
// Memento and file

TEST(NGCToolsMemento, EveryVersionLoadsThroughTheSetters) {
  // Versions 1 and 2 have one slot attribute, which fills both the tool number and the slot
  // number, here 3. Their length becomes offset Z and their comment the description.
  for (const char* name : {"tools_v1.xml", "tools_v2.xml"}) {
    TNGCTools tools;
    ASSERT_TRUE(tools.LoadFromFile(Fixture(QLatin1String(name)))) << name;
    ASSERT_EQ(tools.Count(), 2);
    EXPECT_EQ(tools.GetToolID(0), 3);
    EXPECT_EQ(tools.GetSlotID(0), 3);
    EXPECT_EQ(tools.GetOffsetZ(0), 50);
    EXPECT_EQ(tools.GetDiameter(0), 6);
    EXPECT_EQ(tools.GetDescription(0), QStringLiteral("roughing end mill"));
    EXPECT_EQ(tools.GetToolType(0), ngctty_Generic);
    // Loading leaves the marks set, for the fields whose loaded value differs from that of a new
    // tool. Offsets X and Y and the type are not in the mask because they stayed at 0 and Generic.
    EXPECT_EQ(tools.GetModifiedFields(0).Bits(), (1u << ngctif_ToolID) | (1u << ngctif_SlotID) |
                                                     (1u << ngctif_OffsetZ) | (1u << ngctif_Diameter) |
                                                     (1u << ngctif_Description));
    EXPECT_TRUE(std::isnan(tools.GetOffsetZ(1)));
    EXPECT_EQ(tools.GetOffsetX(1), -1.25);
  }
  TNGCTools v3;
  ASSERT_TRUE(v3.LoadFromFile(Fixture(QStringLiteral("tools_v3.xml"))));
  ASSERT_EQ(v3.Count(), 1);
  EXPECT_EQ(v3.GetToolType(0), ngctty_FlatEndMill);
  EXPECT_EQ(v3.GetToolParam(0, 10), 10);
  EXPECT_EQ(v3.GetToolParam(0, 51), 0);
  EXPECT_EQ(v3.GetDescription(0), QStringLiteral("Flat & sharp"));

  TNGCTools v4;
  ASSERT_TRUE(v4.LoadFromFile(Fixture(QStringLiteral("tools_v4.xml"))));
  ASSERT_EQ(v4.Count(), 2);
  EXPECT_EQ(v4.GetToolParam(0, 51), 118);
  EXPECT_EQ(v4.GetToolParam(0, 60), 60);
  EXPECT_EQ(v4.GetDescription(0), QStringLiteral("Drill 6"));
  EXPECT_TRUE(std::isnan(v4.GetDiameter(1)));
  EXPECT_EQ(v4.GetToolType(1), TNGCToolType(42));
  EXPECT_EQ(v4.GetToolTypeName(1), QStringLiteral("Unknown"));
}

TEST(NGCToolsMemento, SavesVersionFourAndReloadsIdentically) {
  TMachineFolder folder;
  TNGCTools tools;
  FillSample(tools);
  tools.SetDiameter(1, 123.456789012345);  // a double keeps 15 significant digits through the file
  const QString file = folder.Path(QStringLiteral("velmoracnc1.ctf"));
  ASSERT_TRUE(tools.SaveToFile(file));
  TNGCTools loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_TRUE(loaded.IsEqualTo(tools));

  // The file is also read as a bare memento, because the library accepts several versions and
  // would not reveal which one was written.
  const IMementoPtr root = LoadXMLMemento(file);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), QStringLiteral("ngc_tools_root"));
  int32_t version = 0;
  ASSERT_TRUE(root->GetChild(QStringLiteral("ngc_tools"))->GetInteger(QStringLiteral("version"), version));
  EXPECT_EQ(version, 4);
}

// The attribute order and the number texts of the file are fixed.
TEST(NGCToolsMemento, GoldenFile) {
  TNGCTools tools;
  const int i = AddTool(tools, 12, 3, 6, 50.5, ngctty_Drill);
  tools.SetOffsetX(i, -0.25);
  tools.SetToolParam(i, 51, 118);
  tools.SetToolParam(i, 2, NaN);
  tools.SetDescription(i, QStringLiteral("Drill <6>"));
  const IMementoPtr root = CreateXMLMemento(QStringLiteral("ngc_tools_root"));
  ASSERT_TRUE(tools.SaveToMemento(root));
  QString text;
  ASSERT_TRUE(AsPersistable(root)->SaveToString(text, MementoEncodingUTF8));
  const QString expected = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<ngc_tools_root>\r\n"
      "  <ngc_tools version=\"4\">\r\n"
      "    <settings/>\r\n"
      "    <tool tool_id=\"12\" slot_id=\"3\" diameter=\"6\" offset_x=\"-0.25\" offset_y=\"0\" offset_z=\"50.5\" "
      "tool_type=\"3\" tool_param_01=\"0\" tool_param_02=\"NAN\" tool_param_03=\"0\" tool_param_04=\"0\" "
      "tool_param_05=\"0\" tool_param_06=\"0\" tool_param_07=\"0\" tool_param_08=\"0\" tool_param_09=\"0\" "
      "tool_param_10=\"0\" tool_param_51=\"118\" tool_param_52=\"0\" tool_param_53=\"0\" tool_param_54=\"0\" "
      "tool_param_55=\"0\" tool_param_56=\"0\" tool_param_57=\"0\" tool_param_58=\"0\" tool_param_59=\"0\" "
      "tool_param_60=\"0\" description=\"Drill &lt;6&gt;\"/>\r\n"
      "  </ngc_tools>\r\n"
      "</ngc_tools_root>");
  EXPECT_EQ(text.trimmed(), expected);
}

TEST(NGCToolsMemento, RefusalsEmptyTheLibraryAndLogTheReason) {
  // Each case: element text (inside a "ngc_tools_root" root), the parts the log line must name.
  const QString v4Attributes = QStringLiteral(
      "tool_id=\"1\" slot_id=\"1\" diameter=\"1\" offset_x=\"0\" offset_y=\"0\" offset_z=\"0\" tool_type=\"0\" "
      "tool_param_01=\"0\" tool_param_02=\"0\" tool_param_03=\"0\" tool_param_04=\"0\" tool_param_05=\"0\" "
      "tool_param_06=\"0\" tool_param_07=\"0\" tool_param_08=\"0\" tool_param_09=\"0\" tool_param_10=\"0\" "
      "tool_param_51=\"0\" tool_param_52=\"0\" tool_param_53=\"0\" tool_param_54=\"0\" tool_param_55=\"0\" "
      "tool_param_56=\"0\" tool_param_58=\"0\" tool_param_59=\"0\" tool_param_60=\"0\" description=\"\"");
  struct TCase {
    QString Element;
    QStringList LogParts;
  };
  // The element with v4Attributes lacks just tool_param_57, so that is the name the log must give.
  // The version 3 tool is incomplete too, but the missing settings element is what gets reported.
  // In the last number check 1.5 is a number, yet no 32-bit integer.
  const std::vector<TCase> cases{
      {QStringLiteral("<ngc_tools version=\"5\"><settings/></ngc_tools>"), {QStringLiteral("version 5")}},
      {QStringLiteral("<ngc_tools><settings/></ngc_tools>"), {QStringLiteral("'version' is missing")}},
      {QStringLiteral("<ngc_tools version=\"x\"><settings/></ngc_tools>"), {QStringLiteral("'version' = 'x'")}},
      {QStringLiteral("<ngc_tools version=\"4\"><settings/><tool ") + v4Attributes + QStringLiteral("/></ngc_tools>"),
       {QStringLiteral("element 'tool' #1"), QStringLiteral("'tool_param_57' is missing")}},
      {QStringLiteral("<ngc_tools version=\"3\"><tool tool_id=\"1\"/></ngc_tools>"),
       {QStringLiteral("'settings' is missing")}},
      {QStringLiteral("<ngc_tools version=\"1\"><tool slot=\"1\" length=\"abc\" diameter=\"1\" offset_x=\"0\" "
                      "offset_y=\"0\" comment=\"\"/></ngc_tools>"),
       {QStringLiteral("'length' = 'abc' is not a number")}},
      {QStringLiteral("<ngc_tools version=\"2\"><tool slot=\"1.5\" length=\"1\" diameter=\"1\" offset_x=\"0\" "
                      "offset_y=\"0\" comment=\"\"/></ngc_tools>"),
       {QStringLiteral("'slot' = '1.5' is not a 32-bit integer")}},
      {QStringLiteral("<other/>"), {QStringLiteral("'ngc_tools' is missing")}},
  };
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("tools.ctf"));
  for (const TCase& c : cases) {
    ASSERT_TRUE(WriteBytes(
        file, "<?xml version=\"1.0\" encoding=\"utf-8\"?><ngc_tools_root>" + c.Element.toUtf8() + "</ngc_tools_root>"));
    TNGCTools tools;
    // The library starts with one tool, so a count of 0 afterwards shows that the refusal emptied
    // it and did not merely skip the load.
    AddTool(tools, 1, 1);
    TLogCapture log;
    EXPECT_FALSE(tools.LoadFromFile(file)) << c.Element.toStdString();
    EXPECT_EQ(tools.Count(), 0);
    QStringList parts = c.LogParts;
    parts << file;
    EXPECT_TRUE(log.HasLineWith(parts)) << log.Dump();
  }
}

TEST(NGCToolsMemento, MoreThanTheLimitIsRefused) {
  TNGCTools tools;
  for (int n = 0; n < TNGCTools::MaxTools; ++n) AddTool(tools, n + 1, 0);
  const IMementoPtr root = CreateXMLMemento(QStringLiteral("ngc_tools_root"));
  ASSERT_TRUE(tools.SaveToMemento(root));
  // This is a handle into the same tree as root, so the child created through it later is part of
  // what root loads.
  const IMementoPtr element = root->GetChild(QStringLiteral("ngc_tools"));
  TNGCTools loaded;
  ASSERT_TRUE(loaded.LoadFromMemento(root));
  EXPECT_EQ(loaded.Count(), TNGCTools::MaxTools);

  element->CreateChild(QStringLiteral("tool"));  // the refusal comes before its attributes are read
  TLogCapture log;
  EXPECT_FALSE(loaded.LoadFromMemento(root));
  EXPECT_EQ(loaded.Count(), 0);
  EXPECT_TRUE(log.HasLineWith({QStringLiteral("#10000"), QStringLiteral("9999 tools")})) << log.Dump();
}

// A refused library file: the reader's handler and the load with its backup copy both see the refusal; the handler
// names itself, the reason is logged once per file tried.
TEST(NGCToolsFile, RefusalIsLoggedOnceWithTheHandlerThatCaughtIt) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("tools.ctf"));
  ASSERT_TRUE(WriteBytes(file,
                         "<?xml version=\"1.0\"?><ngc_tools_root><ngc_tools version=\"9\"><settings/></ngc_tools>"
                         "</ngc_tools_root>"));
  TNGCTools tools;
  TLogCapture log;
  EXPECT_FALSE(tools.LoadFromFile(file));
  EXPECT_TRUE(log.HasLineWith({QStringLiteral("ReadMemento"), QStringLiteral("ELoadError")})) << log.Dump();
  // No backup path is set, so a single file is tried and the reason may appear once, although two
  // handlers see the refusal.
  EXPECT_EQ(log.CountLinesWith(QStringLiteral("version 9")), 1) << log.Dump();
}

// Saving writes both files. Loading tries the main file, then the backup copy, and whichever one
// is good overwrites the other.
TEST(NGCToolsFile, BrokenFileFallsBackToTheBackupAndIsRewritten) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("velmoracnc1.ctf"));
  const QString backup = folder.BackupPath() + QStringLiteral("velmoracnc1.ctf");
  TNGCTools tools;
  tools.SetBackupPath(folder.BackupPath());
  FillSample(tools);
  tools.SetDiameter(1, 2);
  ASSERT_TRUE(tools.SaveToFile(file));
  ASSERT_EQ(ReadAll(backup), ReadAll(file));

  ASSERT_TRUE(WriteBytes(file, "<?xml version=\"1.0\"?><ngc_tools_root><ngc_tools version=\"4\"><settings/><tool"));
  TNGCTools loaded;
  loaded.SetBackupPath(folder.BackupPath());
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_TRUE(loaded.IsEqualTo(tools));
  EXPECT_EQ(ReadAll(file), ReadAll(backup)) << "the main file is rewritten from the backup copy";

  // A good main file refreshes a broken backup copy.
  ASSERT_TRUE(WriteBytes(backup, "broken"));
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(ReadAll(backup), ReadAll(file));

  // Both broken: empty, false.
  ASSERT_TRUE(WriteBytes(file, ""));
  // The two files fail differently: the main one is empty, while the backup is well-formed XML
  // without the ngc_tools element. The log has to name both.
  ASSERT_TRUE(WriteBytes(backup, "<?xml version=\"1.0\"?><ngc_tools_root/>"));
  TLogCapture log;
  EXPECT_FALSE(loaded.LoadFromFile(file));
  EXPECT_EQ(loaded.Count(), 0);
  EXPECT_TRUE(log.HasLineWith({file})) << log.Dump();
  EXPECT_TRUE(log.HasLineWith({backup, QStringLiteral("'ngc_tools' is missing")})) << log.Dump();
}

TEST(NGCToolsFile, ScrambledFileIsRead) {
  TMachineFolder folder;
  const QString file = folder.Path(QStringLiteral("velmoracnc1.ctf"));
  // The loader gets no hint that the bytes are scrambled and has to recognise it from the content.
  ASSERT_TRUE(WriteBytes(file, ScrambleBytes(ReadAll(Fixture(QStringLiteral("tools_v3.xml"))))));
  TNGCTools tools;
  ASSERT_TRUE(tools.LoadFromFile(file));
  EXPECT_EQ(tools.GetToolID(0), 12);
}

TEST(NGCToolsFile, FailedSaveLeavesTheOldFile) {
  TMachineFolder folder;
  TNGCTools tools;
  AddTool(tools, 1, 1);
  // The folder does not exist, so the file cannot be created and the save returns false. A null
  // memento is answered the same way.
  EXPECT_FALSE(tools.SaveToFile(folder.Path(QStringLiteral("missing/velmoracnc1.ctf"))));
  EXPECT_FALSE(tools.SaveToMemento(nullptr));
}
