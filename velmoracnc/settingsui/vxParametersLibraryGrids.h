// The four grids of the parameters library as table models over one working copy of the G-code parameters: every
// text, colour and editing right is worked out from the copy when the cell is painted (nothing is kept per cell), and
// every accepted edit is written into the copy at once. Model row i is grid row i + 1 (the grid's header row is the
// view's header, not a model row) and shows parameter first number of the tab + i.
#pragma once

#include "vxCNCTypes.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <functional>

class TNGCParameters;

enum TParametersTab { pltb_Input, pltb_Shared, pltb_System, pltb_Protected };
constexpr int kParametersTabCount = 4;

enum TParametersColumn { plcl_Parameter, plcl_Value, plcl_Units, plcl_Description };
constexpr int kParametersColumnCount = 4;

// The numbers one tab shows.
struct TParametersRange {
  int32_t First;
  int32_t Last;
};
TParametersRange ParametersTabRange(TParametersTab Tab);

class TParametersGridModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  // ProtectedEditable answers whether the Protected tab may be changed (its access-level feature), UnitsMode the
  // display units; both are asked whenever a cell needs them.
  TParametersGridModel(TParametersTab Tab, TNGCParameters& Parameters, std::function<bool()> ProtectedEditable,
                       std::function<TUnitsMode()> UnitsMode, QObject* Parent = nullptr);

  TParametersTab Tab() const { return FTab; }
  TParametersRange Range() const { return ParametersTabRange(FTab); }
  // The parameter of model row Row.
  int32_t ParameterOfRow(int Row) const { return Range().First + Row; }
  // Defined, or not mandatory and described.
  bool IsUsed(int32_t Number) const;
  // The texts as painted and as an editor starts with (no leading blank there).
  QString DisplayText(int32_t Number, int Column) const;
  QString EditText(int32_t Number, int Column) const;
  bool CanEditCell(int32_t Number, int Column) const;
  // Every cell is read again (units mode or access level changed).
  void Refresh();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // Stores the edit as the library does (a refused value shows its box); the cell always shows the copy afterwards.
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

 private:
  QVariant CellColour(int32_t Number, int Column) const;
  void StoreValue(int32_t Number, const QString& Text);

  TParametersTab FTab;
  TNGCParameters& FParameters;
  std::function<bool()> FProtectedEditable;
  std::function<TUnitsMode()> FUnitsMode;
};

// The units column edits with a drop-down list of the four units kinds; the other columns with a plain edit.
class TParametersGridDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
};
