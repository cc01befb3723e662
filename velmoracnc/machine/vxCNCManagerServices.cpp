/*
 * Fills the table of factories and questions through which the CNC manager reaches its subsystems.
 * Building the table creates no manager: each factory makes a new object when start-up calls it,
 * and the caller owns the result. The work-order link forwards to a manager it holds, while
 * entries with nothing behind them give fixed answers.
 */
#include "vxCNCManagerServices.h"

#include "vxHidDevices.h"
#include "vxICNCManager.h"
#include "vxPendixManager.h"
#include "vxProjectManagerLink.h"
#include "vxWorkOrderManager.h"

#include <dlfcn.h>

namespace {

// The program's work-order manager: every order stored in the machine's work-orders folder.
class TWorkOrderManagerLink final : public IWorkOrderManagerLink {
 public:
  void Open(const QString& Folder) override {
    // The load takes no folder, so mode and path must be set before it.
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
  // Points into this link, so it must not be deleted or used after the link is gone.
  TWorkOrderManager* Manager() override { return &FManager; }

 private:
  TWorkOrderManager FManager;
};

// Without the services layer, which the program installs, no server runs.
class TNoServiceServers final : public IServiceServersLink {
 public:
  bool Stop() override { return true; }
};

bool SystemOpenGLAvailable() {
  void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (gl == nullptr) return false;
  // Only whether the library loads matters, so the handle is given back at once.
  dlclose(gl);
  return true;
}

}  // namespace

TCNCManagerServices DefaultCNCManagerServices() {
  TCNCManagerServices s;
  s.CreateProjectManager = [](ICNCManager& Manager) -> std::unique_ptr<IProjectManagerLink> {
    return std::make_unique<TProjectManagerLink>(Manager);
  };
  s.CreateWorkOrderManager = []() -> std::unique_ptr<IWorkOrderManagerLink> {
    return std::make_unique<TWorkOrderManagerLink>();
  };
  s.CreateServiceServersManager = [](TCNCManager&) -> std::unique_ptr<IServiceServersLink> {
    return std::make_unique<TNoServiceServers>();
  };
  s.CreatePendixManager = []() -> std::unique_ptr<IPendixManagerLink> {
    // The devices are created when the factory runs, so an exception here reaches the handler in
    // InitAndCheckModules, which goes on without the accessory.
    return std::make_unique<TPendixManager>(CreateHidApiDevices());
  };
  s.OpenGLAvailable = SystemOpenGLAvailable;
  s.ServiceUIIsBusy = []() { return false; };
  s.ServiceUIAvailable = []() { return true; };
  // With no dialog to connect through, either mode answers jbstError.
  s.ServiceConnect = [](bool) { return jbstError; };
  return s;
}
