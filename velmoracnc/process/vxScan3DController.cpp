/*
 * Drives a 3D scan as a state machine: a timer tick runs the step function of the current phase,
 * and the steps choose the next phase through SetPhase. A scan goes from the readiness checks to
 * writing the start symbols, then a thread fills ScanData while the ticks draw the new points,
 * then a worker saves the data and builds the mesh. Filtering enters the same machine at its own
 * start phase and ends in the same done phase. Both worker jobs use FBuiltMesh and FBuiltMaterial,
 * which works because the phases let one job run at a time. A job reports its end by terminating
 * its own thread object, which the ticks poll.
 */
#include "vxScan3DController.h"

#include "vxCNCLogManager.h"
#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxFormatArgs.h"
#include "vxGLPrimitives.h"
#include "vxGLScene.h"
#include "vxGLSceneHelpers.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCTools.h"
#include "vxProcessLog.h"
#include "vxProgramSettings.h"
#include "vxScan3DAcquiring.h"
#include "vxSpectraLibrary.h"
#include "vxSysUtils.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// Board feature bit of the laser acquisition (FeatureInfo1).
constexpr int32_t kFeatureLaserAcquisition = 0x100;
const char* const kStopJobSymbol = "INTFMON.StopJob";

// Replaces just the last suffix and keeps the directory: "scans/part.v2.stl" with ".txt" gives
// "scans/part.v2.txt". The jobs use it to find the point file that lies beside a mesh file.
QString WithExtension(const QString& FileName, const char* Extension) {
  const QFileInfo f(FileName);
  return QDir(f.path()).filePath(f.completeBaseName() + QLatin1String(Extension));
}

// The board settings a scan keeps a copy of, by the manager field they go into.
struct TIntSetting {
  const char* Name;
  int32_t TScan3DSettings::*Field;
};
// Holds int32_t fields only, as the member pointer type demands. The int8_t and int16_t settings
// are cast one by one in LoadBoardSettings.
const TIntSetting kIntSettings[] = {
    {"ScanProbeApproachVelocity", &TScan3DSettings::ScanProbeApproachVelocity},
    {"ScanProbeDetachVelocity", &TScan3DSettings::ScanProbeDetachVelocity},
    {"ScanLaserOffsetX", &TScan3DSettings::ScanLaserOffsetX},
    {"ScanLaserOffsetY", &TScan3DSettings::ScanLaserOffsetY},
    {"ScanLaserOffsetZ", &TScan3DSettings::ScanLaserOffsetZ},
    {"ScanLaserMaxVelInScanning", &TScan3DSettings::ScanLaserMaxVelInScanning},
    {"ScanLaserMaxVelInRepositioning", &TScan3DSettings::ScanLaserMaxVelInRepositioning},
    {"ScanLaserMeasureCenter", &TScan3DSettings::ScanLaserMeasureCenter},
    {"ScanLaserMeasureAtUpper", &TScan3DSettings::ScanLaserMeasureAtUpper},
    {"ScanLaserMeasureAtLower", &TScan3DSettings::ScanLaserMeasureAtLower},
};

}  // namespace

TScan3DController::TScan3DController(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                     IMonotonicClock* Clock)
    : FMachineState(MachineState), FMachineSettings(MachineSettings), FClock(Clock) {
  // Steps run inside the timer callback, so longer waits are kept as deadlines and checked again
  // on later ticks instead of blocking. The timer does not run until SetUpdateTimerEnabled starts
  // it.
  FUpdateTimer.setInterval(1);
  QObject::connect(&FUpdateTimer, &QTimer::timeout, [this] { UpdateTimerTimer(); });
}

// The timer stops first so that no further tick can start a thread. The threads end next, because
// they work on members of this object. The symbol is removed last, once the acquiring thread that
// was given FKyronDataScan3DData is gone.
TScan3DController::~TScan3DController() {
  FUpdateTimer.stop();
  StopAcquiringThread();
  StopWorker(FCalculatingThread);
  StopWorker(FFilteringThread);
  if (FKyronDataScan3DData.ValueState() != svstNotEvaluatedYet)
    if (TTargetKyronAccess* access = FMachineState.TargetKyronAccess())
      access->RemoveSymbol(TKyronDataScan3DData::kSymbol);
}

// Every deadline here is computed and tested with this one clock, so a clock passed to the
// constructor governs them all. A null clock falls back on Clock().
int64_t TScan3DController::Now() const { return FClock != nullptr ? FClock->NowMs() : Clock().NowMs(); }

void TScan3DController::SetUpdateTimerEnabled(bool Enabled) {
  if (Enabled)
    FUpdateTimer.start();
  else
    FUpdateTimer.stop();
}

// Entering a new phase zeroes FWaitUntil, so each phase that waits starts its own deadline.
// Setting the current phase again changes nothing and raises no event. The handler runs last and
// already sees the new phase.
void TScan3DController::SetPhase(TScanPhase Phase) {
  if (Phase == FScanPhase) return;
  FScanPhase = Phase;
  FWaitUntil = 0;
  if (OnPhaseChange) OnPhaseChange(Phase);
}

// Check errors get no display deadline, since the idle and ready steps work them out again on each
// tick. Other errors would vanish at the first passed check, so they get a deadline that StepNone
// respects.
void TScan3DController::Fail(int32_t Code) {
  FScanPhaseError = Code;
  if (!IsScanCheckError(Code)) FScanPhaseErrorTimer = Now() + kScanErrorShowMs;
}

void TScan3DController::ClearError() {
  FScanPhaseError = sper_None;
  FScanPhaseErrorTimer = 0;
}

// ---------------------------------------------------------------------------------------------------------------------
// The operator's actions

void TScan3DController::ResetAndTick() {
  // Runs a tick at once, so an operator action takes effect within the call instead of at the next
  // timeout.
  FScanDone = false;
  ClearError();
  UpdateTimerTimer();
}

void TScan3DController::NewScan() {
  if (FScanPhase != scph_None && FScanPhase != scph_Done) return;
  SetPhase(scph_Ready);
  ResetAndTick();
}

// FCanStartScan holds the result of the last tick, so the checks must have passed there. The tick
// made here runs StepInit before this method returns.
void TScan3DController::StartScan() {
  if (FScanPhase != scph_Ready || !FCanStartScan) return;
  SetPhase(scph_Init);
  ResetAndTick();
}

// In the ready phase there is nothing to stop on the board, so the phase just falls back. Later
// phases are not changed here: the stop is written and StepAcquiringRun then sees the board leave
// the scan. The range test depends on the order in which the phases are declared.
void TScan3DController::StopScan() {
  if (FScanPhase == scph_Ready) {
    SetPhase(scph_None);
    ResetAndTick();
  } else if (FScanPhase >= scph_Init && FScanPhase <= scph_FilteringStop) {
    WriteStopJob();
  }
}

// Refused while a scan or another filtering is in progress, which also keeps the parameters of a
// running job from changing under it. They are stored before the phase is set, because the worker
// started by the next tick reads them.
bool TScan3DController::StartFiltering(TFilteringActions Actions, const QString& FilteringFileName,
                                       TScannedFilterMode FilterMode) {
  if (FScanPhase != scph_None && FScanPhase != scph_Ready && FScanPhase != scph_Done) return false;
  FFilteringActions = Actions;
  FFilteringFileName = FilteringFileName;
  FFilterMode = FilterMode;
  SetPhase(scph_FilteringStart);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// The tick

void TScan3DController::UpdateTimerTimer() {
  // The scan axis follows the board settings until the acquisition starts; the workers read it afterwards.
  if (FScanPhase <= scph_Init)
    FScanManager.ScanAxis = int8_t(FMachineSettings.ControllerSettingsValueByName(
        IsLaserScanMode(FScanMode) ? QStringLiteral("ScanLaserAxis") : QStringLiteral("ScanProbeAxis")));
  // Stays false unless this very tick ran the ready checks without error, so FCanStartScan is
  // withdrawn as soon as the phase changes or a check fails.
  bool readyPassed = false;
  // The phase is read once per tick: a step that calls SetPhase leaves the work of the new phase
  // to the next tick.
  switch (FScanPhase) {
    case scph_None: StepNone(); break;
    case scph_Ready:
      StepReady();
      readyPassed = FScanPhaseError == sper_None;
      break;
    case scph_Init: StepInit(); break;
    case scph_AcquiringStart: StepAcquiringWait(scph_AcquiringCheck); break;
    case scph_AcquiringCheck: StepAcquiringWait(scph_AcquiringRun); break;
    case scph_AcquiringRun: StepAcquiringRun(); break;
    case scph_CalculatingStart: StepCalculatingStart(); break;
    case scph_CalculatingInRun: StepCalculatingInRun(); break;
    case scph_CalculatingStop: StepCalculatingStop(); break;
    case scph_FilteringStart: StepFilteringStart(); break;
    case scph_FilteringInRun: StepFilteringInRun(); break;
    case scph_FilteringStop: StepFilteringStop(); break;
    case scph_Done:
      // Set before the phase changes, so that an OnPhaseChange handler called for scph_None
      // already finds FScanDone true. It stays true until an operator action or StepInit resets
      // it.
      FScanDone = true;
      SetPhase(scph_None);
      break;
  }
  FCanStartScan = readyPassed;
}

// ---------------------------------------------------------------------------------------------------------------------
// Checks

bool TScan3DController::Connected() {
  // The check methods dereference the monitor as soon as this returns true, so the null test has
  // to be part of it.
  TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  return FMachineState.ConnectionState() == cncs_Connected && monitor != nullptr &&
         IsValidValueState(monitor->ValueStateBlockA());
}

// Returns the first condition that fails, so the order decides what the operator sees: a machine
// that is neither idle nor homed reports sper_NotIdle.
int32_t TScan3DController::CheckNone() {
  if (!Connected()) return sper_NotConnected;
  const TKyronDataMonitor& m = *FMachineState.KyronDataMonitor();
  if (m.StateMachine() != smIdle) return sper_NotIdle;
  for (int32_t axis = 0; axis < 3; ++axis)
    if (!FMachineState.IsAxisEnabled(axis, kScanAllAxesMask)) return sper_AxesNotEnabled;
  // Compares with the whole mask because a nonzero result would already pass with a single axis
  // homed.
  if ((m.HomingDone() & kScanXYZHomedMask) != kScanXYZHomedMask) return sper_NotHomed;
  if (FMachineState.UserControlMode() != ucmdMachine) return sper_NotMachineMode;
  return sper_None;
}

// Does more than check: on its way it loads the board settings and the current origin into
// FScanManager, so both follow the machine on every ready tick.
int32_t TScan3DController::CheckReady() {
  if (!Connected()) return sper_NotConnected;
  const TKyronDataMonitor& m = *FMachineState.KyronDataMonitor();
  if (m.StateMachine() != smIdle) return sper_NotIdle;
  if ((m.HomingDone() & kScanXYZHomedMask) != kScanXYZHomedMask) return sper_NotHomed;
  const bool laser = IsLaserScanMode(FScanMode);
  if (laser && !(m.FeatureInfo1() & kFeatureLaserAcquisition)) return sper_LaserNotEnabled;
  if (FMachineState.UserControlMode() != ucmdMachine) return sper_NotMachineMode;
  for (int32_t axis = 0; axis < 3; ++axis)
    if (!FMachineState.IsAxisEnabled(axis, kScanAllAxesMask)) return sper_AxesNotEnabled;
  TScan3DManager& s = FScanManager;
  // The area must hold at least one resolution step: size 500 with resolution 1000 is refused,
  // while size 1000 passes and gives two points along that axis.
  if (s.ScanSizeX < s.ScanResolutionX) return sper_AreaXBelowResolution;
  if (s.ScanSizeY < s.ScanResolutionY) return sper_AreaYBelowResolution;
  // Has to come before UpdateOrigin, which computes the laser's ScanDataTop from the offsets
  // loaded here.
  LoadBoardSettings();
  UpdateOrigin();
  auto limit = [&](const char* Name) {
    return int64_t(FMachineSettings.ControllerSettingsValueByName(QLatin1String(Name)));
  };
  // The sums are made in 64 bits so that a large origin plus size cannot overflow int32_t. With
  // origin 90000, size 20000 and a maximum of 100000, the end at 110000 is out of bounds.
  if (s.ScanOriginX < limit("XMinLimit") || int64_t(s.ScanOriginX) + s.ScanSizeX > limit("XMaxLimit") ||
      s.ScanOriginY < limit("YMinLimit") || int64_t(s.ScanOriginY) + s.ScanSizeY > limit("YMaxLimit"))
    return sper_OutOfBoundaries;
  if (!laser) {
    if (m.ActiveToolType() != ngctty_Probe) return sper_NoProbeTool;
    // Tests the lowest point of a probe scan: origin -5000, tool offset 20000 and size 10000 give
    // -35000, which a ZMinLimit of -30000 refuses. Laser modes skip both this and the tool check.
    if (int64_t(s.ScanOriginZ) - m.ToolOffsetZ() - s.ScanSizeZ < limit("ZMinLimit")) return sper_OutOfBoundaries;
  }
  // Set before the file name is tested, so the cube can be shown while a usable file name is the
  // one thing still lacking.
  FCanShowCube = true;
  // Only the directory has to exist; the file itself may be new.
  if (FFileName.isEmpty() || !QFileInfo(FFileName).absoluteDir().exists()) return sper_NoFileName;
  return sper_None;
}

void TScan3DController::StepNone() {
  FCanShowCube = false;
  // Keeps this value if the check throws, so an exception counts as a failed check.
  int32_t code = sper_Unexpected;
  try {
    code = CheckNone();
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan readiness check failed:" << e.what();
  }
  if (code != sper_None) return Fail(code);
  // Every check passed: an error with a timer stays until the timer has run out.
  if (FScanPhaseErrorTimer == 0 || Now() >= FScanPhaseErrorTimer) ClearError();
}

void TScan3DController::StepReady() {
  // Cleared on each tick and set again by CheckReady once the area has passed the limits, so the
  // cube disappears as soon as the area becomes invalid.
  FCanShowCube = false;
  int32_t code = sper_Unexpected;
  try {
    code = CheckReady();
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan start check failed:" << e.what();
  }
  if (code != sper_None) return Fail(code);
  ClearError();
}

void TScan3DController::LoadBoardSettings() {
  TScan3DManager& s = FScanManager;
  auto value = [&](const char* Name) { return FMachineSettings.ControllerSettingsValueByName(QLatin1String(Name)); };
  for (const TIntSetting& row : kIntSettings) s.*row.Field = value(row.Name);
  s.ScanProbeAxis = int8_t(value("ScanProbeAxis"));
  s.ScanLaserAxis = int8_t(value("ScanLaserAxis"));
  s.ScanProbeAccDecOverride = int16_t(value("ScanProbeAccDecOverride"));
  s.ScanLaserAccDecOverride = int16_t(value("ScanLaserAccDecOverride"));
  s.ScanLaserAnalogFilterTime = int16_t(value("ScanLaserAnalogFilterTime"));
  s.ScanLaserLinearizationPoints = int8_t(value("ScanLaserLinearizationPoints"));
  // Without a settings object the linearization tables keep their earlier contents. Otherwise they
  // are resized to the board's counts, which also drops surplus old entries.
  if (const TControllerSettings* board = FMachineSettings.ControllerSettings()) {
    s.ScanLaserLinearizationPs.resize(size_t(board->ScanLaserLinearizationPsCount()));
    for (int i = 0; i < board->ScanLaserLinearizationPsCount(); ++i)
      s.ScanLaserLinearizationPs[size_t(i)] = board->GetScanLaserLinearizationPs(i);
    s.ScanLaserLinearizationMs.resize(size_t(board->ScanLaserLinearizationMsCount()));
    for (int i = 0; i < board->ScanLaserLinearizationMsCount(); ++i)
      s.ScanLaserLinearizationMs[size_t(i)] = board->GetScanLaserLinearizationMs(i);
  }
}

// Takes the current joint position as the scan origin. Callers must have made sure that the
// monitor exists, and have loaded the board settings first.
void TScan3DController::UpdateOrigin() {
  const TKyronDataMonitor& m = *FMachineState.KyronDataMonitor();
  TScan3DManager& s = FScanManager;
  s.ScanOriginX = m.JointPosition(0);
  s.ScanOriginY = m.JointPosition(1);
  s.ScanOriginZ = m.JointPosition(2);
  if (!IsLaserScanMode(FScanMode)) {
    s.ScanProbeOffsetX = m.ToolOffsetX();
    s.ScanProbeOffsetY = m.ToolOffsetY();
    s.ScanProbeOffsetZ = m.ToolOffsetZ();
    // Z height that DrawNewPoints uses as the top of its colour scale. Origin Z 50000 with tool
    // offset 30000 gives 20000.
    s.ScanDataTop = s.ScanOriginZ - s.ScanProbeOffsetZ;
  } else {
    // Zeroed so that a laser scan does not carry over the offsets of an earlier probe scan.
    s.ScanProbeOffsetX = s.ScanProbeOffsetY = s.ScanProbeOffsetZ = 0;
    // Example: origin 50000, offset -10000, upper -3000 and center 2000 give 50000 - 10000 + 3000
    // - 2000 = 41000.
    s.ScanDataTop = s.ScanOriginZ + s.ScanLaserOffsetZ + std::abs(s.ScanLaserMeasureAtUpper) - s.ScanLaserMeasureCenter;
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Start

bool TScan3DController::WriteStartSymbols() {
  const TScan3DManager& s = FScanManager;
  // Refuses an unknown mode before anything is written. The test relies on the declaration order
  // of the scan modes.
  if (FScanMode < scmd_ProbeMapping || FScanMode > scmd_LaserSurface) return false;
  struct TWrite {
    const char* Symbol;
    int32_t Value;
  };
  std::vector<TWrite> writes = {
      {"INTFMON.Scan3DXOrigin", s.ScanOriginX},
      {"INTFMON.Scan3DYOrigin", s.ScanOriginY},
      {"INTFMON.Scan3DZOrigin", s.ScanOriginZ},
      {"INTFMON.Scan3DXSize", s.ScanSizeX},
      {"INTFMON.Scan3DYSize", s.ScanSizeY},
      {"INTFMON.Scan3DZSize", s.ScanSizeZ},
      {"INTFMON.Scan3DXPrecision", s.ScanResolutionX},
      {"INTFMON.Scan3DYPrecision", s.ScanResolutionY},
  };
  if (IsLaserScanMode(FScanMode)) {
    writes.push_back({"INTFMON.Scan3DLaserVelInScanning", s.ScanFeedInScanning});
    writes.push_back({"INTFMON.Scan3DLaserVelInRepositioning", s.ScanFeedInRepositioning});
  }
  // One lock covers all the writes. Any failed write returns before StartScan3D is reached, so the
  // board is never told to start with only part of the parameters.
  TTargetKyronLock board(*FMachineState.TargetKyronAccess());
  TTargetKyron& t = board.Target();
  for (const TWrite& w : writes)
    if (t.SetValue(ksyt_Simple, w.Value, TKyronArgs{TKyronArg(w.Symbol)}) != kTkOk) {
      qCWarning(lcProcess) << "scan start:" << w.Symbol << "not written";
      return false;
    }
  // The mode, and last the start itself (8-bit).
  if (t.SetValue(ksyt_Simple, FScanMode, TKyronArgs{TKyronArg("INTFMON.Scan3DMode")}) != kTkOk ||
      t.SetValue(ksyt_Simple, int8_t(1), TKyronArgs{TKyronArg("INTFMON.StartScan3D")}) != kTkOk) {
    qCWarning(lcProcess) << "scan start: mode or start not written";
    return false;
  }
  return true;
}

void TScan3DController::WriteStopJob() {
  TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
  if (access == nullptr) return;
  TTargetKyronLock board(*access);
  // The board may already be idle: a refused stop changes nothing.
  if (board.Target().SetValue(ksyt_Simple, true, TKyronArgs{TKyronArg(kStopJobSymbol)}) != kTkOk)
    qCInfo(lcProcess) << "scan: StopJob not written";
}

// Prepares data, view and board, then starts the acquiring thread. A failure at any point throws
// into the handler below, which leaves the cleanup to StepCalculatingStart.
void TScan3DController::StepInit() {
  try {
    TScan3DManager& s = FScanManager;
    const TKyronDataMonitor& m = *FMachineState.KyronDataMonitor();
    s.ScanTime = 0;
    s.ScanMode = FScanMode;
    s.ScanAxisOffsetX = m.Offset(0);
    s.ScanAxisOffsetY = m.Offset(1);
    s.ScanAxisOffsetZ = m.Offset(2);
    LoadBoardSettings();
    UpdateOrigin();
    FScanFilteringManager.ScanData().Clear();
    if (FTargets.Scene != nullptr) FTargets.Scene->BeginUpdate();
    ScanMesh().ClearMeshObjects();
    ScanMesh().SetVisible(false);
    if (FTargets.Scene != nullptr) FTargets.Scene->EndUpdate();
    FScanDone = false;
    ClearError();
    // Added before the start is written, so that the symbol is already being followed when the
    // scan begins.
    FMachineState.TargetKyronAccess()->AddSymbol(TKyronDataScan3DData::kSymbol);
    if (!WriteStartSymbols()) throw std::runtime_error("the start symbols were not written");
    int64_t maxPoints = FScanMaxPoints;
    // Without a given limit the grid is counted with both edges: sizes 10000 by 5000 at
    // resolutions 1000 by 500 give 11 * 11 = 121 points. A resolution of 0 is treated as 1 to
    // avoid dividing by zero.
    if (maxPoints <= 0)
      maxPoints = (int64_t(s.ScanSizeX) / std::max(1, s.ScanResolutionX) + 1) *
                  (int64_t(s.ScanSizeY) / std::max(1, s.ScanResolutionY) + 1);
    s.ScanData().Clear();
    // Reserves twice the point count, 242 for 121 points, capped at the int32_t maximum that
    // SetCapacity is given here. It must happen before the acquiring thread starts to fill the
    // storage.
    s.ScanData().SetCapacity(0, int32_t(std::min<int64_t>(2 * maxPoints, std::numeric_limits<int32_t>::max())));
    FScanMaxPoints = maxPoints;
    ResetPointsDisplay();
    FScanningStartTime = Now();
    StartAcquiringThread();
    SetPhase(scph_AcquiringStart);
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan start failed:" << e.what();
    Fail(sper_StartFailed);
    // Goes on to StepCalculatingStart instead of going idle, because that step undoes a partial
    // start: it ends the thread, writes StopJob and removes the symbol. With no points taken it
    // then goes straight to scph_Done.
    SetPhase(scph_CalculatingStart);
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// Acquisition

void TScan3DController::StepAcquiringWait(TScanPhase Next) {
  DrawNewPoints();
  // Zero means that no deadline is set yet, so the first tick of the phase sets it. Two phases use
  // this wait in turn, which gives the board at least twice kScanBoardWaitMs to leave idle.
  // StepAcquiringRun takes idle as the end of the scan and would otherwise finish too early.
  if (FWaitUntil == 0) FWaitUntil = Now() + kScanBoardWaitMs;
  if (Now() >= FWaitUntil) SetPhase(Next);
}

void TScan3DController::StepAcquiringRun() {
  DrawNewPoints();
  try {
    // In this phase a nonzero FWaitUntil also records that the board was seen idle, so later ticks
    // skip the state tests and just wait.
    if (FWaitUntil != 0) {
      // The board is back in idle: its error code of the scan's end is read once the wait has run.
      if (Now() < FWaitUntil) return;
      FKyronDataScan3DData.Update();
      FScanPhaseError = FKyronDataScan3DData.Scan3DErrorCode();
      FScanManager.ScanTime = Now() - FScanningStartTime;
      SetPhase(scph_CalculatingStart);
      return;
    }
    // While the connection or the scan data is not valid nothing is decided, and the phase stays
    // as it is.
    if (Connected() && IsValidValueState(FKyronDataScan3DData.ValueState())) {
      const int8_t error = FKyronDataScan3DData.Scan3DErrorCode();
      const TStateMachine state = FMachineState.KyronDataMonitor()->StateMachine();
      // The error code is tested before the state, so a board that reports an error and is already
      // idle ends as failed, without the extra wait.
      if (error != 0)
        FScanPhaseError = error;
      else if (state == smIdle)
        FWaitUntil = Now() + kScanBoardWaitMs;
      else if (state != smScan3D)
        FScanPhaseError = sper_LeftScanState;
    }
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan follow failed:" << e.what();
    FScanPhaseError = sper_FollowFailed;
  }
  // An aborted scan takes the same way out as a complete one, so the points taken so far are still
  // saved and meshed. The deadline is set here because the codes above are assigned without Fail.
  if (FScanPhaseError != sper_None) {
    FScanPhaseErrorTimer = Now() + kScanErrorShowMs;
    FScanManager.ScanTime = Now() - FScanningStartTime;
    SetPhase(scph_CalculatingStart);
  }
}

void TScan3DController::StartAcquiringThread() {
  // Ends a thread left from an earlier scan, so that two threads never fill the same ScanData.
  StopAcquiringThread();
  FAcquiringThread = std::make_unique<TAcquiringThreadWrapper>(true, FKyronDataScan3DData, FScanManager.ScanData(),
                                                               *FMachineState.TargetKyronAccess());
  FAcquiringThread->Start();
}

void TScan3DController::StopAcquiringThread() {
  if (!FAcquiringThread) return;
  // The counters are read after the thread has ended, when they are final, and before the object
  // is destroyed.
  FAcquiringThread->TerminateAndWait();
  FAcquiredBlocks = FAcquiringThread->BlocksTaken();
  FAcquiredPoints = FAcquiringThread->PointsTaken();
  FAcquiringThread.reset();
}

// ---------------------------------------------------------------------------------------------------------------------
// Live point display

void TScan3DController::ResetPointsDisplay() {
  // Reset even without a point view, since DrawNewPoints counts blocks in either case. ScanData
  // must be empty at this moment, or its old blocks would be drawn again.
  FBlockDataCount = 0;
  TGLPoints* points = FTargets.ScanPoints;
  if (points == nullptr) return;
  const TProgramSettings* settings = FMachineSettings.ProgramSettings();
  points->SetStyle(psSquare);
  points->SetPositions({});
  // Chosen once per scan, because the two modes store colours differently: one entry for each
  // point in full spectrum, otherwise a single entry for all.
  FAxisZColored = settings != nullptr && settings->ScanPointsColorMode == sccm_FullSpectrum;
  if (FAxisZColored)
    points->SetColors({});
  else
    points->SetColors({ColorToGLColor(TColor(settings != nullptr ? settings->ScanPointsColor : 0), 1)});
}

// FBlockDataCount is the index of the first block not yet drawn: with 130 blocks stored and 100
// drawn, it takes blocks 100 to 129. They are copied under the storage's lock and drawn after its
// release, so the acquiring thread is not held up by drawing.
void TScan3DController::DrawNewPoints() {
  TScan3DBlockDataStorage& data = FScanManager.ScanData();
  const int32_t n = data.Count() - FBlockDataCount;
  if (n <= 0) return;
  std::vector<TScan3DBlockData> fresh;
  fresh.reserve(size_t(n));
  {
    std::lock_guard lock(data);
    for (int32_t i = 0; i < n; ++i)
      if (PScan3DBlockData p = data.GetData(0, FBlockDataCount + i)) fresh.push_back(*p);
    // Advances by n even when GetData returned null for some block, so such a block is skipped and
    // not tried again.
    FBlockDataCount += n;
  }
  TGLPoints* points = FTargets.ScanPoints;
  if (points == nullptr) return;
  std::vector<TGLColor> colors;
  // The existing colours are extended and set back once after the loop, which keeps the colour of
  // each point at the index of its position.
  if (FAxisZColored) colors = points->Colors();
  const TScan3DManager& s = FScanManager;
  for (const TScan3DBlockData& p : fresh) {
    points->AddPosition(glm::vec3(p.MachineCoordX / 1000.0f, p.MachineCoordY / 1000.0f, p.MachineCoordZ / 1000.0f));
    if (FAxisZColored) {
      // Depth below the top as a fraction of the scan height: top 20000, size 10000 and Z 15000
      // give 0.5. A point at Z 8000 gives 1.2 and is clamped to 1, so the spectrum position stays
      // within 0 to 1.
      const double t =
          std::clamp(std::abs(double(p.MachineCoordZ) - s.ScanDataTop) / std::max(1, s.ScanSizeZ), 0.0, 1.0);
      colors.push_back(ColorToGLColor(TColor(SpectrumPositionToColor(1 - t)), 1));
    }
  }
  if (FAxisZColored) points->SetColors(std::move(colors));
}

// ---------------------------------------------------------------------------------------------------------------------
// Post-processing and analysis

void TScan3DController::StepCalculatingStart() {
  try {
    // The thread must end before the symbol is removed and before the points are counted.
    // DrawNewPoints then picks up blocks that arrived after the last tick. StopJob is written
    // after a normal end too, as this step also serves failed starts and aborted scans.
    StopAcquiringThread();
    WriteStopJob();
    FMachineState.TargetKyronAccess()->RemoveSymbol(TKyronDataScan3DData::kSymbol);
    DrawNewPoints();
    if (FScanManager.ScanData().Count() > 0) {
      RaiseCalculateBegin();
      StartWorker(FCalculatingThread, [this](TThreadWrapper* Thread) { CalculatingJob(Thread); });
      SetPhase(scph_CalculatingInRun);
    } else {
      SetPhase(scph_Done);
    }
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan post-processing start failed:" << e.what();
    Fail(sper_CalculatingFailed);
    SetPhase(scph_CalculatingStop);
  }
}

void TScan3DController::StepCalculatingInRun() {
  // The job terminates its own thread object as its last act, so this poll never blocks the tick
  // for long. A missing worker counts as finished.
  if (FCalculatingThread && !FCalculatingThread->Terminated()) return;
  StopWorker(FCalculatingThread);
  SetPhase(scph_CalculatingStop);
}

void TScan3DController::StepCalculatingStop() {
  RaiseCalculateEnd();
  // FilteringJob works on FScanFilteringManager, so the result must be handed over before ScanData
  // is cleared. The worker has ended by now, so nothing else is using FScanManager.
  FScanFilteringManager.Assign(FScanManager);
  FScanManager.ScanData().Clear();
  SetPhase(scph_Done);
}

void TScan3DController::StepFilteringStart() {
  try {
    StopWorker(FFilteringThread);
    RaiseCalculateBegin();
    StartWorker(FFilteringThread, [this](TThreadWrapper* Thread) { FilteringJob(Thread); });
    SetPhase(scph_FilteringInRun);
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan analysis start failed:" << e.what();
    Fail(sper_FilteringFailed);
    SetPhase(scph_FilteringStop);
  }
}

void TScan3DController::StepFilteringInRun() {
  if (FFilteringThread && !FFilteringThread->Terminated()) return;
  StopWorker(FFilteringThread);
  SetPhase(scph_FilteringStop);
}

// Leaves the data of the filtering manager in place, so another filtering can use it without
// loading. StepInit clears it when the next scan starts.
void TScan3DController::StepFilteringStop() {
  RaiseCalculateEnd();
  SetPhase(scph_Done);
}

void TScan3DController::StartWorker(std::unique_ptr<TThreadWrapper>& Worker, std::function<void(TThreadWrapper*)> Job) {
  StopWorker(Worker);
  Worker = std::make_unique<TThreadWrapper>(true);
  // The entry point has to be set before Start, because the new thread runs it.
  Worker->MainEntryPoint = std::move(Job);
  Worker->Start();
}

// Blocks the caller until the job has returned, and only then destroys the thread object the job
// is using. An empty slot is accepted.
void TScan3DController::StopWorker(std::unique_ptr<TThreadWrapper>& Worker) {
  if (!Worker) return;
  Worker->TerminateAndWait();
  Worker.reset();
}

// The deadline is taken before the message is raised, so time spent in the handler counts towards
// the minimum. Termination shortens the pause but does not skip the step. An exception from the
// step passes to the catch of the job, which drops the remaining steps.
void TScan3DController::PacedStep(TThreadWrapper* Thread, const char* Message, const std::function<void()>& Step) {
  const int64_t until = Now() + kScanStepMinMs;
  RaiseCalculateMessage(Thread, _(Message));
  Step();
  // The rest of the step's time, not at all when the step took longer; an ending panel does not wait for it.
  while (Now() < until && !Thread->Terminated()) QThread::msleep(1);
}

void TScan3DController::ReportFailure(TThreadWrapper* Thread, const QString& Text) {
  qCWarning(lcProcess) << Text;
  if (TCNCLogManager* log = FMachineSettings.CNCLogManager()) log->AddError(Text);
  {
    // The worker appends here while another thread may be calling TakeSaveFailures.
    std::lock_guard<std::mutex> lock(FSaveFailuresLock);
    FSaveFailures << Text;
  }
  RaiseCalculateMessage(Thread, Text);
}

QStringList TScan3DController::TakeSaveFailures() {
  std::lock_guard<std::mutex> lock(FSaveFailuresLock);
  // Returns the list and empties it under one lock, so each failure is handed out once and none is
  // lost in between.
  return std::exchange(FSaveFailures, {});
}

void TScan3DController::InstallMesh(TThreadWrapper* Thread) {
  // Changes the scene and the visible mesh, so it is run through the main thread and not directly
  // on the worker.
  Thread->SynchronizeMethod(
      [this] { InstallScanMesh(FTargets.Scene, ScanMesh(), FBuiltMesh, FTargets.ScanMeshMaterial, &FBuiltMaterial); });
}

void TScan3DController::CalculatingJob(TThreadWrapper* Thread) {
  TScan3DManager& s = FScanManager;
  try {
    // Comes before saving and meshing, so the point file and the mesh are made from the same
    // corrected data. A failed save is reported and the job carries on, so the mesh still reaches
    // the view.
    PacedStep(Thread, "Finalizing acquired data...", [&] { s.RemoveScanDataZigZagAfterAcquiring(); });
    const QString cloud = WithExtension(FFileName, ".txt");
    PacedStep(Thread, "Saving acquired data to file...", [&] {
      if (!s.SaveAcquiredData(cloud))
        ReportFailure(Thread, Format(_("Unable to save acquired data to file: %s"), {cloud}));
    });
    if (const TProgramSettings* settings = FMachineSettings.ProgramSettings())
      s.SetScanMeshColorMode(settings->ScanMeshColorMode);
    PacedStep(Thread, "Creating mesh data...", [&] { s.CreateMesh(FBuiltMesh, &FBuiltMaterial, scfm_None); });
    PacedStep(Thread, "Saving mesh to file...", [&] {
      if (!s.SaveAcquiredMesh(FBuiltMesh, FFileName))
        ReportFailure(Thread, Format(_("Unable to save mesh to file: %s"), {FFileName}));
    });
    InstallMesh(Thread);
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan post-processing failed:" << e.what();
  }
  // Stands outside the try block so that it also runs after an exception; otherwise
  // StepCalculatingInRun would wait forever.
  Thread->Terminate();
}

void TScan3DController::FilteringJob(TThreadWrapper* Thread) {
  TScan3DManager& f = FScanFilteringManager;
  try {
    // The action flags combine freely, and the order is fixed: load, create, save, show. Points
    // are loaded from beside FFilteringFileName, while the mesh is saved to FFileName.
    if (FFilteringActions & flac_LoadData)
      PacedStep(Thread, "Loading data...", [&] { f.LoadAcquiredData(WithExtension(FFilteringFileName, ".txt")); });
    const bool create = FFilteringActions & flac_CreateMesh;
    if (create) {
      if (const TProgramSettings* settings = FMachineSettings.ProgramSettings())
        f.SetScanMeshColorMode(settings->ScanMeshColorMode);
      PacedStep(Thread, "Creating filtered mesh data...",
                [&] { f.CreateMesh(FBuiltMesh, &FBuiltMaterial, FFilterMode); });
    }
    if (FFilteringActions & flac_SaveMesh)
      PacedStep(Thread, "Saving filtered mesh data...", [&] {
        bool saved = false;
        // A mesh built in this job is saved before it goes to the view; else the view's mesh, on the main thread.
        if (create)
          saved = f.SaveAcquiredMesh(FBuiltMesh, FFileName);
        else
          Thread->SynchronizeMethod([&] { saved = f.SaveAcquiredMesh(ScanMesh(), FFileName); });
        if (!saved) ReportFailure(Thread, Format(_("Unable to save mesh to file: %s"), {FFileName}));
      });
    if (create) InstallMesh(Thread);
  } catch (const std::exception& e) {
    qCWarning(lcProcess) << "scan analysis failed:" << e.what();
  }
  // Reached after an exception too, since StepFilteringInRun leaves its phase on this signal.
  Thread->Terminate();
}

// ---------------------------------------------------------------------------------------------------------------------
// Events

void TScan3DController::RaiseCalculateBegin() {
  if (OnCalculateBegin) OnCalculateBegin(this);
}

void TScan3DController::RaiseCalculateEnd() {
  if (OnCalculateEnd) OnCalculateEnd(this);
}

void TScan3DController::RaiseCalculateMessage(TThreadWrapper* Thread, const QString& Msg) {
  if (!OnCalculateMessage) return;
  if (IsMainThread() || Thread == nullptr) {
    OnCalculateMessage(this, Msg);
    return;
  }
  // The handler is called on the main thread with its own copy of the text. It is tested again
  // there because it may have been removed since the first test.
  if (Thread->SynchronizeMethod([this, Msg] {
        if (OnCalculateMessage) OnCalculateMessage(this, Msg);
      }))
    qCWarning(lcProcess) << "scan message handler raised";
}
