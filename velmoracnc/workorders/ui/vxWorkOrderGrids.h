// The grids of the work-order pages (the list, the archive and the active order): table models that read every cell from the work-order manager, the
// view that lets one copy of a row serve one paint pass, the dark header with the sort triangles, and the delegate
// that draws the state boxes, the lock mark, the file-state boxes and the produced marker.
//
// The models keep no orders: outside a paint pass every call reads the manager anew; inside one, the last row read
// is kept until another row is asked for or the pass ends. Main thread only.
#pragma once

#include "vxWorkOrderTypes.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class TWorkOrderManager;

// Colours of the grids.
namespace WorkOrderGridColors {
inline const QColor HeaderFill{0x33, 0x33, 0x33};
inline const QColor Lines{0xD4, 0xD4, 0xD4};
inline const QColor OddRow{0xFF, 0xFF, 0xFF};
inline const QColor EvenRow{0xF6, 0xF6, 0xF6};
inline const QColor Selected{0xF6, 0xDC, 0xC6};
inline const QColor BoxOutline{0x70, 0x70, 0x70};
inline const QColor Red{0xFF, 0x00, 0x00};
inline const QColor Orange{0xFF, 0x80, 0x00};
inline const QColor Green{0x62, 0xC4, 0x00};
inline const QColor Blue{0x00, 0x72, 0xE4};
inline const QColor Overproduced{0xFF, 0x40, 0x20};
}  // namespace WorkOrderGridColors

// What the delegate draws in a cell besides its text.
enum TWorkOrderCellDrawing : int32_t { wocd_Text, wocd_StateBox, wocd_FileStateBox, wocd_ProducedMarker };

// Item-data roles of the models beyond Qt's.
enum TWorkOrderGridRole : int32_t {
  worl_Drawing = Qt::UserRole + 1,  // TWorkOrderCellDrawing
  worl_BoxColor,                    // fill of the drawn box
  worl_Locked,                      // the lock mark goes on the state box
  worl_SortMark,                    // header: 0 none, 1 ascending, 2 descending
};

// Texts and colours shared by the grids (every text through the catalogue).
QString WorkOrderStateName(int32_t State);
QColor WorkOrderStateColor(int32_t State);
QString WorkOrderPriorityText(int32_t Priority);
QString WorkOrderFileStateText(int32_t State);
QColor WorkOrderFileStateColor(int32_t State);
// " dd/mm/yyyy hh:nn" text of an order date: Empty when the date is null.
QString WorkOrderDateText(const TAPIDateTime& Value, const QString& Empty);
// "UNSET", "NOT ENABLED" or the deadline.
QString WorkOrderDeadlineText(const TWorkOrderData& Data);
// The deadline's font colour at NowFileTime; Normal for 25 hours or more ahead.
QColor WorkOrderDeadlineColor(const TAPIDateTime& Deadline, int64_t NowFileTime, const QColor& Normal);
// Colour of the produced marker.
QColor WorkOrderProducedColor(uint32_t Produced, uint32_t Requested);

// Which orders a model reads: the manager's order list, its archive list, or the active order alone (a row index is
// then not used).
enum TWorkOrderGridSource : uint8_t { wogs_Orders, wogs_Archive, wogs_ActiveOrder };

// Base of the models: reading the orders through the row copy of the paint pass.
class TWorkOrderGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TWorkOrderGridModel(TWorkOrderManager& Manager, QObject* Parent = nullptr,
                               TWorkOrderGridSource Source = wogs_Orders);
  TWorkOrderGridSource Source() const { return FSource; }
  void BeginPaintPass();
  void EndPaintPass();
  // All cells changed (rows and columns kept).
  void InvalidateAll();

 protected:
  // The order at the index of the source's list (the active order for wogs_ActiveOrder); false when it cannot be read.
  bool ReadOrder(int32_t Index, TWorkOrderData& Data) const;
  // The number of orders in the source's list.
  int32_t OrderCount() const;
  QVariant RowBackground(int Row) const;

  TWorkOrderManager& FManager;

 private:
  TWorkOrderGridSource FSource;
  bool FInPaint = false;
  mutable int32_t FCachedIndex = -1;
  mutable bool FCachedValid = false;
  mutable TWorkOrderData FCached;
};

// The orders: one row per order of the source's list (one row showing "***" when there is none).
class TWorkOrdersGridModel final : public TWorkOrderGridModel {
  Q_OBJECT
 public:
  using TWorkOrderGridModel::TWorkOrderGridModel;
  // Column titles (FTextOrderState ... FTextDeadlineTime).
  void SetTitles(const QStringList& Titles);
  // Applies a change of the manager's count.
  void SyncRowCount();
  // The ascending and descending modes of a column; wssm_None for none.
  static TWorkOrdersSortMode SortModeOf(int Column, bool Descending);
  // Injected for tests: the current instant as a file time.
  std::function<int64_t()> Now;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  QStringList FTitles;
  int FRows = 1;
};

// The details of the selected order: row 0 is the title spanning both columns.
class TWorkOrderInfoGridModel final : public TWorkOrderGridModel {
  Q_OBJECT
 public:
  using TWorkOrderGridModel::TWorkOrderGridModel;
  void SetSelectedIndex(int32_t Index);
  std::function<int64_t()> Now;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;

 private:
  int32_t FSelected = -1;
};

// The eight file slots of the selected order. The archive shows every discarded count as a number and no produced
// marker.
class TWorkOrderFilesGridModel final : public TWorkOrderGridModel {
  Q_OBJECT
 public:
  using TWorkOrderGridModel::TWorkOrderGridModel;
  void SetSelectedIndex(int32_t Index);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  int32_t FSelected = -1;
};

// A grid view whose paint pass brackets the model's row copy, with the grids' common look.
class TWorkOrderGridView final : public QTableView {
  Q_OBJECT
 public:
  explicit TWorkOrderGridView(QWidget* Parent = nullptr);
  void SetGridModel(TWorkOrderGridModel* Model);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TWorkOrderGridModel* FModel = nullptr;
};

// The dark header: title centred in white bold, the sort triangle where the model marks one.
class TWorkOrderGridHeader final : public QHeaderView {
  Q_OBJECT
 public:
  explicit TWorkOrderGridHeader(QWidget* Parent = nullptr);

 protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
};

// Draws the cells: background, the boxes, the lock mark, the text with one line, vertical centring and an ellipsis.
class TWorkOrderGridDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
