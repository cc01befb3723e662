// The tools library editor: a table of the tools of the library it is given (edited in place, cell by cell) and,
// below it, the geometry of the selected tool on a panel laid out per tool type.
#pragma once

#include <QWidget>

#include <map>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class TToolsTableView;
class QToolButton;
class TControllerSettings;
class TNGCTools;
class TToolsLibraryModel;

enum TToolParametersPanelState : uint8_t { tppsExpanded, tppsCollapsed };

class TToolsLibraryFrame final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinWidth = 825;
  static constexpr int kMinHeight = 413;

  // Settings (may be null: no slot ids) are read once, here.
  TToolsLibraryFrame(TNGCTools& Tools, const TControllerSettings* Settings, QWidget* Parent = nullptr);

  void UpdateObjects();
  // The library's content was replaced or changed elsewhere: the table is rebuilt, the selection kept where it can.
  void ReloadLibrary();
  // False (and no change) below the frame's minimum size.
  bool ResizeFrame(int Width, int Height);
  // Selects the tool's row and the column ToolField and expands the parameters; false when the tool is not found.
  bool ShowToolInField(int32_t ToolID, int ToolField);
  TToolParametersPanelState ToolParametersPanelState() const { return FPanelState; }
  void SetToolParametersPanelState(TToolParametersPanelState Value);
  void ToggleToolParametersPanel();

  bool UseSlotID() const { return FUseSlotID; }
  // List index of the selected tool, -1 when none.
  int32_t SelectedIndex() const;
  void SelectTool(int32_t Index, int Column = 1);

  TToolsTableView* Grid() const { return FGrid; }
  TToolsLibraryModel* Model() const { return FModel; }
  QComboBox* ToolTypeBox() const { return FToolType; }
  QWidget* ToolsNewPanel() const { return FToolsNewPanel; }
  QWidget* ToolParametersPanel() const { return FParametersPanel; }
  QToolButton* StateButton() const { return FStateButton; }
  QLineEdit* ParameterEdit(const QString& Name) const;
  // The actions by object name ("AddToolAction", "SortToolIDAction", ...), enabled states refreshed.
  QAction* Action(const QString& Name);
  // Takes a parameter edit's text (as leaving the edit or Enter does).
  void EditExit(QLineEdit* Edit);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QAction* AddAction(const char* Name, const QString& Caption);
  void BuildParametersPanel();
  void UpdateActions();
  void ApplyPanelState();
  void RefreshParameters();
  void AddTool(bool Insert);
  void AfterListChange(int32_t Select);

  TNGCTools& FTools;
  int32_t FToolChangeType = 0;
  bool FUseSlotID = false;
  TToolParametersPanelState FPanelState = tppsExpanded;
  int FUpdateCount = 0;

  TToolsLibraryModel* FModel = nullptr;
  TToolsTableView* FGrid = nullptr;
  QWidget* FToolsNewPanel = nullptr;
  QToolButton* FPlusButton = nullptr;
  QToolButton* FMinusButton = nullptr;
  QWidget* FParametersPanel = nullptr;
  QComboBox* FToolType = nullptr;
  QWidget* FTopShape = nullptr;
  QToolButton* FStateButton = nullptr;
  QStackedWidget* FClientArea = nullptr;
  std::map<int, int> FPageOfType;  // tool type -> page of the client area
  std::map<QString, QAction*> FActions;
  QMenu* FPopupMenu = nullptr;
};
