// The work-order list page: the manager's active orders in a grid (in the manager's order), the details of the
// selected order beside it, its eight file slots and two notes in tabs below, and eight commands on the right. The
// page keeps no copy of the orders: every cell is read from the manager when painted, and every change goes through
// the manager. Add and Edit open the edit page on a modal dialog. Main thread only.
#pragma once

#include "vxWorkOrderOrdersView.h"
#include "vxWorkOrderPageContext.h"
#include "vxWorkOrderTypes.h"

#include <QWidget>

class QAction;
class QLabel;
class QTimer;
class QTextBrowser;

class TWorkOrderListFrame final : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkOrderListFrame(const TWorkOrderPageContext& Context, QWidget* Parent = nullptr);
  ~TWorkOrderListFrame() override;

  // Frame protocol.
  void UpdateConfiguration() { UpdateTheme(); }
  void UpdateAfterSoftOnShow() { FOrders->InvalidateGrids(); }
  void UpdateObjects() {}
  void UpdateTheme();

  // Called by the host for every change the manager signals.
  void WorkOrderChangesEvent(void* Sender, TWorkOrderChanges Changes);

  const TOnWorkOrderViewModeChangeRequest& OnViewModeChangeRequest() const { return FOnViewModeChangeRequest; }
  void SetOnViewModeChangeRequest(const TOnWorkOrderViewModeChangeRequest& Value) { FOnViewModeChangeRequest = Value; }

  // The enabling rules, run on changes and on the page's idle tick.
  void ActionListUpdate();
  // Runs a command (the update first; an action that is not enabled does nothing).
  void ActionListExecute(QAction* Sender);

  void SetWorkOrderAreaMode(TWorkOrderAreaMode Value) { FOrders->SetWorkOrderAreaMode(Value); }

  // The parts, for the host and for tests.
  QAction* WorkOrderActivateAction() const { return FActions[0]; }
  QAction* WorkOrderDeactivateAction() const { return FActions[1]; }
  QAction* WorkOrderAcceptAction() const { return FActions[2]; }
  QAction* WorkOrderReleaseAction() const { return FActions[3]; }
  QAction* WorkOrderAddAction() const { return FActions[4]; }
  QAction* WorkOrderEditAction() const { return FActions[5]; }
  QAction* WorkOrderDeleteAction() const { return FActions[6]; }
  QAction* WorkOrderMoveToArchiveAction() const { return FActions[7]; }
  TWorkOrderGridView* WorkOrdersGrid() const { return FOrders->WorkOrdersGrid(); }
  TWorkOrderGridView* WorkOrderInfoGrid() const { return FOrders->WorkOrderInfoGrid(); }
  TWorkOrderGridView* WorkOrderFilesGrid() const { return FOrders->WorkOrderFilesGrid(); }
  TWorkOrdersGridModel* WorkOrdersModel() const { return FOrders->WorkOrdersModel(); }
  TWorkOrderInfoGridModel* WorkOrderInfoModel() const { return FOrders->WorkOrderInfoModel(); }
  TWorkOrderFilesGridModel* WorkOrderFilesModel() const { return FOrders->WorkOrderFilesModel(); }
  QTextBrowser* ViewNoticeLabel() const { return FViewNoticeLabel; }
  QWidget* MainAreaClient() const { return FOrders; }
  QPlainTextEdit* OrderNotesMemo() const { return FOrders->OrderNotesMemo(); }
  QPlainTextEdit* OperatorNotesMemo() const { return FOrders->OperatorNotesMemo(); }
  // The selected grid row (0 for the first order), -1 when none.
  int32_t SelectedRow() const { return FOrders->SelectedRow(); }
  void SelectRow(int32_t Row) { FOrders->SelectRow(Row); }
  // A header click of the orders grid.
  void WorkOrdersGridClickHeader(int Column) { FOrders->WorkOrdersGridClickHeader(Column); }

 private:
  void CreateControls();
  void UpdateFields();
  void UpdateTexts();
  bool BoardWorks() const;
  bool FeatureEnabled(int32_t Feature) const;
  void DoViewModeChangeRequest(TWorkOrderViewMode ViewMode);
  void ExecuteAccept(const TWorkOrderData& S);
  void ExecuteActivate(const TWorkOrderData& S);
  void ExecuteDeactivate();
  void ExecuteConfirmed(const TWorkOrderData& S, bool Archive);
  void ExecuteAdd();
  void ExecuteEdit(const TWorkOrderData& S);
  // The edit page's values to the manager, one setter at a time, in the page's fixed order.
  void WriteEditedFields(const TWorkOrderData& D);

  TWorkOrderPageContext FContext;
  TWorkOrderManager& FWorkOrderManager;
  TOnWorkOrderViewModeChangeRequest FOnViewModeChangeRequest;
  QString FNoticeText;  // the notice as written

  QTextBrowser* FViewNoticeLabel = nullptr;
  TWorkOrderOrdersView* FOrders = nullptr;
  QWidget* FMainAreaRight = nullptr;
  QWidget* FCommandsArea = nullptr;
  QLabel* FCommandsTitle = nullptr;
  QAction* FActions[8] = {};
  QTimer* FIdleTimer = nullptr;
};
