/*
 * Turns the orders held by the work-order manager into cell texts, colours and drawing hints, and
 * paints them. The free functions map raw states, priorities, dates and piece counts to text and
 * colour; the table models answer item roles with them, and the delegate and the header ask for
 * those roles while painting. The models fetch orders through ReadOrder, which reuses the last
 * order read between BeginPaintPass and EndPaintPass, the bracket the view puts around Qt's own
 * painting. The models do not watch the manager: after a change of the count SyncRowCount has to
 * be called, after a change of contents InvalidateAll.
 */
#include "vxWorkOrderGrids.h"

#include "vxGNUGetTextUtils.h"
#include "vxTimeUtils.h"
#include "vxWorkOrderManager.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <array>

namespace {

using namespace WorkOrderGridColors;

// A file time counts 100-nanosecond ticks, so an hour is 3600 x 10,000,000 of them. The value does
// not fit in 32 bits.
constexpr int64_t kTicksPerHour = 36000000000LL;
// Pixel offsets from the cell's left edge, except kBoxInset, which is taken off the top and the
// bottom. The state box spans 6 to 22, its text starts at 26, and the produced marker spans 6 to
// 18.
constexpr int kBoxLeft = 6;
constexpr int kBoxRight = 22;
constexpr int kBoxInset = 3;
constexpr int kBoxTextLeft = 26;
constexpr int kMarkerRight = 18;

struct TStateLook {
  const char* Name;
  QColor Color;
};
// Indexed by the numeric OrderState, so the order of the entries must follow the state values. The
// names are catalogue keys, translated only at lookup; a changed spelling here is a different key.
const std::array<TStateLook, 8> kStateLooks = {{
    {"Draft", QColor(0xFF, 0xBF, 0x00)},
    {"Edit", QColor(0xFF, 0x80, 0x00)},
    {"Released", QColor(0x50, 0xFF, 0xFF)},
    {"Ready", QColor(0x00, 0xA9, 0x33)},
    {"Active", QColor(0x62, 0xC4, 0x00)},
    {"Running", QColor(0x00, 0x72, 0xE4)},
    {"Completed", QColor(0xD6, 0x2E, 0x4E)},
    {"Archived", QColor(0x99, 0x99, 0x99)},
}};

// Indexed by OrderPriority, 0 being P1. If WorkOrderPriorityCount grew without a new text here,
// this would still compile and leave a null pointer at the end.
const std::array<const char*, WorkOrderPriorityCount> kPriorityTexts = {"P1 - [ Lowest Level ]", "P2 - [ Low Level ]",
                                                                        "P3 - [ Normal Level ]", "P4 - [ High Level ]",
                                                                        "P5 - [ Hightest Level ]"};

struct TFileStateLook {
  const char* Text;
  QColor Color;
};
// Indexed by FileState. Entry 0 is also the fallback for values out of range, so it has to stay
// the closed state.
const std::array<TFileStateLook, WorkOrderFileStateCount> kFileStateLooks = {{
    {"IS CLOSED", QColor(Qt::white)},
    {"IS OPEN", Green},
    {"IN USE", Blue},
}};

// Shown in place of a value when the order cannot be read.
const QString kUnreadable = QStringLiteral("  ***");

// The leading blank serves as the left margin of the text. The delegate trims it off again where
// the text follows a state box.
QString Cell(const QString& Text) { return QLatin1Char(' ') + Text; }

QString Elapsed(int32_t Ms) { return FormatElapsedMs(Ms, false); }

// Asked for at each call, so a changed application palette takes effect at the next paint.
QColor WindowText() { return QApplication::palette().color(QPalette::WindowText); }

// Orders grid columns: the sort modes of each title.
const std::array<std::array<TWorkOrdersSortMode, 2>, 7> kColumnSortModes = {{
    {wssm_OrderState_Asc, wssm_OrderState_Dsc},
    {wssm_OrderCode_Asc, wssm_OrderCode_Dsc},
    {wssm_JobOrderCode_Asc, wssm_JobOrderCode_Dsc},
    {wssm_CustomerCode_Asc, wssm_CustomerCode_Dsc},
    {wssm_ItemCode_Asc, wssm_ItemCode_Dsc},
    {wssm_OrderPriority_Asc, wssm_OrderPriority_Dsc},
    {wssm_DeadlineDateTime_Asc, wssm_DeadlineDateTime_Dsc},
}};

// The clock used when a model's Now function is empty.
int64_t SystemNow() { return WorkOrderNow().AsInt64; }

}  // namespace

QString WorkOrderStateName(int32_t State) {
  // An unknown state gives "###" here and red in WorkOrderStateColor, so a bad value shows in the
  // grid instead of reading past the table.
  if (State < 0 || State >= static_cast<int32_t>(kStateLooks.size())) return QStringLiteral("###");
  return _(kStateLooks[static_cast<size_t>(State)].Name);
}

QColor WorkOrderStateColor(int32_t State) {
  if (State < 0 || State >= static_cast<int32_t>(kStateLooks.size())) return Red;
  return kStateLooks[static_cast<size_t>(State)].Color;
}

QString WorkOrderPriorityText(int32_t Priority) {
  if (Priority < 0 || Priority >= WorkOrderPriorityCount) return QStringLiteral("###");
  return _(kPriorityTexts[static_cast<size_t>(Priority)]);
}

QString WorkOrderFileStateText(int32_t State) {
  // Unlike an order state, a file state out of range is not marked: it reads as entry 0, "IS
  // CLOSED" on white. WorkOrderFileStateColor uses the same rule, so text and colour agree.
  const size_t i = State >= 0 && State < WorkOrderFileStateCount ? static_cast<size_t>(State) : 0;
  return _(kFileStateLooks[i].Text);
}

QColor WorkOrderFileStateColor(int32_t State) {
  const size_t i = State >= 0 && State < WorkOrderFileStateCount ? static_cast<size_t>(State) : 0;
  return kFileStateLooks[i].Color;
}

QString WorkOrderDateText(const TAPIDateTime& Value, const QString& Empty) {
  if (Value.IsNull()) return Empty;
  return Value.GetAsString(QStringLiteral("dd/mm/yyyy"), QStringLiteral(" hh:nn"));
}

QString WorkOrderDeadlineText(const TWorkOrderData& Data) {
  // The switch is tested before the date: a disabled deadline reads "NOT ENABLED" even if a date
  // is stored, and "UNSET" means enabled without a date.
  if (!Data.UseDeadlineDateTime) return _("NOT ENABLED");
  return WorkOrderDateText(Data.DeadlineDateTime, _("UNSET"));
}

QColor WorkOrderDeadlineColor(const TAPIDateTime& Deadline, int64_t NowFileTime, const QColor& Normal) {
  if (Deadline.IsNull()) return Red;
  // Whole hours only, so 24 h 59 min ahead gives 24 and is orange, while 25 h gives Normal. 59
  // minutes ahead gives 0 and is already red, the same as a deadline that has passed.
  const int64_t hours = (Deadline.AsInt64 - NowFileTime) / kTicksPerHour;  // truncated toward zero
  if (hours >= 25) return Normal;
  if (hours <= 0) return Red;
  return Orange;
}

QColor WorkOrderProducedColor(uint32_t Produced, uint32_t Requested) {
  // With 10 requested, 9 produced is white, 10 is green and 11 gets the overproduced colour. A
  // slot with 0 requested and 0 produced counts as equal, so it is green.
  if (Produced < Requested) return QColor(Qt::white);
  return Produced == Requested ? Green : Overproduced;
}

// ---- TWorkOrderGridModel ----------------------------------------------------------------------------------------

TWorkOrderGridModel::TWorkOrderGridModel(TWorkOrderManager& Manager, QObject* Parent, TWorkOrderGridSource Source)
    : QAbstractTableModel(Parent), FManager(Manager), FSource(Source) {}

// Drops the row copy at the start as well as at the end, so a pass cannot show an order read
// before it began.
void TWorkOrderGridModel::BeginPaintPass() {
  FInPaint = true;
  FCachedIndex = -1;
}

void TWorkOrderGridModel::EndPaintPass() {
  FInPaint = false;
  FCachedIndex = -1;
}

void TWorkOrderGridModel::InvalidateAll() {
  // The copy goes first, because a view may read the cells again in answer to the signals below.
  FCachedIndex = -1;
  // dataChanged keeps the view's selection and scroll position, which a model reset would not. The
  // guard avoids building invalid indexes for an empty model.
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

bool TWorkOrderGridModel::ReadOrder(int32_t Index, TWorkOrderData& Data) const {
  // Mapping each index to 0 lets all rows of the active order share one cached copy, and lets a
  // model whose selection is still -1 read it.
  if (FSource == wogs_ActiveOrder) Index = 0;  // one order, whatever row asks
  // A failed read is cached too, so an unreadable row asks the manager once per pass rather than
  // once per role. Data is left untouched in that case; callers must look at the result first. The
  // test for Index >= 0 keeps the empty mark -1 from matching a request for row -1.
  if (FInPaint && FCachedIndex == Index && Index >= 0) {
    if (FCachedValid) Data = FCached;
    return FCachedValid;
  }
  bool ok = false;
  switch (FSource) {
    case wogs_Orders: ok = Index >= 0 && FManager.GetWorkOrderDataByIndex(Index, Data); break;
    case wogs_Archive: ok = Index >= 0 && FManager.GetWorkOrderArchivedDataByIndex(Index, Data); break;
    case wogs_ActiveOrder: {
      // The code is looked up at each uncached read, so the grid follows a change of the active
      // order without being told which one it is. No active order counts as unreadable.
      const QString code = FManager.ActiveOrderCode();
      ok = !code.isEmpty() && FManager.GetWorkOrderDataByOrderCode(code, Data);
      break;
    }
  }
  if (FInPaint) {
    // Stored only during a paint pass. Outside one, nothing would end the copy's life and later
    // calls could return an outdated order.
    FCachedIndex = Index;
    FCachedValid = ok;
    if (ok) FCached = Data;
  }
  return ok;
}

int32_t TWorkOrderGridModel::OrderCount() const {
  return FSource == wogs_Archive ? FManager.CountArchived() : FManager.Count();
}

QVariant TWorkOrderGridModel::RowBackground(int Row) const {
  // Grid rows count from the header row: the first data row is row 1, an odd row.
  return ((Row + 1) % 2) ? OddRow : EvenRow;
}

// ---- Orders ------------------------------------------------------------------------------------------------------

void TWorkOrdersGridModel::SetTitles(const QStringList& Titles) {
  FTitles = Titles;
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TWorkOrdersGridModel::SyncRowCount() {
  // With no orders one row remains; its read fails and it shows the unreadable text.
  const int rows = std::max(1, OrderCount());
  // An unchanged row count sends no signal at all. That includes going from 0 orders to 1, where
  // the row stays but its contents differ, so InvalidateAll is needed for that.
  if (rows == FRows) return;
  beginResetModel();
  FRows = rows;
  endResetModel();
}

TWorkOrdersSortMode TWorkOrdersGridModel::SortModeOf(int Column, bool Descending) {
  // The table has one entry per column of the orders grid; any other column gives wssm_None
  // instead of an access out of bounds.
  if (Column < 0 || Column >= static_cast<int>(kColumnSortModes.size())) return wssm_None;
  return kColumnSortModes[static_cast<size_t>(Column)][Descending ? 1 : 0];
}

// A valid parent means a cell is asked for children. A flat table has to answer 0, here and in the
// other models.
int TWorkOrdersGridModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FRows; }
int TWorkOrdersGridModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 7; }

QVariant TWorkOrdersGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const int col = Index.column();
  // Background, alignment and drawing kind do not depend on the order, so they are answered before
  // ReadOrder and cost no read.
  if (Role == Qt::BackgroundRole) return RowBackground(Index.row());
  if (Role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  if (Role == worl_Drawing) return col == 0 ? wocd_StateBox : wocd_Text;
  TWorkOrderData d;
  const bool ok = ReadOrder(Index.row(), d);
  switch (Role) {
    case Qt::DisplayRole:
      if (!ok) return kUnreadable;
      switch (col) {
        case 0: return Cell(WorkOrderStateName(d.OrderState));
        case 1: return Cell(d.OrderCode);
        case 2: return Cell(d.JobOrderCode);
        case 3: return Cell(d.CustomerCode);
        case 4: return Cell(d.ItemCode);
        case 5: return Cell(WorkOrderPriorityText(d.OrderPriority));
        case 6: return Cell(WorkOrderDeadlineText(d));
        default: return {};
      }
    case Qt::ForegroundRole:
      // Coloured by the deadline whether or not it is enabled.
      if (ok && col == 6) return WorkOrderDeadlineColor(d.DeadlineDateTime, Now ? Now() : SystemNow(), WindowText());
      return WindowText();
    // An invalid variant for an unreadable order makes the delegate leave out the box, although
    // the drawing role still names one.
    case worl_BoxColor: return ok ? WorkOrderStateColor(d.OrderState) : QVariant();
    case worl_Locked: return ok && d.OrderLocked;
    default: return {};
  }
}

QVariant TWorkOrdersGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal) return {};
  // Sections without a title, as before SetTitles is called, get an empty string.
  if (Role == Qt::DisplayRole) return Section < FTitles.size() ? FTitles[Section] : QString();
  if (Role == worl_SortMark) {
    const TWorkOrdersSortMode mode = FManager.WorkOrdersSortMode();
    // The mark is derived from the manager's current sort mode and not stored here, so after a
    // change of mode the header has to be repainted, for instance through InvalidateAll.
    if (mode == SortModeOf(Section, false)) return 1;
    if (mode == SortModeOf(Section, true)) return 2;
    return 0;
  }
  return {};
}

// ---- Details -----------------------------------------------------------------------------------------------------

void TWorkOrderInfoGridModel::SetSelectedIndex(int32_t Index) {
  FSelected = Index;
  InvalidateAll();
}

// One title row plus the 14 labels in data(); the three places that count rows, this one, the
// labels and the switch over the values, must change together.
int TWorkOrderInfoGridModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 15; }
int TWorkOrderInfoGridModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 2; }

QVariant TWorkOrderInfoGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const int row = Index.row();
  const int col = Index.column();
  // The title row is answered without reading an order, so it shows even when nothing is selected.
  // Its HeaderFill background is also what tells the delegate not to paint it as selected.
  if (row == 0) {
    switch (Role) {
      case Qt::DisplayRole: return col == 0 ? _("Selected Work Order Informations") : QString();
      case Qt::BackgroundRole: return HeaderFill;
      case Qt::ForegroundRole: return QColor(Qt::white);
      case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
      case Qt::FontRole: {
        QFont f = QApplication::font();
        f.setBold(true);
        return f;
      }
      default: return {};
    }
  }
  // Shifted by one so that the striping starts anew below the title: row 1 is passed as 0 and gets
  // the OddRow colour.
  if (Role == Qt::BackgroundRole) return RowBackground(row - 1);
  if (Role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  if (col == 0) {
    static const std::array<const char*, 14> labels = {
        "Material Code",  "Number of Files", "Creation Date",   "Reception Date", "Acceptance Date",
        "Order Priority", "Deadline Date",   "Begin Work Date", "End Work Date",  "Archived Date",
        "Total Time",     "Idle Time",       "Setup Time",      "Worked Time"};
    if (Role == Qt::DisplayRole) return Cell(_(labels[static_cast<size_t>(row - 1)]));
    if (Role == Qt::ForegroundRole) return WindowText();
    return {};
  }
  // Every value row reads the same FSelected, so one manager read serves the whole grid in a paint
  // pass. With -1 the read fails for the list and the archive, and the values show as unreadable.
  TWorkOrderData d;
  const bool ok = ReadOrder(FSelected, d);
  if (Role == Qt::ForegroundRole) {
    // Here the deadline is coloured only when enabled, unlike in the orders grid.
    if (ok && row == 7 && d.UseDeadlineDateTime)
      return WorkOrderDeadlineColor(d.DeadlineDateTime, Now ? Now() : SystemNow(), WindowText());
    return WindowText();
  }
  if (Role != Qt::DisplayRole) return {};
  if (!ok) return kUnreadable;
  switch (row) {
    case 1: return Cell(d.MaterialCode);
    case 2: return Cell(QString::number(d.GetFileNameCount()));
    // Creation and reception stay blank when null; the later dates name the step that has not
    // happened yet.
    case 3: return Cell(WorkOrderDateText(d.CreationDateTime, QString()));
    case 4: return Cell(WorkOrderDateText(d.ReceptionDateTime, QString()));
    case 5: return Cell(WorkOrderDateText(d.AcceptanceDateTime, _("UNACCEPTED")));
    case 6: return Cell(WorkOrderPriorityText(d.OrderPriority));
    case 7: return Cell(WorkOrderDeadlineText(d));
    case 8: return Cell(WorkOrderDateText(d.BeginDateTime, _("NOT STARTED")));
    case 9: return Cell(WorkOrderDateText(d.EndDateTime, _("NOT FINISHED")));
    case 10: return Cell(WorkOrderDateText(d.ArchivedDateTime, _("NOT ARCHIVED")));
    case 11: return Cell(Elapsed(d.TimeTotal));
    case 12: return Cell(Elapsed(d.TimeForIdle));
    case 13: return Cell(Elapsed(d.TimeForSetup));
    case 14: return Cell(Elapsed(d.TimeForWork));
    default: return kUnreadable;
  }
}

// ---- Files -------------------------------------------------------------------------------------------------------

void TWorkOrderFilesGridModel::SetSelectedIndex(int32_t Index) {
  FSelected = Index;
  InvalidateAll();
}

int TWorkOrderFilesGridModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : WorkOrderFileSlots;
}
int TWorkOrderFilesGridModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 7; }

QVariant TWorkOrderFilesGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const int col = Index.column();
  if (Role == Qt::BackgroundRole) return RowBackground(Index.row());
  if (Role == Qt::ForegroundRole) return WindowText();
  if (Role == Qt::TextAlignmentRole)
    return QVariant::fromValue((col == 1 || col == 2 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
  TWorkOrderData d;
  if (!ReadOrder(FSelected, d)) return {};
  // The row is the slot number. rowCount returns WorkOrderFileSlots, which keeps the index within
  // FileData.
  const TWorkOrderFileData& f = d.FileData[static_cast<size_t>(Index.row())];
  // A slot without a file name is unused: its remaining roles are empty too, so the delegate draws
  // neither box nor text, just the striped background.
  if (f.FileName.isEmpty()) return {};
  const bool archive = Source() == wogs_Archive;
  if (Role == worl_Drawing) {
    if (col == 1) return wocd_FileStateBox;
    // The archive gets plain text here and no colour in the worl_BoxColor branch; the two
    // conditions have to stay alike.
    return col == 5 && !archive ? wocd_ProducedMarker : wocd_Text;
  }
  if (Role == worl_BoxColor) {
    if (col == 1) return WorkOrderFileStateColor(f.FileState);
    if (col == 5 && !archive) return WorkOrderProducedColor(f.ProducedPieces, f.RequestedPieces);
    return {};
  }
  if (Role != Qt::DisplayRole) return {};
  switch (col) {
    case 0: return Cell(QString::number(Index.row() + 1));
    case 1: return Cell(WorkOrderFileStateText(f.FileState));
    case 2: return Cell(f.FileName);
    case 3: return Cell(QString::number(f.PiecesPerFile));
    case 4: return Cell(QString::number(f.RequestedPieces));
    case 5: return Cell(QString::number(f.ProducedPieces));
    case 6:
      // Zero discarded pieces read "---" for live orders and "0" in the archive.
      return f.DiscardedPieces == 0 && !archive ? Cell(QStringLiteral("---"))
                                                : Cell(QString::number(f.DiscardedPieces));
    default: return {};
  }
}

QVariant TWorkOrderFilesGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  static const std::array<const char*, 7> titles = {
      "#", "State", "File Name", "Pcs per File", "Requested Pcs", "Produced Pcs", "Discarded Pcs"};
  return Section >= 0 && Section < 7 ? _(titles[static_cast<size_t>(Section)]) : QString();
}

// ---- View, header and delegate ---------------------------------------------------------------------------------------

TWorkOrderGridView::TWorkOrderGridView(QWidget* Parent) : QTableView(Parent) {
  // Has to come before the horizontalHeader() call below, which would otherwise configure the
  // default header that this one replaces.
  setHorizontalHeader(new TWorkOrderGridHeader(this));
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  setFocusPolicy(Qt::ClickFocus);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new TWorkOrderGridDelegate(this));
  setStyleSheet(QStringLiteral("QTableView { gridline-color: #D4D4D4; border: 1px solid #D4D4D4; }"));
  // The hidden vertical header still governs the row height, so this sets 24-pixel rows.
  verticalHeader()->setDefaultSectionSize(24);
  horizontalHeader()->setHighlightSections(false);
}

void TWorkOrderGridView::SetGridModel(TWorkOrderGridModel* Model) {
  // Models must be set through here. Plain setModel would leave FModel on the previous model, and
  // the new one would paint without its row copy. The view does not take ownership, so the model
  // must live as long as the view paints with it.
  FModel = Model;
  setModel(Model);
}

void TWorkOrderGridView::paintEvent(QPaintEvent* Event) {
  // Qt paints a row cell by cell, and for the orders grid the delegate makes 4 order-dependent
  // requests per cell plus one for the lock: 4 x 7 + 1 = 29 for a full readable row, all served by
  // one manager read.
  if (FModel) FModel->BeginPaintPass();
  QTableView::paintEvent(Event);
  if (FModel) FModel->EndPaintPass();
}

TWorkOrderGridHeader::TWorkOrderGridHeader(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent) {
  // A QHeaderView created directly is not clickable, and without this it would not report clicks
  // on its sections.
  setSectionsClickable(true);
}

void TWorkOrderGridHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
  Painter->save();
  Painter->fillRect(Rect, HeaderFill);
  Painter->setPen(Lines);
  Painter->drawLine(Rect.topRight(), Rect.bottomRight());
  QFont f = font();
  f.setBold(true);
  Painter->setFont(f);
  Painter->setPen(Qt::white);
  const QString title = model() ? model()->headerData(LogicalIndex, Qt::Horizontal, Qt::DisplayRole).toString() : "";
  Painter->drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine,
                    Painter->fontMetrics().elidedText(title, Qt::ElideRight, Rect.width()));
  const int mark = model() ? model()->headerData(LogicalIndex, Qt::Horizontal, worl_SortMark).toInt() : 0;
  if (mark != 0) {
    // QRect::right() is the last pixel inside, hence the + 1. A section covering x 0 to 99 gets a
    // triangle from 82 to 92, 10 wide and 5 high.
    const qreal left = Rect.right() + 1 - 18, right = Rect.right() + 1 - 8;
    const qreal top = Rect.top() + 8, bottom = Rect.top() + 13;
    QPainterPath p;
    if (mark == 1) {  // ascending: apex at the bottom
      p.moveTo(left, top);
      p.lineTo(right, top);
      p.lineTo((left + right) / 2, bottom);
    } else {
      p.moveTo(left, bottom);
      p.lineTo(right, bottom);
      p.lineTo((left + right) / 2, top);
    }
    p.closeSubpath();
    Painter->setRenderHint(QPainter::Antialiasing);
    Painter->fillPath(p, Qt::white);
  }
  Painter->restore();
}

namespace {

// The padlock drawn over the state box of a locked order.
void DrawLockedSmall(QPainter* P, const QPoint& At) {
  P->save();
  P->setRenderHint(QPainter::Antialiasing);
  P->setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
  P->setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree from three o'clock, so 180 * 16 is the upper
  // half of the ellipse. It ends at y + 4, where the two short lines carry the shackle down to the
  // body at y + 5.
  P->drawArc(QRectF(At.x() + 2.5, At.y(), 7, 8), 0, 180 * 16);
  P->drawLine(QPointF(At.x() + 2.5, At.y() + 4), QPointF(At.x() + 2.5, At.y() + 5));
  P->drawLine(QPointF(At.x() + 9.5, At.y() + 4), QPointF(At.x() + 9.5, At.y() + 5));
  P->setBrush(QColor(0x30, 0x30, 0x30));
  P->drawRect(QRectF(At.x() + 1, At.y() + 5, 10, 6));
  P->restore();
}

}  // namespace

void TWorkOrderGridDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const {
  Painter->save();
  const QRect r = Option.rect;
  // The details title has the HeaderFill background and keeps it when its row is selected;
  // otherwise its white text would land on the light selection colour.
  const bool selected = (Option.state & QStyle::State_Selected) && Index.row() >= 0 &&
                        Index.data(Qt::BackgroundRole).value<QColor>() != HeaderFill;
  Painter->fillRect(r, selected ? Selected : Index.data(Qt::BackgroundRole).value<QColor>());
  const int drawing = Index.data(worl_Drawing).toInt();
  int textLeft = r.left();
  const QVariant box = Index.data(worl_BoxColor);
  // Both conditions are needed: the drawing kind depends on the column alone, while the box colour
  // is missing when the order could not be read. Then the text stays at the cell's left edge.
  if ((drawing == wocd_StateBox || drawing == wocd_FileStateBox) && box.isValid()) {
    const QRect b(r.left() + kBoxLeft, r.top() + kBoxInset, kBoxRight - kBoxLeft, r.height() - 2 * kBoxInset);
    Painter->setPen(BoxOutline);
    Painter->setBrush(box.value<QColor>());
    Painter->drawRect(b);
    if (Index.data(worl_Locked).toBool()) DrawLockedSmall(Painter, b.topLeft() + QPoint(2, 3));
    textLeft = r.left() + kBoxTextLeft;
  } else if (drawing == wocd_ProducedMarker && box.isValid()) {
    // A 12-pixel square, centred vertically: in a cell 24 high it starts 6 below the top. textLeft
    // is not moved, as the produced count is centred in its column.
    const int side = kMarkerRight - kBoxLeft;
    const QRect b(r.left() + kBoxLeft, r.top() + (r.height() - side) / 2, side, side);
    Painter->setPen(BoxOutline);
    Painter->setBrush(box.value<QColor>());
    Painter->drawRect(b);
  }
  const QVariant font = Index.data(Qt::FontRole);
  // Set before the text is elided below, because fontMetrics() measures with the painter's current
  // font.
  if (font.isValid()) Painter->setFont(font.value<QFont>());
  Painter->setPen(Index.data(Qt::ForegroundRole).value<QColor>());
  QString text = Index.data(Qt::DisplayRole).toString();
  if (textLeft != r.left()) text = text.trimmed();  // drawn after the box, not padded
  const QRect textRect(textLeft, r.top(), r.right() - textLeft, r.height());
  const auto align = Qt::Alignment(Index.data(Qt::TextAlignmentRole).toInt()) | Qt::TextSingleLine;
  Painter->drawText(textRect, align, Painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
  Painter->restore();
}
