// The active-order page and the archive page with the real manager on a temporary folder: the active page's
// enabling, Open File kept inside the G-code folder, Close File, Deactivate and Archive, its balance marks; the
// archive page's rows, sorting, times and deadline colours.
#include "WorkOrderPagesTestSupport.h"
#include "vxWorkOrderActiveFrame.h"
#include "vxWorkOrderArchiveFrame.h"
#include "vxWorkOrderGrids.h"

#include <QAction>
#include <QApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

namespace {

// The enabled commands as letters: O open, C close, D deactivate, H archive (the four placeholders never).
QString Enabled(const TWorkOrderActiveFrame& Page) {
  // The placeholders have letters of their own, so one that became enabled would turn up in the
  // string and fail the comparison. The letters follow the order of this array, which is why the
  // expected texts read "ODH" and "CDH".
  const std::pair<QAction*, char> actions[] = {{Page.OpenFileAction(), 'O'},
                                               {Page.CloseFileAction(), 'C'},
                                               {Page.EditProducedPiecesAction(), 'p'},
                                               {Page.EditDiscardedPiecesAction(), 'd'},
                                               {Page.StartMachineSetupAction(), 's'},
                                               {Page.StopMachineSetupAction(), 't'},
                                               {Page.WorkOrderDeactivateAction(), 'D'},
                                               {Page.WorkOrderMoveToArchiveAction(), 'H'}};
  QString s;
  for (const auto& [a, c] : actions)
    if (a->isEnabled()) s += QLatin1Char(c);
  return s;
}

class ActivePage : public WorkOrderPages {
 protected:
  // Binds the page to both sides: its requests for another view go to the fixture, and the
  // manager's changes go to the page. The manager's handler holds a plain pointer to the page, so
  // a test that drops the page and goes on changing orders must clear the handler first.
  std::unique_ptr<TWorkOrderActiveFrame> MakePage() {
    auto page = std::make_unique<TWorkOrderActiveFrame>(Context);
    page->SetOnViewModeChangeRequest(TOnWorkOrderViewModeChangeRequest(this, &ActivePage::ViewRequested));
    Manager.SetOnWorkOrderChanges(TOnWorkOrderChanges(page.get(), &TWorkOrderActiveFrame::WorkOrderChangesEvent));
    page->resize(1100, 600);
    return page;
  }
  void ViewRequested(void*, TWorkOrderViewMode Mode) { Requests.push_back(Mode); }
  // "WO" active with slots 0 "part.ngc" and 1 "sub/op2.ngc"; slot 2 open when asked.
  void ActiveOrder(bool Slot2Open = false) {
    // Added as Ready and then activated through the manager, so the order becomes active by the
    // same call the program's state change uses and ActiveOrderCode follows it. Slots 3 and up
    // keep empty names, which the enabling cases rely on.
    AddOrder("WO", wost_Ready, false, [](TWorkOrderData& d) {
      d.FileData[0].FileName = "part.ngc";
      d.FileData[1].FileName = "sub/op2.ngc";
      d.FileData[2].FileName = "third.ngc";
    });
    ASSERT_TRUE(Manager.SetValueOrderState("WO", wost_Active));
    if (Slot2Open) {
      ASSERT_TRUE(Manager.SetValueFileState("WO", 2, wofs_Open));
    }
  }
  void WriteFile(const QString& Path) {
    // Creates the missing parent folders first, since opening a file for writing does not;
    // "sub/op2.ngc" needs this.
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("G0 X0\nM30\n");
  }

  std::vector<TWorkOrderViewMode> Requests;
};

TEST_F(ActivePage, NoActiveOrderShowsTheNoticeAndDisablesEverything) {
  auto page = MakePage();
  // isVisible() is true only when the parents are shown as well, so without this the checks for a
  // visible notice or area would fail whatever the page did.
  page->show();
  EXPECT_TRUE(page->ViewNoticeLabel()->isVisible());
  EXPECT_FALSE(page->AreaClient()->isVisible());
  EXPECT_FALSE(page->AreaRight()->isVisible());
  EXPECT_TRUE(page->ViewNoticeLabel()->toHtml().contains("THERE IS NO ACTIVE WORK ORDER AT THIS TIME"));
  page->ActionMainUpdate();
  EXPECT_EQ(Enabled(*page), "");
  // With no active order the model answers an invalid value, not an empty text.
  EXPECT_EQ(page->WorkOrderFilesModel()->data(page->WorkOrderFilesModel()->index(0, 2), Qt::DisplayRole), QVariant());

  ActiveOrder();
  // The same page is carried from the empty state to the filled one, so the switch of notice and
  // areas is checked in both directions.
  page->UpdateObjects();
  EXPECT_FALSE(page->ViewNoticeLabel()->isVisible());
  EXPECT_TRUE(page->AreaClient()->isVisible());
  EXPECT_TRUE(page->AreaRight()->isVisible());
  EXPECT_EQ(page->WorkOrderFilesModel()->data(page->WorkOrderFilesModel()->index(0, 2), Qt::DisplayRole).toString(),
            " part.ngc");
}

// Selected slot x open slot x machine state.
TEST_F(ActivePage, EnablingRules) {
  struct Case {
    int32_t Select;
    bool Slot2Open;
    TStateMachine Board;
    const char* Expected;
  };
  // Without an open file the machine state does not matter: Deactivate and Archive are offered
  // even in smRun, and Open joins them when the selected slot has a name (slot 3 has none, -1 is
  // no selection). With slot 2 open, Close replaces Open whichever slot is selected, and smRun,
  // smPause and smRetract disable everything.
  const Case cases[] = {
      {0, false, smIdle, "ODH"},        {3, false, smIdle, "DH"}, {-1, false, smIdle, "DH"},
      {0, false, smRun, "ODH"},         {2, true, smRun, ""},     {2, true, smPause, ""},
      {2, true, smRetract, ""},         {2, true, smIdle, "CDH"}, {0, true, smSimulator, "CDH"},
      {0, true, smDisconnected, "CDH"},
  };
  ActiveOrder();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "slot " << c.Select << " open " << c.Slot2Open << " board " << int(c.Board));
    // Set in both directions for each case, because all cases share one order and the previous one
    // may have left the slot open.
    ASSERT_TRUE(Manager.SetValueFileState("WO", 2, c.Slot2Open ? wofs_Open : wofs_Closed));
    Board = c.Board;
    auto page = MakePage();
    page->SelectSlot(c.Select);
    page->ActionMainUpdate();
    EXPECT_EQ(Enabled(*page), c.Expected);
    // The page is destroyed at the end of this pass and the next pass changes the file state,
    // which would otherwise be reported to the deleted page.
    Manager.SetOnWorkOrderChanges({});
  }
}

TEST_F(ActivePage, OpenFileLoadsOnlyFilesInsideTheGCodeFolder) {
  WriteFile(GCodeFolder + "/part.ngc");
  WriteFile(GCodeFolder + "/sub/op2.ngc");
  // Lies directly above the G-code folder, so "../outside.ngc" names a file that really exists.
  // The refusal therefore comes from its place, not from a missing file.
  const QString outside = FRoot.path() + "/outside.ngc";
  WriteFile(outside);
  // Both links have names inside the folder and targets outside it: one is a link to the file, the
  // other to the whole parent folder. A check of the written path alone would let them through;
  // the path has to be resolved first.
  ASSERT_TRUE(QFile::link(outside, GCodeFolder + "/link.ngc"));
  ASSERT_TRUE(QFile::link(FRoot.path(), GCodeFolder + "/up"));
  ActiveOrder();
  auto page = MakePage();
  TAnsweringMessageHost boxes;

  // Names that lead outside, or nowhere: the box with the bare name, nothing loaded, the order unchanged.
  const struct {
    QString Name;
    const char* Shown;
  } refused[] = {
      {"gone.ngc", "gone.ngc"}, {"../outside.ngc", "outside.ngc"}, {"..\\outside.ngc", "outside.ngc"},
      {outside, "outside.ngc"}, {"link.ngc", "link.ngc"},          {"up/outside.ngc", "outside.ngc"},
      {"sub", "sub"},
  };
  // Besides the missing file and the links, the names cover a climb with either kind of slash, an
  // absolute path, and "sub", which exists but is a folder. The box shows just the last part of
  // the name, so the path outside is not repeated.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.Name.toStdString());
    ASSERT_TRUE(Manager.SetValueFileName("WO", 3, r.Name));
    // Read after the slot was renamed, so the comparison below covers the attempt to open and not
    // the renaming.
    const uint32_t revision = Order("WO").RevisionNumber;
    boxes.Errors.clear();
    page->SelectSlot(3);
    page->ActionMainExecute(page->OpenFileAction());
    ASSERT_EQ(boxes.Errors.size(), 1u);
    EXPECT_EQ(boxes.Errors[0].Title, "Control Software");
    EXPECT_EQ(boxes.Errors[0].Instruction, "Press OK button to continue");
    EXPECT_EQ(boxes.Errors[0].Content, QString("Impossible to find ") + r.Shown);
    // The load request appends to this list before it answers, so an empty list proves that the
    // project was not asked at all.
    EXPECT_TRUE(Loaded.isEmpty());
    EXPECT_EQ(Order("WO").RevisionNumber, revision);
    EXPECT_EQ(Manager.ActiveOrderFileDataIndex(), -1);
  }

  // A program the project cannot load.
  LoadResult = false;
  page->SelectSlot(0);
  page->ActionMainExecute(page->OpenFileAction());
  // Two boxes: the one left from the last refused name, which nothing has cleared since, and the
  // new one.
  ASSERT_EQ(boxes.Errors.size(), 2u);
  EXPECT_EQ(boxes.Errors[1].Content, "Unable to open part.ngc");
  EXPECT_EQ(Manager.ActiveOrderFileDataIndex(), -1);

  // A file of a sub-folder loads and its slot is the open one.
  LoadResult = true;
  // The failed load was recorded too, so the list is emptied before the successful one.
  Loaded.clear();
  page->SelectSlot(1);
  page->ActionMainExecute(page->OpenFileAction());
  // The project receives the resolved path. The expected one is resolved as well, since the
  // temporary folder may itself be reached through a link.
  EXPECT_EQ(Loaded, QStringList{QFileInfo(GCodeFolder + "/sub/op2.ngc").canonicalFilePath()});
  EXPECT_EQ(Manager.ActiveOrderFileDataIndex(), 1);
  EXPECT_EQ(Order("WO").FileData[1].FileState, wofs_Open);
  EXPECT_EQ(Order("WO").LogItems.back().LogID, woli_FileOpened);
  // A second file cannot be opened beside it.
  page->SelectSlot(0);
  page->ActionMainExecute(page->OpenFileAction());
  // Still the one load from before: with slot 1 open the command does nothing, even when it is
  // executed directly and not through an enabled button.
  EXPECT_EQ(Loaded.size(), 1);
}

TEST_F(ActivePage, CloseFileDeactivateAndArchive) {
  ActiveOrder(true);
  auto page = MakePage();
  TAnsweringMessageHost boxes;
  // The test has selected no slot; Close File finds slot 2 because it is the open one.
  page->ActionMainExecute(page->CloseFileAction());
  EXPECT_EQ(ProjectClears, 1);
  EXPECT_EQ(Manager.ActiveOrderFileDataIndex(), -1);
  EXPECT_EQ(Order("WO").FileData[2].FileState, wofs_Closed);

  // Archive of the active order: asked, then refused by the manager; the host is asked for the list all the same.
  boxes.Answer = CustomButtonBase + 1;  // Abort
  // The answer is the button's position counted from CustomButtonBase. Abort ends the command
  // before the host is asked for another view.
  page->ActionMainExecute(page->WorkOrderMoveToArchiveAction());
  EXPECT_TRUE(Requests.empty());
  boxes.Answer = CustomButtonBase;  // Continue
  page->ActionMainExecute(page->WorkOrderMoveToArchiveAction());
  // One question for each of the two attempts, the aborted one included.
  ASSERT_EQ(boxes.Customs.size(), 2u);
  EXPECT_TRUE(boxes.Customs[1].Content.contains("Order Code : WO"));
  EXPECT_EQ(Order("WO").OrderState, wost_Active);
  EXPECT_EQ(Manager.CountArchived(), 0);
  EXPECT_EQ(Requests, std::vector<TWorkOrderViewMode>{wovm_List});

  // Deactivate with an open file: the manager closes it; the program stays loaded.
  ASSERT_TRUE(Manager.SetValueFileState("WO", 2, wofs_Open));
  page->ActionMainExecute(page->WorkOrderDeactivateAction());
  EXPECT_EQ(Order("WO").OrderState, wost_Ready);
  EXPECT_EQ(Order("WO").FileData[2].FileState, wofs_Closed);
  EXPECT_TRUE(Manager.ActiveOrderCode().isEmpty());
  // Still the single clear from Close File: Deactivate adds none.
  EXPECT_EQ(ProjectClears, 1);
  EXPECT_EQ(Requests, (std::vector<TWorkOrderViewMode>{wovm_List, wovm_List}));
}

TEST_F(ActivePage, BalanceMarksDiscardedDashesAndNotes) {
  // All three slots request 10 pieces and have 12, 10 and 3 produced, which gives the red, green
  // and white marks in column 5. Discarded pieces differ from none to 4, for the dashes in column
  // 6.
  AddOrder("WO", wost_Ready, false, [](TWorkOrderData& d) {
    d.FileData[0] = {"a.ngc", wofs_Closed, 1, 10, 12, 0};
    d.FileData[1] = {"b.ngc", wofs_Closed, 1, 10, 10, 4};
    d.FileData[2] = {"c.ngc", wofs_Closed, 1, 10, 3, 0};
    d.OrderNotes = "office";
    d.OperatorNotes = "shop floor";
  });
  auto page = MakePage();
  // Activated after the page was made and without a call to UpdateObjects, so the contents checked
  // below arrive through the change handler.
  ASSERT_TRUE(Manager.SetValueOrderState("WO", wost_Active));
  TWorkOrderFilesGridModel& m = *page->WorkOrderFilesModel();
  EXPECT_EQ(m.data(m.index(0, 5), worl_BoxColor).value<QColor>(), QColor(0xFF, 0x40, 0x20));
  EXPECT_EQ(m.data(m.index(1, 5), worl_BoxColor).value<QColor>(), QColor(0x62, 0xC4, 0x00));
  EXPECT_EQ(m.data(m.index(2, 5), worl_BoxColor).value<QColor>(), QColor(Qt::white));
  EXPECT_EQ(m.data(m.index(0, 6), Qt::DisplayRole).toString(), " ---");
  EXPECT_EQ(m.data(m.index(1, 6), Qt::DisplayRole).toString(), " 4");
  EXPECT_EQ(page->OrderNotesMemo()->toPlainText(), "office");
  EXPECT_EQ(page->OperatorNotesMemo()->toPlainText(), "shop floor");
}

// ---- The archive page --------------------------------------------------------------------------------------------

class ArchivePage : public WorkOrderPages {
 protected:
  // This page takes the manager alone, without the page context, so features and machine state
  // have no part in these tests. As on the active page, the handler holds a plain pointer to the
  // page.
  std::unique_ptr<TWorkOrderArchiveFrame> MakePage() {
    auto page = std::make_unique<TWorkOrderArchiveFrame>(Manager);
    Manager.SetOnWorkOrderChanges(TOnWorkOrderChanges(page.get(), &TWorkOrderArchiveFrame::WorkOrderChangesEvent));
    page->resize(1200, 700);
    return page;
  }
  // Puts the record straight into the archived state, so the test can fill in times and counts
  // without leading an order through its earlier states.
  void AddArchived(const QString& Code, const std::function<void(TWorkOrderData&)>& Fill = {}) {
    AddOrder(Code, wost_Archived, false, Fill);
  }
};

TEST_F(ArchivePage, RowsSelectionSortingAndTimes) {
  auto page = MakePage();
  page->show();
  EXPECT_TRUE(page->ViewNoticeLabel()->isVisible());
  EXPECT_FALSE(page->Orders()->isVisible());
  EXPECT_TRUE(page->ViewNoticeLabel()->toHtml().contains("THE WORK ORDER ARCHIVE IS EMPTY"));
  EXPECT_EQ(page->Orders()->WorkOrdersModel()->rowCount(), 1);  // the grid's header row and one row

  AddOrder("Live", wost_Draft);  // the order list is not the archive
  AddArchived("A-1", [](TWorkOrderData& d) { d.OrderNotes = "first"; });
  AddArchived("A-2", [](TWorkOrderData& d) {
    d.OrderNotes = "second";
    d.OperatorNotes = "ops";
    d.TimeTotal = 3723000;
    d.FileData[0] = {"x.ngc", wofs_Closed, 2, 4, 4, 0};
  });
  AddArchived("A-3");
  // The notice gives way to the grid through the change handler; the page is not refreshed by
  // hand.
  EXPECT_FALSE(page->ViewNoticeLabel()->isVisible());
  EXPECT_TRUE(page->Orders()->isVisible());
  EXPECT_EQ(page->Orders()->WorkOrdersModel()->rowCount(), 3);  // with the header: four rows

  // Fixes the order as A-1, A-2, A-3, so row 1 is known to be A-2 whatever sort mode was set
  // before.
  Manager.SetWorkOrdersSortMode(wssm_OrderCode_Asc);
  page->Orders()->SelectRow(1);
  TWorkOrderInfoGridModel& info = *page->Orders()->WorkOrderInfoModel();
  EXPECT_EQ(page->Orders()
                ->WorkOrdersModel()
                ->data(page->Orders()->WorkOrdersModel()->index(1, 1), Qt::DisplayRole)
                .toString(),
            " A-2");
  // 3723000 ms is 3600000 + 120000 + 3000, that is 1 h, 2 min and 3 s.
  EXPECT_EQ(info.data(info.index(11, 1), Qt::DisplayRole).toString(), " 01:02:03");
  EXPECT_EQ(page->Orders()->OrderNotesMemo()->toPlainText(), "second");
  EXPECT_EQ(page->Orders()->OperatorNotesMemo()->toPlainText(), "ops");
  TWorkOrderFilesGridModel& files = *page->Orders()->WorkOrderFilesModel();
  EXPECT_EQ(files.data(files.index(0, 6), Qt::DisplayRole).toString(), " 0");  // a number, also when 0
  EXPECT_FALSE(files.data(files.index(0, 5), worl_BoxColor).isValid());        // no balance mark

  // The code title: down triangle (ascending), a click turns it up, a click on the priority sorts by priority.
  const auto mark = [&](int Column) {
    return page->Orders()->WorkOrdersModel()->headerData(Column, Qt::Horizontal, worl_SortMark).toInt();
  };
  EXPECT_EQ(mark(1), 1);
  page->Orders()->WorkOrdersGridClickHeader(1);
  EXPECT_EQ(Manager.WorkOrdersSortMode(), wssm_OrderCode_Dsc);
  EXPECT_EQ(mark(1), 2);
  // The rows themselves must turn round with the mark, so A-3 is now first.
  EXPECT_EQ(page->Orders()
                ->WorkOrdersModel()
                ->data(page->Orders()->WorkOrdersModel()->index(0, 1), Qt::DisplayRole)
                .toString(),
            " A-3");
  // A title that was not the sort column starts ascending, and the code column loses its mark.
  page->Orders()->WorkOrdersGridClickHeader(5);
  EXPECT_EQ(Manager.WorkOrdersSortMode(), wssm_OrderPriority_Asc);
  EXPECT_EQ(mark(1), 0);

  // The detail area collapses and expands.
  page->Orders()->WorkOrderPageControlSizeButton()->click();
  // The button changes the area's maximum height and its own text together: 34 with "Show" when
  // collapsed, 277 with "Hide" when expanded.
  EXPECT_EQ(page->Orders()->WorkOrderArea()->maximumHeight(), 34);
  EXPECT_EQ(page->Orders()->WorkOrderPageControlSizeButton()->text(), "Show");
  page->Orders()->WorkOrderPageControlSizeButton()->click();
  EXPECT_EQ(page->Orders()->WorkOrderArea()->maximumHeight(), 277);
  EXPECT_EQ(page->Orders()->WorkOrderPageControlSizeButton()->text(), "Hide");
}

TEST_F(ArchivePage, DeadlineNotEnabledIsRedInTheOrdersGridOnly) {
  AddArchived("A", [](TWorkOrderData& d) {
    d.UseDeadlineDateTime = false;
    d.DeadlineDateTime = TAPIDateTime();
  });
  auto page = MakePage();
  // The information grid describes the selected order, so a row is selected before its cells are
  // read.
  page->Orders()->SelectRow(0);
  TWorkOrdersGridModel& orders = *page->Orders()->WorkOrdersModel();
  TWorkOrderInfoGridModel& info = *page->Orders()->WorkOrderInfoModel();
  EXPECT_EQ(orders.data(orders.index(0, 6), Qt::DisplayRole).toString(), " NOT ENABLED");
  EXPECT_EQ(orders.data(orders.index(0, 6), Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0x00, 0x00));
  EXPECT_EQ(info.data(info.index(7, 1), Qt::DisplayRole).toString(), " NOT ENABLED");
  // Compared with the palette and not with a fixed colour, since the normal text colour depends on
  // the desktop style.
  EXPECT_EQ(info.data(info.index(7, 1), Qt::ForegroundRole).value<QColor>(),
            QApplication::palette().color(QPalette::WindowText));
  EXPECT_EQ(info.data(info.index(5, 1), Qt::DisplayRole).toString(), " UNACCEPTED");
}

}  // namespace
