/*
 * Shows the work orders next to a column of eight command buttons, or a notice in their place
 * while the manager has no orders. The manager's changes come in through WorkOrderChangesEvent,
 * and a button press goes through ActionListExecute, which writes back to the manager by order
 * code. ActionListUpdate holds the enabling rules and runs on selection changes, on a timer and
 * again just before a command. The command table, the enum and FActions share one index, so they
 * have to be changed together.
 */
#include "vxWorkOrderListFrame.h"

#include "vxAccessLevel.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxWorkOrderCommands.h"
#include "vxWorkOrderEditFrame.h"
#include "vxWorkOrderGrids.h"
#include "vxWorkOrderManager.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

// The board state and the feature rights are read by callback, so a timer picks up their changes;
// the buttons can lag by about this long.
constexpr int kIdleUpdateMs = 200;
constexpr int kListCommandWidth = 150, kListCommandHeight = 44;

struct TCommandInfo {
  const char* Name;
  const char* Caption;
  int32_t Icon;  // index in SVGWorkOrderVirtualImages, -1 none
};
// In the order of TWorkOrderListFrame::FActions.
constexpr std::array<TCommandInfo, 8> kCommands = {{
    {"WorkOrderActivateAction", "Activate", 4},
    {"WorkOrderDeactivateAction", "Deactivate", 5},
    {"WorkOrderAcceptAction", "Accept", -1},
    {"WorkOrderReleaseAction", "Release", -1},
    {"WorkOrderAddAction", "Add", 0},
    {"WorkOrderEditAction", "Edit", 2},
    {"WorkOrderDeleteAction", "Delete", 1},
    {"WorkOrderMoveToArchiveAction", "Archive", 7},
}};
// Each value indexes both kCommands and FActions, and the header's action getters use the same
// positions as plain numbers: cmd_Edit is 5, the index WorkOrderEditAction uses. Reordering one
// means reordering all.
enum TCommand : int32_t {
  cmd_Activate,
  cmd_Deactivate,
  cmd_Accept,
  cmd_Release,
  cmd_Add,
  cmd_Edit,
  cmd_Delete,
  cmd_Archive
};

const char* const kNoticeFormat =
    "<P align=\"center\"><FONT size=\"12\" face=\"Roboto Black\"><B>%1</B></FONT><BR><BR><FONT size=\"11\" "
    "face=\"Roboto Condensed\">%2<BR><BR><IMG src=\"idx:0\"><BR><BR>%3</FONT></P>";

QImage WorkOrderIcon(int32_t Index) {
  TSVGWorkOrderImagesRepository* r = SVGWorkOrderImagesRepository();
  return r ? r->SVGWorkOrderVirtualImages().Image(Index) : QImage();
}

int64_t NowUTC() { return WorkOrderNow().AsInt64; }

// The dialog form of one Add or Edit: the edit page on it, the client area the page's size, centred on the main form.
std::unique_ptr<QDialog> MakeEditDialog(QWidget* From, const QString& Title) {
  auto form = std::make_unique<QDialog>(From ? From->window() : nullptr);
  form->setWindowTitle(Title);
  form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  return form;
}

// Page must already have its final size, because the dialog is fixed to it once here. The dialog
// takes the page over as its child, so it also deletes it.
void PlaceEditPage(QDialog& Form, TWorkOrderEditFrame& Page) {
  Page.setParent(&Form);
  auto* layout = new QVBoxLayout(&Form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&Page);
  Form.setFixedSize(Page.size());
  // Example: a main window of 1920 by 1080 at 0,0 has its centre at 959,539 and a dialog of 800 by
  // 600 has its own at 399,299, so the dialog moves to 560,240.
  if (QWidget* main = Form.parentWidget()) Form.move(main->geometry().center() - Form.rect().center());
}

}  // namespace

// CreateControls has to run first, since the later calls use the widgets and actions it makes. The
// closing UpdateTexts gives the commands their first captions, which CreateControls does not set.
TWorkOrderListFrame::TWorkOrderListFrame(const TWorkOrderPageContext& Context, QWidget* Parent)
    : QWidget(Parent), FContext(Context), FWorkOrderManager(*Context.Manager) {
  setObjectName(QStringLiteral("WorkOrderListFrame"));
  CreateControls();
  SetWorkOrderAreaMode(woam_Expanded);
  UpdateConfiguration();
  UpdateFields();
  ActionListUpdate();
  GNURetranslateManager().Add(this, [this](QObject*) { UpdateTexts(); });
  UpdateTexts();
}

TWorkOrderListFrame::~TWorkOrderListFrame() {
  GNURetranslateManager().Remove(this);
  FOnViewModeChangeRequest = {};
}

// The notice and the orders view get the same stretch, and UpdateFields shows one of them at a
// time, so whichever is visible takes the width left by the commands.
void TWorkOrderListFrame::CreateControls() {
  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(4);

  FViewNoticeLabel = CreateWorkOrderNoticeLabel(this);
  FViewNoticeLabel->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("idx:0")),
                                            WorkOrderIcon(0));
  page->addWidget(FViewNoticeLabel, 1);
  FOrders = new TWorkOrderOrdersView(FWorkOrderManager, wogs_Orders, this);
  connect(FOrders, &TWorkOrderOrdersView::SelectionChanged, this, &TWorkOrderListFrame::ActionListUpdate);
  page->addWidget(FOrders, 1);

  // Commands.
  FMainAreaRight = new QWidget(this);
  FMainAreaRight->setObjectName(QStringLiteral("MainAreaRight"));
  auto* rightCol = new QVBoxLayout(FMainAreaRight);
  rightCol->setContentsMargins(0, 0, 0, 0);
  FCommandsArea = CreateWorkOrderCommandsArea(FMainAreaRight, FCommandsTitle);
  // The cast is unchecked: it relies on CreateWorkOrderCommandsArea giving the area a QVBoxLayout.
  auto* commands = static_cast<QVBoxLayout*>(FCommandsArea->layout());
  for (size_t i = 0; i < kCommands.size(); ++i) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(kCommands[i].Name));
    if (kCommands[i].Icon >= 0) action->setIcon(QIcon(QPixmap::fromImage(WorkOrderIcon(kCommands[i].Icon))));
    connect(action, &QAction::triggered, this, [this, action] { ActionListExecute(action); });
    FActions[i] = action;
    const QString icon = kCommands[i].Icon >= 0 && SVGWorkOrderImagesRepository()
                             ? SVGWorkOrderImagesRepository()->SVGWorkOrderVirtualImages().Key(kCommands[i].Icon)
                             : QString();
    TAggButton* button = AddWorkOrderCommandButton(*FCommandsArea, action, icon, tatpRight);
    button->setMinimumWidth(kListCommandWidth);
    button->setFixedHeight(kListCommandHeight);
  }
  commands->addStretch(1);
  rightCol->addWidget(FCommandsArea);
  page->addWidget(FMainAreaRight);

  FIdleTimer = new QTimer(this);
  connect(FIdleTimer, &QTimer::timeout, this, &TWorkOrderListFrame::ActionListUpdate);
  FIdleTimer->start(kIdleUpdateMs);
}

void TWorkOrderListFrame::UpdateTheme() {
  FOrders->UpdateTheme();
  StyleWorkOrderCommands(*FCommandsTitle, *FCommandsArea);
}

void TWorkOrderListFrame::UpdateTexts() {
  const QString notice =
      QString::fromLatin1(kNoticeFormat)
          .arg(_("THE WORK ORDER LIST IS EMPTY"), _("Press the Add button"), _("to create a new Work order."));
  if (notice != FNoticeText) {
    FNoticeText = notice;
    FViewNoticeLabel->setHtml(notice);
  }
  FOrders->UpdateTexts();
  FCommandsTitle->setText(_("Commands"));
  for (size_t i = 0; i < kCommands.size(); ++i) FActions[i]->setText(_(kCommands[i].Caption));
  UpdateConfiguration();
}

// woch_WorkOrders takes the longer path, which also chooses again between notice and grid; other
// changes go to the orders view only.
void TWorkOrderListFrame::WorkOrderChangesEvent(void*, TWorkOrderChanges Changes) {
  if (Changes.Contains(woch_WorkOrders))
    UpdateFields();
  else
    FOrders->WorkOrderChangesEvent(Changes);
}

void TWorkOrderListFrame::UpdateFields() {
  const bool any = FWorkOrderManager.Count() > 0;
  FOrders->setVisible(any);
  FViewNoticeLabel->setVisible(!any);
  FMainAreaRight->setVisible(true);
  FOrders->UpdateFields();
}

// Without a callback the board counts as idle. A paused or retracting program counts as working
// just as a running one does, which blocks Activate.
bool TWorkOrderListFrame::BoardWorks() const {
  if (!FContext.BoardState) return false;
  const TStateMachine s = FContext.BoardState();
  return s == smRun || s == smPause || s == smRetract;
}

// Without a callback no feature is granted, so Add, Edit and Delete stay disabled.
bool TWorkOrderListFrame::FeatureEnabled(int32_t Feature) const {
  return FContext.IsFeatureEnabled && FContext.IsFeatureEnabled(Feature);
}

// Sets all eight actions from the selected order, the active order, the board and the feature
// rights. With nothing selected only Add can be enabled, because each other rule includes any,
// which also keeps an unread s from deciding anything. Activate needs a Ready order and no active
// one; Release, Edit and Delete need an unlocked Draft.
void TWorkOrderListFrame::ActionListUpdate() {
  FActions[cmd_Add]->setEnabled(FeatureEnabled(alft_AddWorkOrder));
  TWorkOrderData s;
  const bool any = FOrders->ReadSelected(s);
  const TWorkOrderActiveOrderInfo active = FWorkOrderManager.GetActiveOrderInfo();
  const bool orderActive = !active.OrderCode.isEmpty();
  const bool works = BoardWorks();
  const bool draftFree = any && s.OrderState == wost_Draft && !s.OrderLocked;
  FActions[cmd_Activate]->setEnabled(any && !orderActive && s.OrderState == wost_Ready && !works);
  // An active order with no file index can be deactivated even while the board works. Example:
  // paused with index 3 gives disabled, paused with index -1 gives enabled.
  FActions[cmd_Deactivate]->setEnabled(any && orderActive && (active.FileDataIndex == -1 || !works));
  FActions[cmd_Accept]->setEnabled(any && s.OrderState == wost_Released);
  FActions[cmd_Release]->setEnabled(draftFree);
  FActions[cmd_Edit]->setEnabled(draftFree && FeatureEnabled(alft_EditWorkOrder));
  FActions[cmd_Delete]->setEnabled(draftFree && FeatureEnabled(alft_DeleteWorkOrder));
  FActions[cmd_Archive]->setEnabled(
      any && (s.OrderState == wost_Released || s.OrderState == wost_Ready || s.OrderState == wost_Completed));
}

void TWorkOrderListFrame::DoViewModeChangeRequest(TWorkOrderViewMode ViewMode) {
  if (FOnViewModeChangeRequest && FOnViewModeChangeRequest.IsAlive()) FOnViewModeChangeRequest(this, ViewMode);
}

void TWorkOrderListFrame::ActionListExecute(QAction* Sender) {
  // The last update may be a timer period old, so the rules are checked against the present state
  // before the command acts.
  ActionListUpdate();
  if (Sender && !Sender->isEnabled()) return;
  if (Sender == FActions[cmd_Add]) {
    ExecuteAdd();
    return;
  }
  TWorkOrderData s;
  const bool read = FOrders->ReadSelected(s);
  if (Sender == FActions[cmd_Deactivate]) {
    ExecuteDeactivate();
    return;
  }
  if (!read) return;
  if (Sender == FActions[cmd_Accept])
    ExecuteAccept(s);
  else if (Sender == FActions[cmd_Activate])
    ExecuteActivate(s);
  else if (Sender == FActions[cmd_Release])
    FWorkOrderManager.SetValueOrderState(s.OrderCode, wost_Released);
  else if (Sender == FActions[cmd_Edit])
    ExecuteEdit(s);
  else if (Sender == FActions[cmd_Delete])
    ExecuteConfirmed(s, false);
  else if (Sender == FActions[cmd_Archive])
    ExecuteConfirmed(s, true);
}

void TWorkOrderListFrame::ExecuteAccept(const TWorkOrderData& S) {
  FWorkOrderManager.BeginUpdate();
  FWorkOrderManager.SetValueOrderState(S.OrderCode, wost_Ready);
  FWorkOrderManager.SetValueAcceptanceDateTime(S.OrderCode, NowUTC());
  FWorkOrderManager.EndUpdate();
  UpdateFields();
}

void TWorkOrderListFrame::ExecuteActivate(const TWorkOrderData& S) {
  FWorkOrderManager.BeginUpdate();
  FWorkOrderManager.SetValueOrderState(S.OrderCode, wost_Active);
  FWorkOrderManager.EndUpdate();
  UpdateFields();
  DoViewModeChangeRequest(wovm_Active);
}

// Puts the manager's active order back to Ready, whichever row is selected; with no active order
// it does nothing.
void TWorkOrderListFrame::ExecuteDeactivate() {
  const QString code = FWorkOrderManager.ActiveOrderCode();
  if (code.isEmpty()) return;
  FWorkOrderManager.BeginUpdate();
  FWorkOrderManager.SetValueOrderState(code, wost_Ready);
  FWorkOrderManager.EndUpdate();
  UpdateFields();
}

void TWorkOrderListFrame::ExecuteConfirmed(const TWorkOrderData& S, bool Archive) {
  if (!ConfirmWorkOrderCommand(Archive, S.OrderCode)) return;
  TWorkOrderWaitCursor wait;
  if (Archive)
    FWorkOrderManager.Archive(S.OrderCode);
  else
    FWorkOrderManager.Delete(S.OrderCode);
}

// Every setter is given the order's code, so the order must exist in the manager first; ExecuteAdd
// calls this only after Add succeeds. State, reception time, produced and discarded counts and
// operator notes are not written here.
void TWorkOrderListFrame::WriteEditedFields(const TWorkOrderData& D) {
  TWorkOrderManager& m = FWorkOrderManager;
  const QString& c = D.OrderCode;
  m.SetValueOrderLocked(c, D.OrderLocked);
  m.SetValueOrderPriority(c, D.OrderPriority);
  m.SetValueJobOrderCode(c, D.JobOrderCode);
  m.SetValueCustomerCode(c, D.CustomerCode);
  m.SetValueItemCode(c, D.ItemCode);
  m.SetValueMaterialCode(c, D.MaterialCode);
  m.SetValueOrderNotes(c, D.OrderNotes);
  m.SetValueUseDeadlineDateTime(c, D.UseDeadlineDateTime);
  m.SetValueDeadlineDateTime(c, D.DeadlineDateTime.AsInt64);
  for (int32_t i = 0; i < WorkOrderFileSlots; ++i) {
    const TWorkOrderFileData& f = D.FileData[static_cast<size_t>(i)];
    m.SetValueFileName(c, i, f.FileName);
    m.SetValueFileRequestedPieces(c, i, f.RequestedPieces);
    m.SetValueFilePiecesPerFile(c, i, f.PiecesPerFile);
  }
}

void TWorkOrderListFrame::ExecuteAdd() {
  std::unique_ptr<QDialog> form = MakeEditDialog(this, _("Add a new Work Order"));
  TWorkOrderData defaults;
  defaults.Init();
  auto* page = new TWorkOrderEditFrame(nullptr, FWorkOrderManager,
                                       FContext.GCodeFilesFolder ? FContext.GCodeFilesFolder() : QString());
  PlaceEditPage(*form, *page);
  page->SetEditMode(woem_Add);
  page->SetData(defaults);
  if (form->exec() != QDialog::Accepted) return;
  TWorkOrderData d = page->Data();
  if (FWorkOrderManager.Add(d.OrderCode)) {
    d.ReceptionDateTime = WorkOrderNow();
    WriteEditedFields(d);
    FWorkOrderManager.SetValueReceptionDateTime(d.OrderCode, d.ReceptionDateTime.AsInt64);
  }
  UpdateFields();
  SelectRow(FOrders->WorkOrdersModel()->rowCount() - 1);
}

// Asks for wost_Edit while the dialog is open and writes the fields only on acceptance. S was read
// before that change, so the page and the restorer both get the former state.
void TWorkOrderListFrame::ExecuteEdit(const TWorkOrderData& S) {
  const TWorkOrderState remembered = S.OrderState;
  FWorkOrderManager.SetValueOrderState(S.OrderCode, wost_Edit);
  // The draft goes back to its state whatever happens while the dialog is open.
  struct TRestore {
    TWorkOrderManager& M;
    // A reference into S, so S has to outlive this object; here it is a local of
    // ActionListExecute.
    const QString& Code;
    TWorkOrderState State;
    ~TRestore() { M.SetValueOrderState(Code, State); }
  } restore{FWorkOrderManager, S.OrderCode, remembered};
  std::unique_ptr<QDialog> form = MakeEditDialog(this, _("Edit Work Order"));
  auto* page = new TWorkOrderEditFrame(form.get(), FWorkOrderManager,
                                       FContext.GCodeFilesFolder ? FContext.GCodeFilesFolder() : QString());
  PlaceEditPage(*form, *page);
  page->SetEditMode(woem_Edit);
  page->SetData(S);
  if (form->exec() == QDialog::Accepted) {
    const TWorkOrderData d = page->Data();
    FWorkOrderManager.BeginUpdate();
    WriteEditedFields(d);
    FWorkOrderManager.EndUpdate();
  }
  // Destroys the dialog and its page before restore runs, so the state goes back after the editor
  // is gone.
  form.reset();
}
