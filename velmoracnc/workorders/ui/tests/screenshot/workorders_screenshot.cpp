// Not a test: shows the work-order pages on a real display and saves pictures of them into the folder given as the
// first argument (run under Xvfb with the xcb platform): the empty list, a list with an order in every state, the
// edit dialog in both modes and the file chooser; the work-order area on each of its pages (the active page without
// and with an active order) and the piece confirmation in both modes.
#include "Screenshot.h"
#include "WorkOrderTestSupport.h"
#include "vxImageRepositories.h"
#include "vxWorkOrderEditFrame.h"
#include "vxWorkOrderEditOperatorFrame.h"
#include "vxWorkOrderListFrame.h"
#include "vxWorkOrderManagementFrame.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QToolButton>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

namespace {

// No event loop is ever started with exec(), so shows, layouts, timers and paints are processed
// only while this runs. The twenty rounds with a 10 ms sleep give timers about 200 ms to come due;
// a picture taken without it could catch a half-built window.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

// Shows the dialog without making it modal, so control returns here for the picture. ChooserSlot
// is the slot whose file chooser is opened first; a negative value leaves the chooser closed. The
// form lives on the stack and deletes the page as its child.
void ShowDialog(TWorkOrderManager& Manager, const QString& Folder, TWorkOrderEditMode Mode, const TWorkOrderData& Data,
                const QString& Title, const QString& Picture, int ChooserSlot) {
  QDialog form;
  form.setWindowTitle(Title);
  auto* page = new TWorkOrderEditFrame(&form, Manager, Folder);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  // The page keeps its own designed size: with zero margins the dialog is fixed to exactly that,
  // so nothing is stretched in the picture.
  form.setFixedSize(page->size());
  page->SetEditMode(Mode);
  page->SetData(Data);
  form.show();
  if (ChooserSlot >= 0) {
    page->ButtonClick(page->FileFolderButton(ChooserSlot));
    // Picks the second row, so the chooser is pictured with a choice made. This needs a folder
    // with at least two listed files, which main writes beforehand.
    page->FileTreeGridClickCell(1);
  }
  Settle();
  SaveWidgetPicture(form, Picture);
}

void ShowConfirmation(const TWorkOrderData& Data, TWorkOrderConfirmPiecesMode Mode, const QString& Picture) {
  // CustomizeWindowHint switches off the default window decorations and the title hint brings back
  // the bar alone, so no close button is asked for.
  QDialog form(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  form.setWindowTitle("Control Software");
  auto* page = new TWorkOrderEditOperatorFrame(&form, Mode, 0, Data);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  form.setFixedSize(page->size());
  form.show();
  Settle();
  SaveWidgetPicture(form, Picture);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Declared after the application and before every page, so the images outlive the widgets and go
  // before the application does.
  TImageRepositoriesScope repositories;
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("workorders-shots");
  // Removes the folder with all its orders and programs when main returns. It stands before the
  // manager and the pages, so it is destroyed after them.
  QTemporaryDir root;
  const QString gcode = root.path() + "/gcode";
  QDir().mkpath(gcode);
  for (const char* name : {"bracket.nc", "flange_op1.gcode", "flange_op2.gcode", "plate.tap", "readme.md"}) {
    QFile f(gcode + "/" + name);
    if (f.open(QIODevice::WriteOnly)) f.write("G0 X0 Y0\nM30\n");
  }
  TWorkOrderManager manager;
  manager.SetPersistentMode(wopm_All);
  manager.SetWorkOrdersPath(root.path() + "/orders");
  QDir().mkpath(root.path() + "/orders");

  TWorkOrderPageContext context;
  context.Manager = &manager;
  context.IsFeatureEnabled = [](int32_t) { return true; };
  context.BoardState = [] { return smIdle; };
  context.GCodeFilesFolder = [gcode] { return gcode; };
  TWorkOrderListFrame page(context);
  // From here the page follows the manager by itself: the orders added below appear without a call
  // to refresh the list.
  manager.SetOnWorkOrderChanges(TOnWorkOrderChanges(&page, &TWorkOrderListFrame::WorkOrderChangesEvent));
  page.resize(1240, 720);
  page.show();
  Settle();
  SaveWidgetPicture(page, out + "/list-empty.png");

  const int64_t now = WorkOrderNow().AsInt64;
  // One hour in ticks of 100 ns: 3600 s times 10,000,000.
  constexpr int64_t hour = 36000000000LL;
  // Draft comes twice: the last entry, index 7, is the one that gets locked below. Index 3 becomes
  // WO-1004, which is activated later, and index 6 is the completed order that serves as the
  // pattern for the archived ones.
  const TWorkOrderState states[] = {wost_Draft,  wost_Edit,    wost_Released,  wost_Ready,
                                    wost_Active, wost_Running, wost_Completed, wost_Draft};
  for (int i = 0; i < 8; ++i) {
    TWorkOrderData d;
    d.Init();
    d.OrderCode = QStringLiteral("WO-%1").arg(1001 + i);
    d.OrderState = states[i];
    d.OrderLocked = i == 7;
    d.OrderPriority = static_cast<TWorkOrderPriority>(i % WorkOrderPriorityCount);
    d.JobOrderCode = QStringLiteral("JOB-%1").arg(40 + i);
    d.CustomerCode = QStringLiteral("CUST-%1").arg(7 + i % 3);
    d.ItemCode = QStringLiteral("ITEM-%1").arg(300 + i);
    d.MaterialCode = QStringLiteral("AL 6082");
    d.UseDeadlineDateTime = i % 4 != 3;
    // Runs from 40 hours ago for i = 0, through now for i = 2, to 100 hours ahead for i = 7; the
    // orders with i = 3 and i = 7 have the deadline switched off.
    d.DeadlineDateTime.AsInt64 = now + (i - 2) * 20 * hour;
    d.OrderNotes = QStringLiteral("Deburr all edges.\nPack by ten.");
    // The three slots cover the balance cases: 12 produced of 10 requested, 5 of 5, and 2 of 8.
    d.FileData[0] = {"bracket.nc", wofs_Open, 2, 10, 12, 0};
    d.FileData[1] = {"flange_op1.gcode", wofs_Running, 1, 5, 5, 1};
    d.FileData[2] = {"plate.tap", wofs_Closed, 4, 8, 2, 0};
    manager.AddWithWorkOrderData(d);
  }
  page.SelectRow(0);
  Settle();
  SaveWidgetPicture(page, out + "/list-states.png");

  TWorkOrderData fresh;
  fresh.Init();
  ShowDialog(manager, gcode, woem_Add, fresh, "Add a new Work Order", out + "/edit-add.png", -1);
  TWorkOrderData draft;
  manager.GetWorkOrderDataByIndex(0, draft);
  // Changes this local copy alone; the manager's order keeps 8. With 4 pieces per file, 9 leaves a
  // remainder of 1.
  draft.FileData[2].RequestedPieces = 9;  // not a multiple: shown red
  ShowDialog(manager, gcode, woem_Edit, draft, "Edit Work Order", out + "/edit-edit.png", -1);
  ShowDialog(manager, gcode, woem_Edit, draft, "Edit Work Order", out + "/edit-chooser.png", 3);

  // The work-order area: first without an active order, then with WO-1004 active and its first file open.
  manager.SetOnWorkOrderChanges({});
  TWorkOrderManagementFrame host(context);
  host.resize(1240, 720);
  host.show();
  Settle();
  SaveWidgetPicture(host, out + "/area-active-none.png");
  manager.SetValueOrderState("WO-1004", wost_Active);
  manager.SetValueFileState("WO-1004", 0, wofs_Open);
  for (const char* archived : {"WO-0901", "WO-0902"}) {
    TWorkOrderData d;
    // Each archived order is a copy of the completed one with a new code and state. The total time
    // of 3723000 ms is 1 h 2 min 3 s.
    manager.GetWorkOrderDataByIndex(6, d);
    d.OrderCode = archived;
    d.OrderState = wost_Archived;
    d.TimeTotal = 3723000;
    d.OperatorNotes = "Tool 3 changed after 40 pieces.";
    manager.AddWithWorkOrderData(d);
  }
  const std::pair<TWorkOrderViewMode, const char*> views[] = {{wovm_Active, "area-active.png"},
                                                              {wovm_List, "area-list.png"},
                                                              {wovm_Archive, "area-archive.png"},
                                                              {wovm_Reports, "area-reports.png"}};
  for (const auto& [mode, name] : views) {
    host.ViewAction(mode)->trigger();
    // The manager's change handler was emptied above, so the host is told directly to bring the
    // page up to date before its picture.
    host.UpdateObjects();
    Settle();
    SaveWidgetPicture(host, out + "/" + name);
  }

  // Read again by code, so the confirmations show the order as it stands after its activation.
  TWorkOrderData active;
  manager.GetWorkOrderDataByOrderCode("WO-1004", active);
  ShowConfirmation(active, wcpm_Aborted, out + "/confirm-aborted.png");
  ShowConfirmation(active, wcpm_Finished, out + "/confirm-finished.png");
  return 0;
}
