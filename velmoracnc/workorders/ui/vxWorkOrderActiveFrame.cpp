/*
 * Builds the page's widgets and keeps them in step with the manager. A 200 ms timer and a change
 * of the current row both run ActionMainUpdate, which reads the active order, the selected slot
 * and the machine state and enables the commands. A click goes through ActionMainExecute, which
 * repeats that update and then calls the matching Execute method. Those methods act on the program
 * through the callbacks in FContext and on the order through the manager; deactivating and
 * archiving then ask the host for the list page. CreateControls must run before the update
 * methods, which use its widgets unchecked.
 */
#include "vxWorkOrderActiveFrame.h"

#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxSysUtils.h"
#include "vxWorkOrderCommands.h"
#include "vxWorkOrderGCodeFile.h"
#include "vxWorkOrderGrids.h"
#include "vxWorkOrderManager.h"
#include "vxWorkOrderOrdersView.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int kActiveCommandsWidth = 121;
constexpr int kActiveCommandHeight = 60;
// The longest time, apart from delays in the event loop, that a button can lag behind the
// machine's state.
constexpr int kActiveIdleUpdateMs = 200;
// Picture of the notice: "view-work-order-list_dev" of SVGWorkOrderVirtualImages.
constexpr int32_t kActiveNoticeImage = 8;

// One button of the command column. Caption stays untranslated here, because UpdateTexts
// translates it again at each language change.
struct TActiveCommandInfo {
  const char* Name;
  const char* Caption;  // empty: a placeholder, always disabled
  const char* Icon;     // name in SVGWorkOrderImages, empty for none
  bool SeparatorAfter;
};
// In the order of TWorkOrderActiveFrame::FActions, top to bottom.
constexpr std::array<TActiveCommandInfo, 8> kActiveCommands = {{
    {"OpenFileAction", "Open File", "work-order-file-open", false},
    {"CloseFileAction", "Close File", "work-order-file-close", true},
    {"EditProducedPiecesAction", "", "", false},
    {"EditDiscardedPiecesAction", "", "", true},
    {"StartMachineSetupAction", "", "", false},
    {"StopMachineSetupAction", "", "", true},
    {"WorkOrderDeactivateAction", "Deactivate", "work-order-deactivate", false},
    {"WorkOrderMoveToArchiveAction", "Archive", "work-order-archive", false},
}};
// The values index both kActiveCommands and FActions, so the three must keep one order, and so
// must the numbered accessors of the class.
enum TActiveCommand : int32_t {
  acmd_OpenFile,
  acmd_CloseFile,
  acmd_EditProducedPieces,
  acmd_EditDiscardedPieces,
  acmd_StartMachineSetup,
  acmd_StopMachineSetup,
  acmd_Deactivate,
  acmd_Archive
};

// The IMG name "idx:8" must equal the resource name registered in CreateControls, or the picture
// is not found.
const char* const kActiveNoticeFormat =
    "<P align=\"center\"><FONT size=\"12\" face=\"Roboto Black\"><B>%1</B></FONT><BR><BR><FONT size=\"11\" "
    "face=\"Roboto Condensed\">%2<BR><BR><IMG src=\"idx:8\"><BR><BR>%3<BR>%4</FONT></P>";

// The error boxes of Open File: the caption is the program's name, never translated.
void ShowOpenFileError(const char* Format, const QString& Path) {
  // The text is translated with its "%s" still in place, since that is the key of the translation;
  // the file name goes in afterwards, without its folder.
  ShowErrorMessage(QStringLiteral("Control Software"), _("Press OK button to continue"),
                   _(Format).replace(QLatin1String("%s"), QFileInfo(Path).fileName()), QString());
}

}  // namespace

// The controls come first, because each later call reaches into them. The language callback is
// registered once they exist, and the explicit UpdateTexts gives the page its first texts.
TWorkOrderActiveFrame::TWorkOrderActiveFrame(const TWorkOrderPageContext& Context, QWidget* Parent)
    : QWidget(Parent), FContext(Context), FWorkOrderManager(*Context.Manager) {
  setObjectName(QStringLiteral("WorkOrderActiveFrame"));
  CreateControls();
  UpdateConfiguration();
  InvalidateGrid();
  GNURetranslateManager().Add(this, [this](QObject*) { UpdateTexts(); });
  UpdateTexts();
  UpdateObjects();
  ActionMainUpdate();
}

// The registered callback captures this, so it must be removed before the page is gone.
TWorkOrderActiveFrame::~TWorkOrderActiveFrame() {
  GNURetranslateManager().Remove(this);
  FOnViewModeChangeRequest = {};
}

void TWorkOrderActiveFrame::CreateControls() {
  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(4);

  FViewNoticeLabel = CreateWorkOrderNoticeLabel(this);
  // The picture has to be in the document before UpdateTexts sets the HTML that refers to it.
  // Without a repository the notice keeps its text and lacks the picture.
  if (TSVGWorkOrderImagesRepository* r = SVGWorkOrderImagesRepository())
    FViewNoticeLabel->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("idx:8")),
                                              r->SVGWorkOrderVirtualImages().Image(kActiveNoticeImage));
  page->addWidget(FViewNoticeLabel, 1);

  // The order's files and notes.
  FAreaClient = new QWidget(this);
  FAreaClient->setObjectName(QStringLiteral("AreaClient"));
  auto* client = new QVBoxLayout(FAreaClient);
  client->setContentsMargins(0, 0, 0, 0);
  // The model is created before the tabs because the files grid is built on it.
  FFilesModel = new TWorkOrderFilesGridModel(FWorkOrderManager, this, wogs_ActiveOrder);
  const TWorkOrderTabs tabs = CreateWorkOrderTabs(FAreaClient, FFilesModel);
  FWorkOrderPageControl = tabs.PageControl;
  FWorkOrderFilesGrid = tabs.FilesGrid;
  FOrderNotesMemo = tabs.OrderNotesMemo;
  FOperatorNotesMemo = tabs.OperatorNotesMemo;
  client->addWidget(FWorkOrderPageControl);
  page->addWidget(FAreaClient, 1);

  // Commands.
  FAreaRight = new QWidget(this);
  FAreaRight->setObjectName(QStringLiteral("AreaRight"));
  auto* right = new QVBoxLayout(FAreaRight);
  right->setContentsMargins(0, 0, 0, 0);
  FCommandsArea = CreateWorkOrderCommandsArea(FAreaRight, FCommandsTitle);
  FCommandsArea->setFixedWidth(kActiveCommandsWidth);
  // The cast is unchecked: CreateWorkOrderCommandsArea has to give the area a QVBoxLayout.
  auto* commands = static_cast<QVBoxLayout*>(FCommandsArea->layout());
  TSVGWorkOrderImagesRepository* images = SVGWorkOrderImagesRepository();
  // The index i ties a table row to its action, so buttons appear from top to bottom in table
  // order, and acmd_Deactivate (6) finds the action made from the seventh row.
  for (size_t i = 0; i < kActiveCommands.size(); ++i) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(kActiveCommands[i].Name));
    if (images && *kActiveCommands[i].Icon)
      action->setIcon(
          QIcon(QPixmap::fromImage(images->SVGWorkOrderImages().Image(QLatin1String(kActiveCommands[i].Icon)))));
    // Every action shares one handler, which tells them apart by pointer.
    connect(action, &QAction::triggered, this, [this, action] { ActionMainExecute(action); });
    FActions[i] = action;
    TAggButton* button =
        AddWorkOrderCommandButton(*FCommandsArea, action, QLatin1String(kActiveCommands[i].Icon), tatpBottom);
    button->setFixedHeight(kActiveCommandHeight);
    if (kActiveCommands[i].SeparatorAfter) {
      auto* line = new QFrame(FCommandsArea);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      commands->addWidget(line);
    }
  }
  // The stretch takes up the spare height, which keeps the buttons together at the top.
  commands->addStretch(1);
  right->addWidget(FCommandsArea);
  page->addWidget(FAreaRight);

  // The selection model belongs to the model now set on the grid. Setting another model later
  // would create a new one, and this connection would no longer report row changes.
  connect(FWorkOrderFilesGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { ActionMainUpdate(); });
  // The page polls, since the machine state comes from a callback that is asked and sends no
  // signal here.
  FIdleTimer = new QTimer(this);
  connect(FIdleTimer, &QTimer::timeout, this, &TWorkOrderActiveFrame::ActionMainUpdate);
  FIdleTimer->start(kActiveIdleUpdateMs);
}

void TWorkOrderActiveFrame::UpdateTheme() {
  // A plain child widget paints no background of its own, so the white palette would have no
  // effect without this.
  FAreaClient->setAutoFillBackground(true);
  QPalette white = FAreaClient->palette();
  white.setColor(QPalette::Window, Qt::white);
  FAreaClient->setPalette(white);
  FWorkOrderPageControl->setStyleSheet(WorkOrderTabPagerStyle());
  StyleWorkOrderCommands(*FCommandsTitle, *FCommandsArea);
  UpdateObjects();
}

void TWorkOrderActiveFrame::UpdateTexts() {
  // One arg call fills all four places at once, so a "%1" inside a translated text is not taken
  // for a place to fill.
  const QString notice =
      QString::fromLatin1(kActiveNoticeFormat)
          .arg(_("THERE IS NO ACTIVE WORK ORDER AT THIS TIME"), _("Please press the 'List' button in the toolbar"),
               _("to access the Work Orders for viewing and management,"),
               _("where you can activate an existing order or create and activate a new one."));
  // Setting HTML lays the document out anew and resets its scroll position, so it is done only
  // when the language really changed the text.
  if (notice != FNoticeText) {
    FNoticeText = notice;
    FViewNoticeLabel->setHtml(notice);
  }
  for (size_t i = 0; i < kActiveCommands.size(); ++i)
    FActions[i]->setText(*kActiveCommands[i].Caption ? _(kActiveCommands[i].Caption) : QString());
  FCommandsTitle->setText(_("Commands"));
  const QString pad = QStringLiteral("  ");
  FWorkOrderPageControl->setTabText(0, pad + _("Order Files") + pad);
  FWorkOrderPageControl->setTabText(1, pad + _("Order Notes") + pad);
  FWorkOrderPageControl->setTabText(2, pad + _("Operator's Notes") + pad);
  InvalidateGrid();
  UpdateConfiguration();
}

// Shows either the notice or the order view with its commands. The last choice is remembered so
// that repeated calls leave visibility alone; as FOrderViewShown starts empty, the first call
// always sets all three widgets.
void TWorkOrderActiveFrame::UpdateObjects() {
  const bool active = !FWorkOrderManager.ActiveOrderCode().isEmpty();
  if (FOrderViewShown && *FOrderViewShown == active) return;
  FOrderViewShown = active;
  FViewNoticeLabel->setVisible(!active);
  FAreaClient->setVisible(active);
  FAreaRight->setVisible(active);
}

void TWorkOrderActiveFrame::UpdateFields() { InvalidateGrid(); }

// The model is invalidated before the repaint is requested; update only queues the paint, which
// then reads the model.
void TWorkOrderActiveFrame::InvalidateGrid() {
  FFilesModel->InvalidateAll();
  FWorkOrderFilesGrid->viewport()->update();
}

// Changes without woch_WorkOrdersData are ignored. When the active code finds no order, the memos
// are emptied, so the notes of the former order do not stay on screen.
void TWorkOrderActiveFrame::WorkOrderChangesEvent(void*, TWorkOrderChanges Changes) {
  if (!Changes.Contains(woch_WorkOrdersData)) return;
  TWorkOrderData d;
  if (FWorkOrderManager.GetWorkOrderDataByOrderCode(FWorkOrderManager.ActiveOrderCode(), d)) {
    FOrderNotesMemo->setPlainText(d.OrderNotes);
    FOperatorNotesMemo->setPlainText(d.OperatorNotes);
  } else {
    FOrderNotesMemo->clear();
    FOperatorNotesMemo->clear();
  }
  InvalidateGrid();
}

// The slot is the row of the current cell, which is what the currentRowChanged connection follows;
// the highlighted selection is not consulted.
int32_t TWorkOrderActiveFrame::SelectedSlot() const {
  const QModelIndex current = FWorkOrderFilesGrid->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// An invalid slot leaves the selection as it was. The current index is set explicitly because
// SelectedSlot reads that, and its change triggers ActionMainUpdate.
void TWorkOrderActiveFrame::SelectSlot(int32_t Slot) {
  if (!IsValidWorkOrderFileIndex(Slot)) return;
  FWorkOrderFilesGrid->selectRow(Slot);
  FWorkOrderFilesGrid->selectionModel()->setCurrentIndex(
      FFilesModel->index(Slot, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A paused or retracting machine counts as busy just like a running one. Without a BoardState
// callback the machine counts as idle.
bool TWorkOrderActiveFrame::MachineBusy() const {
  if (!FContext.BoardState) return false;
  const TStateMachine s = FContext.BoardState();
  return s == smRun || s == smPause || s == smRetract;
}

void TWorkOrderActiveFrame::ActionMainUpdate() {
  const TWorkOrderActiveOrderInfo info = FWorkOrderManager.GetActiveOrderInfo();
  const bool active = !info.OrderCode.isEmpty();
  const bool fileOpen = info.FileDataIndex != -1;
  const bool busy = MachineBusy();
  const int32_t s = SelectedSlot();
  // The slot is checked before its file name is asked for, because SelectedSlot gives -1 when no
  // row is current. One file can be open at a time, so an open file disables this command.
  FActions[acmd_OpenFile]->setEnabled(active && !fileOpen && IsValidWorkOrderFileIndex(s) &&
                                      !FWorkOrderManager.GetValueFileName(info.OrderCode, s).isEmpty());
  FActions[acmd_CloseFile]->setEnabled(active && fileOpen && !busy);
  // The machine holds the order back only while one of its files is open: an open file with
  // smPause gives false, no open file with smRun gives true.
  const bool leave = active && (!fileOpen || !busy);
  FActions[acmd_Deactivate]->setEnabled(leave);
  FActions[acmd_Archive]->setEnabled(leave);
  for (TActiveCommand placeholder :
       {acmd_EditProducedPieces, acmd_EditDiscardedPieces, acmd_StartMachineSetup, acmd_StopMachineSetup})
    FActions[placeholder]->setEnabled(false);
}

void TWorkOrderActiveFrame::DoViewModeChangeRequest(TWorkOrderViewMode ViewMode) {
  if (FOnViewModeChangeRequest && FOnViewModeChangeRequest.IsAlive()) FOnViewModeChangeRequest(this, ViewMode);
}

void TWorkOrderActiveFrame::ActionMainExecute(QAction* Sender) {
  // The enabled states may be one timer tick old, so they are worked out again before the test;
  // the Execute methods rely on it and do not ask about the machine themselves.
  ActionMainUpdate();
  if (!Sender || !Sender->isEnabled()) return;
  if (Sender == FActions[acmd_OpenFile])
    ExecuteOpenFile();
  else if (Sender == FActions[acmd_CloseFile])
    ExecuteCloseFile();
  else if (Sender == FActions[acmd_Deactivate])
    ExecuteDeactivate();
  else if (Sender == FActions[acmd_Archive])
    ExecuteArchive();
}

void TWorkOrderActiveFrame::ExecuteOpenFile() {
  const int32_t s = SelectedSlot();
  const QString code = FWorkOrderManager.ActiveOrderCode();
  TWorkOrderData d;
  // The data is fetched anew, and the slot is checked before it is used as an array index below.
  if (!FWorkOrderManager.GetWorkOrderDataByOrderCode(code, d) || !IsValidWorkOrderFileIndex(s)) return;
  const QString folder = FContext.GCodeFilesFolder ? FContext.GCodeFilesFolder() : QString();
  const QString name = d.FileData[static_cast<size_t>(s)].FileName;
  // The name may come from the remote API: a file outside the G-code folder counts as not found.
  const QString path = WorkOrderGCodeFilePath(folder, name);
  if (path.isEmpty()) {
    // Backslashes become slashes so that the message can cut off the folder everywhere:
    // "jobs\part.nc" is reported as "part.nc".
    ShowOpenFileError("Impossible to find %s",
                      PathWithDelimiter(folder) + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return;
  }
  // A missing callback counts as a failed load. The slot is marked open only after a successful
  // load, so a failure leaves the order's state unchanged.
  if (!FContext.ProjectFileLoad || !FContext.ProjectFileLoad(path)) {
    ShowOpenFileError("Unable to open %s", path);
    return;
  }
  FWorkOrderManager.SetValueFileState(code, s, wofs_Open);
}

// The program lets go of the file before the manager records the slot as closed. The slot is the
// one the manager holds as open, which need not be the selected row.
void TWorkOrderActiveFrame::ExecuteCloseFile() {
  if (FContext.ProjectClear) FContext.ProjectClear();
  FWorkOrderManager.SetValueFileState(FWorkOrderManager.ActiveOrderCode(), FWorkOrderManager.ActiveOrderFileDataIndex(),
                                      wofs_Closed);
}

void TWorkOrderActiveFrame::ExecuteDeactivate() {
  // The code is read once at the start, because after the state change this order is no longer the
  // active one to ask for.
  const QString code = FWorkOrderManager.ActiveOrderCode();
  if (code.isEmpty()) return;
  FWorkOrderManager.BeginUpdate();
  FWorkOrderManager.SetValueOrderState(code, wost_Ready);
  FWorkOrderManager.EndUpdate();
  InvalidateGrid();
  DoViewModeChangeRequest(wovm_List);
}

void TWorkOrderActiveFrame::ExecuteArchive() {
  const QString code = FWorkOrderManager.ActiveOrderCode();
  // Archiving asks first, unlike deactivating; any answer but Continue leaves the page and the
  // order untouched.
  if (code.isEmpty() || !ConfirmWorkOrderCommand(true, code)) return;
  {
    // The inner block ends the wait cursor before the host is asked to change the page.
    TWorkOrderWaitCursor wait;
    // The manager refuses the active order: nothing changes and no message appears.
    FWorkOrderManager.Archive(code);
  }
  DoViewModeChangeRequest(wovm_List);
}
