// Types of the jog manager. The jog command itself (TJogCommand, numbered as the remote API carries it) lives in the
// foundation's machine types and the stop mode of a step (TJogSpaceStopMode) in the program settings' types, where the
// layers below already use them.
#pragma once

#include <cstdint>

#include "vxCNCTypes.h"
#include "vxProgramSettingsTypes.h"

// Set of jog commands: bit n = command n.
class TJogCommands {
 public:
  constexpr TJogCommands() = default;
  constexpr bool Contains(TJogCommand Command) const { return (FBits >> Command) & 1u; }
  constexpr void Include(TJogCommand Command) { FBits = static_cast<uint16_t>(FBits | (1u << Command)); }
  constexpr void Clear() { FBits = 0; }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr uint16_t Bits() const { return FBits; }
  // The set holding exactly one command.
  static constexpr TJogCommands Of(TJogCommand Command) {
    TJogCommands c;
    c.Include(Command);
    return c;
  }

 private:
  uint16_t FBits = 0;
};

// Step of a jog command: none (continuous while held), the operator's custom step or one of the four fixed steps.
enum TJogSpaceMode : uint8_t { jsmdDisabled, jsmdCustom, jsmdStepA, jsmdStepB, jsmdStepC, jsmdStepD };

// Axis index 0..5 (X..C) of a command other than jgcmNone.
constexpr int32_t JogCommandAxisIndex(TJogCommand Command) { return (static_cast<int32_t>(Command) - 1) / 2; }
// Odd commands move backward, even ones forward.
constexpr bool JogCommandIsBackward(TJogCommand Command) { return (Command & 1) != 0; }
// Commands 7..12 move the rotary axes A, B, C.
constexpr bool JogCommandIsRotary(TJogCommand Command) { return Command >= jgcmABw; }
