/*
 * Turns the board's input and output arrays into table cells and sends edited forcings back to the
 * board. One model class serves all three grids: its kind selects an entry of a static table
 * holding the symbols, row count and column titles. The arrays arrive through the setters and are
 * indexed by row only after HasData has confirmed their lengths. An edit runs from the delegate's
 * editor through setData to WriteForcing, which leaves the stored arrays alone on success and
 * rereads the row on failure. The delegate sees the grids only through the model's roles, so it
 * needs no knowledge of the kind.
 */
#include "vxControllerMonitorGrids.h"

#include "vxControllerMonitorFeatures.h"
#include "vxGNUGetTextUtils.h"
#include "vxMessagesManager.h"
#include "vxTargetKyronAccess.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace {

// Holds what differs between the grids, so that the model's methods can share one path and look
// the difference up by kind.
struct TGridInfo {
  const char* StateSymbol;   // digital state or analog value
  const char* ForcedSymbol;  // forcing codes
  // Null for the digital grids, whose forcing code already carries the level; setData reaches for
  // it only in the analog grid.
  const char* ForcedValueSymbol;
  const char* DescriptionPrefix;
  int Rows;
  // The titles must stand in the order of the column enums, because headerData takes them by
  // position while the other methods compare against the enums.
  std::initializer_list<const char*> Columns;
};

// Indexed directly by the enum value, so the entries must keep the order of TMonitorGridKind. The
// table is static, so the returned reference stays valid after the call.
const TGridInfo& GridInfo(TMonitorGridKind Kind) {
  static const TGridInfo infos[] = {
      {"I_O.DigitalInputsState",
       "I_O.DigitalInputsForcedState",
       nullptr,
       "UserInput",
       kMonitorDigitalCount,
       {"Nr", "Feature", "State", "Type", "Forced", "Description"}},
      {"I_O.DigitalOutputsState",
       "I_O.DigitalOutputsForcedState",
       nullptr,
       "UserOutput",
       kMonitorDigitalCount,
       {"Nr", "Feature", "State", "Forced", "Description"}},
      {"I_O.AnalogInputsValue",
       "I_O.AnalogInputsForced",
       "I_O.AnalogInputsForcedValue",
       "AnalogInput",
       kMonitorAnalogCount,
       {"Nr", "Feature", "Value", "Forced", "Forced Value", "Description"}},
  };
  return infos[Kind];
}

// Addresses a single array element by symbol, one-based number and a length of one. Row 6 of a
// grid goes out as number 7.
TKyronArgs OneElement(const char* Symbol, int Number) {
  return TKyronArgs{TKyronArg(Symbol), TKyronArg(int32_t(Number)), TKyronArg(int32_t(1))};
}

// An array counts as present only at its full length. An empty or shorter one is treated as no
// data, which keeps the row indexing of the callers in range.
template <typename T>
bool Present(const std::vector<T>& Values, int Count) {
  return int(Values.size()) == Count;
}

}  // namespace

// A reading of 523 becomes "52.30". The decimal point does not depend on the user's locale, so
// ParseMonitorForcedValue can read the text back.
QString MonitorAnalogText(double Value) { return QString::number(Value / 10.0, 'f', 2); }

// Reverses MonitorAnalogText: "52.3" becomes 523, while "100.1" gives about 1001, above the limit
// of 1000, and is refused. BoardValue is written only on success.
bool ParseMonitorForcedValue(const QString& Text, double& BoardValue) {
  bool ok = false;
  const double percent = QLocale::c().toDouble(Text.trimmed(), &ok);
  // NaN has to be caught here, because both range comparisons below are false for it and would let
  // it through.
  if (!ok || !std::isfinite(percent)) return false;
  const double value = percent * 10.0;
  if (value < 0.0 || value > kMonitorAnalogForcedMax) return false;
  BoardValue = value;
  return true;
}

// The catalogue and access pointers are kept as given and not deleted by the model, so both
// objects must outlive it. Either may be null; the methods check before use.
TMonitorGridModel::TMonitorGridModel(TMonitorGridKind Kind, QStringList Features, TMessagesManager* Messages,
                                     QString Language, TTargetKyronAccess* Access, bool CanForce,
                                     TMonitorGridTexts Texts, QObject* Parent)
    : QAbstractTableModel(Parent),
      FKind(Kind),
      FFeatures(std::move(Features)),
      FMessages(Messages),
      FLanguage(std::move(Language)),
      FAccess(Access),
      FCanForce(CanForce),
      FTexts(std::move(Texts)) {}

// One missing array is enough to blank the board values of the whole grid and to lock its cells,
// descriptions included.
bool TMonitorGridModel::HasData() const {
  const int rows = GridInfo(FKind).Rows;
  if (FKind == mgk_AnalogInputs) return Present(FValue, rows) && Present(FForced, rows) && Present(FForcedValue, rows);
  return Present(FState, rows) && Present(FForced, rows);
}

void TMonitorGridModel::RepaintColumn(int Column) { emit dataChanged(index(0, Column), index(rowCount() - 1, Column)); }

const char* TMonitorGridModel::ForcedSymbol() const { return GridInfo(FKind).ForcedSymbol; }

QString TMonitorGridModel::DescriptionName(int Row) const {
  return QLatin1String(GridInfo(FKind).DescriptionPrefix) + QString::number(Row + 1);
}

int TMonitorGridModel::DescriptionColumn() const { return columnCount() - 1; }

// The position depends on the grid: column 4 for digital inputs, which have an extra Type column,
// and column 3 for the other two.
int TMonitorGridModel::ForcedColumn() const {
  switch (FKind) {
    case mgk_UserInputs: return mic_Forced;
    case mgk_UserOutputs: return moc_Forced;
    case mgk_AnalogInputs: return mac_Forced;
  }
  return -1;
}

// A valid parent is a cell, and cells of a flat table have no children, so the count there must be
// zero.
int TMonitorGridModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : GridInfo(FKind).Rows; }

int TMonitorGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : int(GridInfo(FKind).Columns.size());
}

QVariant TMonitorGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= columnCount()) return {};
  if (Role == Qt::DisplayRole) return _(GridInfo(FKind).Columns.begin()[Section]);
  if (Role == Qt::FontRole) {
    QFont font = QApplication::font();
    font.setBold(true);
    return font;
  }
  return {};
}

// Code 1 means "forced" for an analog input but "forced low" for a digital signal, so the kind is
// tested first. A code outside the enums gives an empty text.
QString TMonitorGridModel::ForcedText(int8_t Code) const {
  if (FKind == mgk_AnalogInputs) {
    switch (Code) {
      case mafr_NotForced: return FTexts.Disabled;
      case mafr_Forced: return FTexts.Enabled;
      default: return QString();
    }
  }
  switch (Code) {
    case mfrc_NotForced: return FTexts.Disabled;
    case mfrc_Low: return FTexts.Low;
    case mfrc_High: return FTexts.High;
    default: return QString();
  }
}

QString TMonitorGridModel::DisplayText(int Row, int Column) const {
  if (Column == 0) return QString::number(Row + 1);
  if (Column == DescriptionColumn())
    return FMessages ? FMessages->GetValue(FLanguage, DescriptionName(Row)) : QString();
  // value() returns an empty string for a row past the end, so a short feature list leaves blank
  // cells.
  const QString& feature = FFeatures.value(Row);
  const bool data = HasData();
  switch (FKind) {
    case mgk_UserInputs:
      if (Column == mic_Feature) return FeatureEntryName(feature);
      if (Column == mic_Type) return FeatureEntryValue(feature);
      if (Column == mic_Forced && data && FCanForce) return ForcedText(FForced[size_t(Row)]);
      // The state cell ends here without text, since the delegate draws its LED from mgr_Led
      // instead.
      return QString();
    case mgk_UserOutputs:
      if (Column == moc_Feature) return feature;
      if (Column == moc_Forced && data && FCanForce) return ForcedText(FForced[size_t(Row)]);
      return QString();
    case mgk_AnalogInputs:
      if (Column == mac_Feature) return feature;
      if (!data) return QString();
      if (Column == mac_Value) return MonitorAnalogText(FValue[size_t(Row)]);
      if (Column == mac_Forced) return ForcedText(FForced[size_t(Row)]);
      if (Column == mac_ForcedValue && FCanForce) return MonitorAnalogText(FForcedValue[size_t(Row)]);
      return QString();
  }
  return QString();
}

// Packs the LED into the two bits that paint tests. An output reported off but forced high gives 1
// | 2 = 3, lit with a red border. An input reported on but forced low gives 3 as well, because
// forcing does not change the lit bit of an input.
int TMonitorGridModel::LedState(int Row) const {
  if (FKind == mgk_AnalogInputs || !HasData()) return -1;
  const int8_t forced = FForced[size_t(Row)];
  const bool stateOn = FState[size_t(Row)] != 0;
  // A forced output shows the level it is forced to; an input shows what the board reports.
  bool lit = stateOn;
  if (FKind == mgk_UserOutputs && forced == mfrc_Low) lit = false;
  if (FKind == mgk_UserOutputs && forced == mfrc_High) lit = true;
  return (lit ? kMonitorLedLit : 0) | (forced != mfrc_NotForced ? kMonitorLedForced : 0);
}

// Shared by flags and setData, so a write is refused under the same conditions under which the
// view offers no editor.
bool TMonitorGridModel::Editable(int Column) const {
  if (!HasData()) return false;
  if (Column == DescriptionColumn()) return true;
  if (!FCanForce) return false;
  return Column == ForcedColumn() || (FKind == mgk_AnalogInputs && Column == mac_ForcedValue);
}

QVariant TMonitorGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const int row = Index.row(), column = Index.column();
  const bool forcedColumn = column == ForcedColumn();
  const bool forcingBackground = forcedColumn || (FKind == mgk_AnalogInputs && column == mac_ForcedValue);
  switch (Role) {
    case Qt::DisplayRole: return DisplayText(row, column);
    case Qt::EditRole:
      // The raw code is the edit value, because setEditorData uses it as the position in the
      // drop-down list.
      if (forcedColumn) return HasData() ? QVariant(int(FForced[size_t(row)])) : QVariant();
      return DisplayText(row, column);
    case Qt::TextAlignmentRole:
      return int(column == DescriptionColumn() ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    case Qt::BackgroundRole:
      if (!forcingBackground) return {};
      // The button colour marks forcing cells that cannot be edited because forcing is not
      // allowed.
      return QApplication::palette().brush(FCanForce ? QPalette::Base : QPalette::Button);
    case Qt::FontRole:
      if (forcedColumn && HasData()) {
        QFont font = QApplication::font();
        // Both forcing enums use 0 for "not forced", so one test serves every grid.
        const bool notForced = FForced[size_t(row)] == 0;
        font.setItalic(notForced);
        font.setBold(!notForced);
        return font;
      }
      return {};
    case Qt::ForegroundRole:
      if (forcedColumn && HasData() && FForced[size_t(row)] != 0) return QBrush(Qt::red);
      return {};
    // mic_State and moc_State are both 2, so one comparison covers the two digital grids. Column 2
    // of the analog grid is the value, hence the test of the kind. The invalid variant for other
    // cells sends paint down its normal path.
    case mgr_Led: return column == mic_State && FKind != mgk_AnalogInputs ? QVariant(LedState(row)) : QVariant();
    case mgr_Frame:
      return FKind == mgk_AnalogInputs && column == mac_Value && HasData() && FForced[size_t(row)] == mafr_Forced;
    case mgr_Choices:
      if (!forcedColumn) return {};
      if (FKind == mgk_AnalogInputs) return QStringList{FTexts.Disabled, FTexts.Enabled};
      // The order must follow the codes 0, 1 and 2, since the code picks the current entry by
      // position.
      return QStringList{FTexts.Disabled, FTexts.Low, FTexts.High};
    default: return {};
  }
}

Qt::ItemFlags TMonitorGridModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Editable(Index.column())) f |= Qt::ItemIsEditable;
  return f;
}

bool TMonitorGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Role != Qt::EditRole || !Editable(Index.column())) return false;
  const int row = Index.row(), column = Index.column(), number = row + 1;
  const QString text = Value.toString();
  const TGridInfo& info = GridInfo(FKind);
  if (column == DescriptionColumn()) {
    if (FMessages) FMessages->SetValue(FLanguage, DescriptionName(row), text);
    emit dataChanged(Index, Index);
    return true;
  }
  if (column == ForcedColumn()) {
    // Any text other than the choices means "not forced".
    int8_t code = mfrc_NotForced;
    if (FKind == mgk_AnalogInputs) {
      // Choices are recognised by their text, so the texts offered in one list must differ from
      // each other.
      if (text == FTexts.Enabled) code = mafr_Forced;
    } else if (text == FTexts.Low) {
      code = mfrc_Low;
    } else if (text == FTexts.High) {
      code = mfrc_High;
    }
    return WriteForcing(info.ForcedSymbol, number, code, true);
  }
  // The forced value: a text that is not a number, or outside 0..100 %, is dropped without a word.
  double boardValue = 0.0;
  // Nothing is sent or stored for such a text, and the result is true because no board write has
  // failed.
  if (!ParseMonitorForcedValue(text, boardValue)) return true;
  return WriteForcing(info.ForcedValueSymbol, number, boardValue, false);
}

// The grid shows the new forcing when the board's refreshed arrays bring it. A write the board still refuses after
// its attempts is reported, and the row is read back from the board, so that it never shows a forcing the board did
// not take.
bool TMonitorGridModel::WriteForcing(const char* Symbol, int Number, double Value, bool AsByte) {
  bool written = false;
  if (FAccess) {
    const TKyronArgs args = OneElement(Symbol, Number);
    // Value travels as a double for both kinds so that the failure signal has one form; the codes
    // 0 to 2 fit int8_t without loss.
    written = AsByte ? FAccess->WriteValues(Kyrel_BYTE_DynArray{int8_t(Value)}, args, kMonitorForcingRetries)
                     : FAccess->WriteValues(Kyrel_DOUBLE_DynArray{Value}, args, kMonitorForcingRetries);
  }
  if (written) return true;
  // Reached without board access too. ReadBackRow then returns at once and the stored arrays stay
  // as they were.
  emit ForcingFailed(QString::fromLatin1(Symbol), Number, Value);
  ReadBackRow(Number - 1);
  return false;
}

// Overwrites single elements inside the stored arrays, which is why HasData must hold first: the
// arrays have to reach this row.
void TMonitorGridModel::ReadBackRow(int Row) {
  if (!FAccess || !HasData()) return;
  const TGridInfo& info = GridInfo(FKind);
  const int number = Row + 1;
  auto readByte = [&](const char* Symbol, Kyrel_BYTE_DynArray& Into) {
    Kyrel_BYTE_DynArray v;
    // A failed read, or one that brings anything but a single value, leaves the old element in
    // place.
    if (FAccess->ReadValues(v, OneElement(Symbol, number), kMonitorForcingRetries) && v.size() == 1)
      Into[size_t(Row)] = v[0];
  };
  auto readDouble = [&](const char* Symbol, Kyrel_DOUBLE_DynArray& Into) {
    Kyrel_DOUBLE_DynArray v;
    if (FAccess->ReadValues(v, OneElement(Symbol, number), kMonitorForcingRetries) && v.size() == 1)
      Into[size_t(Row)] = v[0];
  };
  readByte(info.ForcedSymbol, FForced);
  if (FKind == mgk_AnalogInputs) {
    readDouble(info.StateSymbol, FValue);
    readDouble(info.ForcedValueSymbol, FForcedValue);
  } else {
    readByte(info.StateSymbol, FState);
  }
  // The whole row is repainted, because the texts, font, LED and frame of several cells depend on
  // the elements just read.
  emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
}

void TMonitorGridDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                 const QModelIndex& Index) const {
  const QVariant led = Index.data(mgr_Led);
  if (led.isValid()) {
    QStyleOptionViewItem background(Option);
    initStyleOption(&background, Index);
    background.text.clear();
    // The style draws the item without text first, so that selection and background still show
    // around the LED.
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, Painter, background.widget);
    const int state = led.toInt();
    // The -1 for "no data" is still a valid variant, so such a cell gets this far and keeps only
    // its background.
    if (state < 0) return;
    const QPalette& palette = Option.palette;
    const QRect r = Option.rect.adjusted(4, 3, -5, -4);
    Painter->save();
    Painter->setPen(QPen((state & kMonitorLedForced) ? QColor(Qt::red) : palette.color(QPalette::Dark), 1));
    Painter->setBrush((state & kMonitorLedLit) ? QColor(0x00, 0xFF, 0x00) : palette.color(QPalette::Button));
    Painter->drawRect(r);
    Painter->restore();
    return;
  }
  QStyledItemDelegate::paint(Painter, Option, Index);
  // The frame comes after the base painting, which would otherwise draw the cell's background over
  // it.
  if (Index.data(mgr_Frame).toBool()) {
    Painter->save();
    Painter->setPen(QPen(Qt::red, 1));
    Painter->setBrush(Qt::NoBrush);
    Painter->drawRect(Option.rect.adjusted(4, 2, -5, -4));
    Painter->restore();
  }
}

QWidget* TMonitorGridDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                            const QModelIndex& Index) const {
  // Valid choices identify a forcing cell. Whether it may be edited at all is decided by the
  // model's flags.
  if (Index.data(mgr_Choices).isValid()) {
    auto* combo = new QComboBox(Parent);
    combo->setObjectName(QStringLiteral("ForcingEditor"));
    // A choice commits at once, as leaving the list does.
    connect(combo, &QComboBox::activated, this, [this, combo]() {
      // The commit must precede the close, while the editor still holds the chosen text. The
      // activated signal follows a user's pick and not setCurrentIndex, so filling the list writes
      // nothing to the board. The casts are needed because createEditor is const and the signals
      // are not.
      emit const_cast<TMonitorGridDelegate*>(this)->commitData(combo);
      emit const_cast<TMonitorGridDelegate*>(this)->closeEditor(combo);
    });
    return combo;
  }
  return QStyledItemDelegate::createEditor(Parent, Option, Index);
}

void TMonitorGridDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  if (auto* combo = qobject_cast<QComboBox*>(Editor)) {
    // Cleared first, so that filling the same editor again does not double the entries.
    combo->clear();
    combo->addItems(Index.data(mgr_Choices).toStringList());
    combo->setCurrentIndex(Index.data(Qt::EditRole).toInt());
    return;
  }
  QStyledItemDelegate::setEditorData(Editor, Index);
}

void TMonitorGridDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  if (auto* combo = qobject_cast<QComboBox*>(Editor)) {
    // Passes the text rather than the position, because setData compares texts to find the code.
    Model->setData(Index, combo->currentText(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(Editor, Model, Index);
}
