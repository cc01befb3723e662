// The View menu of the main window: the floating panels (the left three exclude each other, plasma only with plasma
// controls, the right-hand stack of the desktop file, a change on a covering page returns to the main view), the
// tool-path modes on the editor's compile button, the stored camera views and full screen.
#include "DesktopTestSupport.h"
#include "vxCustomValuesFrame.h"
#include "vxMDICommandsFrame.h"
#include "vxServiceDesktopFile.h"

#include <QAction>
#include <QFile>

using namespace apptest;

namespace {

class DesktopViewActions : public DesktopFixture {
 protected:
  QAction* A(const char* Name) { return View->Action(QLatin1String(Name)); }
  bool Member(TFloatPanel Panel) { return View->FloatPanels() & FloatPanelBit(Panel); }
  void WriteDesktopFile(const QByteArray& Text) {
    QFile f(M().MachinePath() + QLatin1String(kDesktopFileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Text);
  }
};

TEST_F(DesktopViewActions, TheLeftPanelsExcludeEachOtherAndPlasmaNeedsPlasmaControls) {
  StartMachine();
  TDesktopView& view = CreateView();
  A("ShowJogControlsAction")->trigger();
  EXPECT_TRUE(Member(flpJog));
  EXPECT_FALSE(Member(flpInfo));
  EXPECT_TRUE(A("ShowJogControlsAction")->isChecked());
  EXPECT_FALSE(Jog->Widget()->isHidden());
  A("ShowMachiningInfoAction")->trigger();
  EXPECT_TRUE(Member(flpInfo));
  EXPECT_FALSE(Member(flpJog));
  EXPECT_TRUE(Jog->Widget()->isHidden());
  EXPECT_FALSE(A("ShowJogControlsAction")->isChecked());
  EXPECT_TRUE(A("ShowMachiningInfoAction")->isChecked());
  // Without plasma controls F4 changes nothing and any layout drops the plasma panel.
  const TFloatPanels before = view.FloatPanels();
  A("ShowPlasmaControlsAction")->trigger();
  EXPECT_EQ(view.FloatPanels(), before);
  view.SetFloatPanelVisible(flpDynamicOffsets, true, false);
  EXPECT_FALSE(Member(flpPlasmaControls));
  // F1 again: jog back, info gone; the machine toolbar's twin shows the same and works the same.
  A("ShowJogControlsAction")->trigger();
  EXPECT_EQ(view.FloatPanels(), FloatPanelBit(flpJog) | FloatPanelBit(flpDynamicOffsets));
  EXPECT_TRUE(A("MACTShowJogControlsAction")->isChecked());
  A("MACTShowMachiningInfoAction")->trigger();
  EXPECT_EQ(view.FloatPanels(), FloatPanelBit(flpInfo) | FloatPanelBit(flpDynamicOffsets));
  EXPECT_TRUE(A("ShowMachiningInfoAction")->isChecked());
  EXPECT_FALSE(A("MACTShowJogControlsAction")->isChecked());
  // The twins' visibility: jog and MDI by the settings, plasma by plasma controls, custom values never.
  M().ProgramSettings()->ShowMDICommandsVisible = false;
  view.UpdateActions();
  EXPECT_FALSE(A("MACTShowMDICommandsAction")->isVisible());
  EXPECT_FALSE(A("MACTShowPlasmaControlsAction")->isVisible());
  EXPECT_FALSE(A("MACTShowCustomValuesAction")->isVisible());
  EXPECT_TRUE(A("MACTShowJogControlsAction")->isVisible());
}

TEST_F(DesktopViewActions, APanelChangeOnACoveringPageReturnsToTheMainView) {
  StartMachine();
  TDesktopView& view = CreateView();
  struct Case {
    TCenterAreaMode Page;
    bool Change;  // the set changes
    TCenterAreaMode After;
  };
  const Case cases[] = {
      {camdWorkOrderManagement, true, camdMainView},
      {camdGCodeEditor, true, camdMainView},
      {camdMachiningReport, false, camdMachiningReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Page));
    view.SetCenterAreaMode(camdMainView);
    view.SetCenterAreaMode(c.Page);
    ASSERT_EQ(view.CenterAreaMode(), c.Page);
    const bool shown = Member(flpMDICommands);
    view.SetFloatPanelVisible(flpMDICommands, c.Change ? !shown : shown, false);
    EXPECT_EQ(view.CenterAreaMode(), c.After);
  }
}

TEST_F(DesktopViewActions, TheDesktopFileStacksCustomValuesBelowMDICommands) {
  StartMachine();
  const int panels = int(FloatPanelBit(flpCustomValues) | FloatPanelBit(flpMDICommands));
  WriteDesktopFile(QStringLiteral(R"(<?xml version="1.0"?><velmora_cnc version="1.0.1"><desktop>)"
                                  R"(<view_states float_panels="%1"/></desktop></velmora_cnc>)")
                       .arg(panels)
                       .toUtf8());
  TDesktopView& view = CreateView();
  ASSERT_TRUE(Member(flpCustomValues));
  const QWidget* scene = view.Area(QStringLiteral("ScenePanel"));
  QWidget* custom = nullptr;
  QWidget* mdi = nullptr;
  for (QWidget* w : scene->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (dynamic_cast<TCustomValuesFrame*>(w)) custom = w;
    if (dynamic_cast<TMDICommandsFrame*>(w)) mdi = w;
  }
  ASSERT_TRUE(custom && mdi);
  EXPECT_FALSE(custom->isHidden());
  EXPECT_FALSE(mdi->isHidden());
  EXPECT_EQ(custom->geometry().bottom() + 1, scene->height() - 6);
  EXPECT_EQ(custom->geometry().right() + 1, scene->width() - 6);
  EXPECT_EQ(mdi->geometry().bottom() + 1, custom->y() - 6);
  // F8 never runs: the action is disabled and hidden.
  EXPECT_FALSE(A("ShowCustomValuesAction")->isEnabled());
  A("ShowCustomValuesAction")->trigger();
  EXPECT_TRUE(Member(flpCustomValues));
}

TEST_F(DesktopViewActions, ToolPathModesCustomViewsAndFullScreen) {
  StartMachine();
  TDesktopView& view = CreateView();
  struct Mode {
    const char* Name;
    TToolPathMode Value;
    const char* Caption;
    const char* Hint;
  };
  const Mode modes[] = {
      {"ToolPathModeRFAction", tpmd_RealFeed, "RF", "Analysis RF - Real Path with Colors Related to the Feed"},
      {"ToolPathModeRVAction", tpmd_RealVelocity, "RV", "Analysis RV - Real Path with Colors Related to the Velocity"},
      {"ToolPathModeMTAction", tpmd_ModelTool, "MT", "Analysis MT - Model Path with Tools Colors"},
  };
  EXPECT_EQ(A("ToolPathModeRFAction")->text(), "Analysis RF  - Real Path with Colors Related to the Feed");
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.Name);
    A(m.Name)->trigger();
    EXPECT_EQ(M().ToolPathMode(), m.Value);
    EXPECT_EQ(A("GCTCompileAction")->text(), m.Caption);
    EXPECT_EQ(A("GCTCompileAction")->toolTip(), m.Hint);
  }
  // Custom View 3 stays disabled until View 3 is stored (the 3D view stores it in the real window's test).
  M().ProgramSettings()->SceneCameraViewInfo03.Active = false;
  view.UpdateActions(*view.Actions().Module<TViewActions>());
  EXPECT_FALSE(A("ViewModeCustomView3Action")->isEnabled());
  M().ProgramSettings()->SceneCameraViewInfo03.Active = true;
  view.UpdateActions(*view.Actions().Module<TViewActions>());
  EXPECT_TRUE(A("ViewModeCustomView3Action")->isEnabled());
  // Full screen twice: exactly the bounds before.
  view.setWindowState(Qt::WindowNoState);
  view.setGeometry(QRect(QPoint(10, 20), view.minimumSize()));
  Settle();
  const QRect before = view.geometry();
  A("ToogleFullscreenAction")->trigger();
  EXPECT_TRUE(view.FullScreenState());
  A("ToogleFullscreenAction")->trigger();
  EXPECT_FALSE(view.FullScreenState());
  EXPECT_EQ(view.geometry(), before);
}

}  // namespace
