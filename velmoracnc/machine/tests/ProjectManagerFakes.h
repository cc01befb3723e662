// One fake per role of the project manager, and the whole project manager made of them. Each fake answers as a
// project manager with no compiled program unless the test sets its answers, and records what it was asked: the
// compiling and closing calls in one shared list ("CompileMDI:<text>", "CompileMacro:<file>",
// "CompileProgramFromLine:<line>", "Clear", ...), the rest in fields of their own. A test that needs other answers
// derives from the fake and overrides them.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "vxCNCManager.h"
#include "vxCNCManagerServices.h"
#include "vxCompileRuntimeDataManager.h"
#include "vxProjectManagerRoles.h"

namespace mmtest {

// The calls of the fakes whose order a test checks; one list however many roles the fake project manager plays.
class FakeCallLog {
 public:
  virtual ~FakeCallLog() = default;
  std::vector<QString> Calls;

  // Calls whose text starts with Prefix.
  std::vector<QString> CallsOf(const QString& Prefix) const {
    std::vector<QString> out;
    for (const QString& c : Calls)
      if (c.startsWith(Prefix)) out.push_back(c);
    return out;
  }
};

// The runtime: keeps the manager's events; the transfer step comes from the board thread and is only counted.
class FakeProjectRuntime : public virtual IProjectRuntimeLink {
 public:
  TProjectManagerEvents Events;
  std::atomic<int64_t> Transfers{0};
  void SetEvents(const TProjectManagerEvents& Value) override { Events = Value; }
  void CoreCompileRuntimeResume() override {}
  void CoreCompileRuntimeStop() override {}
  void ClearToolPaths() override {}
  void TransferToTarget() override { ++Transfers; }
};

// The program file: loads and saves recorded (a save answers SaveSucceeds), the libraries in the machine's folder.
class FakeProgramFile : public virtual IProgramFileLink, public virtual FakeCallLog {
 public:
  explicit FakeProgramFile(ICNCManager& Manager) : FManager(Manager) {}
  std::vector<QString> Loads;
  std::vector<QString> Saves;
  bool SaveSucceeds = true;
  bool IsModified = false;
  QString GCodeToolsFileName() override { return FManager.MachinePath() + "velmoracnc1.ctf"; }
  QString GCodeParametersFileName() override { return FManager.MachinePath() + "velmoracnc1.cpf"; }
  QString FileName() override { return FFile; }
  void Load(const QString& FileName) override {
    Loads.push_back(FileName);
    FFile = FileName;
  }
  bool SaveToFile(const QString& FileName) override {
    Saves.push_back(FileName);
    return SaveSucceeds;
  }
  void Clear() override { Calls.push_back("Clear"); }
  bool Modified() override { return IsModified; }
  void SetModified(bool Value) override { IsModified = IsModified || Value; }
  bool ChangedExternally = false;
  bool FileChangedExternally() override { return ChangedExternally; }
  void ClearFileChangedExternally() override { ChangedExternally = false; }

 private:
  ICNCManager& FManager;
  QString FFile;
};

// The compiled program's state: the answers of the start and resume questions, the points and the stored tool path
// set by the test.
class FakeCompileState : public virtual ICompileStateLink {
 public:
  // The stored tool path: its ID (empty: none stored) and its records.
  QString StoreID;
  QByteArray StoreData;
  bool CanStartResult = true;
  bool CanContinueResult = false;
  bool CanResumeResult = false;
  // Start and resume points: line and block id.
  std::vector<std::pair<int32_t, int32_t>> Points;
  int32_t Invalidations = 0;
  int32_t DataClears = 0;
  int32_t Mode = 0;
  TCompileRuntimeState CompileRuntimeState() override { return crtsReady; }
  int32_t CompileMode() override { return Mode; }
  bool Compiled() override { return false; }
  bool CanContinue() override { return CanContinueResult; }
  bool CanResume() override { return CanResumeResult; }
  QString ResumeRefusal() override { return CanResumeResult ? QString() : QStringLiteral("no resume in this test"); }
  bool CanStart() override { return CanStartResult; }
  int32_t StartResumePointsCount() override { return static_cast<int32_t>(Points.size()); }
  void StartResumePoint(int32_t Index, int32_t& Line, int32_t& BlockId) override {
    Line = BlockId = -1;
    if (Index >= 0 && Index < static_cast<int32_t>(Points.size())) {
      Line = Points[static_cast<size_t>(Index)].first;
      BlockId = Points[static_cast<size_t>(Index)].second;
    }
  }
  std::vector<int32_t> StartResumePointLines() override {
    std::vector<int32_t> lines;
    for (const auto& p : Points) lines.push_back(p.first);
    return lines;
  }
  bool CompiledProgramMatches(int32_t) override { return false; }
  QString HUDUserMessage() override { return QString(); }
  QString CompilerVersion() override { return QString(); }
  TCNCToolPathInfo ToolPathInfo() override { return {}; }
  QString ToolPathStoreID() override { return StoreID; }
  QByteArray ToolPathStoreData() override { return StoreID.isEmpty() ? QByteArray() : StoreData; }
  void InvalidateCompilation() override { ++Invalidations; }
  void ClearData() override { ++DataClears; }
};

// Job control: every compile recorded and answered with CompileResult; the operator's answers kept with the request
// they answer; the runtime data a real manager the test fills.
class FakeJobControl : public virtual IJobControlLink, public virtual FakeCallLog {
 public:
  bool CompileResult = true;
  int32_t CompileAborts = 0;
  std::vector<std::pair<TOperatorRequestInfo, TOperatorResponseInfo>> OperatorAnswers;
  bool OperatorAnswerResult = false;
  TCompileRuntimeDataManager RuntimeData;
  bool CompileProgramForAnalysis(TToolPathMode) override { return Record("CompileProgramForAnalysis"); }
  bool CompileProgram(TToolPathMode) override { return Record("CompileProgram"); }
  bool CompileProgramFromLine(TToolPathMode, uint32_t Line) override {
    return Record(QStringLiteral("CompileProgramFromLine:%1").arg(Line));
  }
  bool CompileProgramForResume(TToolPathMode) override { return Record("CompileProgramForResume"); }
  bool CompileProgramForResumeFromLine(TToolPathMode, uint32_t Line) override {
    return Record(QStringLiteral("CompileProgramForResumeFromLine:%1").arg(Line));
  }
  bool CompileMDI(TToolPathMode, const QString& GCode) override { return Record("CompileMDI:" + GCode); }
  bool CompileMacro(TToolPathMode, const QString& FileName) override { return Record("CompileMacro:" + FileName); }
  void AbortCompile() override { ++CompileAborts; }
  bool DoOperatorResponseSet(const TOperatorRequestInfo& Request, const TOperatorResponseInfo& Response) override {
    OperatorAnswers.emplace_back(Request, Response);
    return OperatorAnswerResult;
  }
  TCompileRuntimeDataManager& CompileRuntimeDataManager() override { return RuntimeData; }

 private:
  bool Record(const QString& Call) {
    Calls.push_back(Call);
    return CompileResult;
  }
};

// The simulator: no samples, every operation refused; the values set are kept.
class FakeSimulator : public virtual ISimulatorLink {
 public:
  bool DisabledByOption = false;
  int32_t ProgramStops = 0;
  std::vector<TSimulatorOperation> Runs;
  uint32_t CurrentTime = 0;
  int32_t SpeedTrack = 0;
  bool SimulatorHasData() override { return false; }
  bool SimulatorCan(TSimulatorOperation) override { return false; }
  TCNCSimulatorState SimulatorState() override { return csst_Idle; }
  TCNCSimulatorAxesInfo SimulatorAxesInfo() override { return {}; }
  void SimulatorProgramStop() override { ++ProgramStops; }
  void SetSimulatorDisabledByOption(bool Value) override { DisabledByOption = Value; }
  void SimulatorRun(TSimulatorOperation Operation) override { Runs.push_back(Operation); }
  bool SimulatorHasLineInfo(int32_t) override { return false; }
  bool SimulatorPlaceAndPauseToLine(int32_t) override { return false; }
  uint32_t SimulatorCurrentTime() override { return CurrentTime; }
  void SetSimulatorCurrentTime(uint32_t Value) override { CurrentTime = Value; }
  int32_t SimulatorSpeedTrack() override { return SpeedTrack; }
  void SetSimulatorSpeedTrack(int32_t Value) override { SpeedTrack = Value; }
  double SimulatorSpeedFactor() override { return 1.0; }
  TCNCSimulatorDataStatus SimulatorDataStatus() override { return cses_Empty; }
  int64_t SimulatorSampleCount() override { return 0; }
  uint32_t SimulatorSampleTime() override { return 4; }
  int64_t SimulatorReadSamples(int64_t, int64_t, TCNCSimulatorAxesInfo*) override { return 0; }
  void SetSimulatorFillEvents(std::function<void()>, std::function<void()>) override {}
};

// The 3D view: no scene frame unless the test gives a machine model.
class FakeSceneView : public virtual ISceneViewLink {
 public:
  IVMGeometry* Model = nullptr;
  IVMGeometry* MachineModel() override { return Model; }
};

// The project manager as the CNC manager owns it, made of the role fakes.
class FakeProjectManager : public IProjectManagerLink,
                           public FakeProjectRuntime,
                           public FakeProgramFile,
                           public FakeCompileState,
                           public FakeJobControl,
                           public FakeSimulator,
                           public FakeSceneView {
 public:
  explicit FakeProjectManager(ICNCManager& Manager) : FakeProgramFile(Manager) {}
};

// The manager's project-manager factory making a fake, which it leaves in `Out` for the test.
inline std::function<std::unique_ptr<IProjectManagerLink>(ICNCManager&)> FakeProjectManagerFactory(
    FakeProjectManager*& Out) {
  return [&Out](ICNCManager& Manager) -> std::unique_ptr<IProjectManagerLink> {
    auto p = std::make_unique<FakeProjectManager>(Manager);
    Out = p.get();
    return p;
  };
}

}  // namespace mmtest
