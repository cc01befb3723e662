// What operates the machine from the main window: the Machine menu (job commands, alarm and warning resets, tool in
// spindle, soft limits while jogging), homing per axis (the homing button's drop-down), zeroing and setting positions
// (also from the machine toolbar's zero buttons through their popup), and the bottom area's job buttons, reset
// buttons and alarm line, which run the same handlers.
//
// Axes: X, Y and Z are present when their board axis type is not 0; A, B and C when it is none of 0, 5 and 6.
// Position commands need machine mode, a present axis, the board's start permission and an idle board.
#pragma once

#include "vxDesktopActionModule.h"

class QMenu;
class QToolButton;
class TControllerSettings;

// Present on this machine by its board axis type (index 0..5 = X..C).
bool AxisPresent(const TControllerSettings* Board, int Index);

class TMachineActions : public TActionModule {
 public:
  explicit TMachineActions(TDesktopView& Window);
  // Fills the Machine menu, the zero buttons' popup and the homing button's drop-down, and connects the bottom area's
  // buttons and lines.
  void Build(QMenu& Machine, QMenu& PositionPopup, QMenu& HomingPopup);
  // The Machine menu's commands, homing and positions, in this order.
  void Update(const TDesktopSnapshot& S) override;
  // The job commands and resets alone (a compilation locks them at once), homing alone (a new user mode or state).
  void UpdateMachine(const TDesktopSnapshot& S);
  void UpdateHoming(const TDesktopSnapshot& S);
  // Each refresh of the window: the job buttons laid out from the left in their order, their pictures by the
  // available features, and the blinking reset buttons of alarms and warnings.
  void RefreshJobButtons(const TDesktopSnapshot& S);
  // The job commands as the settings show them: the bottom buttons and the Machine menu's items.
  void ApplySettings(const TProgramSettings& Settings);

  // A press on a zero button of the machine toolbar (axis 1..6): the popup's Zero and Set Position act on that axis.
  void PositionMouseDown(int32_t AxisID) { FPositionPopupMenuAxis = AxisID; }
  int32_t PositionPopupMenuAxis() const { return FPositionPopupMenuAxis; }
  // A right click on a zero button drops the position popup down when allowed (machine mode, program coordinates).
  void WatchZeroButton(QToolButton* Button, int32_t AxisID);
  // The set-positions dialog of one axis (1..6), opened over the 3D view.
  void SetAxisPosition(int32_t AxisID);
  // The tool-in-spindle dialog; the menu's command also drops the project's tool path.
  void DefineToolInSpindle(bool ClearProjectData);
  bool DefineToolInSpindleEnableG43Compensation() const { return FDefineToolInSpindleEnableG43Compensation; }
  void SetDefineToolInSpindleEnableG43Compensation(bool Value) { FDefineToolInSpindleEnableG43Compensation = Value; }

 private:
  void UpdatePositions(const TDesktopSnapshot& S);
  void ToggleSoftLimitsWithJog();
  void ResetAlarms();
  void ResetWarnings();
  void SetAllPositions();
  // A bottom command button's click runs its Machine menu command; a right press on a reset button resets at once.
  void CommandsClick(QToolButton* Button);
  void CommandsMouseDown(QToolButton* Button, Qt::MouseButton Which);
  // A double click on the alarm or warning line shows the program line of the active alarm.
  void CurrentAlarmLabelDblClick();
  // Machine mode, a present axis, start allowed and an idle board.
  bool PositionCommandsAllowed(const TDesktopSnapshot& S) const;

  QMenu* FPositionPopupMenu = nullptr;
  // Axis 1..6 of the last zero button pressed (0: none yet).
  int32_t FPositionPopupMenuAxis = 0;
  bool FDefineToolInSpindleEnableG43Compensation = false;
};
