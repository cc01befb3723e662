// The operator's piece confirmation, shown on a modal dialog when a program run of the active order's open file has
// ended: the order's and the file's data, the pieces of this run split into produced and discarded (together always
// the slot's pieces per file), and the operator's notes. Save adds the run's pieces to the working copy's totals,
// takes the notes and closes the dialog; there is no Cancel. Main thread only.
#pragma once

#include "vxWorkOrderTypes.h"

#include <QWidget>

#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

enum TWorkOrderConfirmPiecesMode : uint8_t {
  wcpm_Aborted,  // the run was stopped: a STOP command or an alarm
  wcpm_Finished  // the run reached its end
};

class TWorkOrderEditOperatorFrame final : public QWidget {
  Q_OBJECT
 public:
  // Owner becomes the parent (nullptr: none); Data is copied.
  TWorkOrderEditOperatorFrame(QWidget* Owner, TWorkOrderConfirmPiecesMode Mode, int32_t FileDataIndex,
                              const TWorkOrderData& Data);

  TWorkOrderConfirmPiecesMode Mode() const { return FMode; }
  int32_t FileDataIndex() const { return FFileDataIndex; }
  // The working copy: after Save its slot holds the new totals and its OperatorNotes the notes.
  const TWorkOrderData& WorkOrderData() const { return FWorkOrderData; }
  // The split of this run.
  uint32_t LastProducedPieces() const { return FLastProducedPieces; }
  uint32_t LastDiscardedPieces() const { return FLastDiscardedPieces; }
  // Save was pressed.
  bool Saved() const { return FSaved; }

  // The controls' handlers, public for the tests.
  void ActionUpdate();
  void ActionExecute(QAction* Sender);
  void ButtonClick(QWidget* Sender);
  void EditExit(QWidget* Sender);

  QTextBrowser* TitleLabel() const { return FTitleLabel; }
  QLineEdit* LastProducedPiecesEdit() const { return FLastProducedPiecesEdit; }
  QLineEdit* LastDiscardedPiecesEdit() const { return FLastDiscardedPiecesEdit; }
  QAction* LastProducedPiecesMinusAction() const { return FActions[0]; }
  QAction* LastProducedPiecesPlusAction() const { return FActions[1]; }
  QAction* LastDiscardedPiecesMinusAction() const { return FActions[2]; }
  QAction* LastDiscardedPiecesPlusAction() const { return FActions[3]; }
  QPlainTextEdit* OperatorNotesMemo() const { return FOperatorNotesMemo; }
  QPushButton* SaveButton() const { return FSaveButton; }
  // The read-only value panels, in the order OrderCode, JobOrderCode, CustomerCode, ItemCode, MaterialCode,
  // FileName, PiecesPerFile, RequestedPieces, ProducedPieces, DiscardedPieces.
  QLabel* ValuePanel(int Index) const { return FPanels[static_cast<size_t>(Index)]; }

 private:
  void CreateControls();
  void UpdateControls();
  // Produced (or, with Discarded, the discarded count) := Value, the other one the rest of the pieces per file.
  void SetSplit(bool Discarded, uint32_t Value);

  TWorkOrderConfirmPiecesMode FMode;
  int32_t FFileDataIndex;
  TWorkOrderData FWorkOrderData;
  uint32_t FPiecesPerFile = 0;
  uint32_t FLastProducedPieces = 0;
  uint32_t FLastDiscardedPieces = 0;
  bool FInUpdate = false;
  bool FSaved = false;
  QString FTitleText;  // the title as written

  QTextBrowser* FTitleLabel = nullptr;
  QLabel* FSectionLabels[4] = {};
  std::array<QLabel*, 10> FPanels = {};
  QLineEdit* FLastProducedPiecesEdit = nullptr;
  QLineEdit* FLastDiscardedPiecesEdit = nullptr;
  QAction* FActions[4] = {};
  QPlainTextEdit* FOperatorNotesMemo = nullptr;
  QPushButton* FSaveButton = nullptr;
};
