// The "ATC Management" window: tool changer setup and tools library over the machine's own library, edited in
// place; the copy taken when the window opens is put back when the operator cancels (after a confirmation).
// Frameless, with its own title strip; it is dragged by any free area.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;
class TATCManagementFrame;
class IMachineAlarmsLink;
class IMachineJobLink;
class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TNGCTools;

class TATCManagementView final : public QDialog {
  Q_OBJECT
 public:
  explicit TATCManagementView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                              IMachineJobLink& MachineJob, IMachineAlarmsLink& MachineAlarms,
                              QWidget* Parent = nullptr);
  ~TATCManagementView() override;

  TATCManagementFrame& Frame() const { return *FATCManagementFrame; }
  // Distance of the frame from the window's edges: 2 on screens up to 768 pixels high, else 7.
  int FrameMargin() const { return FMargin; }
  QPushButton* OKButton() const { return FOKButton; }
  QPushButton* CancelButton() const { return FCancelButton; }
  QPushButton* ImportButton() const { return FImportButton; }
  QPushButton* ExportButton() const { return FExportButton; }
  // Esc and Cancel: confirmation, then the library restored.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Asks whether the changes may be lost; true on "Continue", after the library was restored.
  bool ConfirmCancel();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineJobLink& FMachineJob;
  IMachineAlarmsLink& FMachineAlarms;
  std::unique_ptr<TNGCTools> FNGCTools;
  TATCManagementFrame* FATCManagementFrame = nullptr;
  bool FIsClosing = false;
  int FMargin = 7;
  QLabel* FFormTitle = nullptr;
  QPushButton* FImportButton = nullptr;
  QPushButton* FExportButton = nullptr;
  QPushButton* FOKButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};

// Opens the window modally; after OK the machine's library is saved to the project's tools file and the current
// compilation is invalidated. True after OK.
bool ShowATCManagement(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                       IMachineJobLink& MachineJob, IMachineProgramLink& MachineProgram,
                       IMachineAlarmsLink& MachineAlarms, QWidget* Parent = nullptr);
