// The CNC toolbar of the main window's top bar: the main menu's drop-down, the board connection, the access level,
// the user mode, open file, the libraries and the feed list, homing, the machine function buttons (spindle, torch,
// THC, coolant, AUX outputs), the jog mode, the tool changer and the macros manager, the external programs, the
// macros, the probe state, the custom states and the view mode. Commands another family owns (open file, the
// libraries, the tool changer, the macros manager) run their owner's handler. The homing button, the function buttons
// and the probe picture follow the board on every refresh of the window; everything else on the pass over the
// actions.
#pragma once

#include "vxDesktopActionModule.h"
#include "vxCNCTypes.h"

class QLabel;
class QMenu;
class QToolBar;
class TProgramSettings;

class TCNCToolBarActions : public TActionModule {
 public:
  explicit TCNCToolBarActions(TDesktopView& Window);
  // Fills the toolbar, in its button order; the homing button's drop-down menu is made here.
  void Build(QToolBar& Bar);
  void Update(const TDesktopSnapshot& S) override;
  // What the settings show: the function buttons, homing, the probe state.
  void ApplySettings(const TProgramSettings& Settings);
  // Each refresh of the window: the homing button, the function buttons' pictures and states, the probe picture.
  void RefreshHomingButton(const TDesktopSnapshot& S);
  void RefreshFunctionButtons(const TDesktopSnapshot& S);
  void RefreshProbeImage(const TDesktopSnapshot& S);
  // The custom-states container and its separator stay hidden.
  void HideCustomStates();
  // The external-program buttons as wide as the macro buttons, with their pictures (the machine builder's pictures
  // may have replaced them).
  void ApplyCustomization();

  // The connection command: disconnects when connected, else connects through the connect dialog. FastMode: the
  // automatic connection at the start.
  void ConnectionCommand(bool FastMode = false);
  // A new user mode shows at once on the mode button, the homing menu and the window.
  void SetUserControlMode(TUserControlMode Mode);
  QMenu* HomingPopupMenu() const { return FHomingPopupMenu; }
  QToolBar* Bar() const { return FBar; }

 private:
  void ChangeAccessLevel();
  void ToggleFeedList();
  void RunMacro(int N);
  void RunExternalProgram(int N);

  QToolBar* FBar = nullptr;
  QMenu* FHomingPopupMenu = nullptr;
  QLabel* FProbeImage = nullptr;
  QString FProbePicture;  // the key of the probe picture shown
};
