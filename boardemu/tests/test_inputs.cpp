// Machine inputs and what the board makes of them: limit switches and hard travel, the homing
// state a machine may work in, and the inputs the settings map to machine functions.
#include "emu_fixture.h"

using namespace bemutest;

namespace {

class Inputs : public JobTest {
 public:
  void SetUp() override {
    start([](bemu::Options& o) { o.timeStep = true; });
  }
  void input(int n, int value) {
    ASSERT_TRUE(call({{"cmd", "input"}, {"digital", n}, {"value", value}})["ok"].get<bool>()) << n;
  }
  // The whole process image with these jog bits, as the HMI writes it.
  void jog(uint32_t bits) {
    std::vector<double> im(31, 0);
    im[1] = static_cast<double>(static_cast<int32_t>(bits));
    ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, im));
  }
  int64_t currentAlarms() { return board.readInt("ALARMS.CurrentNum").value_or(-1); }
  bool startAllowed() { return monitorWord(10) & (1u << 11); }
  int jogStatus() { return static_cast<int>((monitorWord(10) >> 12) & 3); }
  int32_t velocity(int axis) { return static_cast<int32_t>(monitorWord(23 + axis)); }
  bool waitingForSpindle() { return monitorWord(46) & (1u << 8); }
};

// A job that runs an axis past its hard travel: alarm "Limit switch axis X", smLimit, the job is
// aborted and the axis stands still; the board then jogs only away from the limit.
TEST_F(Inputs, AHardTravelEndStopsAJobAndOnlyAJogAwayLeavesIt) {
  call({{"cmd", "machine"}, {"homed", true}, {"hard_travel_max", json::array({50000})}});
  Program p;
  p.feed(3000).feedTo(100, 0, 0).end();
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return state() == kStateLimit; }, 5000));
  EXPECT_EQ(alarmCode(), 4) << "Limit switch axis X";
  EXPECT_EQ(jobExec(), 2) << "the job is aborted";
  const int32_t at = joints()[0];
  EXPECT_GT(at, 50000);
  EXPECT_LT(at, 50000 + 250) << "stopped within the sample that passed the end (50 mm/s, 4 ms)";
  step(200);
  EXPECT_EQ(joints()[0], at);
  EXPECT_EQ(jogStatus(), 2) << "jog is offered in smLimit";
  // a reset keeps the alarm while the axis stands on the limit
  ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
  EXPECT_EQ(currentAlarms(), 1);
  EXPECT_EQ(state(), kStateLimit);
  // a start is refused in smLimit
  ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
  EXPECT_EQ(state(), kStateLimit);
  // further into the limit: refused; away from it: the axis moves
  jog(forward(0));
  step(200);
  EXPECT_EQ(state(), kStateLimit);
  EXPECT_EQ(joints()[0], at);
  jog(0);
  jog(backward(0));
  step(200);
  EXPECT_EQ(state(), kStateJog);
  jog(0);
  ASSERT_TRUE(stepUntil([&] { return state() != kStateJog; }, 5000));
  EXPECT_LT(joints()[0], 50000);
  EXPECT_EQ(state(), kStateAlarm) << "off the limit, its alarm waits for a reset";
  ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
  EXPECT_EQ(currentAlarms(), 0);
  EXPECT_EQ(state(), kStateIdle);
}

// The general limit input and a home switch that doubles as a limit: each raises its alarm on its
// active edge; homing runs in smLimit and comes back to it while the limit stays active.
TEST_F(Inputs, LimitInputsRaiseTheirAlarmAndHomingReturnsToSmLimit) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, int>> settings;
    int input, activeLevel, alarm;
    uint32_t refusedJog;  // a jog further into the limit (0: none is refused)
  } cases[] = {
      {"general limit input, normally closed", {{"LimitInputNum", 9}, {"LimitInputLogic", 1}}, 9, 0, 3, 0},
      // CPU 85: the home switch of X is input 3; X homes forward, so the limit is at its forward end.
      {"home switch of X as limit", {{"HomeXIsLim", 1}}, 3, 1, 4, forward(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    input(c.input, 1 - c.activeLevel);
    for (const auto& [name, value] : c.settings) setting(name, value);
    step(20);
    ASSERT_EQ(state(), kStateIdle);
    input(c.input, c.activeLevel);
    EXPECT_EQ(state(), kStateLimit);
    EXPECT_EQ(alarmCode(), c.alarm);
    if (c.refusedJog) {
      jog(c.refusedJog);
      step(100);
      EXPECT_EQ(state(), kStateLimit) << "no jog further into the limit";
      jog(0);
    }
    // homing Y in smLimit, back to smLimit at its end
    ASSERT_TRUE(board.writeInt("INTFMON.StartHoming", 2));
    EXPECT_EQ(state(), kStateHoming);
    ASSERT_TRUE(stepUntil([&] { return state() != kStateHoming; }, 30000, 100));
    EXPECT_EQ(state(), kStateLimit);
    EXPECT_EQ((monitorWord(44) >> 12) & 2, 2u) << "Y homed";
    // released: the alarm stays until a reset
    input(c.input, 1 - c.activeLevel);
    EXPECT_EQ(state(), kStateAlarm);
    ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
    EXPECT_EQ(state(), kStateIdle);
    EXPECT_EQ(currentAlarms(), 0);
    ASSERT_TRUE(call({{"cmd", "settings"}, {"op", "defaults"}})["ok"].get<bool>());
  }
}

// NotHomedAllowedCommands: "All" lets an unhomed machine start and jog at full speed, "Jog at
// Reduced Speed" only jogs at the reduced speeds, "None" offers nothing until every axis is homed.
TEST_F(Inputs, NotHomedAllowedCommandsWidensStartAndJog) {
  const struct {
    int value;
    bool startAllowed;
    int jogStatus;
    int32_t jogSpeed;  // mm/min of an unhomed X; 0: no jog
  } cases[] = {{0, true, 2, 5000}, {1, false, 2, 300}, {2, false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    call({{"cmd", "machine"}, {"homed", false}});
    setting("NotHomedAllowedCommands", c.value);
    setting("JogNonHomedLinearSpeed", 300);
    EXPECT_EQ(startAllowed(), c.startAllowed);
    EXPECT_EQ(jogStatus(), c.jogStatus);
    jog(forward(0));
    step(1500);
    EXPECT_NEAR(velocity(0), c.jogSpeed, 5);
    jog(0);
    ASSERT_TRUE(stepUntil([&] { return state() == kStateIdle; }, 5000));
    // a start is taken exactly when it is allowed
    ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
    EXPECT_EQ(board.readInt("IMED.SyncroState"), c.startAllowed ? 1 : 0);
    ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
    ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
    ASSERT_TRUE(stepUntil([&] { return state() == kStateIdle; }, 1000));
    // homed, everything is allowed
    call({{"cmd", "machine"}, {"homed", true}});
    EXPECT_TRUE(startAllowed());
    EXPECT_EQ(jogStatus(), 2);
  }
}

// The pause and stop inputs act as the HMI's PauseJob and StopJob writes, once per active edge.
TEST_F(Inputs, PauseAndStopInputsActOnTheirActiveEdge) {
  setting("PauseInputNum", 9);
  setting("StopInputNum", 10);
  setting("StopInputLogic", 1);  // normally closed: active when the input drops
  input(10, 1);
  call({{"cmd", "machine"}, {"homed", true}});
  Program p;
  p.feed(600).feedTo(100, 0, 0).end();
  startJob(p.words);
  serve();
  step(500);
  ASSERT_EQ(state(), kStateRun);
  input(9, 1);
  ASSERT_TRUE(stepUntil([&] { return state() == kStatePause; }, 2000)) << "paused at rest";
  EXPECT_TRUE(monitorWord(46) & (1u << 4)) << "JobCanContinue";
  const int32_t held = joints()[0];
  step(500);
  EXPECT_EQ(joints()[0], held);
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  step(500);
  EXPECT_EQ(state(), kStateRun) << "an input still active does not pause again";
  EXPECT_GT(joints()[0], held);
  input(10, 0);
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 2; }, 2000)) << "the stop input aborts the job";
  EXPECT_EQ(state(), kStateIdle);
}

// With AtSpeedInputNum (ZeroSpeedInputNum) set, the spindle waits for that input instead of the time.
TEST_F(Inputs, SpindleWaitsForItsAtSpeedAndZeroSpeedInputs) {
  setting("SpindleStartTime", 2);  // 0.2 s of ramp
  setting("AtSpeedInputNum", 12);
  setting("ZeroSpeedInputNum", 13);
  call({{"cmd", "machine"}, {"speed_programmed", 1000}});
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", true));
  step(1000);
  EXPECT_TRUE(waitingForSpindle()) << "the ramp is over, the input is not active yet";
  EXPECT_EQ(monitorWord(48), 1000u) << "SpeedActual";
  input(12, 1);
  step(8);
  EXPECT_FALSE(waitingForSpindle());
  // switching off waits for the zero-speed input
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", false));
  step(1000);
  EXPECT_TRUE(waitingForSpindle());
  input(13, 1);
  step(8);
  EXPECT_FALSE(waitingForSpindle());
  EXPECT_EQ(monitorWord(48), 0u);
  // without the settings the time alone decides
  setting("AtSpeedInputNum", 0);
  input(12, 0);
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", true));
  step(100);
  EXPECT_TRUE(waitingForSpindle());
  step(120);
  EXPECT_FALSE(waitingForSpindle());
}

// Block C words 11 and 12: time to the next lubrication cycle (seconds) and cycles made, counted
// while the axes move (the spindle turns) and only for a lubrication mode other than "None".
TEST_F(Inputs, LubricationCountersCountActivityTime) {
  auto lube = [&](bool spindle) { return monitorWord(99 + 11 + (spindle ? 1 : 0)); };
  EXPECT_EQ(lube(false), 0u) << "mode None";
  setting("AxisLubeMode", 1);
  setting("AxisLubePumpCycleInterval", 1);  // minutes
  setting("SpindleLubeMode", 2);
  setting("SpindleLubePumpCycleInterval", 2);
  EXPECT_EQ(lube(false), 60u) << "a whole interval to go, no cycle";
  EXPECT_EQ(lube(true), 120u);
  step(30000);
  EXPECT_EQ(lube(false), 60u) << "a machine at rest does not count";
  // the spindle turns for 150 s: one cycle, 90 s to the next
  call({{"cmd", "machine"}, {"speed_programmed", 1000}});
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", true));
  step(150000);
  EXPECT_EQ(lube(true), 1u << 16 | 90u);
  EXPECT_EQ(lube(false), 60u);
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", false));
  // the axes jog for 70 s
  jog(forward(0));
  step(70000);
  jog(0);
  ASSERT_TRUE(stepUntil([&] { return state() == kStateIdle; }, 5000));
  const uint32_t axes = lube(false);
  EXPECT_EQ(axes >> 16, 1u);
  EXPECT_NEAR(static_cast<int>(axes & 0xFFFF), 50, 1);
}

// The time a tool change keeps the board in smChangeTool comes from the machine (option or control).
TEST_F(Inputs, ToolChangeTimeIsTheMachines) {
  call({{"cmd", "machine"}, {"homed", true}, {"tool_change_ms", 300}});
  Program p;
  p.cmd(28, {3, 12, 1, Program::mm(6), Program::mm(40), 0, 0, 0, 0});  // slot 3, tool 12
  p.end();
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return state() == kStateChangeTool; }, 200, 4));
  step(250);
  EXPECT_EQ(state(), kStateChangeTool);
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 200, 4)) << "done after 300 ms, not 1000";
  EXPECT_EQ(monitorWord(32) & 0x7FFF, 12u);
  EXPECT_FALSE(call({{"cmd", "machine"}, {"tool_change_ms", -1}}).value("ok", true));
}

// The collet state a tool changer's window shows is scripted as the board reports it (block B word 18 bits 16-18).
TEST_F(Inputs, SpindleStatusIsScripted) {
  for (int status : {0, 1, 2}) {
    ASSERT_TRUE(call({{"cmd", "machine"}, {"spindle_status", status}}).value("ok", false));
    serve();
    EXPECT_EQ((monitorWord(49 + 18 + 1) >> 16) & 7, static_cast<uint32_t>(status));
  }
  EXPECT_FALSE(call({{"cmd", "machine"}, {"spindle_status", 3}}).value("ok", true));
  EXPECT_FALSE(call({{"cmd", "machine"}, {"spindle_status", -1}}).value("ok", true));
}

}  // namespace
