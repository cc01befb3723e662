// The centre-area page of the "Work Orders" button: for now the work-order list page alone, over the machine
// manager's work-order manager, with the manager's change notifications passed on to it.
#pragma once

#include "vxDesktopComponents.h"
#include "vxWorkOrderTypes.h"

#include <QWidget>

class TCNCManager;
class TWorkOrderListFrame;
class TWorkOrderManager;

class TWorkOrderManagementPage final : public QWidget, public IDesktopFrame {
 public:
  // Manager must have a work-order manager (WorkOrderManager()->Manager()).
  TWorkOrderManagementPage(TCNCManager& Manager, QWidget* Parent);
  ~TWorkOrderManagementPage() override;

  QWidget* Widget() override { return this; }
  void UpdateObjects() override;
  void UpdateConfiguration() override;
  TWorkOrderListFrame* ListFrame() const { return FListFrame; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void WorkOrderChanges(void* Sender, TWorkOrderChanges Changes);

  TWorkOrderManager& FWorkOrderManager;
  TOnWorkOrderChanges FPrevious;  // a handler set before the page's, still called
  TWorkOrderListFrame* FListFrame = nullptr;
};

// The page for the window's manager, or nullptr when it has no work-order manager.
TWorkOrderManagementPage* CreateWorkOrderManagementPage(TCNCManager& Manager, QWidget* Parent);
