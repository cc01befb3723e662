// The main window's answers to events of other objects (simulator, 3D-scan controls, status bar, splitter) and the
// small layout and state helpers that creation, ApplySettings and the actions call.
#include "vxToolBarUtils.h"
#include "vxDesktopView.h"

#include "vxAPICommandRunning.h"
#include "vxAppUiLog.h"
#include "vxCNCManager.h"
#include "vxCompileMessageMarkup.h"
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
#include <QApplication>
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

void TDesktopView::SimulatorUpdate(int64_t DataIndex) {
  if (FFrames.GLSceneFrame) FFrames.GLSceneFrame->UpdatePositions(false);
  if (FFrames.SimulatorPlotView && FFrames.SimulatorPlotView->Widget()->isVisible())
    FFrames.SimulatorPlotView->SetCursorTrackAt(DataIndex);
}

void TDesktopView::ToggleSimulatorOscilloscope() {
  if (!FFrames.SimulatorPlotView) {
    if (!FComponents.CreateSimulatorPlotView) return;
    FFrames.SimulatorPlotView.reset(FComponents.CreateSimulatorPlotView(this));
    if (!FFrames.SimulatorPlotView) return;
    FFrames.SimulatorPlotView->Widget()->show();
    FFrames.SimulatorPlotView->UpdateData();
    return;
  }
  QWidget* w = FFrames.SimulatorPlotView->Widget();
  w->setVisible(!w->isVisible());
}

void TDesktopView::ScanCalculateBegin() {
  if (FFrames.GLSceneFrame) FFrames.GLSceneFrame->SetUpdateTimerEnabled(false);
  FActiveControl = QApplication::focusWidget();
  setEnabled(false);
  FUpdateTimer.stop();
  if (!CmdLine().HideCarouselView && !APICommandRunning.load() && FBusyView) {
    FBusyView->SetTitle(_("Analyzing Scanned Data"));
    FBusyView->ShowBusy();
  }
  QApplication::processEvents();
}

void TDesktopView::ScanCalculateEnd() {
  setEnabled(true);
  QWidget* target = FActiveControl && FActiveControl != this ? FActiveControl.data() : FGCodeEditor;
  const bool focusPage = FCenterAreaMode == camdMainView || FCenterAreaMode == camdGCodeEditor ||
                         FCenterAreaMode == camdPlasmaPlot || FCenterAreaMode == camdMachiningReport;
  if (focusPage && target && target->isVisible() && target->isEnabled() && target->focusPolicy() != Qt::NoFocus)
    target->setFocus();
  FUpdateTimer.start();
  if (FFrames.GLSceneFrame) FFrames.GLSceneFrame->SetUpdateTimerEnabled(true);
  if (!CmdLine().HideCarouselView && !APICommandRunning.load() && FBusyView) FBusyView->HideBusy();
}

void TDesktopView::ScanCalculateMessage(const QString& Text) {
  if (FBusyView && FBusyView->IsBusyVisible()) FBusyView->SetPhase(Text);
}

void TDesktopView::StatusBarDblClickObject(int32_t ID) {
  if (ID == sbfCompileMessage && FGCodeEditor && FGCodeEditor->GetEnabled() && FCompileErrorLine != 0)
    ShowGCodeLine(FCompileErrorLine);
}

void TDesktopView::GCodeSplitterDblClick() {
  QList<int> sizes = FGCodeSplitter->sizes();
  if (sizes.size() == 2) {
    const int total = sizes[0] + sizes[1];
    FGCodeSplitter->setSizes({total - kRightAreaWidth, kRightAreaWidth});
  }
  FPageActions->UpdateCenterArea(Snapshot());
}

// ---- Status texts ----

void TDesktopView::UpdateConnectionStatusText() {
  QString text;
  switch (FManager.ConnectionState()) {
    case cncs_Disconnected: text = _("CNC Board is disconnected"); break;
    case cncs_Connecting: text = _("CNC Board is connecting"); break;
    case cncs_Connected: text = _("CNC Board is connected"); break;
    case cncs_Error:
      text = QStringLiteral("<FONT color=\"#FF0000\"><B>") + _("CNC Board in connection error") +
             QStringLiteral("</B></FONT>");
      break;
  }
  FStatusBarFrame->UpdateStatusBarText(sbfConnection, text, false);
}

void TDesktopView::SetCompileMessage(int32_t Line, int32_t /*Column*/, const QString& Text) {
  RefreshFeedList();
  if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->UpdateToolsList();
  FCompileMessage = Text;
  FCompileErrorLine = Line;
  // The message may hold the G-code's and file names' text: shown as text, only the pipeline's emphasis as mark-up.
  FStatusBarFrame->UpdateStatusBarText(sbfCompileMessage, CompileMessageHtml(Text), true);
}

// ---- Layout and state helpers ----

void TDesktopView::ShowMachineToolBar(bool Visible) {
  Area(QStringLiteral("MachineToolBarPanel"))->setVisible(Visible);
  Area(QStringLiteral("LeftArea"))->setFixedWidth(Visible ? kLeftAreaWidth : kLeftAreaWidthWithoutToolBar);
}

void TDesktopView::UpdateOverridesLayout() {
  int32_t mask = 0;
  const TProgramSettings& s = *FManager.ProgramSettings();
  for (const auto& [visible, bit] : kOverrideBits)
    if (s.*visible) mask |= bit;
  if (FFrames.FeatureOverridesFrame) FFrames.FeatureOverridesFrame->SetOverridesVisibility(mask);
  const int frameHeight = FFrames.FeatureOverridesFrame ? FFrames.FeatureOverridesFrame->Widget()->height() : 0;
  const int h = std::max(frameHeight, kMinimumFeaturesHeight);
  const int toolBar = Area(QStringLiteral("FeaturesToolBarPanel"))->sizeHint().height();
  Area(QStringLiteral("FeaturesPanel"))->setFixedHeight(h + toolBar);
  Area(QStringLiteral("FeatureWorkPanel"))->setFixedHeight(h);
  if (FFrames.FeatureWorkFrame) FFrames.FeatureWorkFrame->Widget()->setFixedHeight(h);
  Area(QStringLiteral("FeatureOverridesPanel"))->setFixedHeight(FFrames.FeatureOverridesFrame ? frameHeight : h);
}

bool TDesktopView::UpdateCanEdit() {
  const TProgramSettings* s = FManager.ProgramSettings();
  FCanEdit = s && s->AccessLevelManager && s->AccessLevelManager->IsFeatureEnabled(kEditProgramFeature);
  return FCanEdit;
}

void TDesktopView::UpdateFloatPanelsProperties(bool Full) {
  for (IDesktopFrame* f :
       {static_cast<IDesktopFrame*>(FFrames.FloatDisabledSoftLimitsInfo), FFrames.FloatPanelCustomValues,
        FFrames.FloatPanelDynamicOffsets, static_cast<IDesktopFrame*>(FFrames.FloatPanelMDICommands),
        FFrames.FloatPanelInfo, static_cast<IDesktopFrame*>(FFrames.FloatPanelJog)})
    if (f) f->UpdateProperties();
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
  if (FInUpdate) return;
  FCoordinatesMode = Mode;
  FCoordinatesModeChanged = true;
  UpdateView();
}

void TDesktopView::SetFeaturesMode(TFeaturesMode Mode) {
  if (FInUpdate) return;
  FFeaturesMode = Mode;
  FFeaturesModeChanged = true;
  UpdateView();
}

// ---- Connection ----

void TDesktopView::UpdateMonitorBlocks() {
  if (TKyronDataMonitor* monitor = FManager.KyronDataMonitor()) {
    const bool connected = FManager.ConnectionState() == cncs_Connected;
    monitor->SetEnabledBlockA(connected);
    monitor->SetEnabledBlockB(connected);
    monitor->SetEnabledBlockC(connected);
  }
  UpdateView();
}
