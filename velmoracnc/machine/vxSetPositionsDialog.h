// The operator's dialog that asks for new program positions, seen from the positions object: what it is shown and
// what it answers. The windowed program supplies the dialog itself (placed on the screen, with the application
// dimmer switched off while it is open); tests supply a scripted one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

// All enabled axes, or one axis.
enum TSetPositionsMode : uint8_t { spmd_AxisAll, spmd_AxisSingle };

struct TSetPositionsDialogData {
  TSetPositionsMode Mode = spmd_AxisAll;
  // Bit 0..5 = X..C: the axes the dialog offers.
  int32_t AxesEnabledMask = 0;
  // Program positions of X..C in the axis unit: the current ones going in, the operator's ones coming back.
  std::array<double, 6> Axes{};
  // Screen position of the dialog, in pixels.
  int32_t Left = 0;
  int32_t Top = 0;
};

// Shows the dialog modally; true when the operator closed it with OK (Axes then hold the new values).
using TSetPositionsDialog = std::function<bool(TSetPositionsDialogData& Data)>;
