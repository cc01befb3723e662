// Board settings against the board: comparison of the checksums and the transfer of the whole set through the
// SYS_DATA.Command handshake.
//
// Handshake values of SYS_DATA.Command: the PC writes 4 (read request), 1 (write opened), 5 (write closed) and 0
// (release); the board shows 0 when idle and 2 when a requested read may start or a written set has been taken over.
// Every transfer that fails after its first handshake write releases the handshake with one more write of 0, so the
// next transfer does not wait in vain for an idle board, and a write that failed half-way is never closed with 5:
// the board drops the partial set instead of taking it over.
#include "vxControllerSettings.h"

#include "vxControllerSettingsData.h"
#include "vxControllerSettingsLog.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxTargetKyron.h"
#include "vxTimeUtils.h"

#include <string>

namespace {

constexpr int64_t kHandshakeTimeoutMs = 3000;
const char* const kCommandSymbol = "SYS_DATA.Command";

constexpr int8_t kCommandIdle = 0;
constexpr int8_t kCommandWriteOpen = 1;
constexpr int8_t kCommandReady = 2;
constexpr int8_t kCommandReadRequest = 4;
constexpr int8_t kCommandWriteClose = 5;

// Raised inside the transfers; the text only helps when debugging.
struct ETransferFailed {
  const char* Step;
};

void Check(int32_t Code, const char* Step) {
  if (Code != kTkOk) throw ETransferFailed{Step};
}

TKyronArgs Named(const std::string& Name) { return TKyronArgs{TKyronArg(Name)}; }

TKyronArgs Whole(const std::string& Name, int Count) {
  return TKyronArgs{TKyronArg(Name), TKyronArg(int32_t(1)), TKyronArg(int32_t(Count))};
}

void WriteCommand(TTargetKyron& Target, int8_t Value) {
  Check(Target.SetValue(ksyt_Simple, Value, Named(kCommandSymbol)), "command write");
}

// Reads SYS_DATA.Command without pause until it holds the awaited value; fails once 3000 ms have passed.
void WaitForCommand(TTargetKyron& Target, int8_t Awaited) {
  const int64_t deadline = Clock().NowMs() + kHandshakeTimeoutMs;
  for (;;) {
    if (Clock().NowMs() >= deadline) throw ETransferFailed{"handshake time-out"};
    int8_t value = 0;
    Check(Target.GetValue(ksyt_Simple, value, Named(kCommandSymbol)), "command read");
    if (value == Awaited) return;
  }
}

// Best effort: a failure here changes nothing more.
void ReleaseHandshake(TTargetKyron& Target) noexcept {
  try {
    (void)Target.SetValue(ksyt_Simple, kCommandIdle, Named(kCommandSymbol));
  } catch (...) {
    LogCaughtException(lcControllerSettings, Q_FUNC_INFO);
  }
}

std::string ItemSymbol(const TControllerSettingsInfo& Info) {
  const QString& part = Info.Symbol.isEmpty() ? Info.Name : Info.Symbol;
  return "SYS_EDIT." + part.toStdString();
}

template <typename T>
int32_t ReadValueAs(TTargetKyron& Target, const std::string& Symbol) {
  T v{};
  Check(Target.GetValue(ksyt_Simple, v, Named(Symbol)), "item read");
  return static_cast<int32_t>(v);
}

// Reads one item by its board size; false for a size that is not transferred.
bool ReadItem(TTargetKyron& Target, const TControllerSettingsInfo& Info, int32_t& Value) {
  const std::string symbol = ItemSymbol(Info);
  switch (Info.Size.toLatin1()) {
    case 'B': Value = ReadValueAs<int8_t>(Target, symbol); return true;
    case 'W': Value = ReadValueAs<int16_t>(Target, symbol); return true;
    case 'L': Value = ReadValueAs<int32_t>(Target, symbol); return true;
    case 'F': Value = ReadValueAs<bool>(Target, symbol); return true;
    default: return false;
  }
}

void WriteItem(TTargetKyron& Target, const TControllerSettingsInfo& Info) {
  const std::string symbol = ItemSymbol(Info);
  switch (Info.Size.toLatin1()) {
    case 'B':
      Check(Target.SetValue(ksyt_Simple, int8_t(uint8_t(uint32_t(Info.Value) & 0xFFu)), Named(symbol)), "item write");
      break;
    case 'W':
      Check(Target.SetValue(ksyt_Simple, int16_t(uint16_t(uint32_t(Info.Value) & 0xFFFFu)), Named(symbol)),
            "item write");
      break;
    case 'L': Check(Target.SetValue(ksyt_Simple, int32_t(Info.Value), Named(symbol)), "item write"); break;
    case 'F': Check(Target.SetValue(ksyt_Simple, Info.Value != 0, Named(symbol)), "item write"); break;
    default: break;
  }
}

template <typename T>
void ReadArray(TTargetKyron& Target, const char* Name, std::vector<T>& Values) {
  if (Values.empty()) return;
  std::vector<T> read;
  Check(Target.GetValues(ksyt_ArrayRange, read, Whole(Name, int(Values.size()))), "array read");
  if (read.size() != Values.size()) throw ETransferFailed{"array length"};
  Values = std::move(read);
}

template <typename T>
void WriteArray(TTargetKyron& Target, const char* Name, const std::vector<T>& Values) {
  Check(Target.SetValues(ksyt_ArrayRange, Values, Whole(Name, int(Values.size()))), "array write");
}

void ShowLoadError() {
  ShowErrorMessage(_("Error during data LOAD"), _("Press OK button to continue"),
                   _("Unable to access to internal settings."),
                   _("CNC Board don't reply to PC requests. If problem continue try to reboot CNC Board and connect "
                     "again."));
}

void ShowSaveError() {
  ShowErrorMessage(_("Error during settings write"), _("Press OK button to continue"),
                   _("Error during CNC Board settings writting !"),
                   _("CNC Board don't reply to PC requests. If problem continue try to reboot CNC Board and connect "
                     "again."));
}

}  // namespace

TSymbolsState TControllerSettings::CheckSymbolsState(TTargetKyron* TargetKyron) const {
  if (!TargetKyron) return symsNotAvailable;
  try {
    int32_t boardCrc = 0;
    if (TargetKyron->GetValue(ksyt_Simple, boardCrc, TKyronArgs{TKyronArg("SYS_DATA.CrcData")}) != kTkOk)
      return symsNotAvailable;
    return uint32_t(boardCrc) == CRC32() ? symsAligned : symsNotAligned;
  } catch (...) {
    LogCaughtException(lcControllerSettings, Q_FUNC_INFO);
    return symsNotAvailable;
  }
}

bool TControllerSettings::LoadFromTarget(TTargetKyron* TargetKyron, bool SilentMode) {
  bool handshakeStarted = false;
  try {
    if (!TargetKyron) throw ETransferFailed{"no board"};
    TTargetKyron& target = *TargetKyron;
    const int32_t level = target.ApplicationInfo().InterfaceLevel;
    if (level > FVersion || GetControllerSettingsTable(level) == nullptr) throw ETransferFailed{"interface level"};

    WaitForCommand(target, kCommandIdle);
    handshakeStarted = true;
    WriteCommand(target, kCommandReadRequest);
    WaitForCommand(target, kCommandReady);

    TControllerSettings board;
    board.LoadTable(level);
    for (TControllerSettingsInfo& info : board.FInfos) {
      int32_t value = 0;
      if (ReadItem(target, info, value)) info.Value = value;
    }
    ReadArray(target, "SYS_EDIT.AdvancedParameters", board.FAdvancedParameters);
    ReadArray(target, "SYS_EDIT.AUXParameters", board.FAUXParameters);
    ReadArray(target, "SYS_EDIT.PLCParameters", board.FPLCParameters);
    ReadArray(target, "SYS_EDIT.RTCPParameters", board.FRTCPParameters);
    ReadArray(target, "SYS_EDIT.ScanLaserLinearizationPs", board.FScanLaserLinearizationPs);
    ReadArray(target, "SYS_EDIT.ScanLaserLinearizationMs", board.FScanLaserLinearizationMs);

    const QString backupPath = FBackupPath;
    Assign(board);
    FBackupPath = backupPath;

    // The values read stay assigned even when only this release fails.
    WriteCommand(target, kCommandIdle);
    return true;
  } catch (...) {
    LogCaughtException(lcControllerSettings, Q_FUNC_INFO);
    if (handshakeStarted && TargetKyron) ReleaseHandshake(*TargetKyron);
    if (!SilentMode) ShowLoadError();
    return false;
  }
}

bool TControllerSettings::SaveToTarget(TTargetKyron* TargetKyron) const {
  bool handshakeStarted = false;
  try {
    if (!TargetKyron) throw ETransferFailed{"no board"};
    TTargetKyron& target = *TargetKyron;
    if (target.ApplicationInfo().InterfaceLevel != FVersion) throw ETransferFailed{"interface level"};

    WaitForCommand(target, kCommandIdle);
    handshakeStarted = true;
    WriteCommand(target, kCommandWriteOpen);

    for (const TControllerSettingsInfo& info : FInfos) WriteItem(target, info);
    WriteArray(target, "SYS_EDIT.AdvancedParameters", FAdvancedParameters);
    WriteArray(target, "SYS_EDIT.AUXParameters", FAUXParameters);
    WriteArray(target, "SYS_EDIT.PLCParameters", FPLCParameters);
    WriteArray(target, "SYS_EDIT.RTCPParameters", FRTCPParameters);
    WriteArray(target, "SYS_EDIT.ScanLaserLinearizationPs", FScanLaserLinearizationPs);
    WriteArray(target, "SYS_EDIT.ScanLaserLinearizationMs", FScanLaserLinearizationMs);

    WriteCommand(target, kCommandWriteClose);
    WaitForCommand(target, kCommandReady);
    WriteCommand(target, kCommandIdle);
    return true;
  } catch (...) {
    LogCaughtException(lcControllerSettings, Q_FUNC_INFO);
    if (handshakeStarted && TargetKyron) ReleaseHandshake(*TargetKyron);
    ShowSaveError();
    return false;
  }
}
