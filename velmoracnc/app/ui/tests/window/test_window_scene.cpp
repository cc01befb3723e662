// The main window's 3D view as the program builds it, on a real display server (xcb under Xvfb), against the board
// emulator and the compile pipeline's project manager: the example machine's model is drawn when the window opens, an
// analysis draws its tool path in the window's view, the remote API reaches the machine model through the project
// manager, and the view is taken back from the project manager when the window goes.
#include "DesktopTestSupport.h"
#include "Screenshot.h"
#include "vxCNCManagerInstance.h"
#include "vxDesktopSceneView.h"
#include "vxGLLineSetObject.h"
#include "vxGLSceneFrameView.h"
#include "vxNGCTools.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"
#include "vxToolPathManager.h"
#include "vxVMManager.h"

#include <QDir>
#include <QTest>

#include <limits>

using namespace apptest;

namespace {

constexpr TColor kFeedColor = 0x00FF00;  // green (red in the low byte)

bool IsFeedGreen(QRgb C) { return qGreen(C) > 150 && qGreen(C) > qRed(C) + 80 && qGreen(C) > qBlue(C) + 80; }

class RealWindowScene : public DesktopFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    RealProjectManager = true;
    StartMachine({}, true);
    if (IsSkipped() || HasFatalFailure()) return;
    // The example machine's model, where the window loads it from.
    const QDir examples(QStringLiteral(VX_EXAMPLES_DIR "/machine/vm"));
    for (const QString& name : examples.entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(examples.filePath(name), M().MachineVmPath() + name)) << name.toStdString();
    CreateView(false, {}, [this](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateProjectLink = real.CreateProjectLink;
      c.CreateSceneView = Recording(real.CreateSceneView, Scene);
    });
    ASSERT_TRUE(Scene);
    View->resize(TDesktopView::BoundedMinimumSize(View->screen()));
    View->move(0, 0);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    ASSERT_TRUE(PumpUntil([&]() { return Scene->View()->HasRenderingContext(); }));
    ASSERT_TRUE(Scene->View()->Viewer().ErrorText().isEmpty()) << Scene->View()->Viewer().ErrorText().toStdString();
  }
  TGLSceneFrame& F() { return *Scene->SceneFrame(); }
  TProjectManager& Project() { return static_cast<TProjectManagerLink*>(M().ProjectManager())->ProjectManager(); }
  QImage Picture() { return Scene->View()->Viewer().grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

  TDesktopSceneView* Scene = nullptr;
};

TEST_F(RealWindowScene, TheTopViewReadsAsAPlan) {
  // View > Top: the table seen from above as on a drawing, X to the right and Y up.
  View->Actions().Execute(View->Action(QStringLiteral("ViewModeTopAction")));
  const TGLSceneBuffer& buffer = Scene->View()->SceneBuffer();
  const glm::vec3 origin = buffer.WorldToScreen({0, 0, 0});
  const glm::vec3 x = buffer.WorldToScreen({100, 0, 0});
  const glm::vec3 y = buffer.WorldToScreen({0, 100, 0});
  // Screen y counts upwards here.
  EXPECT_GT(x.x - origin.x, 10.f) << "X+ does not point to the right";
  EXPECT_NEAR(x.y, origin.y, 1.f);
  EXPECT_GT(y.y - origin.y, 10.f) << "Y+ does not point up";
  EXPECT_NEAR(y.x, origin.x, 1.f);
  if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty())
    Picture().save(QString::fromLocal8Bit(dir) + QStringLiteral("/window-top-view.png"));
}

TEST_F(RealWindowScene, TheExampleMachineIsDrawnAndAnAnalysisDrawsItsToolPath) {
  // The machine model of the example machine, built into the scene and drawn over the background.
  ASSERT_TRUE(Scene->MachineAvailable());
  for (const char* part : {"Bed", "Beam", "Spindle motor"})
    EXPECT_NE(F().VMManager().MachinePartsList().Find(QString::fromLatin1(part)), nullptr) << part;
  EXPECT_TRUE(F().Objects().MachineRoot->Visible());
  EXPECT_EQ(Project().GLSceneFrame(), &F());
  EXPECT_EQ(&Project().ToolPathManager(), F().ToolPathManager());
  F().BeginUpdate();
  F().SetBackgroundGradientLuminance(0);
  F().SetBackgroundImageFileName({});
  F().EndUpdate();
  Scene->ZoomToFit(glzm_Front);
  const QImage machine = Picture();
  ASSERT_FALSE(machine.isNull());
  // More than a fiftieth of the view is not the flat background: the machine's parts (an empty view: none).
  const QRgb background = machine.pixel(0, 0);
  int drawn = 0;
  for (int y = 0; y < machine.height(); y += 4)
    for (int x = 0; x < machine.width(); x += 4) drawn += machine.pixel(x, y) != background;
  EXPECT_GT(drawn * 50, (machine.height() / 4) * (machine.width() / 4)) << "the machine is not drawn";

  // The sample program analysed by the CNC manager's project manager: its tool path comes into the window's view,
  // in the colours of the program settings (read through the installed manager, as in the program).
  const TScopedCNCManager installed(M());
  TProgramSettings& settings = *M().ProgramSettings();
  settings.Toolxx0Color = settings.Toolxx1Color = kFeedColor;
  settings.PathLineSize = 20;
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
  EXPECT_GT(F().ToolPath()->Lines()->TotalNodeCount(), 20);

  // Close to the path, markers and tool out of the way: a feed vertex of the outline is drawn in the feed colour.
  F().BeginUpdate();
  F().SetWorkExtentsVisible(false);
  F().SetMCSOriginVisible(false);
  F().SetWCSOriginVisible(false);
  F().SetToolVisible(false);
  F().EndUpdate();
  TGLSceneCameraViewInfo camera;
  camera.Active = true;
  camera.TargetX = 30, camera.TargetY = 40, camera.TargetZ = -30;
  camera.CameraX = 270, camera.CameraY = -260, camera.CameraZ = 180;
  Scene->SetCameraViewInfo(camera);
  const QImage path = Picture();
  const glm::mat4 m = F().ToolPath()->AbsoluteMatrix();
  const glm::vec3 corner(47.07f, 2.93f, -1);
  glm::vec3 vertex(0);
  float best = std::numeric_limits<float>::max();
  std::function<void(const TGLLines&, glm::vec3)> walk = [&](const TGLLines& Set, glm::vec3 At) {
    At += glm::vec3(Set.PositionX, Set.PositionY, Set.PositionZ);
    for (const TCNCLinesNode& n : Set.Nodes()) {
      const glm::vec3 p(m * glm::vec4(At + glm::vec3(n.X, n.Y, n.Z), 1));
      const bool feed = n.Color.G > 0.9f && n.Color.R < 0.1f && n.Color.B < 0.1f;
      if (feed && std::abs(p.z + 1) < 1e-3f && glm::length(p - corner) < best) {
        best = glm::length(p - corner);
        vertex = p;
      }
    }
    for (const auto& c : Set.Children()) walk(*c, At);
  };
  walk(*F().ToolPath()->Lines(), glm::vec3(0));
  ASSERT_LT(best, 3) << "the outline's feed vertices";
  const glm::vec3 screen = Scene->View()->SceneBuffer().WorldToScreen(vertex);
  const QPoint p(int(screen.x), path.height() - 1 - int(screen.y));
  ASSERT_TRUE(path.rect().contains(p)) << p.x() << "," << p.y();
  int green = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (path.rect().contains(p + QPoint(dx, dy)) && IsFeedGreen(path.pixel(p + QPoint(dx, dy)))) ++green;
  EXPECT_GT(green, 0) << "no path colour about " << p.x() << "," << p.y() << ": " << std::hex << path.pixel(p);
  // A picture of the window for a person to look at, when a folder is given.
  if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty()) {
    Scene->View()->Viewer().update();
    QTest::qWait(300);
    SaveScreenPicture(QString::fromLocal8Bit(dir) + QStringLiteral("/window-scene-toolpath.png"));
  }

  // The window goes: the project manager forgets the view and keeps its tool paths in a manager of its own.
  View.reset();
  EXPECT_EQ(Project().GLSceneFrame(), nullptr);
  Project().ToolPathManager().Clear();
}

}  // namespace
