// The managers of other subsystems that the CNC manager creates and drives, seen through the few operations it uses
// of each: the project manager of the current program (compile and run pipeline; its roles in
// vxProjectManagerRoles.h), the work-order manager, the service-servers manager, the operator accessory, and two
// questions to the platform and the headless module.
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
#include "vxProjectManagerRoles.h"
#include "vxSetPositionsDialog.h"

class ICNCManager;
class TCNCManager;
class TWorkOrderManager;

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
  // The headless service module can show a dialog at all: a desktop exists to show it on.
  std::function<bool()> ServiceUIAvailable;
  // Connects with the user interface (the connect dialog of the windowed or headless module); answers its outcome.
  std::function<TJobState(bool UseFastMode)> ServiceConnect;
  // The set-positions dialog of the windowed program; empty where no dialog can be shown.
  TSetPositionsDialog SetPositionsDialog;
};

// The machine layer's own services: the project and work-order managers, the operator accessory through hidapi, the
// OpenGL library through dlopen. The service servers live in the layer above, which the program installs in their place
// (alone, no server runs); the set-positions dialog is the windowed program's, none here.
TCNCManagerServices DefaultCNCManagerServices();
