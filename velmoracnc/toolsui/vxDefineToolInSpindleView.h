// "Define Tool In Spindle": tells the machine which tool is in the spindle without a tool change (M61), with or
// without that tool's length compensation (G43 H / G49), sent as MDI text.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPushButton;
class IMachineJobLink;
class IMachineSettingsLink;
class IMachineStateLink;

class TDefineToolInSpindleView final : public QDialog {
  Q_OBJECT
 public:
  explicit TDefineToolInSpindleView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                    IMachineJobLink& MachineJob, QWidget* Parent = nullptr);

  // The MDI text that defines ToolID as the spindle's tool.
  static QString MDIText(int32_t ToolID, bool EnableG43Compensation);

  int16_t LoadedTool() const { return FLoadedTool; }
  bool EnableG43Compensation() const { return FEnableG43Compensation; }
  // Set by the opener before the dialog is shown; read back after OK.
  void SetEnableG43Compensation(bool Value) { FEnableG43Compensation = Value; }

  QLineEdit* LoadedToolEdit() const { return FLoadedToolEdit; }
  QCheckBox* EnableG43CompensationEdit() const { return FEnableG43CompensationEdit; }
  QPushButton* SetButton() const { return FSetButton; }
  QPushButton* CancelButton() const { return FCancelButton; }

  // Leaving the tool edit (or Enter in it): takes a valid tool id, else shows why and keeps the previous one.
  void EditExit();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FillControls();
  bool SetTool();

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineJobLink& FMachineJob;
  int16_t FLoadedTool = 0;
  bool FEnableG43Compensation = false;
  int32_t FToolChangeType = 0;
  bool FInUpdate = false;
  QLineEdit* FLoadedToolEdit = nullptr;
  QCheckBox* FEnableG43CompensationEdit = nullptr;
  QPushButton* FSetButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};

// Opens the dialog modally with the window's remembered G43 choice and takes the choice back after OK.
bool ShowDefineToolInSpindle(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                             IMachineJobLink& MachineJob, bool& EnableG43Compensation, QWidget* Parent = nullptr);
