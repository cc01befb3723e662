// The archive page: the archived work orders in a grid (in the manager's sort order, which a title click changes),
// the details of the selected one beside it, and its eight file slots and two notes in a detail area below that
// can be collapsed. The page is read-only and keeps no copy of the orders: every cell reads the manager's archive
// list again, addressing the selected order by its index. While the archive is empty it shows a notice. Main thread
// only.
#pragma once

#include "vxWorkOrderListFrame.h"
#include "vxWorkOrderTypes.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class TWorkOrderFilesGridModel;
class TWorkOrderGridView;
class TWorkOrderInfoGridModel;
class TWorkOrderManager;
class TWorkOrdersGridModel;

class TWorkOrderArchiveFrame final : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkOrderArchiveFrame(TWorkOrderManager& Manager, QWidget* Parent = nullptr);
  ~TWorkOrderArchiveFrame() override;

  // Frame protocol.
  void UpdateConfiguration() { UpdateTheme(); }
  void UpdateAfterSoftOnShow() { InvalidateGrids(); }
  void UpdateObjects() {}
  void UpdateTheme();
  void UpdateFields();
  // The notes of the order in grid row Row (the first order is row 0); -1 for the selected row.
  void UpdateFieldsNotes(int32_t Row);

  // Called by the host for every change the manager signals.
  void WorkOrderChangesEvent(void* Sender, TWorkOrderChanges Changes);

  // Never raised by this page.
  const TOnWorkOrderViewModeChangeRequest& OnViewModeChangeRequest() const { return FOnViewModeChangeRequest; }
  void SetOnViewModeChangeRequest(const TOnWorkOrderViewModeChangeRequest& Value) { FOnViewModeChangeRequest = Value; }

  TWorkOrderAreaMode WorkOrderAreaMode() const { return FWorkOrderAreaMode; }
  // The size button: expanded to collapsed and back.
  void WorkOrderPageControlSizeButtonClick();

  // The parts, for the host and for tests.
  TWorkOrderGridView* WorkOrdersGrid() const { return FWorkOrdersGrid; }
  TWorkOrderGridView* WorkOrderInfoGrid() const { return FWorkOrderInfoGrid; }
  TWorkOrderGridView* WorkOrderFilesGrid() const { return FWorkOrderFilesGrid; }
  TWorkOrdersGridModel* WorkOrdersModel() const { return FOrdersModel; }
  TWorkOrderInfoGridModel* WorkOrderInfoModel() const { return FInfoModel; }
  TWorkOrderFilesGridModel* WorkOrderFilesModel() const { return FFilesModel; }
  QTextBrowser* ViewNoticeLabel() const { return FViewNoticeLabel; }
  QWidget* MainAreaClient() const { return FMainAreaClient; }
  QWidget* WorkOrderArea() const { return FWorkOrderArea; }
  QPushButton* WorkOrderPageControlSizeButton() const { return FWorkOrderPageControlSizeButton; }
  QPlainTextEdit* OrderNotesMemo() const { return FOrderNotesMemo; }
  QPlainTextEdit* OperatorNotesMemo() const { return FOperatorNotesMemo; }
  // The selected grid row (0 for the first archived order), -1 when none.
  int32_t SelectedRow() const;
  void SelectRow(int32_t Row);
  // A title click of the orders grid.
  void WorkOrdersGridClickHeader(int Column);

 private:
  void CreateControls();
  void UpdateTexts();
  void InvalidateGrids();
  void SelectionChanged();
  void SetWorkOrderAreaMode(TWorkOrderAreaMode Value);

  TWorkOrderManager& FWorkOrderManager;
  TOnWorkOrderViewModeChangeRequest FOnViewModeChangeRequest;
  TWorkOrderAreaMode FWorkOrderAreaMode = woam_Undefined;
  QString FNoticeText;  // the notice as written

  QTextBrowser* FViewNoticeLabel = nullptr;
  QWidget* FMainAreaClient = nullptr;
  QWidget* FWorkOrderArea = nullptr;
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
};
