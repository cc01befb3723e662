// The project manager of the compile pipeline as the CNC manager drives it (IProjectManagerLink). It owns the project
// manager; the CNC manager owns the link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "vxCNCManagerServices.h"

class ICNCManager;
class TProjectManager;

class TProjectManagerLink final : public IProjectManagerLink {
 public:
  explicit TProjectManagerLink(ICNCManager& Manager);
  ~TProjectManagerLink() override;

  // The project manager itself, for the windows, the remote API and the job-time services.
  TProjectManager& ProjectManager() { return *FManager; }

  // The runtime.
  void SetEvents(const TProjectManagerEvents& Events) override;
  void CoreCompileRuntimeResume() override;
  void CoreCompileRuntimeStop() override;
  void ClearToolPaths() override;
  void TransferToTarget() override;

  // The program file.
  QString GCodeToolsFileName() override;
  QString GCodeParametersFileName() override;
  QString FileName() override;
  void Load(const QString& FileName) override;
  bool SaveToFile(const QString& FileName) override;
  void Clear() override;
  bool Modified() override;
  void SetModified(bool Value) override;
  bool FileChangedExternally() override;
  void ClearFileChangedExternally() override;

  // The compiled program's state.
  TCompileRuntimeState CompileRuntimeState() override;
  int32_t CompileMode() override;
  bool Compiled() override;
  bool CanContinue() override;
  bool CanResume() override;
  QString ResumeRefusal() override;
  bool CanStart() override;
  int32_t StartResumePointsCount() override;
  void StartResumePoint(int32_t Index, int32_t& Line, int32_t& BlockId) override;
  std::vector<int32_t> StartResumePointLines() override;
  bool CompiledProgramMatches(int32_t BoardFileCRC) override;
  QString HUDUserMessage() override;
  QString CompilerVersion() override;
  TCNCToolPathInfo ToolPathInfo() override;
  QString ToolPathStoreID() override;
  QByteArray ToolPathStoreData() override;
  void InvalidateCompilation() override;
  void ClearData() override;

  // Job control.
  bool CompileProgramForAnalysis(TToolPathMode Mode) override;
  bool CompileProgram(TToolPathMode Mode) override;
  bool CompileProgramFromLine(TToolPathMode Mode, uint32_t Line) override;
  bool CompileProgramForResume(TToolPathMode Mode) override;
  bool CompileProgramForResumeFromLine(TToolPathMode Mode, uint32_t Line) override;
  bool CompileMDI(TToolPathMode Mode, const QString& GCode) override;
  bool CompileMacro(TToolPathMode Mode, const QString& FileName) override;
  void AbortCompile() override;
  bool DoOperatorResponseSet(const TOperatorRequestInfo& Request, const TOperatorResponseInfo& Response) override;
  TCompileRuntimeDataManager& CompileRuntimeDataManager() override;

  // The simulator.
  bool SimulatorHasData() override;
  bool SimulatorCan(TSimulatorOperation Operation) override;
  TCNCSimulatorState SimulatorState() override;
  TCNCSimulatorAxesInfo SimulatorAxesInfo() override;
  void SimulatorProgramStop() override;
  void SetSimulatorDisabledByOption(bool Value) override;
  void SimulatorRun(TSimulatorOperation Operation) override;
  bool SimulatorHasLineInfo(int32_t Line) override;
  bool SimulatorPlaceAndPauseToLine(int32_t Line) override;
  uint32_t SimulatorCurrentTime() override;
  void SetSimulatorCurrentTime(uint32_t Value) override;
  int32_t SimulatorSpeedTrack() override;
  void SetSimulatorSpeedTrack(int32_t Value) override;
  double SimulatorSpeedFactor() override;
  TCNCSimulatorDataStatus SimulatorDataStatus() override;
  int64_t SimulatorSampleCount() override;
  uint32_t SimulatorSampleTime() override;
  int64_t SimulatorReadSamples(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) override;
  void SetSimulatorFillEvents(std::function<void()> AddBegin, std::function<void()> AddEnd) override;

  // The 3D view.
  IVMGeometry* MachineModel() override;

 private:
  // The simulator's update event, handed on to the CNC manager's handler.
  void DoSimulatorUpdate(void* Sender, int64_t DataIndex);
  // The simulator's fill events (filling thread), handed on to the handlers of SetSimulatorFillEvents.
  void DoSimulatorAddBegin(void* Sender);
  void DoSimulatorAddEnd(void* Sender);

  // Declared before the project manager: the handler outlives the simulator that calls it.
  std::function<void(int64_t DataIndex)> FSimulatorUpdate;
  // Set on the main thread, called on the filling thread.
  std::mutex FFillEventsLock;
  std::function<void()> FSimulatorAddBegin;
  std::function<void()> FSimulatorAddEnd;
  std::unique_ptr<TProjectManager> FManager;
};
