// The four parameter grids of the board settings editor as table models: every cell is read from the edited settings
// (or the message catalogue for descriptions) when it is shown, and every accepted edit is written there at once.
// Row r of the model is array element r (the grid's header row is the view's header, not a model row).
#pragma once

#include "vxCNCTypes.h"
#include "vxControllerSettingsTypes.h"

#include <QAbstractTableModel>

class TControllerSettings;
class TMessagesManager;

enum TSettingsGridKind { sgk_Advanced, sgk_PLC, sgk_AUX, sgk_RTCP };

class TSettingsGridModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  TSettingsGridModel(TSettingsGridKind Kind, TControllerSettings& Settings, TMessagesManager& Messages,
                     QString Language, QObject* Parent = nullptr);

  TSettingsGridKind Kind() const { return FKind; }
  void SetUnitsMode(TUnitsMode Mode);
  // The RTCP rows: one per described parameter of the current kinematics model.
  void SetRTCPInfos(const TRTCPParameterInfos& Infos);
  // Every cell is read again (after an import or a retranslation).
  void Refresh();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // False when the text is refused (the stored value is unchanged).
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

 private:
  QString DisplayText(int Row, int Column) const;
  QString DescriptionName(int Row) const;
  bool EditableColumn(int Column) const;

  TSettingsGridKind FKind;
  TControllerSettings& FSettings;
  TMessagesManager& FMessages;
  QString FLanguage;  // descriptions are kept per language: the one the window opened in
  TUnitsMode FUnitsMode = unmdMM;
  TRTCPParameterInfos FRTCPInfos;
};

// The value text of the Advanced and PLC grids: three decimals, trailing zeros removed down to one.
QString FormatGridParameter(double Value);
