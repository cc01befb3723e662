// The CNC manager's machine functions (spindle, coolant, torch, torch-height control, jog mode, auxiliary outputs),
// overrides, the tool in the spindle, the program positions and the resets of alarms and warnings. Every switch and
// override first recomputes the available features and is refused when its feature is missing.
#include "vxCNCManager.h"

#include "vxCNCManagerPrivate.h"
#include "vxControllerSettings.h"
#include "vxExceptionUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCPositions.h"
#include "vxNGCTools.h"
#include "vxTargetKyronAccess.h"

#include <chrono>
#include <thread>

namespace {

// Modes of ChangeFunctionStateMode.
enum TFunctionMode : uint8_t {
  fmOff = 0,
  fmOn = 1,
  fmToggle = 2,
  fmJogAxis = 3,          // jog mode 0: steps along one axis
  fmJogInterpolated = 4,  // jog mode 1: interpolated steps
  fmJogToggle = 5,
};

enum TFunctionKind : uint8_t { fkSpindle, fkFlag, fkJogMode, fkAux };

struct TMachineFunction {
  uint8_t First;
  uint8_t Last;
  TFunctionKind Kind;
  TCNCAvailableFeature Feature;
  const char* Symbol;
};

const TMachineFunction kMachineFunctions[] = {
    {0, 1, fkSpindle, cncf_CFSM_Spindles, nullptr},  // 0 clockwise, 1 counter-clockwise
    {10, 10, fkFlag, cncf_CFSM_Coolers, "INTFMON.Mist"},
    {11, 11, fkFlag, cncf_CFSM_Coolers, "INTFMON.Flood"},
    {20, 20, fkFlag, cncf_CFSM_Torch, "INTFMON.PlasmaTorch"},
    {21, 21, fkFlag, cncf_CFSM_THCDisabled, "INTFMON.THCDisable"},
    {30, 30, fkJogMode, cncf_CFSM_JogMode, nullptr},
    {40, 71, fkAux, cncf_CFSM_Aux, "INTFMON.AuxOutput"},  // output = function - 39
};
constexpr int32_t kFirstAuxFunction = 40;

const TMachineFunction* FindMachineFunction(uint8_t Function) {
  for (const TMachineFunction& f : kMachineFunctions)
    if (Function >= f.First && Function <= f.Last) return &f;
  return nullptr;
}

bool ModeFitsFunction(TFunctionKind Kind, uint8_t Mode) {
  return Kind == fkJogMode ? Mode >= fmJogAxis && Mode <= fmJogToggle : Mode <= fmToggle;
}

// A reversal passes through both directions off for this long, so that the spindle never gets both at once.
constexpr auto kSpindleReversalPause = std::chrono::milliseconds(50);

// An override: its symbols, the board settings of its range and the features that allow it.
struct TOverrideEntry {
  TCNCOverrideType Type;
  const char* Value;
  const char* Counter;
  const char* Min;
  const char* Max;
  TCNCAvailableFeature Enabled;
  TCNCAvailableFeature Locked;
};

const TOverrideEntry kOverrides[] = {
    {cnot_Jog, "INTFMON.JogOverride", "INTFMON.JogOverrideChangeEvent", "JogOverrideMin", "JogOverrideMax",
     cncf_OverrideJogEnabled, cncf_OverrideJogLocked},
    {cnot_Spindle, "INTFMON.SpindleOverride", "INTFMON.SpindleOverrideChangeEvent", "SpindleOverrideMin",
     "SpindleOverrideMax", cncf_OverrideSpindleEnabled, cncf_OverrideSpindleLocked},
    {cnot_Fast, "INTFMON.FastOverride", "INTFMON.FastOverrideChangeEvent", "FastOverrideMin", "FastOverrideMax",
     cncf_OverrideFastEnabled, cncf_OverrideFastLocked},
    {cnot_Feed, "INTFMON.FeedOverride", "INTFMON.FeedOverrideChangeEvent", "FeedOverrideMin", "FeedOverrideMax",
     cncf_OverrideFeedEnabled, cncf_OverrideFeedLocked},
    {cnot_XForward, "INTFMON.XFwOverride", "INTFMON.XFwOverrideChangeEvent", "XFwOverrideMin", "XFwOverrideMax",
     cncf_OverrideFeedCustom1Enabled, cncf_OverrideFeedCustom1Locked},
    {cnot_XBackward, "INTFMON.XBwOverride", "INTFMON.XBwOverrideChangeEvent", "XBwOverrideMin", "XBwOverrideMax",
     cncf_OverrideFeedCustom2Enabled, cncf_OverrideFeedCustom2Locked},
    {cnot_PlasmaPower, "INTFMON.PlasmaPowerOverride", "INTFMON.PlasmaPowerOverrideChangeEvent",
     "PlasmaPowerOverrideMin", "PlasmaPowerOverrideMax", cncf_OverridePlasmaPowerEnabled,
     cncf_OverridePlasmaPowerLocked},
    {cnot_PlasmaVoltage, "INTFMON.PlasmaVoltageOverride", "INTFMON.PlasmaVoltageOverrideChangeEvent",
     "PlasmaVoltageOverrideMin", "PlasmaVoltageOverrideMax", cncf_OverridePlasmaVoltageEnabled,
     cncf_OverridePlasmaVoltageLocked},
};

const TOverrideEntry* FindOverride(TCNCOverrideType Type) {
  for (const TOverrideEntry& o : kOverrides)
    if (o.Type == Type) return &o;
  return nullptr;
}

// A request of a machine function or an override that is refused: why, once, as a warning.
bool Refused(const QString& Why) {
  qCWarning(lcCNCManager).noquote() << Why;
  return false;
}

// True, with the symbol and the board's result logged, when a board read or write of such a request failed.
bool BoardStepFailed(int32_t Result, const char* Step, const char* Symbol) {
  if (Result == kTkOk) return false;
  qCWarning(lcCNCManager).noquote()
      << QStringLiteral("board %1 of %2 failed with %3").arg(QLatin1String(Step), QLatin1String(Symbol)).arg(Result);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Machine functions.

bool TCNCManager::ChangeFunctionStateMode(uint8_t Function, uint8_t Mode) {
  try {
    const TMachineFunction* f = FindMachineFunction(Function);
    // An unknown function or a mode it does not have is refused before anything reaches the board.
    if (f == nullptr || !ModeFitsFunction(f->Kind, Mode))
      return Refused(QStringLiteral("machine function %1 has no mode %2").arg(Function).arg(Mode));
    if (!GetAndUpdateAvailableFeatures().Contains(f->Feature) || !FTargetKyronAccess)
      return Refused(QStringLiteral("machine function %1 refused: not available now").arg(Function));
    switch (f->Kind) {
      case fkSpindle: return ChangeSpindle(Function, Mode);
      case fkFlag: return ChangeFlag(f->Symbol, Mode);
      case fkJogMode: return ChangeJogMode(Mode);
      case fkAux: return ChangeAuxOutput(Function - kFirstAuxFunction + 1, Mode);
    }
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  return false;
}

bool TCNCManager::ChangeSpindle(uint8_t Function, uint8_t Mode) {
  const bool clockwise = Function == 0;
  const char* own = clockwise ? "INTFMON.SpindleCW" : "INTFMON.SpindleCCW";
  const char* other = clockwise ? "INTFMON.SpindleCCW" : "INTFMON.SpindleCW";
  // The whole sequence, the pause included, holds the board lock: nothing else reaches the board meanwhile.
  TTargetKyronLock board(*FTargetKyronAccess);
  TTargetKyron& t = board.Target();
  bool ownOn = false;
  bool otherOn = false;
  if (BoardStepFailed(t.GetValue(ksyt_Simple, ownOn, {own}), "read", own) ||
      BoardStepFailed(t.GetValue(ksyt_Simple, otherOn, {other}), "read", other))
    return false;
  // The other direction goes off first; when that fails this one is not switched, so both are never on together.
  if (BoardStepFailed(t.SetValue(ksyt_Simple, false, {other}), "write", other)) return false;
  if (otherOn) std::this_thread::sleep_for(kSpindleReversalPause);
  const bool value = Mode == fmOn || (Mode == fmToggle && !ownOn);
  return !BoardStepFailed(t.SetValue(ksyt_Simple, value, {own}), "write", own);
}

bool TCNCManager::ChangeFlag(const char* Symbol, uint8_t Mode) {
  TTargetKyronLock board(*FTargetKyronAccess);
  TTargetKyron& t = board.Target();
  bool value = Mode == fmOn;
  if (Mode == fmToggle) {
    bool current = false;
    if (BoardStepFailed(t.GetValue(ksyt_Simple, current, {Symbol}), "read", Symbol)) return false;
    value = !current;
  }
  return !BoardStepFailed(t.SetValue(ksyt_Simple, value, {Symbol}), "write", Symbol);
}

bool TCNCManager::ChangeAuxOutput(int32_t Output, uint8_t Mode) {
  TTargetKyronLock board(*FTargetKyronAccess);
  TTargetKyron& t = board.Target();
  int8_t value = Mode == fmOn ? 1 : 0;
  if (Mode == fmToggle) {
    int8_t current = 0;
    if (BoardStepFailed(t.GetValue(ksyt_Array, current, {"INTFMON.AuxOutput", Output}), "read", "INTFMON.AuxOutput"))
      return false;
    value = current == 0 ? 1 : 0;
  }
  return !BoardStepFailed(t.SetValue(ksyt_Array, value, {"INTFMON.AuxOutput", Output}), "write", "INTFMON.AuxOutput");
}

bool TCNCManager::ChangeJogMode(uint8_t Mode) {
  // The jog mode travels in the process image with the board thread's next write.
  TKyronDataMonitor& m = *FKyronDataMonitor;
  int8_t value = 0;
  switch (Mode) {
    case fmJogAxis: value = 0; break;
    case fmJogInterpolated: value = 1; break;
    case fmJogToggle: {
      const int8_t active = m.ActiveJogMode();
      if (active != 0 && active != 1)
        return Refused(QStringLiteral("jog mode toggle: the board's mode %1 is neither").arg(active));
      value = active == 0 ? 1 : 0;
      break;
    }
    default: return false;
  }
  m.SetJogMode(value);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Overrides.

bool TCNCManager::SetOverrideValue(TCNCOverrideType OverrideType, int16_t Value) {
  try {
    const TCNCAvailableFeatures features = GetAndUpdateAvailableFeatures();
    const TOverrideEntry* o = FindOverride(OverrideType);
    if (o == nullptr || !FTargetKyronAccess || !FControllerSettings)
      return Refused(QStringLiteral("override %1 refused: unknown or no board").arg(OverrideType));
    if (!features.Contains(o->Enabled) || features.Contains(o->Locked))
      return Refused(QStringLiteral("override %1 refused: disabled or locked").arg(OverrideType));
    const int32_t min = ControllerSettingsValueByName(QLatin1String(o->Min));
    const int32_t max = ControllerSettingsValueByName(QLatin1String(o->Max));
    if (Value < min || Value > max)
      return Refused(
          QStringLiteral("override %1 refused: %2 outside %3 .. %4").arg(OverrideType).arg(Value).arg(min).arg(max));
    // The board takes a new value when it sees the counter change: value first, then the counter.
    TTargetKyronLock board(*FTargetKyronAccess);
    TTargetKyron& t = board.Target();
    int8_t counter = 0;
    if (BoardStepFailed(t.GetValue(ksyt_Simple, counter, {o->Counter}), "read", o->Counter)) return false;
    const auto next = static_cast<int8_t>(static_cast<uint8_t>(counter) + 1);  // 255 wraps to 0
    if (BoardStepFailed(t.SetValue(ksyt_Simple, Value, {o->Value}), "write", o->Value)) return false;
    return !BoardStepFailed(t.SetValue(ksyt_Simple, next, {o->Counter}), "write", o->Counter);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Tool in the spindle.

bool TCNCManager::DefineToolInSpindle(int16_t ToolID, bool EnableG43Compensation) {
  try {
    if (!GetAndUpdateAvailableFeatures().Contains(cncf_DefineToolInSpindle) || !FNGCTools) return false;
    QString text = QStringLiteral("G49\r\n");
    if (ToolID != 0) {
      const int32_t index = FNGCTools->GetToolIndex(ToolID);
      if (index == -1) return false;
      const int32_t id = FNGCTools->GetToolID(index);
      text += QStringLiteral("M61 Q%1").arg(id);
      if (EnableG43Compensation) text += QStringLiteral("\r\nG43 H%1\r\n").arg(id);
    } else {
      text += QStringLiteral("M61 Q0\r\n");
    }
    return ExecuteMDI(text);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Program positions: the positions object with the parameters library saved.

bool TCNCManager::ProgramPositionSet(int32_t AxisID, double Value) {
  return FNGCPositions && FNGCPositions->ProgramPositionSet(AxisID, Value, true);
}

bool TCNCManager::ProgramPositionZero(int32_t AxisID) {
  return FNGCPositions && FNGCPositions->ProgramPositionZero(AxisID, true);
}

bool TCNCManager::ProgramPositionZeroAll() { return FNGCPositions && FNGCPositions->ProgramPositionZeroAll(true); }

bool TCNCManager::SetAllPositions(int32_t Left, int32_t Top) {
  return FNGCPositions && FNGCPositions->SetAllPositions(Left, Top, true);
}

bool TCNCManager::SetPosition(int32_t AxisID, int32_t Left, int32_t Top) {
  return FNGCPositions && FNGCPositions->SetPosition(AxisID, Left, Top, true);
}

// ---------------------------------------------------------------------------------------------------------------------
// Resets: written in any state.

bool TCNCManager::ResetCommand(const char* Symbol, TCNCLogItem Item) {
  bool result = false;
  try {
    result = WriteBoardCommand(Symbol);
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  LogItem(Item, {result});
  return result;
}

bool TCNCManager::ResetAlarms() { return ResetCommand("INTFMON.ResetAlarms", clgi_ResetAlarms); }

bool TCNCManager::ResetAlarmsHistory() { return ResetCommand("INTFMON.ResetAlarmsHistory", clgi_ResetAlarmsHistory); }

bool TCNCManager::ResetWarnings() { return ResetCommand("INTFMON.ResetWarnings", clgi_ResetWarnings); }

bool TCNCManager::ResetWarningsHistory() {
  return ResetCommand("INTFMON.ResetWarningsHistory", clgi_ResetWarningsHistoy);
}
