#include "vxWorkOrderArchiveFrame.h"

#include "vxGNUGetTextUtils.h"
#include "vxWorkOrderGrids.h"
#include "vxWorkOrderManager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr int kArchiveOrdersColumnWidths[] = {80, 140, 140, 140, 140, 129, 129};
constexpr int kArchiveOrdersRowHeight = 29;
constexpr int kArchiveFilesColumnWidths[] = {40, 120, 0, 120, 120, 120, 120};
constexpr int kArchiveFilesRowHeight = 27;
constexpr int kArchiveWorkAreaRightWidth = 314;
constexpr int kArchiveExpandedAreaHeight = 277;
constexpr int kArchiveCollapsedAreaHeight = 34;

const char* const kArchiveNoticeFormat =
    "<P align=\"center\"><FONT size=\"12\" face=\"Roboto Black\"><B>%1</B></FONT></FONT></P>";

}  // namespace

TWorkOrderArchiveFrame::TWorkOrderArchiveFrame(TWorkOrderManager& Manager, QWidget* Parent)
    : QWidget(Parent), FWorkOrderManager(Manager) {
  setObjectName(QStringLiteral("WorkOrderArchiveFrame"));
  CreateControls();
  SetWorkOrderAreaMode(woam_Expanded);
  UpdateConfiguration();
  UpdateFields();
  GNURetranslateManager().Add(this, [this](QObject*) { UpdateTexts(); });
  UpdateTexts();
}

TWorkOrderArchiveFrame::~TWorkOrderArchiveFrame() {
  GNURetranslateManager().Remove(this);
  FOnViewModeChangeRequest = {};
}

void TWorkOrderArchiveFrame::CreateControls() {
  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);

  FViewNoticeLabel = new QTextBrowser(this);
  FViewNoticeLabel->setObjectName(QStringLiteral("ViewNoticeLabel"));
  FViewNoticeLabel->setFrameShape(QFrame::NoFrame);
  FViewNoticeLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  page->addWidget(FViewNoticeLabel, 1);

  FMainAreaClient = new QWidget(this);
  FMainAreaClient->setObjectName(QStringLiteral("MainAreaClient"));
  auto* client = new QHBoxLayout(FMainAreaClient);
  client->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  FWorkOrdersGrid = new TWorkOrderGridView(FMainAreaClient);
  FWorkOrdersGrid->setObjectName(QStringLiteral("WorkOrdersGrid"));
  FOrdersModel = new TWorkOrdersGridModel(FWorkOrderManager, this, wogs_Archive);
  FWorkOrdersGrid->SetGridModel(FOrdersModel);
  FWorkOrdersGrid->horizontalHeader()->setFixedHeight(kArchiveOrdersRowHeight);
  FWorkOrdersGrid->verticalHeader()->setDefaultSectionSize(kArchiveOrdersRowHeight);
  for (int c = 0; c < 7; ++c) FWorkOrdersGrid->setColumnWidth(c, kArchiveOrdersColumnWidths[c]);
  left->addWidget(FWorkOrdersGrid, 1);

  FWorkOrderArea = new QWidget(FMainAreaClient);
  FWorkOrderArea->setObjectName(QStringLiteral("WorkOrderArea"));
  auto* area = new QVBoxLayout(FWorkOrderArea);
  area->setContentsMargins(0, 0, 0, 0);
  FWorkOrderPageControl = new QTabWidget(FWorkOrderArea);
  FWorkOrderPageControl->setObjectName(QStringLiteral("WorkOrderPageControl"));
  FWorkOrderFilesGrid = new TWorkOrderGridView;
  FWorkOrderFilesGrid->setObjectName(QStringLiteral("WorkOrderFilesGrid"));
  FFilesModel = new TWorkOrderFilesGridModel(FWorkOrderManager, this, wogs_Archive);
  FWorkOrderFilesGrid->SetGridModel(FFilesModel);
  FWorkOrderFilesGrid->horizontalHeader()->setFixedHeight(kArchiveFilesRowHeight);
  FWorkOrderFilesGrid->verticalHeader()->setDefaultSectionSize(kArchiveFilesRowHeight);
  FWorkOrderFilesGrid->setFrameShape(QFrame::NoFrame);
  FWorkOrderFilesGrid->setContentsMargins(1, 1, 0, 0);
  for (int c = 0; c < 7; ++c)
    if (kArchiveFilesColumnWidths[c] > 0) FWorkOrderFilesGrid->setColumnWidth(c, kArchiveFilesColumnWidths[c]);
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
  connect(FWorkOrderPageControlSizeButton, &QPushButton::clicked, this,
          &TWorkOrderArchiveFrame::WorkOrderPageControlSizeButtonClick);
  area->addWidget(FWorkOrderPageControl);
  left->addWidget(FWorkOrderArea);
  client->addLayout(left, 1);

  auto* workAreaRight = new QWidget(FMainAreaClient);
  workAreaRight->setObjectName(QStringLiteral("WorkAreaRight"));
  workAreaRight->setFixedWidth(kArchiveWorkAreaRightWidth);
  auto* right = new QVBoxLayout(workAreaRight);
  right->setContentsMargins(0, 0, 0, 0);
  FWorkOrderInfoGrid = new TWorkOrderGridView(workAreaRight);
  FWorkOrderInfoGrid->setObjectName(QStringLiteral("WorkOrderInfoGrid"));
  FInfoModel = new TWorkOrderInfoGridModel(FWorkOrderManager, this, wogs_Archive);
  FWorkOrderInfoGrid->SetGridModel(FInfoModel);
  FWorkOrderInfoGrid->horizontalHeader()->hide();
  FWorkOrderInfoGrid->setSpan(0, 0, 1, 2);
  FWorkOrderInfoGrid->setRowHeight(0, kArchiveOrdersRowHeight);
  FWorkOrderInfoGrid->setColumnWidth(0, 140);
  FWorkOrderInfoGrid->horizontalHeader()->setStretchLastSection(true);
  FWorkOrderInfoGrid->setSelectionMode(QAbstractItemView::NoSelection);
  right->addWidget(FWorkOrderInfoGrid);
  client->addWidget(workAreaRight);
  page->addWidget(FMainAreaClient, 1);

  connect(FWorkOrdersGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TWorkOrderArchiveFrame::WorkOrdersGridClickHeader);
  connect(FWorkOrdersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { SelectionChanged(); });
}

void TWorkOrderArchiveFrame::UpdateTheme() {
  FWorkOrderPageControl->setStyleSheet(
      QStringLiteral("QTabWidget::pane { border-top: 2px solid #FF8000; } QTabWidget::tab-bar { left: 0px; }"
                     "QTabBar::tab { border: 1px solid #D4D4D4; padding: 4px 12px; }"
                     "QTabBar::tab:selected { background: #FF8000; color: white; }"));
}

void TWorkOrderArchiveFrame::UpdateTexts() {
  const QString notice = QString::fromLatin1(kArchiveNoticeFormat).arg(_("THE WORK ORDER ARCHIVE IS EMPTY"));
  if (notice != FNoticeText) {
    FNoticeText = notice;
    FViewNoticeLabel->setHtml(notice);
  }
  InvalidateGrids();
  FOrdersModel->SetTitles({_("State"), _("Order Code"), _("Job Order Code"), _("Customer Code"), _("Item Code"),
                           _("Priority"), _("Deadline Date")});
  FWorkOrderPageControl->setTabText(0, _("Order Files"));
  FWorkOrderPageControl->setTabText(1, _("Order Notes"));
  FWorkOrderPageControl->setTabText(2, _("Operator Notes"));
  SetWorkOrderAreaMode(FWorkOrderAreaMode);
  UpdateConfiguration();
}

void TWorkOrderArchiveFrame::WorkOrderPageControlSizeButtonClick() {
  if (FWorkOrderAreaMode == woam_Expanded)
    SetWorkOrderAreaMode(woam_Collapsed);
  else if (FWorkOrderAreaMode == woam_Collapsed)
    SetWorkOrderAreaMode(woam_Expanded);
}

void TWorkOrderArchiveFrame::SetWorkOrderAreaMode(TWorkOrderAreaMode Value) {
  FWorkOrderAreaMode = Value;
  if (Value == woam_Expanded) {
    FWorkOrderArea->setFixedHeight(kArchiveExpandedAreaHeight);
    FWorkOrderPageControlSizeButton->setText(_("Hide"));
  } else if (Value == woam_Collapsed) {
    FWorkOrderArea->setFixedHeight(kArchiveCollapsedAreaHeight);
    FWorkOrderPageControlSizeButton->setText(_("Show"));
  }
}

void TWorkOrderArchiveFrame::WorkOrderChangesEvent(void*, TWorkOrderChanges Changes) {
  if (Changes.Contains(woch_WorkOrders)) {
    UpdateFields();
  } else if (Changes.Contains(woch_WorkOrdersData)) {
    UpdateFieldsNotes(-1);
    InvalidateGrids();
  }
}

void TWorkOrderArchiveFrame::UpdateFields() {
  const bool any = FWorkOrderManager.CountArchived() > 0;
  FOrdersModel->SyncRowCount();
  FMainAreaClient->setVisible(any);
  FViewNoticeLabel->setVisible(!any);
  // The selection stays where the grid leaves it; a new archive gets its first row selected.
  if (any && SelectedRow() < 0) SelectRow(0);
  SelectionChanged();
}

void TWorkOrderArchiveFrame::UpdateFieldsNotes(int32_t Row) {
  if (Row == -1) Row = SelectedRow();
  TWorkOrderData d;
  if (Row >= 0 && FWorkOrderManager.CountArchived() > 0 && FWorkOrderManager.GetWorkOrderArchivedDataByIndex(Row, d)) {
    FOrderNotesMemo->setPlainText(d.OrderNotes);
    FOperatorNotesMemo->setPlainText(d.OperatorNotes);
  } else {
    FOrderNotesMemo->clear();
    FOperatorNotesMemo->clear();
  }
}

void TWorkOrderArchiveFrame::InvalidateGrids() {
  FOrdersModel->InvalidateAll();
  FInfoModel->InvalidateAll();
  FFilesModel->InvalidateAll();
  FWorkOrdersGrid->viewport()->update();
  FWorkOrdersGrid->horizontalHeader()->viewport()->update();
  FWorkOrderInfoGrid->viewport()->update();
  FWorkOrderFilesGrid->viewport()->update();
}

void TWorkOrderArchiveFrame::SelectionChanged() {
  const int32_t row = SelectedRow();
  FInfoModel->SetSelectedIndex(row);
  FFilesModel->SetSelectedIndex(row);
  UpdateFieldsNotes(row);
  InvalidateGrids();
}

int32_t TWorkOrderArchiveFrame::SelectedRow() const {
  const QModelIndex current = FWorkOrdersGrid->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TWorkOrderArchiveFrame::SelectRow(int32_t Row) {
  if (Row < 0 || Row >= FOrdersModel->rowCount()) return;
  FWorkOrdersGrid->selectRow(Row);
  FWorkOrdersGrid->selectionModel()->setCurrentIndex(FOrdersModel->index(Row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TWorkOrderArchiveFrame::WorkOrdersGridClickHeader(int Column) {
  const TWorkOrdersSortMode ascending = TWorkOrdersGridModel::SortModeOf(Column, false);
  if (ascending == wssm_None) return;
  const TWorkOrdersSortMode current = FWorkOrderManager.WorkOrdersSortMode();
  const TWorkOrdersSortMode picked = current == ascending ? TWorkOrdersGridModel::SortModeOf(Column, true) : ascending;
  if (picked != current) {
    FWorkOrderManager.SetWorkOrdersSortMode(picked);
    InvalidateGrids();
  }
}
