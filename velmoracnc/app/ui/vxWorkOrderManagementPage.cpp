#include "vxWorkOrderManagementPage.h"

#include "vxCNCManager.h"
#include "vxIDesktopManager.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxWorkOrderManagementFrame.h"
#include "vxWorkOrderManager.h"

#include <QEvent>

namespace {

TWorkOrderPageContext ContextOf(TCNCManager& Manager) {
  TWorkOrderPageContext c;
  c.Manager = Manager.WorkOrderManager()->Manager();
  c.IsFeatureEnabled = [&Manager](int32_t Feature) {
    const TProgramSettings* s = Manager.ProgramSettings();
    return s && s->AccessLevelManager && s->AccessLevelManager->IsFeatureEnabled(Feature);
  };
  c.BoardState = [&Manager] {
    TKyronDataMonitor* monitor = Manager.KyronDataMonitor();
    return monitor ? monitor->StateMachine() : smDisconnected;
  };
  c.GCodeFilesFolder = [&Manager] {
    const TProgramSettings* s = Manager.ProgramSettings();
    return s ? s->WorkOrdersGCodeFilesFolder : QString();
  };
  c.SetMachineAreaVisible = [](bool Visible) {
    if (IDesktopManager* desktop = DesktopManager()) desktop->SetMachineAreaVisible(Visible);
  };
  c.ProjectFileLoad = [](const QString& FileName) {
    IDesktopManager* desktop = DesktopManager();
    return desktop && desktop->ProjectFileLoad(FileName, false);
  };
  c.ProjectClear = [&Manager] {
    if (IProgramFileLink* project = Manager.ProjectManager()) project->Clear();
  };
  return c;
}

}  // namespace

// The page is owned by the window's frame holder, not by a widget; the area widget is the window's child.
TWorkOrderManagementPage::TWorkOrderManagementPage(TCNCManager& Manager, QWidget* Parent) {
  FFrame = new TWorkOrderManagementFrame(ContextOf(Manager), Parent);
  FFrame->installEventFilter(this);
}

// The filter goes first: the frame's own destruction sends events while it is no longer a frame.
TWorkOrderManagementPage::~TWorkOrderManagementPage() {
  if (FFrame) FFrame->removeEventFilter(this);
  delete FFrame;
}

QWidget* TWorkOrderManagementPage::Widget() { return FFrame; }
void TWorkOrderManagementPage::UpdateObjects() { FFrame->UpdateObjects(); }
void TWorkOrderManagementPage::UpdateConfiguration() { FFrame->UpdateConfiguration(); }

bool TWorkOrderManagementPage::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Show && Watched == FFrame) FFrame->UpdateAfterSoftOnShow();
  return QObject::eventFilter(Watched, Event);
}

TWorkOrderManagementPage* CreateWorkOrderManagementPage(TCNCManager& Manager, QWidget* Parent) {
  IWorkOrderManagerLink* link = Manager.WorkOrderManager();
  if (!link || !link->Manager()) return nullptr;
  return new TWorkOrderManagementPage(Manager, Parent);
}
