// The available-features set: which operations the machine allows right now, from the board state, the connection,
// the axes settings, the board's own feature bits, the compile and file activity, the user control mode and the
// simulator. The set starts empty and every rule only adds members, so the order of the rules does not matter.
#include "vxCNCManager.h"

#include "vxCNCManagerPrivate.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"

#include <exception>
#include <initializer_list>

namespace {

// The members of one axis (index 0..5 = X..C) in each per-axis family.
struct TAxisFeatureMembers {
  TCNCAvailableFeature AxesEnabled;
  TCNCAvailableFeature AvailableHoming;
  TCNCAvailableFeature ExecuteHoming;
  TCNCAvailableFeature ExecuteJog;
  TCNCAvailableFeature SetProgramPosition;
};

// Row order must follow the axis bits, because ComputeAvailableFeatures uses the same index for
// the row and for the mask bit.
const TAxisFeatureMembers kAxisFeatureMembers[] = {
    {cncf_AxesEnabledX, cncf_AvailableHomingX, cncf_ExecuteHomingX, cncf_ExecuteJogX, cncf_SetProgramPositionX},
    {cncf_AxesEnabledY, cncf_AvailableHomingY, cncf_ExecuteHomingY, cncf_ExecuteJogY, cncf_SetProgramPositionY},
    {cncf_AxesEnabledZ, cncf_AvailableHomingZ, cncf_ExecuteHomingZ, cncf_ExecuteJogZ, cncf_SetProgramPositionZ},
    {cncf_AxesEnabledA, cncf_AvailableHomingA, cncf_ExecuteHomingA, cncf_ExecuteJogA, cncf_SetProgramPositionA},
    {cncf_AxesEnabledB, cncf_AvailableHomingB, cncf_ExecuteHomingB, cncf_ExecuteJogB, cncf_SetProgramPositionB},
    {cncf_AxesEnabledC, cncf_AvailableHomingC, cncf_ExecuteHomingC, cncf_ExecuteJogC, cncf_SetProgramPositionC},
};

// An override that the board settings enable, with the members it gives.
struct TOverrideFeatureMembers {
  // Name of the board setting whose value IsOverrideControlModeActive judges.
  const char* ControlModeSetting;
  TCNCAvailableFeature Enabled;
};

const TOverrideFeatureMembers kOverrideFeatureMembers[] = {
    {"FastOverrideControlMode", cncf_OverrideFastEnabled},
    {"FeedOverrideControlMode", cncf_OverrideFeedEnabled},
    {"PlasmaPowerOverrideControlMode", cncf_OverridePlasmaPowerEnabled},
    {"PlasmaVoltageOverrideControlMode", cncf_OverridePlasmaVoltageEnabled},
    {"SpindleOverrideControlMode", cncf_OverrideSpindleEnabled},
    {"XFwOverrideControlMode", cncf_OverrideFeedCustom1Enabled},
    {"XBwOverrideControlMode", cncf_OverrideFeedCustom2Enabled},
};

// Applied as a whole in safe user control mode. In the other modes only the fast, feed and spindle
// locks are evaluated, from the monitor.
const TCNCAvailableFeature kAllOverridesLocked[] = {
    cncf_OverrideFastLocked,          cncf_OverrideFeedLocked,        cncf_OverrideSpindleLocked,
    cncf_OverrideFeedCustom1Locked,   cncf_OverrideFeedCustom2Locked, cncf_OverridePlasmaPowerLocked,
    cncf_OverridePlasmaVoltageLocked,
};

// Given in full while the board is unknown, so a new board feature needs an entry here as well as
// its bit test in ComputeAvailableFeatures.
const TCNCAvailableFeature kBoardFeatures[] = {
    cncf_BoardFeatureDataExchange, cncf_BoardFeatureInternalTHC,    cncf_BoardFeatureInternalTHC5Axis,
    cncf_BoardFeatureJerkControl,  cncf_BoardFeatureLaserAcquiring, cncf_BoardFeatureOPCUA,
    cncf_BoardFeatureRTCP,
};

// Bits of the board's FeatureInfo1 word.
constexpr uint32_t kFeatureLaser = 0x100;
constexpr uint32_t kFeatureInternalTHC = 0x200;
constexpr uint32_t kFeatureInternalTHC5Axis = 0x400;
constexpr uint32_t kFeatureRTCP = 0x1000;
constexpr uint32_t kFeatureJerkControl = 0x2000;
constexpr uint32_t kFeatureOPCUA = 0x10000;
// Implies OPC UA too: this bit alone yields both the OPC UA and the data exchange member.
constexpr uint32_t kFeatureOPCUAWithDataExchange = 0x20000;

// Board CPU ids whose torch-height and laser bits mean something.
constexpr int32_t kCPUIdsWithFiveAxisTHC[] = {78, 83, 85};
// This board gets the laser and internal THC members from its bits, but not the five-axis one,
// even if that bit is set.
constexpr int32_t kCPUIdWithoutFiveAxisTHC = 82;

// Override control modes that let the override act (handwheels 1..4 and 5..8, only at the PC).
bool IsOverrideControlModeActive(int32_t Mode) { return (Mode >= 1 && Mode <= 4) || (Mode >= 8 && Mode <= 12); }

// Kinematics models whose jog mode the operator may switch.
bool HasSwitchableJogMode(int32_t Model) {
  for (int32_t m : {20, 21, 40, 41, 42, 43, 50, 51, 52, 53})
    if (Model == m) return true;
  return false;
}

bool StateIn(TStateMachine S, std::initializer_list<TStateMachine> States) {
  for (TStateMachine s : States)
    if (S == s) return true;
  return false;
}

}  // namespace

// Computes the set without holding FAvailableFeaturesLock, then stores it under the lock. The
// monitor is told only when the set differs from the stored one, so repeated calls with an
// unchanged machine cause no further updates.
TCNCAvailableFeatures TCNCManager::GetAndUpdateAvailableFeatures() {
  TCNCAvailableFeatures features;
  try {
    features = ComputeAvailableFeatures();
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    // A failure while computing withdraws every feature instead of leaving the previous set in
    // force, since the empty set is stored and passed on like any other.
    features.Clear();
  }
  TCriticalSectionLocker lock(FAvailableFeaturesLock);
  if (features != FAvailableFeatures) {
    FAvailableFeatures = features;
    // Runs with the lock still held, so the stored set and the one handed to the monitor change
    // together.
    if (FKyronDataMonitor) FKyronDataMonitor->SetControlSoftwareAvailableFeatures(features);
  }
  return features;
}

// Reads the board state, connection and masks once at the top and derives the members from those
// locals, so most rules judge the same snapshot. It stores nothing itself;
// GetAndUpdateAvailableFeatures does that.
TCNCAvailableFeatures TCNCManager::ComputeAvailableFeatures() {
  TCNCAvailableFeatures f;
  // These three are required, and without any of them nothing is allowed. FProjectManager is
  // optional and is checked where it is used.
  if (!FKyronDataMonitor || !FControllerSettings || !FProgramSettings) return f;
  const TKyronDataMonitor& m = *FKyronDataMonitor;
  auto setting = [this](const char* Name) { return ControllerSettingsValueByName(QLatin1String(Name)); };

  // Limited to X..C by 0x3F. The three masks below take this one as their check mask, so an axis
  // that is not enabled cannot appear in them.
  const int32_t E = GetAxesEnabledMask(0x3F);
  const int32_t HA = GetAxesHomingAvailableMask(E);
  const int32_t HE = GetAxesHomingEnabledMask(E);
  const int32_t J = GetAxesJogEnabledMask(E);
  const TStateMachine S = BoardState();
  const TConnectionState C = ConnectionState();

  const bool machine = MachineMode();
  const bool connected = C == cncs_Connected;
  const bool inRun = InRun();
  const bool editorEmpty = ActiveGCodeEditorEmpty();
  // Shared part of the start and resume rules; machine mode and the idle state are added further
  // down.
  const bool startCondition = !inRun && !FileBusy() && !editorEmpty && m.StartAllowed();
  const bool apiServer = RunAsAPIServer();
  // Zero without a project manager, which rules out starting or resuming from a point.
  const int32_t points = FProjectManager ? FProjectManager->StartResumePointsCount() : 0;

  // Axes.
  const bool jogState = StateIn(S, {smIdle, smJog, smLimit, smSafetyIdle, smSafety});
  // Same states as for jogging except smJog itself: the program position cannot be set while an
  // axis is being jogged, nor during a compile.
  const bool setPositionState = !FInCompiling && StateIn(S, {smIdle, smLimit, smSafetyIdle, smSafety});
  for (int32_t i = 0; i < 6; ++i) {
    const TAxisFeatureMembers& a = kAxisFeatureMembers[i];
    const int32_t bit = 1 << i;
    f.Set(a.AxesEnabled, E & bit);
    f.Set(a.AvailableHoming, HA & bit);
    f.Set(a.ExecuteHoming, HE & bit);
    // The jog mask already checked a board state, but it read that state on its own. Testing S
    // again keeps these members in line with the state used by the other rules.
    f.Set(a.ExecuteJog, jogState && (J & bit));
    f.Set(a.SetProgramPosition, setPositionState && (E & bit));
  }
  // The members without an axis letter mean that at least one axis qualifies.
  f.Set(cncf_AxesEnabled, E != 0);
  f.Set(cncf_AvailableHoming, HA != 0);
  f.Set(cncf_ExecuteHoming, HE != 0);
  f.Set(cncf_ExecuteJog, jogState && J != 0);
  f.Set(cncf_SetProgramPosition, setPositionState && E != 0);

  // Parameters, tools and kinematics.
  const TCompileRuntimeState crts = FProjectManager ? FProjectManager->CompileRuntimeState() : crtsReady;
  // Two groups of states: in the first, parameters are open without further conditions; in the
  // second, the compile runtime must be ready, failed or finished and the job execution state must
  // be 0. Without a project manager the runtime counts as ready.
  f.Set(cncf_CNCParameters,
        StateIn(S, {smDisconnected, smInit, smInitFieldBus, smSafetyIdle, smSafety}) ||
            (StateIn(S, {smAlarm, smIdle, smLimit, smWaitMainPower}) &&
             (crts == crtsReady || crts == crtsError || crts == crtsFinished) && m.JobExecutionState() == 0));
  f.Set(cncf_ToolsLibWrite, m.ParametersUpdateAllowed());
  f.Set(cncf_DefineToolInSpindle, !FInCompiling && m.StartAllowed() && S == smIdle && setting("ToolChangeType") != 0);
  // The board's permission matters only while connected, so kinematics can also be set offline,
  // when there is no board to ask.
  f.Set(cncf_SetKinematics,
        !FInCompiling &&
            StateIn(S, {smDisconnected, smAlarm, smIdle, smLimit, smSafetyIdle, smSafety, smWaitMainPower}) &&
            (!connected || m.ParametersUpdateAllowed()));

  // Scans.
  const bool probeScan = S == smIdle && (E & 7) == 7;
  // Builds on the probe condition, which needs an idle machine with X, Y and Z all enabled: mask
  // 0x0F passes, 0x0B lacks Z and fails. The laser bit counts only while the monitor reports its
  // block B values as valid.
  const bool laserScan = probeScan && IsValidValueState(m.ValueStateBlockB()) &&
                         (static_cast<uint32_t>(m.FeatureInfo1()) & kFeatureLaser) != 0;
  f.Set(cncf_ScanPlanarityWithProbe, probeScan);
  f.Set(cncf_ScanSurfaceWithProbe, probeScan);
  f.Set(cncf_ScanPlanarityWithLaser, laserScan);
  f.Set(cncf_ScanSurfaceWithLaser, laserScan);

  // Alarms and warnings.
  const bool resets = !FInCompiling && connected;
  // Each reset is offered only when its own buffer has entries, so there is something to clear.
  f.Set(cncf_ResetAlarms, resets && m.ThereAreAlarmsInBuffer());
  f.Set(cncf_ResetAlarmsHistory, resets && m.ThereAreAlarmsHistoryInBuffer());
  f.Set(cncf_ResetWarnings, resets && m.ThereAreWarningsInBuffer());
  f.Set(cncf_ResetWarningsHistory, resets && m.ThereAreWarningsHistoryInBuffer());

  // Machine functions.
  const bool functions = machine && connected;
  // The state lists of the machine functions differ on purpose of each rule: this one leaves out
  // smSimulator, which the coolers accept, and the THC rule further adds smScan3D.
  f.Set(cncf_CFSM_Aux, functions && StateIn(S, {smIdle, smHoming, smJog, smRun, smPause, smLimit, smSafetyIdle,
                                                smChangeTool, smRetract}));
  f.Set(cncf_CFSM_Coolers, functions && StateIn(S, {smSimulator, smIdle, smHoming, smJog, smRun, smPause, smLimit,
                                                    smSafetyIdle, smChangeTool, smRetract}));
  // Needs a model listed in HasSwitchableJogMode and JogModeInputNum equal to 0; any other input
  // number withholds the feature whatever the model.
  f.Set(cncf_CFSM_JogMode, functions &&
                               StateIn(S, {smSimulator, smAlarm, smIdle, smHoming, smJog, smRun, smPause, smLimit,
                                           smScan3D, smSafetyIdle, smChangeTool, smRetract}) &&
                               HasSwitchableJogMode(setting("KinematicsModel")) && setting("JogModeInputNum") == 0);
  // The spindle and guard conditions apply in addition to the state, so an open guard condition in
  // the monitor blocks the feature even at idle.
  f.Set(cncf_CFSM_Spindles,
        functions && !m.SpindleNotReady() && !m.SafetyGuardActive() && StateIn(S, {smSimulator, smIdle, smJog}));
  f.Set(cncf_CFSM_THCDisabled, functions && StateIn(S, {smSimulator, smIdle, smHoming, smJog, smRun, smPause, smLimit,
                                                        smScan3D, smSafetyIdle, smChangeTool, smRetract}));
  f.Set(cncf_CFSM_Torch, functions && S == smIdle);

  // Connection and dialogs.
  f.Set(cncf_ConnectionClose, !FInCompiling && C != cncs_Disconnected);
  f.Set(cncf_ConnectionOpen, !FInCompiling && C == cncs_Disconnected && apiServer);
  // Without a desktop no dialog can open: a client that asks first is told so.
  f.Set(cncf_ShowUIDialog, apiServer && FServices.ServiceUIAvailable() && !FServices.ServiceUIIsBusy());

  // Simulator.
  if (FProjectManager && FProjectManager->Compiled() && FProjectManager->SimulatorHasData() &&
      StateIn(S, {smDisconnected, smSimulator, smIdle, smWaitMainPower})) {
    // The block's condition has already ruled out a null project manager. Which operations fit the
    // simulator's current state is left to SimulatorCan.
    IProjectManagerLink& p = *FProjectManager;
    f.Set(cncf_SimulatorContinue, p.SimulatorCan(smop_Continue));
    f.Set(cncf_SimulatorPause, p.SimulatorCan(smop_Pause));
    f.Set(cncf_SimulatorStart, p.SimulatorCan(smop_Start));
    f.Set(cncf_SimulatorStepBackward, p.SimulatorCan(smop_StepBackward));
    f.Set(cncf_SimulatorStepForward, p.SimulatorCan(smop_StepForward));
    f.Set(cncf_SimulatorStop, p.SimulatorCan(smop_Stop));
  }

  // Program.
  f.Set(cncf_ProgramAnalysis, !inRun && !FileBusy() && !editorEmpty);
  f.Set(cncf_ProgramAnalysisAbort, FInCompiling);
  f.Set(cncf_ProgramModification, !inRun && !FileBusy());
  const bool idleMachine = machine && S == smIdle;
  f.Set(cncf_ExecuteMDI, idleMachine && CanExecuteMDI());
  f.Set(cncf_ExecuteMacro, idleMachine && CanExecuteMacro());
  const bool start = idleMachine && startCondition;
  // Resume is a subset of start: whatever blocks starting blocks resuming as well, and CanResume
  // is asked only once a start is possible.
  const bool resume = start && CanResume();
  f.Set(cncf_ProgramStart, start);
  f.Set(cncf_ProgramStartFromLine, start);
  f.Set(cncf_ProgramStartFromPoint, start && points > 0);
  f.Set(cncf_ProgramResume, resume);
  f.Set(cncf_ProgramResumeFromLine, resume);
  f.Set(cncf_ProgramResumeFromPoint, resume && points > 0);
  // At least one enabled axis must be among the permitted ones: enabled 0x17 with permitted 0x08
  // share no bit, so the feature stays off.
  f.Set(cncf_GoToPosition,
        idleMachine && CanExecuteMDI() && (E & FProgramSettings->GoToPositionPermittedAxesMask) != 0);
  // Covers motion outside a program too, such as homing, jogging and tool measurement, whereas
  // pausing is limited to smRun and smRetract.
  f.Set(cncf_ProgramStop,
        machine && StateIn(S, {smHoming, smJog, smRun, smPause, smMeasureTool, smScan3D, smChangeTool, smRetract}));
  f.Set(cncf_ProgramPause, machine && StateIn(S, {smRun, smRetract}));
  f.Set(cncf_ProgramContinue, machine && S == smPause && CanContinue());

  // Overrides.
  if (S != smDisconnected && S != smSimulator) {
    const int8_t jog = m.JogStatus();
    // The resting states in which the jog override depends on the jog status; smJog is handled
    // separately below.
    const bool jogIdle = StateIn(S, {smIdle, smLimit, smSafetyIdle});
    switch (FUserControlMode) {
      case ucmdSafe:
        // In safe mode the jog override is shown but always locked.
        if (S == smJog || (jogIdle && (jog == 1 || jog == 2))) {
          f.Include(cncf_OverrideJogEnabled);
          f.Include(cncf_OverrideJogLocked);
        }
        break;
      case ucmdMachine:
        // At rest, status 1 gives a locked override and status 2 a free one; any other status
        // gives none.
        if (jogIdle && jog == 1) {
          f.Include(cncf_OverrideJogEnabled);
          f.Include(cncf_OverrideJogLocked);
        } else if (jogIdle && jog == 2) {
          f.Include(cncf_OverrideJogEnabled);
        } else if (S == smJog) {
          f.Include(cncf_OverrideJogEnabled);
          // During a jog the override is present whatever the status, but it is unlocked only for
          // status 2.
          f.Set(cncf_OverrideJogLocked, jog != 2);
        }
        break;
      // No jog override in this mode; the other overrides are still evaluated after the switch.
      case ucmdDisabled: break;
    }
    // Each override follows its own control mode setting: mode 3 or 8 enables it, mode 6 does not.
    // Enabled and locked are separate members, so an override can carry both.
    for (const TOverrideFeatureMembers& o : kOverrideFeatureMembers)
      f.Set(o.Enabled, IsOverrideControlModeActive(setting(o.ControlModeSetting)));
    if (FUserControlMode == ucmdSafe) {
      for (TCNCAvailableFeature locked : kAllOverridesLocked) f.Include(locked);
    } else {
      // Outside safe mode a lock mirrors the monitor: the override is locked while the board
      // reports it as not enabled.
      f.Set(cncf_OverrideFastLocked, !m.FastOverrideIsEnabled());
      f.Set(cncf_OverrideFeedLocked, !m.FeedOverrideIsEnabled());
      f.Set(cncf_OverrideSpindleLocked, !m.SpindleOverrideIsEnabled());
    }
  }

  // Board features: nothing is withheld before the board is known.
  TCNCSystemInfo info;
  {
    // Copies the system info under its lock, so the checks below work on one consistent copy
    // without holding the lock.
    TCriticalSectionLocker lock(FConnectionStateLock);
    info = FCNCSystemInfo;
  }
  // Both tests are needed: system info may still lack data although the state is no longer
  // smDisconnected.
  if (S == smDisconnected || !info.HasData) {
    for (TCNCAvailableFeature b : kBoardFeatures) f.Include(b);
  } else {
    const uint32_t bits = static_cast<uint32_t>(m.FeatureInfo1());
    if (bits & kFeatureOPCUA) f.Include(cncf_BoardFeatureOPCUA);
    if (bits & kFeatureOPCUAWithDataExchange) {
      f.Include(cncf_BoardFeatureOPCUA);
      f.Include(cncf_BoardFeatureDataExchange);
    }
    if (bits & kFeatureRTCP) f.Include(cncf_BoardFeatureRTCP);
    if (bits & kFeatureJerkControl) f.Include(cncf_BoardFeatureJerkControl);
    // The laser and THC bits are read only for the listed CPU ids. With bits 0x700, id 83 gets
    // laser, internal THC and five-axis THC, id 82 gets the first two, and an unlisted id gets
    // none of them.
    const int32_t cpu = info.ApplicationInfo.KyronCPUID;
    bool fiveAxisBoard = false;
    for (int32_t id : kCPUIdsWithFiveAxisTHC) fiveAxisBoard = fiveAxisBoard || cpu == id;
    if (fiveAxisBoard || cpu == kCPUIdWithoutFiveAxisTHC) {
      if (bits & kFeatureLaser) f.Include(cncf_BoardFeatureLaserAcquiring);
      if (bits & kFeatureInternalTHC) f.Include(cncf_BoardFeatureInternalTHC);
      if (fiveAxisBoard && (bits & kFeatureInternalTHC5Axis)) f.Include(cncf_BoardFeatureInternalTHC5Axis);
    }
  }
  return f;
}
