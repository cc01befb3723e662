// Types of the simulation playback. The sample record TCNCSimulatorAxesInfo and the playback state
// TCNCSimulatorState are shared with the board interface monitor, which serves the current sample during a playback,
// and live in the board link.
#pragma once

#include <cstdint>

#include "vxKyronDataMonitorTypes.h"
#include "vxSysUtils.h"

// Why there is or is not a simulation.
enum TCNCSimulatorDataStatus : uint8_t {
  cses_DisabledByOption = 0,
  cses_DisabledByCompiler = 1,
  cses_Empty = 2,
  cses_HasData = 3,
};

// Direction of a step of the playback.
enum TCNCSimulatorStepState : uint8_t {
  csss_None = 0,
  csss_Backward = 1,
  csss_Forward = 2,
};

using TCNCSimulatorAddBeginEvent = TMethod<void(void* Sender)>;
using TCNCSimulatorAddEndEvent = TMethod<void(void* Sender)>;
using TCNCSimulatorUpdateEvent = TMethod<void(void* Sender, int64_t DataIndex)>;
using TCNCSimulatorUpdatePositionsEvent = TMethod<void(void* Sender, const TCNCSimulatorAxesInfo& AxesInfo)>;
