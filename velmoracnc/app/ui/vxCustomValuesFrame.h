// The floating custom values panel: up to three numbers that the machine builder's board program uses (a thickness, a
// count, a speed), each with a description, a unit and decimals. A click on a value opens an edit over it; Enter (or
// leaving the edit) puts the typed value into the process image for the board, Escape, five seconds without a key or
// a lost connection close it without sending anything. The values shown are those the board reports back.
#pragma once

#include "vxDesktopComponents.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class IMachineSettingsLink;
class IMachineStateLink;
class QLabel;
class QLineEdit;

class TCustomValuesFrame final : public QWidget, public IDesktopFrame {
 public:
  static constexpr int kWidth = 338;
  static constexpr int kHeight = 127;
  // An edit without a key for this long is cancelled (on the program clock).
  static constexpr int64_t kEditTimeoutMs = 5000;

  TCustomValuesFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateProperties() override;
  void UpdateObjects() override;

  // Value n 1..3.
  QLabel* ValueLabel(int N) const { return FRows[size_t(N - 1)].Value; }
  QLabel* DescriptionLabel(int N) const { return FRows[size_t(N - 1)].Description; }
  QLabel* UnitLabel(int N) const { return FRows[size_t(N - 1)].Unit; }
  QLineEdit* CustomValueEdit() const { return FEdit; }
  // 0: no edit; else the value being edited.
  int InEdit() const { return FInEdit; }

  void CustomValueClick(int N);
  // The edit timer's tick: cancels the edit once the program clock passed its deadline.
  void EditTimerTimer();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  struct TRow {
    QLabel* Description = nullptr;
    QLabel* Value = nullptr;
    QLabel* Unit = nullptr;
  };
  void RestartEditTimer();
  void Commit();
  void Cancel();
  int32_t Decimals(int N) const;

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  std::array<TRow, 3> FRows;
  QLineEdit* FEdit = nullptr;
  QTimer FEditTimer;
  int64_t FEditDeadline = 0;
  int FInEdit = 0;
  bool FInUpdate = false;
};
