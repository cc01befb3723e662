// The work-order list page: the manager's active orders in a grid (in the manager's order), the details of the
// selected order beside it, its eight file slots and two notes in tabs below, and eight commands on the right. The
// page keeps no copy of the orders: every cell is read from the manager when painted, and every change goes through
// the manager. Add and Edit open the edit page on a modal dialog. Main thread only.
#pragma once

#include "vxWorkOrderPageContext.h"
#include "vxWorkOrderTypes.h"

#include <QWidget>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTextBrowser;
class TWorkOrderFilesGridModel;
class TWorkOrderGridView;
class TWorkOrderInfoGridModel;
class TWorkOrdersGridModel;

enum TWorkOrderAreaMode : uint8_t { woam_Undefined, woam_Expanded, woam_Collapsed };

class TWorkOrderListFrame final : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkOrderListFrame(const TWorkOrderPageContext& Context, QWidget* Parent = nullptr);
  ~TWorkOrderListFrame() override;

  // Frame protocol.
  void UpdateConfiguration() { UpdateTheme(); }
  void UpdateAfterSoftOnShow() { InvalidateGrids(); }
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

  TWorkOrderAreaMode WorkOrderAreaMode() const { return FWorkOrderAreaMode; }
  void SetWorkOrderAreaMode(TWorkOrderAreaMode Value);

  // The parts, for the host and for tests.
  QAction* WorkOrderActivateAction() const { return FActions[0]; }
  QAction* WorkOrderDeactivateAction() const { return FActions[1]; }
  QAction* WorkOrderAcceptAction() const { return FActions[2]; }
  QAction* WorkOrderReleaseAction() const { return FActions[3]; }
  QAction* WorkOrderAddAction() const { return FActions[4]; }
  QAction* WorkOrderEditAction() const { return FActions[5]; }
  QAction* WorkOrderDeleteAction() const { return FActions[6]; }
  QAction* WorkOrderMoveToArchiveAction() const { return FActions[7]; }
  TWorkOrderGridView* WorkOrdersGrid() const { return FWorkOrdersGrid; }
  TWorkOrderGridView* WorkOrderInfoGrid() const { return FWorkOrderInfoGrid; }
  TWorkOrderGridView* WorkOrderFilesGrid() const { return FWorkOrderFilesGrid; }
  TWorkOrdersGridModel* WorkOrdersModel() const { return FOrdersModel; }
  TWorkOrderInfoGridModel* WorkOrderInfoModel() const { return FInfoModel; }
  TWorkOrderFilesGridModel* WorkOrderFilesModel() const { return FFilesModel; }
  QTextBrowser* ViewNoticeLabel() const { return FViewNoticeLabel; }
  QWidget* MainAreaClient() const { return FMainAreaClient; }
  QPlainTextEdit* OrderNotesMemo() const { return FOrderNotesMemo; }
  QPlainTextEdit* OperatorNotesMemo() const { return FOperatorNotesMemo; }
  // The selected grid row (0 for the first order), -1 when none.
  int32_t SelectedRow() const;
  void SelectRow(int32_t Row);
  // A header click of the orders grid.
  void WorkOrdersGridClickHeader(int Column);

 private:
  void CreateControls();
  void UpdateFields();
  void UpdateFieldsNotes(int32_t Row);
  void UpdateTexts();
  void InvalidateGrids();
  void SelectionChanged();
  bool ReadSelected(TWorkOrderData& Data) const;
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
  TWorkOrderAreaMode FWorkOrderAreaMode = woam_Undefined;
  QStringList FTitles;
  QString FNoticeText;  // the notice as written

  QTextBrowser* FViewNoticeLabel = nullptr;
  QWidget* FMainAreaClient = nullptr;
  QWidget* FMainAreaRight = nullptr;
  QWidget* FWorkOrderArea = nullptr;
  QWidget* FCommandsArea = nullptr;
  QLabel* FCommandsTitle = nullptr;
  QTabWidget* FWorkOrderPageControl = nullptr;
  QPushButton* FWorkOrderPageControlSizeButton = nullptr;
  QPlainTextEdit* FOrderNotesMemo = nullptr;
  QPlainTextEdit* FOperatorNotesMemo = nullptr;
  TWorkOrderGridView* FWorkOrdersGrid = nullptr;
  TWorkOrderGridView* FWorkOrderInfoGrid = nullptr;
  TWorkOrderGridView* FWorkOrderFilesGrid = nullptr;
  TWorkOrdersGridModel* FOrdersModel = nullptr;
  TWorkOrderInfoGridModel* FInfoModel = nullptr;
  TWorkOrderFilesGridModel* FFilesModel = nullptr;
  QAction* FActions[8] = {};
  QTimer* FIdleTimer = nullptr;
};
