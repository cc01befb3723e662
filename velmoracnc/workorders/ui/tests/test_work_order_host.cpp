// The work-order area with the real manager on a temporary folder: the views and the machine area, the change sets
// passed on to the pages, the manager's handlers, and the operator's piece confirmation that a program run's end
// opens (answered by the test on the real dialog).
#include "vxAggButtons.h"
#include "WorkOrderPagesTestSupport.h"
#include "vxWorkOrderActiveFrame.h"
#include "vxWorkOrderArchiveFrame.h"
#include "vxWorkOrderEditOperatorFrame.h"
#include "vxWorkOrderGrids.h"
#include "vxWorkOrderListFrame.h"
#include "vxWorkOrderManagementFrame.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

class Host : public WorkOrderPages {
 protected:
  std::unique_ptr<TWorkOrderManagementFrame> MakeHost() {
    auto host = std::make_unique<TWorkOrderManagementFrame>(Context);
    host->resize(1200, 700);
    return host;
  }
  // An active order whose slot 0 ("part.ngc", PiecesPerFile pieces a run) is open.
  void ActiveOrderWithOpenSlot(uint32_t PiecesPerFile = 4) {
    AddOrder("WO", wost_Ready, false, [PiecesPerFile](TWorkOrderData& d) {
      d.FileData[0] = {"part.ngc", wofs_Closed, PiecesPerFile, 8 * PiecesPerFile, 0, 0};
      d.OperatorNotes = "old notes";
    });
    ASSERT_TRUE(Manager.SetValueOrderState("WO", wost_Active));
    ASSERT_TRUE(Manager.SetValueFileState("WO", 0, wofs_Open));
  }
  // The end of a run as the machine manager reports it; Act answers the confirmation, which must open.
  void RunEnds(
      TCNCProgramStopReason Reason,
      const std::function<void(TWorkOrderEditOperatorFrame&)>& Act = [](TWorkOrderEditOperatorFrame&) {}) {
    bool opened = false;
    WhenDialogOpens<TWorkOrderEditOperatorFrame>(
        [&](QDialog&, TWorkOrderEditOperatorFrame& Page) {
          opened = true;
          Act(Page);
        },
        [](QDialog& D) { D.findChild<TWorkOrderEditOperatorFrame*>()->SaveButton()->click(); });
    Manager.DoWorkOrderProgramExecutionStopReason(Reason);
    EXPECT_TRUE(opened);
  }
  TWorkOrderFileData Slot0() const { return Order("WO").FileData[0]; }
};

TEST_F(Host, ViewsAndTheMachineArea) {
  auto host = MakeHost();
  host->show();
  EXPECT_EQ(host->ViewMode(), wovm_Active);
  ASSERT_FALSE(MachineAreaCalls.empty());
  EXPECT_TRUE(MachineAreaCalls.back());
  const auto shown = [&] {
    QString s;
    for (TWorkOrderViewMode m : {wovm_Active, wovm_List, wovm_Archive, wovm_Reports})
      s += host->ViewPanel(m)->isVisible() ? "1" : "0";
    return s;
  };
  EXPECT_EQ(shown(), "1000");

  // A button runs the switch also for the view shown.
  for (int press = 0; press < 2; ++press) {
    MachineAreaCalls.clear();
    host->ViewAction(wovm_List)->trigger();
    EXPECT_EQ(MachineAreaCalls, std::vector<bool>{false});
    EXPECT_EQ(shown(), "0100");
  }
  host->ViewAction(wovm_Archive)->trigger();
  EXPECT_EQ(shown(), "0010");
  host->ViewAction(wovm_Reports)->trigger();
  EXPECT_EQ(shown(), "0001");
  EXPECT_EQ(MachineAreaCalls, (std::vector<bool>{false, false, false}));

  // A page asking for the view shown changes nothing.
  MachineAreaCalls.clear();
  host->ViewModeChangeRequest(host->WorkOrderListFrame(), wovm_Reports);
  EXPECT_TRUE(MachineAreaCalls.empty());
  host->ViewModeChangeRequest(host->WorkOrderListFrame(), wovm_Active);
  EXPECT_EQ(MachineAreaCalls, std::vector<bool>{true});
  EXPECT_EQ(shown(), "1000");

  // A resize applies the current view's visibility again; a hidden host (another centre page) leaves it alone.
  host->ViewAction(wovm_List)->trigger();
  MachineAreaCalls.clear();
  host->resize(1100, 650);
  EXPECT_EQ(MachineAreaCalls, std::vector<bool>{false});
  host->hide();
  host->resize(1000, 600);
  EXPECT_EQ(MachineAreaCalls, std::vector<bool>{false});
}

TEST_F(Host, ButtonsShowTheViewShown) {
  auto host = MakeHost();
  host->show();
  host->ViewAction(wovm_Archive)->trigger();
  for (TWorkOrderViewMode m : {wovm_Active, wovm_List, wovm_Archive, wovm_Reports}) {
    SCOPED_TRACE(int(m));
    EXPECT_FALSE(host->ViewAction(m)->icon().isNull());
    EXPECT_TRUE(host->ViewAction(m)->isEnabled());
    EXPECT_EQ(host->ViewButton(m)->ButtonColor() == 0xA1684A, m == wovm_Archive);  // #4a68a1
  }
}

TEST_F(Host, ViewButtonsAreFlatIconsOverTheWholeButton) {
  auto host = MakeHost();
  host->show();
  host->ViewAction(wovm_List)->trigger();
  const char* const icons[] = {"view-work-order-active", "view-work-order-list", "view-work-order-archive",
                               "view-work-order-reports"};
  for (TWorkOrderViewMode m : {wovm_Active, wovm_List, wovm_Archive, wovm_Reports}) {
    SCOPED_TRACE(int(m));
    const TAggButton& b = *host->ViewButton(m);
    EXPECT_TRUE(qobject_cast<TAggButtonAction*>(b.Action()));
    EXPECT_FALSE(b.ShowCaption());
    EXPECT_TRUE(b.isVisible());
    EXPECT_EQ(b.geometry(), QRect(3, 8 + 70 * int(m), 64, 64));
    // Flat: no border, gradient, marker or pressed colour, the icon from edge to edge.
    EXPECT_EQ(b.ButtonBorderColor(), clNone);
    EXPECT_EQ(b.ButtonBorderSize(), 0);
    EXPECT_EQ(b.ButtonBorderRadius(), 0);
    EXPECT_EQ(b.ButtonColorTo(), clNone);
    EXPECT_EQ(b.ButtonDecoratorType(), tadtNone);
    EXPECT_EQ(b.ButtonDownColor(), clNone);
    EXPECT_EQ(b.ButtonHotColor(), TColor(0x0080FF));  // #ff8000
    EXPECT_EQ(b.ButtonHotColorTo(), clNone);
    EXPECT_EQ(b.ButtonInnerOffset(), 0);
    EXPECT_EQ(b.font().family(), "Roboto");
    EXPECT_EQ(b.CaptionPosition(), tatpBottom);
    EXPECT_EQ(b.ImageEnabledName(), icons[m]);
    EXPECT_EQ(b.ImageDisabledName(), icons[m]);
    EXPECT_EQ(b.ImageDisabledColor(), TColor(0x808080));
    EXPECT_EQ(b.CaptionDisabledColor(), TColor(0x808080));
    // The view shown: white on blue; the others black on the area's colour.
    const TColor ink = m == wovm_List ? TColor(0xFFFFFF) : TColor(0);
    EXPECT_EQ(b.CaptionEnabledColor(), ink);
    EXPECT_EQ(b.ImageEnabledColor(), ink);
    EXPECT_EQ(b.ButtonColor(), m == wovm_List ? TColor(0xA1684A) : TColor(0xB0BCC1));
  }
}

TEST_F(Host, ChangeSetsReachThePagesInOrderAndTheDestroyedHostNoLonger) {
  // A handler set before the host is replaced.
  int earlier = 0;
  struct TEarlier : QObject {
    int* Count;
    void Changes(void*, TWorkOrderChanges) { ++*Count; }
  } earlierSubscriber;
  earlierSubscriber.Count = &earlier;
  Manager.SetOnWorkOrderChanges(TOnWorkOrderChanges(&earlierSubscriber, &TEarlier::Changes));
  AddOrder("A", wost_Draft);
  ASSERT_EQ(earlier, 1);

  auto host = MakeHost();
  AddOrder("B", wost_Draft);
  EXPECT_EQ(earlier, 1);
  // The pages repaint their grids in the order the host passes the set on (the reports page has none).
  QStringList order;
  const auto record = [&order](QAbstractItemModel* Model, const char* Name) {
    QObject::connect(Model, &QAbstractItemModel::dataChanged, [&order, Name] {
      if (!order.contains(Name)) order << Name;
    });
  };
  record(host->WorkOrderActiveFrame()->WorkOrderFilesModel(), "active");
  record(host->WorkOrderListFrame()->WorkOrdersModel(), "list");
  record(host->WorkOrderArchiveFrame()->Orders()->WorkOrdersModel(), "archive");
  host->DoWorkOrderChanges(&Manager, TWorkOrderChanges{woch_WorkOrders, woch_WorkOrdersData});
  EXPECT_EQ(order, QStringList({"active", "list", "archive"}));

  // The list page follows the manager through the host.
  EXPECT_EQ(host->WorkOrderListFrame()->WorkOrdersModel()->rowCount(), 2);
  AddOrder("C", wost_Draft);
  EXPECT_EQ(host->WorkOrderListFrame()->WorkOrdersModel()->rowCount(), 3);

  host.reset();
  EXPECT_FALSE(Manager.OnWorkOrderChanges());
  EXPECT_FALSE(Manager.OnWorkOrderProgramExecutionStopReason());
  AddOrder("D", wost_Draft);
  ActiveOrderWithOpenSlot();
  Manager.DoWorkOrderProgramExecutionStopReason(cnsr_Finished);  // no dialog, no page
  EXPECT_EQ(Slot0().ProducedPieces, 0u);
}

// ---- The piece confirmation ----------------------------------------------------------------------------------------

TEST_F(Host, StoppedRunProposesAllDiscardedAndSaveAddsTheSplit) {
  ActiveOrderWithOpenSlot();
  Manager.SetValueFileProducedPieces("WO", 0, 5);
  Manager.SetValueFileDiscardedPieces("WO", 0, 1);
  auto host = MakeHost();
  RunEnds(cnsr_Aborted, [&](TWorkOrderEditOperatorFrame& Page) {
    EXPECT_EQ(Page.Mode(), wcpm_Aborted);
    EXPECT_TRUE(Page.TitleLabel()->toHtml().contains("Interruption of Program Execution"));
    EXPECT_EQ(Page.LastProducedPiecesEdit()->text(), "0");
    EXPECT_EQ(Page.LastDiscardedPiecesEdit()->text(), "4");
    // The totals before this confirmation.
    EXPECT_EQ(Page.ValuePanel(8)->text(), " 5");
    EXPECT_EQ(Page.ValuePanel(9)->text(), " 1");
    EXPECT_EQ(Page.OperatorNotesMemo()->toPlainText(), "old notes");
    Page.LastProducedPiecesPlusAction()->trigger();
    EXPECT_EQ(Page.LastProducedPiecesEdit()->text(), "1");
    EXPECT_EQ(Page.LastDiscardedPiecesEdit()->text(), "3");
    Page.OperatorNotesMemo()->setPlainText("tool 3 broke");
    // Nothing is written before Save.
    EXPECT_EQ(Order("WO").OperatorNotes, "old notes");
  });
  EXPECT_EQ(Slot0().ProducedPieces, 6u);
  EXPECT_EQ(Slot0().DiscardedPieces, 4u);
  EXPECT_EQ(Order("WO").OperatorNotes, "tool 3 broke");
  EXPECT_EQ(Order("WO").OrderState, wost_Active);
  // Stored on disk.
  ASSERT_TRUE(Stored("WO"));
  EXPECT_EQ(Stored("WO")->FileData[0].ProducedPieces, 6u);
}

TEST_F(Host, FinishedRunProposesAllProducedAndTypedCountsGoThroughTheSharedCheck) {
  ActiveOrderWithOpenSlot();
  auto host = MakeHost();
  TAnsweringMessageHost boxes;
  RunEnds(cnsr_Finished, [&](TWorkOrderEditOperatorFrame& Page) {
    EXPECT_EQ(Page.Mode(), wcpm_Finished);
    EXPECT_TRUE(Page.TitleLabel()->toHtml().contains("Program Completion Confirmation"));
    EXPECT_EQ(Page.LastProducedPiecesEdit()->text(), "4");
    EXPECT_EQ(Page.LastDiscardedPiecesEdit()->text(), "0");
    Page.LastProducedPiecesEdit()->setText("5");
    Page.EditExit(Page.LastProducedPiecesEdit());
    EXPECT_EQ(boxes.Errors.size(), 1u);
    EXPECT_EQ(Page.LastProducedPiecesEdit()->text(), "4");
    EXPECT_EQ(Page.LastDiscardedPiecesEdit()->text(), "0");
    Page.LastDiscardedPiecesEdit()->setText(" 1 ");
    Page.EditExit(Page.LastDiscardedPiecesEdit());
    EXPECT_EQ(Page.LastProducedPiecesEdit()->text(), "3");
    EXPECT_EQ(Page.LastDiscardedPiecesEdit()->text(), "1");
  });
  EXPECT_EQ(Slot0().ProducedPieces, 3u);
  EXPECT_EQ(Slot0().DiscardedPieces, 1u);
  // Saved without touching the notes: they stay.
  EXPECT_EQ(Order("WO").OperatorNotes, "old notes");
}

TEST_F(Host, CountsWrittenWhileTheDialogIsOpenAreKept) {
  ActiveOrderWithOpenSlot();
  auto host = MakeHost();
  RunEnds(cnsr_Aborted, [&](TWorkOrderEditOperatorFrame& Page) {
    // The remote API (or a nested confirmation) records 2 produced pieces meanwhile.
    ASSERT_TRUE(Manager.SetValueFileProducedPieces("WO", 0, 2));
    Page.LastProducedPiecesPlusAction()->trigger();
  });
  EXPECT_EQ(Slot0().ProducedPieces, 3u);
  EXPECT_EQ(Slot0().DiscardedPieces, 3u);
}

TEST_F(Host, NoConfirmationWithoutAnActiveOrderOrAnOpenFile) {
  auto host = MakeHost();
  bool opened = false;
  std::unique_ptr<QTimer> poll(WhenDialogOpens<TWorkOrderEditOperatorFrame>(
      [&](QDialog&, TWorkOrderEditOperatorFrame&) { opened = true; }, [](QDialog& D) { D.done(QDialog::Accepted); }));
  AddOrder("WO", wost_Ready, false, [](TWorkOrderData& d) { d.FileData[0].FileName = "part.ngc"; });
  host->DoWorkOrderStopReason(&Manager, cnsr_Finished);  // no active order
  ASSERT_TRUE(Manager.SetValueOrderState("WO", wost_Active));
  host->DoWorkOrderStopReason(&Manager, cnsr_Finished);  // no open file
  ASSERT_TRUE(Manager.SetValueFileState("WO", 0, wofs_Open));
  host->DoWorkOrderStopReason(&Manager, cnsr_None);  // not an end of a run
  QTest::qWait(30);
  EXPECT_FALSE(opened);
  EXPECT_EQ(Order("WO").OrderState, wost_Active);
  EXPECT_EQ(Order("WO").FileData[0].ProducedPieces, 0u);
}

// The split on the page alone: every count stays within the pieces per file, and the two add up to it.
TEST_F(Host, ConfirmationArithmetic) {
  struct Case {
    uint32_t PiecesPerFile;
    TWorkOrderConfirmPiecesMode Mode;
    const char* Steps;  // p/P: produced -1/+1, d/D: discarded -1/+1
    uint32_t Produced;
    const char* Enabled;  // produced -, produced +, discarded -, discarded +
  };
  const Case cases[] = {
      {4, wcpm_Aborted, "", 0, "0110"},     {4, wcpm_Aborted, "P", 1, "1111"},  {4, wcpm_Finished, "", 4, "1001"},
      {4, wcpm_Finished, "PPP", 4, "1001"}, {4, wcpm_Aborted, "pp", 0, "0110"}, {4, wcpm_Finished, "Dd", 4, "1001"},
      {4, wcpm_Finished, "DDD", 1, "1111"}, {1, wcpm_Finished, "", 1, "1001"},  {1, wcpm_Aborted, "", 0, "0110"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.PiecesPerFile << " " << int(c.Mode) << " " << c.Steps);
    TWorkOrderData d;
    d.Init();
    d.FileData[2].PiecesPerFile = c.PiecesPerFile;
    TWorkOrderEditOperatorFrame page(nullptr, c.Mode, 2, d);
    QAction* actions[] = {page.LastProducedPiecesMinusAction(), page.LastProducedPiecesPlusAction(),
                          page.LastDiscardedPiecesMinusAction(), page.LastDiscardedPiecesPlusAction()};
    for (const char* s = c.Steps; *s; ++s) page.ActionExecute(actions[QByteArray("pPdD").indexOf(*s)]);
    EXPECT_EQ(page.LastProducedPieces(), c.Produced);
    EXPECT_EQ(page.LastProducedPieces() + page.LastDiscardedPieces(), c.PiecesPerFile);
    QString enabled;
    for (QAction* a : actions) enabled += a->isEnabled() ? "1" : "0";
    EXPECT_EQ(enabled, c.Enabled);
  }
}

}  // namespace
