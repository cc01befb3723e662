// The main window's action updates that must not wait for the pass over every action (every 250 ms), on a real
// display server (xcb under Xvfb) against the board emulator and the compile pipeline's project manager: a change of
// the board's state and of the user control mode, a double click on the editor's splitter, a custom initial view and
// the end of a compilation each update their actions at once. The window's timer stays stopped, so no pass runs: each
// case first puts an action into a state its update handler would not leave it in.
#include "DesktopTestSupport.h"
#include "vxCNCManagerInstance.h"
#include "vxDesktopSceneView.h"
#include "vxGCodeEditor.h"
#include "vxNGCTools.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"
#include "vxToolPathManager.h"

#include <QSplitter>
#include <QTest>

using namespace apptest;

namespace {

class RealWindowActionUpdates : public DesktopFixture {
 protected:
  void Start(const std::function<void(TProgramSettings&)>& Settings = {}) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    RealProjectManager = true;
    StartMachine({}, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"homed_mask", 63}}));
    CreateView(false, Settings, [this](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateProjectLink = real.CreateProjectLink;
      c.CreateSceneView = Recording(real.CreateSceneView, Scene);
    });
    ASSERT_TRUE(Scene);
    ASSERT_TRUE(ShowActiveAtMinimumSize());
    ASSERT_FALSE(View->UpdateTimer().isActive());
  }
  void TearDown() override {
    if (View) Project().ToolPathManager().Clear();
    DesktopFixture::TearDown();
  }
  TProjectManager& Project() { return static_cast<TProjectManagerLink*>(M().ProjectManager())->ProjectManager(); }
  QAction* A(const char* Name) { return View->Action(QLatin1String(Name)); }
  // Puts the action's enabled state where its handler would not leave it; the state the handler sets.
  bool MakeStale(const char* Name, bool Expected) {
    A(Name)->setEnabled(!Expected);
    return Expected;
  }

  TDesktopSceneView* Scene = nullptr;
};

TEST_F(RealWindowActionUpdates, StateModeAndSplitterUpdateTheirActionsAtOnce) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  M().SetUserControlMode(ucmdMachine);
  Sync();
  ASSERT_EQ(Monitor().StateMachine(), smIdle);
  View->UpdateActions();
  ASSERT_TRUE(A("MACTZeroXAction")->isEnabled());
  const auto homing = [this]() { return M().AvailableFeatures().Contains(cncf_ExecuteHoming); };

  // A new board state, seen by one refresh: the machine toolbar's and the homing menu's actions. (The state is read
  // in the same refresh that runs the handlers, so the features compared are the ones they saw.)
  for (const auto& [state, name, zero] : {std::tuple{smAlarm, "ALARM", false}, std::tuple{smIdle, "IDLE", true}}) {
    SCOPED_TRACE(name);
    MakeStale("MACTZeroXAction", zero);
    MakeStale("AllAction", homing());
    ASSERT_TRUE(BoardState(name));
    ASSERT_TRUE(PumpUntil([&, state = state]() {
      Sync();
      return Monitor().StateMachine() == state;
    }));
    EXPECT_EQ(A("MACTZeroXAction")->isEnabled(), zero);
    EXPECT_EQ(A("AllAction")->isEnabled(), homing());
  }

  // The user control mode: the mode button and the homing menu.
  ASSERT_EQ(A("CNCTUserControlModeAction")->toolTip(), "Switch To Safe Mode");
  MakeStale("AllAction", homing());
  A("CNCTUserControlModeAction")->trigger();
  ASSERT_EQ(M().UserControlMode(), ucmdSafe);
  EXPECT_EQ(A("CNCTUserControlModeAction")->toolTip(), "Switch To Machine Mode");
  EXPECT_EQ(A("AllAction")->isEnabled(), homing());

  // A double click on the splitter's handle: the centre area's actions.
  MakeStale("CAMainViewAction", true);
  auto* splitter = View->findChild<QSplitter*>(QStringLiteral("GCodeSplitter"));
  ASSERT_TRUE(splitter);
  QTest::mouseDClick(splitter->handle(1), Qt::LeftButton);
  EXPECT_TRUE(A("CAMainViewAction")->isEnabled());
}

TEST_F(RealWindowActionUpdates, ACustomInitialViewUpdatesTheToolbarWithTheFirstRefresh) {
  Start([](TProgramSettings& s) {
    s.InitialView = gcvm_CustomView1;
    s.SceneCameraViewInfo01.Active = true;
    s.SceneCameraViewInfo01.CameraX = 0;
    s.SceneCameraViewInfo01.CameraY = -300;
    s.SceneCameraViewInfo01.CameraZ = 200;
  });
  if (IsSkipped() || HasFatalFailure()) return;
  A("CNCTViewModeAction")->setText(QStringLiteral("stale"));
  View->UpdateView();
  EXPECT_EQ(A("CNCTViewModeAction")->text(), "ISO 1");
}

TEST_F(RealWindowActionUpdates, AtTheEndOfACompilationTheActionsAreUpToDateAtOnce) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  const TScopedCNCManager installed(M());
  IProjectManagerLink& link = *M().ProjectManager();
  link.CoreCompileRuntimeResume();
  ASSERT_TRUE(PumpUntil([&]() { return link.CompileRuntimeState() != crtsInit; }));
  View->GCodeEditor()->SetText(QStringLiteral("G0 X1 Y1\nG1 X5 F300\nM30\n"));
  View->UpdateActions();
  // No line was executed: the editor toolbar's "go to last executed line" stays disabled.
  ASSERT_FALSE(A("GCTGoToLastExecutedLineAction")->isEnabled());
  // While the window is disabled for the compilation, the action is made stale; with the window enabled again it
  // must be disabled at once. The window's timer does not run between the compilation's end and the check.
  bool lockedWhileCompiling = false;
  const TCNCCompileModeEvent begin = M().OnCompileBegin;
  M().OnCompileBegin = [&](void* Sender, int32_t Mode) {
    begin(Sender, Mode);
    lockedWhileCompiling = !View->isEnabled() && !A("GCTCompileAction")->isEnabled();
    A("GCTGoToLastExecutedLineAction")->setEnabled(true);
  };
  const std::pair<const char*, std::function<bool()>> cases[] = {
      {"analysis", [&]() { return M().ExecuteProgramAnalysis(); }},
      {"from a line", [&]() { return Project().CompileProgramFromLine(tpmd_ModelTool, 2); }},
  };
  for (const auto& [name, compile] : cases) {
    SCOPED_TRACE(name);
    View->UpdateTimer().stop();
    lockedWhileCompiling = false;
    compile();
    EXPECT_TRUE(lockedWhileCompiling);
    EXPECT_TRUE(View->isEnabled());
    EXPECT_FALSE(A("GCTGoToLastExecutedLineAction")->isEnabled());
    EXPECT_TRUE(A("GCTCompileAction")->isEnabled());
  }
}

}  // namespace
