// What an operator meets in the main window on a real display server (xcb under Xvfb), against the board emulator and
// the compile pipeline's project manager, with the program's own frames: the override slider holds a page step of a
// click on its groove and a wheel step as it holds a drag; a failed MDI text's message opens the MDI panel in its own
// place at the failing line; the windows of their own open centred on the main window; the job buttons keep their
// place when a warning comes.
#include "DesktopTestSupport.h"
#include "vxCNCManagerInstance.h"
#include "vxFeatureOverridesFrame.h"
#include "vxGCodeEditor.h"
#include "vxMDICommandsFrame.h"
#include "vxOverrideFrame.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"
#include "vxStatusBarFrame.h"
#include "vxTimeUtils.h"

#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace apptest;

namespace {

class RealWindowOperator : public DesktopFixture {
 protected:
  void Start() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    RealProjectManager = true;
    StartMachine({}, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"}, {"homed_mask", 63}}));
    CreateView(false, {}, [this](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateProjectLink = real.CreateProjectLink;
      c.CreateFeatureOverridesFrame = Recording(real.CreateFeatureOverridesFrame, Overrides);
      c.CreateMDICommandsFrame = Recording(real.CreateMDICommandsFrame, MDI);
      c.CreateDROMonitorView = Recording(real.CreateDROMonitorView, DROMonitor);
      c.CreateRuntimeDataInfoView = Recording(real.CreateRuntimeDataInfoView, RuntimeData);
      c.CreateVMSetupView = Recording(real.CreateVMSetupView, VMEditor);
      c.CreateCameraView = Recording(real.CreateCameraView, Camera);
    });
    ASSERT_TRUE(Overrides && MDI && DROMonitor && RuntimeData && VMEditor && Camera);
    ASSERT_TRUE(ShowActiveAtMinimumSize());
    M().SetUserControlMode(ucmdMachine);
    Sync();
  }
  QAction* A(const char* Name) { return View->Action(QLatin1String(Name)); }
  void Picture(QWidget* Widget, const char* Name) {
    if (const QByteArray dir = qgetenv("VX_SCREENSHOT_DIR"); !dir.isEmpty()) {
      QTest::qWait(150);
      Widget->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(Name));
    }
  }

  TFeatureOverridesFrame* Overrides = nullptr;
  TMDICommandsFrame* MDI = nullptr;
  IDROMonitorView* DROMonitor = nullptr;
  IRuntimeDataInfoView* RuntimeData = nullptr;
  IVMSetupView* VMEditor = nullptr;
  ICameraView* Camera = nullptr;
};

TEST_F(RealWindowOperator, AGrooveClickAndAWheelStepHoldTheOverrideSlider) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  SetBoardSetting("FeedOverrideControlMode", 8);
  SetBoardSetting("FeedOverrideMin", 10);
  SetBoardSetting("FeedOverrideMax", 150);
  Overrides->SetOverridesVisibility(0xFF);
  View->SetFeaturesMode(femdOverrides);
  Sync();
  Settle();
  TOverrideFrame* feed = Overrides->Override(cnot_Feed);
  QSlider* slider = feed->EditOverride();
  ASSERT_TRUE(slider->isVisible() && slider->isEnabled());
  TManualClock clock(1000);
  TScopedClock scope(clock);
  struct Case {
    const char* Name;
    std::function<void()> Act;
  } cases[] = {
      // Far left on the groove, away from the handle: a page step down.
      {"groove click", [&]() { QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(3, slider->height() / 2)); }},
      {"wheel step",
       [&]() {
         const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
         QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         QApplication::sendEvent(slider, &wheel);
       }},
  };
  uint32_t board = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The board reports its value: the slider shows it.
    ASSERT_TRUE(MonitorBits(32, 0xFFFF0000u, board << 16));  // block A word 32: FeedOverride in the high half
    Sync();
    ASSERT_EQ(slider->value(), int(board));
    const int writes = CountWrites("INTFMON.FeedOverrideChangeEvent");
    c.Act();
    const int moved = slider->value();
    ASSERT_NE(moved, int(board));
    EXPECT_EQ(CountWrites("INTFMON.FeedOverrideChangeEvent") - writes, 1) << "the operator's change was not sent";
    // The board still reports the older value: for 200 ms the refresh leaves the slider where the operator put it.
    Sync();
    EXPECT_EQ(slider->value(), moved);
    clock.AdvanceMs(TOverrideFrame::kModifyHoldMs + 1);
    View->UpdateView();
    EXPECT_EQ(slider->value(), int(board));
    board += 20;
  }
}

TEST_F(RealWindowOperator, AFailedMDITextsMessageOpensTheMDIPanelInItsPlaceAtTheLine) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  const TScopedCNCManager installed(M());
  IProjectManagerLink& link = *M().ProjectManager();
  link.CoreCompileRuntimeResume();
  ASSERT_TRUE(PumpUntil([&]() { return link.CompileRuntimeState() != crtsInit; }));
  ASSERT_TRUE(PumpUntil([&]() { return M().CanExecuteMDI(); }));
  // The panel as it was made: hidden, not laid out, not among the panels shown.
  ASSERT_FALSE(View->FloatPanels() & FloatPanelBit(flpMDICommands));
  ASSERT_TRUE(MDI->isHidden());
  MDI->move(0, 0);
  // Two motion codes in one block: the compiler refuses the second line.
  MDI->Editor()->SetText(QStringLiteral("G0 X1\nG1 X2 F300 G2 G3\nG0 X0"));
  EXPECT_FALSE(M().ExecuteMDI(MDI->Editor()->GetText()));
  ASSERT_EQ(View->GetCompileErrorLine(), 2) << View->GetCompileMessage().toStdString();

  QTest::mouseDClick(Bar().Field(sbfCompileMessage), Qt::LeftButton);
  ASSERT_TRUE(MDI->isVisible());
  EXPECT_TRUE(A("ShowMDICommandsAction")->isChecked());
  EXPECT_EQ(MDI->Editor()->GetCaretY(), 2);
  const QPoint shown = MDI->pos();
  const QWidget* scene = MDI->parentWidget();
  EXPECT_EQ(shown.x() + MDI->width(), scene->width() - 6);
  EXPECT_EQ(shown.y() + MDI->height(), scene->height() - 6);
  Picture(View.get(), "window-mdi-compile-error.png");
  // The View item (F7) hides it and shows it again in the same place.
  A("ShowMDICommandsAction")->trigger();
  EXPECT_TRUE(MDI->isHidden());
  A("ShowMDICommandsAction")->trigger();
  EXPECT_EQ(MDI->pos(), shown);
}

TEST_F(RealWindowOperator, TheWindowsOfTheirOwnOpenCentredOnTheMainWindow) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  // The camera of the settings refuses at once.
  M().ProgramSettings()->IPCameraIPHost = QStringLiteral("127.0.0.1");
  M().ProgramSettings()->IPCameraIPPort = 1;
  View->UpdateActions();
  const std::pair<const char*, QWidget*> windows[] = {{"ShowDROMonitorAction", DROMonitor->Widget()},
                                                      {"ShowCameraAction", Camera->Widget()},
                                                      {"ShowRuntimeDataInfoAction", RuntimeData->Widget()},
                                                      {"ShowVirtualMachineEditorAction", VMEditor->Widget()}};
  for (const auto& [action, window] : windows) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(window->isHidden());
    A(action)->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QPoint centre = window->frameGeometry().center();
    const QPoint main = View->frameGeometry().center();
    EXPECT_LE((centre - main).manhattanLength(), 2) << window->frameGeometry().x() << "," << window->frameGeometry().y()
                                                    << " about " << main.x() << "," << main.y();
    // Closed and opened again, it keeps its place.
    const QPoint place = window->pos();
    A(action)->trigger();
    A(action)->trigger();
    EXPECT_EQ(window->pos(), place);
    A(action)->trigger();
  }
}

TEST_F(RealWindowOperator, TheJobButtonsKeepTheirPlaceWhenAWarningComes) {
  Start();
  if (IsSkipped() || HasFatalFailure()) return;
  auto* start = View->findChild<QToolButton*>(QStringLiteral("StartItemTB"));
  ASSERT_TRUE(start);
  ASSERT_TRUE(start->isVisible());
  Settle();
  const QPoint before = start->mapTo(View.get(), QPoint(0, 0));
  ASSERT_TRUE(Ok({{"cmd", "warning"}, {"op", "raise"}, {"code", 1201}}));
  auto* warning = View->findChild<QWidget*>(QStringLiteral("CurrentWarningLabel"));
  ASSERT_TRUE(warning);
  ASSERT_TRUE(PumpUntil([&]() {
    Sync();
    return warning->isVisible();
  }));
  Settle();
  EXPECT_EQ(start->mapTo(View.get(), QPoint(0, 0)), before);
  Picture(View.get(), "window-job-buttons-warning.png");
  // A job command the settings hide: its button and its Machine menu item.
  M().ProgramSettings()->StopButtonVisible = false;
  View->ApplySettings();
  EXPECT_TRUE(View->findChild<QToolButton*>(QStringLiteral("StopItemTB"))->isHidden());
  EXPECT_FALSE(A("StopAction")->isVisible());
  EXPECT_TRUE(A("StartAction")->isVisible());
}

}  // namespace
