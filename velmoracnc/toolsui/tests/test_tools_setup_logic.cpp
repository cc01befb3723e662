// The tool changer's decisions: slot count, spindle tool state, pick & place mode and the macro texts.
#include <gtest/gtest.h>

#include "vxNGCTools.h"
#include "vxToolsSetupLogic.h"
#include "vxToolsTableView.h"

#include <QCoreApplication>
#include <QFocusEvent>

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// The macro call is handed in by the caller and must come out unchanged as the last line, after
// the parameters it reads.
const QString kCall = QStringLiteral("G65 P\"atcm_pick_place_tool.ngc\"");

// Tools (id, slot): 7 in 3, 5 in 2, 9 in 4, 11 in 1, 14 in 5, 20 without slot, 30 in slot 40 (beyond 8 slots).
std::unique_ptr<TNGCTools> Library() {
  auto tools = std::make_unique<TNGCTools>();
  for (auto [id, slot] :
       std::initializer_list<std::pair<int, int>>{{7, 3}, {5, 2}, {9, 4}, {11, 1}, {14, 5}, {20, 0}, {30, 40}}) {
    const int32_t i = tools->Add();
    tools->SetToolID(i, id);
    tools->SetSlotID(i, slot);
  }
  return tools;
}

// Slots count from 1 and the vector from 0, so Checks({3}) sets checked[2]. Only 1 to 8 may be
// passed, as the index is not checked.
TCheckedSlots Checks(std::initializer_list<int> Slots) {
  TCheckedSlots checked(8, false);
  for (int s : Slots) checked[s - 1] = true;
  return checked;
}

// The parameter arrives as a double. Zero, negative values and NaN become 1, a fraction is cut off
// (24.9 gives 24), and a value above TNGCTools::MaxTools is reduced to it.
TEST(ToolsSetupLogic, SlotCountIsBoundedAndALargeValueIsReported) {
  QString warning;
  EXPECT_EQ(ATCMSlotsFromParameter(0, &warning), 1);
  EXPECT_EQ(ATCMSlotsFromParameter(-3, &warning), 1);
  EXPECT_EQ(ATCMSlotsFromParameter(std::numeric_limits<double>::quiet_NaN(), &warning), 1);
  EXPECT_EQ(ATCMSlotsFromParameter(24.9, &warning), 24);
  // The corrections so far are silent; only the value cut down to the maximum sets the text.
  EXPECT_TRUE(warning.isEmpty());
  EXPECT_EQ(ATCMSlotsFromParameter(1e9, &warning), TNGCTools::MaxTools);
  // The number is expected in plain digits, not as 1e+09.
  EXPECT_TRUE(warning.contains(QStringLiteral("1000000000"))) << warning.toStdString();
}

// Mode and text are checked separately because they can disagree: with an empty slot 6 checked the
// mode is already ppmPick, but there is no tool to pick and so no text. In the exchange case tool
// 5 goes back to slot 2 and tool 9 comes from slot 4, giving "9 4 5 2".
TEST(ToolsSetupLogic, PickAndPlaceByCase) {
  const auto tools = Library();
  struct Case {
    const char* what;
    int spindle;
    TCheckedSlots checked;
    TPickPlaceMode mode;
    const char* values;  // pick tool, pick slot, place tool, place slot; nullptr: nothing sent
  } cases[] = {
      {"empty spindle, slot 3 checked", 0, Checks({3}), ppmPick, "7 3 0 0"},
      {"empty spindle, nothing checked", 0, Checks({}), ppmNone, nullptr},
      {"tool 5 back to its slot 2", 5, Checks({}), ppmPlace, "0 0 5 2"},
      {"own slot checked", 5, Checks({2}), ppmPlace, "0 0 5 2"},
      {"exchange with slot 4", 5, Checks({4}), ppmExchange, "9 4 5 2"},
      {"two checked slots", 5, Checks({3, 4}), ppmNone, nullptr},
      {"two checked, empty spindle", 0, Checks({3, 4}), ppmNone, nullptr},
      {"spindle tool not in the library", 99, Checks({}), ppmNone, nullptr},
      {"spindle tool without slot", 20, Checks({3}), ppmNone, nullptr},
      {"spindle tool beyond the changer", 30, Checks({3}), ppmNone, nullptr},
      {"checked slot is empty", 0, Checks({6}), ppmPick, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PickPlaceMode(*tools, c.checked, c.spindle), c.mode);
    const auto text = PickPlaceMDI(*tools, c.checked, c.spindle, kCall);
    // Stops the case when only one side has a text, since the null values pointer must not be
    // split below.
    ASSERT_EQ(text.has_value(), c.values != nullptr);
    if (!text) continue;
    const QStringList v = QString::fromLatin1(c.values).split(' ');
    // The first arg call fills %1 with the mode, and the call with four strings then fills %2 to
    // %5 in order.
    EXPECT_EQ(*text,
              QStringLiteral("#<atcm.pick_place.mode>=%1\r\n#<atcm.pick.tool_id>=%2\r\n#<atcm.pick.slot_id>=%3\r\n"
                             "#<atcm.place.tool_id>=%4\r\n#<atcm.place.slot_id>=%5\r\n")
                      .arg(int(c.mode))
                      .arg(v[0], v[1], v[2], v[3]) +
                  kCall);
  }
}

// A tool counts as in its slot only if the changer has that slot. Tool 30 in slot 40 is therefore
// not found with 8 slots but is with 40, so the last slot is included.
TEST(ToolsSetupLogic, LoadedToolState) {
  const auto tools = Library();
  EXPECT_EQ(LoadedToolState(*tools, 8, 0), ltsNone);
  EXPECT_EQ(LoadedToolState(*tools, 8, 5), ltsInSlot);
  EXPECT_EQ(LoadedToolState(*tools, 8, 99), ltsNotInLibrary);
  EXPECT_EQ(LoadedToolState(*tools, 8, 20), ltsNotInLibrary);
  EXPECT_EQ(LoadedToolState(*tools, 8, 30), ltsNotInLibrary);
  EXPECT_EQ(LoadedToolState(*tools, 40, 30), ltsInSlot);
}

TEST(ToolsSetupLogic, PresetTexts) {
  const auto tools = Library();
  const QString call = QStringLiteral("G65 P\"atcm_preset_tools.ngc\"");
  // The index in brackets counts the checked slots, not the slot numbers: slot 5 is the second one
  // checked and is written at [2]. Tool 5 in the spindle is reported with its own slot 2.
  EXPECT_EQ(PresetToolsMDI(*tools, Checks({1, 5}), 5, call).value_or(QString()),
            QStringLiteral("#<atcm.preset_tools.slot_id[1]>=1\r\n#<atcm.preset_tools.tool_id[1]>=11\r\n"
                           "#<atcm.preset_tools.slot_id[2]>=5\r\n#<atcm.preset_tools.tool_id[2]>=14\r\n"
                           "#<atcm.preset_tools.count>=2\r\n#<atcm.preset_tools.loaded.slot_id>=2\r\n"
                           "#<atcm.preset_tools.loaded.tool_id>=5\r\n") +
                call);
  EXPECT_EQ(PresetToolsMDI(*tools, Checks({1}), 0, call).value_or(QString()),
            QStringLiteral("#<atcm.preset_tools.slot_id[1]>=1\r\n#<atcm.preset_tools.tool_id[1]>=11\r\n"
                           "#<atcm.preset_tools.count>=1\r\n#<atcm.preset_tools.loaded.slot_id>=0\r\n"
                           "#<atcm.preset_tools.loaded.tool_id>=0\r\n") +
                call);
  // Only the loaded tool: count 0.
  EXPECT_TRUE(
      PresetToolsMDI(*tools, Checks({}), 5, call).value_or(QString()).startsWith("#<atcm.preset_tools.count>=0"));
  EXPECT_FALSE(PresetToolsMDI(*tools, Checks({}), 0, call)) << "nothing to measure";
  EXPECT_FALSE(PresetToolsMDI(*tools, Checks({1}), 99, call)) << "spindle tool not the changer's";
  // One empty slot cancels the whole text, even though slot 1 does hold a tool.
  EXPECT_FALSE(PresetToolsMDI(*tools, Checks({1, 6}), 5, call)) << "a checked slot is empty";
}

TEST(ToolsSetupLogic, EmptiedSlotsLoseTheirCheckMark) {
  auto tools = Library();
  TCheckedSlots checked = Checks({2, 3});
  // Tool 7 was in slot 3, so that slot is now empty. Slot 2 still holds tool 5 and has to keep its
  // mark.
  tools->SetSlotID(tools->GetToolIndex(7), 0);
  DropEmptySlotChecks(*tools, checked);
  EXPECT_EQ(checked, Checks({2}));
}

}  // namespace

// The changer's grids show their selection pale, blue while they have the focus, and in the inactive colour while
// disabled.
TEST(ToolsTableView, SelectionColourFollowsFocusAndEnabling) {
  TToolsTableView grid;
  const QColor unfocused(225, 227, 232), focused(182, 202, 234), disabled(215, 228, 242);
  grid.SetSelectionColours(unfocused, focused, disabled);
  // Reads the palette anew at each call, so every check sees the colour after the latest event.
  auto highlight = [&]() { return grid.palette().color(QPalette::Active, QPalette::Highlight); };
  EXPECT_EQ(highlight(), unfocused);
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  // The event is sent directly because the grid is never shown and so could not receive real
  // keyboard focus.
  QCoreApplication::sendEvent(&grid, &in);
  EXPECT_EQ(highlight(), focused);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(&grid, &out);
  EXPECT_EQ(highlight(), unfocused);
  grid.setEnabled(false);
  // The disabled colour is looked for in the Active group as well, so the grid has to change its
  // palette there and not rely on Qt's Disabled group.
  EXPECT_EQ(highlight(), disabled);
  EXPECT_EQ(grid.palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::black));
}
