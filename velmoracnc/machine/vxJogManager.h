// The operator's jog commands (keyboard, jog frame, remote API, operator accessory) turned into the jog values of the
// process image, which the board thread sends to the board after every refresh cycle: one axis moves backward or
// forward while its command is active, continuously or by one step.
//
// Threads: the main thread calls it. Every command is written under the process image's lock, the one the board
// thread takes when it sends the image, so the board never sees half a command.
#pragma once

#include <cstdint>

#include "vxJogManagerTypes.h"

class IMachineSettingsLink;
class IMachineStateLink;

class TJogManager {
 public:
  // The board data and connection state come from State, the jog settings from Settings.
  TJogManager(IMachineStateLink& State, IMachineSettingsLink& Settings);
  TJogManager(const TJogManager&) = delete;
  TJogManager& operator=(const TJogManager&) = delete;

  // Makes JogCommand the only active command; jgcmNone stops jogging.
  void SetCommand(TJogCommand JogCommand);
  // Releases every active command.
  void ClearCommand();

  // The command last applied (at most one).
  TJogCommands JogCommands() const { return FJogCommands; }
  // Continuous jog moves one pulse distance (the program setting) per command.
  bool JogPulseDistanceEnabled() const { return FJogPulseDistanceEnabled; }
  void SetJogPulseDistanceEnabled(bool Value) { FJogPulseDistanceEnabled = Value; }
  // The operator's custom step, in thousandths of the axis unit.
  int32_t JogSpaceCustom() const { return FJogSpaceCustom; }
  void SetJogSpaceCustom(int32_t Value) { FJogSpaceCustom = Value; }
  TJogSpaceMode JogSpaceMode() const { return FJogSpaceMode; }
  void SetJogSpaceMode(TJogSpaceMode Value) { FJogSpaceMode = Value; }

 private:
  // Writes one command's jog values (under the process image's lock).
  void ApplyJogCommand(TJogCommand JogCommand, bool Active);
  // Writes a step distance for the board's jog mode (axis or interpolated jog).
  void ApplyJogSpace(int32_t Distance);

  IMachineStateLink& FState;
  IMachineSettingsLink& FSettings;
  TJogCommands FJogCommands;
  bool FJogPulseDistanceEnabled = false;
  int32_t FJogSpaceCustom = 0;
  TJogSpaceMode FJogSpaceMode = jsmdDisabled;
};
