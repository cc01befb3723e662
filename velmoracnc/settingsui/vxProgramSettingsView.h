// The modal " Program Settings" window: edits clones of the live program settings and message catalogue in its
// frame. Save hands both clones to the desktop manager, which makes them the program's and writes the files; Cancel,
// Esc and the close box put back the language of the moment the window opened and drop the clones. Main thread only.
#pragma once

#include <QDialog>

#include <memory>

class QPushButton;
class IMachineConnectionLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TMessagesManager;
class TProgramSettings;
class TProgramSettingsFrame;
class TServiceServersManager;

class TProgramSettingsView final : public QDialog {
  Q_OBJECT
 public:
  // Servers: the program's service-servers manager, driven by START and STOP of the Service Servers page (the
  // opener's; nullptr where the program has none).
  explicit TProgramSettingsView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                IMachineConnectionLink& MachineConnection, TServiceServersManager* Servers = nullptr,
                                QWidget* Parent = nullptr);
  ~TProgramSettingsView() override;

  TProgramSettingsFrame* Frame() const { return FProgramSettingsFrame; }
  TProgramSettings& Settings() const { return *FProgramSettings; }
  TMessagesManager& Messages() const { return *FMessagesManager; }
  QPushButton* SaveButton() const { return FSaveButton; }
  QPushButton* CancelButton() const { return FCancelButton; }

  void accept() override;
  // Cancel, Esc and the close box.
  void reject() override;

 private:
  QString FCurrentLanguage;
  std::unique_ptr<TProgramSettings> FProgramSettings;
  std::unique_ptr<TMessagesManager> FMessagesManager;
  TProgramSettingsFrame* FProgramSettingsFrame = nullptr;
  QPushButton* FSaveButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};

// The opener of the main window's program settings action: shows the window modally; true after Save.
bool ShowProgramSettingsDialog(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                               IMachineConnectionLink& MachineConnection, TServiceServersManager* Servers = nullptr,
                               QWidget* Parent = nullptr);
