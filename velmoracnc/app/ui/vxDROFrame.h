// The position column of the main window: one row per shown axis X, Y, Z, A, B, C with its letter and its program or
// machine position, packed from the top, refreshed on every tick of the window's timer.
#pragma once

#include "vxDesktopComponents.h"

#include <QWidget>

#include <array>

class IMachineSettingsLink;
class IMachineStateLink;
class QLabel;
class TGradientArea;

class TDROFrame final : public QWidget, public IDROFrame {
 public:
  static constexpr int kWidth = 182;
  static constexpr int kHeight = 208;
  static constexpr int kRowPitch = 35;

  TDROFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateObjects(TCoordinatesMode Mode) override;

  // The rows by axis index 0..5 (X..C), and the five separators.
  QLabel* PositionLabel(int Axis) const { return FPosition[size_t(Axis)]; }
  QLabel* LetterLabel(int Axis) const { return FLetter[size_t(Axis)]; }
  TGradientArea* Separator(int Index) const { return FSeparator[size_t(Index)]; }

 private:
  void ShowDisabled(const std::array<bool, 6>& Shown);

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  TCoordinatesMode FCoordinatesMode = comdProgram;
  std::array<QLabel*, 6> FPosition{};
  std::array<QLabel*, 6> FLetter{};
  std::array<TGradientArea*, 5> FSeparator{};
};
