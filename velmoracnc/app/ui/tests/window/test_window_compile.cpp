// The main window while the compile pipeline's project manager analyses the sample program, on a real display server
// (xcb under Xvfb) against the board emulator: the window is disabled and neither its timer nor the 3D view's runs
// meanwhile, a jog running on the board is released, the busy window (not with /hcv) is titled "Analyzing G-Code" and
// shows the compiler's phases, the tool path is drawn, the work extents come back only when they were shown before,
// and the focus returns to the control that had it.
#include "DesktopTestSupport.h"
#include "Screenshot.h"
#include "vxCNCManagerInstance.h"
#include "vxCarouselView.h"
#include "vxDesktopSceneView.h"
#include "vxGLSceneFrameView.h"
#include "vxJogControllerFrame.h"
#include "vxNGCTools.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"
#include "vxToolPathManager.h"

#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <QPushButton>
#include <QTimer>

using namespace apptest;

namespace {

struct TDuringCompile {
  bool Enabled = true;
  bool WindowTimer = true;
  bool SceneTimer = true;
};

class RealWindowCompile : public DesktopFixture {
 protected:
  // RealBusyView: the program's own busy window instead of the recording one.
  void Start(const QStringList& Args, bool RealBusyView = false) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    RealProjectManager = true;
    StartMachine(Args, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"homed_mask", 63}}));
    const QDir examples(QStringLiteral(VX_EXAMPLES_DIR "/machine/vm"));
    for (const QString& name : examples.entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(examples.filePath(name), M().MachineVmPath() + name)) << name.toStdString();
    CreateView(false, {}, [this, RealBusyView](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateProjectLink = real.CreateProjectLink;
      c.CreateSceneView = Recording(real.CreateSceneView, Scene);
      c.CreateJogControllerFrame = Recording(real.CreateJogControllerFrame, JogFrame);
      if (RealBusyView) {
        c.CreateBusyView = real.CreateBusyView;
        return;
      }
      c.CreateBusyView = [this](QWidget*) -> std::unique_ptr<IBusyView> {
        auto b = std::make_unique<FakeBusyView>();
        Busy = b.get();
        return b;
      };
    });
    ASSERT_TRUE(Scene && JogFrame && (Busy || RealBusyView));
    View->setWindowState(Qt::WindowNoState);
    View->resize(TDesktopView::BoundedMinimumSize(View->screen()));
    View->move(0, 0);
    View->show();
    View->activateWindow();
    JogFrame->show();
    View->UpdateTimer().start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(View.get()));
    ASSERT_TRUE(PumpUntil([&]() { return Scene->View()->HasRenderingContext(); }));
    // The window's state right after it took the compilation's begin.
    const TCNCCompileModeEvent begin = M().OnCompileBegin;
    M().OnCompileBegin = [this, begin](void* Sender, int32_t Mode) {
      begin(Sender, Mode);
      During = {View->isEnabled(), View->UpdateTimer().isActive(), F().UpdateTimer().isActive()};
    };
    // The sample's tool, and a tool change that does nothing.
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
  }
  void TearDown() override {
    if (View) Project().ToolPathManager().Clear();
    DesktopFixture::TearDown();
  }
  bool Analyse() { return M().ProjectManager()->CompileProgramForAnalysis(tpmd_ModelTool); }
  TGLSceneFrame& F() { return *Scene->SceneFrame(); }
  TProjectManager& Project() { return static_cast<TProjectManagerLink*>(M().ProjectManager())->ProjectManager(); }
  QPoint ButtonPoint(TJoypadText* Pad, int Button) {
    for (int y = 0; y < Pad->height(); y += 2)
      for (int x = 0; x < Pad->width(); x += 2)
        if (Pad->GetButtonAt(x, y) == Button && Pad->GetButtonAt(x + 6, y + 6) == Button) return {x + 6, y + 6};
    ADD_FAILURE() << "no button " << Button;
    return {};
  }
  int BoardJogBits() {
    const QJsonArray r = Control({{"cmd", "records"}, {"kind", "process_image"}}).value("records").toArray();
    if (r.isEmpty()) return -1;
    int bits = 0;
    for (const char* name : {"jog_bw", "jog_fw"})
      for (const QJsonValue& v : r.last().toObject().value(name).toArray()) bits += v.toInt() != 0;
    return bits;
  }

  TDesktopSceneView* Scene = nullptr;
  TJogControllerFrame* JogFrame = nullptr;
  FakeBusyView* Busy = nullptr;
  TDuringCompile During;
};

TEST_F(RealWindowCompile, AnAnalysisLocksTheWindowReleasesTheJogAndDrawsItsPath) {
  Start({});
  if (IsSkipped() || HasFatalFailure()) return;
  const TScopedCNCManager installed(M());
  // A first analysis gives the work extents, which the view did not show: they stay hidden. Then they are shown.
  ASSERT_TRUE(Analyse()) << View->GetCompileMessage().toStdString();
  EXPECT_FALSE(F().WorkExtentsVisible());
  F().SetWorkExtentsVisible(true);
  ASSERT_TRUE(F().WorkExtentsVisible());
  Busy->Shows = 0;
  // A jog running on the board, and the focus on a control of the jog panel.
  ASSERT_TRUE(PumpUntil([&]() { return JogFrame->Pad(jptE)->isEnabled(); }));
  QTest::mousePress(JogFrame->Pad(jptE), Qt::LeftButton, {}, ButtonPoint(JogFrame->Pad(jptE), 3));
  ASSERT_TRUE(PumpUntil([&]() { return BoardJogBits() == 1; })) << "the board never saw the jog";
  JogFrame->JogSpaceModeBox()->setFocus();
  ASSERT_TRUE(JogFrame->JogSpaceModeBox()->hasFocus());
  ASSERT_TRUE(Analyse()) << View->GetCompileMessage().toStdString();
  EXPECT_FALSE(During.Enabled);
  EXPECT_FALSE(During.WindowTimer);
  EXPECT_FALSE(During.SceneTimer);
  EXPECT_EQ(Busy->Title, QStringLiteral("Analyzing G-Code"));
  EXPECT_EQ(Busy->Shows, 1);
  EXPECT_FALSE(Busy->Visible);
  EXPECT_TRUE(PumpUntil([&]() { return BoardJogBits() == 0; }, 3000)) << "the jog was not released";
  QTest::mouseRelease(JogFrame->Pad(jptE), Qt::LeftButton);
  // Back: enabled, both timers running, the focus where it was, the tool path drawn with its work extents.
  EXPECT_TRUE(View->isEnabled());
  EXPECT_TRUE(View->UpdateTimer().isActive());
  EXPECT_TRUE(F().UpdateTimer().isActive());
  EXPECT_TRUE(JogFrame->JogSpaceModeBox()->hasFocus());
  ASSERT_NE(F().ToolPath(), nullptr);
  ASSERT_TRUE(Project().HasInfo());
  const TCNCToolPathInfo info = Project().ToolPathInfo();
  EXPECT_TRUE(F().WorkExtentsVisible());
  EXPECT_EQ(F().WorkExtentsMaxX(), info.MaxTCPPositionFeed.X);
  EXPECT_EQ(F().WorkExtentsMinY(), info.MinTCPPositionFeed.Y);
  EXPECT_GT(F().WorkExtentsMaxX(), F().WorkExtentsMinX());
  // Hidden before: they stay hidden.
  F().SetWorkExtentsVisible(false);
  ASSERT_TRUE(Analyse());
  EXPECT_FALSE(F().WorkExtentsVisible());
  EXPECT_EQ(F().WorkExtentsMaxZ(), info.MaxTCPPositionFeed.Z);
  EXPECT_TRUE(F().WorkExtentsAvailable());
  if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty()) {
    F().SetWorkExtentsVisible(true);
    Scene->ZoomToFit(glzm_ISO_1);
    QTest::qWait(300);
    SaveScreenPicture(QString::fromLocal8Bit(dir) + QStringLiteral("/window-analysis.png"));
  }
}

TEST_F(RealWindowCompile, WithoutTheBusyWindowTheWindowIsStillLocked) {
  Start({"/hcv"});
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(Analyse()) << View->GetCompileMessage().toStdString();
  EXPECT_FALSE(During.Enabled);
  EXPECT_EQ(Busy->Shows, 0);
  EXPECT_TRUE(View->isEnabled());
}

// The program's own busy window: shown titled "Analyzing G-Code" while a long program is analysed, its ABORT ends the
// analysis with the compiler's message 501, and it is hidden again afterwards.
TEST_F(RealWindowCompile, TheBusyWindowsAbortEndsTheAnalysis) {
  Start({}, true);
  if (IsSkipped() || HasFatalFailure()) return;
  QByteArray program = "G21 G90 G17\nG0 X0 Y0\n";
  for (int i = 0; i < 400000; ++i)
    program += "G1 X" + QByteArray::number(i % 100) + " Y" + QByteArray::number(i % 7) + " F1000\n";
  program += "M30\n";
  const QString file = QDir(M().MachineMacrosPath()).filePath(QStringLiteral("long.ngc"));
  ASSERT_TRUE(WriteBytes(file, program));
  M().ProjectManager()->Load(file);
  TCarouselView* shown = nullptr;
  QString title;
  QTimer abort;
  abort.setInterval(50);
  QObject::connect(&abort, &QTimer::timeout, [&]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* busy = qobject_cast<TCarouselView*>(w); busy && busy->isVisible() && !shown) {
        shown = busy;
        title = busy->Title();
        if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty())
          SaveScreenPicture(QString::fromLocal8Bit(dir) + QStringLiteral("/window-busy.png"));
        // Pressed as soon as the window shows: the request is not lost to the compilation's start.
        QTest::mouseClick(busy->AbortButton(), Qt::LeftButton);
      }
  });
  abort.start();
  EXPECT_FALSE(Analyse());
  abort.stop();
  ASSERT_NE(shown, nullptr) << "the busy window never showed";
  EXPECT_EQ(title, QStringLiteral("Analyzing G-Code"));
  EXPECT_FALSE(shown->isVisible());
  EXPECT_TRUE(View->GetCompileMessage().contains(QStringLiteral("501"))) << View->GetCompileMessage().toStdString();
}

}  // namespace
