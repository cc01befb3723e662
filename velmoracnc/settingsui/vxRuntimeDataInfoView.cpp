/*
 * Shows the acquired runtime data items in a floating grid and keeps it in step with a manager
 * that another thread fills. A timer tick reads the item count under the manager's lock, passes it
 * to the model and swaps between the grid and the empty panel; the model then fetches cell
 * contents through the same Source function as the view paints. Showing the window starts the
 * timer and hiding it stops it, so a hidden window is not polled. A selected row works the other
 * way and moves the active editor to the item's line. Place, state and visibility go through a
 * memento, and closeEvent records what hiding would otherwise lose.
 */
#include "vxRuntimeDataInfoView.h"

#include "vxCNCManagerRoles.h"
#include "vxProjectManagerRoles.h"
#include "vxCompileRuntimeDataManager.h"
#include "vxDateTimeFormat.h"
#include "vxGNUGetTextUtils.h"
#include "vxIGCodeEditor.h"
#include "vxModuleInfo.h"
#include "vxRuntimeDataTexts.h"
#include "vxWindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kRuntimeDataMementoName = "runtime_data_info";
const char* const kRuntimeDataWindowInfoName = "window_info";
// Kept as untranslated message ids: headerData translates them on each request, so a language
// change needs a repaint and no new table.
const char* const kRuntimeDataHeaders[] = {"N.", "Date", "Line", "Type", "Data"};
constexpr int kRuntimeDataColumns = 5;
// The widths add up to 656 pixels, which fits the 668 pixel client width less the two 4 pixel
// margins (660). The last column stretches, so its 376 is just a starting value.
const int kRuntimeDataColumnWidths[kRuntimeDataColumns] = {40, 80, 80, 80, 376};
constexpr int kRuntimeDataDataColumn = 4;
constexpr int kRuntimeDataRowHeight = 22;
constexpr int kRuntimeDataMargin = 4;
const QColor kRuntimeDataFixedColour(0xF0, 0xF0, 0xF0);

// The window state as the desktop file numbers it.
enum TMementoWindowState { mws_Normal = 0, mws_Minimized = 1, mws_Maximized = 2 };

// Holds the manager's lock: the compile-runtime thread adds items meanwhile.
class TRuntimeDataLock {
 public:
  // Locking in the constructor and unlocking in the destructor ties the lock to a scope, so
  // leaving that scope early still releases it. Copying is deleted because a second object would
  // unlock the manager twice.
  explicit TRuntimeDataLock(TCompileRuntimeDataManager& Manager) : FManager(Manager) { FManager.Lock(); }
  ~TRuntimeDataLock() { FManager.Unlock(); }
  TRuntimeDataLock(const TRuntimeDataLock&) = delete;
  TRuntimeDataLock& operator=(const TRuntimeDataLock&) = delete;

 private:
  TCompileRuntimeDataManager& FManager;
};

// The size is in pixels because the row height is in pixels too; a point size would grow with the
// screen's DPI while the rows stayed at 22.
QFont RuntimeDataFont(int PixelSize, bool Bold) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(PixelSize);
  font.setBold(Bold);
  return font;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// The grid's model.

TRuntimeDataGridModel::TRuntimeDataGridModel(std::function<TCompileRuntimeDataManager*()> Source, QObject* Parent)
    : QAbstractTableModel(Parent), FSource(std::move(Source)) {}

void TRuntimeDataGridModel::SetItemCount(int Count) {
  // A reset makes the view drop its selection and current row, so an unchanged count must not
  // cause one. Otherwise the user's selected row would be lost at every timer tick.
  if (Count == FCount) return;
  beginResetModel();
  FCount = Count;
  endResetModel();
}

void TRuntimeDataGridModel::Repaint() {
  // With no rows the bottom-right index would be row -1, hence the check. The signal covers all
  // cells because translated texts occur in the type and data columns.
  if (FCount > 0) emit dataChanged(index(0, 0), index(FCount - 1, kRuntimeDataColumns - 1));
  emit headerDataChanged(Qt::Horizontal, 0, kRuntimeDataColumns - 1);
}

// A valid parent means the view asks for children of a cell; a flat table has none, so the answer
// is 0 here and in columnCount.
int TRuntimeDataGridModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FCount; }

int TRuntimeDataGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : kRuntimeDataColumns;
}

QVariant TRuntimeDataGridModel::data(const QModelIndex& Index, int Role) const {
  // FCount is the count of the last refresh, so this bounds the row by what the view was told, not
  // by what the manager holds now.
  if (!Index.isValid() || Index.row() >= FCount) return QVariant();
  switch (Role) {
    case Qt::DisplayRole: {
      // The number comes from the row itself, so it is answered before the manager is fetched: row
      // 0 shows 1.
      if (Index.column() == 0) return QString::number(Index.row() + 1);
      TCompileRuntimeDataManager* manager = FSource();
      // A row that vanished since the last refresh reads as a cleared item.
      const TCompileRuntimeData item = manager ? manager->GetItem(Index.row()) : TCompileRuntimeData{};
      switch (Index.column()) {
        case 1: return FormatDateTime(QStringLiteral("tt"), item.Date);
        case 2: return QString::number(item.GCodeLine);
        case 3: return RuntimeDataTypeText(item.CanonCode);
        default: return RuntimeDataDataText(item);
      }
    }
    case Qt::TextAlignmentRole:
      // The flags are returned as int, which QVariant stores directly and the view reads back as
      // an alignment.
      return Index.column() == kRuntimeDataDataColumn ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    // The first column is painted grey and bold to act as the row header, since the grid's real
    // vertical header is hidden.
    case Qt::BackgroundRole: return Index.column() == 0 ? QVariant(kRuntimeDataFixedColour) : QVariant();
    case Qt::FontRole: return Index.column() == 0 ? QVariant(RuntimeDataFont(11, true)) : QVariant();
    default: return QVariant();
  }
}

QVariant TRuntimeDataGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // The range check protects the lookup in kRuntimeDataHeaders, which has exactly five entries.
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= kRuntimeDataColumns) return QVariant();
  if (Role == Qt::DisplayRole) return _(kRuntimeDataHeaders[Section]);
  if (Role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return QVariant();
}

// ---------------------------------------------------------------------------------------------------------------------
// The window.

TRuntimeDataInfoView::TRuntimeDataInfoView(IMachineProgramLink& MachineProgram)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), FMachineProgram(MachineProgram) {
  setObjectName(QStringLiteral("RuntimeDataInfoView"));
  setFont(RuntimeDataFont(11, false));
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kClientWidth, kClientHeight);

  FModel = new TRuntimeDataGridModel([this]() { return Source(); }, this);
  FGridPanel = new QWidget(this);
  FGridPanel->setObjectName(QStringLiteral("RuntimeDataPanel"));
  FGrid = new QTableView(FGridPanel);
  FGrid->setObjectName(QStringLiteral("RuntimeDataGrid"));
  // The model has to be set before the column widths and the selection connection below: the
  // header has no sections without it, and setModel gives the view a new selection model.
  FGrid->setModel(FModel);
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FGrid->verticalHeader()->setDefaultSectionSize(kRuntimeDataRowHeight);
  FGrid->horizontalHeader()->setFont(RuntimeDataFont(11, true));
  for (int column = 0; column < kRuntimeDataColumns; ++column)
    FGrid->setColumnWidth(column, kRuntimeDataColumnWidths[column]);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setShowGrid(false);
  FGrid->setFocusPolicy(Qt::NoFocus);
  FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // The list does not scroll with the mouse wheel: only the scroll bar moves it.
  FGrid->viewport()->installEventFilter(this);
  auto* gridLayout = new QVBoxLayout(FGridPanel);
  gridLayout->setContentsMargins(kRuntimeDataMargin, kRuntimeDataMargin, kRuntimeDataMargin, kRuntimeDataMargin);
  gridLayout->addWidget(FGrid);

  FEmptyPanel = new QLabel(this);
  FEmptyPanel->setObjectName(QStringLiteral("EmptyRuntimeDataPanel"));
  FEmptyPanel->setAlignment(Qt::AlignCenter);
  FEmptyPanel->setFont(RuntimeDataFont(27, true));
  FEmptyPanel->setAutoFillBackground(true);
  FEmptyPanel->setBackgroundRole(QPalette::Base);
  FEmptyPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

  FStatusBar = new QStatusBar(this);
  FStatusBar->setObjectName(QStringLiteral("RuntimeDataStatusBar"));
  FStatusBar->setSizeGripEnabled(true);
  FStatusLabel = new QLabel(FStatusBar);
  FStatusBar->addWidget(FStatusLabel, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FGridPanel, 1);
  auto* emptyHolder = new QVBoxLayout();
  emptyHolder->setContentsMargins(kRuntimeDataMargin, kRuntimeDataMargin, kRuntimeDataMargin, kRuntimeDataMargin);
  emptyHolder->addWidget(FEmptyPanel);
  layout->addLayout(emptyHolder, 1);
  layout->addWidget(FStatusBar);
  // Both panels share the layout with stretch 1 and are shown one at a time, so the visible one
  // takes all the room above the status bar. RefreshTimerTimer at the end of the constructor makes
  // the first real choice.
  FGridPanel->hide();

  // The current row can become invalid, for example when the rows go away, and that must not move
  // the editor. Model rows start at 0 while RuntimeDataGridSelectCell counts from 1, hence the +
  // 1.
  connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& Current) {
    if (Current.isValid()) RuntimeDataGridSelectCell(Current.row() + 1);
  });
  // Only the interval is set here; showEvent starts the timer.
  FRefreshTimer.setInterval(kRefreshIntervalMs);
  connect(&FRefreshTimer, &QTimer::timeout, this, &TRuntimeDataInfoView::RefreshTimerTimer);
  ReTranslate();
  RefreshTimerTimer();
}

TRuntimeDataInfoView::~TRuntimeDataInfoView() { FRefreshTimer.stop(); }

// Looked up afresh on each call and not cached, because the project manager may be absent. Callers
// must handle nullptr.
TCompileRuntimeDataManager* TRuntimeDataInfoView::Source() const {
  IJobControlLink* project = FMachineProgram.ProjectManager();
  return project ? &project->CompileRuntimeDataManager() : nullptr;
}

void TRuntimeDataInfoView::ReTranslate() {
  FEmptyPanel->setText(_("No Runtime Data"));
  FModel->Repaint();
  setWindowTitle(QLatin1Char(' ') + _("Runtime Data Info"));
}

QString TRuntimeDataInfoView::StatusText() const { return FStatusLabel->text(); }

// Brings the whole window up to date from one reading. Without a manager the count stays 0, which
// empties the model, shows the empty panel and hides the status bar.
void TRuntimeDataInfoView::RefreshTimerTimer() {
  int count = 0;
  if (TCompileRuntimeDataManager* manager = Source()) {
    QString waiting;
    {
      // The count and the waiting state are read under one lock so that they belong to the same
      // moment. The inner block ends the lock before any widget is touched, so the other thread
      // does not wait for the user interface.
      TRuntimeDataLock lock(*manager);
      count = manager->Count();
      // Without the switch the text stays empty, and RuntimeDataStatusText then leaves out the
      // bracketed part.
      if (CmdLine().ShowRuntimeDataWaitingForInfo)
        waiting = RuntimeDataWaitingText(manager->State(), manager->DataCanonCode(), manager->DataGCodeLine());
    }
    FStatusLabel->setText(RuntimeDataStatusText(count, waiting));
    FStatusBar->show();
  } else {
    FStatusBar->hide();
  }
  FModel->SetItemCount(count);
  FGridPanel->setVisible(count > 0);
  FEmptyPanel->setVisible(count == 0);
}

// Row counts from 1 and the manager from 0, so grid row 3 reads item 2. The call does nothing
// without an enabled active editor or a manager.
void TRuntimeDataInfoView::RuntimeDataGridSelectCell(int Row) {
  IGCodeEditor* editor = FMachineProgram.ActiveGCodeEditor();
  TCompileRuntimeDataManager* manager = Source();
  if (!editor || !editor->GetEnabled() || !manager || Row < 1) return;
  const TCompileRuntimeData item = manager->GetItem(Row - 1);
  editor->MoveToLineAndCenter(int32_t(item.GCodeLine), 0);
}

void TRuntimeDataInfoView::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // A window shown again starts with a clean flag; a leftover true would make SaveToMemento store
  // it as visible after the user closes it.
  FShownAtProgramEnd = false;
  FRefreshTimer.start();
  // Refreshes at once, as the first timer tick comes a full interval (1000 ms) later and old rows
  // would be seen until then.
  RefreshTimerTimer();
}

void TRuntimeDataInfoView::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  FRefreshTimer.stop();
}

void TRuntimeDataInfoView::closeEvent(QCloseEvent* Event) {
  // Closed with no main window left shown: the program ends and closes every window, and the desktop file, written
  // afterwards, keeps the window shown as it was.
  const QWidgetList windows = QApplication::topLevelWidgets();
  // Visibility must be read here, since Qt hides the window after the close event is accepted.
  // Comparing with Qt::Window counts plain windows and passes over tool windows and dialogs: with
  // the main window still up the flag is false and the user's closing is kept.
  FShownAtProgramEnd = isVisible() && std::none_of(windows.begin(), windows.end(), [this](const QWidget* W) {
                         return W != this && W->windowType() == Qt::Window && W->isVisible();
                       });
  QWidget::closeEvent(Event);
}

bool TRuntimeDataInfoView::eventFilter(QObject* Watched, QEvent* Event) {
  // Returning true ends the event here, so the viewport does not get to scroll.
  if (Watched == FGrid->viewport() && Event->type() == QEvent::Wheel) return true;
  return QWidget::eventFilter(Watched, Event);
}

void TRuntimeDataInfoView::LoadFromMemento(const IMementoPtr& Memento) {
  const IMementoPtr own = Memento ? Memento->GetChild(QLatin1String(kRuntimeDataMementoName)) : nullptr;
  const IMementoPtr info = own ? own->GetChild(QLatin1String(kRuntimeDataWindowInfoName)) : nullptr;
  if (!info) return;
  // The place is the window's outer top-left corner, as the main window's other floating windows keep it; the size
  // is that of its inside.
  QRect bounds(pos(), size());
  // Bounds start from the present geometry, so an absent value leaves its part as it is. Moving an
  // edge keeps the size and setting a size keeps the corner, so the four values do not disturb
  // each other. A stored width of 250 is raised to 400.
  int32_t value = 0;
  if (info->GetInteger(QStringLiteral("left"), value)) bounds.moveLeft(value);
  if (info->GetInteger(QStringLiteral("top"), value)) bounds.moveTop(value);
  if (info->GetInteger(QStringLiteral("width"), value)) bounds.setWidth(std::max(value, int32_t(kMinimumWidth)));
  if (info->GetInteger(QStringLiteral("height"), value)) bounds.setHeight(std::max(value, int32_t(kMinimumHeight)));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    bounds = HoldWindowOnScreen(bounds, screen->geometry(), QSize(kMinimumWidth, kMinimumHeight));
  resize(bounds.size());
  move(bounds.topLeft());
  // The state is applied after the normal geometry, so that a maximised or minimised window has
  // those bounds to return to. A number outside the enum gives a normal window.
  int32_t state = mws_Normal;
  if (info->GetInteger(QStringLiteral("state"), state))
    setWindowState(state == mws_Maximized   ? Qt::WindowMaximized
                   : state == mws_Minimized ? Qt::WindowMinimized
                                            : Qt::WindowNoState);
  bool visible = false;
  info->GetBoolean(QStringLiteral("visible"), visible);
  // Comes last so that the window appears with its final place and state; showing it also starts
  // the refresh through showEvent.
  setVisible(visible);
}

void TRuntimeDataInfoView::SaveToMemento(const IMementoPtr& Memento) {
  if (!Memento) return;
  const IMementoPtr info = Memento->ForceChild(QLatin1String(kRuntimeDataMementoName))
                               ->ForceChild(QLatin1String(kRuntimeDataWindowInfoName));
  // The restored bounds, also of a minimised or maximised window.
  const QRect bounds =
      windowState() & (Qt::WindowMinimized | Qt::WindowMaximized) ? normalGeometry() : QRect(pos(), size());
  // For a normal window these are the frame's corner and the inner size, the same pair that
  // LoadFromMemento hands to move and resize.
  info->PutInteger(QStringLiteral("left"), bounds.left());
  info->PutInteger(QStringLiteral("top"), bounds.top());
  info->PutInteger(QStringLiteral("width"), bounds.width());
  info->PutInteger(QStringLiteral("height"), bounds.height());
  const Qt::WindowStates states = windowState();
  // Qt can set both flags at once; minimised is tested first, so such a window is stored as 1.
  info->PutInteger(QStringLiteral("state"), states & Qt::WindowMinimized   ? mws_Minimized
                                            : states & Qt::WindowMaximized ? mws_Maximized
                                                                           : mws_Normal);
  // At program end the window is already hidden when this runs, so the flag from closeEvent stands
  // in for isVisible.
  info->PutBoolean(QStringLiteral("visible"), isVisible() || FShownAtProgramEnd);
}
