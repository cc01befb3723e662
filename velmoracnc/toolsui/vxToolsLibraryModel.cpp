/*
 * Presents a tools library as an editable Qt table without keeping a copy of it: reads go straight
 * to FTools, and an accepted edit is written there before dataChanged tells the views. setData
 * routes a typed value by its column, the ids through SetId, which also guards their uniqueness.
 * Changes made to the library behind the model stay unnoticed until Refresh is called. The table
 * row is the tool's list index, and the library must outlive the model.
 */
#include "vxToolsLibraryModel.h"

#include "vxDialogUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxNGCTools.h"
#include "vxNGCValueLimits.h"
#include "vxUnitsUtils.h"

#include <QColor>

#include <cmath>

namespace {

constexpr int kLengthDecimals = 4;
constexpr int kTrimKeepOneDecimal = 1;

QString LengthText(double Value) { return FormatUnitsValue(Value, udtpSpace, kTrimKeepOneDecimal, kLengthDecimals); }

void ShowIdBox(const QString& Title, const QString& Content, const QString& Details) {
  ShowCustomMessage(Title, _("Press OK button to continue"), Content, Details, {_("Continue")}, tiQuestion);
}

}  // namespace

TToolsLibraryModel::TToolsLibraryModel(TNGCTools& Tools, bool UseSlotID, QObject* Parent)
    : QAbstractTableModel(Parent), FTools(Tools), FUseSlotID(UseSlotID) {}

QColor TToolsLibraryModel::DisabledCellColor() { return QColor(234, 234, 234); }

// A full reset makes attached views drop their selection, current cell and open editor, so a
// caller that wants the selection kept has to restore it afterwards.
void TToolsLibraryModel::Refresh() {
  beginResetModel();
  endResetModel();
}

int TToolsLibraryModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FTools.Count(); }

int TToolsLibraryModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : colCount; }

QVariant TToolsLibraryModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal) return {};
  if (Role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (Role != Qt::DisplayRole) return {};
  switch (Section) {
    case colIndex: return QStringLiteral("#");
    case colToolID: return _("Tool ID");
    // Without slot ids the column stays, with an empty caption, so the TColumn numbers hold in
    // both modes.
    case colSlotID: return FUseSlotID ? _("Slot ID") : QString();
    case colToolType: return _("Tool Type");
    case colDiameter: return _("Diameter");
    case colLength: return _("Length");
    case colDescription: return _("Description");
    default: return {};
  }
}

QVariant TToolsLibraryModel::data(const QModelIndex& Index, int Role) const {
  const int row = Index.row();
  // A view may still ask for a row past the end when the library shrank before Refresh; it gets
  // nothing.
  if (!Index.isValid() || row >= FTools.Count()) return {};
  const int32_t toolId = FTools.GetToolID(row);
  const int32_t slotId = FTools.GetSlotID(row);
  switch (Role) {
    case Qt::DisplayRole:
      switch (Index.column()) {
        case colIndex: return QString::number(row);
        case colToolID: return toolId == 0 ? QString() : QString::number(toolId);
        case colSlotID: return !FUseSlotID || slotId == 0 ? QString() : QString::number(slotId);
        case colToolType: return FTools.GetToolTypeName(row);
        case colDiameter: return LengthText(FTools.GetDiameter(row));
        case colLength: return LengthText(FTools.GetOffsetZ(row));
        case colDescription: return FTools.GetDescription(row);
        default: return {};
      }
    // The editor starts with the bare id, 0 included, where the cell shows a blank. Other columns
    // start with the shown text, so a length is typed back in the units it was displayed in.
    case Qt::EditRole:
      switch (Index.column()) {
        case colToolID: return QString::number(toolId);
        case colSlotID: return QString::number(slotId);
        default: return data(Index, Qt::DisplayRole);
      }
    case Qt::TextAlignmentRole:
      switch (Index.column()) {
        case colToolType:
        case colDescription: return int(Qt::AlignLeft | Qt::AlignVCenter);
        case colDiameter:
        case colLength: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return int(Qt::AlignCenter);
      }
    case Qt::BackgroundRole: {
      if (Index.column() == colIndex) return {};
      // Tool id 0 greys the row except its number cell, and slot id 0 does the same while slots
      // are in use. Without slots the slot column is always grey: tool 5 with slot 0 is then white
      // everywhere else.
      const bool grey = toolId == 0 || (FUseSlotID && slotId == 0) || (!FUseSlotID && Index.column() == colSlotID);
      return grey ? DisabledCellColor() : QColor(Qt::white);
    }
    default: return {};
  }
}

Qt::ItemFlags TToolsLibraryModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(Index);
  switch (Index.column()) {
    case colToolID:
    case colDiameter:
    case colLength:
    case colDescription: return f | Qt::ItemIsEditable;
    case colSlotID: return FUseSlotID ? f | Qt::ItemIsEditable : f;
    default: return f;
  }
}

// Checks and stores a typed id. The result is true even for a refused one, since the entry has
// been dealt with and the library's value simply stays.
bool TToolsLibraryModel::SetId(int Row, bool Slot, const QString& Typed) {
  bool ok = false;
  // Text such as 12.5, an empty entry or digits beyond the range of int fail here and end without
  // a box; only a readable integer reaches the range check.
  const int value = Typed.trimmed().toInt(&ok);
  if (!ok) return true;  // no integer: the cell shows the library's value again
  if (value < 0 || value > TNGCTools::MaxTools) {
    ShowIdBox(_("Entered value out of bounds"), Format(_("The entered value ' %s ' is out of bounds !"), {Typed}),
              Format(_("Valid data range is from %d to %d."), {0, TNGCTools::MaxTools}));
    return true;
  }
  // 0 is exempt from the search because many tools may carry it. The row itself does not count as
  // a duplicate: typing 5 in row 2 is refused when row 4 holds 5, but retyping row 2's own 5
  // passes.
  const int32_t found = value == 0 ? -1 : Slot ? FTools.GetSlotIndex(value) : FTools.GetToolIndex(value);
  if (found >= 0 && found != Row) {
    // "\n" stays the two characters the stored text holds.
    if (Slot)
      ShowIdBox(_("Entered value already used"), Format(_("The entered slot value ' %s ' is already used !"), {Typed}),
                Format(_("Slot values between 1 to %d must be unique in library.\\nSlot value 0 can be used many "
                         "times to disable the slots."),
                       {TNGCTools::MaxTools}));
    else
      ShowIdBox(_("Entered value already used"), Format(_("The entered tool value ' %s ' is already used !"), {Typed}),
                Format(_("Tool values between 1 to %d must be unique in library.\\nTool value 0 can be used many "
                         "times to disable the tools."),
                       {TNGCTools::MaxTools}));
    return true;
  }
  if (Slot)
    FTools.SetSlotID(Row, value);
  else
    FTools.SetToolID(Row, value);  // 0 also clears the slot
  // The whole row is announced because a changed id can alter the grey of its other cells.
  emit dataChanged(index(Row, 0), index(Row, colCount - 1));
  return true;
}

bool TToolsLibraryModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  const int row = Index.row();
  if (Role != Qt::EditRole || !Index.isValid() || row >= FTools.Count()) return false;
  const QString typed = Value.toString();
  switch (Index.column()) {
    case colToolID: return SetId(row, false, typed);
    case colSlotID: return FUseSlotID && SetId(row, true, typed);
    case colDiameter:
    case colLength: {
      double v = 0;
      // Sizes the machine cannot hold are refused with the range it can.
      if (ParseUnitsValue(typed.trimmed(), -NGCMaxEnteredLength, NGCMaxEnteredLength, udtpSpace, v, -1, true)) {
        if (Index.column() == colDiameter)
          FTools.SetDiameter(row, v);
        else
          FTools.SetOffsetZ(row, v);
        emit dataChanged(index(row, 0), index(row, colCount - 1));
      }
      return true;
    }
    case colDescription:
      FTools.SetDescription(row, typed.trimmed());
      // The description affects no other cell, so one cell is enough.
      emit dataChanged(Index, Index);
      return true;
    default: return false;
  }
}
