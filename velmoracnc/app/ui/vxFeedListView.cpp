/*
 * Lists the program's feed-rate changes in a small tool window and turns a row choice into a jump
 * in the program editor. UpdateObjects copies the source's list into FRows and only sizes the
 * grid, which holds no cell items: the delegate draws the cells straight from FRows, through
 * CellText and ToolColor. A choice runs the other way, from the grid's current-cell signal through
 * SelectCell to the active editor. FInUpdate stands between the two paths and keeps a refill from
 * being taken for a choice.
 */
#include "vxFeedListView.h"

#include "vxCNCManagerRoles.h"
#include "vxGNUGetTextUtils.h"
#include "vxIGCodeEditor.h"
#include "vxProgramSettings.h"
#include "vxQtColor.h"
#include "vxUnitsUtils.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is shared by kColumnWidths, the header labels in ReTranslate and the cases of
// CellText, so a new column must be fitted into all of them.
enum TFeedListColumn : int { flcl_Tool, flcl_Color, flcl_Line, flcl_Feed, flcl_Count };
constexpr int kColumnWidths[flcl_Count - 1] = {70, 80, 100};  // the feed column takes the rest
constexpr int kTextInset = 6;
// The colour swatch's inset from the cell's edges.
constexpr int kSwatchInsetX = 8;
constexpr int kSwatchInsetY = 6;
// Feeds are shown with every decimal of the units mode, trailing zeros and a bare point removed.
constexpr int kTrimAll = 3;
// Lines kept between the chosen line and the editor's edge.
constexpr int32_t kEditorCentreLimits = 2;

}  // namespace

// Draws the cells as the list shows them: the selection's own colour, centred texts with an inset, the colour swatch.
class TFeedListView::TCellDelegate final : public QStyledItemDelegate {
 public:
  explicit TCellDelegate(TFeedListView& View) : QStyledItemDelegate(&View), FView(View) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    Painter->save();
    // The single row shown for an empty list has no entry in FRows, so it gets the plain
    // background and no text even when the grid has it selected.
    const bool hasRow = size_t(Index.row()) < FView.FRows.size();
    const bool selected = hasRow && (Option.state & QStyle::State_Selected);
    const QColor window = Option.palette.color(QPalette::Base);
    Painter->fillRect(Option.rect, selected ? TColorToQColor(kSelectionColor) : window);
    if (hasRow) {
      const TFeedRateInfo& rate = FView.FRows[size_t(Index.row())];
      if (Index.column() == flcl_Color) {
        const QRect swatch = Option.rect.adjusted(kSwatchInsetX, kSwatchInsetY, -kSwatchInsetX, -kSwatchInsetY);
        Painter->setPen(Qt::black);
        Painter->setBrush(FView.ToolColor(rate.Tool));
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, so the rectangle is shrunk by one to keep the outline inside the inset.
        Painter->drawRect(swatch.adjusted(0, 0, -1, -1));
      } else {
        const Qt::Alignment align =
            Index.column() == flcl_Feed ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignHCenter | Qt::AlignVCenter;
        const QRect text = Option.rect.adjusted(kTextInset, 0, -kTextInset, 0);
        Painter->setPen(Option.palette.color(QPalette::Text));
        Painter->drawText(
            text, int(align),
            Option.fontMetrics.elidedText(FView.CellText(Index.row(), Index.column()), Qt::ElideRight, text.width()));
      }
    }
    Painter->restore();
  }

 private:
  TFeedListView& FView;
};

TFeedListView::TFeedListView(IMachineSettingsLink& MachineSettings, IMachineProgramLink& MachineProgram,
                             TFeedRatesSource Source, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FMachineSettings(MachineSettings),
      FMachineProgram(MachineProgram),
      FSource(std::move(Source)),
      FGrid(new QTableWidget(this)) {
  setObjectName(QStringLiteral("FeedListView"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  resize(kClientWidth, kClientHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FGrid);
  FGrid->setObjectName(QStringLiteral("FeedListGrid"));
  FGrid->setColumnCount(flcl_Count);
  FGrid->verticalHeader()->hide();
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // setItemDelegate does not take ownership; the delegate is freed as a child of the view.
  FGrid->setItemDelegate(new TCellDelegate(*this));
  QFont bold = FGrid->horizontalHeader()->font();
  bold.setBold(true);
  FGrid->horizontalHeader()->setFont(bold);
  FGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  for (int c = 0; c < flcl_Count - 1; ++c) FGrid->setColumnWidth(c, kColumnWidths[c]);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int Row, int, int, int) { SelectCell(Row); });
  TranslateComponent(this);
  ReTranslate();
  // The window is still hidden here, so this call returns without asking the source; showEvent
  // does the first filling.
  UpdateObjects();
}

void TFeedListView::ReTranslate() {
  FGrid->setHorizontalHeaderLabels({_("Tool"), _("Color"), _("Line"), _("Feed")});
  setWindowTitle(QStringLiteral(" ") + _("Feed List"));
  FGrid->viewport()->update();
}

void TFeedListView::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  UpdateObjects();
}

void TFeedListView::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape)
    hide();
  else
    QWidget::keyPressEvent(Event);
}

void TFeedListView::UpdateObjects() {
  FInUpdate = true;
  // The destructor lowers the flag on each way out: the early return for a hidden window, the
  // normal end, or an exception from the source.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FInUpdate};
  if (!isVisible() || !FSource) return;
  FRows = FSource();
  // An empty list still shows one (empty) row.
  FGrid->setRowCount(FRows.empty() ? 1 : int(FRows.size()));
  // A refill with the same row count changes nothing the grid knows of, so the repaint must be
  // asked for.
  FGrid->viewport()->update();
}

QColor TFeedListView::ToolColor(int32_t Tool) const {
  // A negative tool number takes the first colour.
  return TColorToQColor(ToolColorOf(Tool).value_or(ToolColorOf(0).value_or(0)));
}

QString TFeedListView::CellText(int Row, int Column) const {
  if (Row < 0 || size_t(Row) >= FRows.size()) return {};
  const TFeedRateInfo& rate = FRows[size_t(Row)];
  switch (Column) {
    case flcl_Tool: return QStringLiteral("T%1").arg(rate.Tool);
    case flcl_Line: return rate.Line == 0 ? _("( Default )") : QString::number(rate.Line);
    // A held value of 1234500 becomes 1234.5 before the units formatting.
    case flcl_Feed:
      // The feed is held in thousandths.
      return FormatUnitsValueEx(FMachineSettings.ProgramSettings()->UnitsMode, rate.Feed * 10 / 10000.0, udtpSpeed,
                                kTrimAll);
    default: return {};
  }
}

void TFeedListView::SelectCell(int Row) {
  // Row is -1 when the grid loses its current cell, and row 0 exists without data when the list is
  // empty; neither may index FRows. The signal also comes with a change of column, so moving
  // sideways within a row sends the editor to the same line again.
  if (FInUpdate || FRows.empty() || Row < 0 || size_t(Row) >= FRows.size()) return;
  IGCodeEditor* editor = FMachineProgram.ActiveGCodeEditor();
  if (!editor || !editor->GetEnabled()) return;
  editor->MoveToLineAndCenter(FRows[size_t(Row)].Line, kEditorCentreLimits);
}
