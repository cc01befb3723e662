// The "Work Coordinates" dialog: the G92 offset and the nine work coordinate systems G54 .. G59.3 for the six axes,
// and the active system, edited on a private copy of the G-code parameters. Save writes the active system and its
// offsets (plus G92) to a connected board and gives the copy to the CNC manager only when every write succeeded; a
// failed write is shown and the dialog stays open. Main thread only.
#pragma once

#include "vxSysUtils.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QPushButton;
class QTableView;
class IMachineSettingsLink;
class IMachineStateLink;
class TNGCParameters;
class TWorkCoordinatesModel;

class TWorkCoordinatesView final : public QDialog {
  Q_OBJECT
 public:
  explicit TWorkCoordinatesView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                QWidget* Parent = nullptr);
  ~TWorkCoordinatesView() override;

  // The parameter of a cell (column 1..6 = X..C, row 1 = G92, rows 2..10 = G54 .. G59.3); -1 for the headers.
  static int32_t GetParameterNumber(int Col, int Row);
  TNGCParameters& Parameters() { return *FNGCParameters; }
  TFlagState WCSEditable() const { return FWCSEditable; }
  QTableView* Grid() const { return FGrid; }
  QPushButton* SaveButton() const { return FSaveButton; }
  // The cell's text as shown ("" for none) and whether it is bold.
  QString CellText(int Col, int Row) const;
  bool CellBold(int Col, int Row) const;
  // A click in the row-header column of a system row makes it the active system (while allowed).
  void ClickCell(int Col, int Row);
  // Stores a typed text into the cell's parameter (expressions and "NAN" taken, no bounds); false when refused.
  bool SetCellText(int Col, int Row, const QString& Text);
  void ResetLine(int Row);
  void ResetAll();
  // The 100 ms refresh of what the board's state allows.
  void UpdateEditState();
  // Save as the button does: true when the dialog closed with OK.
  bool Save();

 private:
  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  std::unique_ptr<TNGCParameters> FNGCParameters;
  TFlagState FWCSEditable = flgsUndefined;  // whether the active system may be chosen now
  TWorkCoordinatesModel* FModel = nullptr;
  QTableView* FGrid = nullptr;
  QPushButton *FSaveButton = nullptr, *FCancelButton = nullptr, *FResetAllButton = nullptr;
  QTimer FUpdateTimer;
};
