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

constexpr int kOrdersColumnWidths[] = {80, 140, 140, 140, 140, 129, 129};
constexpr int kFilesColumnWidths[] = {40, 120, 0, 120, 120, 120, 120};
constexpr int kWorkAreaRightWidth = 314;
constexpr int kExpandedAreaHeight = 277;
constexpr int kCollapsedAreaHeight = 34;
constexpr int kIdleUpdateMs = 200;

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

void PlaceEditPage(QDialog& Form, TWorkOrderEditFrame& Page) {
  Page.setParent(&Form);
  auto* layout = new QVBoxLayout(&Form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&Page);
  Form.setFixedSize(Page.size());
  if (QWidget* main = Form.parentWidget()) Form.move(main->geometry().center() - Form.rect().center());
}

}  // namespace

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

void TWorkOrderListFrame::CreateControls() {
  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(4);

  FViewNoticeLabel = new QTextBrowser(this);
  FViewNoticeLabel->setObjectName(QStringLiteral("ViewNoticeLabel"));
  FViewNoticeLabel->setFrameShape(QFrame::NoFrame);
  FViewNoticeLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FViewNoticeLabel->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("idx:0")),
                                            WorkOrderIcon(0));
  page->addWidget(FViewNoticeLabel, 1);

  // Orders, tab area and details.
  FMainAreaClient = new QWidget(this);
  FMainAreaClient->setObjectName(QStringLiteral("MainAreaClient"));
  auto* client = new QHBoxLayout(FMainAreaClient);
  client->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  FWorkOrdersGrid = new TWorkOrderGridView(FMainAreaClient);
  FWorkOrdersGrid->setObjectName(QStringLiteral("WorkOrdersGrid"));
  FOrdersModel = new TWorkOrdersGridModel(FWorkOrderManager, this);
  FWorkOrdersGrid->SetGridModel(FOrdersModel);
  FWorkOrdersGrid->horizontalHeader()->setFixedHeight(29);
  for (int c = 0; c < 7; ++c) FWorkOrdersGrid->setColumnWidth(c, kOrdersColumnWidths[c]);
  left->addWidget(FWorkOrdersGrid, 1);

  FWorkOrderArea = new QWidget(FMainAreaClient);
  FWorkOrderArea->setObjectName(QStringLiteral("WorkOrderArea"));
  auto* area = new QVBoxLayout(FWorkOrderArea);
  area->setContentsMargins(0, 0, 0, 0);
  FWorkOrderPageControl = new QTabWidget(FWorkOrderArea);
  FWorkOrderPageControl->setObjectName(QStringLiteral("WorkOrderPageControl"));
  FWorkOrderFilesGrid = new TWorkOrderGridView;
  FWorkOrderFilesGrid->setObjectName(QStringLiteral("WorkOrderFilesGrid"));
  FFilesModel = new TWorkOrderFilesGridModel(FWorkOrderManager, this);
  FWorkOrderFilesGrid->SetGridModel(FFilesModel);
  FWorkOrderFilesGrid->horizontalHeader()->setFixedHeight(27);
  FWorkOrderFilesGrid->setFrameShape(QFrame::NoFrame);
  FWorkOrderFilesGrid->setContentsMargins(1, 1, 0, 0);
  for (int c = 0; c < 7; ++c)
    if (kFilesColumnWidths[c] > 0) FWorkOrderFilesGrid->setColumnWidth(c, kFilesColumnWidths[c]);
  FWorkOrderFilesGrid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  FOrderNotesMemo = new QPlainTextEdit;
  FOrderNotesMemo->setObjectName(QStringLiteral("OrderNotesMemo"));
  FOrderNotesMemo->setReadOnly(true);
  FOperatorNotesMemo = new QPlainTextEdit;
  FOperatorNotesMemo->setObjectName(QStringLiteral("OperatorNotesMemo"));
  FOperatorNotesMemo->setReadOnly(true);
  FWorkOrderPageControl->addTab(FWorkOrderFilesGrid, QString());
  FWorkOrderPageControl->addTab(FOrderNotesMemo, QString());
  FWorkOrderPageControl->addTab(FOperatorNotesMemo, QString());
  FWorkOrderPageControlSizeButton = new QPushButton(FWorkOrderPageControl);
  FWorkOrderPageControlSizeButton->setObjectName(QStringLiteral("WorkOrderPageControlSizeButton"));
  FWorkOrderPageControl->setCornerWidget(FWorkOrderPageControlSizeButton, Qt::TopRightCorner);
  connect(FWorkOrderPageControlSizeButton, &QPushButton::clicked, this, [this] {
    if (FWorkOrderAreaMode == woam_Expanded)
      SetWorkOrderAreaMode(woam_Collapsed);
    else if (FWorkOrderAreaMode == woam_Collapsed)
      SetWorkOrderAreaMode(woam_Expanded);
  });
  area->addWidget(FWorkOrderPageControl);
  left->addWidget(FWorkOrderArea);
  client->addLayout(left, 1);

  auto* workAreaRight = new QWidget(FMainAreaClient);
  workAreaRight->setObjectName(QStringLiteral("WorkAreaRight"));
  workAreaRight->setFixedWidth(kWorkAreaRightWidth);
  auto* right = new QVBoxLayout(workAreaRight);
  right->setContentsMargins(0, 0, 0, 0);
  FWorkOrderInfoGrid = new TWorkOrderGridView(workAreaRight);
  FWorkOrderInfoGrid->setObjectName(QStringLiteral("WorkOrderInfoGrid"));
  FInfoModel = new TWorkOrderInfoGridModel(FWorkOrderManager, this);
  FWorkOrderInfoGrid->SetGridModel(FInfoModel);
  FWorkOrderInfoGrid->horizontalHeader()->hide();
  FWorkOrderInfoGrid->setSpan(0, 0, 1, 2);
  FWorkOrderInfoGrid->setRowHeight(0, 29);
  FWorkOrderInfoGrid->setColumnWidth(0, 140);
  FWorkOrderInfoGrid->horizontalHeader()->setStretchLastSection(true);
  FWorkOrderInfoGrid->setSelectionMode(QAbstractItemView::NoSelection);
  right->addWidget(FWorkOrderInfoGrid);
  client->addWidget(workAreaRight);
  page->addWidget(FMainAreaClient, 1);

  // Commands.
  FMainAreaRight = new QWidget(this);
  FMainAreaRight->setObjectName(QStringLiteral("MainAreaRight"));
  auto* rightCol = new QVBoxLayout(FMainAreaRight);
  rightCol->setContentsMargins(0, 0, 0, 0);
  FCommandsArea = new QWidget(FMainAreaRight);
  FCommandsArea->setObjectName(QStringLiteral("CommandsArea"));
  auto* commands = new QVBoxLayout(FCommandsArea);
  commands->setContentsMargins(4, 0, 4, 4);
  FCommandsTitle = new QLabel(FCommandsArea);
  FCommandsTitle->setObjectName(QStringLiteral("CommandsTitle"));
  FCommandsTitle->setAlignment(Qt::AlignCenter);
  FCommandsTitle->setMinimumHeight(29);
  commands->addWidget(FCommandsTitle);
  for (size_t i = 0; i < kCommands.size(); ++i) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(kCommands[i].Name));
    if (kCommands[i].Icon >= 0) action->setIcon(QIcon(QPixmap::fromImage(WorkOrderIcon(kCommands[i].Icon))));
    connect(action, &QAction::triggered, this, [this, action] { ActionListExecute(action); });
    FActions[i] = action;
    auto* button = new QToolButton(FCommandsArea);
    button->setObjectName(
        QString::fromLatin1(kCommands[i].Name).replace(QStringLiteral("Action"), QStringLiteral("Button")));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(32, 32));
    button->setMinimumSize(150, 44);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    commands->addWidget(button);
  }
  commands->addStretch(1);
  rightCol->addWidget(FCommandsArea);
  page->addWidget(FMainAreaRight);

  connect(FWorkOrdersGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TWorkOrderListFrame::WorkOrdersGridClickHeader);
  connect(FWorkOrdersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { SelectionChanged(); });
  FIdleTimer = new QTimer(this);
  connect(FIdleTimer, &QTimer::timeout, this, &TWorkOrderListFrame::ActionListUpdate);
  FIdleTimer->start(kIdleUpdateMs);
}

void TWorkOrderListFrame::UpdateTheme() {
  FWorkOrderPageControl->setStyleSheet(
      QStringLiteral("QTabWidget::pane { border-top: 2px solid #FF8000; } QTabWidget::tab-bar { left: 0px; }"
                     "QTabBar::tab { border: 1px solid #D4D4D4; padding: 4px 12px; }"
                     "QTabBar::tab:selected { background: #FF8000; color: white; }"));
  FCommandsTitle->setAutoFillBackground(true);
  FCommandsTitle->setStyleSheet(QStringLiteral("background: #333333; color: white; font-weight: bold;"));
  FCommandsArea->setAutoFillBackground(true);
  QPalette p = FCommandsArea->palette();
  p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  FCommandsArea->setPalette(p);
}

void TWorkOrderListFrame::UpdateTexts() {
  const QString notice =
      QString::fromLatin1(kNoticeFormat)
          .arg(_("THE WORK ORDER LIST IS EMPTY"), _("Press the Add button"), _("to create a new Work order."));
  if (notice != FNoticeText) {
    FNoticeText = notice;
    FViewNoticeLabel->setHtml(notice);
  }
  FTitles = {_("State"),     _("Order Code"), _("Job Order Code"), _("Customer Code"),
             _("Item Code"), _("Priority"),   _("Deadline Date")};
  FOrdersModel->SetTitles(FTitles);
  FWorkOrderPageControl->setTabText(0, _("Order Files"));
  FWorkOrderPageControl->setTabText(1, _("Order Notes"));
  FWorkOrderPageControl->setTabText(2, _("Operator Notes"));
  FCommandsTitle->setText(_("Commands"));
  for (size_t i = 0; i < kCommands.size(); ++i) FActions[i]->setText(_(kCommands[i].Caption));
  SetWorkOrderAreaMode(FWorkOrderAreaMode);
  InvalidateGrids();
  UpdateConfiguration();
}

void TWorkOrderListFrame::SetWorkOrderAreaMode(TWorkOrderAreaMode Value) {
  FWorkOrderAreaMode = Value;
  if (Value == woam_Expanded) {
    FWorkOrderArea->setFixedHeight(kExpandedAreaHeight);
    FWorkOrderPageControlSizeButton->setText(_("Hide"));
  } else if (Value == woam_Collapsed) {
    FWorkOrderArea->setFixedHeight(kCollapsedAreaHeight);
    FWorkOrderPageControlSizeButton->setText(_("Show"));
  }
}

void TWorkOrderListFrame::WorkOrderChangesEvent(void*, TWorkOrderChanges Changes) {
  if (Changes.Contains(woch_WorkOrders)) {
    UpdateFields();
  } else if (Changes.Contains(woch_WorkOrdersData)) {
    UpdateFieldsNotes(-1);
    InvalidateGrids();
  }
}

void TWorkOrderListFrame::UpdateFields() {
  const int32_t selected = SelectedRow();
  const bool any = FWorkOrderManager.Count() > 0;
  FOrdersModel->SyncRowCount();
  FMainAreaClient->setVisible(any);
  FViewNoticeLabel->setVisible(!any);
  FMainAreaRight->setVisible(true);
  // The grid keeps a selected row as long as it has one to select.
  if (any && SelectedRow() < 0) SelectRow(std::clamp(selected, 0, FWorkOrderManager.Count() - 1));
  SelectionChanged();
}

void TWorkOrderListFrame::UpdateFieldsNotes(int32_t Row) {
  if (Row == -1) Row = SelectedRow();
  TWorkOrderData d;
  if (Row >= 0 && FWorkOrderManager.Count() > 0 && FWorkOrderManager.GetWorkOrderDataByIndex(Row, d)) {
    FOrderNotesMemo->setPlainText(d.OrderNotes);
    FOperatorNotesMemo->setPlainText(d.OperatorNotes);
  } else {
    FOrderNotesMemo->clear();
    FOperatorNotesMemo->clear();
  }
}

void TWorkOrderListFrame::InvalidateGrids() {
  FOrdersModel->InvalidateAll();
  FInfoModel->InvalidateAll();
  FFilesModel->InvalidateAll();
  FWorkOrdersGrid->viewport()->update();
  FWorkOrdersGrid->horizontalHeader()->viewport()->update();
  FWorkOrderInfoGrid->viewport()->update();
  FWorkOrderFilesGrid->viewport()->update();
}

void TWorkOrderListFrame::SelectionChanged() {
  const int32_t row = SelectedRow();
  FInfoModel->SetSelectedIndex(row);
  FFilesModel->SetSelectedIndex(row);
  UpdateFieldsNotes(row);
  InvalidateGrids();
  ActionListUpdate();
}

int32_t TWorkOrderListFrame::SelectedRow() const {
  const QModelIndex current =
      FWorkOrdersGrid->selectionModel() ? FWorkOrdersGrid->selectionModel()->currentIndex() : QModelIndex();
  return current.isValid() ? current.row() : -1;
}

void TWorkOrderListFrame::SelectRow(int32_t Row) {
  if (Row < 0 || Row >= FOrdersModel->rowCount()) return;
  FWorkOrdersGrid->selectRow(Row);
  FWorkOrdersGrid->selectionModel()->setCurrentIndex(FOrdersModel->index(Row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TWorkOrderListFrame::WorkOrdersGridClickHeader(int Column) {
  const TWorkOrdersSortMode ascending = TWorkOrdersGridModel::SortModeOf(Column, false);
  if (ascending == wssm_None) return;
  const TWorkOrdersSortMode current = FWorkOrderManager.WorkOrdersSortMode();
  const TWorkOrdersSortMode picked = current == ascending ? TWorkOrdersGridModel::SortModeOf(Column, true) : ascending;
  if (picked != current) {
    FWorkOrderManager.SetWorkOrdersSortMode(picked);
    InvalidateGrids();
  }
}

bool TWorkOrderListFrame::ReadSelected(TWorkOrderData& Data) const {
  const int32_t row = SelectedRow();
  return FWorkOrderManager.Count() > 0 && row >= 0 && FWorkOrderManager.GetWorkOrderDataByIndex(row, Data);
}

bool TWorkOrderListFrame::BoardWorks() const {
  if (!FContext.BoardState) return false;
  const TStateMachine s = FContext.BoardState();
  return s == smRun || s == smPause || s == smRetract;
}

bool TWorkOrderListFrame::FeatureEnabled(int32_t Feature) const {
  return FContext.IsFeatureEnabled && FContext.IsFeatureEnabled(Feature);
}

void TWorkOrderListFrame::ActionListUpdate() {
  FActions[cmd_Add]->setEnabled(FeatureEnabled(alft_AddWorkOrder));
  TWorkOrderData s;
  const bool any = ReadSelected(s);
  const TWorkOrderActiveOrderInfo active = FWorkOrderManager.GetActiveOrderInfo();
  const bool orderActive = !active.OrderCode.isEmpty();
  const bool works = BoardWorks();
  const bool draftFree = any && s.OrderState == wost_Draft && !s.OrderLocked;
  FActions[cmd_Activate]->setEnabled(any && !orderActive && s.OrderState == wost_Ready && !works);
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
  ActionListUpdate();
  if (Sender && !Sender->isEnabled()) return;
  if (Sender == FActions[cmd_Add]) {
    ExecuteAdd();
    return;
  }
  TWorkOrderData s;
  const bool read = ReadSelected(s);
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
  SelectRow(FOrdersModel->rowCount() - 1);
}

void TWorkOrderListFrame::ExecuteEdit(const TWorkOrderData& S) {
  const TWorkOrderState remembered = S.OrderState;
  FWorkOrderManager.SetValueOrderState(S.OrderCode, wost_Edit);
  // The draft goes back to its state whatever happens while the dialog is open.
  struct TRestore {
    TWorkOrderManager& M;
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
  form.reset();
}
