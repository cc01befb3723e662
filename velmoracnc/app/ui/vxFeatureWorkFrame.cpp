/*
 * Shows the planned and worked times above a grid whose first rows are scene layers and whose
 * further rows are tool paths. The grid holds no items: UpdateToolsList sets only the row count,
 * and a delegate passes each cell to DrawCell, which reads the current state of the scene or path,
 * so a change needs just a repaint. An event filter turns mouse and keys into visibility toggles,
 * editor jumps and transparency changes. While FInCompiling is set, the tool rows are gone, cells
 * are drawn empty and input has no effect.
 */
#include "vxFeatureWorkFrame.h"

#include "vxAppUiLog.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGLSceneFrame.h"
#include "vxGNUGetTextUtils.h"
#include "vxIGCodeEditor.h"
#include "vxMachineFrameUtils.h"
#include "vxQtColor.h"
#include "vxTimeUtils.h"
#include "vxToolPathManager.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int kWorkGridRowHeight = 24;
// They add up to 170, which fits the grid's smallest width of 176 set in resizeEvent.
constexpr int kWorkGridColumnWidths[3] = {40, 70, 60};
// The transparency bar's inset in its cell.
constexpr int kWorkBarInsetX = 8;
constexpr int kWorkBarInsetY = 6;
constexpr int kWorkMarkerWidth = 4;
// Lines of the editor's window kept between the shown line and either edge.
constexpr int32_t kWorkEditorLimits = 2;

class TToolsGridDelegate final : public QStyledItemDelegate {
 public:
  TToolsGridDelegate(TFeatureWorkFrame* Frame, QObject* Parent) : QStyledItemDelegate(Parent), FFrame(Frame) {}
  // Only the row and column of the index are used, never model data. DrawCell changes the pen, and
  // the view goes on with the same painter, so its state is saved and restored around the call.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    Painter->save();
    FFrame->DrawCell(*Painter, Option.rect, Index.row(), Index.column(), Option.state & QStyle::State_Selected);
    Painter->restore();
  }

 private:
  TFeatureWorkFrame* FFrame;
};

}  // namespace

// The scene comes as a function and may yield null, so the methods test it each time they need it.
// The project may be null as well. The two machine links are held by reference and must outlive
// the frame.
TFeatureWorkFrame::TFeatureWorkFrame(IMachineStateLink& MachineState, IMachineProgramLink& MachineProgram,
                                     IDesktopProjectLink* Project, std::function<TGLSceneFrame*()> Scene,
                                     QWidget* Parent)
    : QWidget(Parent),
      FMachineState(MachineState),
      FMachineProgram(MachineProgram),
      FProject(Project),
      FScene(std::move(Scene)) {
  setObjectName(QStringLiteral("FeatureWorkFrame"));
  auto* info = new QWidget(this);
  info->setObjectName(QStringLiteral("FeatureWorkInfoPanel"));
  info->setGeometry(0, 0, 186, 48);
  const char* const captions[2] = {"Planned Time", "Worked Time"};
  for (int i = 0; i < 2; ++i) {
    auto* caption = MakeFrameLabel(info, i ? QStringLiteral("WorkedTimeLabel") : QStringLiteral("WorkPlannedTimeLabel"),
                                   _(captions[i]), 12, false);
    caption->setGeometry(8, 6 + 20 * i, 90, 18);
    auto* value = MakeFrameLabel(info, i ? QStringLiteral("WorkedTime") : QStringLiteral("WorkPlannedTime"),
                                 QStringLiteral("00:00:00"), 14, true, true);
    value->setGeometry(96, 6 + 20 * i, 82, 18);
    (i ? FWorkedTime : FWorkPlannedTime) = value;
    // Captions and values are collected so that UpdateWorkData can enable or disable them as one
    // group.
    FTimeLabels.push_back(caption);
    FTimeLabels.push_back(value);
  }
  FToolsGrid = new QTableWidget(this);
  FToolsGrid->setObjectName(QStringLiteral("ToolsGrid"));
  FToolsGrid->setColumnCount(3);
  FToolsGrid->horizontalHeader()->hide();
  FToolsGrid->verticalHeader()->hide();
  FToolsGrid->verticalHeader()->setDefaultSectionSize(kWorkGridRowHeight);
  for (int c = 0; c < 3; ++c) FToolsGrid->setColumnWidth(c, kWorkGridColumnWidths[c]);
  FToolsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FToolsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FToolsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FToolsGrid->setShowGrid(false);
  FToolsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FToolsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FToolsGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // A view does not own its delegate, so the grid is made its parent to have it deleted along.
  FToolsGrid->setItemDelegate(new TToolsGridDelegate(this, FToolsGrid));
  FToolsGrid->setGeometry(4, 52, 180, 200);
  // Key presses arrive at the grid itself but mouse events at its viewport, so the filter is
  // needed on both.
  FToolsGrid->installEventFilter(this);
  FToolsGrid->viewport()->installEventFilter(this);
  FToolsGrid->setMouseTracking(false);
  // Comes last because it works on the finished grid; without it the layer rows would be absent
  // until the next update.
  UpdateToolsList();
}

void TFeatureWorkFrame::UpdateWorkData() {
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    // Decides only whether the labels are enabled. The planned time is read whenever there is a
    // project, and the worked time comes from the machine state in any case.
    const bool hasInfo = FProject && FProject->HasInfo();
    for (QLabel* l : FTimeLabels) SetEnabledIfChanged(l, hasInfo);
    const uint32_t planned = FProject ? FProject->ToolPathInfo().WorkPlannedTime : 0;
    SetTextIfChanged(FWorkPlannedTime, FormatElapsedMs(planned, false));
    SetTextIfChanged(FWorkedTime, FormatElapsedMs(FMachineState.ExecutionTime(), false));
    return true;
  });
}

void TFeatureWorkFrame::UpdateToolsList() {
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    TGLSceneFrame* scene = Scene();
    // Without a scene or a tool path manager the count is 0 and just the layer rows remain.
    const int tools = scene && scene->ToolPathManager() ? scene->ToolPathManager()->ToolPathInfoCount() : 0;
    FToolsGrid->setEnabled(!FInCompiling);
    FToolsGrid->setRowCount(kFeatureWorkLayerRows + (FInCompiling ? 0 : tools));
    QPalette p = FToolsGrid->palette();
    // While compiling, the highlight takes the background colour, so a selected row does not stand
    // out.
    const QColor selection = FInCompiling ? p.color(QPalette::Base) : TColorToQColor(uint32_t(kSelectionColor));
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::Inactive, QPalette::Highlight, selection);
    FToolsGrid->setPalette(p);
    if (FInCompiling) FToolsGrid->clearSelection();
    InvalidateToolsGrid();
    return true;
  });
}

// The cells live on the viewport; updating the grid widget alone would not repaint them.
void TFeatureWorkFrame::InvalidateToolsGrid() { FToolsGrid->viewport()->update(); }

void TFeatureWorkFrame::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The grid fills what is left of the page.
  FToolsGrid->setGeometry(4, 52, std::max(width() - 8, 176), std::max(height() - 56, 60));
}

// The result is in viewport coordinates and follows scrolling, so it can be compared directly with
// mouse positions.
QRect TFeatureWorkFrame::CellRect(int Row, int Column) const {
  return FToolsGrid->visualRect(FToolsGrid->model()->index(Row, Column));
}

// Only the model and the machine can be absent from an existing scene; the other rows are
// available as soon as there is one.
bool TFeatureWorkFrame::LayerAvailable(int Row) const {
  TGLSceneFrame* scene = Scene();
  if (!scene) return false;
  switch (Row) {
    case fwlModel: return scene->ModelAvailable();
    case fwlMachine: return scene->MachineAvailable();
    default: return true;
  }
}

// An unavailable model or machine reads as not visible even if its own flag is set, so its check
// box is drawn empty.
bool TFeatureWorkFrame::LayerVisible(int Row) const {
  TGLSceneFrame* scene = Scene();
  if (!scene) return false;
  switch (Row) {
    case fwlGrid: return scene->GridVisible();
    case fwlModel: return scene->ModelAvailable() && scene->ModelVisible();
    case fwlMachine: return scene->MachineAvailable() && scene->MachineVisible();
    default: return scene->ToolVisible();
  }
}

int TFeatureWorkFrame::LayerTransparency(int Row) const {
  TGLSceneFrame* scene = Scene();
  if (!scene) return 0;
  switch (Row) {
    case fwlGrid: return scene->GridTransparency();
    case fwlModel: return scene->ModelTransparency();
    case fwlMachine: return scene->MachineTransparency();
    default: return scene->ToolTransparency();
  }
}

// Does not test whether the layer is available; MousePress and KeyPress do so before a change gets
// here.
void TFeatureWorkFrame::SetLayerTransparency(int Row, int Value) {
  TGLSceneFrame* scene = Scene();
  if (!scene) return;
  // Lets callers step past the ends without a test: an arrow key at 100 asks for 101 and stays at
  // 100.
  Value = std::clamp(Value, 0, 100);
  switch (Row) {
    case fwlGrid: scene->SetGridTransparency(Value); break;
    case fwlModel: scene->SetModelTransparency(Value); break;
    case fwlMachine: scene->SetMachineTransparency(Value); break;
    default: scene->SetToolTransparency(Value); break;
  }
  FToolsGrid->viewport()->update();
}

void TFeatureWorkFrame::DrawCell(QPainter& Painter, const QRect& Rect, int Row, int Column, bool Selected) {
  const QPalette& pal = FToolsGrid->palette();
  Painter.fillRect(Rect,
                   Selected && !FInCompiling ? TColorToQColor(uint32_t(kSelectionColor)) : pal.color(QPalette::Base));
  if (FInCompiling) return;
  const bool layer = Row < kFeatureWorkLayerRows;
  TGLSceneFrame* scene = Scene();
  TToolPathInfoPtr path;
  if (!layer && scene && scene->ToolPathManager())
    path = scene->ToolPathManager()->GetToolPathInfo(Row - kFeatureWorkLayerRows);
  // A tool row whose path no longer exists keeps its plain background, since the row count may lag
  // behind the manager until the next UpdateToolsList.
  if (!layer && !path) return;
  const bool available = !layer || LayerAvailable(Row);
  switch (Column) {
    case 0: {
      QStyleOptionButton check;
      const QStyle* style = FToolsGrid->style();
      const int w = style->pixelMetric(QStyle::PM_IndicatorWidth);
      const int h = style->pixelMetric(QStyle::PM_IndicatorHeight);
      check.rect = QRect(Rect.center().x() - w / 2, Rect.center().y() - h / 2 - 1, w, h);
      const bool checked = layer ? LayerVisible(Row) : path->Visible();
      check.state =
          (checked ? QStyle::State_On : QStyle::State_Off) | (available ? QStyle::State_Enabled : QStyle::State_None);
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &Painter, FToolsGrid);
      break;
    }
    case 1: {
      const QRect box = Rect.adjusted(kWorkBarInsetX, kWorkBarInsetY, -kWorkBarInsetX, -kWorkBarInsetY);
      if (!layer) {
        Painter.fillRect(box, TColorToQColor(path->ToolColor()));
        Painter.setPen(Qt::black);
        // A one pixel pen draws the right and bottom edges just outside the rectangle, so it is
        // shrunk by one to keep the frame on the filled box.
        Painter.drawRect(box.adjusted(0, 0, -1, -1));
        break;
      }
      Painter.fillRect(box, pal.color(QPalette::Button));
      Painter.setPen(available ? QColor(Qt::black) : pal.color(QPalette::Dark));
      Painter.drawRect(box.adjusted(0, 0, -1, -1));
      if (!available) break;
      // The marker's own width is taken off the travel so that it ends flush with the box at 100.
      // In a cell 70 wide the box is 54 and the travel 50, so a transparency of 40 puts the marker
      // 20 from the left.
      const int x = box.left() + LayerTransparency(Row) * (box.width() - kWorkMarkerWidth) / 100;
      const QRect marker(x, box.top() - 2, kWorkMarkerWidth, box.height() + 4);
      Painter.fillRect(marker, TColorToQColor(uint32_t(kMarkerColor)));
      break;
    }
    default: {
      // Indexed by row, so the order must match the fwl constants. The names are translated when
      // drawn.
      static const char* const names[kFeatureWorkLayerRows] = {"Grid", "Model", "Machine", "Tool"};
      const QString text = layer ? _(names[Row]) : QStringLiteral("T%1").arg(path->Tool());
      Painter.setPen(available ? pal.color(QPalette::WindowText) : pal.color(QPalette::Disabled, QPalette::WindowText));
      const QRect r = Rect.adjusted(2, 0, -2, 0);
      Painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       Painter.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
      break;
    }
  }
}

void TFeatureWorkFrame::CellClick(int Row, int Column) {
  TGLSceneFrame* scene = Scene();
  if (FInCompiling || Row < 0 || !scene) return;
  if (Row < kFeatureWorkLayerRows) {
    // A press on the bar of a layer row is left to MousePress, which starts the drag.
    if (Column != 0) return;
    switch (Row) {
      case fwlGrid: scene->SetGridVisible(!scene->GridVisible()); break;
      case fwlModel:
        // An unavailable layer ignores the click, so its hidden flag cannot change unnoticed.
        if (scene->ModelAvailable()) scene->SetModelVisible(!scene->ModelVisible());
        break;
      case fwlMachine:
        if (scene->MachineAvailable()) scene->SetMachineVisible(!scene->MachineVisible());
        break;
      default: scene->SetToolVisible(!scene->ToolVisible()); break;
    }
    FToolsGrid->viewport()->update();
    return;
  }
  TToolPathInfoPtr path =
      scene->ToolPathManager() ? scene->ToolPathManager()->GetToolPathInfo(Row - kFeatureWorkLayerRows) : nullptr;
  if (!path) return;
  if (Column == 0) {
    path->SetVisible(!path->Visible());
    FToolsGrid->viewport()->update();
    return;
  }
  // Reached by a click on the colour or the name of a tool row: the editor goes to the line of
  // that path, provided it is enabled.
  IGCodeEditor* editor = FMachineProgram.ActiveGCodeEditor();
  if (editor && editor->GetEnabled()) editor->MoveToLineAndCenter(path->Line(), kWorkEditorLimits);
}

void TFeatureWorkFrame::MousePress(const QPoint& Position) {
  // Cleared before any early return, so a press elsewhere can never continue an earlier drag.
  FToolsGridClickedOk = false;
  if (FInCompiling) return;
  const QModelIndex index = FToolsGrid->indexAt(Position);
  if (!index.isValid()) return;
  CellClick(index.row(), index.column());
  // A transparency drag starts only with the grid scrolled to its top.
  const int row = index.row();
  if (index.column() != 1 || row >= kFeatureWorkLayerRows || FToolsGrid->verticalScrollBar()->value() != 0) return;
  if (!LayerAvailable(row)) return;
  const QRect cell = CellRect(row, 1);
  FToolsGridClickedOk = true;
  FToolsGridClickedRow = row;
  // The bar's extent is stored at the press, so the drag goes on when the pointer leaves the cell.
  // A cell from 40 to 109 gives left 48 and size 53; the pointer at 74 is then 26 * 100 / 53, a
  // transparency of 49.
  FToolsGridColorCellLeft = cell.left() + kWorkBarInsetX;
  FToolsGridColorCellSize = cell.right() - FToolsGridColorCellLeft - kWorkBarInsetX;
  // The press itself already sets the value under the pointer, without waiting for a move.
  DragTo(Position.x());
}

void TFeatureWorkFrame::MouseMove(const QPoint& Position, Qt::MouseButtons Buttons) {
  // The left button must be the only one held; pressing a second one pauses the drag until it is
  // released.
  if (FInCompiling || !FToolsGridClickedOk || Buttons != Qt::LeftButton) return;
  DragTo(Position.x());
}

void TFeatureWorkFrame::DragTo(int X) {
  // Guards the division below when the column is too narrow to hold a bar.
  if (FToolsGridColorCellSize <= 0) return;
  const int x = std::clamp(X - FToolsGridColorCellLeft, 0, FToolsGridColorCellSize);
  SetLayerTransparency(FToolsGridClickedRow, x * 100 / FToolsGridColorCellSize);
}

// Returns true for a key that is used up here, which keeps the grid from moving its current cell.
// Left lowers the transparency by 1 and right raises it; other keys go on to the grid.
bool TFeatureWorkFrame::KeyPress(int Key) {
  if (Key != Qt::Key_Left && Key != Qt::Key_Right) return false;
  if (FInCompiling) return true;
  const int row = FToolsGrid->currentRow();
  // Arrows on a tool row are consumed without effect.
  if (row >= 0 && row < kFeatureWorkLayerRows && LayerAvailable(row))
    SetLayerTransparency(row, LayerTransparency(row) + (Key == Qt::Key_Left ? -1 : 1));
  return true;
}

bool TFeatureWorkFrame::eventFilter(QObject* Watched, QEvent* Event) {
  // Exceptions must not travel through Qt's event dispatch, so they are logged here and the event
  // goes on to the base class.
  try {
    if (Watched == FToolsGrid->viewport()) {
      switch (Event->type()) {
        case QEvent::MouseButtonPress: {
          auto* e = static_cast<QMouseEvent*>(Event);
          if (FInCompiling) return true;
          // The press is not consumed, so the grid still makes the row current, which the arrow
          // keys rely on.
          if (e->button() == Qt::LeftButton) MousePress(e->position().toPoint());
          break;
        }
        case QEvent::MouseMove: {
          auto* e = static_cast<QMouseEvent*>(Event);
          MouseMove(e->position().toPoint(), e->buttons());
          // Moves are always consumed, otherwise the table would change its selection while a bar
          // is dragged.
          return true;
        }
        case QEvent::MouseButtonRelease: FToolsGridClickedOk = false; break;
        case QEvent::MouseButtonDblClick:
          if (FInCompiling) return true;
          break;
        default: break;
      }
    } else if (Watched == FToolsGrid && Event->type() == QEvent::KeyPress) {
      if (KeyPress(static_cast<QKeyEvent*>(Event)->key())) return true;
    }
  } catch (...) {
    LogCaughtException(lcAppUi, Q_FUNC_INFO);
  }
  return QWidget::eventFilter(Watched, Event);
}
