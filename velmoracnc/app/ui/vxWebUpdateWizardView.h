// The update dialog: welcome, version information, what's new, licence, components, download and done, in that order,
// each optional page skipped when the update has no such content. Before anything is downloaded it checks that the
// program folder can be written (the write-filter gate): a folder on a read-only mount refuses the update.
#pragma once

#include "vxWebUpdateEngine.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextEdit;

// Whether the program folder is protected against writing: Status 0 nothing reported, 1 read, 2 the check was
// denied, 3 no protection exists, 4 another error.
struct TUWFFilterState {
  int32_t Status = 0;
  bool CurrentEnabled = false;
  bool NextEnabled = false;
};
// The program folder on a read-only mount, or not writable, is protected now (and after a restart).
TUWFFilterState QueryUWFFilterState(const QString& ProgramFolder);

class TWebUpdateWizardView final : public QDialog {
  Q_OBJECT
 public:
  explicit TWebUpdateWizardView(QWidget* Parent = nullptr);
  ~TWebUpdateWizardView() override;

  void SetWebUpdate(TWebUpdateEngine* Engine);
  bool Cancelled() const { return FCancelled; }
  // The page shown, from 1.
  int Page() const;
  // The write-filter query (replaced by tests).
  std::function<TUWFFilterState()> QueryWriteFilter;

  // The steps of the flow, as its buttons run them.
  void StartButtonClick();
  void ControlButtonClick();
  void NewButtonClick();
  void EULAButtonClick();
  void FilesButtonClick();
  void CancelButtonClick();
  void RestartButtonClick();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void done(int Result) override;

 private:
  void ShowPage(int Page);
  void LicenceOrComponents(bool WriteFilterGate);
  void ShowLicence();
  void ShowComponents(bool LicencePath);
  void Download();
  void SetEULAButtonCaption(const QString& Caption);
  void ViewInNotepad(QPlainTextEdit* Memo, const QString& FileName);
  void FileProgress(const QString& File, int64_t Position, int64_t Size, int64_t Completed, int64_t Total);

  TWebUpdateEngine* FWebUpdate = nullptr;
  bool FAutoRun = false, FAutoStart = false, FCancelled = false;
  bool FFromWhatsNew = false;

  QLabel* FBillboard = nullptr;
  QStackedWidget* FPageControl = nullptr;
  QPushButton *FStartButton = nullptr, *FControlButton = nullptr, *FNewButton = nullptr, *FEULAButton = nullptr,
              *FFilesButton = nullptr, *FCancelButton = nullptr, *FRestartButton = nullptr;
  QLabel *FVersionInfoLabel = nullptr, *FFileLabel = nullptr, *FLabel8 = nullptr;
  QPlainTextEdit *FWhatsNewMemo = nullptr, *FEULAMemo = nullptr;
  QTextEdit *FWhatsNewRichEdit = nullptr, *FEULARichEdit = nullptr;
  QRadioButton *FRAccept = nullptr, *FRNoAccept = nullptr;
  QListWidget* FCheckListBox = nullptr;
  QProgressBar *FFileProgress = nullptr, *FTotalProgress = nullptr;

  friend class TWebUpdateWizard;
};
