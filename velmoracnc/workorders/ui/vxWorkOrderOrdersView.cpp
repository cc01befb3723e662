/*
 * Builds and drives a grid of orders with the details of its current row, for the active list or
 * the archive, along with the widget builders that other work-order pages reuse. The current row
 * of the orders grid is the one piece of selection state: when it moves, FollowSelection hands its
 * index to the info and files models, reloads the notes, repaints and signals. Manager changes
 * enter through WorkOrderChangesEvent and end on the same path. The constructor leaves titles and
 * tab captions empty and the detail area without a mode, so UpdateTexts and SetWorkOrderAreaMode
 * must be called before the view is usable.
 */
#include "vxWorkOrderOrdersView.h"

#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxWorkOrderManager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kOrdersColumnWidths[] = {80, 140, 140, 140, 140, 129, 129};
constexpr int kOrdersRowHeight = 29;
// A width of 0 marks the column that gets no fixed width: column 2 stretches over what the other
// six leave, which together take 640 pixels.
constexpr int kFilesColumnWidths[] = {40, 120, 0, 120, 120, 120, 120};
constexpr int kFilesRowHeight = 27;
constexpr int kWorkAreaRightWidth = 314;
constexpr int kExpandedAreaHeight = 277;
// Tall enough for the tab bar with the size button in its corner, so a collapsed area can still be
// opened again.
constexpr int kCollapsedAreaHeight = 34;

}  // namespace

QTextBrowser* CreateWorkOrderNoticeLabel(QWidget* Parent) {
  auto* label = new QTextBrowser(Parent);
  label->setObjectName(QStringLiteral("ViewNoticeLabel"));
  label->setFrameShape(QFrame::NoFrame);
  label->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return label;
}

// The files grid and both memos are made without a parent because addTab hands them to the page
// control, which then owns them. The returned struct only carries pointers.
TWorkOrderTabs CreateWorkOrderTabs(QWidget* Parent, TWorkOrderFilesGridModel* Model) {
  TWorkOrderTabs t;
  t.PageControl = new QTabWidget(Parent);
  t.PageControl->setObjectName(QStringLiteral("WorkOrderPageControl"));
  TWorkOrderGridView& grid = *(t.FilesGrid = new TWorkOrderGridView);
  grid.setObjectName(QStringLiteral("WorkOrderFilesGrid"));
  // The model has to be attached before the widths and the resize mode are set, since the header
  // has no sections to address until a model supplies columns.
  grid.SetGridModel(Model);
  grid.horizontalHeader()->setFixedHeight(kFilesRowHeight);
  grid.verticalHeader()->setDefaultSectionSize(kFilesRowHeight);
  grid.setFrameShape(QFrame::NoFrame);
  grid.setContentsMargins(1, 1, 0, 0);
  for (int c = 0; c < 7; ++c)
    if (kFilesColumnWidths[c] > 0) grid.setColumnWidth(c, kFilesColumnWidths[c]);
  grid.horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  t.OrderNotesMemo = new QPlainTextEdit;
  t.OrderNotesMemo->setObjectName(QStringLiteral("OrderNotesMemo"));
  t.OperatorNotesMemo = new QPlainTextEdit;
  t.OperatorNotesMemo->setObjectName(QStringLiteral("OperatorNotesMemo"));
  for (QPlainTextEdit* memo : {t.OrderNotesMemo, t.OperatorNotesMemo}) memo->setReadOnly(true);
  // The captions stay empty here and are set later by tab index (0 files, 1 order notes, 2
  // operator notes), so this order must match the setTabText calls in UpdateTexts.
  t.PageControl->addTab(t.FilesGrid, QString());
  t.PageControl->addTab(t.OrderNotesMemo, QString());
  t.PageControl->addTab(t.OperatorNotesMemo, QString());
  return t;
}

namespace {

// The command buttons' look: the button face, a light hot face, a darker pressed one, grey when disabled.
constexpr TColor kCommandHotColor = 0xF0E0D0;
// Program colours hold red in the lowest byte, so this is red 0xA0, green 0xB4 and blue 0xC8.
// QColorToTColor(QColor(160, 180, 200)) gives the same value.
constexpr TColor kCommandDownColor = 0xC8B4A0;
constexpr TColor kCommandDisabledColor = 0x909090;
constexpr double kCommandRadius = 4;
constexpr double kCommandInnerOffset = 4;

// A Qt colour as a program colour (red lowest).
TColor QColorToTColor(const QColor& C) { return TColor(C.red() | (C.green() << 8) | (C.blue() << 16)); }

}  // namespace

// Title is an output: the label is created here without text for the caller to fill. It goes into
// the layout first, so buttons added later by AddWorkOrderCommandButton line up below it.
QWidget* CreateWorkOrderCommandsArea(QWidget* Parent, QLabel*& Title) {
  auto* area = new QWidget(Parent);
  area->setObjectName(QStringLiteral("CommandsArea"));
  auto* commands = new QVBoxLayout(area);
  commands->setContentsMargins(4, 0, 4, 4);
  Title = new QLabel(area);
  Title->setObjectName(QStringLiteral("CommandsTitle"));
  Title->setAlignment(Qt::AlignCenter);
  Title->setMinimumHeight(29);
  commands->addWidget(Title);
  return area;
}

// Area must already have a layout, as one made by CreateWorkOrderCommandsArea has, because the
// button is appended to it without a check. Call order is therefore the order of the buttons from
// top to bottom.
TAggButton* AddWorkOrderCommandButton(QWidget& Area, QAction* Action, const QString& Icon,
                                      TAggTextPosition CaptionPosition) {
  auto* button = new TAggButton(&Area);
  // objectName returns a copy, so the replacement names the button and leaves the action's own
  // name alone.
  button->setObjectName(Action->objectName().replace(QStringLiteral("Action"), QStringLiteral("Button")));
  const TColor face = QColorToTColor(QApplication::palette().color(QPalette::Button));
  button->SetColor(face);
  button->SetButtonColor(face);
  button->SetButtonHotColor(kCommandHotColor);
  button->SetButtonDownColor(kCommandDownColor);
  button->SetButtonBorderRadius(kCommandRadius);
  button->SetButtonInnerOffset(kCommandInnerOffset);
  button->SetCaptionPosition(CaptionPosition);
  button->SetCaptionDisabledColor(kCommandDisabledColor);
  // Without an image repository or an icon name the button simply keeps its caption and gets no
  // picture.
  if (TSVGWorkOrderImagesRepository* images = SVGWorkOrderImagesRepository(); images && !Icon.isEmpty()) {
    button->SetImageCollection(&images->SVGWorkOrderImages());
    button->SetImageEnabledName(Icon);
    button->SetImageDisabledColor(kCommandDisabledColor);
  }
  button->SetAction(Action);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  Area.layout()->addWidget(button);
  return button;
}

QString WorkOrderTabPagerStyle() {
  return QStringLiteral(
      "QTabWidget::pane { border-top: 2px solid #FF8000; } QTabWidget::tab-bar { left: 0px; }"
      "QTabBar::tab { border: 1px solid #D4D4D4; padding: 4px 12px; }"
      "QTabBar::tab:selected { background: #FF8000; color: white; }");
}

// The area's background comes from its palette's Window colour, which Qt paints for a plain child
// widget only when autoFillBackground is on. The colour is read from the application palette at
// the time of the call, so a theme change needs another call.
void StyleWorkOrderCommands(QLabel& Title, QWidget& Area) {
  Title.setAutoFillBackground(true);
  Title.setStyleSheet(QStringLiteral("background: #333333; color: white; font-weight: bold;"));
  Area.setAutoFillBackground(true);
  QPalette p = Area.palette();
  p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  Area.setPalette(p);
}

TWorkOrderOrdersView::TWorkOrderOrdersView(TWorkOrderManager& Manager, TWorkOrderGridSource Source, QWidget* Parent)
    : QWidget(Parent), FWorkOrderManager(Manager), FSource(Source) {
  setObjectName(QStringLiteral("MainAreaClient"));
  CreateControls();
}

void TWorkOrderOrdersView::CreateControls() {
  auto* client = new QHBoxLayout(this);
  client->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  FWorkOrdersGrid = new TWorkOrderGridView(this);
  FWorkOrdersGrid->setObjectName(QStringLiteral("WorkOrdersGrid"));
  FOrdersModel = new TWorkOrdersGridModel(FWorkOrderManager, this, FSource);
  // Attaching a model gives the grid a new selection model, so the currentRowChanged connection at
  // the end of this method has to come after it.
  FWorkOrdersGrid->SetGridModel(FOrdersModel);
  FWorkOrdersGrid->horizontalHeader()->setFixedHeight(kOrdersRowHeight);
  // The archive's rows are as high as the title row.
  if (FSource == wogs_Archive) FWorkOrdersGrid->verticalHeader()->setDefaultSectionSize(kOrdersRowHeight);
  for (int c = 0; c < 7; ++c) FWorkOrdersGrid->setColumnWidth(c, kOrdersColumnWidths[c]);
  left->addWidget(FWorkOrdersGrid, 1);

  FWorkOrderArea = new QWidget(this);
  FWorkOrderArea->setObjectName(QStringLiteral("WorkOrderArea"));
  auto* area = new QVBoxLayout(FWorkOrderArea);
  area->setContentsMargins(0, 0, 0, 0);
  FFilesModel = new TWorkOrderFilesGridModel(FWorkOrderManager, this, FSource);
  const TWorkOrderTabs tabs = CreateWorkOrderTabs(FWorkOrderArea, FFilesModel);
  FWorkOrderPageControl = tabs.PageControl;
  FWorkOrderFilesGrid = tabs.FilesGrid;
  FOrderNotesMemo = tabs.OrderNotesMemo;
  FOperatorNotesMemo = tabs.OperatorNotesMemo;
  FWorkOrderPageControlSizeButton = new QPushButton(FWorkOrderPageControl);
  FWorkOrderPageControlSizeButton->setObjectName(QStringLiteral("WorkOrderPageControlSizeButton"));
  // The corner widget sits in the tab bar's row, so the button stays visible when the area is
  // collapsed to that row.
  FWorkOrderPageControl->setCornerWidget(FWorkOrderPageControlSizeButton, Qt::TopRightCorner);
  connect(FWorkOrderPageControlSizeButton, &QPushButton::clicked, this,
          &TWorkOrderOrdersView::WorkOrderPageControlSizeButtonClick);
  area->addWidget(FWorkOrderPageControl);
  left->addWidget(FWorkOrderArea);
  client->addLayout(left, 1);

  auto* workAreaRight = new QWidget(this);
  workAreaRight->setObjectName(QStringLiteral("WorkAreaRight"));
  workAreaRight->setFixedWidth(kWorkAreaRightWidth);
  auto* right = new QVBoxLayout(workAreaRight);
  right->setContentsMargins(0, 0, 0, 0);
  FWorkOrderInfoGrid = new TWorkOrderGridView(workAreaRight);
  FWorkOrderInfoGrid->setObjectName(QStringLiteral("WorkOrderInfoGrid"));
  FInfoModel = new TWorkOrderInfoGridModel(FWorkOrderManager, this, FSource);
  FWorkOrderInfoGrid->SetGridModel(FInfoModel);
  FWorkOrderInfoGrid->horizontalHeader()->hide();
  // Row 0 is one cell across both columns and serves as a heading; the rows below it use column 0
  // at 140 pixels and let the last column take the rest of the width.
  FWorkOrderInfoGrid->setSpan(0, 0, 1, 2);
  FWorkOrderInfoGrid->setRowHeight(0, kOrdersRowHeight);
  FWorkOrderInfoGrid->setColumnWidth(0, 140);
  FWorkOrderInfoGrid->horizontalHeader()->setStretchLastSection(true);
  FWorkOrderInfoGrid->setSelectionMode(QAbstractItemView::NoSelection);
  right->addWidget(FWorkOrderInfoGrid);
  client->addWidget(workAreaRight);

  connect(FWorkOrdersGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TWorkOrderOrdersView::WorkOrdersGridClickHeader);
  // User clicks, keyboard moves and SelectRow all change the current row, so this one connection
  // keeps the details in step with each of them.
  connect(FWorkOrdersGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { FollowSelection(); });
}

void TWorkOrderOrdersView::UpdateTheme() { FWorkOrderPageControl->setStyleSheet(WorkOrderTabPagerStyle()); }

void TWorkOrderOrdersView::UpdateTexts() {
  FOrdersModel->SetTitles({_("State"), _("Order Code"), _("Job Order Code"), _("Customer Code"), _("Item Code"),
                           _("Priority"), _("Deadline Date")});
  FWorkOrderPageControl->setTabText(0, _("Order Files"));
  FWorkOrderPageControl->setTabText(1, _("Order Notes"));
  FWorkOrderPageControl->setTabText(2, _("Operator Notes"));
  // The mode is unchanged; setting it again renews the size button's caption in the current
  // language.
  SetWorkOrderAreaMode(FWorkOrderAreaMode);
  InvalidateGrids();
}

// The area's height is fixed in both modes, so the orders grid above absorbs the difference:
// collapsing from 277 to 34 gives it 243 pixels more. woam_Undefined leaves height and caption as
// they are.
void TWorkOrderOrdersView::SetWorkOrderAreaMode(TWorkOrderAreaMode Value) {
  FWorkOrderAreaMode = Value;
  if (Value == woam_Expanded) {
    FWorkOrderArea->setFixedHeight(kExpandedAreaHeight);
    FWorkOrderPageControlSizeButton->setText(_("Hide"));
  } else if (Value == woam_Collapsed) {
    FWorkOrderArea->setFixedHeight(kCollapsedAreaHeight);
    FWorkOrderPageControlSizeButton->setText(_("Show"));
  }
}

// Does nothing while the mode is still woam_Undefined, so a mode must have been set once before
// the button can toggle.
void TWorkOrderOrdersView::WorkOrderPageControlSizeButtonClick() {
  if (FWorkOrderAreaMode == woam_Expanded)
    SetWorkOrderAreaMode(woam_Collapsed);
  else if (FWorkOrderAreaMode == woam_Collapsed)
    SetWorkOrderAreaMode(woam_Expanded);
}

// A change of the list itself takes the full path, which already reloads the notes and repaints,
// so a data change signalled along with it needs no handling of its own. A data change alone keeps
// the rows and the selection.
void TWorkOrderOrdersView::WorkOrderChangesEvent(TWorkOrderChanges Changes) {
  if (Changes.Contains(woch_WorkOrders)) {
    UpdateFields();
  } else if (Changes.Contains(woch_WorkOrdersData)) {
    UpdateFieldsNotes(-1);
    InvalidateGrids();
  }
}

int32_t TWorkOrderOrdersView::OrderCount() const {
  return FSource == wogs_Archive ? FWorkOrderManager.CountArchived() : FWorkOrderManager.Count();
}

void TWorkOrderOrdersView::UpdateFields() {
  // Read before the row count is synced, because removing rows can take the current index with it.
  const int32_t selected = SelectedRow();
  FOrdersModel->SyncRowCount();
  // The grid keeps a selected row as long as it has one to select.
  const int32_t count = OrderCount();
  // Restores the nearest row when the sync left none current. With row 5 remembered and 3 orders
  // left, clamp(5, 0, 2) picks row 2; with nothing selected before, -1 becomes row 0.
  if (count > 0 && SelectedRow() < 0) SelectRow(std::clamp(selected, 0, count - 1));
  // Called even when the row number is the same, since another order may now stand at that index.
  // SelectRow may already have triggered it, so SelectionChanged can be emitted twice in one
  // update and its receivers must tolerate that.
  FollowSelection();
}

// Negative rows and an empty list are refused here before the manager is asked; for other rows the
// manager's own result decides.
bool TWorkOrderOrdersView::ReadOrder(int32_t Row, TWorkOrderData& Data) const {
  if (Row < 0 || OrderCount() <= 0) return false;
  return FSource == wogs_Archive ? FWorkOrderManager.GetWorkOrderArchivedDataByIndex(Row, Data)
                                 : FWorkOrderManager.GetWorkOrderDataByIndex(Row, Data);
}

// With nothing selected, -1 resolves to SelectedRow(), which is -1 again; ReadOrder then fails and
// both memos are cleared, so notes of a former order do not linger.
void TWorkOrderOrdersView::UpdateFieldsNotes(int32_t Row) {
  TWorkOrderData d;
  if (ReadOrder(Row == -1 ? SelectedRow() : Row, d)) {
    FOrderNotesMemo->setPlainText(d.OrderNotes);
    FOperatorNotesMemo->setPlainText(d.OperatorNotes);
  } else {
    FOrderNotesMemo->clear();
    FOperatorNotesMemo->clear();
  }
}

void TWorkOrderOrdersView::InvalidateGrids() {
  FOrdersModel->InvalidateAll();
  FInfoModel->InvalidateAll();
  FFilesModel->InvalidateAll();
  FWorkOrdersGrid->viewport()->update();
  // The header is a widget with a viewport of its own, so updating the grid's viewport does not
  // repaint the titles.
  FWorkOrdersGrid->horizontalHeader()->viewport()->update();
  FWorkOrderInfoGrid->viewport()->update();
  FWorkOrderFilesGrid->viewport()->update();
}

// Both detail models get the index before anything is repainted, and the signal comes last, so a
// receiver already finds the details of the new row in place.
void TWorkOrderOrdersView::FollowSelection() {
  const int32_t row = SelectedRow();
  FInfoModel->SetSelectedIndex(row);
  FFilesModel->SetSelectedIndex(row);
  UpdateFieldsNotes(row);
  InvalidateGrids();
  emit SelectionChanged();
}

int32_t TWorkOrderOrdersView::SelectedRow() const {
  const QModelIndex current = FWorkOrdersGrid->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// The range is checked against the model's rows, not the manager's count, so the model must be
// synced first, as UpdateFields does.
void TWorkOrderOrdersView::SelectRow(int32_t Row) {
  if (Row < 0 || Row >= FOrdersModel->rowCount()) return;
  FWorkOrdersGrid->selectRow(Row);
  // SelectedRow reads the current index rather than the highlighted selection, so the current
  // index is set explicitly as well.
  FWorkOrdersGrid->selectionModel()->setCurrentIndex(FOrdersModel->index(Row, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TWorkOrderOrdersView::ReadSelected(TWorkOrderData& Data) const { return ReadOrder(SelectedRow(), Data); }

// The first click on a title sorts ascending, a second one descending, and a third ascending
// again; a click on another title starts ascending. Columns that have no sort mode are ignored.
void TWorkOrderOrdersView::WorkOrdersGridClickHeader(int Column) {
  const TWorkOrdersSortMode ascending = TWorkOrdersGridModel::SortModeOf(Column, false);
  if (ascending == wssm_None) return;
  const TWorkOrdersSortMode current = FWorkOrderManager.WorkOrdersSortMode();
  const TWorkOrdersSortMode picked = current == ascending ? TWorkOrdersGridModel::SortModeOf(Column, true) : ascending;
  if (picked != current) {
    FWorkOrderManager.SetWorkOrdersSortMode(picked);
    // The rows are only repainted, not moved: the selection stays on the same row number, which
    // may now hold another order.
    InvalidateGrids();
  }
}
