// The main window's 3D view fed by the window from the board, on a real display server (xcb under Xvfb), against the
// board emulator: a five-axis machine with an A-C trunnion table (the table-table sample, kinematics model 32) moves its
// saddle on the screen when X jogs, and with the sample program's path drawn, joints found by motionkernel's inverse
// transform for points of that path put the drawn tool tip on the drawn path, however the table is turned.
#include "DesktopTestSupport.h"
#include "KernelKinematics.h"
#include "Screenshot.h"
#include "vxDesktopSceneView.h"
#include "vxGLLineSetObject.h"
#include "vxGLSceneFrameView.h"
#include "vxJogManager.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCTools.h"
#include "vxProjectManagerLink.h"
#include "vxVMManager.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

#include <glm/geometric.hpp>

using namespace apptest;

namespace {

// The board's joints, offsets and tool vector in thousandths of a millimetre (of a degree).
constexpr double BoardUnitsPerMm = 1000;

class RealWindowMachine : public DesktopFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    RealProjectManager = true;
    StartMachine();
    if (IsSkipped() || HasFatalFailure()) return;
    // The sample's kinematics on the board: A tilts the cradle about X, C turns the table about Z; no pivot offsets,
    // the parts stand at their machine positions. A counts as programmed, C the other way round.
    SetBoardSetting("KinematicsModel", km_TableTableAC);
    SetBoardSetting("AAxisType", gsat_RotaryTable);
    SetBoardSetting("CAxisType", gsat_RotaryTable);
    SetBoardSetting("AAxisConvention", 1);
    SetBoardSetting("CAxisConvention", 0);
    ASSERT_TRUE(Emu.Start()) << Emu.Error().toStdString();
    M().ProgramSettings()->ResourceIP = Emu.ResourceIP();
    M().ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    ASSERT_TRUE(M().ConnectionManager()->Connect(false, false, true, false));
    UpdateMonitorBlocks();
    ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"homed_mask", 63}}));
    const QDir sample(QStringLiteral(VX_EXAMPLES_DIR "/machines/table_table_ac"));
    for (const QString& name : sample.entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(sample.filePath(name), M().MachineVmPath() + name)) << name.toStdString();
    CreateView(false, {}, [this](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateProjectLink = real.CreateProjectLink;
      c.CreateSceneView = Recording(real.CreateSceneView, Scene);
    });
    ASSERT_TRUE(Scene);
    View->resize(QSize(1600, 1000).expandedTo(TDesktopView::BoundedMinimumSize(View->screen())));
    View->move(0, 0);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    ASSERT_TRUE(PumpUntil([&]() { return Scene->View()->HasRenderingContext(); }));
    ASSERT_TRUE(Scene->MachineAvailable());
    ASSERT_EQ(F().KinematicsInfo().Model, km_TableTableAC);
    // The window's own position source answers the view from the board.
    ASSERT_TRUE(F().OnUpdatePositionsAndToolInfo);
    // The window runs on its own timer (which keeps the board's monitor read), as in the program.
    View->UpdateTimer().start();
    Scene->SetUpdateTimerEnabled(true);
    F().BeginUpdate();
    F().SetBackgroundGradientLuminance(0);
    F().SetBackgroundImageFileName({});
    F().SetMachineTransparency(60);
    F().EndUpdate();
  }

  TGLSceneFrame& F() { return *Scene->SceneFrame(); }
  glm::vec2 OnScreen(const glm::vec3& World) {
    const glm::vec3 s = Scene->View()->SceneBuffer().WorldToScreen(World);
    return {s.x, s.y};
  }
  QImage Picture() { return Scene->View()->Viewer().grabFramebuffer().convertToFormat(QImage::Format_RGB32); }
  void SavePicture(const char* Name) {
    if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty()) {
      Scene->View()->Viewer().update();
      QTest::qWait(300);
      SaveScreenPicture(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(Name));
    }
  }
  // Puts joints on the board (millimetres, degrees) and waits until the view has drawn them.
  void PutJoints(const double (&Joints)[6]) {
    QJsonArray values;
    for (double v : Joints) values.append(qint64(std::llround(v * BoardUnitsPerMm)));
    ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"joint", values}}));
    ASSERT_TRUE(PumpUntil([&]() {
      for (int i = 0; i < 6; ++i)
        if (Monitor().JointPosition(i) != values[i].toInteger()) return false;
      return true;
    })) << "the monitor never read the joints";
    F().UpdatePositions(false);
    QTest::qWait(100);
  }

  TDesktopSceneView* Scene = nullptr;
};

TEST_F(RealWindowMachine, AJogOfXMovesTheSaddleOnTheScreen) {
  // The guides of both rotary axes shown: the A line through the trunnions, the C line through the table's centre.
  F().BeginUpdate();
  F().SetRotaryGuideAVisible(true);
  F().SetRotaryGuideCVisible(true);
  F().EndUpdate();
  Scene->ZoomToFit(glzm_ISO_1);
  EXPECT_TRUE(F().Objects().RotaryGuideM->AxisInfo(0).Visible);
  EXPECT_TRUE(F().Objects().RotaryGuideS->AxisInfo(2).Visible);
  TGLDummyCube* saddle = F().VMManager().GroupObject(mgrp_AxisX);
  ASSERT_TRUE(saddle);
  ASSERT_TRUE(PumpUntil([&]() { return Monitor().StateMachine() == smIdle; }));
  const int32_t x0 = Monitor().JointPosition(0);
  const glm::vec3 at0 = saddle->AbsolutePosition();
  const glm::vec2 screen0 = OnScreen(at0);
  const QImage before = Picture();
  SavePicture("window-machine-before-jog.png");

  M().JogManager()->SetCommand(jgcmXFw);
  const bool moved = PumpUntil([&]() { return Monitor().JointPosition(0) - x0 > 40 * BoardUnitsPerMm; }, 20000);
  M().JogManager()->SetCommand(jgcmNone);
  ASSERT_TRUE(moved) << "X never jogged";
  ASSERT_TRUE(PumpUntil([&]() { return Monitor().StateMachine() == smIdle; }));
  QTest::qWait(200);  // the view's next ticks
  const double dx = (Monitor().JointPosition(0) - x0) / BoardUnitsPerMm;
  // The saddle follows X, the table (which follows Y) stays.
  const glm::vec3 at1 = saddle->AbsolutePosition();
  EXPECT_NEAR(at1.x - at0.x, dx, 1e-3);
  EXPECT_NEAR(at1.y, at0.y, 1e-4);
  EXPECT_LT(glm::length(F().VMManager().GroupObject(mgrp_AxisY)->AbsolutePosition()), 1e-4f);
  // ... and it moves on the screen: its origin's projection and the picture both change.
  EXPECT_GT(glm::length(OnScreen(at1) - screen0), 10);
  const QImage after = Picture();
  int changed = 0;
  for (int y = 0; y < after.height(); y += 4)
    for (int x = 0; x < after.width(); x += 4) changed += after.pixel(x, y) != before.pixel(x, y);
  EXPECT_GT(changed, 50) << "nothing moved in the picture";
  SavePicture("window-machine-jog.png");
}

TEST_F(RealWindowMachine, JointsOfTheInverseTransformPutTheDrawnTipOnTheDrawnPath) {
  // The sample program analysed by the window's project manager: its path is drawn in the tool-path set.
  TNGCTools& tools = *M().NGCTools();
  const int32_t tool = tools.Add();
  tools.SetToolID(tool, 1);
  tools.SetSlotID(tool, 1);
  tools.SetDiameter(tool, 6);
  tools.SetToolType(tool, ngctty_FlatEndMill);
  if (!QFileInfo::exists(M().MachineMacrosPath() + QStringLiteral("tool_change.ngc"))) {
    ASSERT_TRUE(WriteBytes(M().MachineMacrosPath() + QStringLiteral("tool_change.ngc"), "M99\n"));
  }
  IProjectManagerLink& link = *M().ProjectManager();
  link.CoreCompileRuntimeResume();
  ASSERT_TRUE(PumpUntil([&]() { return link.CompileRuntimeState() != crtsInit; }));
  link.Load(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"));
  ASSERT_TRUE(link.CompileProgramForAnalysis(tpmd_ModelTool)) << View->GetCompileMessage().toStdString();
  ASSERT_NE(F().ToolPath(), nullptr);

  // The path's feed points at the cutting depth, in the tool-path set's coordinates.
  std::vector<glm::vec3> cut;
  std::function<void(const TGLLines&, glm::vec3)> walk = [&](const TGLLines& Set, glm::vec3 At) {
    At += glm::vec3(Set.PositionX, Set.PositionY, Set.PositionZ);
    for (const TCNCLinesNode& n : Set.Nodes()) {
      const glm::vec3 p = F().ToolPath()->LocalToAbsolute(At + glm::vec3(n.X, n.Y, n.Z));
      const glm::vec3 local = F().Objects().ToolPathSet->AbsoluteToLocal(p);
      if (std::abs(local.z + 1) < 1e-3f) cut.push_back(local);
    }
    for (const auto& c : Set.Children()) walk(*c, At);
  };
  walk(*F().ToolPath()->Lines(), glm::vec3(0));
  ASSERT_GT(cut.size(), 10u) << "the outline's points";

  // A tool vector on the board, and three turns of the table, each with another point of the outline.
  ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"tool_offset", QJsonArray{0, 0, 40000}}}));
  const TKernelKinematics kernel(F().KinematicsInfo());
  struct {
    size_t Point;
    double A, C;
  } const samples[] = {{cut.size() / 5, 15, 30}, {cut.size() / 2, -25, 140}, {cut.size() * 4 / 5, 35, -70}};
  F().BeginUpdate();
  F().SetWorkExtentsVisible(false);
  F().SetMCSOriginVisible(false);
  F().EndUpdate();
  // Close to the outline, from the front and above.
  const glm::vec3 middle = F().Objects().ToolPathSet->LocalToAbsolute({25, 25, -1});
  TGLSceneCameraViewInfo camera;
  camera.Active = true;
  camera.TargetX = middle.x, camera.TargetY = middle.y, camera.TargetZ = middle.z;
  camera.CameraX = middle.x + 140, camera.CameraY = middle.y - 220, camera.CameraZ = middle.z + 160;
  Scene->SetCameraViewInfo(camera);
  int shot = 0;
  for (const auto& s : samples) {
    const glm::dvec3 target(cut[s.Point]);
    TGLSceneAxesPositions p;
    p.A = s.A, p.C = s.C, p.TZ = 40;
    const glm::dvec3 q = kernel.Inverse(target, p);
    PutJoints({q.x, q.y, q.z, s.A, 0, s.C});
    if (HasFatalFailure()) return;
    const TGLPoints* tip = F().CurrentToolTip();
    ASSERT_TRUE(tip);
    const TGLDummyCube& set = *F().Objects().ToolPathSet;
    // The drawn tip is the path's point, in the set and on the screen (within a pixel).
    const glm::vec3 tipInSet = set.AbsoluteToLocal(tip->AbsolutePosition());
    EXPECT_LT(glm::length(glm::dvec3(tipInSet) - target), 0.01) << "A " << s.A << ", C " << s.C;
    const glm::vec2 onPath = OnScreen(set.LocalToAbsolute(glm::vec3(target)));
    EXPECT_LT(glm::length(OnScreen(tip->AbsolutePosition()) - onPath), 1.0f) << "A " << s.A << ", C " << s.C;
    EXPECT_TRUE(QRectF(0, 0, Picture().width(), Picture().height()).contains(onPath.x, onPath.y));
    SavePicture(QStringLiteral("window-machine-tip-on-path-%1.png").arg(++shot).toLatin1().constData());
  }
}

}  // namespace
