// The work-order area of the main window: a narrow column of four view buttons and, beside it, one of four pages
// (the active order, the list, the archive, the reports). The host owns the pages, switches between them, asks the
// main window to give the machine area's room to every page but the active one, is the one subscriber of both events
// of the work-order manager (the change sets go to the pages in the order active, list, archive, reports), and runs
// the operator's piece confirmation when a program run of the active order's open file ends. Main thread only.
//
// The view buttons are styled tool buttons standing in for the program's own owner-drawn button.
#pragma once

#include "vxWorkOrderPageContext.h"
#include "vxWorkOrderTypes.h"

#include <QWidget>

#include <array>

class QAction;
class TAggButton;
class TWorkOrderActiveFrame;
class TWorkOrderArchiveFrame;
class TWorkOrderListFrame;
class TWorkOrderReportsFrame;

class TWorkOrderManagementFrame final : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkOrderManagementFrame(const TWorkOrderPageContext& Context, QWidget* Parent = nullptr);
  // Leaves the manager without handlers.
  ~TWorkOrderManagementFrame() override;

  // Frame protocol, passed on to the pages in the order active, list, archive, reports.
  void UpdateConfiguration();
  void UpdateAfterSoftOnShow();
  void UpdateObjects();
  void UpdateTheme();
  // One view button's look: flat face, hot orange, the icon over the whole button in black (grey when disabled).
  static void StyleViewButton(TAggButton& Button, const QString& Icon);

  TWorkOrderViewMode ViewMode() const { return FViewMode; }
  // A view button: its view is shown, also when it is shown already.
  void ActionViewExecute(QAction* Sender);
  void ActionViewUpdate();
  // The pages' request for another view: acted on only when it differs from the one shown.
  void ViewModeChangeRequest(void* Sender, TWorkOrderViewMode ViewMode);
  // The manager's two events.
  void DoWorkOrderChanges(void* Sender, TWorkOrderChanges Changes);
  void DoWorkOrderStopReason(void* Sender, TCNCProgramStopReason Reason);

  // The parts, for tests.
  TWorkOrderActiveFrame* WorkOrderActiveFrame() const { return FWorkOrderActiveFrame; }
  TWorkOrderListFrame* WorkOrderListFrame() const { return FWorkOrderListFrame; }
  TWorkOrderArchiveFrame* WorkOrderArchiveFrame() const { return FWorkOrderArchiveFrame; }
  TWorkOrderReportsFrame* WorkOrderReportsFrame() const { return FWorkOrderReportsFrame; }
  // By view (wovm_Active ... wovm_Reports).
  QAction* ViewAction(TWorkOrderViewMode Mode) const { return FViewActions[Mode]; }
  TAggButton* ViewButton(TWorkOrderViewMode Mode) const { return FViewButtons[Mode]; }
  QWidget* ViewPanel(TWorkOrderViewMode Mode) const { return FViewPanels[Mode]; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void CreateControls();
  void SetViewMode(TWorkOrderViewMode Mode);
  void UpdateMachineAreaVisibility();
  void Retranslated();
  // After a run of the active order's file ended or was aborted: the operator's confirmation dialog, then this run's
  // pieces added to the order's current totals.
  void ConfirmPieces(const TWorkOrderData& Order, int32_t Index, TCNCProgramStopReason Reason);

  TWorkOrderPageContext FContext;
  TWorkOrderManager& FWorkOrderManager;
  TWorkOrderViewMode FViewMode = wovm_List;
  TWorkOrderActiveFrame* FWorkOrderActiveFrame = nullptr;
  TWorkOrderArchiveFrame* FWorkOrderArchiveFrame = nullptr;
  TWorkOrderListFrame* FWorkOrderListFrame = nullptr;
  TWorkOrderReportsFrame* FWorkOrderReportsFrame = nullptr;
  QWidget* FMainAreaLeft = nullptr;
  QWidget* FMainAreaClient = nullptr;
  std::array<QAction*, 4> FViewActions = {};
  std::array<TAggButton*, 4> FViewButtons = {};
  std::array<QWidget*, 4> FViewPanels = {};
};
