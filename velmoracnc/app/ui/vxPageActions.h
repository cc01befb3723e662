// The page selectors of the main window: the centre area's page buttons (main view, program editor, scan management,
// plasma monitoring, measurement cycles, machining report, work orders) with the editor area's hide and restore, and
// the left area's coordinates (program, machine) and feature (work, overrides) pages. A page chosen again only puts
// its button down again.
#pragma once

#include "vxDesktopActionModule.h"
#include "vxDesktopViewTypes.h"

#include <array>

class QToolBar;
class QToolButton;

class TPageActions : public TActionModule {
 public:
  explicit TPageActions(TDesktopView& Window);
  void BuildFeatures(QToolBar& Bar);
  void BuildCoordinates(QToolBar& Bar);
  // The page buttons, and the editor area's hide and restore at the toolbar's right end.
  void BuildCenterArea(QToolBar& Bar);
  // The coordinates and feature pages, then the centre area's page buttons.
  void Update(const TDesktopSnapshot& S) override;
  // The page buttons' enabled and visible states, and the editor area's hide and restore.
  void UpdateCenterArea(const TDesktopSnapshot& S);
  QToolButton* CenterAreaButton(TCenterAreaMode Mode) const { return FCenterAreaButtons[size_t(Mode)]; }

 private:
  void SelectCoordinates(TCoordinatesMode Mode);
  void SelectFeatures(TFeaturesMode Mode);

  QToolBar* FCenterAreaToolBar = nullptr;
  std::array<QToolButton*, kCenterAreaModeCount> FCenterAreaButtons{};
};
