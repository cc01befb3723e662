/*
 * Turns codes of the machine, the board and the toolbar buttons into texts, pictures, settings and
 * command codes. Most of the work is done by constant tables indexed directly with an enum value
 * or a state number, so the order of the rows is part of their meaning and has to follow the
 * enums. The two name functions accept out-of-range numbers, while the button functions index
 * without a check and need a real enum member. Nothing here keeps state: settings and monitor are
 * passed in and read anew at each call.
 */
#include "vxDesktopViewTypes.h"

#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxTargetKyron.h"

#include <algorithm>

namespace {

// The index is the state number, so a name inserted in the middle renames the states after it. The
// texts are also the message keys of the translation, which StateMachineName looks up.
constexpr std::array<const char*, 18> kStateNames = {
    "DISCONNECTED", "SIMULATOR",  "INIT",        "INIT FIELDBUS", "ALARM",           "IDLE",
    "HOMING",       "JOG",        "RUN",         "PAUSE",         "LIMIT",           "MEASURE TOOL",
    "SCANNING",     "SAFETY JOG", "CHANGE TOOL", "SAFETY",        "WAIT MAIN POWER", "RETRACT"};

// Index is the run mode, 0 to 5; the unavailable mode lies outside the table and is handled in
// KyronModeName.
constexpr std::array<const char*, 6> kKyronModeNames = {"INIT", "RESET", "READY", "RUN", "STOP", "ERROR"};

// Settings of each function button, in button order: visible, enabled.
struct TFunctionSettings {
  // Member pointers rather than values: the table stays constant and the current setting is read
  // from the object given at the call.
  bool TProgramSettings::*Visible;
  bool TProgramSettings::*Enabled;
};
// Rows follow TFunctionButton. A missing row would still compile and leave null member pointers at
// the end, which must not be dereferenced, so extend the enum, the count and this table together.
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

// Indexed by TJobButton, like kJobButtons below; both need the same order.
constexpr std::array<bool TProgramSettings::*, kJobButtonCount> kJobButtonSettings = {
    &TProgramSettings::StartButtonVisible, &TProgramSettings::StopButtonVisible, &TProgramSettings::PauseButtonVisible,
    &TProgramSettings::ContinueButtonVisible, &TProgramSettings::ResumeButtonVisible};

}  // namespace

// Machine mode: on, its blink partner, off, not ready; other modes: on, blink partner, off; disabled.
const std::array<TFunctionButtonInfo, kFunctionButtonCount> kFunctionButtons = {{
    {TActionId::CNCTSpindleCWAction, "spindle_cw_enabled_2", "spindle_cw_enabled_1", "spindle_cw_enabled_1",
     "spindle_cw_enabled_3", "spindle_cw_enabled_2", "spindle_cw_enabled_1", "spindle_cw_enabled_1",
     "spindle_cw_disabled", true},
    {TActionId::CNCTSpindleCCWAction, "spindle_ccw_enabled_2", "spindle_ccw_enabled_1", "spindle_ccw_enabled_1",
     "spindle_ccw_enabled_3", "spindle_ccw_enabled_2", "spindle_ccw_enabled_1", "spindle_ccw_enabled_1",
     "spindle_ccw_disabled", true},
    {TActionId::CNCTTorchAction, "torch_enabled_3", "torch_enabled_2", "torch_enabled_1", nullptr, "torch_enabled_3",
     "torch_enabled_2", "torch_enabled_1", "torch_disabled", true},
    {TActionId::CNCTTHCDisableAction, "thc_disabled_E03", "thc_disabled_E02", "thc_disabled_E01", nullptr,
     "thc_disabled_E03", "thc_disabled_E02", "thc_disabled_E01", "thc_disabled_D01", true},
    {TActionId::CNCTFloodAction, "flood_enabled_on", nullptr, "flood_enabled_off", nullptr, "flood_disabled_on",
     nullptr, "flood_disabled_off", "flood_disabled_off", true},
    {TActionId::CNCTMistAction, "mist_enabled_on", nullptr, "mist_enabled_off", nullptr, "mist_disabled_on", nullptr,
     "mist_disabled_off", "mist_disabled_off", true},
    {TActionId::CNCTAux1Action, "aux_1_enabled_on", nullptr, "aux_1_enabled_off", nullptr, "aux_1_disabled_on", nullptr,
     "aux_1_disabled_off", "aux_1_disabled_off", false},
    {TActionId::CNCTAux2Action, "aux_2_enabled_on", nullptr, "aux_2_enabled_off", nullptr, "aux_2_disabled_on", nullptr,
     "aux_2_disabled_off", "aux_2_disabled_off", false},
    {TActionId::CNCTAux3Action, "aux_3_enabled_on", nullptr, "aux_3_enabled_off", nullptr, "aux_3_disabled_on", nullptr,
     "aux_3_disabled_off", "aux_3_disabled_off", false},
    {TActionId::CNCTAux4Action, "aux_4_enabled_on", nullptr, "aux_4_enabled_off", nullptr, "aux_4_disabled_on", nullptr,
     "aux_4_disabled_off", "aux_4_disabled_off", false},
    {TActionId::CNCTAux5Action, "aux_5_enabled_on", nullptr, "aux_5_enabled_off", nullptr, "aux_5_disabled_on", nullptr,
     "aux_5_disabled_off", "aux_5_disabled_off", false},
    {TActionId::CNCTAux6Action, "aux_6_enabled_on", nullptr, "aux_6_enabled_off", nullptr, "aux_6_disabled_on", nullptr,
     "aux_6_disabled_off", "aux_6_disabled_off", false},
    {TActionId::CNCTAux7Action, "aux_7_enabled_on", nullptr, "aux_7_enabled_off", nullptr, "aux_7_disabled_on", nullptr,
     "aux_7_disabled_off", "aux_7_disabled_off", false},
    {TActionId::CNCTAux8Action, "aux_8_enabled_on", nullptr, "aux_8_enabled_off", nullptr, "aux_8_disabled_on", nullptr,
     "aux_8_disabled_off", "aux_8_disabled_off", false},
}};

// The row number is the TJobButton value, and each row ties the button to the menu command it
// stands for and to the feature code that goes with it.
const std::array<TJobButtonInfo, kJobButtonCount> kJobButtons = {{
    {"StartItemTB", TActionId::StartAction, cncf_ProgramStart, "start_enabled", "start_disabled"},
    {"StopItemTB", TActionId::StopAction, cncf_ProgramStop, "stop_enabled", "stop_disabled"},
    {"PauseItemTB", TActionId::PauseAction, cncf_ProgramPause, "pause_enabled", "pause_disabled"},
    {"ContinueItemTB", TActionId::ContinueAction, cncf_ProgramContinue, "continue_enabled", "continue_disabled"},
    {"ResumeItemTB", TActionId::ResumeAction, cncf_ProgramResume, "resume_enabled", "resume_disabled"},
}};

// Checks both ends before indexing, so -1 or 18 gives an empty text. The name is translated at
// each call, not when the table is built.
QString StateMachineName(int32_t State) {
  return State >= 0 && State < int32_t(kStateNames.size()) ? _(kStateNames[static_cast<size_t>(State)]) : QString();
}

// A number outside the table still gives a visible text: -1 or 6 reads "UNKNOWN", unlike
// StateMachineName, which returns an empty one.
QString KyronModeName(int32_t Mode) {
  if (Mode >= 0 && Mode < int32_t(kKyronModeNames.size())) return QLatin1String(kKyronModeNames[size_t(Mode)]);
  return Mode == kKyronModeUnavailable ? QStringLiteral("UNAVAILABLE") : QStringLiteral("UNKNOWN");
}

// Both settle phases share one text. The literals are translation keys, so a changed letter here
// loses the translated text until the catalogue has the new key.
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

// Picks the row by button and applies its member pointer to Settings; FunctionButtonEnabled does
// the same with the other column.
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
    // The AUX outputs are counted from 1: fnbt_Aux3 is 8 and fnbt_Aux1 is 6, so 8 - 6 + 1 asks for
    // output 3. A new button placed after the AUX ones would land here too unless it gets its own
    // case.
    default: return Monitor.AuxOutput(Button - fnbt_Aux1 + 1);
  }
}

// Chooses in a fixed order: not ready first, then off, then on with its blink partner. For the
// torch in machine mode and on, the first half gives "torch_enabled_3" and the second
// "torch_enabled_2".
const char* FunctionButtonPicture(TFunctionButton Button, bool On, bool NotReady, bool MachineMode,
                                  bool BlinkFirstHalf) {
  const TFunctionButtonInfo& b = kFunctionButtons[Button];
  // Not ready wins even over a function that is on, but only in machine mode and for buttons with
  // such a picture, which are the two spindle buttons; the others go on to their normal picture.
  if (MachineMode && NotReady && b.MachineNotReady) return b.MachineNotReady;
  const char* on = MachineMode ? b.MachineOn : b.OtherOn;
  const char* blink = MachineMode ? b.MachineOnBlink : b.OtherOnBlink;
  if (!On) return MachineMode ? b.MachineOff : b.OtherOff;
  // Without a blink partner the on picture is returned in both halves, so flood, mist and the AUX
  // outputs show steadily.
  return blink && !BlinkFirstHalf ? blink : on;
}

uint8_t FunctionButtonCode(TFunctionButton Button) {
  // Spindle CW 0, CCW 1, torch 20, THC disable 21, flood 11, mist 10, AUX outputs 40..47 (the CNC manager's codes).
  constexpr std::array<uint8_t, kFunctionButtonCount> codes = {0, 1, 20, 21, 11, 10, 40, 41, 42, 43, 44, 45, 46, 47};
  // The codes do not rise with the button order: flood, index 4, gives 11 and mist, index 5, gives
  // 10.
  return codes[Button];
}

// Button must be one of the five members, as the table is indexed without a check.
bool JobButtonVisible(const TProgramSettings& Settings, TJobButton Button) {
  return Settings.*kJobButtonSettings[Button];
}
