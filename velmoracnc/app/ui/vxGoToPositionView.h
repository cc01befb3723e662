// "Go to Position": the operator ticks axes, types their targets and chooses the coordinate system (machine, active
// work coordinates, or work coordinates related to the scan laser); "Go to" writes the six targets and the axes mask
// to the board, which makes the move. The dialog closes itself when the board connection is lost.
//
// Targets are typed in the display unit. Before the board integers are formed, only the linear axes X, Y and Z are
// converted to millimetres (rotary axes are degrees in every units mode), and each value is taken × 1000 once.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class IMachineMotionLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TOverrideFrame;

enum TPositionMode : uint8_t { pomdProgram, pomdMachine, pomdProgramLaser };
constexpr int kPositionModeCount = 3;

class TGoToPositionView final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 371;
  static constexpr int kAxisCount = 6;
  static constexpr int kRowStep = 37;

  explicit TGoToPositionView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                             IMachineMotionLink& MachineMotion, QWidget* Parent = nullptr);

  // Bit 0 X .. bit 5 C; writing sets the six selections.
  int32_t AxesMask() const;
  void SetAxesMask(int32_t Value);
  TPositionMode Mode() const { return FMode; }
  // 0, 1 or 2; other values are ignored.
  void SetMode(int32_t Value);
  // Axis 1..6: the target in thousandths of the display unit (0 for other numbers); setting ignores other numbers.
  int32_t GetAxisValue(int32_t AxisNumber) const;
  void SetAxisValue(int32_t AxisNumber, int32_t Value);

  // The six board integers that Go to writes (thousandths of millimetres or degrees, machine coordinates).
  std::array<int32_t, kAxisCount> TargetPositions() const;
  // Writes the targets, then the mask, under the board lock; false when a write failed.
  bool WriteTargets();

  // The timer's work: closes with Cancel when the connection is gone, else shows the jog override that applies.
  void UpdateTimerTimer();
  // Reads an edit's text into its axis (a rejected text shows the format error and keeps the value).
  void EditExit(int Axis);

  QRadioButton* ModeButton(TPositionMode Mode) const { return FModeButtons[Mode]; }
  QCheckBox* AxisCheck(int Axis) const { return FRows[size_t(Axis)].Check; }
  QLineEdit* AxisEdit(int Axis) const { return FRows[size_t(Axis)].Edit; }
  QPushButton* GoToButton() const { return FGoToButton; }
  QPushButton* CancelButton() const { return FCancelButton; }
  TOverrideFrame* JogOverrideFrame() const { return FJogOverrideFrame; }
  QTimer* UpdateTimer() const { return FUpdateTimer; }

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  struct TRow {
    QCheckBox* Check = nullptr;
    QLineEdit* Edit = nullptr;
  };
  // Lays the shown rows out and starts the timer; false when nothing can be shown.
  bool PrepareShow();
  void UpdateControls();
  void GoToClick();
  void CloseWithCancel();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineMotionLink& FMachineMotion;
  std::array<bool, kAxisCount> FAxisEnable{};
  std::array<double, kAxisCount> FAxisValue{};
  bool FInUpdate = false;
  TPositionMode FMode = pomdProgram;
  int32_t FScanLaserOffsetX = 0;
  int32_t FScanLaserOffsetY = 0;
  int32_t FScanLaserOffsetZ = 0;
  int32_t FScanLaserMeasureCenter = 0;
  QString FUnitsFormat = QStringLiteral("%.3f");
  // The run was ended already (a second close request is ignored).
  bool FClosing = false;

  QLabel* FTitleLabel = nullptr;
  std::array<QRadioButton*, kPositionModeCount> FModeButtons{};
  QFrame* FTargetPositionsShape = nullptr;
  QLabel* FTargetPositionsLabel = nullptr;
  std::array<TRow, kAxisCount> FRows{};
  QFrame* FOVRShape = nullptr;
  TOverrideFrame* FJogOverrideFrame = nullptr;
  QFrame* FButtonsShape = nullptr;
  QPushButton* FGoToButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  QTimer* FUpdateTimer = nullptr;
};
