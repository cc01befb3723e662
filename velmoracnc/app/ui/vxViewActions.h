// What the main window shows: the View menu (3D view options, side windows, floating panels, the alarm and warning
// lists, full screen) and the view modes (the camera positions of the 3D view, dropped down from the CNC toolbar's
// view-mode button, and the custom views stored in the program settings).
#pragma once

#include "vxDesktopActionModule.h"
#include "vxDesktopViewTypes.h"

class QMenu;

class TViewActions : public TActionModule {
 public:
  explicit TViewActions(TDesktopView& Window);
  // Fills the View menu and makes the view modes' popup menu (also dropped down from the CNC toolbar's view-mode
  // button); MainPopup also takes the menu's named views.
  void Build(QMenu& View, QMenu* MainPopup);
  // The view modes after the View menu's own items.
  void BuildViewModes(QMenu& View, QMenu* MainPopup);
  // The View menu and the view modes, in this order.
  void Update(const TDesktopSnapshot& S) override;
  // The floating panels' Show items and their machine-toolbar twins checked for the panels shown.
  void MarkFloatPanels(TFloatPanels Panels);

 private:
  void UpdateView(const TDesktopSnapshot& S);
  void UpdateViewModes(const TDesktopSnapshot& S);
  // A View command, then the menu's states at once.
  void RunView(const std::function<void()>& Command);
  void ShowAlarmsWarnings(int Mode);

  QMenu* FViewModes = nullptr;
};
