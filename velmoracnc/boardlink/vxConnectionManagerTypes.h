// Outcome and settings choice of a connect sequence, and the constants by which the sequence accepts a board.
#pragma once

#include <cstdint>
#include <string>

enum TJobState : uint8_t {
  jbstRun = 0,         // sequence running
  jbstDone = 1,        // connected, settings aligned
  jbstAbort = 2,       // the operator chose Abort; disconnected
  jbstError = 3,       // a check or step failed; disconnected
  jbstNeedUpdate = 4,  // connected and aligned, but a newer firmware release lies in the firmware folder
};

// Result of comparing the board settings checksum with the board's.
enum TSymbolsState : uint8_t {
  symsAligned = 0,       // the board's checksum equals the settings'
  symsNotAligned = 1,    // it differs
  symsNotAvailable = 2,  // it could not be read
};

enum TUserAnswer : uint8_t {
  usanUpload = 0,    // copy the settings from the board to the panel
  usanDownload = 1,  // copy the settings from the panel to the board
  usanAbort = 2,     // stop the connection procedure
};

// Run mode the board must be in: application running.
constexpr uint8_t kConnectRequiredMode = 3;
// Interface level of the board application this program speaks.
constexpr int32_t kConnectInterfaceLevel = 14;
// Supported board types: bit (t - 0x48) over the types 0x48 .. 0x57 (0x52 and 0x55).
constexpr int32_t kSupportedBoardTypeFirst = 0x48;
constexpr int32_t kSupportedBoardTypeLast = 0x57;
constexpr uint32_t kSupportedBoardTypesMask = 0x2400;
// Board command attempts while the sequence runs, and afterwards.
constexpr int32_t kConnectAttempts = 3;
constexpr int32_t kNormalAttempts = 1;

inline bool IsSupportedBoardType(int64_t Type) {
  return Type >= kSupportedBoardTypeFirst && Type <= kSupportedBoardTypeLast &&
         ((kSupportedBoardTypesMask >> (Type - kSupportedBoardTypeFirst)) & 1u) != 0;
}

// Board applications of this system (exact, letter case included).
inline bool IsAcceptedApplicationName(const std::string& Name) {
  return Name == "VelmoraCNC-1" || Name == "VelmoraCNC-A";
}
