// The orders of one of the manager's lists as the list page and the archive page show them: the orders grid (in the
// manager's sort order, which a title click changes), the details of the selected order beside it, and its eight file
// slots and two notes in tabs below, in a detail area that can be collapsed. The view keeps no copy of the orders:
// every cell reads the manager again, addressing the selected order by its index in the list. Main thread only.
#pragma once

#include "vxAggButtons.h"
#include "vxWorkOrderGrids.h"
#include "vxWorkOrderTypes.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TWorkOrderManager;

enum TWorkOrderAreaMode : uint8_t { woam_Undefined, woam_Expanded, woam_Collapsed };

class TWorkOrderOrdersView final : public QWidget {
  Q_OBJECT
 public:
  // Source: wogs_Orders or wogs_Archive.
  TWorkOrderOrdersView(TWorkOrderManager& Manager, TWorkOrderGridSource Source, QWidget* Parent);

  void UpdateTheme();
  void UpdateTexts();
  // The rows follow the list's count; a list with orders keeps a row selected.
  void UpdateFields();
  // The notes of the order in row Row (the first order is row 0); -1 for the selected row.
  void UpdateFieldsNotes(int32_t Row);
  // A change the manager signalled.
  void WorkOrderChangesEvent(TWorkOrderChanges Changes);
  void InvalidateGrids();

  // The number of orders of the view's list.
  int32_t OrderCount() const;
  // The selected row (0 for the first order), -1 when none.
  int32_t SelectedRow() const;
  void SelectRow(int32_t Row);
  // The selected order; false when there is none or it cannot be read.
  bool ReadSelected(TWorkOrderData& Data) const;
  // A title click of the orders grid.
  void WorkOrdersGridClickHeader(int Column);

  void SetWorkOrderAreaMode(TWorkOrderAreaMode Value);
  // The size button: expanded to collapsed and back.
  void WorkOrderPageControlSizeButtonClick();

  TWorkOrderGridView* WorkOrdersGrid() const { return FWorkOrdersGrid; }
  TWorkOrderGridView* WorkOrderInfoGrid() const { return FWorkOrderInfoGrid; }
  TWorkOrderGridView* WorkOrderFilesGrid() const { return FWorkOrderFilesGrid; }
  TWorkOrdersGridModel* WorkOrdersModel() const { return FOrdersModel; }
  TWorkOrderInfoGridModel* WorkOrderInfoModel() const { return FInfoModel; }
  TWorkOrderFilesGridModel* WorkOrderFilesModel() const { return FFilesModel; }
  QWidget* WorkOrderArea() const { return FWorkOrderArea; }
  QPushButton* WorkOrderPageControlSizeButton() const { return FWorkOrderPageControlSizeButton; }
  QPlainTextEdit* OrderNotesMemo() const { return FOrderNotesMemo; }
  QPlainTextEdit* OperatorNotesMemo() const { return FOperatorNotesMemo; }

 signals:
  // The details, files and notes follow another selected row.
  void SelectionChanged();

 private:
  void CreateControls();
  void FollowSelection();
  bool ReadOrder(int32_t Row, TWorkOrderData& Data) const;

  TWorkOrderManager& FWorkOrderManager;
  TWorkOrderGridSource FSource;
  TWorkOrderAreaMode FWorkOrderAreaMode = woam_Undefined;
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

// ---- The parts the work-order pages share ----------------------------------------------------------------------

class QAction;
class QLabel;
class QTextBrowser;
class QToolButton;
class TAggButton;

// The page's notice, shown while it has nothing else to show.
QTextBrowser* CreateWorkOrderNoticeLabel(QWidget* Parent);

// The tab pager of one order: its files grid over Model and its two notes, read-only.
struct TWorkOrderTabs {
  QTabWidget* PageControl = nullptr;
  TWorkOrderGridView* FilesGrid = nullptr;
  QPlainTextEdit* OrderNotesMemo = nullptr;
  QPlainTextEdit* OperatorNotesMemo = nullptr;
};
TWorkOrderTabs CreateWorkOrderTabs(QWidget* Parent, TWorkOrderFilesGridModel* Model);
// The look of the tab pagers: an orange line under the tabs, which sit at the top left.
QString WorkOrderTabPagerStyle();

// The command column: the dark title over the buttons, on the button face.
QWidget* CreateWorkOrderCommandsArea(QWidget* Parent, QLabel*& Title);
// A button of the column for Action, named after it ("...Action" becomes "...Button"), with the work-order picture
// Icon (none for an empty name) and its caption at CaptionPosition.
TAggButton* AddWorkOrderCommandButton(QWidget& Area, QAction* Action, const QString& Icon,
                                      TAggTextPosition CaptionPosition);
void StyleWorkOrderCommands(QLabel& Title, QWidget& Area);
