/*
 * Serves four kinds of settings table through one Qt table model, the kind being fixed at
 * construction. Cell values are not cached: data() goes through DisplayText, which reads the
 * referenced settings object or message catalogue, so both must outlive the model. Edits arrive in
 * setData, which parses by kind, stores the result and emits dataChanged so that the view reads
 * the row again. Settings changed elsewhere need Refresh to show up, and the RTCP table stays
 * empty until SetRTCPInfos supplies its rows.
 */
#include "vxControllerSettingsGrids.h"

#include "vxControllerSettings.h"
#include "vxGNUGetTextUtils.h"
#include "vxMessagesManager.h"
#include "vxUnitsUtils.h"

#include <QColor>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Output numbers an auxiliary output may be mapped to; anything else is stored as "none".
constexpr int kAUXOutputMax = 128;
constexpr int kRTCPDecimals = 6;
const QColor kReadOnlyCellColour(0xC0, 0xDC, 0xC0);

const char* const kAdvancedHeaders[] = {"Parameter", "Value", "Description"};
const char* const kAUXHeaders[] = {"Pn", "Output Number", "Description"};
const char* const kRTCPHeaders[] = {"Parameter", "Value", "Units", "Description"};

}  // namespace

QString FormatGridParameter(double Value) { return FormatFloatDecimals(Value, 3, 1); }

TSettingsGridModel::TSettingsGridModel(TSettingsGridKind Kind, TControllerSettings& Settings,
                                       TMessagesManager& Messages, QString Language, QObject* Parent)
    : QAbstractTableModel(Parent),
      FKind(Kind),
      FSettings(Settings),
      FMessages(Messages),
      FLanguage(std::move(Language)) {}

// The mode must be stored before the reset, because views read the cells again as soon as the
// reset ends. Only the RTCP value column depends on it.
void TSettingsGridModel::SetUnitsMode(TUnitsMode Mode) {
  FUnitsMode = Mode;
  Refresh();
}

void TSettingsGridModel::SetRTCPInfos(const TRTCPParameterInfos& Infos) {
  beginResetModel();
  FRTCPInfos = Infos;
  endResetModel();
}

void TSettingsGridModel::Refresh() {
  // The empty reset pair changes no data; it makes attached views drop their state, selection and
  // open editors included, and ask for the cells again.
  beginResetModel();
  endResetModel();
}

int TSettingsGridModel::rowCount(const QModelIndex& Parent) const {
  // A valid parent would be a cell, and cells of a flat table have no children.
  if (Parent.isValid()) return 0;
  switch (FKind) {
    case sgk_Advanced: return FSettings.AdvancedParametersCount();
    case sgk_PLC: return FSettings.PLCParametersCount();
    case sgk_AUX: return FSettings.AUXParametersCount();
    case sgk_RTCP: return int(FRTCPInfos.size());
  }
  return 0;
}

int TSettingsGridModel::columnCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  return FKind == sgk_RTCP ? 4 : 3;
}

QString TSettingsGridModel::DescriptionName(int Row) const {
  // Indexed by FKind, so the order must follow TSettingsGridKind. Rows count from 0 and catalogue
  // keys from 1: row 4 of the PLC grid reads "PLC5".
  static const char* const prefixes[] = {"Advanced", "PLC", "AUX", ""};
  return QLatin1String(prefixes[FKind]) + QString::number(Row + 1);
}

bool TSettingsGridModel::EditableColumn(int Column) const {
  return FKind == sgk_RTCP ? Column == 1 : Column == 1 || Column == 2;
}

QString TSettingsGridModel::DisplayText(int Row, int Column) const {
  if (Column == 0) return QString::number(Row + 1);
  switch (FKind) {
    case sgk_Advanced:
    case sgk_PLC: {
      if (Column == 2) return FMessages.GetValue(FLanguage, DescriptionName(Row));
      return FormatGridParameter(FKind == sgk_Advanced ? FSettings.GetAdvancedParameters(Row)
                                                       : FSettings.GetPLCParameters(Row));
    }
    case sgk_AUX: {
      if (Column == 2) return FMessages.GetValue(FLanguage, DescriptionName(Row));
      const int output = FSettings.GetAUXParameters(Row);
      return output == 0 ? _("None") : QString::number(output);
    }
    case sgk_RTCP: {
      // data() has already checked the row against rowCount(), which for this kind is the size of
      // FRTCPInfos, so the index is in range.
      const TRTCPParameterInfo& info = FRTCPInfos[size_t(Row)];
      if (Column == 2) return GetUnitsDataTypeName(info.Units);
      if (Column == 3) return QLatin1Char(' ') + info.Description;
      return FormatUnitsValueEx(FUnitsMode, FSettings.GetRTCPParameters(Row), info.Units, 1, kRTCPDecimals);
    }
  }
  return QString();
}

QVariant TSettingsGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= rowCount()) return QVariant();
  const int row = Index.row();
  const int column = Index.column();
  switch (Role) {
    case Qt::DisplayRole: return DisplayText(row, column);
    case Qt::EditRole:
      // Output 0 is displayed as the word None, which setData could not parse as an integer, so
      // the editor starts from the number itself, "0".
      if (FKind == sgk_AUX && column == 1) return QString::number(FSettings.GetAUXParameters(row));
      return DisplayText(row, column);
    case Qt::TextAlignmentRole: {
      const bool centred = column == 0 || (FKind == sgk_AUX && column == 1) || (FKind == sgk_RTCP && column == 2);
      if (centred) return int(Qt::AlignCenter);
      if (column == 1) return int(Qt::AlignRight | Qt::AlignVCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
      if (FKind == sgk_RTCP && column >= 2) return kReadOnlyCellColour;
      return QVariant();
    default: return QVariant();
  }
}

QVariant TSettingsGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // The section check keeps the array lookups below in bounds: columnCount() is 4 for RTCP and 3
  // otherwise, matching the header arrays.
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section >= columnCount())
    return QVariant();
  switch (FKind) {
    case sgk_AUX: return _(kAUXHeaders[Section]);
    case sgk_RTCP: return _(kRTCPHeaders[Section]);
    default: return _(kAdvancedHeaders[Section]);
  }
}

Qt::ItemFlags TSettingsGridModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled;
  if (EditableColumn(Index.column())) result |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
  return result;
}

bool TSettingsGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Role != Qt::EditRole || !EditableColumn(Index.column()) || Index.row() >= rowCount())
    return false;
  const int row = Index.row();
  const QString text = Value.toString();
  // Descriptions go to the message catalogue, not to the settings, and are taken as typed. In the
  // RTCP grid column 2 holds the units instead.
  if (Index.column() == 2 && FKind != sgk_RTCP) {
    FMessages.SetValue(FLanguage, DescriptionName(row), text);
    emit dataChanged(Index, Index);
    return true;
  }
  switch (FKind) {
    case sgk_Advanced:
    case sgk_PLC: {
      // A plain decimal number with "." (no expression, no units, and never a not-a-number or an infinity).
      bool ok = false;
      const double number = QLocale::c().toDouble(text.trimmed(), &ok);
      // Refusal comes before either setter runs, so " 2.5 " is stored as 2.5 while "2*3" leaves
      // the old value in place.
      if (!ok || !std::isfinite(number)) return false;
      if (FKind == sgk_Advanced)
        FSettings.SetAdvancedParameters(row, number);
      else
        FSettings.SetPLCParameters(row, number);
      break;
    }
    case sgk_AUX: {
      bool ok = false;
      int output = text.trimmed().toInt(&ok);
      if (!ok) return false;
      // A number out of range is accepted as 0, not refused: 128 is kept, while 129 and -1 both
      // become 0 and show as None. This also keeps the value within int16_t.
      if (output < 0 || output > kAUXOutputMax) output = 0;
      FSettings.SetAUXParameters(row, int16_t(output));
      break;
    }
    case sgk_RTCP: {
      // Unbounded: "NAN" leaves the parameter unset. A bad expression shows the parser's box; the cell then shows
      // the stored value again.
      const double none = std::numeric_limits<double>::quiet_NaN();
      double number = 0;
      if (ParseUnitsValueEx(FUnitsMode, text, none, none, FRTCPInfos[size_t(row)].Units, number, -1, true))
        FSettings.SetRTCPParameters(row, number);
      break;
    }
  }
  // The whole row is announced, which also replaces the typed text when an AUX number was turned
  // into 0 or an RTCP expression failed.
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  return true;
}
