// The state one pass over the main window's actions reads, taken once at its start, so that every family sees the
// same machine: the settings, the board monitor's state, the user mode, the available features, and the window's own
// edit and run state.
#pragma once

#include "vxCNCTypes.h"
#include "vxTargetKyronTypes.h"

#include <cstdint>

class TCNCManager;
class TControllerSettings;
class TKyronDataMonitor;
class TProgramSettings;

struct TDesktopSnapshot {
  const TProgramSettings* Settings = nullptr;
  const TControllerSettings* Board = nullptr;  // nullptr before the machine's board settings are read
  const TKyronDataMonitor* Monitor = nullptr;  // nullptr without a board monitor
  TConnectionState Connection = cncs_Disconnected;
  bool Connected = false;
  TStateMachine State = smDisconnected;  // the monitor's state; smDisconnected without a monitor
  TUserControlMode UserMode = ucmdDisabled;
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
