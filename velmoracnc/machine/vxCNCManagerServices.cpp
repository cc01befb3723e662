#include "vxCNCManagerServices.h"

#include "vxHidDevices.h"
#include "vxICNCManager.h"
#include "vxPendixManager.h"
#include "vxWorkOrderManager.h"

#include <dlfcn.h>

namespace {

// Names of the machine's tools and parameters libraries in its folder.
constexpr const char* kGCodeToolsFile = "velmoracnc1.ctf";
constexpr const char* kGCodeParametersFile = "velmoracnc1.cpf";

// Stands in for the project manager until the compile pipeline provides it: nothing is ever compiled or simulated,
// and a program is never loaded.
class TProjectManagerStandIn final : public IProjectManagerLink {
 public:
  explicit TProjectManagerStandIn(ICNCManager& Manager) : FManager(Manager) {}

  void SetEvents(const TProjectManagerEvents&) override {}
  void CoreCompileRuntimeResume() override {}
  void CoreCompileRuntimeStop() override {}
  void ClearToolPaths() override {}
  TCompileRuntimeState CompileRuntimeState() override { return crtsReady; }
  bool Compiled() override { return false; }
  bool CanContinue() override { return false; }
  bool CanResume() override { return false; }
  int32_t StartResumePointsCount() override { return 0; }
  bool CompiledProgramMatches(int32_t) override { return false; }
  QString HUDUserMessage() override { return QString(); }
  bool CompileProgramForAnalysis(TToolPathMode) override { return false; }
  bool CompileProgram(TToolPathMode) override { return false; }
  bool CompileProgramFromLine(TToolPathMode, uint32_t) override { return false; }
  bool CompileProgramForResume(TToolPathMode) override { return false; }
  bool CompileProgramForResumeFromLine(TToolPathMode, uint32_t) override { return false; }
  bool CompileMDI(TToolPathMode, const QString&) override { return false; }
  bool CompileMacro(TToolPathMode, const QString&) override { return false; }
  bool CanStart() override { return false; }
  void StartResumePoint(int32_t, int32_t& Line, int32_t& BlockId) override {
    Line = -1;
    BlockId = -1;
  }
  void InvalidateCompilation() override {}
  void TransferToTarget() override {}
  QString GCodeToolsFileName() override { return FManager.MachinePath() + QLatin1String(kGCodeToolsFile); }
  QString GCodeParametersFileName() override { return FManager.MachinePath() + QLatin1String(kGCodeParametersFile); }
  QString FileName() override { return QString(); }
  void Load(const QString&) override {}
  bool SaveToFile(const QString&) override { return false; }
  void Clear() override {}
  bool DoOperatorResponseSet(const TOperatorRequestInfo&, const TOperatorResponseInfo&) override { return false; }
  QString CompilerVersion() override { return QString(); }
  bool SimulatorHasData() override { return false; }
  bool SimulatorCan(TSimulatorOperation) override { return false; }
  TCNCSimulatorState SimulatorState() override { return csst_Idle; }
  TCNCSimulatorAxesInfo SimulatorAxesInfo() override { return {}; }
  void SimulatorProgramStop() override {}

 private:
  ICNCManager& FManager;
};

// The program's work-order manager: every order stored in the machine's work-orders folder.
class TWorkOrderManagerLink final : public IWorkOrderManagerLink {
 public:
  void Open(const QString& Folder) override {
    FManager.SetPersistentMode(wopm_All);
    FManager.SetWorkOrdersPath(Folder);
    FManager.LoadWorkOrders();  // orders that do not load are skipped; the program starts all the same
  }
  QString ActiveOrderCode() override { return FManager.ActiveOrderCode(); }
  int32_t ActiveOrderFileDataIndex() override { return FManager.ActiveOrderFileDataIndex(); }
  void DoWorkOrderProgramExecutionStart() override { FManager.DoWorkOrderProgramExecutionStart(); }
  void DoWorkOrderProgramExecutionStopReason(TCNCProgramStopReason Reason) override {
    FManager.DoWorkOrderProgramExecutionStopReason(Reason);
  }
  TWorkOrderManager* Manager() override { return &FManager; }

 private:
  TWorkOrderManager FManager;
};

// Stands in for the service-servers manager: no server runs.
class TServiceServersStandIn final : public IServiceServersLink {
 public:
  bool Stop() override { return true; }
};

bool SystemOpenGLAvailable() {
  void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (gl == nullptr) return false;
  dlclose(gl);
  return true;
}

}  // namespace

TCNCManagerServices DefaultCNCManagerServices() {
  TCNCManagerServices s;
  s.CreateProjectManager = [](ICNCManager& Manager) -> std::unique_ptr<IProjectManagerLink> {
    return std::make_unique<TProjectManagerStandIn>(Manager);
  };
  s.CreateWorkOrderManager = []() -> std::unique_ptr<IWorkOrderManagerLink> {
    return std::make_unique<TWorkOrderManagerLink>();
  };
  s.CreateServiceServersManager = [](TCNCManager&) -> std::unique_ptr<IServiceServersLink> {
    return std::make_unique<TServiceServersStandIn>();
  };
  s.CreatePendixManager = []() -> std::unique_ptr<IPendixManagerLink> {
    return std::make_unique<TPendixManager>(CreateHidApiDevices());
  };
  s.OpenGLAvailable = SystemOpenGLAvailable;
  s.ServiceUIIsBusy = []() { return false; };
  s.ServiceConnect = [](bool) { return jbstError; };
  return s;
}
