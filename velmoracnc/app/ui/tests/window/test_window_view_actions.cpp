// The View menu of the main window on a real display server (xcb under Xvfb) against the board emulator, with the
// program's own components: F1 shows the jog panel over the 3D view and hides the machining info, Show Current Alarms
// lists an alarm raised at the emulator, a stored camera view enables its Custom View, full screen twice gives the
// bounds back; Show Camera plays the camera of the program settings.
#include "DesktopTestSupport.h"
#include "LoopbackMJPEGCamera.h"
#include "vxAlarmsWarningsView.h"
#include "vxCameraView.h"
#include "vxDesktopSceneView.h"
#include "vxJogControllerFrame.h"

#include <QTableView>
#include <QTest>

using namespace apptest;

namespace {

class RealWindowViewActions : public DesktopFixture {
 protected:
  QAction* A(const char* Name) { return View->Action(QLatin1String(Name)); }
  bool Member(TFloatPanel Panel) { return View->FloatPanels() & FloatPanelBit(Panel); }
  TDesktopSceneView* Scene = nullptr;
  TJogControllerFrame* RealJog = nullptr;
};

TEST_F(RealWindowViewActions, JogPanelAlarmsCustomViewAndFullScreen) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
  StartMachine({}, true);
  if (IsSkipped() || HasFatalFailure()) return;
  CreateView(false, {}, [this](TDesktopComponents& c) {
    const TDesktopComponents real = DefaultDesktopComponents();
    c.CreateSceneView = Recording(real.CreateSceneView, Scene);
    c.CreateJogControllerFrame = Recording(real.CreateJogControllerFrame, RealJog);
  });
  ASSERT_TRUE(Scene && RealJog);
  TDesktopView& view = *View;
  ASSERT_TRUE(ShowActiveAtMinimumSize());
  view.UpdateActions();

  // F1 and F2 on the keyboard: the left panels take turns; the jog panel sits 6 pixels from the bottom left.
  QTest::keyClick(&view, Qt::Key_F1);
  ASSERT_TRUE(Member(flpJog));
  EXPECT_TRUE(RealJog->isVisible());
  const QWidget* scene = view.Area(QStringLiteral("ScenePanel"));
  EXPECT_EQ(RealJog->x(), 6);
  EXPECT_EQ(RealJog->geometry().bottom() + 1, scene->height() - 6);
  QTest::keyClick(&view, Qt::Key_F2);
  EXPECT_TRUE(Member(flpInfo));
  EXPECT_FALSE(RealJog->isVisible());

  // Show Current Alarms: the list of the board, with the alarm raised at the emulator.
  ASSERT_TRUE(Ok({{"cmd", "alarm"}, {"op", "raise"}, {"code", 7}}));
  view.UpdateActions();
  ASSERT_TRUE(A("ShowAlarmsAction")->isEnabled());
  QStringList codes;
  int mode = -1;
  view.OnExecDialog = [&](QDialog& Dialog) {
    auto* alarms = dynamic_cast<TAlarmsWarningsView*>(&Dialog);
    if (!alarms) return 0;
    mode = alarms->Mode();
    alarms->show();
    for (int i = 0; i < 200 && codes.isEmpty(); ++i) {
      Monitor().UpdateBlockA(0);
      alarms->UpdateTimerTimer();
      const QString code = alarms->Grid()->model()->index(0, 2).data().toString();
      if (!code.isEmpty()) codes << code;
      QTest::qWait(5);
    }
    alarms->hide();
    return 0;
  };
  A("ShowAlarmsAction")->trigger();
  EXPECT_EQ(mode, int(awmd_AlarmsCurrent));
  EXPECT_EQ(codes, QStringList{QStringLiteral("A0007")});

  // A stored camera view enables its Custom View.
  M().ProgramSettings()->SceneCameraViewInfo03.Active = false;
  view.UpdateActions();
  EXPECT_FALSE(A("ViewModeCustomView3Action")->isEnabled());
  A("ViewModeSaveCustomView3Action")->trigger();
  EXPECT_TRUE(M().ProgramSettings()->SceneCameraViewInfo03.Active);
  EXPECT_TRUE(A("ViewModeCustomView3Action")->isEnabled());

  // F11 twice: the window's bounds come back exactly.
  const QRect before = view.geometry();
  QTest::keyClick(&view, Qt::Key_F11);
  EXPECT_TRUE(view.FullScreenState());
  QTest::qWait(50);
  QTest::keyClick(&view, Qt::Key_F11);
  EXPECT_FALSE(view.FullScreenState());
  EXPECT_TRUE(QTest::qWaitFor([&]() { return view.geometry() == before; }, 2000))
      << view.geometry().x() << "," << view.geometry().y() << " " << view.geometry().width() << "x"
      << view.geometry().height();
}

// View > Show Camera: the program's camera window plays the camera set in the program settings (served on loopback)
// and the menu's check follows the window.
TEST_F(RealWindowViewActions, ShowCameraPlaysTheCameraOfTheSettings) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
  TLoopbackMJPEGCamera camera(QColor(20, 90, 40));
  StartMachine({}, true);
  if (IsSkipped() || HasFatalFailure()) return;
  ICameraView* host = nullptr;
  CreateView(false, {}, [&host](TDesktopComponents& c) {
    c.CreateCameraView = Recording(DefaultDesktopComponents().CreateCameraView, host);
  });
  ASSERT_TRUE(host);
  auto* cameraView = dynamic_cast<TCameraView*>(host->Widget());
  ASSERT_TRUE(cameraView);
  // The camera window reads its camera from the program settings each time it is shown.
  TProgramSettings& settings = *M().ProgramSettings();
  settings.IPCameraIPHost = QStringLiteral("127.0.0.1");
  settings.IPCameraIPPort = camera.Port();
  settings.IPCameraVideoFormat = camfMJPEG;
  settings.IPCameraCameraBrand = cambVivotek;
  TDesktopView& view = *View;
  view.show();
  view.UpdateActions();
  ASSERT_TRUE(A("ShowCameraAction")->isVisible());
  EXPECT_FALSE(A("ShowCameraAction")->isChecked());

  A("ShowCameraAction")->trigger();
  EXPECT_TRUE(cameraView->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return cameraView->FrameWidth() == 320; }, 10000));
  EXPECT_TRUE(camera.Request.startsWith("GET /video.mjpg "));
  EXPECT_TRUE(A("ShowCameraAction")->isChecked());

  A("ShowCameraAction")->trigger();
  EXPECT_FALSE(cameraView->isVisible());
  EXPECT_FALSE(A("ShowCameraAction")->isChecked());
}

}  // namespace
