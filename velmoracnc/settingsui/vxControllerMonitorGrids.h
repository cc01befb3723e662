// The three input and output grids of the board monitor as table models: the last arrays shown (kept by the window's
// refresh tick, which repaints only the columns whose array changed), the feature labels, the descriptions from the
// message catalogue, and the forcing written to the board one element at a time. Row r is input or output r + 1;
// the grid's header row is the view's header, not a model row. The LEDs and the red frames are painted by
// TMonitorGridDelegate from the model's roles.
#pragma once

#include "vxKyronSymbolsTypes.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>

#include <string>

class TMessagesManager;
class TTargetKyronAccess;

enum TMonitorGridKind { mgk_UserInputs, mgk_UserOutputs, mgk_AnalogInputs };

// Forcing codes as the board takes them.
enum TMonitorForcing : int8_t { mfrc_NotForced = 0, mfrc_Low = 1, mfrc_High = 2 };
enum TMonitorAnalogForcing : int8_t { mafr_NotForced = 0, mafr_Forced = 1 };
// Forced analog values in tenths of a percent.
constexpr double kMonitorAnalogForcedMax = 1000.0;
// Attempts of one forcing write.
constexpr int32_t kMonitorForcingRetries = 3;

// Columns of the grids.
enum TMonitorInputsColumn { mic_Nr, mic_Feature, mic_State, mic_Type, mic_Forced, mic_Description };
enum TMonitorOutputsColumn { moc_Nr, moc_Feature, moc_State, moc_Forced, moc_Description };
enum TMonitorAnalogColumn { mac_Nr, mac_Feature, mac_Value, mac_Forced, mac_ForcedValue, mac_Description };

// Roles beyond Qt's: the LED of a state cell (-1 no data, else bit 0 lit, bit 1 red border), the red frame of an
// analog value cell (bool), and the choices of a forcing cell's drop-down (QStringList; EditRole gives the position).
enum TMonitorGridRole { mgr_Led = Qt::UserRole + 1, mgr_Frame, mgr_Choices };
constexpr int kMonitorLedLit = 1, kMonitorLedForced = 2;

struct TMonitorGridTexts {
  QString Disabled, Enabled, Low, High;
};

class TMonitorGridModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  TMonitorGridModel(TMonitorGridKind Kind, QStringList Features, TMessagesManager* Messages, QString Language,
                    TTargetKyronAccess* Access, bool CanForce, TMonitorGridTexts Texts, QObject* Parent = nullptr);

  TMonitorGridKind Kind() const { return FKind; }
  bool CanForce() const { return FCanForce; }
  // Data are present: both digital arrays, or all three analog arrays.
  bool HasData() const;

  // The arrays last shown (empty: no valid data). The setters store without repainting; RepaintColumn tells the
  // view that one column changed.
  const Kyrel_BYTE_DynArray& State() const { return FState; }
  const Kyrel_BYTE_DynArray& Forced() const { return FForced; }
  const Kyrel_DOUBLE_DynArray& Value() const { return FValue; }
  const Kyrel_DOUBLE_DynArray& ForcedValue() const { return FForcedValue; }
  void SetState(Kyrel_BYTE_DynArray Values) { FState = std::move(Values); }
  void SetForced(Kyrel_BYTE_DynArray Values) { FForced = std::move(Values); }
  void SetValue(Kyrel_DOUBLE_DynArray Values) { FValue = std::move(Values); }
  void SetForcedValue(Kyrel_DOUBLE_DynArray Values) { FForcedValue = std::move(Values); }
  void RepaintColumn(int Column);

  // The board symbols written by the forcing cells of this grid.
  const char* ForcedSymbol() const;
  // The catalogue key of row Row's description ("UserInput7", ...).
  QString DescriptionName(int Row) const;
  int DescriptionColumn() const;
  int ForcedColumn() const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // The accepted text of an editor: a forcing choice or value goes to the board, a description to the catalogue.
  // False only when a forcing write failed (it was then reported and the row shows the board's state).
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

 signals:
  // A forcing write that the board did not take after its attempts (symbol, element, value).
  void ForcingFailed(const QString& Symbol, int Number, double Value);

 private:
  QString DisplayText(int Row, int Column) const;
  bool Editable(int Column) const;
  int LedState(int Row) const;
  bool WriteForcing(const char* Symbol, int Number, double Value, bool AsByte);
  void ReadBackRow(int Row);
  QString ForcedText(int8_t Code) const;

  TMonitorGridKind FKind;
  QStringList FFeatures;
  TMessagesManager* FMessages;
  QString FLanguage;
  TTargetKyronAccess* FAccess;
  bool FCanForce;
  TMonitorGridTexts FTexts;
  Kyrel_BYTE_DynArray FState;
  Kyrel_BYTE_DynArray FForced;
  Kyrel_DOUBLE_DynArray FValue;
  Kyrel_DOUBLE_DynArray FForcedValue;
};

// Paints the LED of the state cells and the red frame of forced analog values; edits with a drop-down list for
// forcing cells and a line for the others.
class TMonitorGridDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
};

// The value shown for an analog reading in tenths of a percent: the percentage with exactly two decimals.
QString MonitorAnalogText(double Value);
// A forced value typed in percent: its board value in tenths of a percent, or false for a text that is not a number
// or lies outside 0..100 %.
bool ParseMonitorForcedValue(const QString& Text, double& BoardValue);
