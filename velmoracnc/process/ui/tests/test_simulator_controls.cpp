// The simulator controls panel over a compiled program's simulator: which commands are offered in which machine and
// playback state, the time line and the speed, and the messages shown in place of them.
#include "SimulatorTestSupport.h"
#include "vxHTMLStaticText.h"
#include "vxSimulatorControlsFrame.h"
#include "vxTimeUtils.h"

#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace simtest;

namespace {

class SimulatorControls : public SimulatorFixture {
 protected:
  void SetUp() override {
    SimulatorFixture::SetUp();
    if (HasFatalFailure()) return;
    Panel = std::make_unique<TSimulatorControlsFrame>(Context(), nullptr);
    Panel->show();
  }
  void TearDown() override { Panel.reset(); }

  // The enabled commands, in button order, as a string of 0 and 1.
  std::string Enabled() {
    Panel->UpdateObjects();
    std::string s;
    for (int i = 0; i < kSimulatorCommandCount; ++i)
      s += Panel->CommandButton(static_cast<TSimulatorCommand>(i))->isEnabled() ? '1' : '0';
    return s;
  }
  void Click(TSimulatorCommand Command) { Panel->CommandButton(Command)->click(); }

  std::unique_ptr<TSimulatorControlsFrame> Panel;
};

// Buttons: start, pause, stop, continue, step backward, step forward, oscilloscope.
TEST_F(SimulatorControls, CommandsFollowTheMachineAndPlaybackState) {
  struct TCase {
    TStateMachine State;
    bool ShowPlot;
    const char* Enabled;
  };
  const TCase idle[] = {
      {smDisconnected, true, "1000011"},  {smIdle, true, "1000011"},  {smWaitMainPower, true, "1000011"},
      {smDisconnected, false, "1000010"}, {smRun, true, "0000000"},   {smPause, true, "0000000"},
      {smHoming, true, "0000000"},        {smAlarm, true, "0000000"},
  };
  for (const TCase& c : idle) {
    State = c.State;
    ShowPlot = c.ShowPlot;
    EXPECT_EQ(Enabled(), c.Enabled) << int(c.State) << " " << c.ShowPlot;
  }
  // Pictures: the enabled one of each live button, the disabled one of each other.
  State = smDisconnected;
  ShowPlot = true;
  Enabled();
  EXPECT_EQ(Panel->CommandButton(sicm_Start)->property("vxImage").toInt(), 1);
  EXPECT_EQ(Panel->CommandButton(sicm_Pause)->property("vxImage").toInt(), 2);
  EXPECT_EQ(Panel->CommandButton(sicm_Oscilloscope)->property("vxImage").toInt(), 13);

  // Playing: the machine state reads "simulator"; the time line follows but cannot be dragged.
  Click(sicm_Start);
  ASSERT_EQ(Sim().State(), csst_Run);
  State = smSimulator;
  EXPECT_EQ(Enabled(), "0110001");
  EXPECT_FALSE(Panel->ToolpathTimeLine()->isEnabled());
  EXPECT_EQ(TSimulatorControlsFrame::GutterColor(Panel->ToolpathTimeLine()),
            QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(Panel->ToolpathTimeLine()->maximum(), int(Link().ToolPathInfo().WorkPlannedTime));
  Click(sicm_Pause);
  ASSERT_EQ(Sim().State(), csst_Pause);
  EXPECT_EQ(Enabled(), "0011011");
  EXPECT_TRUE(Panel->ToolpathTimeLine()->isEnabled());
  EXPECT_EQ(TSimulatorControlsFrame::GutterColor(Panel->ToolpathTimeLine()),
            TSimulatorControlsFrame::kActiveGutterColor);
  // A board job stops the playback and takes every command away.
  State = smRun;
  EXPECT_EQ(Enabled(), "0000000");
  EXPECT_FALSE(Panel->ToolpathTimeLine()->isEnabled());
  EXPECT_FALSE(Panel->PlaybackTime()->isEnabled());
  EXPECT_EQ(Panel->PlaybackTimeValue()->text(), "x1.0");
}

TEST_F(SimulatorControls, SpeedBarAndItsDoubleClickReset) {
  Panel->UpdateObjects();
  ASSERT_TRUE(Panel->PlaybackTime()->isEnabled());
  const std::pair<int, const char*> speeds[] = {{25, "x3.5"}, {-25, "/3.5"}, {100, "x11.0"}, {-100, "/11.0"}};
  for (const auto& [position, text] : speeds) {
    Panel->PlaybackTime()->setValue(position);
    EXPECT_EQ(Link().SimulatorSpeedTrack(), position);
    EXPECT_EQ(Panel->PlaybackTimeValue()->text(), text);
  }
  EXPECT_EQ(Panel->PlaybackTimeValue()->toolTip(), "Double Click to Reset");
  QTest::mouseDClick(Panel->PlaybackTimeValue(), Qt::LeftButton);
  EXPECT_EQ(Link().SimulatorSpeedTrack(), 0);
  EXPECT_EQ(Panel->PlaybackTimeValue()->text(), "x1.0");
  EXPECT_EQ(Panel->PlaybackTime()->value(), 0);
  // While the operator holds the bar, the refresh leaves its position alone.
  emit Panel->PlaybackTime()->sliderPressed();
  Link().SetSimulatorSpeedTrack(40);
  Panel->UpdateObjects();
  EXPECT_EQ(Panel->PlaybackTime()->value(), 0);
  emit Panel->PlaybackTime()->sliderReleased();
  Panel->UpdateObjects();
  EXPECT_EQ(Panel->PlaybackTime()->value(), 40);
}

TEST_F(SimulatorControls, DraggingThePausedTimeLineMovesThePlayback) {
  State = smDisconnected;
  Click(sicm_Start);
  Click(sicm_Pause);
  State = smSimulator;
  Panel->UpdateObjects();
  ASSERT_TRUE(Panel->ToolpathTimeLine()->isEnabled());
  const uint32_t target = 4 * uint32_t(Sim().PlotDataCount() / 2);
  Panel->ToolpathTimeLine()->setValue(int(target));
  EXPECT_EQ(Sim().CurrentTime(), target);
  EXPECT_EQ(Sim().State(), csst_Pause);
  EXPECT_EQ(Panel->ToolpathTimeLineValue()->text(), FormatElapsedMs(target, false));
  // Idle: the time line reads zero and starts at zero, whatever the simulator's position was.
  Click(sicm_Stop);
  State = smDisconnected;
  Panel->UpdateObjects();
  EXPECT_EQ(Panel->ToolpathTimeLine()->value(), 0);
  EXPECT_EQ(Panel->ToolpathTimeLineValue()->text(), "00:00:00");
}

TEST_F(SimulatorControls, MessagesInPlaceOfTheTimeLineByDataStatus) {
  const auto message = [this]() {
    Panel->UpdateObjects();
    return Panel->SimulatorInactivePanel()->isVisible() ? Panel->SimulatorInactiveLabel()->text() : QString();
  };
  const QString prefix = "<P align=\"center\"><FONT size=\"10\">";
  EXPECT_EQ(message(), QString());
  EXPECT_TRUE(Panel->ToolpathTimeLinePanel()->isVisible());

  Sim().SetDisabledByOption(true);
  EXPECT_EQ(message(), prefix + "Simulator disabled in <B>Program Settings</B> option.</FONT></P>");
  EXPECT_FALSE(Panel->ToolpathTimeLinePanel()->isVisible());
  EXPECT_FALSE(Panel->PlaybackTimePanel()->isVisible());
  // Shown whether or not a program is compiled, and whatever the machine does.
  State = smRun;
  EXPECT_TRUE(message().contains("Program Settings"));
  Sim().SetDisabledByOption(false);
  State = smDisconnected;

  Sim().Clear();
  Sim().SetDisabledByCompilator(true);
  EXPECT_EQ(message(), prefix +
                           "To avoid overuse of computer resources, simulation data are not created when the program "
                           "execution estimated time exceeds 10 hours.</FONT></P>");
  EXPECT_EQ(Enabled(), "0000000");
  Sim().SetDisabledByCompilator(false);
  EXPECT_EQ(message(), prefix + "No axes movement data available.</FONT></P>");
}

}  // namespace
