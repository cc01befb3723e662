// The File menu of the main window: new, open (two dialogs, each keeping its own folder), the recent files, the
// machine's folders, save, save as and exit, with the two checks that the close of the window uses too. A save reports
// whether it wrote the file: a failed or cancelled save stops New, Open, a recent file and Exit, so that no text is
// lost, and the failure is shown. The question "The file has changed" closed without a button counts as Cancel.
#pragma once

#include "vxDesktopActionModule.h"

class QFileDialog;
class QMenu;

class TFileActions : public TActionModule {
 public:
  explicit TFileActions(TDesktopView& Window);
  // Fills the File menu and makes the window's file dialogs (non-native, so that tests drive them).
  void Build(QMenu& File);
  void Update(const TDesktopSnapshot& S) override;

  // True when the board works (the operator was told).
  bool CheckCNCBoardAtWork();
  // True when the caller must stop: the operator cancelled, closed the question, or the save failed or was cancelled.
  bool AskSaveChanges();
  // Open file, open sample, save.
  QFileDialog* OpenDialog() const { return FOpenDialog; }
  QFileDialog* OpenSampleDialog() const { return FOpenSampleDialog; }
  QFileDialog* SaveDialog() const { return FSaveDialog; }

 private:
  // Saves under the current name, or through the save dialog when there is none (always with AlwaysAsk); false
  // when the save failed (shown to the operator) or the dialog was cancelled (FCancelInDialog set unless AlwaysAsk).
  bool SaveProgram(bool AlwaysAsk);
  bool SaveProgramAs(const QString& FileName);
  void OpenProgram(QFileDialog& Dialog, const QString& StartFolder, bool KeepFolder);
  void OpenRecentFile(const QString& FileName);
  void Exit();

  QFileDialog* FOpenDialog = nullptr;
  QFileDialog* FOpenSampleDialog = nullptr;
  QFileDialog* FSaveDialog = nullptr;
  bool FCancelInDialog = false;
};
