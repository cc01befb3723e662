/*
 * Presents a range of numbered NC parameters as a four-column table, one model per tab, and
 * supplies the cell editors. The view's questions arrive in data, which passes them to
 * DisplayText, EditText or CellColour; the texts and colours are worked out from the parameters on
 * each request. An edit runs from the delegate through setData, which checks CanEditCell again
 * before it stores anything. The units mode and the permission to edit protected parameters are
 * asked through callbacks whenever needed. Changes made to the parameters elsewhere need a call to
 * Refresh before the views show them.
 */
#include "vxParametersLibraryGrids.h"

#include "vxGNUGetTextUtils.h"
#include "vxNGCParameters.h"
#include "vxNGCValueLimits.h"
#include "vxUnitsUtils.h"

#include <QColor>
#include <QComboBox>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Indexed by TParametersTab, so the order must follow that enum. Both ends are included: 100 to
// 499 makes 400 rows.
const TParametersRange kLibraryTabRanges[kParametersTabCount] = {{100, 499}, {4000, 4999}, {5000, 5999}, {6000, 6999}};

const char* const kLibraryHeaders[kParametersColumnCount] = {"Parameter", "Value", "Units", "Description"};

// Values are shown and edited with this many decimals.
constexpr int kLibraryValueDecimals = 6;
// The units kinds the units list offers, in the order of their names.
constexpr int kLibraryUnitsKinds = 4;

const QColor kLibraryCream(0xFF, 0xFB, 0xF0);
const QColor kLibraryUndefined(0xEA, 0xEA, 0xEA);
const QColor kLibraryMandatory(0xC0, 0xDC, 0xC0);
// The parameter column is drawn as a fixed column.
const QColor kLibraryFixed(0xF0, 0xF0, 0xF0);

// How a defined value reads: system parameters that hold a modal state show it as the code of that state.
enum TLibraryValueFormat { vf_Units, vf_Integer, vf_GCode, vf_MCode };
struct TLibraryValueFormatRange {
  int32_t First;
  int32_t Last;
  TLibraryValueFormat Format;
};
// Both ends of a range are included, and the first match wins. A number in a gap, such as 5109, is
// shown as an ordinary value with units.
const TLibraryValueFormatRange kLibraryValueFormats[] = {
    {5100, 5100, vf_Integer},
    {5101, 5108, vf_GCode},
    {5110, 5113, vf_GCode},
    {5116, 5117, vf_GCode},
    {5132, 5135, vf_Integer},
    {5150, 5156, vf_MCode},
    {nspActiveWCS, nspActiveWCS, vf_Integer},
    {5400, 5400, vf_Integer},
};

TLibraryValueFormat LibraryValueFormat(int32_t Number) {
  for (const TLibraryValueFormatRange& r : kLibraryValueFormats)
    if (Number >= r.First && Number <= r.Last) return r.Format;
  return vf_Units;
}

// The whole part, as text; a value that has none (NaN, infinite) reads as the units formatter shows it.
QString LibraryTruncatedText(double Value) {
  if (!std::isfinite(Value)) return FormatUnitsValueEx(unmdMM, Value, udtpDummy);
  // Cuts towards zero without rounding: 54.9 reads "54".
  return QString::number(std::trunc(Value), 'f', 0);
}

}  // namespace

TParametersRange ParametersTabRange(TParametersTab Tab) { return kLibraryTabRanges[Tab]; }

// Both callbacks are called without a test for an empty function, so the creator has to supply
// real ones.
TParametersGridModel::TParametersGridModel(TParametersTab Tab, TNGCParameters& Parameters,
                                           std::function<bool()> ProtectedEditable,
                                           std::function<TUnitsMode()> UnitsMode, QObject* Parent)
    : QAbstractTableModel(Parent),
      FTab(Tab),
      FParameters(Parameters),
      FProtectedEditable(std::move(ProtectedEditable)),
      FUnitsMode(std::move(UnitsMode)) {}

// A description alone makes a parameter count as used, unless it is mandatory; a mandatory one has
// to be defined.
bool TParametersGridModel::IsUsed(int32_t Number) const {
  return FParameters.GetState(Number) == npstDefined ||
         (!FParameters.IsMandatory(Number) && !FParameters.GetDescription(Number).isEmpty());
}

void TParametersGridModel::Refresh() {
  // The empty reset makes attached views read every cell anew; they also lose their selection and
  // current cell, and an open editor is closed.
  beginResetModel();
  endResetModel();
}

int TParametersGridModel::rowCount(const QModelIndex& Parent) const {
  // Cells have no children, so a valid parent has no rows; the column count follows the same rule.
  if (Parent.isValid()) return 0;
  const TParametersRange range = Range();
  return range.Last - range.First + 1;
}

int TParametersGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : kParametersColumnCount;
}

// Text for reading, set off by a leading blank that EditText leaves out. An undefined parameter
// shows its number and nothing else.
QString TParametersGridModel::DisplayText(int32_t Number, int Column) const {
  if (Column == plcl_Parameter) return QLatin1Char(' ') + QString::number(Number);
  if (FParameters.GetState(Number) != npstDefined) return QString();
  switch (Column) {
    case plcl_Value: {
      const double value = FParameters.GetValue(Number);
      switch (LibraryValueFormat(Number)) {
        case vf_Integer: return QLatin1Char(' ') + LibraryTruncatedText(value);
        case vf_MCode: return QStringLiteral(" M") + LibraryTruncatedText(value);
        case vf_GCode: {
          // One decimal keeps codes such as 59.1 (" G59.1"), while 54 becomes "54.0" and loses its
          // ending to read " G54".
          QString code = QString::asprintf("%.1f", value);
          if (code.endsWith(QLatin1String(".0"))) code.chop(2);
          return QStringLiteral(" G") + code;
        }
        case vf_Units: break;
      }
      // Ordinary values share the editor's formatting, so opening a cell shows the same digits as
      // the grid.
      return QLatin1Char(' ') + EditText(Number, Column);
    }
    case plcl_Units: return QLatin1Char(' ') + GetUnitsDataTypeName(FParameters.GetUnits(Number));
    case plcl_Description: return QLatin1Char(' ') + FParameters.GetDescription(Number);
    default: return QString();
  }
}

QString TParametersGridModel::EditText(int32_t Number, int Column) const {
  switch (Column) {
    case plcl_Value:
      // The active work coordinate system is edited as the number it is, also while undefined.
      if (Number == nspActiveWCS) return LibraryTruncatedText(FParameters.GetValue(Number));
      if (FParameters.GetState(Number) != npstDefined) return QString();
      // StoreValue parses with the same units mode, units kind and number of decimals, so the text
      // shown here is read back on the same terms.
      return FormatUnitsValueEx(FUnitsMode(), FParameters.GetValue(Number), FParameters.GetUnits(Number), 1,
                                kLibraryValueDecimals);
    case plcl_Units: return GetUnitsDataTypeName(FParameters.GetUnits(Number));
    case plcl_Description: return FParameters.GetDescription(Number);
    default: return QString();
  }
}

// Units and description open only once the parameter is defined, so an undefined one has to be
// given a value first. On the system tab a mandatory parameter that is not read-only still accepts
// a value, but its units and description stay fixed. The protected tab opens nothing until its
// callback allows it.
bool TParametersGridModel::CanEditCell(int32_t Number, int Column) const {
  if (Column == plcl_Parameter) return false;
  const bool defined = FParameters.GetState(Number) == npstDefined;
  const bool valueColumn = Column == plcl_Value;
  switch (FTab) {
    case pltb_Input:
    case pltb_Shared: return valueColumn || defined;
    case pltb_System: {
      const bool readOnly = FParameters.IsReadOnly(Number);
      if (valueColumn) return !readOnly;
      return defined && !readOnly && !FParameters.IsMandatory(Number);
    }
    case pltb_Protected: return FProtectedEditable() && (valueColumn || defined);
  }
  return false;
}

// An empty QVariant leaves the cell its normal background. The order of the tests decides:
// undefined comes before everything else in the units and description columns, and read-only comes
// before mandatory in the description. A read-only mandatory system parameter that is defined thus
// has a cream description but units in the mandatory colour.
QVariant TParametersGridModel::CellColour(int32_t Number, int Column) const {
  const bool defined = FParameters.GetState(Number) == npstDefined;
  const bool protectedTab = FTab == pltb_Protected;
  switch (Column) {
    case plcl_Parameter: return kLibraryFixed;
    case plcl_Value:
      if (protectedTab ? !FProtectedEditable() : FParameters.IsReadOnly(Number)) return kLibraryCream;
      return QVariant();
    case plcl_Units:
      if (!defined) return kLibraryUndefined;
      return FParameters.IsMandatory(Number) ? kLibraryMandatory : kLibraryCream;
    case plcl_Description:
      if (!defined) return kLibraryUndefined;
      if (protectedTab) return FProtectedEditable() ? QVariant() : QVariant(kLibraryCream);
      if (FParameters.IsReadOnly(Number)) return kLibraryCream;
      if (FParameters.IsMandatory(Number)) return kLibraryMandatory;
      return QVariant();
    default: return QVariant();
  }
}

QVariant TParametersGridModel::data(const QModelIndex& Index, int Role) const {
  // The row is checked as well, because a row past the end would turn into a parameter number
  // outside this tab's range.
  if (!Index.isValid() || Index.row() >= rowCount()) return QVariant();
  const int32_t number = ParameterOfRow(Index.row());
  const int column = Index.column();
  switch (Role) {
    case Qt::DisplayRole: return DisplayText(number, column);
    case Qt::EditRole: return EditText(number, column);
    case Qt::TextAlignmentRole:
      return column == plcl_Description ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    case Qt::BackgroundRole: return CellColour(number, column);
    default: return QVariant();
  }
}

QVariant TParametersGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= kParametersColumnCount) return QVariant();
  // The titles are stored untranslated and go through the translation on each request.
  if (Role == Qt::DisplayRole) return _(kLibraryHeaders[Section]);
  if (Role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return QVariant();
}

Qt::ItemFlags TParametersGridModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Worked out on each request, so a changed answer from the protected callback takes effect
  // without a reset.
  if (CanEditCell(ParameterOfRow(Index.row()), Index.column())) result |= Qt::ItemIsEditable;
  return result;
}

void TParametersGridModel::StoreValue(int32_t Number, const QString& Text) {
  if (Number == nspActiveWCS) {
    // A plain decimal number; the parameters take its whole part only when it names a coordinate system, anything
    // else is dropped without a message.
    bool ok = false;
    // The C locale makes the point the decimal sign whatever the user's settings. Empty text fails
    // to parse here and leaves the coordinate system as it was, unlike the other parameters, which
    // it makes undefined.
    const double system = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (ok) FParameters.SetValue(Number, std::trunc(system));
    return;
  }
  if (Text.trimmed().isEmpty()) {
    // The state is set last, so the parameter ends up undefined whatever SetValue does to its
    // state.
    FParameters.SetValue(Number, 0);
    FParameters.SetState(Number, npstUndefined);
    return;
  }
  // A position or offset that a compile hands to the board is bounded by what the machine can hold; any other
  // parameter may hold any value. "NAN" leaves it defined without a value.
  const double none = std::numeric_limits<double>::quiet_NaN();
  // Without a bound, NaN is passed for both limits in place of a number. Text that does not parse
  // leaves the old value standing.
  const bool bounded = TNGCParameters::IsMachineLength(Number);
  double value = 0;
  if (ParseUnitsValueEx(FUnitsMode(), Text, bounded ? -NGCMaxEnteredLength : none, bounded ? NGCMaxEnteredLength : none,
                        FParameters.GetUnits(Number), value, kLibraryValueDecimals, true))
    FParameters.SetValue(Number, value);
}

// Returns true once the edit has been handled, even when StoreValue dropped the text; the row is
// then redrawn with the value it kept.
bool TParametersGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Role != Qt::EditRole || Index.row() >= rowCount()) return false;
  const int32_t number = ParameterOfRow(Index.row());
  // Asked again here because the permission may have changed since the editor was opened.
  if (!CanEditCell(number, Index.column())) return false;
  const QString text = Value.toString();
  switch (Index.column()) {
    case plcl_Value: StoreValue(number, text); break;
    case plcl_Units: {
      // The kind is found by comparing names, so the text must come from GetUnitsDataTypeName, as
      // the editor's list does. A name that matches none of the three gives udtpDummy.
      TUnitsDataType kind = udtpDummy;
      for (const TUnitsDataType k : {udtpSpace, udtpAngle, udtpSpeed})
        if (text == GetUnitsDataTypeName(k)) kind = k;
      FParameters.SetUnits(number, kind);
      break;
    }
    case plcl_Description: FParameters.SetDescription(number, text.trimmed()); break;
    default: return false;
  }
  // The whole row is announced because a new value can define or undefine the parameter, which
  // changes the text and colour of its units and description too.
  emit dataChanged(index(Index.row(), 0), index(Index.row(), kParametersColumnCount - 1));
  return true;
}

QWidget* TParametersGridDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                               const QModelIndex& Index) const {
  if (Index.column() != plcl_Units) return QStyledItemDelegate::createEditor(Parent, Option, Index);
  auto* list = new QComboBox(Parent);
  list->setObjectName(QStringLiteral("UnitsList"));
  // The kinds are numbered from 0, so list position and kind agree here, though only the name
  // travels back to the model.
  for (int kind = 0; kind < kLibraryUnitsKinds; ++kind) list->addItem(GetUnitsDataTypeName(kind));
  return list;
}

void TParametersGridDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  if (auto* list = qobject_cast<QComboBox*>(Editor)) {
    // findText gives -1 for a name not in the list; max turns that into 0, so the first entry is
    // preselected.
    list->setCurrentIndex(std::max(0, list->findText(Index.data(Qt::EditRole).toString())));
    return;
  }
  QStyledItemDelegate::setEditorData(Editor, Index);
}

void TParametersGridDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  if (auto* list = qobject_cast<QComboBox*>(Editor)) {
    // Hands over the visible name, not the position, since setData looks the kind up by name.
    Model->setData(Index, list->currentText(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(Editor, Model, Index);
}
