// The window against the real headless velmoracnc on the board emulator: connecting, the edits, jogging from its
// buttons, the override hold, inches, the text pages and a job started from its buttons.
#include "LiveMachine.h"
#include "WindowTestSupport.h"
#include "vxDesktopView.h"
#include "vxHtmlLabel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>

#include <memory>

namespace {

// Finds a widget or action by its object name. ASSERT works only in functions that return nothing,
// so a wrong name is recorded with EXPECT and the null pointer goes back to the caller.
template <typename T>
T* Child(QWidget& View, const char* Name) {
  T* child = View.findChild<T*>(QString::fromLatin1(Name));
  EXPECT_NE(child, nullptr) << Name;
  return child;
}

// Types a text into an edit and leaves it, as a user does.
void Type(TDesktopView& View, const char* Edit, const QString& Text) {
  QLineEdit* edit = Child<QLineEdit>(View, Edit);
  edit->setText(Text);
  // setText does not raise editingFinished, so it is emitted by hand; the view checks and stores
  // the text on that signal.
  emit edit->editingFinished();
}

// A disabled QAction ignores trigger(), so a test that depends on the effect first checks or waits
// for isEnabled().
void Trigger(TDesktopView& View, const char* Action) { Child<QAction>(View, Action)->trigger(); }

QString LabelText(TDesktopView& View, const char* Name) { return Child<QLabel>(View, Name)->text(); }

}  // namespace

// One machine job serves the whole suite, while each test gets a window of its own. What a test
// changes on the server or the board therefore outlasts it, whereas edits, the connection and the
// clock start anew.
class LiveWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Job = std::make_unique<TMainJob>(); }
  static void TearDownTestSuite() { Job.reset(); }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works on a job that did
    // not start.
    ASSERT_TRUE(Job->Ready()) << Job->Error().toStdString();
    View = std::make_unique<TDesktopView>();
    // Without the timer the window shows what the last UpdateTimerTimer() call read, which lets a
    // test change the machine and still check the earlier picture.
    View->UpdateTimer().stop();  // the tests refresh by hand
  }
  void TearDown() override {
    // The window goes first, and with it its connection, before the job's log is printed for a
    // failed test.
    View.reset();
    if (HasFailure()) Job->PrintLog();
  }
  // The port has to be typed before connecting, because its edit is disabled while connected. The
  // refresh at the end fills the labels, since the timer is stopped. A failed ASSERT leaves only
  // this helper, not the test that called it.
  void ConnectWindow() {
    Type(*View, "APIServerPortEdit", QString::number(Job->APIPort));
    Trigger(*View, "ServerConnectDisconnectAction");
    ASSERT_EQ(View->ConnectionState(), apcs_Connected);
    View->UpdateTimerTimer();
  }
  // The machine position of an axis, asked on a connection of its own.
  double MachinePosition(int Axis) {
    // Axis counts from 0 for X, so 1 is Y. The answer does not depend on when the window last
    // refreshed.
    return AskAPI(*Job, {{"get", "axes.info"}}).toObject().value("machine.position").toArray().at(Axis).toDouble();
  }
  static std::unique_ptr<TMainJob> Job;
  std::unique_ptr<TDesktopView> View;
};
std::unique_ptr<TMainJob> LiveWindow::Job;

TEST_F(LiveWindow, OnlyConnectBeforeAConnectAndADeadPortEndsInErrorThatConnectLeaves) {
  // Comparing isEnabled() with the name test checks both sides at once: the connect action must be
  // enabled and every other one disabled.
  for (QAction* action : View->findChildren<QAction*>())
    EXPECT_EQ(action->isEnabled(), action->objectName() == QLatin1String("ServerConnectDisconnectAction"))
        << action->objectName().toStdString();
  EXPECT_EQ(Child<QAction>(*View, "ServerConnectDisconnectAction")->text(), QStringLiteral("Connect"));
  EXPECT_EQ(LabelText(*View, "StateMachineLabel"), QStringLiteral("Machine State : DISCONNECTED"));
  EXPECT_EQ(LabelText(*View, "APIServerConnectionStateLabel"), QStringLiteral("Connection with Server : DISCONNECTED"));
  EXPECT_TRUE(Child<QLineEdit>(*View, "APIServerPortEdit")->isEnabled());
  // Before the first connection the labels show an empty record in metric format.
  EXPECT_EQ(View->ToolInfoLabel()->ShownText(), QStringLiteral("T0 - X:0 Y:0 Z:0"));
  EXPECT_EQ(LabelText(*View, "MCSXValue"), QStringLiteral("       0.000 mm"));
  EXPECT_EQ(LabelText(*View, "WOFTitle"), QStringLiteral("WORKING OFFSETS 1"));

  const quint16 dead = FreePorts(1)[0];
  Type(*View, "APIServerPortEdit", QString::number(dead));
  Trigger(*View, "ServerConnectDisconnectAction");
  // The refresh must leave the error standing and not turn it into a plain disconnect.
  View->UpdateTimerTimer();
  EXPECT_EQ(View->ConnectionState(), apcs_Error);
  EXPECT_EQ(LabelText(*View, "APIServerConnectionStateLabel"), QStringLiteral("Connection with Server : ERROR"));
  EXPECT_EQ(Child<QAction>(*View, "ServerConnectDisconnectAction")->text(), QStringLiteral("Connect"));

  ConnectWindow();  // a second Connect tries again
  EXPECT_EQ(Child<QAction>(*View, "ServerConnectDisconnectAction")->text(), QStringLiteral("Disconnect"));
  EXPECT_EQ(LabelText(*View, "APIServerConnectionStateLabel"), QStringLiteral("Connection with Server : CONNECTED"));
  EXPECT_FALSE(Child<QLineEdit>(*View, "APIServerPortEdit")->isEnabled());
  EXPECT_NE(LabelText(*View, "StateMachineLabel"), QStringLiteral("Machine State : UNKNOWN"));
  Trigger(*View, "ServerConnectDisconnectAction");
  EXPECT_EQ(View->ConnectionState(), apcs_Disconnected);
}

TEST_F(LiveWindow, RejectedEditTextsRevertToTheStoredValue) {
  struct TCase {
    const char* Edit;
    const char* Typed;
    const char* Shown;
  };
  // The rows share one window and run in order, so a stored value carries over. Rejected texts
  // stand before the accepted one of the same edit: the port falls back to 8000 until " 8080 " is
  // taken, after which a rejected text would show 8080. Accepted texts are trimmed, and positions
  // are rewritten with three decimals.
  const std::vector<TCase> cases = {
      {"APIServerPortEdit", "70000", "8000"},
      {"APIServerPortEdit", "-1", "8000"},
      {"APIServerPortEdit", "port", "8000"},
      {"APIServerPortEdit", " 8080 ", "8080"},
      {"CNCStartFromLineEdit", "0", "1"},
      {"CNCStartFromLineEdit", "-3", "1"},
      {"CNCStartFromLineEdit", "x", "1"},
      {"CNCStartFromLineEdit", "25", "25"},
      {"CNCResumeAfterStopFromLineEdit", "0", "1"},
      {"CNCResumeAfterStopFromLineEdit", "7", "7"},
      {"SetProgramPositionXEdit", "1,5", "0.000"},
      {"SetProgramPositionXEdit", "nan", "0.000"},
      {"SetProgramPositionXEdit", "-12.5", "-12.500"},
      {"ProgramLoadFileNameEdit", "/no/such/file.ngc", "D:\\gcode-repository\\_test_\\heavy\\2.8-milions.ngc"},
      {"APIServerHostEdit", " localhost ", "localhost"},
  };
  for (const TCase& c : cases) {
    Type(*View, c.Edit, QString::fromLatin1(c.Typed));
    EXPECT_EQ(Child<QLineEdit>(*View, c.Edit)->text(), QString::fromLatin1(c.Shown)) << c.Edit << " " << c.Typed;
  }
  // An existing file is accepted even though it is no .ngc program.
  const QString existing = QString::fromLocal8Bit(qgetenv("VX_SOURCE_DIR")) + QStringLiteral("/README.md");
  Type(*View, "ProgramLoadFileNameEdit", existing);
  EXPECT_EQ(Child<QLineEdit>(*View, "ProgramLoadFileNameEdit")->text(), existing);
}

TEST_F(LiveWindow, AJogButtonJogsTheBoardUntilReleasedOrItsFocusIsLost) {
  ScriptMachine(*Job);
  // Board time is set running here and in the program test, the two that wait for an axis to move.
  Control(*Job, {{"cmd", "time"}, {"pause", false}});
  ConnectWindow();
  ShowPage(*View, QStringLiteral("JOG"));
  QPushButton* yPlus = Button(*View, QStringLiteral("Y +"));
  // The button's state follows a refresh, so each pass of the wait has to make one.
  ASSERT_TRUE(WaitUntil([&] {
    View->UpdateTimerTimer();
    return yPlus->isEnabled();
  }));
  for (const char* how : {"released", "focus lost"}) {
    // Read anew in each round, because the first jog has already moved the axis.
    const double start = MachinePosition(1);
    emit yPlus->pressed();
    ASSERT_TRUE(WaitUntil([&] { return MachinePosition(1) > start + 0.5; })) << how;
    if (QLatin1String(how) == QLatin1String("released")) {
      emit yPlus->released();
    } else {
      QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
      // sendEvent delivers the event before it returns, so the stop can be checked on the next
      // line.
      QApplication::sendEvent(yPlus, &lost);
    }
    EXPECT_FALSE(View->JogStopPending()) << how;
    // The axis comes to rest and stays there.
    double last = MachinePosition(1);
    // Two equal readings alone could fall between two updates of a moving axis, so the reported
    // velocity must be 0 as well. The lambda keeps the latest position in last for its next pass.
    ASSERT_TRUE(WaitUntil([&] {
      const double now = MachinePosition(1);
      const bool still = now == last;
      last = now;
      return still && AskAPI(*Job, {{"get", "axes.info"}}).toObject().value("actual.velocity").toArray().at(1) == 0;
    })) << how;
  }
}

TEST_F(LiveWindow, AMovedSliderKeepsTheUsersValueForItsHold) {
  ScriptMachine(*Job);
  ConnectWindow();
  qint64 now = 1000;
  // The clock reads now by reference, so adding to now moves the window's time without waiting. It
  // is set before the slider moves, so the hold starts at 1000.
  View->SetClock([&] { return now; });
  ShowPage(*View, QStringLiteral("Overrides"));
  auto* feed = Child<QSlider>(*View, "OverrideFeed");
  ASSERT_TRUE(feed->isEnabled());
  feed->setValue(42);  // the user's move: sent and accepted
  // The server must hold 42 before the board changes the value, or the two changes could arrive in
  // the wrong order.
  ASSERT_TRUE(WaitUntil([&] { return AskAPI(*Job, {{"get", "cnc.info"}})["override"]["feed"].toInt() == 42; }));
  // The board changes the override by itself.
  Control(*Job, {{"cmd", "monitor"}, {"index", 33}, {"mask", qint64(0xFFFF0000)}, {"value", qint64(60) << 16}});
  ASSERT_TRUE(WaitUntil([&] { return AskAPI(*Job, {{"get", "cnc.info"}})["override"]["feed"].toInt() == 60; }));
  // Exactly OverrideHoldMs after the move the hold still applies, and one millisecond later it is
  // over. The label beside the slider is not held and shows the server's 60 at once.
  now += TDesktopView::OverrideHoldMs;
  View->UpdateTimerTimer();
  EXPECT_EQ(feed->value(), 42);
  EXPECT_EQ(LabelText(*View, "OverrideFeedValue"), QStringLiteral("60"));
  now += 1;
  View->UpdateTimerTimer();
  EXPECT_EQ(feed->value(), 60);
  // The refresh sent nothing back: the server still holds the board's value.
  EXPECT_EQ(AskAPI(*Job, {{"get", "cnc.info"}})["override"]["feed"].toInt(), 60);
}

TEST_F(LiveWindow, InchesRewriteTheSetPositionEditsAndTheValueFormats) {
  ScriptMachine(*Job);
  ConnectWindow();
  Type(*View, "SetProgramPositionYEdit", QStringLiteral("2.5"));
  EXPECT_EQ(Child<QLineEdit>(*View, "SetProgramPositionYEdit")->text(), QStringLiteral("2.500"));
  SetUnits(*Job, 1);
  View->UpdateTimerTimer();
  // The server goes back to millimetres before the checks, while the window still shows inches
  // from its one refresh.
  SetUnits(*Job, 0);
  // The typed number is not converted, only written with four decimals: 2.5 stays 2.5. The joint
  // position is a measured value and does change, from 25.400 mm to 1.0000 in.
  EXPECT_EQ(Child<QLineEdit>(*View, "SetProgramPositionYEdit")->text(), QStringLiteral("2.5000"));
  EXPECT_EQ(Child<QLineEdit>(*View, "SetProgramPositionXEdit")->text(), QStringLiteral("0.0000"));
  EXPECT_EQ(LabelText(*View, "JOPXValue"), QStringLiteral("      1.0000 in"));
  EXPECT_EQ(LabelText(*View, "AVLXValue"), QStringLiteral("    100 in/min"));
  EXPECT_EQ(LabelText(*View, "AVLZValue"), QStringLiteral("     -5 in/min"));  // moving backwards
  View->UpdateTimerTimer();
  EXPECT_EQ(Child<QLineEdit>(*View, "SetProgramPositionYEdit")->text(), QStringLiteral("2.500"));
  EXPECT_EQ(LabelText(*View, "JOPXValue"), QStringLiteral("      25.400 mm"));
}

TEST_F(LiveWindow, TheToolLineAndTheTextPagesShowTheBoard) {
  ScriptMachine(*Job);
  ConnectWindow();
  // The tool in the spindle with its offsets from the board; the example machine keeps no slots.
  EXPECT_EQ(View->ToolInfoLabel()->text(), QStringLiteral("T3 - X:0 <B>Y:0.25</B> <B>Z:35</B>"));
  EXPECT_EQ(View->ToolInfoLabel()->ShownText(), QStringLiteral("T3 - X:0 Y:0.25 Z:35"));
  EXPECT_EQ(LabelText(*View, "GCodeLineValue"), QStringLiteral("42"));
  // A spindle that holds its tool and stands still is off.
  EXPECT_EQ(AskAPI(*Job, {{"get", "cnc.info"}}).toObject()["spindle"].toObject()["status"].toInt(), 2);
  // SpindleDirectionText writes 2 as CW, so the bare status cannot be what this label shows.
  EXPECT_EQ(LabelText(*View, "SpindleValue"), QStringLiteral("OFF"));

  ShowPage(*View, QStringLiteral("D I/O"));
  // The page is drawn as a picture; its text is also kept in the shownText property, where it can
  // be compared.
  const QStringList lines =
      Child<QLabel>(*View, "DIOImage")->property("shownText").toString().split(QStringLiteral("\r\n"));
  ASSERT_GE(lines.size(), 16);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("I001:  1   I017:  0"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("I003:  1"))) << lines[2].toStdString();
  EXPECT_TRUE(lines[15].endsWith(QStringLiteral("I128:  1"))) << lines[15].toStdString();
  EXPECT_FALSE(Child<QLabel>(*View, "DIOImage")->pixmap().isNull());

  ShowPage(*View, QStringLiteral("A I/O"));
  EXPECT_EQ(LabelText(*View, "ANI01Value"), QStringLiteral("12.30 %"));
  EXPECT_EQ(LabelText(*View, "ANI02Value"), QStringLiteral("-0.50 %"));

  ShowPage(*View, QStringLiteral("System Info"));
  // The line breaks at both ends pin the whole line, so a server with another version string fails
  // here.
  EXPECT_TRUE(Child<QPlainTextEdit>(*View, "SystemInfoMemo")
                  ->toPlainText()
                  .contains(QStringLiteral("\n  API Server Version       : 1.5.3\n")));

  ShowPage(*View, QStringLiteral("Machining Info"));
  EXPECT_TRUE(Child<QLabel>(*View, "MachiningInfoImage")
                  ->property("shownText")
                  .toString()
                  .startsWith(QStringLiteral("TOOL PATH\r\n=========\r\n")));
}

TEST_F(LiveWindow, AProgramStartedFromTheWindowRunsOnTheBoard) {
  ScriptMachine(*Job);
  Control(*Job, {{"cmd", "time"}, {"pause", false}});
  ConnectWindow();
  ShowPage(*View, QStringLiteral("G-Code"));
  // G90 makes X40 an absolute target, so the end position does not depend on where the axis
  // stands, and G21 fixes millimetres. At 3000 mm/min, 40 mm take about 0.8 s, far below the 60000
  // given to the wait.
  Child<QPlainTextEdit>(*View, "ProgramGCodeSetTextMemo")->setPlainText(QStringLiteral("G90 G21\nG1 X40 F3000\nM30"));
  ASSERT_TRUE(Child<QAction>(*View, "ProgramGCodeSetTextAction")->isEnabled());
  Trigger(*View, "ProgramGCodeSetTextAction");
  ShowPage(*View, QStringLiteral("CNC"));
  ASSERT_TRUE(WaitUntil([&] {
    View->UpdateTimerTimer();
    return Child<QAction>(*View, "CNCStartAction")->isEnabled();
  }));
  Trigger(*View, "CNCStartAction");
  // The board moves X to 40 (program coordinates) and the job ends.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const QJsonValue x = AskAPI(*Job, {{"get", "axes.info"}})["program.position"].toArray().at(0);
        return std::abs(x.toDouble() - 40.0) < 0.01;
      },
      60000));
  // IDLE is awaited only after the position is reached: the state may still read IDLE just after
  // the start, which would end the wait too early.
  ASSERT_TRUE(WaitUntil([&] {
    View->UpdateTimerTimer();
    return LabelText(*View, "StateMachineLabel") == QStringLiteral("Machine State : IDLE");
  }));
}

TEST_F(LiveWindow, AxesThatNeedHomingShowYellowAndAxesOutsideTheMaskAreDisabled) {
  ScriptMachine(*Job);
  ConnectWindow();
  // Reads the Active colour group even for a disabled label, so colour and enabled state are
  // checked independently.
  auto colour = [&](const char* name) {
    return Child<QLabel>(*View, name)->palette().color(QPalette::Active, QPalette::WindowText).rgba();
  };
  Control(*Job, {{"cmd", "machine"}, {"homed", false}});
  // The change has to pass through the board and the server before a refresh can show it, hence
  // the repeated refresh.
  ASSERT_TRUE(WaitUntil([&] {
    View->UpdateTimerTimer();
    return colour("MCSXValue") == AxisNotHomedColor;
  }));
  const uint32_t mask = View->InfoContext().CNCInfo.AxesMask;
  ASSERT_EQ(mask, uint32_t(axb_X | axb_Y | axb_Z));  // the example machine's three axes
  EXPECT_EQ(colour("WCSZValue"), AxisNotHomedColor);
  EXPECT_EQ(colour("JOPXValue"), AxisValueColor);  // only machine and program positions
  // A is outside the mask, so it keeps the normal colour while X and Z turn yellow.
  EXPECT_EQ(colour("MCSAValue"), AxisValueColor);
  EXPECT_FALSE(Child<QLabel>(*View, "MCSAValue")->isEnabled());
  EXPECT_FALSE(Child<QLabel>(*View, "JOPCLabel")->isEnabled());
  EXPECT_TRUE(Child<QLabel>(*View, "AVLZLabel")->isEnabled());
  // This checks the way back to the normal colour and also leaves the shared machine homed.
  Control(*Job, {{"cmd", "machine"}, {"homed", true}});
  ASSERT_TRUE(WaitUntil([&] {
    View->UpdateTimerTimer();
    return colour("MCSXValue") == AxisValueColor;
  }));
}
