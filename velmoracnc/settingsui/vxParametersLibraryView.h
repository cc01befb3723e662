// The modal " Parameters Library" tool window: browses and edits a working copy of the machine's numbered G-code
// parameters on four tabs by number range; Save hands the copy to the machine's table and is offered only while the
// board is in a state that allows it (checked every 100 ms). Main thread only.
#pragma once

#include "vxParametersLibraryGrids.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>

class QAction;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TNGCParameters;

class TParametersLibraryView final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kUpdateIntervalMs = 100;

  explicit TParametersLibraryView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                  QWidget* Parent = nullptr);
  ~TParametersLibraryView() override;

  TNGCParameters& Parameters() const { return *FNGCParameters; }
  QTabWidget* PageControl() const { return FPageControl; }
  QTableView* Grid(TParametersTab Tab) const { return FGrids[Tab]; }
  TParametersGridModel* Model(TParametersTab Tab) const { return FModels[Tab]; }
  QLineEdit* GoToParameter() const { return FGoToParameterEdit; }
  QPushButton* NextButton() const { return FNextButton; }
  QPushButton* PreviousButton() const { return FPreviousButton; }
  QPushButton* SaveButton() const { return FSaveButton; }
  QPushButton* CancelButton() const { return FCancelButton; }
  QAction* ResetAllAction() const { return FResetAllAction; }
  QAction* ResetLineAction() const { return FResetLineAction; }

  TParametersTab ActiveTab() const;
  QTableView* GetActiveGrid() const { return Grid(ActiveTab()); }
  TParametersRange GetActiveParameterRange() const { return ParametersTabRange(ActiveTab()); }
  // The parameter of a grid row (1 = the first parameter, 0 = the header row); 0 for a grid that is not the view's.
  int32_t GetGridParameterNumber(const QTableView* Grid, int Row) const;
  // The current grid row of the active tab (1-based, 0 without one).
  int CurrentRow() const;
  // The nearest row of the active tab after (before) Row whose parameter is used; 0 when there is none.
  int GetNextUsedParameterRow(int Row) const;
  int GetPreviousUsedParameterRow(int Row) const;
  // Scrolls the active grid so that Row stands in the middle and selects it.
  void ScrollToRow(int Row);

  void Next();
  void Previous();
  // Reads the go-to edit and jumps to the parameter it names (the edit's Exit and Enter).
  void GoToParameterExit();
  void UpdateSaveButton();
  void UpdateObjects();
  // Hands the copy to the machine's table and closes with the OK result.
  void Save();

 private:
  QTableView* MakeGrid(TParametersTab Tab);
  void PageControlChange();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  std::unique_ptr<TNGCParameters> FNGCParameters;
  int32_t FGoToParameter = 100;
  bool FInUpdate = false;
  QTabWidget* FPageControl = nullptr;
  std::array<QTableView*, kParametersTabCount> FGrids{};
  std::array<TParametersGridModel*, kParametersTabCount> FModels{};
  QLineEdit* FGoToParameterEdit = nullptr;
  QPushButton* FPreviousButton = nullptr;
  QPushButton* FNextButton = nullptr;
  QPushButton* FSaveButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  QToolButton* FResetAllButton = nullptr;
  QAction* FResetAllAction = nullptr;
  QAction* FResetLineAction = nullptr;
  QTimer FUpdateTimer;
};

// The main window's opener: the window modally over Parent; after OK (the machine's table then holds the edits) the
// current compilation is invalidated. True after OK.
bool ShowParametersLibrary(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                           IMachineProgramLink& MachineProgram, QWidget* Parent = nullptr);
