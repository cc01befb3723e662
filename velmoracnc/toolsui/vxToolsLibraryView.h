// The "Tools Library" window: the library editor over a working copy of the machine's library, which replaces the
// machine's library on Save (while the board allows parameter updates). Import and export go through files.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTimer;
class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TNGCTools;
class TToolsLibraryFrame;

// The file a library is imported from or exported to; empty when the operator cancelled. Tests answer it.
using TToolsFileChooser = std::function<QString(QWidget* Parent, bool Export)>;
void SetToolsFileChooser(TToolsFileChooser Chooser);
QString ChooseToolsFile(QWidget* Parent, bool Export);

// Loads FileName into a temporary library and, when it loads, gives it to Target; false leaves Target unchanged.
bool ImportToolsLibrary(const QString& FileName, TNGCTools& Target);
// Writes Source to FileName only (no backup copy); false with the reason in Error.
bool ExportToolsLibrary(const TNGCTools& Source, const QString& FileName, QString* Error = nullptr);
// Import or export as the buttons do: the file chosen, the library loaded or written; an export failure is shown.
bool ImportToolsLibraryAsked(QWidget* Parent, TNGCTools& Target);
void ExportToolsLibraryAsked(QWidget* Parent, const TNGCTools& Source);

class TToolsLibraryView final : public QDialog {
  Q_OBJECT
 public:
  explicit TToolsLibraryView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                             QWidget* Parent = nullptr);
  ~TToolsLibraryView() override;

  TNGCTools& WorkingCopy() const { return *FNGCTools; }
  TToolsLibraryFrame& Frame() const { return *FToolsLibraryFrame; }
  QPushButton* SaveButton() const { return FSaveButton; }
  QPushButton* ImportButton() const { return FImportButton; }
  QPushButton* ExportButton() const { return FExportButton; }
  QPushButton* CancelButton() const { return FCancelButton; }
  // Save is enabled exactly while the board allows parameter updates.
  void RefreshSaveButton();

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void Save();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  std::unique_ptr<TNGCTools> FNGCTools;
  TToolsLibraryFrame* FToolsLibraryFrame = nullptr;
  QPushButton* FSaveButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  QPushButton* FExportButton = nullptr;
  QPushButton* FImportButton = nullptr;
  QTimer* FUpdateTimer = nullptr;
};

// Opens the window modally; after OK the machine's library is saved to the project's tools file and the current
// compilation is invalidated. True after OK.
bool ShowToolsLibrary(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                      IMachineProgramLink& MachineProgram, QWidget* Parent = nullptr);
// The follow-up of a library window closed with OK.
void SaveToolsAndInvalidate(IMachineSettingsLink& MachineSettings, IMachineProgramLink& MachineProgram);
