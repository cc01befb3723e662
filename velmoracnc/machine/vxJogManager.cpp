/*
 * Turns one jog command at a time into the movement flags and distances of the process image.
 * SetCommand first releases the command held in FJogCommands and then applies the new one; both go
 * through ApplyJogCommand, which does its writes under the image's lock. The space mode picks the
 * kind of jog: disabled means continuous movement with an optional pulse distance, and the other
 * modes mean a step that ApplyJogSpace writes for the board's jog mode.
 */
#include "vxJogManager.h"

#include "vxControllerSettings.h"
#include "vxCNCManagerRoles.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineUnits.h"
#include "vxProgramSettings.h"

#include <cmath>

namespace {

// The fixed steps, in thousandths of the axis unit.
constexpr int32_t kJogStepA = 1000;
constexpr int32_t kJogStepB = 100;
constexpr int32_t kJogStepC = 10;
constexpr int32_t kJogStepD = 1;
// Jog modes of the board: a step along one axis, or a step of the interpolated (tool-oriented) jog.
constexpr int32_t kAxisJogMode = 0;
constexpr int32_t kInterpolatedJogMode = 1;
// Step and pulse distances on the rotary axes are divided by this in inch mode (the operator types them in inches,
// stored as millimetres, while the rotary axes count degrees).
constexpr double kMmPerInch = 25.4;

// The process image's lock for the length of a scope.
class TMonitorILocker {
 public:
  explicit TMonitorILocker(TKyronDataMonitor& Monitor) : FMonitor(Monitor) { FMonitor.MonitorILock(); }
  ~TMonitorILocker() { FMonitor.MonitorIUnLock(); }
  TMonitorILocker(const TMonitorILocker&) = delete;
  TMonitorILocker& operator=(const TMonitorILocker&) = delete;

 private:
  TKyronDataMonitor& FMonitor;
};

void ClearInterpolatedDistances(TKyronDataMonitor& m) {
  m.SetJogInterpolatedDistanceMode(0);
  m.SetJogInterpolatedDistanceX(0);
  m.SetJogInterpolatedDistanceY(0);
  m.SetJogInterpolatedDistanceZ(0);
  m.SetJogInterpolatedDistanceA(0);
  m.SetJogInterpolatedDistanceB(0);
  m.SetJogInterpolatedDistanceC(0);
}

}  // namespace

TJogManager::TJogManager(IMachineStateLink& State, IMachineSettingsLink& Settings)
    : FState(State), FSettings(Settings) {}

void TJogManager::SetCommand(TJogCommand JogCommand) {
  if (TKyronDataMonitor* m = FState.KyronDataMonitor(); m != nullptr && FSettings.ProgramSettings() != nullptr)
    m->SetJogSpaceStopMode(FSettings.ProgramSettings()->JogSpaceStopMode);
  ClearCommand();
  if (JogCommand != jgcmNone) ApplyJogCommand(JogCommand, true);
}

void TJogManager::ClearCommand() {
  // The loop relies on the commands from jgcmXBw to jgcmCFw having consecutive values.
  for (int c = jgcmXBw; c <= jgcmCFw; ++c) {
    const auto command = static_cast<TJogCommand>(c);
    if (FJogCommands.Contains(command)) ApplyJogCommand(command, false);
  }
  // ApplyJogCommand records the command even when it releases it, so the set must be emptied here.
  FJogCommands.Clear();
}

void TJogManager::ApplyJogCommand(TJogCommand JogCommand, bool Active) {
  TKyronDataMonitor* monitor = FState.KyronDataMonitor();
  const TProgramSettings* settings = FSettings.ProgramSettings();
  if (monitor == nullptr || settings == nullptr) return;
  TKyronDataMonitor& m = *monitor;
  TMonitorILocker lock(m);

  if (FState.ConnectionState() != cncs_Connected) {
    // Without a board nothing may stay armed for the moment it comes back.
    m.SetJogDistance(0);
    ClearInterpolatedDistances(m);
    m.SetJogPulseDistance(0);
    // All six axes are switched off both ways, whichever command came in; the return then skips
    // recording that command as active.
    for (int32_t axis = 0; axis < 6; ++axis) {
      m.SetJogMovementBw(axis, false);
      m.SetJogMovementFw(axis, false);
    }
    return;
  }

  FJogCommands = TJogCommands::Of(JogCommand);
  const bool rotaryInInch = JogCommandIsRotary(JogCommand) && settings->UnitsMode == unmdINCH;
  if (Active) {
    if (FJogSpaceMode == jsmdDisabled) {
      m.SetJogDistance(0);
      ClearInterpolatedDistances(m);
      int32_t pulse = 0;
      if (FJogPulseDistanceEnabled) {
        // A setting of 2.54 on a rotary axis in inch mode becomes 0.1 before the conversion to
        // thousandths.
        pulse = rotaryInInch ? ThousandthsFromValue(settings->JogPulseDistance / kMmPerInch)
                             : ThousandthsFromValue(settings->JogPulseDistance);
      }
      m.SetJogPulseDistance(pulse);
    } else {
      int32_t d = 0;
      switch (FJogSpaceMode) {
        case jsmdCustom: d = FJogSpaceCustom; break;
        case jsmdStepA: d = kJogStepA; break;
        case jsmdStepB: d = kJogStepB; break;
        case jsmdStepC: d = kJogStepC; break;
        case jsmdStepD: d = kJogStepD; break;
        default: d = 0; break;
      }
      if (JogCommand != jgcmNone && rotaryInInch) {
        // A step of 1000 becomes 39 and 100 becomes 3; 10 truncates to 0 and is raised to 1,
        // because a distance of 0 is what continuous jog writes.
        const auto e = static_cast<int32_t>(std::trunc(d / kMmPerInch));
        ApplyJogSpace(e > 0 ? e : 1);
      } else {
        ApplyJogSpace(d > 0 ? d : 1);
      }
      m.SetJogPulseDistance(0);
      // With this setting a step mode serves one command only: the next one jogs continuously
      // unless the mode is set again.
      if (settings->AutoDisableJogSpaceMode) FJogSpaceMode = jsmdDisabled;
    }
  } else {
    m.SetJogDistance(0);
    m.SetJogPulseDistance(0);
  }

  if (JogCommand == jgcmNone) return;
  const int32_t axis = JogCommandAxisIndex(JogCommand);
  if (JogCommandIsBackward(JogCommand))
    m.SetJogMovementBw(axis, Active);
  else
    m.SetJogMovementFw(axis, Active);
}

// The caller must hold the image's lock and have checked the monitor, which is dereferenced here
// without a test. A board mode of 0 is replaced by the JogModeDefault setting when controller
// settings exist, so that setting can select the interpolated step.
void TJogManager::ApplyJogSpace(int32_t Distance) {
  TKyronDataMonitor& m = *FState.KyronDataMonitor();
  int32_t mode = m.ActiveJogMode();
  if (mode == 0 && FSettings.ControllerSettings() != nullptr)
    mode = FSettings.ControllerSettings()->GetValueByName(QStringView(u"JogModeDefault"));
  if (mode == kAxisJogMode) {
    ClearInterpolatedDistances(m);
    m.SetJogDistance(Distance);
  } else if (mode == kInterpolatedJogMode) {
    m.SetJogInterpolatedDistanceMode(1);
    m.SetJogInterpolatedDistanceX(Distance);
    m.SetJogInterpolatedDistanceY(Distance);
    m.SetJogInterpolatedDistanceZ(Distance);
    m.SetJogInterpolatedDistanceA(Distance);
    m.SetJogInterpolatedDistanceB(Distance);
    m.SetJogInterpolatedDistanceC(Distance);
    // The axis distance is cleared here, just as the axis branch clears the interpolated ones, so
    // a step is armed in one form only.
    m.SetJogDistance(0);
  }
}
