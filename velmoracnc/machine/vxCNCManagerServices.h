// The managers of other subsystems that the CNC manager creates and drives, seen through the few operations it uses
// of each: the project manager of the current program (compile and run pipeline), the work-order manager, the
// service-servers manager, the operator accessory, and two questions to the platform and the headless module.
//
// TCNCManagerServices makes them: the CNC manager calls its factories while it starts up. The default project manager
// and work-order manager are the real ones; the other defaults stand in for subsystems whose managers do not exist in
// this build yet (they start no server); tests and the program entry install their own.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vxCNCInterpolatorTypes.h"
#include "vxCNCTypes.h"
#include "vxConnectionManagerTypes.h"
#include "vxKyronDataMonitorTypes.h"
#include "vxProgramSettingsTypes.h"
#include "vxSetPositionsDialog.h"

class ICNCManager;
class TCNCManager;
class TWorkOrderManager;

// Simulator operations whose availability the project manager's simulator answers.
enum TSimulatorOperation : uint8_t {
  smop_Continue,
  smop_Pause,
  smop_Start,
  smop_StepBackward,
  smop_StepForward,
  smop_Stop,
};

// Notifications of the project manager, raised on the main thread.
struct TProjectManagerEvents {
  std::function<void(int32_t Mode)> CompileBegin;
  std::function<void()> CompileClear;
  std::function<void(int32_t Mode)> CompileEnd;
  std::function<void(int32_t Line, int32_t Code, int32_t FileLine, const QString& FileName, const QString& Msg)>
      CompileMessage;
  // The program text of the active editor (read for a compilation's input file and for saving) and its new text
  // (a loaded or cleared program).
  std::function<QString()> GCodeGetSources;
  std::function<void(const QString& Code)> GCodeSetSources;
  std::function<void(int32_t Progress)> CompileProgress;
  // The simulator of the current program moved its playback to the sample DataIndex.
  std::function<void(int64_t DataIndex)> SimulatorUpdate;
};

// What the CNC manager uses of the project manager of the current program.
class IProjectManagerLink {
 public:
  virtual ~IProjectManagerLink() = default;

  virtual void SetEvents(const TProjectManagerEvents& Events) = 0;
  // Starts and stops the compile-runtime thread.
  virtual void CoreCompileRuntimeResume() = 0;
  virtual void CoreCompileRuntimeStop() = 0;
  // Removes every tool path of the tool-path manager.
  virtual void ClearToolPaths() = 0;

  // State of the compiled program.
  virtual TCompileRuntimeState CompileRuntimeState() = 0;
  virtual bool Compiled() = 0;
  virtual bool CanContinue() = 0;
  virtual bool CanResume() = 0;
  virtual int32_t StartResumePointsCount() = 0;
  // The compile mode is one of the program modes (not MDI or macro), the offline interpolation found no axis out of
  // bounds, and the checksum of the compiled program is BoardFileCRC.
  virtual bool CompiledProgramMatches(int32_t BoardFileCRC) = 0;
  virtual QString HUDUserMessage() = 0;
  // Analysis compile of the editor's text; true when compiled.
  virtual bool CompileProgramForAnalysis(TToolPathMode Mode) = 0;
  // Compiles for a run (the whole program, from a line, for the resume of a stopped job, MDI text, a macro file);
  // true when compiled and ready to start.
  virtual bool CompileProgram(TToolPathMode Mode) = 0;
  virtual bool CompileProgramFromLine(TToolPathMode Mode, uint32_t Line) = 0;
  virtual bool CompileProgramForResume(TToolPathMode Mode) = 0;
  virtual bool CompileProgramForResumeFromLine(TToolPathMode Mode, uint32_t Line) = 0;
  virtual bool CompileMDI(TToolPathMode Mode, const QString& GCode) = 0;
  virtual bool CompileMacro(TToolPathMode Mode, const QString& FileName) = 0;
  // The compiled program may be started.
  virtual bool CanStart() = 0;
  // Point Index (from 0) of the program's start and resume points: its line and block id, both -1 outside the list.
  virtual void StartResumePoint(int32_t Index, int32_t& Line, int32_t& BlockId) = 0;
  // Marks a compiled program as not compiled (the work offsets changed under it).
  virtual void InvalidateCompilation() = 0;
  // One step of the program transfer to the board; called on the board thread after each completed refresh cycle.
  virtual void TransferToTarget() = 0;

  // Files: the machine's tools and parameters libraries, loading and saving the program.
  virtual QString GCodeToolsFileName() = 0;
  virtual QString GCodeParametersFileName() = 0;
  virtual QString FileName() = 0;
  virtual void Load(const QString& FileName) = 0;
  virtual bool SaveToFile(const QString& FileName) = 0;
  // Closes the current program (no file, compilation and scene data cleared).
  virtual void Clear() = 0;
  // The program text was changed since it was loaded or saved. Marking it (true) also drops the compiled program;
  // false changes nothing (loading, saving and closing clear it).
  virtual bool Modified() = 0;
  virtual void SetModified(bool Value) = 0;

  // The operator's answer to a request of the running program.
  virtual bool DoOperatorResponseSet(const TOperatorRequestInfo& Request, const TOperatorResponseInfo& Response) = 0;
  // Version text of the G-code library; empty on error.
  virtual QString CompilerVersion() = 0;

  // The simulator of the compiled program.
  virtual bool SimulatorHasData() = 0;
  virtual bool SimulatorCan(TSimulatorOperation Operation) = 0;
  virtual TCNCSimulatorState SimulatorState() = 0;
  virtual TCNCSimulatorAxesInfo SimulatorAxesInfo() = 0;
  virtual void SimulatorProgramStop() = 0;
  // No simulation samples are generated while set (the program's option, see TCNCManager::RefreshSimulationOption).
  virtual void SetSimulatorDisabledByOption(bool Value) { (void)Value; }

  // What the remote API reports of the compiled program; the defaults answer as before any compilation.
  // A copy of the tool-path information of the last compilation (a cleared record before any).
  virtual TCNCToolPathInfo ToolPathInfo() { return {}; }
  // The program line of every start and resume point, in list order, copied under the list's lock (any thread).
  virtual std::vector<int32_t> StartResumePointLines() { return {}; }
  // The ID of the stored tool path; empty while no complete tool path is stored.
  virtual QString ToolPathStoreID() { return {}; }
  // The simulator's playback position in ms and its speed setting (-100 .. 100).
  virtual uint32_t SimulatorCurrentTime() { return 0; }
  virtual int32_t SimulatorSpeedTrack() { return 0; }

  // What the remote API drives of the compiled program; the defaults do nothing.
  // Ends the analysis that is being compiled as the operator's Esc would; nothing when none runs.
  virtual void AbortCompile() {}
  // Forgets the compiled program, so that the next start compiles again (its board values changed).
  virtual void ClearData() {}
  // One playback operation of the simulator; it acts only in the states that allow it (SimulatorCan).
  virtual void SimulatorRun(TSimulatorOperation Operation) { (void)Operation; }
  // Pauses the playback on the last sample of that program line; false when the line produced no samples.
  virtual bool SimulatorPlaceAndPauseToLine(int32_t Line) {
    (void)Line;
    return false;
  }
  // The playback position in ms (moved only while idle or paused) and the speed setting (-100 .. 100).
  virtual void SetSimulatorCurrentTime(uint32_t Value) { (void)Value; }
  virtual void SetSimulatorSpeedTrack(int32_t Value) { (void)Value; }
};

// What the CNC manager uses of the work-order manager.
class IWorkOrderManagerLink {
 public:
  virtual ~IWorkOrderManagerLink() = default;
  // Keeps every order on disk in Folder and loads them.
  virtual void Open(const QString& Folder) = 0;
  virtual QString ActiveOrderCode() = 0;
  virtual int32_t ActiveOrderFileDataIndex() = 0;
  virtual void DoWorkOrderProgramExecutionStart() = 0;
  virtual void DoWorkOrderProgramExecutionStopReason(TCNCProgramStopReason Reason) = 0;
  // The work-order manager itself, for the work-order pages and the remote API; nullptr for a stand-in.
  virtual TWorkOrderManager* Manager() = 0;
};

// What the CNC manager uses of the service-servers manager (API, FTP and OPC UA servers).
class IServiceServersLink {
 public:
  virtual ~IServiceServersLink() = default;
  // Stops the OPC UA, FTP and API servers, serving pending synchronised calls while it waits; false when a stop
  // raised.
  virtual bool Stop() = 0;
};

// What the CNC manager uses of the operator accessory manager.
class IPendixManagerLink {
 public:
  virtual ~IPendixManagerLink() = default;
  // Handler of the accessory's input reports (called on its reader thread); an empty handler unhooks.
  virtual void SetOnDeviceInputData(std::function<void(int32_t ReportID, const TPendixInputData& Data)> Handler) = 0;
  // The accessory is connected and sends data (any thread).
  virtual bool ConnectedWithData() = 0;
};

struct TCNCManagerServices {
  std::function<std::unique_ptr<IProjectManagerLink>(ICNCManager& Manager)> CreateProjectManager;
  std::function<std::unique_ptr<IWorkOrderManagerLink>()> CreateWorkOrderManager;
  // The servers read the manager's folders, log and available features.
  std::function<std::unique_ptr<IServiceServersLink>(TCNCManager& Manager)> CreateServiceServersManager;
  // May raise: the CNC manager then goes on without an accessory.
  std::function<std::unique_ptr<IPendixManagerLink>()> CreatePendixManager;
  // The system's OpenGL library can be loaded.
  std::function<bool()> OpenGLAvailable;
  // The headless service module is showing a dialog on request.
  std::function<bool()> ServiceUIIsBusy;
  // Connects with the user interface (the connect dialog of the windowed or headless module); answers its outcome.
  std::function<TJobState(bool UseFastMode)> ServiceConnect;
  // The set-positions dialog of the windowed program; empty where no dialog can be shown.
  TSetPositionsDialog SetPositionsDialog;
};

// The services of this build: stand-ins for the managers not built yet, the operator accessory through hidapi, the
// OpenGL library through dlopen, no set-positions dialog.
TCNCManagerServices DefaultCNCManagerServices();
