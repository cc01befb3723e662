// The overrides panel of the main window: the eight override frames stacked in type order, the hidden ones taken out
// of the stack, refreshed from the board state on every tick.
#pragma once

#include "vxDesktopComponents.h"

#include <QWidget>

#include <array>

class IMachineMotionLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TGradientArea;
class TOverrideFrame;

class TFeatureOverridesFrame final : public QWidget, public IFeatureOverridesFrame {
 public:
  static constexpr int kOverrideCount = 8;

  TFeatureOverridesFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                         IMachineMotionLink& MachineMotion, QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateObjects() override;
  // Bit n shows the frame of override type n.
  void SetOverridesVisibility(int32_t Mask) override;

  TOverrideFrame* Override(TCNCOverrideType Type) const { return FFrames[size_t(Type)]; }
  TGradientArea* Separator(int Index) const { return FSeparators[size_t(Index)]; }

 private:
  void Refresh();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineMotionLink& FMachineMotion;
  std::array<TOverrideFrame*, kOverrideCount> FFrames{};
  std::array<TGradientArea*, kOverrideCount - 1> FSeparators{};
  // No frame is shown until the window sets the visibility.
  int32_t FOverridesVisibility = 0;
};
