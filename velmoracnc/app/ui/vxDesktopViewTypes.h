// Named codes and tables of the main window: the messages it posts to itself, its page and panel modes, the texts of
// the machine states, board run modes and spindle phases, and the pictures of the machine function buttons.
#pragma once

#include "vxCNCTypes.h"
#include "vxDesktopActionIds.h"

#include <QString>

#include <array>
#include <cstdint>

class TProgramSettings;
class TKyronDataMonitor;

// Deferred work the window posts to itself (queued calls); the numbers are the window message numbers.
enum TDesktopMessage : int32_t {
  dmsg_AutoConnect = 1024,
  dmsg_OpenStartupProject = 1025,
  dmsg_FullScreen = 1026,
  dmsg_ProjectChangedExternallyAsk = 1030,
  dmsg_ProjectChangedExternallyReload = 1031,
};

enum TCenterAreaMode : uint8_t {
  camdMainView,
  camdGCodeEditor,
  camdScanManagement,
  camdPlasmaPlot,
  camdMeasurementCycles,
  camdMachiningReport,
  camdWorkOrderManagement,
};
constexpr int kCenterAreaModeCount = 7;

enum TFeaturesMode : uint8_t { femdWork, femdOverrides };

// Floating panels over the 3D view; TFloatPanels is a set of them (bit n = member n).
enum TFloatPanel : uint8_t {
  flpInfo,
  flpJog,
  flpPlasmaControls,
  flpDynamicOffsets,
  flpSimulatorControls,
  flpMDICommands,
  flpCustomValues,
};
using TFloatPanels = uint32_t;
constexpr TFloatPanels FloatPanelBit(TFloatPanel Panel) { return 1u << Panel; }

// "DISCONNECTED", "SIMULATOR", ... in state order ("SAFETY JOG" for smSafetyIdle); empty outside the states.
QString StateMachineName(int32_t State);
// Name of a board run mode as shown (untranslated): 0 "INIT" .. 5 "ERROR", 255 "UNAVAILABLE", others "UNKNOWN".
QString KyronModeName(int32_t Mode);
// The waiting text of a spindle phase (translated); empty for stopped and running.
QString SpindlePhaseText(TSpindlePhase Phase);

// ---------------------------------------------------------------------------------------------------------------------
// Machine function buttons of the CNC toolbar (pictures of the toolbar list, by key).

enum TFunctionButton : uint8_t {
  fnbt_SpindleCW,
  fnbt_SpindleCCW,
  fnbt_Torch,
  fnbt_THCDisable,
  fnbt_Flood,
  fnbt_Mist,
  fnbt_Aux1,
  fnbt_Aux2,
  fnbt_Aux3,
  fnbt_Aux4,
  fnbt_Aux5,
  fnbt_Aux6,
  fnbt_Aux7,
  fnbt_Aux8,
};
constexpr int kFunctionButtonCount = 14;

struct TFunctionButtonInfo {
  TActionId Id;
  // Pictures in machine mode: on (blinking with OnBlink when that is not nullptr), off, not ready (nullptr: none).
  const char *MachineOn, *MachineOnBlink, *MachineOff, *MachineNotReady;
  // Pictures in the other user modes: on (blinking with OnBlink), off.
  const char *OtherOn, *OtherOnBlink, *OtherOff;
  const char* Disabled;
  // Enabled only in machine mode and outside measure, scan and tool change (spindle, torch, THC, coolant); the AUX
  // outputs follow the user mode only.
  bool StateDependent;
};
extern const std::array<TFunctionButtonInfo, kFunctionButtonCount> kFunctionButtons;

// The settings of a function button: visible, enabled.
bool FunctionButtonVisible(const TProgramSettings& Settings, TFunctionButton Button);
bool FunctionButtonEnabled(const TProgramSettings& Settings, TFunctionButton Button);
// The board's state of the function (spindle, torch, THC disabled, coolant, AUX output).
bool FunctionButtonOn(const TKyronDataMonitor& Monitor, TFunctionButton Button);

// The picture of a function button from its state, the user mode and the blink half.
const char* FunctionButtonPicture(TFunctionButton Button, bool On, bool NotReady, bool MachineMode,
                                  bool BlinkFirstHalf);

// The toolbar's function command of a machine function button (toggled with mode 2).
constexpr uint8_t kFunctionToggleMode = 2;
uint8_t FunctionButtonCode(TFunctionButton Button);

// ---------------------------------------------------------------------------------------------------------------------
// Job buttons of the bottom area (pictures of the commands list, by key).

enum TJobButton : uint8_t { jbbt_Start, jbbt_Stop, jbbt_Pause, jbbt_Continue, jbbt_Resume };
constexpr int kJobButtonCount = 5;

struct TJobButtonInfo {
  const char* Name;  // "StartItemTB", ...
  TActionId Id;      // the Machine menu's command
  TCNCAvailableFeature Feature;
  const char *PictureAvailable, *PictureNotAvailable;
};
extern const std::array<TJobButtonInfo, kJobButtonCount> kJobButtons;
bool JobButtonVisible(const TProgramSettings& Settings, TJobButton Button);

// Alarm and warning reset buttons: pictures blink between the two of each pair.
constexpr const char* kResetAlarmsEnabledPictures[2] = {"alarms_enabled_reset", "alarms_enabled"};
constexpr const char* kResetAlarmsDisabledPictures[2] = {"alarms_disabled_reset", "alarms_disabled"};
constexpr const char* kResetWarningsEnabledPictures[2] = {"warnings_enabled_reset", "warnings_enabled"};
constexpr const char* kResetWarningsDisabledPictures[2] = {"warnings_disabled_reset", "warnings_disabled"};
