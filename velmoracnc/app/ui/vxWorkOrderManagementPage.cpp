/*
 * Connects the work-order frame to the machine and the desktop. CreateWorkOrderManagementPage
 * checks that a manager exists, the constructor gives the frame a context of callbacks built by
 * ContextOf, and an event filter turns the frame's show events into refreshes. The callbacks hold
 * the links by reference and look up settings, monitor, desktop and project at call time, so the
 * links must outlive the frame.
 */
#include "vxWorkOrderManagementPage.h"

#include "vxCNCManagerRoles.h"
#include "vxCNCManagerServices.h"
#include "vxIDesktopManager.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxWorkOrderManagementFrame.h"
#include "vxWorkOrderManager.h"

#include <QEvent>

namespace {

TWorkOrderPageContext ContextOf(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                IMachineProgramLink& MachineProgram) {
  TWorkOrderPageContext c;
  // Read once, unlike the callbacks below, and both pointers must be non-null;
  // CreateWorkOrderManagementPage tests them before constructing the page.
  c.Manager = MachineProgram.WorkOrderManager()->Manager();
  c.IsFeatureEnabled = [&MachineSettings](int32_t Feature) {
    // Without settings or an access-level manager the feature counts as disabled.
    const TProgramSettings* s = MachineSettings.ProgramSettings();
    return s && s->AccessLevelManager && s->AccessLevelManager->IsFeatureEnabled(Feature);
  };
  c.BoardState = [&MachineState] {
    TKyronDataMonitor* monitor = MachineState.KyronDataMonitor();
    return monitor ? monitor->StateMachine() : smDisconnected;
  };
  c.GCodeFilesFolder = [&MachineSettings] {
    const TProgramSettings* s = MachineSettings.ProgramSettings();
    return s ? s->WorkOrdersGCodeFilesFolder : QString();
  };
  c.SetMachineAreaVisible = [](bool Visible) {
    if (IDesktopManager* desktop = DesktopManager()) desktop->SetMachineAreaVisible(Visible);
  };
  c.ProjectFileLoad = [](const QString& FileName) {
    IDesktopManager* desktop = DesktopManager();
    // With no desktop manager the load reports false, as a failed load does.
    return desktop && desktop->ProjectFileLoad(FileName, false);
  };
  c.ProjectClear = [&MachineProgram] {
    if (IProgramFileLink* project = MachineProgram.ProjectManager()) project->Clear();
  };
  return c;
}

}  // namespace

// The page is owned by the window's frame holder, not by a widget; the area widget is the window's child.
TWorkOrderManagementPage::TWorkOrderManagementPage(IMachineStateLink& MachineState,
                                                   IMachineSettingsLink& MachineSettings,
                                                   IMachineProgramLink& MachineProgram, QWidget* Parent) {
  FFrame = new TWorkOrderManagementFrame(ContextOf(MachineState, MachineSettings, MachineProgram), Parent);
  FFrame->installEventFilter(this);
}

// The filter goes first: the frame's own destruction sends events while it is no longer a frame.
TWorkOrderManagementPage::~TWorkOrderManagementPage() {
  // The QPointer becomes null if the parent widget has already destroyed the frame, so neither the
  // filter removal nor the delete touches a dead object.
  if (FFrame) FFrame->removeEventFilter(this);
  delete FFrame;
}

QWidget* TWorkOrderManagementPage::Widget() { return FFrame; }
void TWorkOrderManagementPage::UpdateObjects() { FFrame->UpdateObjects(); }
void TWorkOrderManagementPage::UpdateConfiguration() { FFrame->UpdateConfiguration(); }

bool TWorkOrderManagementPage::eventFilter(QObject* Watched, QEvent* Event) {
  // The refresh runs before the frame handles its own show event; the base call returns false, so
  // the event still reaches the frame.
  if (Event->type() == QEvent::Show && Watched == FFrame) FFrame->UpdateAfterSoftOnShow();
  return QObject::eventFilter(Watched, Event);
}

TWorkOrderManagementPage* CreateWorkOrderManagementPage(IMachineStateLink& MachineState,
                                                        IMachineSettingsLink& MachineSettings,
                                                        IMachineProgramLink& MachineProgram, QWidget* Parent) {
  IWorkOrderManagerLink* link = MachineProgram.WorkOrderManager();
  if (!link || !link->Manager()) return nullptr;
  return new TWorkOrderManagementPage(MachineState, MachineSettings, MachineProgram, Parent);
}
