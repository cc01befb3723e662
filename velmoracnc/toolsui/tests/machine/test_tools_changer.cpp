// The tool changer page and the ATC window on the board emulator: the slot count, collet texts, enabled commands,
// the pick & place macro run by F9, both pages over one library, and Cancel restoring it.
#include "ToolsMachine.h"

#include "vxATCManagementFrame.h"
#include "vxATCManagementView.h"
#include "vxHTMLStaticText.h"
#include "vxNGCParameters.h"
#include "vxNGCSystemParameters.h"
#include "vxToolsLibraryFrame.h"
#include "vxToolsLibraryModel.h"
#include "vxToolsLibraryView.h"
#include "vxToolsSetupFrame.h"
#include "vxToolsTableView.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>

namespace toolstest {
namespace {

// Checks the tool windows from three sides at once: the widgets, the library behind Tools(), and
// what the emulated board reports or records. The fixture's four tools sit at library indices 0 to
// 3 in the order they are added, so index 0 is tool 7 and index 3 is tool 20. Board changes reach
// the monitor later than the command that causes them, so tests send a command, wait with Until,
// and only then judge. Message boxes are answered in advance: Env.Boxes.Answer holds the button
// index, and Env.Boxes.Custom keeps the boxes that were shown.
class ToolsChanger : public ToolsMachine {
 protected:
  void SetUp() override {
    ToolsMachine::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // fixture would go on with a half-prepared machine.
    if (HasFatalFailure()) return;
    // Must be at least 8, because tests put tools into slots up to 8; it is set before a test
    // builds a frame.
    M().NGCParameters()->SetValue(nspATCMSlots, 8);
    // Tools (id, slot): 7 in 3, 5 in 2, 9 in 4, 20 without slot.
    for (auto [id, slot] : std::initializer_list<std::pair<int, int>>{{7, 3}, {5, 2}, {9, 4}, {20, 0}})
      AddTool(id, slot);
    // The machine builder's pick & place macro: here it moves X to the tool picked and Y to its slot.
    ASSERT_TRUE(WriteMacro(QStringLiteral("atcm_pick_place_tool.ngc"),
                           "G90 G0 X[#<atcm.pick.tool_id>] Y[#<atcm.pick.slot_id>]\r\nM99\r\n"));
  }
  // sendEvent delivers synchronously, so the key handler has returned when Key does; no release
  // event is sent.
  void Key(QWidget& Target, int Code) {
    QKeyEvent press(QEvent::KeyPress, Code, Qt::NoModifier);
    QCoreApplication::sendEvent(&Target, &press);
  }
  // Recomputes the actions first, so the answer reflects the monitor's present state and not the
  // last refresh.
  bool Enabled(TToolsSetupFrame& Frame, const char* Action) {
    Frame.UpdateActions();
    return Frame.Action(QLatin1String(Action))->isEnabled();
  }
};

TEST_F(ToolsChanger, SlotCountComesFromTheParameterWithinBounds) {
  // Pairs of parameter value and expected slots: 0 and -4 are raised to 1, 24 passes unchanged,
  // 1e9 is cut to MaxTools.
  const std::pair<double, int> cases[] = {{0, 1}, {-4, 1}, {24, 24}, {1e9, TNGCTools::MaxTools}};
  int height12 = 0;
  {
    // Height of a 12-slot grid as the yardstick; the frame goes at the end of the block and only
    // the number is kept.
    M().NGCParameters()->SetValue(nspATCMSlots, 12);
    TToolsSetupFrame frame(M(), M(), M(), M(), Tools());
    height12 = frame.SlotsGrid()->height();
  }
  for (auto [value, count] : cases) {
    SCOPED_TRACE(value);
    M().NGCParameters()->SetValue(nspATCMSlots, value);
    // A new frame for each value, so the count under test is the one taken at construction.
    TToolsSetupFrame frame(M(), M(), M(), M(), Tools());
    EXPECT_EQ(frame.ATCMSlots(), count);
    EXPECT_EQ(frame.SlotsGrid()->model()->columnCount(), count);
    if (count > 12) {
      EXPECT_GT(frame.SlotsGrid()->height(), height12) << "room for the scroll bar";
    }
  }
}

TEST_F(ToolsChanger, ColletTextsFollowTheSpindleStatus) {
  TToolsSetupFrame frame(M(), M(), M(), M(), Tools());
  const std::pair<int, const char*> cases[] = {
      {0, "Collet OPEN"}, {1, "Collet CLOSED but tool-holder absent"}, {2, "Tool-Holder locked correctly"}};
  for (auto [status, text] : cases) {
    SCOPED_TRACE(status);
    ASSERT_TRUE(Machine({{"spindle_status", status}}));
    // Waits until the monitor has the new status, since the label is filled from there. The init
    // capture copies status because a C++17 lambda cannot capture a structured binding directly.
    ASSERT_TRUE(Until([&, status = status]() { return Monitor().SpindleStatus() == status; }));
    // Runs the refresh by hand, so the check does not depend on when the frame's own timer fires.
    frame.UpdateTimerTimer();
    EXPECT_TRUE(frame.SpindleStateLabel()->text().contains(QLatin1String(text)))
        << frame.SpindleStateLabel()->text().toStdString();
  }
  EXPECT_TRUE(frame.ConnectionLabel()->text().contains("CNC Board is connected"));
}

TEST_F(ToolsChanger, StopOnlyWhileAJobRunsPausesOrRetracts) {
  TToolsSetupFrame frame(M(), M(), M(), M(), Tools());
  const std::pair<const char*, bool> cases[] = {
      {"run", true}, {"pause", true}, {"retract", true}, {"idle", false}, {"jog", false}};
  for (auto [state, enabled] : cases) {
    SCOPED_TRACE(state);
    ASSERT_TRUE(BoardState(state));
    // The connection is part of the condition, so that a disabled Stop in idle or jog is not
    // accepted from a lost board.
    ASSERT_TRUE(Until(
        [&, enabled = enabled]() {
          return Monitor().StateMachine() != smDisconnected && Enabled(frame, "StopAction") == enabled;
        },
        5000));
  }
}

TEST_F(ToolsChanger, MacroCommandsNeedTheBoardsStartPermissionAndTheirFile) {
  TToolsSetupFrame frame(M(), M(), M(), M(), Tools());
  // Slot 3 holds tool 7, so exactly one filled slot is checked, which pick and place needs.
  frame.ToggleSlotCheck(3);
  ASSERT_TRUE(Until([&]() { return MDIReady(); }));
  EXPECT_TRUE(Enabled(frame, "PickPlaceToolAction"));
  EXPECT_FALSE(Enabled(frame, "PresetToolsAction")) << "no preset macro in the machine folder";
  EXPECT_FALSE(Enabled(frame, "ManualReleaseAction"));
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"start_allowed", false}}).value("ok").toBool());
  ASSERT_TRUE(Until([&]() { return !M().CanExecuteMacro(); }));
  EXPECT_FALSE(Enabled(frame, "PickPlaceToolAction"));
  frame.ToggleSlotCheck(4);
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"start_allowed", true}}).value("ok").toBool());
  // The permission must be back before the last check; otherwise the refusal could come from the
  // board instead of from slots 3 and 4 both being checked.
  ASSERT_TRUE(Until([&]() { return M().CanExecuteMacro(); }));
  EXPECT_FALSE(Enabled(frame, "PickPlaceToolAction")) << "two checked slots";
}

TEST_F(ToolsChanger, F9RunsThePickAndPlaceMacroWithTheCheckedSlotsTool) {
  ASSERT_TRUE(Machine({{"tool_id", 0}}));
  // Starts from a known state: no tool in use and the board ready to take the macro.
  ASSERT_TRUE(Until([&]() { return Monitor().ToolIDInUse() == 0 && MDIReady(); }));
  TATCManagementView view(M(), M(), M(), M());
  view.show();
  view.Frame().SetupPage().ToggleSlotCheck(3);
  // Taken just before the key press, so that Records returns only transfers F9 has caused.
  const int64_t since = LastSeq();
  Key(view, Qt::Key_F9);
  // The transfer record proves that something was sent; the positions below prove what ran. They
  // are in thousandths, so X7 reads as 7000 and Y3 as 3000.
  ASSERT_TRUE(Until([&]() { return !Records("transfer", since).isEmpty() && MDIReady(); }));
  // The machine went to X = tool 7, Y = slot 3.
  ASSERT_TRUE(Until([&]() { return Monitor().TCPPosition(0) == 7000 && Monitor().TCPPosition(1) == 3000; }, 10000))
      << Monitor().TCPPosition(0) << " " << Monitor().TCPPosition(1);
  // On the library tab F9 starts nothing and F1 folds the parameters panel.
  view.Frame().SetActivePage(TATCManagementFrame::pgToolsLibrary);
  // A new mark, so the earlier macro transfer does not count; the final check covers both the F9
  // and the F1 press.
  const int64_t after = LastSeq();
  Key(view, Qt::Key_F9);
  const TToolParametersPanelState before = view.Frame().LibraryPage().ToolParametersPanelState();
  Key(view, Qt::Key_F1);
  EXPECT_NE(view.Frame().LibraryPage().ToolParametersPanelState(), before);
  EXPECT_TRUE(Records("transfer", after).isEmpty());
}

TEST_F(ToolsChanger, BothPagesShowEachOthersEdits) {
  TATCManagementView view(M(), M(), M(), M());
  TATCManagementFrame& frame = view.Frame();
  view.show();
  // A slot entered on the setup page: tool 20 into slot 6.
  QAbstractItemModel* slotTable = frame.SetupPage().SlotsGrid()->model();
  // Columns count from 0 and slots from 1, so column 5 is slot 6.
  slotTable->setData(slotTable->index(tsrID, 5), QStringLiteral("20"));
  EXPECT_EQ(Tools().GetSlotID(Tools().GetToolIndex(20)), 6);
  frame.SetActivePage(TATCManagementFrame::pgToolsLibrary);
  TToolsLibraryModel* library = frame.LibraryPage().Model();
  // Row 3 is tool 20, the last one added by the fixture.
  EXPECT_EQ(library->index(3, TToolsLibraryModel::colSlotID).data().toString(), "6");
  // A slot emptied on the library page empties the slot on the setup page.
  library->setData(library->index(0, TToolsLibraryModel::colSlotID), QStringLiteral("0"));
  frame.SetActivePage(TATCManagementFrame::pgToolsSetup);
  // Column 2 is slot 3, which tool 7 in library row 0 held until its slot became 0, meaning no
  // slot.
  EXPECT_EQ(slotTable->index(tsrID, 2).data().toString(), QString());
}

TEST_F(ToolsChanger, AnUnknownIdEnteredInASlotAddsTheToolOnTheLibraryPage) {
  TATCManagementView view(M(), M(), M(), M());
  view.show();
  // Has to be set before setData, because the box is opened and answered inside that call.
  Env.Boxes.Answer = 0;  // "Add Tool"
  QAbstractItemModel* slotTable = view.Frame().SetupPage().SlotsGrid()->model();
  slotTable->setData(slotTable->index(tsrID, 6), QStringLiteral("33"));
  // Fatal on purpose: front() on an empty list would be undefined.
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom.front().Title, "Entered Tool ID is not available");
  EXPECT_EQ(Env.Boxes.Custom.front().ExpandedText,
            "Add Tool: Add new tool in Tools Library.\\nCancel: Cancel set Tool ID procedure.");
  const int32_t index = Tools().GetToolIndex(33);
  ASSERT_GE(index, 0);
  EXPECT_EQ(Tools().GetSlotID(index), 7);
  EXPECT_EQ(view.Frame().VisiblePage(), TATCManagementFrame::pgToolsLibrary);
  EXPECT_EQ(view.Frame().LibraryPage().SelectedIndex(), index);
  EXPECT_TRUE(Env.Boxes.Errors.empty());
  // The same id again: already in the library, it moves into the slot without a box.
  slotTable->setData(slotTable->index(tsrID, 0), QStringLiteral("33"));
  // A tool has a single slot number, so entering 33 in slot 1 also takes it out of slot 7.
  EXPECT_EQ(Tools().GetSlotID(index), 1);
  EXPECT_EQ(Env.Boxes.Custom.size(), 1u);
}

TEST_F(ToolsChanger, CancelRestoresTheLibraryOnlyAfterContinue) {
  // Cloned before the window opens, because the pages edit the machine's library directly and not
  // a copy.
  auto before = Tools().Clone();
  TATCManagementView view(M(), M(), M(), M());
  view.show();
  TToolsLibraryFrame& page = view.Frame().LibraryPage();
  view.Frame().SetActivePage(TATCManagementFrame::pgToolsLibrary);
  // Adding, deleting and sorting change the number and order of tools, so Cancel has to bring back
  // the whole library and not just single fields.
  page.Action(QStringLiteral("AddToolAction"))->trigger();
  page.SelectTool(0);
  page.Action(QStringLiteral("DeleteToolAction"))->trigger();
  page.Action(QStringLiteral("SortSlotIDAction"))->trigger();
  // Changed behind the pages' back; Cancel must undo this as well.
  Tools().SetSlotID(0, 8);
  ASSERT_FALSE(Tools().IsEqualTo(*before));

  Env.Boxes.Answer = 1;  // "Abort"
  view.CancelButton()->click();
  EXPECT_TRUE(view.isVisible());
  // Abort leaves both the window and the edits in place, so work can go on.
  EXPECT_FALSE(Tools().IsEqualTo(*before));
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom.front().Title, "User Confirmation Request");
  // This order gives the answers their numbers: 0 is Continue, 1 is Abort.
  EXPECT_EQ(Env.Boxes.Custom.front().Buttons, (QStringList{"Continue", "Abort"}));

  Env.Boxes.Answer = 0;  // "Continue"
  view.CancelButton()->click();
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(view.result(), QDialog::Rejected);
  EXPECT_TRUE(Tools().IsEqualTo(*before));
}

TEST_F(ToolsChanger, ImportThenCancelRestoresTheLibraryFromBeforeTheImport) {
  QTemporaryDir dir;
  TNGCTools other;
  other.SetToolID(other.Add(), 99);
  const QString file = dir.path() + QStringLiteral("/other.ctf");
  ASSERT_TRUE(ExportToolsLibrary(other, file));
  auto before = Tools().Clone();
  TATCManagementView view(M(), M(), M(), M());
  view.show();
  // Stands in for the file dialog during the click. The lambda refers to the local file, so it is
  // removed again before that goes out of scope.
  SetToolsFileChooser([&](QWidget*, bool) { return file; });
  view.ImportButton()->click();
  SetToolsFileChooser(nullptr);
  EXPECT_TRUE(Tools().IsEqualTo(other)) << "the import goes into the machine's library";
  // One row where there were four: the import replaces the library and does not merge into it.
  EXPECT_EQ(view.Frame().LibraryPage().Model()->rowCount(), 1);
  Env.Boxes.Answer = 0;  // "Continue"
  view.CancelButton()->click();
  EXPECT_TRUE(Tools().IsEqualTo(*before));
}

TEST_F(ToolsChanger, OKKeepsTheEditsAndACloseIsConfirmedLikeCancel) {
  {
    TATCManagementView view(M(), M(), M(), M());
    view.show();
    Tools().SetSlotID(0, 8);
    view.OKButton()->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(Tools().GetSlotID(0), 8);
    EXPECT_TRUE(Env.Boxes.Custom.empty());
  }
  // Cloned after OK, so the state to return to has tool 7 in slot 8; the change to slot 1 below
  // must be undone to 8.
  auto before = Tools().Clone();
  TATCManagementView view(M(), M(), M(), M());
  view.show();
  Tools().SetSlotID(0, 1);
  Env.Boxes.Answer = 1;
  // close() returns false when the window refuses the close event.
  EXPECT_FALSE(view.close()) << "Abort keeps the window";
  Env.Boxes.Answer = 0;
  EXPECT_TRUE(view.close());
  EXPECT_TRUE(Tools().IsEqualTo(*before));
}

TEST_F(ToolsChanger, ToolsLibrarySaveFollowsTheBoardsParameterPermission) {
  TToolsLibraryView view(M(), M());
  view.show();
  // This window edits a working copy, so Tools() keeps id 7 until Save is accepted.
  view.WorkingCopy().SetToolID(0, 70);
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"parameters_update_allowed", false}}).value("ok").toBool());
  ASSERT_TRUE(Until([&]() {
    view.RefreshSaveButton();
    return !view.SaveButton()->isEnabled();
  }));
  // click() does nothing on a disabled button, so the window stays open and the library unchanged.
  view.SaveButton()->click();
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(Tools().GetToolID(0), 7) << "nothing saved while the board refuses";
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"parameters_update_allowed", true}}).value("ok").toBool());
  ASSERT_TRUE(Until([&]() {
    view.RefreshSaveButton();
    return view.SaveButton()->isEnabled();
  }));
  view.SaveButton()->click();
  EXPECT_EQ(view.result(), QDialog::Accepted);
  EXPECT_EQ(Tools().GetToolID(0), 70);
}

}  // namespace
}  // namespace toolstest
