// The state the main window reads, taken once at the start of each refresh and of each pass over its actions, so that
// every step and every family sees the same machine: the settings, the board monitor's state, the user mode, the
// available features, the axes, and the window's own edit and run state.
#pragma once

#include "vxCNCTypes.h"
#include "vxTargetKyronTypes.h"

#include <array>
#include <cstdint>

class TCNCManager;
class TControllerSettings;
class TKyronDataMonitor;
class TProgramSettings;

struct TDesktopSnapshot {
  const TProgramSettings* Settings = nullptr;
  const TControllerSettings* Board = nullptr;  // nullptr before the machine's board settings are read
  TKyronDataMonitor* Monitor = nullptr;        // nullptr without a board monitor
  TConnectionState Connection = cncs_Disconnected;
  bool Connected = false;
  bool BlockAValid = false;              // connected and block A holds valid data
  TStateMachine State = smDisconnected;  // the monitor's state; smDisconnected without a monitor
  TUserControlMode UserMode = ucmdDisabled;
  bool MachineMode = false;
  bool BlinkFirstHalf = true;  // the half of the blink cycle that blinking pictures and texts show now
  // The axes shown in the positions, by the board's axis types (index 0..5 = X..C), and as a mask.
  std::array<bool, 6> AxisEnabled{};
  int32_t AxesMask = 0;
  TCNCAvailableFeatures Features;
  bool Compiling = false;
  // The window's own state, as its last refresh left it.
  bool InRun = false;  // a program runs: the editor is disabled
  bool CanEdit = false;
  bool CanPlasmaControls = false;
  int32_t LastExecutedLine = 0;
};

// The manager's part of a snapshot; the window adds its own.
TDesktopSnapshot TakeManagerSnapshot(TCNCManager& Manager);
