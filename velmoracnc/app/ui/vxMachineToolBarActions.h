// The machine toolbar: the vertical strip left of the 3D view with the zero buttons of the present axes, go to
// position, tool in spindle and the floating panels' buttons. Its buttons are laid out by the update from the top
// down (each 5 pixels under the one above), so that axis types changed in the board settings move them at once. The
// go-to-position command runs its dialog with the toolbar's memory of the last targets.
#pragma once

#include "vxDesktopActionModule.h"
#include "vxGoToPositionView.h"

#include <array>

class QToolButton;

class TMachineToolBarActions : public TActionModule {
 public:
  explicit TMachineToolBarActions(TDesktopView& Window);
  // Makes the toolbar in Panel.
  void Build(QWidget& Panel);
  void Update(const TDesktopSnapshot& S) override;
  // Top of an action's button on the toolbar; -1 when the button is hidden.
  int32_t ButtonTop(TActionId Id) const;
  // Runs the go-to-position dialog with the last targets and remembers them after Go to.
  void GoToPositionCommand();
  // A go-to-position move was started and has not ended yet (the jog panel stays locked meanwhile).
  bool GotoPositionRunnnig() const { return FGotoPositionRunnnig; }
  void SetGotoPositionRunnnig(bool Value) { FGotoPositionRunnnig = Value; }

 private:
  QToolButton* Button(TActionId Id) const;

  QWidget* FBar = nullptr;
  bool FGotoPositionRunnnig = false;
  // The go-to dialog's memory: axes, targets in thousandths of the display unit, coordinate system.
  int32_t FGoToPositionAxesMask = 0;
  std::array<int32_t, 6> FGoToPositionAxes{};
  TPositionMode FGoToPositionMode = pomdProgram;
};
