// The active work-order page: the one order active now, with its eight file slots, the order's notes and the
// operator's notes in tabs, and a column of commands to open a slot's G-code file into the program, to close it
// again, to deactivate the order and to archive it. While no order is active the page shows a notice that sends the
// operator to the list page. The page keeps no copy of the order: every paint and every decision reads the manager
// again. Main thread only.
#pragma once

#include "vxWorkOrderPageContext.h"
#include "vxWorkOrderTypes.h"

#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTextBrowser;
class QTimer;
class TWorkOrderFilesGridModel;
class TWorkOrderGridView;

class TWorkOrderActiveFrame final : public QWidget {
  Q_OBJECT
 public:
  explicit TWorkOrderActiveFrame(const TWorkOrderPageContext& Context, QWidget* Parent = nullptr);
  ~TWorkOrderActiveFrame() override;

  // Frame protocol.
  void UpdateConfiguration() { UpdateTheme(); }
  void UpdateAfterSoftOnShow() { UpdateFields(); }
  void UpdateFields();
  void UpdateTheme();
  // The notice while no order is active, the order view while one is.
  void UpdateObjects();

  // Called by the host for every change the manager signals.
  void WorkOrderChangesEvent(void* Sender, TWorkOrderChanges Changes);

  const TOnWorkOrderViewModeChangeRequest& OnViewModeChangeRequest() const { return FOnViewModeChangeRequest; }
  void SetOnViewModeChangeRequest(const TOnWorkOrderViewModeChangeRequest& Value) { FOnViewModeChangeRequest = Value; }

  // The enabling rules, run on changes, on the page's idle tick and before every command.
  void ActionMainUpdate();
  // Runs a command (the update first; an action that is not enabled does nothing).
  void ActionMainExecute(QAction* Sender);

  // The parts, for the host and for tests.
  QAction* OpenFileAction() const { return FActions[0]; }
  QAction* CloseFileAction() const { return FActions[1]; }
  QAction* EditProducedPiecesAction() const { return FActions[2]; }
  QAction* EditDiscardedPiecesAction() const { return FActions[3]; }
  QAction* StartMachineSetupAction() const { return FActions[4]; }
  QAction* StopMachineSetupAction() const { return FActions[5]; }
  QAction* WorkOrderDeactivateAction() const { return FActions[6]; }
  QAction* WorkOrderMoveToArchiveAction() const { return FActions[7]; }
  TWorkOrderGridView* WorkOrderFilesGrid() const { return FWorkOrderFilesGrid; }
  TWorkOrderFilesGridModel* WorkOrderFilesModel() const { return FFilesModel; }
  QTextBrowser* ViewNoticeLabel() const { return FViewNoticeLabel; }
  QWidget* AreaClient() const { return FAreaClient; }
  QWidget* AreaRight() const { return FAreaRight; }
  QPlainTextEdit* OrderNotesMemo() const { return FOrderNotesMemo; }
  QPlainTextEdit* OperatorNotesMemo() const { return FOperatorNotesMemo; }
  // The selected file slot (0 to 7), -1 when none.
  int32_t SelectedSlot() const;
  void SelectSlot(int32_t Slot);

 private:
  void CreateControls();
  void UpdateTexts();
  void InvalidateGrid();
  bool MachineBusy() const;
  void DoViewModeChangeRequest(TWorkOrderViewMode ViewMode);
  void ExecuteOpenFile();
  void ExecuteCloseFile();
  void ExecuteDeactivate();
  void ExecuteArchive();

  TWorkOrderPageContext FContext;
  TWorkOrderManager& FWorkOrderManager;
  TOnWorkOrderViewModeChangeRequest FOnViewModeChangeRequest;
  QString FNoticeText;                  // the notice as written
  std::optional<bool> FOrderViewShown;  // the order view (true) or the notice (false); none before the first choice

  QTextBrowser* FViewNoticeLabel = nullptr;
  QWidget* FAreaClient = nullptr;
  QWidget* FAreaRight = nullptr;
  QWidget* FCommandsArea = nullptr;
  QLabel* FCommandsTitle = nullptr;
  QTabWidget* FWorkOrderPageControl = nullptr;
  QPlainTextEdit* FOrderNotesMemo = nullptr;
  QPlainTextEdit* FOperatorNotesMemo = nullptr;
  TWorkOrderGridView* FWorkOrderFilesGrid = nullptr;
  TWorkOrderFilesGridModel* FFilesModel = nullptr;
  QAction* FActions[8] = {};
  QTimer* FIdleTimer = nullptr;
};
