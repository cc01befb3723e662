// The main window's answers to the splitter's double click and the simulator oscilloscope's toggle, and the
// small layout and state helpers that creation, ApplySettings and the actions call.
#include "vxToolBarUtils.h"
#include "vxDesktopView.h"

#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxPageActions.h"
#include "vxProgramSettings.h"
#include "vxStatusBarFrame.h"
#include "vxTargetKyronAccess.h"

#include <QAction>
#include <QSplitter>
#include <QToolButton>

namespace {

// Override visibility bits handed to the overrides frame, in setting order.
constexpr std::array<std::pair<bool TProgramSettings::*, int32_t>, 8> kOverrideBits = {{
    {&TProgramSettings::JogOverrideVisible, 1},
    {&TProgramSettings::SpindleOverrideVisible, 2},
    {&TProgramSettings::FastOverrideVisible, 4},
    {&TProgramSettings::FeedOverrideVisible, 8},
    {&TProgramSettings::XForwardOverrideVisible, 16},
    {&TProgramSettings::XBackwardOverrideVisible, 32},
    {&TProgramSettings::PlasmaPowerOverrideVisible, 64},
    {&TProgramSettings::PlasmaVoltageOverrideVisible, 128},
}};

// Access-level feature that allows editing the program.
constexpr int32_t kEditProgramFeature = 7;

}  // namespace

// ---- Events ----

void TDesktopView::ToggleSimulatorOscilloscope() {
  // The plot view is made on the first toggle, not with the window. If there is no factory, or it
  // returns null, nothing is shown and the next toggle tries again.
  if (!FFrames.SimulatorPlotView) {
    if (!FComponents.CreateSimulatorPlotView) return;
    FFrames.SimulatorPlotView.reset(FComponents.CreateSimulatorPlotView(this));
    if (!FFrames.SimulatorPlotView) return;
    // A view just created is shown and filled here, and the method returns. Falling through to the
    // toggle below would hide it again at once.
    FFrames.SimulatorPlotView->Widget()->show();
    FFrames.SimulatorPlotView->UpdateData();
    return;
  }
  QWidget* w = FFrames.SimulatorPlotView->Widget();
  w->setVisible(!w->isVisible());
}

// Gives the right pane its standard width and the left pane the rest. The total is kept, so a pane
// collapsed to 0 comes back: {total, 0} becomes {total - kRightAreaWidth, kRightAreaWidth}.
void TDesktopView::GCodeSplitterDblClick() {
  QList<int> sizes = FGCodeSplitter->sizes();
  if (sizes.size() == 2) {
    const int total = sizes[0] + sizes[1];
    FGCodeSplitter->setSizes({total - kRightAreaWidth, kRightAreaWidth});
  }
  // The snapshot is taken after the new sizes are set and is passed on even when the sizes were
  // left alone.
  FPageActions->UpdateCenterArea(Snapshot());
}

// ---- Layout and state helpers ----

void TDesktopView::ShowMachineToolBar(bool Visible) {
  // The panel and the width of LeftArea must change together. The two widths differ by exactly the
  // toolbar's width (kMachineToolBarWidth in the layout), so the machine controls beside it keep
  // their own width.
  Area(QStringLiteral("MachineToolBarPanel"))->setVisible(Visible);
  Area(QStringLiteral("LeftArea"))->setFixedWidth(Visible ? kLeftAreaWidth : kLeftAreaWidthWithoutToolBar);
}

// Hands the visible overrides to their frame, then derives the heights of the features block from
// that frame. The mask goes first, so a frame that resizes itself for the new set is measured
// afterwards.
void TDesktopView::UpdateOverridesLayout() {
  int32_t mask = 0;
  const TProgramSettings& s = *FManager.ProgramSettings();
  // Each visible override adds its own bit: with only the jog (1) and feed (8) overrides visible
  // the mask is 9.
  for (const auto& [visible, bit] : kOverrideBits)
    if (s.*visible) mask |= bit;
  if (FFrames.FeatureOverridesFrame) FFrames.FeatureOverridesFrame->SetOverridesVisibility(mask);
  const int frameHeight = FFrames.FeatureOverridesFrame ? FFrames.FeatureOverridesFrame->Widget()->height() : 0;
  // A low or missing overrides frame does not shrink the block below the minimum height.
  const int h = std::max(frameHeight, kMinimumFeaturesHeight);
  const int toolBar = Area(QStringLiteral("FeaturesToolBarPanel"))->sizeHint().height();
  // Room for the toolbar and one page of height h. The overrides and work panels lie in the same
  // column, so both at once would not fit.
  Area(QStringLiteral("FeaturesPanel"))->setFixedHeight(h + toolBar);
  Area(QStringLiteral("FeatureWorkPanel"))->setFixedHeight(h);
  if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->Widget()->setFixedHeight(h);
  // Without an overrides frame the panel takes h, since frameHeight is 0 then.
  Area(QStringLiteral("FeatureOverridesPanel"))->setFixedHeight(FFrames.FeatureOverridesFrame ? frameHeight : h);
}

// Stores the right to edit and also returns it. Missing settings or a missing access level manager
// count as no right. FileActionUpdate reads the stored value for New and Save, so call this again
// after a change of access level.
bool TDesktopView::UpdateCanEdit() {
  const TProgramSettings* s = FManager.ProgramSettings();
  FCanEdit = s && s->AccessLevelManager && s->AccessLevelManager->IsFeatureEnabled(kEditProgramFeature);
  return FCanEdit;
}

void TDesktopView::UpdateFloatPanelsProperties(bool Full) {
  // A braced list in a range-for needs a single element type, hence the casts of the more specific
  // frames to IDesktopFrame. Frames that do not exist are skipped.
  for (IDesktopFrame* f :
       {static_cast<IDesktopFrame*>(FFrames.FloatDisabledSoftLimitsInfo), FFrames.FloatPanelCustomValues,
        FFrames.FloatPanelDynamicOffsets, static_cast<IDesktopFrame*>(FFrames.FloatPanelMDICommands),
        FFrames.FloatPanelInfo, static_cast<IDesktopFrame*>(FFrames.FloatPanelJog)})
    if (f) f->UpdateProperties();
  // The plasma controls stand apart from the loop because they are refreshed through
  // UpdateConfiguration.
  if (FFrames.FloatPanelPlasmaControls) FFrames.FloatPanelPlasmaControls->UpdateConfiguration();
  if (FFrames.FloatPanelSimulatorControls) FFrames.FloatPanelSimulatorControls->UpdateProperties();
  if (FFrames.FloatPlasmaInfo) FFrames.FloatPlasmaInfo->UpdateProperties();
  (void)Full;  // the keyboard-jog focus rules belong to the jog panel itself
}

void TDesktopView::UpdateFeedSpindleProperties() {
  if (FFrames.FeedSpindleFrame) FFrames.FeedSpindleFrame->UpdateProperties();
}

// ---- Modes ----

void TDesktopView::SetCoordinatesMode(TCoordinatesMode Mode) {
  // A change that arrives during an update is dropped, not postponed, which also keeps UpdateView
  // from being entered again from here. Otherwise the mode and its changed flag are set first, so
  // that the UpdateView below already sees both.
  if (FInUpdate) return;
  FCoordinatesMode = Mode;
  FCoordinatesModeChanged = true;
  UpdateView();
}

void TDesktopView::SetFeaturesMode(TFeaturesMode Mode) {
  // Same rule as for the coordinates mode: ignored during an update, and the flag is set even if
  // the mode is the same as before.
  if (FInUpdate) return;
  FFeaturesMode = Mode;
  FFeaturesModeChanged = true;
  UpdateView();
}

// ---- Connection ----

void TDesktopView::UpdateMonitorBlocks() {
  // The three blocks are enabled in the connected state alone; any other connection state switches
  // them off. The view is refreshed even when there is no monitor.
  if (TKyronDataMonitor* monitor = FManager.KyronDataMonitor()) {
    const bool connected = FManager.ConnectionState() == cncs_Connected;
    monitor->SetEnabledBlockA(connected);
    monitor->SetEnabledBlockB(connected);
    monitor->SetEnabledBlockC(connected);
  }
  UpdateView();
}
