// The tools table of the library editor: one row per tool of the library it is given (edited in place), texts in
// display units, and the checks of typed tool and slot ids with their boxes.
#pragma once

#include <QAbstractTableModel>

class TNGCTools;

class TToolsLibraryModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum TColumn : uint8_t {
    colIndex,
    colToolID,
    colSlotID,
    colToolType,
    colDiameter,
    colLength,
    colDescription,
    colCount,
  };

  TToolsLibraryModel(TNGCTools& Tools, bool UseSlotID, QObject* Parent = nullptr);

  bool UseSlotID() const { return FUseSlotID; }
  // The library changed behind the model (tools added, deleted, sorted or replaced).
  void Refresh();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // A typed value: ids are checked (out of range or already used: a box, nothing changes; no integer: nothing
  // changes), lengths parsed in display units, the description trimmed.
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

  // Light grey of a disabled tool or slot.
  static QColor DisabledCellColor();

 private:
  bool SetId(int Row, bool Slot, const QString& Typed);

  TNGCTools& FTools;
  bool FUseSlotID;
};
