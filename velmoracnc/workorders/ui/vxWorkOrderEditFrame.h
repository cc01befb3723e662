// The work-order edit page, placed by the list page on a modal dialog for one Add or Edit: the order code (new
// orders only), the descriptive codes, the priority, the optional deadline, the notes, and up to eight G-code files
// with their pieces per file and requested pieces. The page writes nothing to the manager: it asks it whether a code
// exists and lists the G-code folder; the caller reads the edited record back from Data after an OK result.
//
// The files are chosen from the G-code folder with a chooser that replaces the page's content while it is open; a
// slot stores the file's bare name. Main thread only.
#pragma once

#include "vxWorkOrderTypes.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class TWorkOrderManager;

enum TWorkOrderEditMode : uint8_t { woem_Add, woem_Edit };

class TWorkOrderEditFrame final : public QWidget {
  Q_OBJECT
 public:
  // Owner becomes the parent (nullptr: none); FilesFolder is the folder of the orders' G-code files.
  TWorkOrderEditFrame(QWidget* Owner, TWorkOrderManager& Manager, const QString& FilesFolder);
  ~TWorkOrderEditFrame() override;

  TWorkOrderEditMode EditMode() const { return FEditMode; }
  void SetEditMode(TWorkOrderEditMode Value);
  const TWorkOrderData& Data() const { return FData; }
  // Copies the record; a new order's deadline starts now.
  void SetData(const TWorkOrderData& Value);

  // The controls' handlers, public for the page's tests.
  void EditExit(QWidget* Sender);
  void ButtonClick(QWidget* Sender);
  void FileTreeGridClickCell(int Row);
  void FileTreeGridDblClickCell(int Row);
  void UpdateTimerTimer();
  bool FileSelectionShown() const;

  // The controls (slot: 0 to 7).
  QLineEdit* OrderCodeEdit() const { return FOrderCodeEdit; }
  QLineEdit* JobOrderCodeEdit() const { return FCodeEdits[0]; }
  QLineEdit* CustomerCodeEdit() const { return FCodeEdits[1]; }
  QLineEdit* ItemCodeEdit() const { return FCodeEdits[2]; }
  QLineEdit* MaterialCodeEdit() const { return FCodeEdits[3]; }
  QComboBox* OrderPriorityValue() const { return FOrderPriorityValue; }
  QCheckBox* UseDeadlineDateCheckBox() const { return FUseDeadlineDateCheckBox; }
  QDateTimeEdit* DeadlineDateTimeEdit() const { return FDeadlineDateTimeEdit; }
  QPlainTextEdit* OrderNotesMemo() const { return FOrderNotesMemo; }
  QLineEdit* FileNameEdit(int Slot) const { return FSlots[static_cast<size_t>(Slot)].FileName; }
  QToolButton* FileFolderButton(int Slot) const { return FSlots[static_cast<size_t>(Slot)].Folder; }
  QToolButton* FileClearButton(int Slot) const { return FSlots[static_cast<size_t>(Slot)].Clear; }
  QLineEdit* PiecesPerFileEdit(int Slot) const { return FSlots[static_cast<size_t>(Slot)].PiecesPerFile; }
  QLineEdit* RequestedPiecesEdit(int Slot) const { return FSlots[static_cast<size_t>(Slot)].RequestedPieces; }
  QPushButton* AddButton() const { return FAddButton; }
  QPushButton* CancelButton() const { return FCancelButton; }
  QTableWidget* FileTreeGrid() const { return FFileTreeGrid; }
  QPushButton* FileSelectOkButton() const { return FFileSelectOkButton; }
  QPushButton* FileSelectCancelButton() const { return FFileSelectCancelButton; }

 private:
  struct TSlotControls {
    QLabel* Label = nullptr;
    QLineEdit* FileName = nullptr;
    QToolButton* Folder = nullptr;
    QToolButton* Clear = nullptr;
    QLineEdit* PiecesPerFile = nullptr;
    QLineEdit* RequestedPieces = nullptr;
  };

  void CreateControls();
  void UpdateTexts();
  void UpdateControls();
  void EnableEditControls(bool E);
  bool ValidateOrderCode(const QString& Text);
  bool CheckRequestedPieces() const;
  void ShowFileSelection(bool Show);
  bool LoadFileList();
  bool AssignSelectedFile(const QString& Name);
  void SetModalResult(int Result);
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  TWorkOrderData FData;
  TWorkOrderEditMode FEditMode = woem_Add;
  TWorkOrderManager& FWorkOrderManager;
  QString FFileListPath;
  QString FFileListArgPath;
  TWorkOrderFileInfoArray FFileList;
  int32_t FFileNameToSelect = 0;
  QString FFileSelected;
  bool FInUpdate = false;

  QWidget* FEditPanel = nullptr;
  QWidget* FFileSelectPanel = nullptr;
  QLineEdit* FOrderCodeEdit = nullptr;
  std::array<QLineEdit*, 4> FCodeEdits = {};
  std::array<QLabel*, 5> FCodeLabels = {};  // order, job order, customer, item, material
  QLabel* FOrderPriorityLabel = nullptr;
  QComboBox* FOrderPriorityValue = nullptr;
  QCheckBox* FUseDeadlineDateCheckBox = nullptr;
  QLabel* FDeadlineDateTimeLabel = nullptr;
  QDateTimeEdit* FDeadlineDateTimeEdit = nullptr;
  QLabel* FOrderNotesLabel = nullptr;
  QPlainTextEdit* FOrderNotesMemo = nullptr;
  std::array<TSlotControls, WorkOrderFileSlots> FSlots;
  QPushButton* FAddButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  QCheckBox* FDraftReadOnlyCheckBox = nullptr;
  QLabel* FGeneralLabel = nullptr;
  QLabel* FFileNameLabel = nullptr;
  QLabel* FPiecesPerFileLabel = nullptr;
  QLabel* FRequestedPiecesLabel = nullptr;
  QTimer* FUpdateTimer = nullptr;
  QTableWidget* FFileTreeGrid = nullptr;
  QPushButton* FFileSelectOkButton = nullptr;
  QPushButton* FFileSelectCancelButton = nullptr;
  QPushButton* FFileVisibilitySizeButton = nullptr;
  QPushButton* FFileVisibilityDateButton = nullptr;
};
