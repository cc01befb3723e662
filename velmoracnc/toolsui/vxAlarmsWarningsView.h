// The window in which the operator reads the board's alarms and warnings and clears them: four pages (current alarms,
// alarm history, current warnings, warning history), one shown at a time, refreshed every 50 ms from the alarms and
// warnings manager's copy and repainted only when the copy changed; RESET asks the board to clear the page's list.
// Main thread only.
#pragma once

#include "vxCNCTypes.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class IMachineAlarmsLink;
class TAlarmsWarningsModel;

enum TAlarmsWarningsMode : int32_t {
  awmd_AlarmsCurrent = 0,
  awmd_AlarmsHistory,
  awmd_WarningsCurrent,
  awmd_WarningsHistory,
  awmd_Count
};

// The description column's text: a leading "[...]" tag is cut off and the rest trimmed; always one blank in front.
QString AlarmWarningDescriptionText(const QString& Text);
// The code column: prefix and at least four digits.
QString AlarmWarningCodeText(const QString& Prefix, int32_t Code);

class TAlarmsWarningsView final : public QDialog {
  Q_OBJECT
 public:
  explicit TAlarmsWarningsView(IMachineAlarmsLink& MachineAlarms, QWidget* Parent = nullptr);
  ~TAlarmsWarningsView() override;

  TAlarmsWarningsMode Mode() const { return FMode; }
  // Values outside 0 to 3 are ignored.
  void SetMode(int32_t Value);
  QString CodePrefix() const { return FCodePrefix; }
  QString Title() const;
  // The list shown, and how often the grid was repainted because it changed.
  const std::vector<TAlarmWarningInfo>& Infos() const { return FAlarmWarningInfoArray; }
  int Repaints() const { return FRepaints; }
  QTableView* Grid() const { return FMessagesGrid; }
  QToolButton* ModeButton(TAlarmsWarningsMode Mode) const { return FModeButtons[size_t(Mode)]; }
  QPushButton* ResetButton() const { return FResetButton; }

  // The 50 ms refresh.
  void UpdateTimerTimer();

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  void ApplyStyles();
  void ResetButtonClick();

  IMachineAlarmsLink& FMachineAlarms;
  TAlarmsWarningsMode FMode = awmd_AlarmsCurrent;
  QString FCodePrefix;
  std::vector<TAlarmWarningInfo> FAlarmWarningInfoArray;
  int FRepaints = 0;
  QWidget* FTitleBorderLine = nullptr;
  QLabel* FTitleLabel = nullptr;
  QTableView* FMessagesGrid = nullptr;
  TAlarmsWarningsModel* FModel = nullptr;
  std::array<QToolButton*, awmd_Count> FModeButtons{};
  QPushButton *FResetButton = nullptr, *FExitButton = nullptr;
  QTimer FUpdateTimer;
};
