// Board enumerations: run-time error, frame-layer connection state, port kind.
#pragma once

#include <cstdint>

// Fixed one-byte codes for a board's run-time error, the state of a connection and the kind of
// port; each value is written out, so reordering names changes no code.
enum TKyronError : uint8_t {
  kyer_None = 0,
  kyer_BusError = 1,
  kyer_ChecksumError = 2,
  kyer_IndexOutOfBound = 3,
  kyer_ProgramOverRange = 4,
  kyer_StepOverRange = 5,
  kyer_DivisionByZero = 6,
  kyer_SyntaxError = 7,
  kyer_WatchDogError = 8,
  kyer_StackError = 9,
  kyer_FlashError = 10,
};

enum TKyronConnectionState : uint8_t {
  kycs_Closed = 0,
  kycs_Connected = 1,
  kycs_Error = 2,
};

enum TKyronConnectionType : uint8_t {
  kyct_Prog = 0,
  kyct_User = 1,
};
