// The list page with the real manager on a temporary folder: the enabling rules, sorting by the header, the
// confirmed commands, Add and Edit through the modal dialog, and what the grids read from the manager.
#include "WorkOrderPagesTestSupport.h"
#include "vxWorkOrderGrids.h"
#include "vxWorkOrderListFrame.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>

namespace {

// The enabled commands as letters: V activate, D deactivate, C accept, R release, A add, E edit, X delete, H archive.
QString Enabled(const TWorkOrderListFrame& Page) {
  // The result follows the order of this table, so an expected string has to keep it too: a plain
  // draft with all features gives "RAEX", and the same letters in another order would fail the
  // comparison.
  const std::pair<QAction*, char> actions[] = {
      {Page.WorkOrderActivateAction(), 'V'}, {Page.WorkOrderDeactivateAction(), 'D'},
      {Page.WorkOrderAcceptAction(), 'C'},   {Page.WorkOrderReleaseAction(), 'R'},
      {Page.WorkOrderAddAction(), 'A'},      {Page.WorkOrderEditAction(), 'E'},
      {Page.WorkOrderDeleteAction(), 'X'},   {Page.WorkOrderMoveToArchiveAction(), 'H'}};
  QString s;
  for (const auto& [a, c] : actions)
    if (a->isEnabled()) s += QLatin1Char(c);
  return s;
}

// These tests drive the list page on its own, without the management frame around it, so the
// fixture does the wiring to the manager that a host would otherwise do.
class ListPage : public WorkOrderPages {
 protected:
  // Builds the page and makes it the manager's change handler, replacing the handler set before. A
  // test can then change orders through the manager and see the page follow without a refresh call
  // of its own.
  std::unique_ptr<TWorkOrderListFrame> MakePage() {
    auto page = std::make_unique<TWorkOrderListFrame>(Context);
    Manager.SetOnWorkOrderChanges(TOnWorkOrderChanges(page.get(), &TWorkOrderListFrame::WorkOrderChangesEvent));
    page->resize(1200, 700);
    return page;
  }
  // Finds the row by order code, so a test does not depend on how the list is sorted. The ASSERT
  // leaves just this helper when it fails; the calling test goes on.
  void Select(TWorkOrderListFrame& Page, const QString& Code) {
    Page.SelectRow(IndexOf(Code));
    ASSERT_EQ(Page.SelectedRow(), IndexOf(Code));
  }
};

TEST_F(ListPage, EmptyListShowsTheNoticeAndOnlyAddCanBeEnabled) {
  auto page = MakePage();
  page->show();
  EXPECT_TRUE(page->ViewNoticeLabel()->isVisible());
  EXPECT_FALSE(page->MainAreaClient()->isVisible());
  EXPECT_TRUE(page->ViewNoticeLabel()->toHtml().contains("THE WORK ORDER LIST IS EMPTY"));
  page->ActionListUpdate();
  EXPECT_EQ(Enabled(*page), "A");
  // Without features even Add goes off. The enabling is worked out again in ActionListUpdate, so
  // that call has to follow a change of Features before the actions are read.
  Features.clear();
  page->ActionListUpdate();
  EXPECT_EQ(Enabled(*page), "");
  // The grid's one row reads nothing.
  EXPECT_EQ(page->WorkOrdersModel()->data(page->WorkOrdersModel()->index(0, 1), Qt::DisplayRole).toString(), "  ***");

  // No page method is called here: the manager's change event alone has to swap the notice for the
  // grids.
  AddOrder("D", wost_Draft);
  EXPECT_FALSE(page->ViewNoticeLabel()->isVisible());
  EXPECT_TRUE(page->MainAreaClient()->isVisible());
}

// Order state x locked x features x an order active x board state.
TEST_F(ListPage, EnablingRules) {
  // Describes a second order, "ACT", and not the selected one: absent, active with its file still
  // closed, or active with its file open.
  enum TActive { NoneActive, ActiveIdleFile, ActiveOpenFile };
  struct Case {
    const char* Select;
    TWorkOrderState State;
    bool Locked;
    std::set<int32_t> Features;
    TActive Active;
    TStateMachine Board;
    const char* Expected;
  };
  const std::set<int32_t> all = {9, 10, 11};
  // Activate needs a ready order, no other active order and a board that is not in run, pause or
  // retract; jog does not block it. Deactivate concerns the active order "ACT" although "S" is
  // selected, and goes off only when an open file and a running board come together. Release needs
  // no feature, while feature 10 alone brings Edit but neither Add nor Delete. A locked draft
  // leaves just Add, yet a locked completed order can still be archived.
  const Case cases[] = {
      {"S", wost_Draft, false, all, NoneActive, smIdle, "RAEX"},
      {"S", wost_Draft, false, {}, NoneActive, smIdle, "R"},
      {"S", wost_Draft, false, {10}, NoneActive, smRun, "RE"},
      {"S", wost_Draft, true, all, NoneActive, smIdle, "A"},
      {"S", wost_Released, false, all, NoneActive, smIdle, "CAH"},
      {"S", wost_Ready, false, all, NoneActive, smIdle, "VAH"},
      {"S", wost_Ready, false, all, NoneActive, smRun, "AH"},
      {"S", wost_Ready, false, all, NoneActive, smPause, "AH"},
      {"S", wost_Ready, false, all, NoneActive, smRetract, "AH"},
      {"S", wost_Ready, false, all, NoneActive, smJog, "VAH"},
      {"S", wost_Ready, false, all, ActiveIdleFile, smRun, "DAH"},
      {"S", wost_Ready, false, all, ActiveOpenFile, smRun, "AH"},
      {"S", wost_Ready, false, all, ActiveOpenFile, smIdle, "DAH"},
      {"S", wost_Completed, true, all, NoneActive, smIdle, "AH"},
      {"S", wost_Edit, false, all, NoneActive, smIdle, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << int(c.State) << " locked " << c.Locked << " active "
                                      << int(c.Active) << " board " << int(c.Board));
    // An order left active by the previous case goes back to ready before the deletions, so that
    // each case starts from its own orders. The result is not checked, because most cases leave no
    // active order behind.
    Manager.SetValueOrderState(Manager.ActiveOrderCode(), wost_Ready);
    for (const QString& code : Manager.GetOrderCodes()) Manager.Delete(code);
    AddOrder(c.Select, c.State, c.Locked);
    if (c.Active != NoneActive) {
      AddOrder("ACT", wost_Ready, false, [](TWorkOrderData& d) { d.FileData[0].FileName = "a.nc"; });
      ASSERT_TRUE(Manager.SetValueOrderState("ACT", wost_Active));
      if (c.Active == ActiveOpenFile) {
        ASSERT_TRUE(Manager.SetValueFileState("ACT", 0, wofs_Open));
      }
    }
    Features = c.Features;
    Board = c.Board;
    auto page = MakePage();
    Select(*page, c.Select);
    page->ActionListUpdate();
    EXPECT_EQ(Enabled(*page), c.Expected);
    // Takes the handler off before this round's page is destroyed; the deletions and additions of
    // the next round would otherwise still be addressed to it.
    Manager.SetOnWorkOrderChanges({});
  }
}

TEST_F(ListPage, PriorityTitleSortsAscendingDescendingAscending) {
  AddOrder("Low", wost_Draft, false, [](TWorkOrderData& d) { d.OrderPriority = wopr_Low; });
  AddOrder("High", wost_Draft, false, [](TWorkOrderData& d) { d.OrderPriority = wopr_Highest; });
  AddOrder("Mid", wost_Draft, false, [](TWorkOrderData& d) { d.OrderPriority = wopr_Normal; });
  auto page = MakePage();
  TWorkOrdersGridModel& model = *page->WorkOrdersModel();
  // Reads the code in the top row as displayed. The leading blank belongs to the grid's text,
  // hence " Low" and " High" in the steps below.
  const auto firstCode = [&] { return model.data(model.index(0, 1), Qt::DisplayRole).toString(); };
  const struct {
    TWorkOrdersSortMode Mode;
    int Mark;
    const char* First;
  } steps[] = {
      {wssm_OrderPriority_Asc, 1, " Low"}, {wssm_OrderPriority_Dsc, 2, " High"}, {wssm_OrderPriority_Asc, 1, " Low"}};
  for (const auto& s : steps) {
    // The same title is clicked three times: the first click sorts ascending, the next one turns
    // the direction, and the third turns it back instead of switching sorting off. The mark
    // follows with 1, 2, 1, and column 0 keeps 0 because only the sorted column carries a mark.
    page->WorkOrdersGridClickHeader(5);
    EXPECT_EQ(Manager.WorkOrdersSortMode(), s.Mode);
    EXPECT_EQ(model.headerData(5, Qt::Horizontal, worl_SortMark).toInt(), s.Mark);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, worl_SortMark).toInt(), 0);
    EXPECT_EQ(firstCode(), s.First);
  }
}

TEST_F(ListPage, DeleteAndArchiveAskFirstAndTheManagerDecides) {
  AddOrder("D", wost_Draft);
  AddOrder("R", wost_Released);
  AddOrder("Y", wost_Ready);
  auto page = MakePage();
  TAnsweringMessageHost host;

  // Answers are the button's position counted from CustomButtonBase: 0 is "Continue", 1 is
  // "Abort".
  host.Answer = CustomButtonBase + 1;  // "Abort"
  Select(*page, "D");
  page->ActionListExecute(page->WorkOrderDeleteAction());
  ASSERT_EQ(host.Customs.size(), 1u);
  const TCustomMessageRequest& ask = host.Customs[0];
  EXPECT_EQ(ask.Title, "User Confirmation Request");
  EXPECT_EQ(ask.Instruction, "Select desired option:");
  EXPECT_EQ(ask.Content,
            "This operation will delete the selected work order.\r\nThe work order can no longer be recovered.\r\n"
            "\r\nOrder Code : D\r\n\r\nAre you sure you want to continue ?");
  EXPECT_EQ(ask.Buttons, QStringList({"Continue", "Abort"}));
  EXPECT_EQ(ask.Icon, tiWarning);
  EXPECT_TRUE(Manager.ExistOrderCode("D"));

  host.Answer = CustomButtonBase;  // "Continue"
  // D is not selected again, so this also relies on the aborted attempt having left the selection
  // alone.
  page->ActionListExecute(page->WorkOrderDeleteAction());
  EXPECT_FALSE(Manager.ExistOrderCode("D"));
  EXPECT_FALSE(QFileInfo::exists(FileOf("D")));

  // A released order may be archived by the page, but the manager refuses: nothing changes.
  Select(*page, "R");
  // A full copy, so that the comparison after the refusal covers every compared field and not just
  // the state.
  const TWorkOrderData before = Order("R");
  page->ActionListExecute(page->WorkOrderMoveToArchiveAction());
  // The three requests are the aborted delete, the confirmed delete and this archive: the question
  // is asked before the manager gets to refuse.
  ASSERT_EQ(host.Customs.size(), 3u);
  EXPECT_TRUE(
      host.Customs[2].Content.startsWith("This operation will archive the selected work order.\r\n"
                                         "The work order can no longer be modified or deleted."));
  EXPECT_EQ(Order("R"), before);
  EXPECT_EQ(Manager.CountArchived(), 0);

  Select(*page, "Y");
  page->ActionListExecute(page->WorkOrderMoveToArchiveAction());
  EXPECT_EQ(Manager.CountArchived(), 1);
  // Archiving keeps the order readable by its code, in contrast to the delete above.
  EXPECT_EQ(Order("Y").OrderState, wost_Archived);
  // Qt stacks override cursors, so a null pointer here means that every one set during the
  // commands was restored, also on the refused archive.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ListPage, AcceptReleaseActivateDeactivate) {
  AddOrder("D", wost_Draft);
  AddOrder("R", wost_Released);
  auto page = MakePage();
  std::vector<TWorkOrderViewMode> requests;
  struct TSink {
    std::vector<TWorkOrderViewMode>* Out;
    void On(void*, TWorkOrderViewMode M) { Out->push_back(M); }
  } sink{&requests};
  page->SetOnViewModeChangeRequest(TOnWorkOrderViewModeChangeRequest(&sink, &TSink::On));

  Select(*page, "D");
  page->ActionListExecute(page->WorkOrderReleaseAction());
  EXPECT_EQ(Order("D").OrderState, wost_Released);
  Select(*page, "R");
  page->ActionListExecute(page->WorkOrderAcceptAction());
  EXPECT_EQ(Order("R").OrderState, wost_Ready);
  EXPECT_FALSE(Order("R").AcceptanceDateTime.IsNull());
  // Selected again by code, so that activation does not rely on the row having survived the change
  // to ready.
  Select(*page, "R");
  page->ActionListExecute(page->WorkOrderActivateAction());
  EXPECT_EQ(Manager.ActiveOrderCode(), "R");
  // Exactly one request, for the active view: release and accept before it asked for no change of
  // view.
  EXPECT_EQ(requests, std::vector<TWorkOrderViewMode>{wovm_Active});
  page->ActionListExecute(page->WorkOrderDeactivateAction());
  EXPECT_EQ(Manager.ActiveOrderCode(), "");
  EXPECT_EQ(Order("R").OrderState, wost_Ready);
}

TEST_F(ListPage, AddRefusedByTheManagerWritesNothingAndSelectsTheLastRow) {
  AddOrder("A1", wost_Draft);
  AddOrder("A2", wost_Draft);
  auto page = MakePage();
  Select(*page, "A1");
  // The answer has to be prepared before the command runs, because the modal dialog keeps
  // ActionListExecute from returning until it is closed.
  WhenEditDialogOpens([this](QDialog&, TWorkOrderEditFrame& edit) {
    edit.OrderCodeEdit()->setText("NEW");
    edit.EditExit(edit.OrderCodeEdit());
    edit.JobOrderCodeEdit()->setText("J-9");
    edit.EditExit(edit.JobOrderCodeEdit());
    // A remote client takes the code while the dialog is open.
    ASSERT_TRUE(Manager.Add("NEW"));
    // Calls the timer's handler directly, so the test need not wait for a tick after the code was
    // taken.
    edit.UpdateTimerTimer();
    edit.ButtonClick(edit.AddButton());
  });
  const uint32_t revision = 0;
  page->ActionListExecute(page->WorkOrderAddAction());
  // The empty job code and revision 0 show that this is still the remote client's order: nothing
  // of "J-9" reached it.
  EXPECT_EQ(Order("NEW").JobOrderCode, "");
  EXPECT_EQ(Order("NEW").RevisionNumber, revision);
  // With A1, A2 and the remote NEW the count is 3, so row 2 is selected although the dialog's own
  // add was refused.
  EXPECT_EQ(page->SelectedRow(), Manager.Count() - 1);

  // Cancelled: nothing added, the selection stays.
  Select(*page, "A1");
  WhenEditDialogOpens([](QDialog&, TWorkOrderEditFrame& edit) {
    edit.OrderCodeEdit()->setText("NEVER");
    edit.EditExit(edit.OrderCodeEdit());
    edit.ButtonClick(edit.CancelButton());
  });
  page->ActionListExecute(page->WorkOrderAddAction());
  EXPECT_FALSE(Manager.ExistOrderCode("NEVER"));
  EXPECT_EQ(page->SelectedRow(), IndexOf("A1"));
}

TEST_F(ListPage, AddWritesEveryFieldAndTheFileIsOnDisk) {
  auto page = MakePage();
  WhenEditDialogOpens([](QDialog&, TWorkOrderEditFrame& edit) {
    // The blanks around the code are dropped on leaving the field; the order is looked up below as
    // "W-1".
    edit.OrderCodeEdit()->setText(" W-1 ");
    edit.EditExit(edit.OrderCodeEdit());
    edit.CustomerCodeEdit()->setText("Cust");
    edit.EditExit(edit.CustomerCodeEdit());
    edit.ButtonClick(edit.AddButton());
  });
  page->ActionListExecute(page->WorkOrderAddAction());
  const std::optional<TWorkOrderData> stored = Stored("W-1");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->CustomerCode, "Cust");
  // The dialog was given no reception date, so adding the order has to set it.
  EXPECT_FALSE(stored->ReceptionDateTime.IsNull());
  // One revision for each setter that changed something: customer code, deadline, reception date.
  EXPECT_EQ(stored->RevisionNumber, 3u);
  EXPECT_EQ(page->SelectedRow(), 0);
}

TEST_F(ListPage, EditMovesTheDraftToEditAndBackEvenWhenCancelled) {
  AddOrder("D", wost_Draft);
  auto page = MakePage();
  Select(*page, "D");
  const uint32_t before = Order("D").RevisionNumber;
  // A start value the dialog cannot produce: if it never opened, the check for the edit state
  // would fail.
  TWorkOrderState seen = wost_DoNotExist;
  WhenEditDialogOpens([&](QDialog&, TWorkOrderEditFrame& edit) {
    seen = Order("D").OrderState;
    EXPECT_FALSE(edit.OrderCodeEdit()->isEnabled());
    EXPECT_EQ(edit.AddButton()->text(), "Save");
    edit.ItemCodeEdit()->setText("changed");
    edit.EditExit(edit.ItemCodeEdit());
    edit.ButtonClick(edit.CancelButton());
  });
  page->ActionListExecute(page->WorkOrderEditAction());
  EXPECT_EQ(seen, wost_Edit);
  EXPECT_EQ(Order("D").OrderState, wost_Draft);
  EXPECT_EQ(Order("D").ItemCode, "");
  // Two revisions come from the state changes alone, draft to edit and edit to draft. The
  // cancelled item code adds none, so a start at 0 would end at 2.
  EXPECT_EQ(Order("D").RevisionNumber, before + 2);
  EXPECT_EQ(Stored("D")->RevisionNumber, before + 2);

  WhenEditDialogOpens([](QDialog&, TWorkOrderEditFrame& edit) {
    edit.ItemCodeEdit()->setText("changed");
    edit.EditExit(edit.ItemCodeEdit());
    edit.ButtonClick(edit.AddButton());
  });
  page->ActionListExecute(page->WorkOrderEditAction());
  EXPECT_EQ(Stored("D")->ItemCode, "changed");
  EXPECT_EQ(Order("D").OrderState, wost_Draft);
}

TEST_F(ListPage, DeadlineColoursDiscardedDashesAndOverproduction) {
  // One hour in steps of 100 nanoseconds: 3600 s x 10,000,000 = 36,000,000,000.
  constexpr int64_t hour = 36000000000LL;
  const int64_t now = kTenOClock;
  // The last three numbers of a file are planned, produced and discarded pieces. The slots cover 7
  // of 5 (too many), 5 of 5 (reached) and 4 of 5 (still short), and only the second has discarded
  // pieces.
  AddOrder("Past", wost_Draft, false, [&](TWorkOrderData& d) {
    d.UseDeadlineDateTime = true;
    d.DeadlineDateTime = At(now - 30 * hour);
    d.FileData[0] = {"a.nc", wofs_Open, 1, 5, 7, 0};
    d.FileData[1] = {"b.nc", wofs_Closed, 1, 5, 5, 2};
    d.FileData[2] = {"c.nc", wofs_Running, 1, 5, 4, 0};
  });
  AddOrder("Soon", wost_Draft, false, [&](TWorkOrderData& d) {
    d.UseDeadlineDateTime = true;
    d.DeadlineDateTime = At(now + 10 * hour);
  });
  AddOrder("Later", wost_Draft, false, [&](TWorkOrderData& d) {
    d.UseDeadlineDateTime = true;
    d.DeadlineDateTime = At(now + 72 * hour);
  });
  // Not enabled: the orders grid colours it anyway, the details grid does not.
  AddOrder("Off", wost_Draft, false, [&](TWorkOrderData& d) { d.DeadlineDateTime = At(now - hour); });
  auto page = MakePage();
  // The two grids have a clock each, and both are fixed to the same time. With the real clock the
  // distance to the deadlines, and so the colours, would depend on when the test runs.
  page->WorkOrdersModel()->Now = [&] { return now; };
  page->WorkOrderInfoModel()->Now = [&] { return now; };
  const QColor text = QApplication::palette().color(QPalette::WindowText);
  const struct {
    const char* Code;
    QColor Orders;
    QColor Details;
  } cases[] = {{"Past", WorkOrderGridColors::Red, WorkOrderGridColors::Red},
               {"Soon", WorkOrderGridColors::Orange, WorkOrderGridColors::Orange},
               {"Later", text, text},
               {"Off", WorkOrderGridColors::Red, text}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    const int row = IndexOf(c.Code);
    // The details grid shows the selected order, so its colour can be read only after the
    // selection; the orders grid is read by row.
    Select(*page, c.Code);
    const TWorkOrdersGridModel& orders = *page->WorkOrdersModel();
    EXPECT_EQ(orders.data(orders.index(row, 6), Qt::ForegroundRole).value<QColor>(), c.Orders);
    const TWorkOrderInfoGridModel& info = *page->WorkOrderInfoModel();
    EXPECT_EQ(info.data(info.index(7, 1), Qt::ForegroundRole).value<QColor>(), c.Details);
  }
  // The loop ended on "Off", so these texts belong to the order whose deadline is not enabled.
  const TWorkOrderInfoGridModel& info = *page->WorkOrderInfoModel();
  EXPECT_EQ(info.data(info.index(7, 1), Qt::DisplayRole).toString(), " NOT ENABLED");
  EXPECT_EQ(info.data(info.index(10, 1), Qt::DisplayRole).toString(), " NOT ARCHIVED");

  Select(*page, "Past");
  const TWorkOrderFilesGridModel& files = *page->WorkOrderFilesModel();
  EXPECT_EQ(files.data(files.index(0, 6), Qt::DisplayRole).toString(), " ---");
  EXPECT_EQ(files.data(files.index(1, 6), Qt::DisplayRole).toString(), " 2");
  // Overproduction has a colour of its own: 7 of 5 is not shown in the green of a reached count,
  // and 4 of 5 stays white.
  EXPECT_EQ(files.data(files.index(0, 5), worl_BoxColor).value<QColor>(), QColor(0xFF, 0x40, 0x20));
  EXPECT_EQ(files.data(files.index(1, 5), worl_BoxColor).value<QColor>(), WorkOrderGridColors::Green);
  EXPECT_EQ(files.data(files.index(2, 5), worl_BoxColor).value<QColor>(), QColor(Qt::white));
  EXPECT_EQ(files.data(files.index(0, 1), Qt::DisplayRole).toString(), " IS OPEN");
  EXPECT_EQ(files.data(files.index(2, 1), Qt::DisplayRole).toString(), " IN USE");
  EXPECT_EQ(files.data(files.index(3, 2), Qt::DisplayRole).toString(), "");  // a slot without a name stays blank
}

TEST_F(ListPage, ValuesOutsideTheirEnumerationsAreNeverUsedAsIndex) {
  // Each lookup has its own fallback: "###" for priorities and state names, red for a state
  // colour, "IS CLOSED" for a file state. The last line checks a valid value, so a lookup that
  // always falls back would fail.
  EXPECT_EQ(WorkOrderPriorityText(5), "###");
  EXPECT_EQ(WorkOrderPriorityText(-1), "###");
  EXPECT_EQ(WorkOrderStateName(wost_DoNotExist), "###");
  EXPECT_EQ(WorkOrderStateColor(200), WorkOrderGridColors::Red);
  EXPECT_EQ(WorkOrderFileStateText(9), "IS CLOSED");
  EXPECT_EQ(WorkOrderPriorityText(wopr_Highest), "P5 - [ Hightest Level ]");
}

TEST_F(ListPage, GridsReadTheManagerWhenPainted) {
  AddOrder("D", wost_Draft, true);
  auto page = MakePage();
  page->show();
  QApplication::processEvents();
  // A change the manager does not signal (made under its lock elsewhere) shows on the next read.
  TWorkOrderData d = Order("D");
  // Changes a copy; the manager has the new item code only after the assignment below.
  d.ItemCode = "fresh";
  ASSERT_TRUE(Manager.AssignWorkOrderDataByOrderCode("D", d));
  const TWorkOrdersGridModel& orders = *page->WorkOrdersModel();
  // Nothing refreshes the page between the assignment and this read, so a model that kept its own
  // copy of the orders would still return the old item code.
  EXPECT_EQ(orders.data(orders.index(0, 4), Qt::DisplayRole).toString(), " fresh");
  EXPECT_TRUE(orders.data(orders.index(0, 0), worl_Locked).toBool());
  EXPECT_EQ(orders.data(orders.index(0, 0), worl_BoxColor).value<QColor>(), QColor(0xFF, 0xBF, 0x00));
}

}  // namespace
