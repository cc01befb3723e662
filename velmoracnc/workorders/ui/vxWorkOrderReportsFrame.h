// The reports page of the work-order area: a notice that reports are not supported yet. It takes the host's frame
// calls and change notifications and does nothing with them.
#pragma once

#include "vxWorkOrderTypes.h"

#include <QWidget>

class QTextBrowser;

class TWorkOrderReportsFrame final : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkOrderReportsFrame(QWidget* Parent = nullptr);
  ~TWorkOrderReportsFrame() override;

  // Frame protocol: nothing to do.
  void UpdateAfterSoftOnShow() {}
  void UpdateConfiguration() {}
  void UpdateObjects() {}
  void UpdateTheme() {}
  void WorkOrderChangesEvent(void*, TWorkOrderChanges) {}

  // Never raised by this page.
  const TOnWorkOrderViewModeChangeRequest& OnViewModeChangeRequest() const { return FOnViewModeChangeRequest; }
  void SetOnViewModeChangeRequest(const TOnWorkOrderViewModeChangeRequest& Value) { FOnViewModeChangeRequest = Value; }

  QTextBrowser* ViewNoticeLabel() const { return FViewNoticeLabel; }

 private:
  void UpdateTexts();

  TOnWorkOrderViewModeChangeRequest FOnViewModeChangeRequest;
  QTextBrowser* FViewNoticeLabel = nullptr;
};
