// Machine functions: homing, jog, go-to, spindle, overrides, alarms, work offsets, I/O ranges,
// board requests, and the faults of these handshakes.
#include "alarms.h"
#include "connection.h"
#include "emu_fixture.h"
#include "job.h"

using namespace bemutest;

namespace {

// Drives the emulated board through its symbols and a control channel, with machine time that
// moves when a test steps it. A typical test writes settings or a command, steps until a state or
// position is reached, then checks words of the monitor image. Positions are in thousandths of a
// millimetre. Axis masks use bit 0 for X, bit 1 for Y and bit 2 for Z. The bare state numbers are
// 2 alarm, 3 idle, 4 homing, 5 jog and 12 tool change.
class Machine : public JobTest {
 public:
  void SetUp() override {
    // With timeStep set, motion and ramps advance through step() and stepUntil(), so the durations
    // in these tests are machine milliseconds.
    start([](bemu::Options& o) { o.timeStep = true; });
  }
  // Homes X, Y and Z (mask 7) and returns once the board is idle again. The wait cannot end early
  // on the idle state from before the command, because the write itself already moves the board to
  // homing.
  void home() {
    ASSERT_TRUE(board.writeInt("INTFMON.StartHoming", 7));
    ASSERT_TRUE(stepUntil([&] { return state() == 3; }, 30000, 100));
  }
  // Writes the process image the way the HMI does: the whole image each time.
  void image(uint32_t jogBits, int32_t jogDistance = 0, int32_t pulse = 0) {
    // Elements not set here go out as 0, so a call that leaves out a distance also clears the one
    // sent before. The vector is zero-based while the array starts at element 1: im[1] lands in
    // MonitorI[2].
    std::vector<double> im(31, 0);
    // The cast through int32_t sends the bit mask as a signed 32-bit number, so a mask with bit 31
    // set goes out as a negative value.
    im[1] = static_cast<double>(static_cast<int32_t>(jogBits));
    im[2] = jogDistance;
    im[3] = pulse;
    ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, im));
  }
};

// Gives the three axes different sequence numbers and different end positions, so that both a
// wrong order and a mixed-up axis show in the result.
TEST_F(Machine, HomingRunsBySequenceToThePostHomingPositions) {
  setting("ZHomeSequence", 0);
  setting("XHomeSequence", 1);
  setting("YHomeSequence", 2);
  setting("ZHomeMode", 1);
  setting("ZHomeOffset", 5000);
  setting("XHomePosition", -1000);
  // The event counter is three bits wide and is compared before and after homing modulo 8, so a
  // start value of 7 is expected to become 0.
  const uint32_t invalidation = (monitorWord(10) >> 4) & 7;
  ASSERT_TRUE(board.writeInt("INTFMON.StartHoming", 7));
  EXPECT_EQ(state(), 4) << "smHoming";
  std::vector<uint32_t> order;  // HomingDone bits as they appear
  // The predicate also samples the sequence. It stores the done mask when it differs from the last
  // one stored, so the list holds transitions, however many polls each stage lasts. A stage that
  // fell between two polls would be missing from it.
  ASSERT_TRUE(stepUntil(
      [&] {
        uint32_t done = (monitorWord(44) >> 12) & 63;
        if (order.empty() || order.back() != done) order.push_back(done);
        uint32_t running = (monitorWord(44) >> 6) & 63;
        EXPECT_EQ(running & done, 0u) << "an axis is either running or done";
        return state() == 3;
      },
      30000, 50));
  // The masks add up as axes finish: 0, then Z (4), then Z and X (4 + 1 = 5), then Y as well (5 +
  // 2 = 7).
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 4, 5, 7})) << "Z, then X, then Y";
  auto j = joints();
  EXPECT_EQ(j[0], -1000);
  EXPECT_EQ(j[1], 0);
  EXPECT_EQ(j[2], 5000);
  uint32_t w9 = monitorWord(10);
  EXPECT_TRUE(w9 & (1u << 9)) << "AllAxesHomed";
  EXPECT_TRUE(w9 & (1u << 11)) << "StartAllowed";
  EXPECT_EQ((w9 >> 4) & 7, (invalidation + 1) & 7) << "RunInvalidationChangeEvent";
  EXPECT_EQ(monitorWord(50 + 42) & 63, 7u) << "SwLimitState";
  // The words are read as unsigned, so the cast must come before abs(): a reading of -20 arrives
  // as 4294967276 and would otherwise fail the limit of 50.
  for (int a = 0; a < 3; ++a) EXPECT_LE(std::abs(static_cast<int32_t>(monitorWord(50 + 27 + a))), 50);
}

// An axis with home mode 0 is left out both of the homing run and of the condition for
// AllAxesHomed. X alone is homed first to show that Y, which does have a home mode, still holds
// the flag back.
TEST_F(Machine, AnAxisWithoutHomeModeIsSkippedAndDoesNotHoldBackAllAxesHomed) {
  setting("ZHomeMode", 0);
  ASSERT_TRUE(board.writeInt("INTFMON.StartHoming", 4));
  EXPECT_EQ(state(), 3) << "a mask of only Z has nothing to home";
  ASSERT_TRUE(board.writeInt("INTFMON.StartHoming", 1));
  ASSERT_TRUE(stepUntil([&] { return state() == 3; }, 30000, 100));
  EXPECT_FALSE(monitorWord(10) & (1u << 9)) << "Y is still unhomed";
  home();
  // Mask 7 was requested, but the done bits end at 1 + 2 = 3, for X and Y.
  EXPECT_EQ((monitorWord(44) >> 12) & 63, 3u) << "Z is skipped";
  const uint32_t w9 = monitorWord(10);
  EXPECT_TRUE(w9 & (1u << 9)) << "AllAxesHomed";
  EXPECT_TRUE(w9 & (1u << 11)) << "StartAllowed";
}

// Covers two ways a homing can end early: a fault on one axis, which raises an alarm, and a stop
// from the HMI, which returns to idle. Neither may leave the axis marked as homed.
TEST_F(Machine, HomingFailureAndStop) {
  arm({{"name", "homing_fail"}, {"axis", "Y"}});
  ASSERT_TRUE(board.writeInt("INTFMON.StartHoming", 3));
  ASSERT_TRUE(stepUntil([&] { return state() == 2; }, 10000));
  EXPECT_EQ(alarmCode(), 86);
  EXPECT_EQ(monitorWord(99 + 15), 2u) << "axis Y";
  EXPECT_EQ((monitorWord(44) >> 12) & 2, 0u) << "Y stays unhomed";
  // The fault and the alarm are separate: clearing the fault ends its cause, and the reset then
  // takes the alarm away so that homing can be started again.
  call({{"cmd", "fault"}, {"op", "clear"}});
  ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
  ASSERT_TRUE(board.writeInt("INTFMON.StartHoming", 4));
  step(100);
  // StopJob also ends a homing. The state is read with no step in between, so the stop has to take
  // effect with the write itself.
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  EXPECT_EQ(state(), 3);
  EXPECT_EQ((monitorWord(44) >> 12) & 4, 0u) << "a stopped homing leaves the axis unhomed";
}

// Follows one jog through release, soft limit and limit override. The axis must coast on after the
// release, but must land exactly on a soft limit while the bit is held.
TEST_F(Machine, ContinuousJogMovesUntilReleasedAndStopsAtTheSoftLimit) {
  home();
  image(forward(0));
  step(500);
  EXPECT_EQ(state(), 5) << "smJog";
  // Taken while the axis is still moving, as the lower bound for the rest position: a larger value
  // at rest shows that the axis braked over a distance instead of freezing.
  int32_t moving = joints()[0];
  EXPECT_GT(moving, 0);
  image(0);
  ASSERT_TRUE(stepUntil([&] { return state() == 3; }, 5000));
  int32_t rest = joints()[0];
  EXPECT_GT(rest, moving) << "decelerates after the release";
  step(500);
  EXPECT_EQ(joints()[0], rest);
  // toward a soft limit 30 mm away: the jog stops on it
  setting("XMaxLimit", rest + 30000);
  image(forward(0));
  // The predicate needs an exact hit on the limit. The 500 ms that follow, with the bit still
  // held, show that the axis does not creep past it.
  ASSERT_TRUE(stepUntil([&] { return joints()[0] == rest + 30000; }, 10000));
  step(500);
  EXPECT_EQ(joints()[0], rest + 30000);
  EXPECT_EQ(state(), 5) << "smJog at the limit while the bit is held";
  EXPECT_EQ(monitorWord(23), 0u) << "X at rest";
  image(0);
  step(100);
  EXPECT_EQ(state(), 3);
  // the jog's soft-limit mask lets it pass
  ASSERT_TRUE(board.writeInt("INTFMON.JogNoSoftLimitsMask", 1));
  // The shift leaves the whole top byte of the word, so this also checks that no axis other than X
  // has its mask bit set.
  EXPECT_EQ(monitorWord(46) >> 24, 1u) << "JogNoSoftLimitMask in block A";
  image(forward(0));
  step(300);
  EXPECT_GT(joints()[0], rest + 30000);
}

// Goes through the finite moves in turn: step, pulse, interpolated step and go-to. Later targets
// are computed from the start position, so an extra or missing step in an earlier part makes a
// later check fail.
TEST_F(Machine, StepJogMovesExactlyOneStepAndGoToEndsAtItsTarget) {
  home();
  auto start = joints();
  // The distance is positive and the direction comes from the bit: 1500 with the backward bit of Y
  // moves it 1.5 mm in the negative direction.
  image(backward(1), 1500);
  ASSERT_TRUE(stepUntil([&] { return joints()[1] == start[1] - 1500; }, 5000));
  // The step's motion has ended, but the bit is still held: the board stays in smJog until it is released.
  step(200);
  EXPECT_EQ(state(), 5) << "smJog while the bit is held";
  // The distance stays in the image while the bit drops, so the release is the sole change and a
  // distance without a bit must not start another step.
  image(0, 1500);
  step(500);
  EXPECT_EQ(joints()[1], start[1] - 1500) << "exactly one step";
  EXPECT_EQ(state(), 3);
  // a pulse distance per switch-on of the bit
  for (int pulse = 1; pulse <= 2; ++pulse) {
    // The targets build on the step before: the first pulse ends at start - 800, the second at
    // start - 100.
    const int32_t target = start[1] - 1500 + pulse * 700;
    image(forward(1), 0, 700);
    ASSERT_TRUE(stepUntil([&] { return joints()[1] == target; }, 5000));
    step(200);
    EXPECT_EQ(state(), 5) << "pulse " << pulse << ": smJog while the bit is held";
    // The bit has to drop before the next pass, because a pulse is made when it switches on.
    // Holding it would give no second pulse.
    image(0, 0, 700);
    step(20);
    EXPECT_EQ(state(), 3) << "pulse " << pulse;
    EXPECT_EQ(joints()[1], target) << "pulse " << pulse;
  }
  // an interpolated step: the axis's own distance of the image at the image's velocity
  std::vector<double> im(31, 0);
  // The image is built by hand here because image() has no parameters for velocity, mode and axis
  // distances.
  im[1] = forward(0);
  im[4] = 600;         // mm/min
  im[10] = 1;          // JogInterpolatedDistanceMode
  im[11 + 0] = -2500;  // X distance; the direction comes from the bit
  im[11 + 2] = 9000;   // another axis's distance does not move it
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, im));
  int32_t topVelocity = 0;
  // The predicate records the highest X velocity seen while it waits for the target. After the
  // move the axis stands still and the velocity could no longer be read.
  ASSERT_TRUE(stepUntil(
      [&] {
        topVelocity = std::max(topVelocity, static_cast<int32_t>(monitorWord(23)));
        return joints()[0] == start[0] + 2500;
      },
      10000));
  step(200);
  EXPECT_NEAR(topVelocity, 600, 6) << "X velocity in units per minute";
  EXPECT_EQ(joints()[0], start[0] + 2500);
  EXPECT_EQ(joints()[2], start[2]);
  EXPECT_EQ(state(), 5) << "smJog while the bit is held";
  image(0);
  step(20);
  EXPECT_EQ(state(), 3);
  // go to
  ASSERT_TRUE(board.writeArray("INTFMON.GoToPositions", 1, {12000, -3000, 700, 0, 0, 0}));
  // Mask 3 selects X and Y, so the 700 written for Z must have no effect. The positions go out
  // first because this write starts the move at once.
  ASSERT_TRUE(board.writeInt("INTFMON.GoToCommand", 3));
  EXPECT_EQ(state(), 5);
  ASSERT_TRUE(stepUntil([&] { return state() == 3; }, 10000));
  auto j = joints();
  EXPECT_EQ(j[0], 12000);
  EXPECT_EQ(j[1], -3000);
  EXPECT_EQ(j[2], start[2]) << "Z is not in the mask";
  // a target beyond the soft limits is refused with a warning
  ASSERT_TRUE(board.writeArray("INTFMON.GoToPositions", 1, {5000000, 0, 0, 0, 0, 0}));
  // The target of 5000000 is 5 m. The refusal is visible right after the write: the board stays
  // idle and reports a warning code in block C, not an alarm state.
  ASSERT_TRUE(board.writeInt("INTFMON.GoToCommand", 1));
  EXPECT_EQ(state(), 3);
  EXPECT_EQ(monitorWord(99 + 18), 90u) << "warning code";
}

// Checks the speed ramp, the off time between two directions, the override and the start
// interlock. The setting counts in tenths of a second, so 5 means a ramp of 500 ms.
TEST_F(Machine, SpindlePhasesAndReversalInTheRecord) {
  setting("SpindleStartTime", 5);  // 0.5 s
  call({{"cmd", "machine"}, {"speed_programmed", 1000}});
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", true));
  // At 100 ms the ramp of 500 ms is still running. The next step of 500 ms brings the total to 600
  // ms, past its end.
  step(100);
  EXPECT_TRUE(monitorWord(46) & (1u << 8)) << "IsWaitingForSpindle during the spin-up";
  EXPECT_TRUE(monitorWord(44) & (1u << 28)) << "SpindleCW";
  uint32_t early = monitorWord(48);
  EXPECT_GT(early, 0u);
  EXPECT_LT(early, 1000u) << "SpeedActual ramps";
  EXPECT_EQ(monitorWord(47), 1000u) << "SpeedTarget";
  step(500);
  EXPECT_FALSE(monitorWord(46) & (1u << 8));
  EXPECT_EQ(monitorWord(48), 1000u);
  // the HMI reverses through both off for 50 ms
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", false));
  // 50 ms is not a whole number of samples (50 / 4 = 12.5) and 48 ms would be too short, so the
  // pause is 13 samples, 52 ms.
  step(52);  // whole samples of 4 ms
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCCW", true));
  std::vector<std::pair<bool, int64_t>> writes;
  for (const auto& r : records("spindle_write"))
    writes.emplace_back(r["on"].get<bool>(), r["machine_ms"].get<int64_t>());
  // The three expected writes are CW on, CW off and CCW on, and the pause is the time between the
  // last two. This must be an ASSERT, as the following lines index into the list.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_FALSE(writes[1].first);
  EXPECT_TRUE(writes[2].first);
  EXPECT_GE(writes[2].second - writes[1].second, 50) << "the both-off pause";
  EXPECT_TRUE(monitorWord(44) & (1u << 29)) << "SpindleCCW";
  // the spindle override applies to the speed target
  ASSERT_TRUE(board.writeInt("INTFMON.SpindleOverride", 80));
  ASSERT_TRUE(board.writeInt("INTFMON.SpindleOverrideChangeEvent", 1));
  // 80 % of the programmed 1000. As with the feed override, the change counter is written after
  // the value.
  EXPECT_EQ(monitorWord(47), 800u);
  // a spindle that is not ready does not start
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCCW", false));
  arm({{"name", "spindle_not_ready"}});
  EXPECT_TRUE(monitorWord(46) & (1u << 10)) << "SpindleNotReady";
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", true));
  EXPECT_FALSE(monitorWord(44) & (1u << 28));
}

// Tests the handshake of value and counter on a moving job, then the two faults that break it in
// opposite ways: a counter that is ignored, and a value that acts without one.
TEST_F(Machine, OverridesChangeCountersAndTheSpeedOfARunningJob) {
  call({{"cmd", "machine"}, {"homed", true}});
  Program p;
  // 200 mm at 1200 mm/min (20 mm/s) takes about 10 s. The test steps 3 s in all, so the job is
  // still moving at both speed checks.
  p.feed(1200).feedTo(0, 200, 0).end();
  startJob(p.words);
  serve();
  step(2000);
  // The tolerance of 12 is one percent of the feed, as is the 6 allowed on the jog velocity of
  // 600.
  EXPECT_NEAR(static_cast<int32_t>(monitorWord(36)), 1200, 12);
  EXPECT_EQ(board.readInt("INTFMON.FeedOverrideChangeEvent"), 0);
  // the counter protocol: read, write the value, write the counter + 1
  ASSERT_TRUE(board.writeInt("INTFMON.FeedOverride", 50));
  EXPECT_EQ(monitorWord(33) >> 16, 100u) << "not in force before the counter";
  ASSERT_TRUE(board.writeInt("INTFMON.FeedOverrideChangeEvent", 1));
  EXPECT_EQ(monitorWord(33) >> 16, 50u) << "FeedOverride in block A";
  step(1000);
  EXPECT_NEAR(static_cast<int32_t>(monitorWord(36)), 600, 12) << "the path runs at half speed";
  // a board that ignores the counter
  arm({{"name", "override_ignore_counter"}});
  ASSERT_TRUE(board.writeInt("INTFMON.FeedOverride", 120));
  ASSERT_TRUE(board.writeInt("INTFMON.FeedOverrideChangeEvent", 2));
  // The override in force stays at 50 although both the value 120 and a new counter were written.
  EXPECT_EQ(monitorWord(33) >> 16, 50u);
  call({{"cmd", "fault"}, {"op", "clear"}});
  // a board that takes values without the counter
  arm({{"name", "override_without_counter"}});
  ASSERT_TRUE(board.writeInt("INTFMON.FeedOverride", 70));
  EXPECT_EQ(monitorWord(33) >> 16, 70u);
}

// Three different codes make the order readable. The rolling code moves with a change of the alarm
// list, not just with a new alarm: three alarms bring it to 3 and the reset to 4.
TEST_F(Machine, AlarmsNewestFirstWithRollingCodesAndReset) {
  for (int code : {11, 12, 13}) call({{"cmd", "alarm"}, {"code", code}});
  EXPECT_EQ(alarmCode(), 13) << "block C shows the newest current alarm";
  EXPECT_EQ(monitorWord(99 + 21) & 127, 3u) << "rolling code of the current alarms";
  // newest first: element (index + n - 1 - i) mod n of the ring
  int64_t n = *board.readInt("ALARMS.HistoryNum"), idx = *board.readInt("ALARMS.HistoryIdx");
  auto codes = board.readArray("ALARMS.HistoryBuffer2", 1, static_cast<int>(n));
  ASSERT_TRUE(codes.has_value());
  std::vector<double> newestFirst;
  // Adding n before subtracting keeps the operand from going negative when the index is 0, where %
  // would give a negative slot. With n = 3 and an index of 3 or 0, the slots are 2, 1, 0.
  for (int64_t i = 0; i < n; ++i) newestFirst.push_back((*codes)[static_cast<size_t>((idx + n - 1 - i) % n)]);
  EXPECT_EQ(newestFirst, (std::vector<double>{13, 12, 11}));
  EXPECT_EQ(state(), 2);
  ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 0);
  EXPECT_EQ(monitorWord(99 + 21) & 127, 4u);
  EXPECT_EQ(state(), 3);
  // an emergency input that is still active keeps its alarm through the reset
  setting("EStop1InputNum", 7);
  ASSERT_TRUE(call({{"cmd", "input"}, {"digital", 7}, {"value", 1}})["ok"].get<bool>());
  EXPECT_EQ(alarmCode(), 2);
  ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
  // The reset is accepted as a write but the alarm is still listed. It goes away with the next
  // reset, after the input has dropped.
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 1);
  call({{"cmd", "input"}, {"digital", 7}, {"value", 0}});
  ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 0);
}

// Three kinds of values written by the HMI that show in the monitor. The coolant flags and AUX
// outputs act on their write, while the custom values wait for a counter.
TEST_F(Machine, CoolantAuxOutputsAndCustomValuesShowInTheMonitor) {
  ASSERT_TRUE(board.writeFlag("INTFMON.Flood", true));
  // The shift leaves the top two bits, Flood as 1 and Mist as 2, so one comparison covers both
  // outputs.
  EXPECT_EQ(monitorWord(44) >> 30, 1u) << "Flood on, Mist off";
  ASSERT_TRUE(board.writeFlag("INTFMON.Mist", true));
  ASSERT_TRUE(board.writeFlag("INTFMON.Flood", false));
  EXPECT_EQ(monitorWord(44) >> 30, 2u) << "Mist on, Flood off";
  // AUX output 3 drives the digital output its AUX parameter names.
  ASSERT_TRUE(
      call({{"cmd", "settings"}, {"op", "set"}, {"array", "AUXParameters"}, {"index", 3}, {"values", {17}}})["ok"]
          .get<bool>());
  ASSERT_TRUE(board.writeArray("INTFMON.AuxOutput", 3, {1}));
  // AUX outputs count from 1 and their bits from 0, so output 3 shows as bit 2.
  EXPECT_EQ(monitorWord(45), 1u << 2);
  EXPECT_EQ(board.readArray("I_O.DigitalOutputsState", 17, 1), (std::vector<double>{1}));
  ASSERT_TRUE(board.writeArray("INTFMON.AuxOutput", 3, {0}));
  EXPECT_EQ(monitorWord(45), 0u);
  EXPECT_EQ(board.readArray("I_O.DigitalOutputsState", 17, 1), (std::vector<double>{0}));
  // Custom values come into force with their change counter.
  std::vector<double> im(31, 0);
  im[18] = 11;
  im[19] = -22;
  im[20] = 33;
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, im));
  EXPECT_EQ(monitorWord(50 + 4), 0u) << "not before the counter changes";
  // The second write repeats the same three values and changes just the counter from 0 to 1, so
  // the counter alone is what brings them into force.
  im[17] = 1;
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, im));
  // Read as an array of doubles to keep the sign: through the unsigned monitorWord() the -22 would
  // come back as 4294967274.
  EXPECT_EQ(board.readArray("INTFMON.MonitorO", 50 + 4, 3), (std::vector<double>{11, -22, 33}));
}

// Checks that offsets written as symbols show both in the symbols and in the monitor words, and
// that a dynamic offset is limited before it acts on the axis.
TEST_F(Machine, WorkOffsetsAndDynamicOffsetsReadBack) {
  ASSERT_TRUE(board.writeInt("SYS_DATR.ActiveOriginOffsetID", 2));
  ASSERT_TRUE(board.writeInt("SYS_DATR.ActiveOriginOffsetX", 1500));
  ASSERT_TRUE(board.writeInt("SYS_DATR.ActiveOriginOffsetZ", -250));
  EXPECT_EQ(board.readInt("SYS_DATR.ActiveOriginOffsetID"), 2);
  EXPECT_EQ(board.readInt("SYS_DATR.ActiveOriginOffsetX"), 1500);
  EXPECT_EQ(monitorWord(10) & 15, 2u) << "OriginID";
  EXPECT_EQ(monitorWord(11), 1500u) << "Offset X";
  EXPECT_EQ(static_cast<int32_t>(monitorWord(13)), -250) << "Offset Z";
  // Element 2 is Y. The request of 40 mm is cut to 10 mm, and the limited value is also what the
  // axis position must show, without any step of machine time.
  ASSERT_TRUE(board.writeArray("INTFMON.RequestedDynamicOffsets", 2, {40000}));
  EXPECT_EQ(monitorWord(39), 10000u) << "limited to 10 mm";
  EXPECT_EQ(joints()[1], 10000) << "the axis position includes it";
  // a board-side zero request, cleared by the HMI's write of 0
  call({{"cmd", "zero_request"}, {"axis", "Y"}});
  EXPECT_EQ(board.readInt("INTFMON.ReqZeroPrgY"), 1);
  // The six request bits start at bit 18 with X, so Y alone reads as 2.
  EXPECT_EQ((monitorWord(44) >> 18) & 63, 2u);
  ASSERT_TRUE(board.writeInt("INTFMON.ReqZeroPrgY", 0));
  EXPECT_EQ((monitorWord(44) >> 18) & 63, 0u);
}

// Uses the last element of the digital and analog arrays (128 and 16), where an off-by-one in the
// one-based range handling would show.
TEST_F(Machine, IoArraysReadAsRanges) {
  call({{"cmd", "input"}, {"digital", 128}, {"value", 1}});
  call({{"cmd", "input"}, {"analog", 16}, {"value", 512.5}});
  call({{"cmd", "input"}, {"mpg", 3}, {"value", -40}});
  auto d = board.readArray("I_O.DigitalInputsState", 1, 128);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->size(), 128u);
  EXPECT_EQ(d->back(), 1);
  EXPECT_EQ(board.readArray("I_O.AnalogInputsValue", 15, 2), (std::vector<double>{0, 512.5}));
  EXPECT_EQ(board.readArray("I_O.MPGInputsValue", 3, 1), (std::vector<double>{-40}));
  EXPECT_TRUE(board.read("I_O.DigitalInputsState", 129, 1).refused()) << "beyond the array";
  auto none = board.read("EC_FUN.aSlaveStatus", 1, 0);
  EXPECT_EQ(none.str(), "r") << "an element count of 0";
  // read failures are counted
  arm({{"name", "fail_reads"}, {"symbol", "I_O.AnalogInputsValue"}, {"count", 2}});
  // The results are dropped on purpose: both reads are there to use up the fault's count of 2,
  // which the status must then report.
  board.readArray("I_O.AnalogInputsValue", 1, 16);
  board.readArray("I_O.AnalogInputsValue", 1, 16);
  EXPECT_EQ(call({{"cmd", "status"}})["read_failures"]["I_O.AnalogInputsValue"], 2);
  // slow mode delays every answer a little
  arm({{"name", "slow"}, {"ms", 5}});
  board.cmd("TC");
  EXPECT_EQ(records("request").back().value("delay_ms", 0), 5);
}

// Each round arms the fault, reloads the table and reads one element past the published length. A
// length of 0 publishes an empty array, where even element 1 is refused.
TEST_F(Machine, IoFaultsShortenArraysAndRefuseForcingWrites) {
  // io_short publishes an I/O array with fewer elements (one fewer unless a length is given).
  const struct {
    const char* array;
    int length;  // -1: not given
    int published;
  } shorts[] = {
      {"I_O.DigitalInputsState", -1, 127}, {"I_O.AnalogInputsForcedValue", 15, 15}, {"I_O.MPGInputsValue", 0, 0}};
  for (const auto& c : shorts) {
    // Without a length the fault takes one element away, so 128 becomes 127. The field is left out
    // of the request in that case, since -1 is just this table's mark.
    json spec = {{"name", "io_short"}, {"array", c.array}};
    if (c.length >= 0) spec["length"] = c.length;
    arm(spec);
    // The element counts come from the symbol table, so it has to be loaded again after arming the
    // fault, and once more after clearing it.
    ASSERT_TRUE(board.loadTable());
    EXPECT_EQ(board.table().at(c.array).count, c.published) << c.array;
    EXPECT_TRUE(board.read(c.array, 1, c.published + 1).refused()) << c.array << ": the board holds fewer now";
    call({{"cmd", "fault"}, {"op", "clear"}});
  }
  ASSERT_TRUE(board.loadTable());
  EXPECT_EQ(board.table().at("I_O.DigitalInputsState").count, 128) << "back after the clear";
  // Both requests must be turned down: the first names an array outside the I/O group, the second
  // a length of 16 that does not shorten a 16-element array.
  for (const char* bad : {R"({"cmd":"fault","name":"io_short","array":"INTFMON.MonitorO"})",
                          R"({"cmd":"fault","name":"io_short","array":"I_O.AnalogInputsValue","length":16})"})
    EXPECT_FALSE(call(json::parse(bad)).value("ok", true)) << bad;

  // io_write_fail refuses the next n forcing writes; other writes pass.
  arm({{"name", "io_write_fail"}, {"n", 2}});
  // Placed between arming and the forcing writes to show that another write passes and does not
  // use up one of the two refusals.
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, std::vector<double>(31, 0))) << "not a forcing write";
  EXPECT_FALSE(board.writeArray("I_O.DigitalInputsForcedState", 7, {2}));
  // The count is shared between the forcing arrays: one digital and one analog refusal use up
  // both, so the next digital write passes.
  EXPECT_FALSE(board.writeArray("I_O.AnalogInputsForced", 2, {1}));
  EXPECT_EQ(board.readArray("I_O.AnalogInputsForced", 2, 1), (std::vector<double>{0}))
      << "a refused write keeps nothing";
  EXPECT_TRUE(board.writeArray("I_O.DigitalInputsForcedState", 7, {2})) << "the third attempt gets through";
  EXPECT_EQ(board.readArray("I_O.DigitalInputsForcedState", 7, 1), (std::vector<double>{2}));
  int fired = 0;
  for (const auto& r : records("fault")) fired += r.value("name", "") == "io_write_fail";
  EXPECT_EQ(fired, 2) << "each refusal is recorded";
}

// Requests raised by the board reach the HMI as bits in the monitor image. They come from the
// control channel with a hold time, or from an input on its active edge.
TEST_F(Machine, BoardRequestsFromTheControlChannelAndMappedInputs) {
  ASSERT_TRUE(call({{"cmd", "request"}, {"flag", "job_start"}, {"hold_ms", 30}})["ok"].get<bool>());
  EXPECT_TRUE(monitorWord(46) & (1u << 19)) << "JobStartIsRequest";
  // The condition compares the whole word with 0, so it needs every other flag in word 46 to be
  // off too.
  ASSERT_TRUE(wait("symbol:INTFMON.MonitorO[46]=0", 2000)) << "dropped after its hold time";
  call({{"cmd", "request"}, {"flag", "macro"}, {"value", 3}, {"hold_ms", 30}});
  EXPECT_EQ((monitorWord(37) >> 24) & 15, 3u) << "MacroInputIsRequest";
  call({{"cmd", "request"}, {"flag", "resume"}, {"hold_ms", 30}});
  EXPECT_TRUE(monitorWord(50 + 17) & (1u << 30)) << "ResumeIsRequest";
  // an input mapped to the start request, active low
  setting("StartInputNum", 5);
  setting("StartInputLogic", 1);
  call({{"cmd", "input"}, {"digital", 5}, {"value", 1}});
  // Active low means that the input's earlier level of 0 may already have raised a request.
  // Waiting for the word to clear lets the check below see the new edge and not that leftover.
  ASSERT_TRUE(wait("symbol:INTFMON.MonitorO[46]=0", 2000));
  call({{"cmd", "input"}, {"digital", 5}, {"value", 0}});
  EXPECT_TRUE(monitorWord(46) & (1u << 19)) << "raised on the active edge";
}

// Each fault of these handshakes, switched on from the control channel.
TEST_F(Machine, RequestAndClockFaults) {
  // a flag held shorter than the HMI's 50 ms tick
  arm({{"name", "flag_short"}, {"ms", 20}, {"count", 1}});
  // No hold_ms is given, and the record must show the 20 ms set by the fault.
  call({{"cmd", "request"}, {"flag", "job_continue"}});
  EXPECT_EQ(records("board_request").back()["hold_ms"], 20);
  // macro values without a macro
  arm({{"name", "macro_value"}, {"value", 9}, {"count", 1}});
  call({{"cmd", "request"}, {"flag", "macro"}, {"value", 1}});
  // The fault's 9 takes the place of the requested 1 in the four macro bits.
  EXPECT_EQ((monitorWord(37) >> 24) & 15, 9u);
  // the clock set edge is ignored
  arm({{"name", "clock_ignore"}});
  std::vector<double> im(31, 0);
  // A set edge of 1 together with a time would set the clock. With the fault armed, no clock
  // record may appear.
  im[29] = 1;
  im[30] = 1700000000;
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, im));
  EXPECT_TRUE(records("clock").empty());
  // a flag already set when the link comes up
  arm({{"name", "flag_at_connect"}, {"count", 1}});
  // This fault acts when the link comes up, so it needs a new connection before the flag can be
  // seen.
  reconnect();
  EXPECT_TRUE(monitorWord(46) & (1u << 19));
  // the safety guard keeps the spindle off; the alarm lists flood; a rolling code alone changes
  arm({{"name", "safety_guard"}});
  EXPECT_TRUE(monitorWord(50 + 17) & (1u << 31)) << "SafetyGuardActive";
  ASSERT_TRUE(board.writeFlag("INTFMON.SpindleCW", true));
  EXPECT_FALSE(monitorWord(44) & (1u << 28)) << "the spindle stays off while the guard is open";
  uint32_t rolling = monitorWord(99 + 21) & 127;
  arm({{"name", "rolling_code_only"}, {"count", 1}});
  // The rolling code is seven bits wide, so the expected value wraps from 127 to 0. The alarm
  // count must stay 0, as the code changes here without an alarm.
  EXPECT_EQ(monitorWord(99 + 21) & 127, (rolling + 1) & 127);
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 0);
  arm({{"name", "alarm_flood"}, {"n", 25}, {"count", 1}});
  EXPECT_EQ(board.readInt("ALARMS.CurrentNum"), 25);
  EXPECT_EQ(board.readInt("ALARMS.HistoryNum"), 100);
  // With a full ring of 100 and index 0, the newest entry is slot (0 + 100 - 1) % 100 = 99, the
  // case the newest-first formula has to survive.
  EXPECT_EQ(board.readInt("ALARMS.HistoryIdx"), 0) << "the ring index at the wrap";
}

// A tool change in a program: smChangeTool with the request flag and the collet open, then the tool
// in the spindle; a tool defined in the spindle takes over at once.
TEST_F(Machine, ToolChangeAndToolInSpindle) {
  // Homed first so that the job is allowed to start.
  call({{"cmd", "machine"}, {"homed", true}});
  Program p;
  p.cmd(28, {3, 12, 1, Program::mm(6), Program::mm(40), Program::mm(1), 0, 0, 0});  // slot 3, tool 12
  p.cmd(55, {4, 15, 1, Program::mm(8), Program::mm(30), 0, 0, 0, 0});               // M61: tool 15 in slot 4
  p.end();
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return state() == 12; }, 200)) << "smChangeTool";
  EXPECT_TRUE(monitorWord(46) & (1u << 7)) << "ChangeToolIsRequest";
  EXPECT_EQ((monitorWord(50 + 18) >> 16) & 7, 0u) << "collet open";
  step(500);
  EXPECT_EQ(state(), 12) << "for the tool change time";
  // The tool number has to be caught here, between the two program commands, because the second
  // one replaces 12 with 15 at once.
  ASSERT_TRUE(stepUntil([&] { return (monitorWord(32) & 0x7FFF) == 12; }, 1000));
  // One word holds both numbers, the slot in the upper half and the tool in the low 15 bits: slot
  // 3 with tool 12 reads as 3 * 65536 + 12 = 196620.
  EXPECT_EQ(monitorWord(32) >> 16, 3u) << "SlotIDInUse";
  EXPECT_EQ((monitorWord(50 + 18) >> 16) & 7, 2u) << "holder locked";
  EXPECT_EQ(monitorWord(50 + 20), 1000u) << "ActiveToolParameter1 in thousandths";
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 500));
  EXPECT_EQ(monitorWord(32) & 0x7FFF, 15u) << "M61 takes over at once";
}

// A jog stops at once when the link is lost.
TEST_F(Machine, LinkLossStopsAJogAtOnce) {
  // The board link is closed in the middle of a Z jog with the bit still set, so no release
  // reaches the board. From then on the test looks through the control channel.
  home();
  image(forward(2));
  step(300);
  ASSERT_EQ(state(), 5);
  board.close();
  ASSERT_TRUE(wait("connected=false", 2000));
  EXPECT_EQ(call({{"cmd", "status"}})["state"], "idle");
  // The same monitor element is read before and after 300 ms of machine time. Equal values show
  // that the motion has ended and is not still braking.
  auto before = call({{"cmd", "get"}, {"symbol", "INTFMON.MonitorO"}, {"index", 6}})["value"];
  step(300);
  EXPECT_EQ(call({{"cmd", "get"}, {"symbol", "INTFMON.MonitorO"}, {"index", 6}})["value"], before);
}

// Runs the same job under both settings and drops the link while it moves. One setting holds the
// job so that it can be resumed, the other aborts it with an alarm.
TEST_F(Machine, ALinkDropDuringAJobPausesItOrAlarmsByTheSetting) {
  call({{"cmd", "machine"}, {"homed", true}});
  // The board's state while the PC is away, stepping machine time through the control channel.
  auto boardState = [&] { return call({{"cmd", "status"}})["state"].get<std::string>(); };
  auto stepUntilState = [&](const std::string& wanted) {
    // Steps 20 ms at a time up to 5000 ms and returns the state reached last, so a timeout shows
    // in the caller's comparison as the wrong state name.
    for (int t = 0; t < 5000 && boardState() != wanted; t += 20) step(20);
    return boardState();
  };
  struct Case {
    int setting;
    const char* stateWithoutPC;
  };
  for (const Case c : {Case{bemu::kDisconnectedInRunPause, "pause"}, Case{bemu::kDisconnectedInRunAlarm, "alarm"}}) {
    SCOPED_TRACE(c.setting);
    setting("ActionIfDisconnectedInRun", c.setting);
    Program p;
    // The first move returns Y to 0. The first pass ends with Y at 200, so without it the second
    // pass would have no distance to cover and could not be caught running.
    p.feed(1200).feedTo(0, 0, 0).feedTo(0, 200, 0).end();
    startJob(p.words);
    serve();
    step(1000);
    ASSERT_EQ(state(), kStateRun);
    board.close();
    ASSERT_TRUE(wait("connected=false", 2000));
    EXPECT_EQ(stepUntilState(c.stateWithoutPC), c.stateWithoutPC);
    reconnect();
    if (c.setting == bemu::kDisconnectedInRunPause) {
      // The PC that comes back finds its job held and continues it to its end.
      EXPECT_EQ(jobExec(), bemu::kJobExecRunning);
      EXPECT_EQ(alarmCode(), 0);
      ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
      // Both conditions are needed: idle alone does not tell a finished job from one that was
      // stopped.
      EXPECT_TRUE(stepUntil([&] { return state() == kStateIdle && jobExec() == bemu::kJobExecFinished; }, 30000));
    } else {
      EXPECT_EQ(alarmCode(), bemu::kAlarmPcDisconnected);
      EXPECT_EQ(jobExec(), bemu::kJobExecAborted);
      // The alarm stays after the reconnect and is reset here, so that the test leaves this case
      // in a cleared state.
      ASSERT_TRUE(board.writeInt("INTFMON.ResetAlarms", 1));
    }
    // Clears the finished or aborted result, so the next pass starts from a neutral job state.
    ASSERT_TRUE(board.writeInt("INTFMON.JobExecutionState", 0));
  }
}

}  // namespace
