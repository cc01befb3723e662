// The machine commands of the main window on a real display server (xcb under Xvfb) against the board emulator, with
// the program's own components and the program's own set-positions dialog: Set Position Z typed and entered moves the
// board's work offset and the read-out shows it; Go to Position X 10 moves the board's X; the soft-limit switch sets
// the board's mask and clears it again. Pictures of both dialogs and of the machine toolbar go to VX_SCREENSHOT_DIR.
#include "DesktopTestSupport.h"
#include "vxApplicationDimmer.h"
#include "vxDROFrame.h"
#include "vxGoToPositionView.h"
#include "vxNGCPositions.h"
#include "vxSetPositionsView.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace apptest;

namespace {

class RealWindowMachineActions : public DesktopFixture {
 protected:
  QAction* A(const char* Name) { return View->Action(QLatin1String(Name)); }
  int32_t BoardSoftLimitsMask() {
    return Control({{"cmd", "get"}, {"symbol", "INTFMON.JogNoSoftLimitsMask"}}).value("values").toArray()[0].toInt();
  }
  // Saves a picture of a window when the run names a folder for them.
  static void Picture(QWidget& W, const char* Name) {
    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    W.grab().save(folder + QLatin1Char('/') + QLatin1String(Name));
  }
  // Runs Body on the modal dialog of type T once it is shown (from the dialog's own event loop).
  template <class T>
  void OnModal(std::function<void(T&)> Body) {
    auto* poll = new QTimer(View.get());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, View.get(), [poll, Body]() {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      Body(*dialog);
    });
    poll->start();
  }
  TDROFrame* Dro = nullptr;
};

TEST_F(RealWindowMachineActions, SetPositionGoToAndTheSoftLimitSwitchReachTheBoard) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
  // The program installs its own set-positions dialog; so does this run.
  Env.Services.SetPositionsDialog = [](TSetPositionsDialogData& Data) { return ShowSetPositionsDialog(Data); };
  StartMachine({}, true, {"--homed"});
  if (IsSkipped() || HasFatalFailure()) return;
  CreateView(false, {}, [this](TDesktopComponents& c) {
    c.CreateDROFrame = Recording(DefaultDesktopComponents().CreateDROFrame, Dro);
  });
  ASSERT_NE(Dro, nullptr);
  TDesktopView& view = *View;
  ASSERT_TRUE(ShowActiveAtMinimumSize());
  view.CNCToolBar().SetUserControlMode(ucmdMachine);
  view.SetCoordinatesMode(comdProgram);
  Sync();
  view.UpdateActions();
  QWidget* toolBar = view.findChild<QWidget*>(QStringLiteral("MACToolBar"));
  ASSERT_NE(toolBar, nullptr);
  Picture(*toolBar, "machine-toolbar-axes.png");

  // Set Position Z: "12.5" and Enter in the one-row dialog over the 3D view.
  ASSERT_TRUE(A("SetPositionZAction")->isEnabled());
  const double machineZ = M().NGCPositions()->GetTCPMachinePosition(3);
  const QPoint at = view.Area(QStringLiteral("ScenePanel"))->mapToGlobal(QPoint(10, 10));
  ApplicationDimmer().SetDimmerMode(apdm_Form);
  OnModal<TSetPositionsView>([at](TSetPositionsView& D) {
    // Over the 3D view, undimmed.
    EXPECT_EQ(D.pos(), at);
    EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_None);
    Picture(D, "set-positions-dialog.png");
    QLineEdit* z = D.AxisEdit(2);
    z->setFocus();
    z->selectAll();
    QTest::keyClicks(z, QStringLiteral("12.5"));
    QTest::keyClick(z, Qt::Key_Return);
  });
  A("SetPositionZAction")->trigger();
  EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_Form);
  ApplicationDimmer().SetDimmerMode(apdm_None);
  Sync();
  EXPECT_NEAR(M().NGCPositions()->GetTCPProgramPosition(3), 12.5, 1e-9);
  EXPECT_NEAR(M().NGCPositions()->GetTCPMachinePosition(3), machineZ, 1e-9);
  EXPECT_TRUE(QTest::qWaitFor(
      [&]() {
        Sync();
        return Dro->PositionLabel(2)->text().contains(QStringLiteral("12.500"));
      },
      3000))
      << Dro->PositionLabel(2)->text().toStdString();

  // Go to Position: X 10 in machine coordinates; the board moves there.
  ASSERT_TRUE(A("GoToPositionAction")->isEnabled());
  OnModal<TGoToPositionView>([](TGoToPositionView& D) {
    D.ModeButton(pomdMachine)->click();
    D.AxisCheck(0)->click();
    QLineEdit* x = D.AxisEdit(0);
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("10"));
    QTest::keyClick(x, Qt::Key_Return);
    Picture(D, "go-to-position-dialog.png");
    D.GoToButton()->click();
  });
  A("GoToPositionAction")->trigger();
  EXPECT_TRUE(view.MachineToolBar().GotoPositionRunnnig());
  ASSERT_TRUE(Control({{"cmd", "wait"}, {"until", "state=idle"}, {"timeout_ms", 10000}}).value("ok").toBool());
  EXPECT_TRUE(QTest::qWaitFor(
      [&]() {
        Sync();
        return std::abs(M().NGCPositions()->GetTCPMachinePosition(1) - 10.0) < 1e-6;
      },
      5000));

  // The soft-limit switch: the board's mask 63, then 0, and the check follows the board.
  QAction* softLimits = A("DisableSoftLimitsWithJogAction");
  softLimits->trigger();
  EXPECT_EQ(BoardSoftLimitsMask(), 63);
  EXPECT_TRUE(QTest::qWaitFor(
      [&]() {
        Sync();
        view.UpdateActions();
        return softLimits->isChecked();
      },
      3000));
  // The banner over the 3D view says the soft limits are off.
  QWidget* banner = view.findChild<QWidget*>(QStringLiteral("DisabledSoftLimitsFrame"));
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isVisible());
  softLimits->trigger();
  EXPECT_EQ(BoardSoftLimitsMask(), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&]() {
        Sync();
        view.UpdateActions();
        return !softLimits->isChecked();
      },
      3000));
  EXPECT_FALSE(banner->isVisible());
}

}  // namespace
