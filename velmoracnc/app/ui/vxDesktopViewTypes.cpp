#include "vxDesktopViewTypes.h"

#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxTargetKyron.h"

#include <algorithm>

namespace {

constexpr std::array<const char*, 18> kStateNames = {
    "DISCONNECTED", "SIMULATOR",  "INIT",        "INIT FIELDBUS", "ALARM",           "IDLE",
    "HOMING",       "JOG",        "RUN",         "PAUSE",         "LIMIT",           "MEASURE TOOL",
    "SCANNING",     "SAFETY JOG", "CHANGE TOOL", "SAFETY",        "WAIT MAIN POWER", "RETRACT"};

constexpr std::array<const char*, 6> kKyronModeNames = {"INIT", "RESET", "READY", "RUN", "STOP", "ERROR"};

// Settings of each function button, in button order: visible, enabled.
struct TFunctionSettings {
  bool TProgramSettings::*Visible;
  bool TProgramSettings::*Enabled;
};
constexpr std::array<TFunctionSettings, kFunctionButtonCount> kFunctionSettings = {{
    {&TProgramSettings::SpindleCWVisible, &TProgramSettings::SpindleCWEnabled},
    {&TProgramSettings::SpindleCCWVisible, &TProgramSettings::SpindleCCWEnabled},
    {&TProgramSettings::TorchVisible, &TProgramSettings::TorchEnabled},
    {&TProgramSettings::THCDisableVisible, &TProgramSettings::THCDisableEnabled},
    {&TProgramSettings::FloodVisible, &TProgramSettings::FloodEnabled},
    {&TProgramSettings::MistVisible, &TProgramSettings::MistEnabled},
    {&TProgramSettings::Aux1Visible, &TProgramSettings::Aux1Enabled},
    {&TProgramSettings::Aux2Visible, &TProgramSettings::Aux2Enabled},
    {&TProgramSettings::Aux3Visible, &TProgramSettings::Aux3Enabled},
    {&TProgramSettings::Aux4Visible, &TProgramSettings::Aux4Enabled},
    {&TProgramSettings::Aux5Visible, &TProgramSettings::Aux5Enabled},
    {&TProgramSettings::Aux6Visible, &TProgramSettings::Aux6Enabled},
    {&TProgramSettings::Aux7Visible, &TProgramSettings::Aux7Enabled},
    {&TProgramSettings::Aux8Visible, &TProgramSettings::Aux8Enabled},
}};

constexpr std::array<bool TProgramSettings::*, kJobButtonCount> kJobButtonSettings = {
    &TProgramSettings::StartButtonVisible, &TProgramSettings::StopButtonVisible, &TProgramSettings::PauseButtonVisible,
    &TProgramSettings::ContinueButtonVisible, &TProgramSettings::ResumeButtonVisible};

}  // namespace

// Machine mode: on, its blink partner, off, not ready; other modes: on, blink partner, off; disabled.
const std::array<TFunctionButtonInfo, kFunctionButtonCount> kFunctionButtons = {{
    {"CNCTSpindleCWAction", 9, 8, 8, 10, 9, 8, 8, 7, true},
    {"CNCTSpindleCCWAction", 13, 12, 12, 14, 13, 12, 12, 11, true},
    {"CNCTTorchAction", 70, 69, 68, -1, 70, 69, 68, 67, true},
    {"CNCTTHCDisableAction", 92, 91, 90, -1, 92, 91, 90, 89, true},
    {"CNCTFloodAction", 18, -1, 17, -1, 16, -1, 15, 15, true},
    {"CNCTMistAction", 22, -1, 21, -1, 20, -1, 19, 19, true},
    {"CNCTAux1Action", 28, -1, 27, -1, 26, -1, 25, 25, false},
    {"CNCTAux2Action", 32, -1, 31, -1, 30, -1, 29, 29, false},
    {"CNCTAux3Action", 36, -1, 35, -1, 34, -1, 33, 33, false},
    {"CNCTAux4Action", 40, -1, 39, -1, 38, -1, 37, 37, false},
    {"CNCTAux5Action", 141, -1, 140, -1, 139, -1, 138, 138, false},
    {"CNCTAux6Action", 145, -1, 144, -1, 143, -1, 142, 142, false},
    {"CNCTAux7Action", 149, -1, 148, -1, 147, -1, 146, 146, false},
    {"CNCTAux8Action", 153, -1, 152, -1, 151, -1, 150, 150, false},
}};

const std::array<TJobButtonInfo, kJobButtonCount> kJobButtons = {{
    {"StartItemTB", "StartAction", cncf_ProgramStart, 1, 0},
    {"StopItemTB", "StopAction", cncf_ProgramStop, 5, 4},
    {"PauseItemTB", "PauseAction", cncf_ProgramPause, 3, 2},
    {"ContinueItemTB", "ContinueAction", cncf_ProgramContinue, 7, 6},
    {"ResumeItemTB", "ResumeAction", cncf_ProgramResume, 8, 17},
}};

QString StateMachineName(int32_t State) {
  return State >= 0 && State < int32_t(kStateNames.size()) ? _(kStateNames[static_cast<size_t>(State)]) : QString();
}

QString KyronModeName(int32_t Mode) {
  if (Mode >= 0 && Mode < int32_t(kKyronModeNames.size())) return QLatin1String(kKyronModeNames[size_t(Mode)]);
  return Mode == kKyronModeUnavailable ? QStringLiteral("UNAVAILABLE") : QStringLiteral("UNKNOWN");
}

QString SpindlePhaseText(TSpindlePhase Phase) {
  switch (Phase) {
    case spphRunningWaitSettle:
    case spphStoppingWaitSettle: return _("Wait for 'Spindle Seattle Time'");
    case spphRunninWaitAtSpeed: return _("Wait for 'At Speed Input'");
    case spphStoppingWaitZeroSpeed: return _("Wait for 'Zero Speed Input'");
    case spphStopped:
    case spphRunning: break;
  }
  return QString();
}

bool FunctionButtonVisible(const TProgramSettings& Settings, TFunctionButton Button) {
  return Settings.*kFunctionSettings[Button].Visible;
}

bool FunctionButtonEnabled(const TProgramSettings& Settings, TFunctionButton Button) {
  return Settings.*kFunctionSettings[Button].Enabled;
}

bool FunctionButtonOn(const TKyronDataMonitor& Monitor, TFunctionButton Button) {
  switch (Button) {
    case fnbt_SpindleCW: return Monitor.SpindleCW();
    case fnbt_SpindleCCW: return Monitor.SpindleCCW();
    case fnbt_Torch: return Monitor.PlasmaTorch();
    case fnbt_THCDisable: return Monitor.THCControlDisabledState();
    case fnbt_Flood: return Monitor.Flood();
    case fnbt_Mist: return Monitor.Mist();
    default: return Monitor.AuxOutput(Button - fnbt_Aux1 + 1);
  }
}

int32_t FunctionButtonImage(TFunctionButton Button, bool On, bool NotReady, bool MachineMode, bool BlinkFirstHalf) {
  const TFunctionButtonInfo& b = kFunctionButtons[Button];
  if (MachineMode && NotReady && b.MachineNotReady >= 0) return b.MachineNotReady;
  const int32_t on = MachineMode ? b.MachineOn : b.OtherOn;
  const int32_t blink = MachineMode ? b.MachineOnBlink : b.OtherOnBlink;
  if (!On) return MachineMode ? b.MachineOff : b.OtherOff;
  return blink >= 0 && !BlinkFirstHalf ? blink : on;
}

uint8_t FunctionButtonCode(TFunctionButton Button) {
  // Spindle CW 0, CCW 1, torch 20, THC disable 21, flood 11, mist 10, AUX outputs 40..47 (the CNC manager's codes).
  constexpr std::array<uint8_t, kFunctionButtonCount> codes = {0, 1, 20, 21, 11, 10, 40, 41, 42, 43, 44, 45, 46, 47};
  return codes[Button];
}

bool JobButtonVisible(const TProgramSettings& Settings, TJobButton Button) {
  return Settings.*kJobButtonSettings[Button];
}
