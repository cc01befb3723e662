// Machine inputs and what the board makes of them: limit switches and hard travel, the homing
// state a machine may work in, and the inputs the settings map to machine functions.
#include "emu_fixture.h"

using namespace bemutest;

namespace {

constexpr int kStateAlarm = 2, kStateIdle = 3, kStateHoming = 4, kStateJog = 5, kStateLimit = 8;

class Inputs : public JobTest {
 public:
  void SetUp() override {
    start([](bemu::Options& o) { o.timeStep = true; });
  }
  void setting(const std::string& name, int64_t value) {
    ASSERT_TRUE(call({{"cmd", "settings"}, {"op", "set"}, {"name", name}, {"value", value}})["ok"].get<bool>()) << name;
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
  static uint32_t forward(int axis) { return 1u << (2 * axis + 1); }
  static uint32_t backward(int axis) { return 1u << (2 * axis); }
  int alarmCode() { return static_cast<int>(monitorWord(99 + 14)); }
  int64_t currentAlarms() { return board.readInt("ALARMS.CurrentNum").value_or(-1); }
  bool startAllowed() { return monitorWord(10) & (1u << 11); }
  int jogStatus() { return static_cast<int>((monitorWord(10) >> 12) & 3); }
  int32_t velocity(int axis) { return static_cast<int32_t>(monitorWord(23 + axis)); }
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

}  // namespace
