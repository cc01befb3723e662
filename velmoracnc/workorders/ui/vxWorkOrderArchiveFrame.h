// The archive page: the archived work orders with the details, files and notes of the one selected (the manager's
// sort order, shared with the list page, changes with a title click). The page is read-only and keeps no copy of the
// orders. While the archive is empty it shows a notice. Main thread only.
#pragma once

#include "vxWorkOrderOrdersView.h"
#include "vxWorkOrderTypes.h"

#include <QWidget>

class QTextBrowser;
class TWorkOrderManager;

class TWorkOrderArchiveFrame final : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkOrderArchiveFrame(TWorkOrderManager& Manager, QWidget* Parent = nullptr);
  ~TWorkOrderArchiveFrame() override;

  // Frame protocol.
  void UpdateConfiguration() { UpdateTheme(); }
  void UpdateAfterSoftOnShow() { FOrders->InvalidateGrids(); }
  void UpdateObjects() {}
  void UpdateTheme() { FOrders->UpdateTheme(); }
  void UpdateFields();

  // Called by the host for every change the manager signals.
  void WorkOrderChangesEvent(void* Sender, TWorkOrderChanges Changes);

  // Never raised by this page.
  const TOnWorkOrderViewModeChangeRequest& OnViewModeChangeRequest() const { return FOnViewModeChangeRequest; }
  void SetOnViewModeChangeRequest(const TOnWorkOrderViewModeChangeRequest& Value) { FOnViewModeChangeRequest = Value; }

  // The parts, for the host and for tests.
  TWorkOrderOrdersView* Orders() const { return FOrders; }
  QTextBrowser* ViewNoticeLabel() const { return FViewNoticeLabel; }

 private:
  void UpdateTexts();

  TWorkOrderManager& FWorkOrderManager;
  TOnWorkOrderViewModeChangeRequest FOnViewModeChangeRequest;
  QString FNoticeText;  // the notice as written
  QTextBrowser* FViewNoticeLabel = nullptr;
  TWorkOrderOrdersView* FOrders = nullptr;
};
