// The project manager of the current program as its consumers see it, one role per kind of use: the runtime the CNC
// manager starts and stops, the program file, the state of the compiled program, the compiling and answering that
// drive a job, the simulator of the compiled program, and the 3D view it is attached to. A window or request depends on the role it uses; a
// consumer that needs more widens a role rather than reaching for the whole project manager.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "vxCNCInterpolatorTypes.h"
#include "vxCNCSimulatorTypes.h"
#include "vxIGCodeEditor.h"
#include "vxCNCTypes.h"
#include "vxKyronDataMonitorTypes.h"
#include "vxProgramSettingsTypes.h"

class IVMGeometry;
class TCompileRuntimeDataManager;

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
  std::function<void(const TTextPieces& Code)> GCodeSetSources;
  std::function<void(int32_t Progress)> CompileProgress;
  // The simulator of the current program moved its playback to the sample DataIndex.
  std::function<void(int64_t DataIndex)> SimulatorUpdate;
};

// The machinery the CNC manager runs: events, the compile-runtime thread, the tool paths and the board transfer.
class IProjectRuntimeLink {
 public:
  virtual ~IProjectRuntimeLink() = default;
  virtual void SetEvents(const TProjectManagerEvents& Events) = 0;
  // Starts and stops the compile-runtime thread.
  virtual void CoreCompileRuntimeResume() = 0;
  virtual void CoreCompileRuntimeStop() = 0;
  // Removes every tool path of the tool-path manager.
  virtual void ClearToolPaths() = 0;
  // One step of the program transfer to the board; called on the board thread after each completed refresh cycle.
  virtual void TransferToTarget() = 0;
};

// The program file and the machine's tools and parameters libraries.
class IProgramFileLink {
 public:
  virtual ~IProgramFileLink() = default;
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
  // The loaded program file was changed on disk by another program (an upload, an editor) since it was loaded or
  // saved; the window offers to reload it and then clears the mark.
  virtual bool FileChangedExternally() = 0;
  virtual void ClearFileChangedExternally() = 0;
};

// The state of the compiled program: what may be done with it and what the remote API reports of it.
class ICompileStateLink {
 public:
  virtual ~ICompileStateLink() = default;
  virtual TCompileRuntimeState CompileRuntimeState() = 0;
  // TCompileMode of the last compilation (0 before any).
  virtual int32_t CompileMode() = 0;
  virtual bool Compiled() = 0;
  virtual bool CanContinue() = 0;
  virtual bool CanResume() = 0;
  // Why the last stopped job cannot be resumed now; empty when it can.
  virtual QString ResumeRefusal() = 0;
  // The compiled program may be started.
  virtual bool CanStart() = 0;
  virtual int32_t StartResumePointsCount() = 0;
  // Point Index (from 0) of the program's start and resume points: its line and block id, both -1 outside the list.
  virtual void StartResumePoint(int32_t Index, int32_t& Line, int32_t& BlockId) = 0;
  // The program line of every start and resume point, in list order, copied under the list's lock (any thread).
  virtual std::vector<int32_t> StartResumePointLines() = 0;
  // The compile mode is one of the program modes (not MDI or macro), the offline interpolation found no axis out of
  // bounds, and the checksum of the compiled program is BoardFileCRC.
  virtual bool CompiledProgramMatches(int32_t BoardFileCRC) = 0;
  virtual QString HUDUserMessage() = 0;
  // Version text of the G-code library; empty on error.
  virtual QString CompilerVersion() = 0;
  // A copy of the tool-path information of the last compilation (a cleared record before any).
  virtual TCNCToolPathInfo ToolPathInfo() = 0;
  // The ID of the stored tool path; empty while no complete tool path is stored.
  virtual QString ToolPathStoreID() = 0;
  // A copy of the stored tool path's records, taken in one go under the store's lock (any thread); empty while no
  // complete tool path is stored.
  virtual QByteArray ToolPathStoreData() = 0;
  // Marks a compiled program as not compiled (the work offsets changed under it).
  virtual void InvalidateCompilation() = 0;
  // Forgets the compiled program, so that the next start compiles again (its board values changed).
  virtual void ClearData() = 0;
};

// Compiling for the operator's analysis or for a job, and the answers the running program asked for.
class IJobControlLink {
 public:
  virtual ~IJobControlLink() = default;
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
  // Ends the analysis that is being compiled as the operator's Esc would; nothing when none runs.
  virtual void AbortCompile() = 0;
  // The operator's answer to a request of the running program.
  virtual bool DoOperatorResponseSet(const TOperatorRequestInfo& Request, const TOperatorResponseInfo& Response) = 0;
  // The answers the running program was given so far and the request it waits for; owned by the project manager,
  // filled by its compile-runtime thread. A reader takes the manager's lock (Lock / Unlock) for a consistent view.
  virtual TCompileRuntimeDataManager& CompileRuntimeDataManager() = 0;
};

// The simulator of the compiled program.
class ISimulatorLink {
 public:
  virtual ~ISimulatorLink() = default;
  virtual bool SimulatorHasData() = 0;
  virtual bool SimulatorCan(TSimulatorOperation Operation) = 0;
  virtual TCNCSimulatorState SimulatorState() = 0;
  virtual TCNCSimulatorAxesInfo SimulatorAxesInfo() = 0;
  virtual void SimulatorProgramStop() = 0;
  // No simulation samples are generated while set (the program's option, see TCNCManager::RefreshSimulationOption).
  virtual void SetSimulatorDisabledByOption(bool Value) = 0;
  // One playback operation of the simulator; it acts only in the states that allow it (SimulatorCan).
  virtual void SimulatorRun(TSimulatorOperation Operation) = 0;
  // The simulation holds samples of that program line.
  virtual bool SimulatorHasLineInfo(int32_t Line) = 0;
  // Pauses the playback on the last sample of that program line; false when the line produced no samples.
  virtual bool SimulatorPlaceAndPauseToLine(int32_t Line) = 0;
  // The playback position in ms (moved only while idle or paused) and the speed setting (-100 .. 100).
  virtual uint32_t SimulatorCurrentTime() = 0;
  virtual void SetSimulatorCurrentTime(uint32_t Value) = 0;
  virtual int32_t SimulatorSpeedTrack() = 0;
  virtual void SetSimulatorSpeedTrack(int32_t Value) = 0;
  // The playback speed factor that the speed setting gives (1 at 0, 11 at 100, 1/11 at -100).
  virtual double SimulatorSpeedFactor() = 0;
  // Why there are or are not samples.
  virtual TCNCSimulatorDataStatus SimulatorDataStatus() = 0;
  // The sample store, read by the oscilloscope: the number of samples, the milliseconds between two of them, and up
  // to Count whole samples from First copied into Out (the number copied; 0 outside the store).
  virtual int64_t SimulatorSampleCount() = 0;
  virtual uint32_t SimulatorSampleTime() = 0;
  virtual int64_t SimulatorReadSamples(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) = 0;
  // Handlers of the beginning and the end of every fill of the store; they are called on the filling thread (the
  // compile-runtime thread). Empty handlers clear them. Set on the main thread.
  virtual void SetSimulatorFillEvents(std::function<void()> AddBegin, std::function<void()> AddEnd) = 0;
};

// The 3D view that the project manager is attached to, as the remote API reaches it.
class ISceneViewLink {
 public:
  virtual ~ISceneViewLink() = default;
  // The virtual machine model of the attached 3D scene frame; nullptr while none is attached (headless). Main thread.
  virtual IVMGeometry* MachineModel() = 0;
};

// The whole project manager, as the CNC manager owns it: the sum of the roles. The roles are virtual bases so that a
// test can assemble a project manager from one fake per role.
class IProjectManagerLink : public virtual IProjectRuntimeLink,
                            public virtual IProgramFileLink,
                            public virtual ICompileStateLink,
                            public virtual IJobControlLink,
                            public virtual ISimulatorLink,
                            public virtual ISceneViewLink {};
