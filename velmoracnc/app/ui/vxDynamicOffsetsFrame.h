// The floating dynamic offsets panel: per axis X, Y, Z the offset the board adds to the position it drives, and "+",
// "-" and "Reset" buttons that request a new offset by a direct write of the board array
// "INTFMON.RequestedDynamicOffsets" (element 1, 2, 3). Each request starts from the offset the board reports, not from
// the last request; the display follows what the board reports.
#pragma once

#include "vxDesktopComponents.h"

#include <QWidget>

#include <array>

class IMachineSettingsLink;
class IMachineStateLink;
class QLabel;
class QPushButton;

enum TDynamicOffsetButton { dobPlus, dobMinus, dobReset };

class TDynamicOffsetsFrame final : public QWidget, public IDesktopFrame {
 public:
  static constexpr int kWidth = 338;
  static constexpr int kHeight = 127;
  static constexpr int32_t kWriteRetries = 3;

  TDynamicOffsetsFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateProperties() override;
  void UpdateObjects() override;

  // Axis 0..2 (X..Z).
  QLabel* OffsetLabel(int Axis) const { return FRows[size_t(Axis)].Offset; }
  QLabel* LetterLabel(int Axis) const { return FRows[size_t(Axis)].Letter; }
  QPushButton* Button(int Axis, TDynamicOffsetButton Button) const { return FRows[size_t(Axis)].Buttons[Button]; }
  void ButtonClick(int Axis, TDynamicOffsetButton Button);

 private:
  struct TRow {
    QLabel* Letter = nullptr;
    QLabel* Offset = nullptr;
    std::array<QPushButton*, 3> Buttons{};
  };
  void ShowRow(int Axis, bool Enabled, int32_t Offset);

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  std::array<TRow, 3> FRows;
  bool FInUpdate = false;
};
