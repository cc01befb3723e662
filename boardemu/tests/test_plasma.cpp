// The plasma torch and its torch-height control from the HMI's side: the THC phases of a program's torch on machine
// time, the words of monitor blocks A and C, the reasons for the THC being off, the trims, the torch inputs (also
// forced) with the anti-collision alarm, and the values a display test sets directly.
#include "emu_fixture.h"

#include <set>

namespace {

constexpr int kTorchBit = 26, kThcBit = 27;
constexpr int kSetCurrentTool = 55, kSpindleOn = 17, kSpindleOff = 20, kThcOn = 53, kThcOff = 54;
constexpr int kPlasmaTool = 6;

class Plasma : public JobTest {
 protected:
  void SetUp() override {
    start([](bemu::Options& o) {
      o.timeStep = true;
      o.homed = true;
    });
    setting("PTorchEnabled", 1);
    setting("PTorchHeightControlMode", 2);
  }
  // Monitor block A word 43 and block C words (1-based element indexes of INTFMON.MonitorO).
  bool torch() { return monitorWord(44) >> kTorchBit & 1; }
  bool thc() { return monitorWord(44) >> kThcBit & 1; }
  uint32_t blockC(int word) { return monitorWord(99 + word); }
  int16_t actual() { return static_cast<int16_t>(blockC(1) & 0xFFFF); }
  int16_t reference() { return static_cast<int16_t>(blockC(1) >> 16); }
  int16_t phase() { return static_cast<int16_t>(blockC(2) >> 16); }
  int reason() { return static_cast<int>(blockC(10) & 0xFF); }
  bool arcOk() { return blockC(10) >> 10 & 1; }
  bool antiCollision() { return blockC(10) >> 11 & 1; }
  // A plasma tool in the spindle, the torch lit by the spindle-on, two cuts with the THC off by G-code between them.
  Program cutting() {
    Program p;
    p.cmd(kSetCurrentTool, {1, 7, kPlasmaTool, Program::mm(1.5), 0, 0, 0, 0, 0});
    p.feed(600);
    p.cmd(kSpindleOn);
    p.feedTo(10, 0, 0);
    p.cmd(kThcOff);
    p.feedTo(20, 0, 0);
    p.cmd(kThcOn);
    p.feedTo(30, 0, 0);
    p.cmd(kSpindleOff);
    return p.end();
  }
};

TEST_F(Plasma, AProgramsTorchRunsThePhasesThenCutsWithTheThcAndGoesOffAtTheEnd) {
  ASSERT_TRUE(call({{"cmd", "plasma"}, {"model", {{"noise", 10}}}})["ok"].get<bool>());
  EXPECT_FALSE(torch());
  EXPECT_EQ(blockC(3), 1200u) << "the programmed voltage of the model";
  startJob(cutting().words);
  std::set<int> groups;
  std::set<int> reasons;
  const auto groupOf = [](int p) {
    return p <= 0 ? 0 : p <= 6 ? 1 : p <= 8 ? 2 : p <= 13 ? 3 : p <= 15 ? 4 : p <= 17 ? 5 : 6;
  };
  int lastGroup = 0;
  bool backwards = false;
  ASSERT_TRUE(stepUntil(
      [&] {
        if (!torch()) return false;
        if (thc()) return true;
        const int g = groupOf(phase());
        if (g != 0 && g < lastGroup) backwards = true;
        if (g != 0) lastGroup = g;
        groups.insert(g);
        reasons.insert(reason());
        return false;
      },
      5000, 4));
  EXPECT_FALSE(backwards);
  EXPECT_EQ(groups, (std::set<int>{1, 2, 3, 4, 5, 6})) << "every group of phases on the way to cutting";
  EXPECT_TRUE(reasons.count(2)) << "voltage acquisition while enabling in automatic mode";
  EXPECT_EQ(phase(), 0);
  EXPECT_EQ(blockC(9), 1u) << "one pierce";
  EXPECT_TRUE(arcOk());
  EXPECT_EQ(reference(), 1200);
  EXPECT_NEAR(actual(), 1200, 10);
  EXPECT_EQ(blockC(2) & 0xFF, 2u) << "THC mode from PTorchHeightControlMode";
  ASSERT_TRUE(stepUntil([&] { return reason() == 3; }, 5000, 4)) << "THC_OFF";
  EXPECT_FALSE(thc());
  EXPECT_TRUE(torch());
  ASSERT_TRUE(stepUntil([&] { return reason() == 0 && thc(); }, 5000, 4)) << "THC_ON";
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 10000));
  EXPECT_FALSE(torch());
  EXPECT_FALSE(thc());
  EXPECT_EQ(actual(), 0);
  EXPECT_FALSE(arcOk());
}

// The operator's torch (INTFMON.PlasmaTorch) runs the same phases; the THC stays off while THCDisable is set, and
// below the auto-disable share of the programmed feed.
TEST_F(Plasma, ReasonsForTheThcBeingOff) {
  ASSERT_TRUE(board.writeInt("INTFMON.PlasmaTorch", 1));
  ASSERT_TRUE(stepUntil([&] { return thc(); }, 5000, 10));
  EXPECT_EQ(reason(), 0);
  ASSERT_TRUE(board.writeInt("INTFMON.THCDisable", 1));
  EXPECT_EQ(reason(), 1);
  EXPECT_FALSE(thc());
  ASSERT_TRUE(board.writeInt("INTFMON.THCDisable", 0));
  setting("PTorchHeightControlAutoDisableVelocity", 50);
  ASSERT_TRUE(call({{"cmd", "machine"}, {"feed_programmed", 1000}, {"feed_target", 400}})["ok"].get<bool>());
  EXPECT_EQ(reason(), 4);
  ASSERT_TRUE(call({{"cmd", "machine"}, {"feed_target", 600}})["ok"].get<bool>());
  EXPECT_EQ(reason(), 0);
  ASSERT_TRUE(board.writeInt("INTFMON.PlasmaTorch", 0));
  step(4);
  EXPECT_FALSE(torch());
  EXPECT_EQ(phase(), 0);
}

// A trim comes into force only when its change-event counter changes, and shows in block C words 7 and 8.
TEST_F(Plasma, TrimsAreTakenOnTheirCounterAndShownInBlockC) {
  struct Case {
    const char* symbol;
    int word, shift;
  };
  const Case cases[] = {{"THCVoltageProgrammedOffset", 7, 0},
                        {"THCPiercingDelayOffset", 7, 16},
                        {"THCPiercingHeightOffset", 8, 0},
                        {"THCWorkingHeightOffset", 8, 16}};
  for (const Case& c : cases) {
    const std::string name = std::string("INTFMON.") + c.symbol;
    ASSERT_TRUE(board.writeInt(name, -25));
    EXPECT_EQ(static_cast<int16_t>(blockC(c.word) >> c.shift), 0) << c.symbol << ": no counter change yet";
    ASSERT_TRUE(board.writeInt(name + "ChangeEvent", 1));
    EXPECT_EQ(static_cast<int16_t>(blockC(c.word) >> c.shift), -25) << c.symbol;
    ASSERT_TRUE(board.writeInt(name, 40));
    ASSERT_TRUE(board.writeInt(name + "ChangeEvent", 1));
    EXPECT_EQ(static_cast<int16_t>(blockC(c.word) >> c.shift), -25) << c.symbol << ": the same counter again";
  }
  ASSERT_TRUE(call({{"cmd", "plasma"}, {"model", {{"voltage", 1100}}}})["ok"].get<bool>());
  EXPECT_EQ(reference(), 1100 - 25) << "the reference is the programmed voltage with its offset";
}

// The torch inputs come from the model or the board's inputs, forcing included: the activation waits for the arc, and
// an anti-collision trip raises alarm 52 and aborts the job.
TEST_F(Plasma, ForcedArcOkEndsTheActivationAndAntiCollisionAbortsTheJob) {
  setting("PTorchArcOkInputNum", 5);
  setting("PTorchAntiCollInputNum", 6);
  ASSERT_TRUE(call({{"cmd", "plasma"}, {"model", {{"arc_ok_delay_ms", -1}}}})["ok"].get<bool>());
  startJob(cutting().words);
  ASSERT_TRUE(stepUntil([&] { return phase() >= 9 && phase() <= 13; }, 3000, 4));
  step(2000);
  EXPECT_TRUE(phase() >= 9 && phase() <= 13) << "no arc, no piercing: " << phase();
  EXPECT_EQ(blockC(9), 0u);
  ASSERT_TRUE(board.writeArray("I_O.DigitalInputsForcedState", 5, {2}));
  ASSERT_TRUE(stepUntil([&] { return phase() >= 14; }, 200, 4));
  EXPECT_TRUE(arcOk());
  EXPECT_EQ(blockC(9), 1u);
  ASSERT_TRUE(board.writeArray("I_O.DigitalInputsForcedState", 6, {2}));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 2; }, 200, 4)) << "aborted";
  EXPECT_TRUE(antiCollision());
  EXPECT_EQ(alarmCode(), 52);
  EXPECT_EQ(state(), kStateAlarm);
  EXPECT_FALSE(torch());
}

// {"cmd":"plasma"} sets what the board shows directly, for display tests; bad values are refused whole.
TEST_F(Plasma, DisplayValuesSetDirectlyAndReleased) {
  ASSERT_TRUE(call({{"cmd", "plasma"},
                    {"model",
                     {{"reference", 1234},
                      {"actual", 1180},
                      {"noise", 0},
                      {"phase", 12},
                      {"reason", 3},
                      {"torch", true},
                      {"thc", true}}}})["ok"]
                  .get<bool>());
  EXPECT_EQ(reference(), 1234);
  EXPECT_EQ(actual(), 1180);
  EXPECT_EQ(phase(), 12);
  EXPECT_EQ(reason(), 3);
  EXPECT_TRUE(torch());
  EXPECT_TRUE(thc());
  for (const auto& bad : {bemutest::json{{"phase", 40000}}, bemutest::json{{"reason", -1}},
                          bemutest::json{{"voltage", "high"}}, bemutest::json{{"colour", 1}}}) {
    auto r = call({{"cmd", "plasma"}, {"model", bad}});
    EXPECT_FALSE(r["ok"].get<bool>()) << bad.dump();
  }
  EXPECT_EQ(phase(), 12) << "a refused request changes nothing";
  ASSERT_TRUE(call({{"cmd", "plasma"}, {"op", "release"}})["ok"].get<bool>());
  EXPECT_FALSE(torch());
  EXPECT_EQ(reference(), 1200);
  EXPECT_EQ(reason(), 0);
}

}  // namespace
