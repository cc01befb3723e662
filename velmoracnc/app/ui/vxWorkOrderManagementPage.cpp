#include "vxWorkOrderManagementPage.h"

#include "vxCNCManager.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxWorkOrderListFrame.h"
#include "vxWorkOrderManager.h"

#include <QVBoxLayout>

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
  return c;
}

}  // namespace

TWorkOrderManagementPage::TWorkOrderManagementPage(TCNCManager& Manager, QWidget* Parent)
    : QWidget(Parent), FWorkOrderManager(*Manager.WorkOrderManager()->Manager()) {
  setObjectName(QStringLiteral("WorkOrderManagementPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FListFrame = new TWorkOrderListFrame(ContextOf(Manager), this);
  layout->addWidget(FListFrame);
  FPrevious = FWorkOrderManager.OnWorkOrderChanges();
  FWorkOrderManager.SetOnWorkOrderChanges(TOnWorkOrderChanges(this, &TWorkOrderManagementPage::WorkOrderChanges));
}

TWorkOrderManagementPage::~TWorkOrderManagementPage() {
  if (FWorkOrderManager.OnWorkOrderChanges() == TOnWorkOrderChanges(this, &TWorkOrderManagementPage::WorkOrderChanges))
    FWorkOrderManager.SetOnWorkOrderChanges(FPrevious);
}

void TWorkOrderManagementPage::WorkOrderChanges(void* Sender, TWorkOrderChanges Changes) {
  FListFrame->WorkOrderChangesEvent(Sender, Changes);
  if (FPrevious && FPrevious.IsAlive()) FPrevious(Sender, Changes);
}

void TWorkOrderManagementPage::UpdateObjects() { FListFrame->UpdateObjects(); }
void TWorkOrderManagementPage::UpdateConfiguration() { FListFrame->UpdateConfiguration(); }

void TWorkOrderManagementPage::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  FListFrame->UpdateAfterSoftOnShow();
}

TWorkOrderManagementPage* CreateWorkOrderManagementPage(TCNCManager& Manager, QWidget* Parent) {
  IWorkOrderManagerLink* link = Manager.WorkOrderManager();
  if (!link || !link->Manager()) return nullptr;
  return new TWorkOrderManagementPage(Manager, Parent);
}
