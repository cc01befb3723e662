// The tool changer page: the changer's slots with the tool each holds, the tool in the spindle, the machine
// position of X, Y and Z, the collet state, and the commands that start the machine's tool-changer macros (sent as
// MDI text). Slot changes go straight into the library it is given.
#pragma once

#include "vxCNCTypes.h"
#include "vxToolsSetupLogic.h"
#include "vxToolsSetupModels.h"

#include <QWidget>

#include <functional>
#include <map>

class QAction;
class QLabel;
class THTMLStaticText;
class TToolsTableView;
class QTimer;
class QToolButton;
class IMachineAlarmsLink;
class IMachineJobLink;
class IMachineSettingsLink;
class IMachineStateLink;
class TNGCTools;

class TToolsSetupFrame final : public QWidget {
  Q_OBJECT
 public:
  using TRequestAddNewToolEvent = std::function<bool(int32_t ToolID, int32_t SlotID)>;
  static constexpr int kUpdateIntervalMs = 50;

  TToolsSetupFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, IMachineJobLink& MachineJob,
                   IMachineAlarmsLink& MachineAlarms, TNGCTools& Tools, QWidget* Parent = nullptr);

  // Drops the check marks of empty slots and repaints both tables.
  void UpdateObjects();
  void ClearCheckedSlots();
  // Toggles the check mark of a slot (from 1) that holds a tool.
  void ToggleSlotCheck(int32_t Slot);
  int32_t ATCMSlots() const { return static_cast<int32_t>(FCheckedSlots.size()); }
  TPickPlaceMode CurrentPickPlaceMode() const;
  void SetOnRequestAddNewTool(TRequestAddNewToolEvent Handler) { FOnRequestAddNewTool = std::move(Handler); }

  // The actions by object name ("PickPlaceToolAction", ...); UpdateAction refreshes one's enabled state.
  QAction* Action(const QString& Name) const;
  const std::map<QString, QAction*>& Actions() const { return FActions; }
  void UpdateActions();
  // One refresh as the timer does it.
  void UpdateTimerTimer();

  TToolsTableView* SlotsGrid() const { return FSlotsGrid; }
  TToolsTableView* LoadedToolGrid() const { return FLoadedToolGrid; }
  THTMLStaticText* SpindleStateLabel() const { return FSpindleStateLabel; }
  QLabel* ConnectionLabel() const { return FStatusConnection; }
  QString MacroCall(const QString& Name) const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QAction* AddAction(const char* Name, const QString& Caption, const QString& Hint, int Key);
  void SendMDI(const QString& Text);
  QWidget* TitledPanel(const QString& Title, QWidget* Body);
  int32_t ToolInSpindle() const;
  bool Connected() const;

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineJobLink& FMachineJob;
  IMachineAlarmsLink& FMachineAlarms;
  TNGCTools& FTools;
  TCheckedSlots FCheckedSlots;
  std::map<QString, QString> FMacroCalls;
  TRequestAddNewToolEvent FOnRequestAddNewTool;
  TStateMachine FStateMachine = smDisconnected;
  int32_t FToolIDInUse = -1;
  TToolsSetupContext FContext;

  TToolsSlotsModel* FSlotsModel = nullptr;
  TLoadedToolModel* FLoadedModel = nullptr;
  TToolsTableView* FSlotsGrid = nullptr;
  TToolsTableView* FLoadedToolGrid = nullptr;
  QLabel* FAxisLabel[3] = {};
  QLabel* FAxisValue[3] = {};
  QLabel* FAxisUnit[3] = {};
  THTMLStaticText* FSpindleStateLabel = nullptr;
  QLabel* FStatusConnection = nullptr;
  THTMLStaticText* FStatusAlarm = nullptr;
  QToolButton* FStopItem = nullptr;
  std::map<QString, QAction*> FActions;
  std::map<QString, QToolButton*> FButtons;
  QTimer* FUpdateTimer = nullptr;
};
