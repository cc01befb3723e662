// The centre-area page of the "Work Orders" button: the work-order area (TWorkOrderManagementFrame) over the machine
// manager's work-order manager, seen by the window through the frame operations it calls. The area asks the main
// window for its machine area and the project for its program through the desktop manager.
#pragma once

#include "vxDesktopComponents.h"

#include <QObject>
#include <QPointer>

class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TWorkOrderManagementFrame;

class TWorkOrderManagementPage final : public QObject, public IDesktopFrame {
 public:
  // Manager must have a work-order manager (WorkOrderManager()->Manager()).
  TWorkOrderManagementPage(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                           IMachineProgramLink& MachineProgram, QWidget* Parent);
  ~TWorkOrderManagementPage() override;

  QWidget* Widget() override;
  void UpdateObjects() override;
  void UpdateConfiguration() override;

 protected:
  // The area's late initialisation each time the window switches to it.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QPointer<TWorkOrderManagementFrame> FFrame;
};

// The page for the window's manager, or nullptr when it has no work-order manager.
TWorkOrderManagementPage* CreateWorkOrderManagementPage(IMachineStateLink& MachineState,
                                                        IMachineSettingsLink& MachineSettings,
                                                        IMachineProgramLink& MachineProgram, QWidget* Parent);
