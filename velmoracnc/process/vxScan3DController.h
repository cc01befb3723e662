// The phase machine of a 3D scan: checks that the machine may scan, configures and starts the board's scan through
// its symbols, collects the points block by block on the acquisition worker, notices the scan's end, and runs the
// post-processing (zig-zag removal, point-cloud file, mesh, mesh files) on a second worker. A static data analysis
// (load a point-cloud file, smooth, save a mesh) runs through the same machine on a third worker.
//
// The scan panel owns one controller and calls UpdateTimerTimer from its timer (or lets the controller's own 1 ms
// timer do it); tests run it headless.
//
// Threads: the phase machine, the live point display and every board write except the block acknowledgement run on
// the main thread. The workers hand their step messages to the main thread and wait for them; Begin and End are
// raised on the main thread. No thread holds the scan data's lock and the board lock together.
//
// Waits: the three 500 ms waits are deadlines checked on each tick (in the same order and at least as long) rather
// than sleeps inside the tick, so that the main thread, the machine manager's timer and API calls go on meanwhile.
// The mesh is built detached on a worker and handed to the 3D view on the main thread.
#pragma once

#include "vxGLMaterial.h"
#include "vxGLMeshObjects.h"
#include "vxKyronDataScan3DData.h"
#include "vxScan3DManager.h"
#include "vxScan3DPhases.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class IMonotonicClock;
class TAcquiringThreadWrapper;
class IMachineSettingsLink;
class IMachineStateLink;
class TGLPoints;
class TGLScene;
class TThreadWrapper;

// The 3D view's scan objects that a controller draws into; any of them may be missing (headless).
struct TScan3DSceneTargets {
  TGLScene* Scene = nullptr;
  TGLFreeForm* ScanMesh = nullptr;
  TGLMaterial* ScanMeshMaterial = nullptr;
  TGLPoints* ScanPoints = nullptr;
};

using TProbeScannerCalculateBeginEvent = std::function<void(void* Sender)>;
using TProbeScannerCalculateEndEvent = std::function<void(void* Sender)>;
using TProbeScannerCalculateMessageEvent = std::function<void(void* Sender, const QString& Msg)>;
using TProbeScannerCalculateProgressEvent = std::function<void(void* Sender, int32_t Progress)>;

class TScan3DController {
 public:
  // Clock paces the waits, the error timer and the worker steps; nullptr takes the program's clock.
  explicit TScan3DController(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                             IMonotonicClock* Clock = nullptr);
  // Stops every worker.
  ~TScan3DController();
  TScan3DController(const TScan3DController&) = delete;
  TScan3DController& operator=(const TScan3DController&) = delete;

  // Always delivered on the main thread; unassigned ones are skipped.
  TProbeScannerCalculateBeginEvent OnCalculateBegin;
  TProbeScannerCalculateEndEvent OnCalculateEnd;
  TProbeScannerCalculateMessageEvent OnCalculateMessage;
  TProbeScannerCalculateProgressEvent OnCalculateProgress;  // no phase raises it
  // Every change of the phase, on the main thread (the panel refreshes its controls).
  std::function<void(TScanPhase Phase)> OnPhaseChange;

  // ---- The operator's actions ----
  // NEW SCAN (in scph_None or scph_Done): to scph_Ready; one tick at once.
  void NewScan();
  // START SCAN (in scph_Ready after a passed check): to scph_Init; one tick at once.
  void StartScan();
  // STOP SCAN: in scph_Ready back to scph_None (one tick at once); during phases 2 to 11 the board is told to stop
  // and the machine follows as usual.
  void StopScan();
  // An analysis job (in scph_None, scph_Ready or scph_Done): the next tick starts it. False in any other phase.
  bool StartFiltering(TFilteringActions Actions, const QString& FilteringFileName, TScannedFilterMode FilterMode);

  // One tick of the phase machine (the panel's timer).
  void UpdateTimerTimer();
  // The controller's own timer of 1 ms (off at creation).
  void SetUpdateTimerEnabled(bool Enabled);

  // ---- Settings of the next scan (the panel's) ----
  int8_t ActiveScanMode() const { return FScanMode; }
  void SetActiveScanMode(int8_t Mode) { FScanMode = Mode; }
  const QString& FileName() const { return FFileName; }
  // The scan's mesh file (".stl"); the point-cloud file takes the same name with ".txt".
  void SetFileName(const QString& Value) { FFileName = Value; }
  // Estimated points of the scan; 0 estimates them from the area and the resolutions.
  void SetScanMaxPoints(int64_t Value) { FScanMaxPoints = Value; }
  void SetSceneTargets(const TScan3DSceneTargets& Targets) { FTargets = Targets; }

  // ---- State ----
  TScanPhase ScanPhase() const { return FScanPhase; }
  int32_t ScanPhaseError() const { return FScanPhaseError; }
  QString ScanPhaseErrorText() const { return ::ScanPhaseErrorText(FScanPhaseError); }
  bool CanStartScan() const { return FCanStartScan; }
  bool CanShowCube() const { return FCanShowCube; }
  bool ScanDone() const { return FScanDone; }
  // The saves that failed since the last call (point cloud or mesh files, each with its reason), emptied by the call;
  // the panel shows them once the job has ended, until the operator acknowledges them.
  QStringList TakeSaveFailures();
  // The scan in progress, and the last finished or loaded scan.
  TScan3DManager& ScanManager() { return FScanManager; }
  TScan3DManager& FilteringManager() { return FScanFilteringManager; }
  // The mesh the 3D view shows: the scene's scan mesh, or the controller's own without a scene.
  TGLFreeForm& ScanMesh() { return FTargets.ScanMesh != nullptr ? *FTargets.ScanMesh : FOwnMesh; }
  // The board's scan block as the acquisition last read it.
  const TKyronDataScan3DData& ScanBlock() const { return FKyronDataScan3DData; }
  // The controller's clock (ms), and the time the running acquisition started on it.
  int64_t NowMs() const { return Now(); }
  int64_t ScanningStartTime() const { return FScanningStartTime; }
  int64_t ScanMaxPoints() const { return FScanMaxPoints; }
  // The scan settings of the board (probe and laser axes, velocities, offsets, laser measures and tables) into the
  // scan manager.
  void LoadBoardSettings();
  // Blocks and points the last acquisition took (0 while none ran).
  int64_t AcquiredBlocks() const { return FAcquiredBlocks; }
  int64_t AcquiredPoints() const { return FAcquiredPoints; }

 private:
  int64_t Now() const;
  void SetPhase(TScanPhase Phase);
  // Fails the step with Code: the error, and its timer unless it is a failed check.
  void Fail(int32_t Code);
  void ClearError();
  void ResetAndTick();

  // The phase steps.
  void StepNone();
  void StepReady();
  void StepInit();
  void StepAcquiringWait(TScanPhase Next);
  void StepAcquiringRun();
  void StepCalculatingStart();
  void StepCalculatingInRun();
  void StepCalculatingStop();
  void StepFilteringStart();
  void StepFilteringInRun();
  void StepFilteringStop();
  // The readiness checks of scph_None and the start check of scph_Ready: 0 or the failed check's code.
  int32_t CheckNone();
  int32_t CheckReady();
  bool Connected();
  void UpdateOrigin();
  // The start symbols in their order; false when a write fails or the mode is not 0..3.
  bool WriteStartSymbols();
  void WriteStopJob();

  // Live point display.
  void ResetPointsDisplay();
  void DrawNewPoints();

  // Workers.
  void StartAcquiringThread();
  void StopAcquiringThread();
  void StartWorker(std::unique_ptr<TThreadWrapper>& Worker, std::function<void(TThreadWrapper*)> Job);
  static void StopWorker(std::unique_ptr<TThreadWrapper>& Worker);
  void CalculatingJob(TThreadWrapper* Thread);
  void FilteringJob(TThreadWrapper* Thread);
  // One worker step: announced, run, and paced to last at least kScanStepMinMs on the controller's clock.
  void PacedStep(TThreadWrapper* Thread, const char* Message, const std::function<void()>& Step);
  // The built mesh goes into the 3D view's scan mesh (main thread).
  void InstallMesh(TThreadWrapper* Thread);
  // A failed save is shown (calculate message), written to the CNC log and kept for TakeSaveFailures.
  void ReportFailure(TThreadWrapper* Thread, const QString& Text);

  void RaiseCalculateBegin();
  void RaiseCalculateEnd();
  void RaiseCalculateMessage(TThreadWrapper* Thread, const QString& Msg);

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMonotonicClock* FClock;
  QTimer FUpdateTimer;
  TScan3DSceneTargets FTargets;

  TScanPhase FScanPhase = scph_None;
  int32_t FScanPhaseError = sper_None;
  int64_t FScanPhaseErrorTimer = 0;  // 0, or the clock's ms until which the error stays shown
  bool FCanStartScan = false;
  bool FCanShowCube = false;
  bool FScanDone = false;
  int8_t FScanMode = scmd_ProbeSurface;
  int64_t FWaitUntil = 0;  // deadline of the wait in progress (0: none)

  TScan3DManager FScanManager;
  TScan3DManager FScanFilteringManager;
  TKyronDataScan3DData FKyronDataScan3DData;
  std::unique_ptr<TAcquiringThreadWrapper> FAcquiringThread;
  std::unique_ptr<TThreadWrapper> FCalculatingThread;
  std::unique_ptr<TThreadWrapper> FFilteringThread;
  int64_t FAcquiredBlocks = 0, FAcquiredPoints = 0;

  QString FFileName;
  QString FFilteringFileName;
  TFilteringActions FFilteringActions = 0;
  TScannedFilterMode FFilterMode = scfm_None;
  int64_t FScanningStartTime = 0;
  int64_t FScanMaxPoints = 0;
  int32_t FBlockDataCount = 0;
  bool FAxisZColored = false;
  std::mutex FSaveFailuresLock;  // the workers add, the main thread takes
  QStringList FSaveFailures;

  // The mesh built by a worker before it goes into the 3D view, and the view's mesh when there is no scene.
  TGLFreeForm FBuiltMesh;
  TGLMaterial FBuiltMaterial;
  TGLFreeForm FOwnMesh;
};
