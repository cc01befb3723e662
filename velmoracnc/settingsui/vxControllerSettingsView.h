// The modal " Board Settings" window: edits copies of the live board settings and message catalogue in its frame;
// Save writes the copy to the board (when connected and allowed), reads it back, and makes it the live settings,
// storing the tool-change macro, the catalogue and, when anything changed, settings.xml. Main thread only.
#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

class QPushButton;
class IMachineProgramLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TControllerSettings;
class TControllerSettingsFrame;
class TMessagesManager;

class TControllerSettingsView final : public QDialog {
  Q_OBJECT
 public:
  // The live settings are cleared from the compiled program (Program) once a save changed them.
  TControllerSettingsView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                          IMachineProgramLink& MachineProgram, QWidget* Parent = nullptr);
  ~TControllerSettingsView() override;

  // True after a Save that changed the live settings (the copy differed, or the board changed values on read-back).
  bool SettingsAreChanged() const { return FSettingsAreChanged; }
  TControllerSettingsFrame* Frame() const { return FControllerSettingsFrame; }
  TControllerSettings& Settings() const { return *FControllerSettings; }
  TMessagesManager& Messages() const { return *FMessagesManager; }
  QPushButton* SaveButton() const { return FOkButton; }

  // Enables the buttons: none while the frame builds itself; Save exactly while the board accepts parameter updates.
  void ActionMainUpdate();
  // The save sequence; false when the window stays open (board write refused, or the macro not stored).
  bool Save();
  // Esc and the window's close button cancel, except while the frame builds itself.
  void reject() override;

 private:
  void UpdateTimerTimer();
  // The pages are built after the buttons: Tab goes from the page tree through the page, then to the buttons.
  void PutButtonsLastInTabOrder();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineProgramLink& FMachineProgram;
  std::unique_ptr<TControllerSettings> FControllerSettings;
  std::unique_ptr<TMessagesManager> FMessagesManager;
  TControllerSettingsFrame* FControllerSettingsFrame = nullptr;
  QPushButton* FImportButton = nullptr;
  QPushButton* FExportButton = nullptr;
  QPushButton* FOkButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  QTimer FUpdateTimer;
  bool FSettingsAreChanged = false;
};

// Opens the window modally; true when it was saved and the live settings changed (the caller then refreshes what
// depends on them).
bool ShowBoardSettingsDialog(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                             IMachineProgramLink& MachineProgram, QWidget* Parent = nullptr);
