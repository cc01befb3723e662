// The floating panels over the 3D view and the tool windows of their own. The floating panels share the scene panel:
// info, jog and plasma the left side (one at a time), the others a stack from the bottom right upwards. A tool window
// (DRO monitor, camera, runtime data, virtual machine editor) without a place of its own opens centred on the main
// window.
#include "vxDesktopView.h"

#include "vxCNCManager.h"
#include "vxProgramSettings.h"
#include "vxViewActions.h"

#include <QScreen>

namespace {

// Space between the floating panels and the scene panel's edges, and between stacked panels.
constexpr int kFloatPanelMargin = 6;

}  // namespace

void TDesktopView::ToggleToolWindow(QWidget* Window) {
  if (!Window) return;
  if (Window->isVisible()) {
    Window->hide();
    return;
  }
  PlaceToolWindow(Window);
  Window->show();
  Window->raise();
}

void TDesktopView::PlaceToolWindow(QWidget* Window) const {
  // A window placed by the desktop file, by an earlier opening or by the operator keeps its place.
  if (!Window || Window->testAttribute(Qt::WA_Moved)) return;
  QRect place(QPoint(0, 0), Window->frameGeometry().size());
  place.moveCenter(frameGeometry().center());
  if (const QScreen* screen = this->screen()) {
    // Whole on the screen where it fits: its title bar never lies beyond the screen's top or left edge.
    const QRect available = screen->availableGeometry();
    place.moveRight(std::min(place.right(), available.right()));
    place.moveBottom(std::min(place.bottom(), available.bottom()));
    place.moveLeft(std::max(place.left(), available.left()));
    place.moveTop(std::max(place.top(), available.top()));
  }
  Window->move(place.topLeft());
}

void TDesktopView::SetFloatPanelVisible(TFloatPanel Panel, bool Visible, bool Force) {
  const TFloatPanels old = FFloatPanels;
  const TFloatPanels info = FloatPanelBit(flpInfo), jog = FloatPanelBit(flpJog);
  const TFloatPanels plasma = FloatPanelBit(flpPlasmaControls);
  if (!FCanPlasmaControls) FFloatPanels &= ~plasma;
  if (Visible) {
    switch (Panel) {
      case flpInfo: FFloatPanels = (FFloatPanels | info) & ~(jog | plasma); break;
      case flpJog: FFloatPanels = (FFloatPanels | jog) & ~(info | plasma); break;
      case flpPlasmaControls:
        // Without plasma controls the left side keeps what it shows.
        if (FCanPlasmaControls) FFloatPanels = (FFloatPanels | plasma) & ~(info | jog);
        break;
      case flpDynamicOffsets:
      case flpSimulatorControls:
      case flpMDICommands: FFloatPanels |= FloatPanelBit(Panel); break;
      case flpCustomValues: break;  // only the desktop file shows it
    }
  } else {
    FFloatPanels &= ~FloatPanelBit(Panel);
  }
  if (!Force && FFloatPanels == old) return;
  // A page that covers the 3D view gives way to the main view.
  const bool changed = FFloatPanels != old;
  switch (FCenterAreaMode) {
    case camdGCodeEditor:
    case camdMeasurementCycles:
    case camdMachiningReport:
    case camdWorkOrderManagement:
      if (changed) SetCenterAreaMode(camdMainView);
      break;
    case camdPlasmaPlot:
      if (Panel != flpPlasmaControls) SetCenterAreaMode(camdMainView);
      break;
    default: break;
  }
  LayoutFloatPanels();
  const auto member = [this](TFloatPanel P) { return (FFloatPanels & FloatPanelBit(P)) != 0; };
  // Newly shown: a member whose panel is still hidden (also the set of the desktop file at first show).
  const auto newly = [&](TFloatPanel P, IDesktopFrame* Frame) { return member(P) && Frame->Widget()->isHidden(); };
  if (FFrames.FloatPanelJog) {
    FFrames.FloatPanelJog->Widget()->setVisible(member(flpJog));
    if (member(flpJog)) {
      FUpdateTimer.stop();
      UpdateView();
      FUpdateTimer.start();
      if (FManager.ProgramSettings()->EnableJogWithKeyboard) FFrames.FloatPanelJog->FocusKeyboardJog();
    }
  }
  const std::pair<TFloatPanel, IDesktopFrame*> plain[] = {{flpInfo, FFrames.FloatPanelInfo},
                                                          {flpPlasmaControls, FFrames.FloatPanelPlasmaControls},
                                                          {flpDynamicOffsets, FFrames.FloatPanelDynamicOffsets},
                                                          {flpSimulatorControls, FFrames.FloatPanelSimulatorControls}};
  for (const auto& [panel, frame] : plain)
    if (frame) frame->Widget()->setVisible(member(panel));
  if (IMDICommandsFrame* mdi = FFrames.FloatPanelMDICommands) {
    if (newly(flpMDICommands, mdi)) {
      mdi->Widget()->show();
      mdi->UpdateObjects();
      mdi->FocusCommand();
    } else if (!member(flpMDICommands)) {
      mdi->Widget()->hide();
      mdi->UpdateObjects();
    }
  }
  if (IDesktopFrame* custom = FFrames.FloatPanelCustomValues) {
    if (newly(flpCustomValues, custom)) {
      custom->Widget()->show();
      custom->UpdateObjects();
    } else if (!member(flpCustomValues)) {
      custom->Widget()->hide();
      custom->UpdateObjects();
    }
  }
  FViewActions->MarkFloatPanels(FFloatPanels);
  UpdateOriginArrowsOffset();
}

void TDesktopView::LayoutFloatPanels() {
  const QWidget* scene = Area(QStringLiteral("ScenePanel"));
  const auto member = [this](TFloatPanel P) { return (FFloatPanels & FloatPanelBit(P)) != 0; };
  const int right = scene->width() - kFloatPanelMargin;
  if (FFrames.FloatPanelJog) {
    QWidget* w = FFrames.FloatPanelJog->Widget();
    w->move(kFloatPanelMargin, scene->height() - kFloatPanelMargin - w->height());
  }
  for (IDesktopFrame* f : {FFrames.FloatPanelInfo, FFrames.FloatPanelPlasmaControls})
    if (f) f->Widget()->move(kFloatPanelMargin, kFloatPanelMargin);
  // From the bottom right upwards, each 6 pixels above the previous one.
  int bottom = scene->height();
  const std::pair<TFloatPanel, IDesktopFrame*> stack[] = {{flpCustomValues, FFrames.FloatPanelCustomValues},
                                                          {flpMDICommands, FFrames.FloatPanelMDICommands},
                                                          {flpSimulatorControls, FFrames.FloatPanelSimulatorControls}};
  for (const auto& [panel, frame] : stack) {
    if (!frame || !member(panel)) continue;
    QWidget* w = frame->Widget();
    bottom -= kFloatPanelMargin + w->height();
    w->move(right - w->width(), bottom);
  }
  if (FFrames.FloatPanelDynamicOffsets) {
    QWidget* w = FFrames.FloatPanelDynamicOffsets->Widget();
    w->move(right - w->width(), bottom - kFloatPanelMargin - w->height());
  }
}
