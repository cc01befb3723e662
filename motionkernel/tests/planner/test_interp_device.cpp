// Interpolator device: operations, their error words and the queueing of described blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp_handle.h"
#include "interp_run.h"
#include "mk_interpolator.h"

namespace {

// Drives one committed interpolator device through its numbered operations: integers go in with
// idev_command, reals with idev_write, and results come back through idev_status and idev_read. A
// test first calls commit, which sets up the axes and fetches the device, then describes blocks
// piece by piece and queues each with IOP_START_BLOCK. A refused operation leaves an error word of
// kind, operation and argument, which stays until clear, so tests clear it before provoking the
// next one. Where the operations do not show enough, the tests read or change the device's planner
// directly.
struct DeviceFixture : ::testing::Test {
  void* h = nullptr;
  InterpolatorDevice* d = nullptr;

  void commit(int buffer, const char* axes = "XYZ") {
    h = VelmoraCncGetHandle();
    // Each letter becomes a linear axis at 1000 pulses per 1000 units, with limits of +-100000;
    // the tests rely on these limits and on A, B and C being absent by default.
    for (const char* a = axes; *a; ++a) {
      const std::string p(1, *a);
      ASSERT_EQ(VelmoraCncSetParam(h, (p + "AxisType").c_str(), 1), 0);
      ASSERT_EQ(VelmoraCncSetParam(h, (p + "Measure").c_str(), 1000), 0);
      ASSERT_EQ(VelmoraCncSetParam(h, (p + "Pulse").c_str(), 1000), 0);
      ASSERT_EQ(VelmoraCncSetParam(h, (p + "MaxVelocity").c_str(), 6000), 0);
      ASSERT_EQ(VelmoraCncSetParam(h, (p + "Acceleration").c_str(), 1000000), 0);
      ASSERT_EQ(VelmoraCncSetParam(h, (p + "MaxLimitJog").c_str(), 100000), 0);
      ASSERT_EQ(VelmoraCncSetParam(h, (p + "MinLimitJog").c_str(), -100000), 0);
    }
    ASSERT_EQ(VelmoraCncAllParametersSet(h, 4, buffer), 0);
    d = interp_device(static_cast<InterpolatorHandle*>(h));
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    // h is still null if a test ends before commit has obtained a handle.
    if (h) VelmoraCncFreeHandle(h);
  }
  struct Word {
    int kind, op, arg;
    // EXPECT_EQ needs this to compare whole error words; the stream operator below lets gtest
    // print them when they differ.
    bool operator==(const Word& o) const { return kind == o.kind && op == o.op && arg == o.arg; }
  };
  Word word() {
    return {idev_status(d, IOP_ERROR_KIND), idev_status(d, IOP_ERROR_OPERATION), idev_status(d, IOP_ERROR_ARGUMENT)};
  }
  void clear() { idev_command(d, IOP_CLEAR_ERROR, 0); }
  void line(double x, double y, double feed = 3000) {
    // Type, feed and targets only describe the block; the last command queues it, so it has to
    // come after them. Targets other than X and Y are not written.
    idev_command(d, IOP_MOVE_TYPE, 6);
    idev_write(d, IOP_FEED, feed);
    idev_write(d, IOP_TARGET_FIRST, x);
    idev_write(d, IOP_TARGET_FIRST + 1, y);
    idev_command(d, IOP_START_BLOCK, 1);
  }
};

std::ostream& operator<<(std::ostream& os, const DeviceFixture::Word& w) {
  return os << "{" << w.kind << ", " << w.op << ", " << w.arg << "}";
}

}  // namespace

TEST_F(DeviceFixture, RefusedOperationsGiveTheirErrorWords) {
  commit(50);
  EXPECT_EQ(idev_read(d, IOP_PLANNED_FEED), 0.0);  // no current block
  idev_command(d, IOP_MOVE_TYPE, 15);
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(word(), (Word{1, 28, 0}));
  clear();
  idev_write(d, IOP_FEED, -1);
  EXPECT_EQ(word(), (Word{1, 38, 0}));
  clear();
  idev_command(d, IOP_MOVE_TYPE, 13);
  idev_write(d, IOP_PARAM_FIRST, 1000);
  idev_write(d, IOP_PARAM_FIRST + 1, 1000);
  // The third value is one above the largest accepted; the refusal is read after the block is
  // started.
  idev_write(d, IOP_PARAM_FIRST + 2, 101);
  idev_command(d, IOP_START_BLOCK, 1);
  EXPECT_EQ(word(), (Word{1, 44, 0}));
  clear();
  // The target offset counts from 0 while the error argument counts from 1, so A is offset 3 here
  // and argument 4 in the word.
  idev_write(d, IOP_TARGET_FIRST + 3, 5.0);  // A is not attached
  EXPECT_EQ(word(), (Word{2, 32, 4}));
  clear();
  idev_command(d, IOP_STOP, 0);  // stop while nothing runs
  EXPECT_EQ(word(), (Word{3, 86, 2}));
  clear();
  idev_command(d, IOP_START_MOTION, 0);  // start with an empty queue
  EXPECT_EQ(word(), (Word{3, 85, 0}));
  clear();
  // The target is twice the X limit of 100000.
  line(200000, 0);  // beyond the X limit
  EXPECT_EQ(word(), (Word{1, 29, 0}));
  clear();
  line(0, 0);  // too short to be planned
  EXPECT_EQ(word(), (Word{3, 83, 18}));
  clear();
  EXPECT_EQ(idev_status(d, IOP_ERROR_BIT), 0);
}

TEST_F(DeviceFixture, OverrideWritesAreFractionsOfTheLargestOverride) {
  commit(50);
  // 150 % of a largest override of 1.5 is stored as 1.50 / 1.5 = 1.0, and reading multiplies it
  // back to 150.
  idev_write(d, IOP_FEED_OVERRIDE, 150);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  EXPECT_DOUBLE_EQ(d->planner.exec.exec_feed_override, 1.0);
  EXPECT_DOUBLE_EQ(idev_read(d, IOP_FEED_OVERRIDE), 150.0);
  idev_write(d, IOP_FEED_OVERRIDE, 151);
  EXPECT_EQ(word(), (Word{1, 52, 0}));
  clear();
  // With a largest override of 100 % an override of 120 % is refused.
  d->max_override = 1.0;
  idev_write(d, IOP_FEED_OVERRIDE, 120);
  EXPECT_EQ(word(), (Word{1, 52, 0}));
  clear();
  idev_command(d, IOP_VELOCITY_MODE, 1);  // velocity mode 1 only with a largest override of exactly 1
  EXPECT_EQ(idev_status(d, IOP_VELOCITY_MODE), 1);
  // Back at 1.5 the same command that was just accepted is refused.
  d->max_override = 1.5;
  idev_command(d, IOP_VELOCITY_MODE, 1);
  EXPECT_EQ(word(), (Word{1, 21, 0}));
}

TEST_F(DeviceFixture, QueueFullAndBlocksCarryTheirTags) {
  // The buffer holds three blocks, so the three lines below fill it and the fourth meets a full
  // queue.
  commit(3);
  // The tags are set once, before the lines, and show up on the current block without being given
  // again.
  idev_command(d, IOP_BLOCK_ID, 77);
  idev_command(d, IOP_BLOCK_LINE, 12);
  line(1000, 0);
  line(2000, 0);
  line(3000, 0);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  EXPECT_EQ(idev_status(d, IOP_FREE_BLOCKS), 0);
  line(4000, 0);
  // The same operation, 83, reports a block that is too short with argument 18; argument 8 means
  // the queue is full.
  EXPECT_EQ(word(), (Word{3, 83, 8}));
  clear();
  EXPECT_EQ(idev_status(d, IOP_CURRENT_ID), 77);
  EXPECT_EQ(idev_status(d, IOP_CURRENT_LINE), 12);
  EXPECT_EQ(idev_status(d, IOP_MOVE), 6);
  EXPECT_DOUBLE_EQ(idev_read(d, IOP_PLANNED_FEED), 3000.0);  // the planned feed in the stream's unit
  // The feed reaches the planner per millisecond and at the largest override.
  EXPECT_DOUBLE_EQ(d->planner.oldest->run_feed, 3000.0 / 60.0 * 1.5);
  idev_command(d, IOP_START_MOTION, 0);
  EXPECT_EQ(idev_status(d, IOP_RUNNING), 1);
  idev_command(d, IOP_RESET, 0);  // no reset while running
  EXPECT_EQ(word(), (Word{3, 84, 0}));
  clear();
  // A stop is a request that the motion still has to carry out. No sample is taken here, so the
  // device keeps running and a second stop is refused with argument 1, unlike argument 2 when
  // nothing runs.
  idev_command(d, IOP_STOP, 0);
  EXPECT_EQ(idev_status(d, IOP_RUNNING), 1);
  EXPECT_EQ(d->planner.exec.exec_request, kRequestStop);
  idev_command(d, IOP_STOP, 0);
  EXPECT_EQ(word(), (Word{3, 86, 1}));
}

TEST_F(DeviceFixture, ParameterBanks) {
  commit(20);
  // Bank, number and value only select and hold; the parameter changes when IOP_WRITE_PARAMETER is
  // given.
  idev_command(d, IOP_PARAM_BANK, 0);
  idev_command(d, IOP_PARAM_NUMBER, 4);
  idev_write(d, IOP_PARAM_VALUE, 12.5);
  idev_command(d, IOP_WRITE_PARAMETER, 0);
  EXPECT_DOUBLE_EQ(d->planner.params.cornering_min_speed, 12.5);
  idev_command(d, IOP_PARAM_NUMBER, 1);
  // The read command fetches the parameter into the value register, so it must come before
  // IOP_PARAM_VALUE is read.
  idev_command(d, IOP_READ_PARAMETER, 0);
  EXPECT_DOUBLE_EQ(idev_read(d, IOP_PARAM_VALUE), 150.0);
  idev_command(d, IOP_PARAM_NUMBER, 2);
  idev_write(d, IOP_PARAM_VALUE, 101);  // out of (0, 100]
  idev_command(d, IOP_WRITE_PARAMETER, 0);
  EXPECT_EQ(word(), (Word{4, 0, -1}));
  // While the error bit is set, parameter writes are ignored.
  idev_command(d, IOP_PARAM_NUMBER, 0);
  idev_write(d, IOP_PARAM_VALUE, 7);
  idev_command(d, IOP_WRITE_PARAMETER, 0);
  EXPECT_EQ(d->planner.params.cotangency_threshold, 0.0);
  clear();
  // Number 0 and value 7 were kept while the error was set, so repeating the write command alone
  // is enough.
  idev_command(d, IOP_WRITE_PARAMETER, 0);
  EXPECT_EQ(d->planner.params.cotangency_threshold, 7.0);
  idev_command(d, IOP_PARAM_BANK, 1);
  idev_command(d, IOP_READ_PARAMETER, 0);
  EXPECT_EQ(word(), (Word{4, 0, -1}));
}

TEST_F(DeviceFixture, ModeAndDwellBlocks) {
  commit(50);
  idev_command(d, IOP_MOVE_TYPE, 1);
  // The first value selects the mode and the third is the blending tolerance; the smoothing
  // tolerance comes out at half of it, 20 / 2 = 10.
  idev_write(d, IOP_PARAM_FIRST, 3);
  idev_write(d, IOP_PARAM_FIRST + 1, 0);
  idev_write(d, IOP_PARAM_FIRST + 2, 20);
  idev_command(d, IOP_START_BLOCK, 1);
  EXPECT_EQ(d->planner.mode, 3);
  EXPECT_DOUBLE_EQ(d->planner.blending_tolerance, 20.0);
  EXPECT_TRUE(d->planner.smoothing_active);
  EXPECT_DOUBLE_EQ(d->planner.smoothing_tolerance, 10.0);
  // With smoothing active this line is held back, which is what lets the dwell show that it
  // flushes the buffered line first.
  line(1000, 0);
  idev_command(d, IOP_MOVE_TYPE, 3);
  idev_write(d, IOP_PARAM_FIRST, 150);  // 1.5 s in hundredths
  idev_command(d, IOP_START_BLOCK, 1);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  const PlannedBlock* dwell = d->planner.newest;
  ASSERT_EQ(dwell->kind, kBlkDwell);
  // 1.5 s at the 4 ms sample time from commit is 1500 / 4 = 375 samples.
  EXPECT_EQ(dwell->dwell_samples, 375);
  EXPECT_EQ(dwell->older->kind, kBlkLine);  // the buffered line was flushed before the dwell
  // The axes must be at rest during the dwell, so the line before it has to end in a stop.
  EXPECT_EQ(dwell->older->stop_at_end, 1);
}

TEST_F(DeviceFixture, DataBlockCarriesTwelveValues) {
  commit(50);
  const double values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Called directly with null positions, since a data block has no target; 62 comes back as the
  // carried type.
  convert_queue_block(static_cast<InterpolatorHandle*>(h), 14, nullptr, nullptr, values, 12, 7, 3, 62);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  const PlannedBlock* data = d->planner.newest;
  ASSERT_EQ(data->kind, kBlkData);
  EXPECT_EQ(data->carried_type, 62u);
  // The addition binds tighter than <<, so failures are labelled p1 to p12.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(data->values[i], values[i]) << "p" << i + 1;
}

// Tool-tip mode on the device: refused with kinematics model 1, which has no inverse, and while the motion runs. A tool
// vector given at rest moves the tool-tip position at once and the next block starts from there; one given while the
// motion runs is kept, and the position waits for the motion to come to rest.
TEST_F(DeviceFixture, ToolTipModeAndToolVectorRules) {
  commit(50);
  BlockPlanner* bp = &d->planner;
  ASSERT_EQ(set_kinematics_model(bp, 1, nullptr), 0);
  idev_command(d, IOP_TCP_MODE, 1);
  EXPECT_EQ(word(), (Word{1, 2, -1}));
  EXPECT_EQ(bp->tcp_mode, 0);
  clear();
  ASSERT_EQ(set_kinematics_model(bp, 0, nullptr), 0);

  // Cleared by hand, so that finding it set below proves that set_tool_vector did it.
  bp->position_reset = 0;
  const double vector[3] = {0, 0, 10};
  ASSERT_EQ(set_tool_vector(bp, 1, vector), 0);
  // The vector is scaled by 1000: a length of 10 along Z puts the tip 10000 below the joint
  // position.
  EXPECT_DOUBLE_EQ(bp->tcp_position[2], bp->joint_position[2] - 10000);
  EXPECT_EQ(bp->position_reset, 1);
  idev_command(d, IOP_TCP_MODE, 1);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  EXPECT_EQ(bp->tcp_mode, 1);

  line(1000, 0);
  idev_command(d, IOP_START_MOTION, 0);
  ASSERT_EQ(idev_status(d, IOP_RUNNING), 1);
  // Leaving the mode is refused during motion just as entering it would be, and the mode stays 1.
  idev_command(d, IOP_TCP_MODE, 0);
  EXPECT_EQ(word(), (Word{1, 2, -1}));
  EXPECT_EQ(bp->tcp_mode, 1);
  clear();
  double tcp[6];
  // A copy of the position before the new vector, compared byte for byte afterwards.
  std::memcpy(tcp, bp->tcp_position, sizeof(tcp));
  bp->position_reset = 0;
  const double longer[3] = {0, 0, 20};
  EXPECT_EQ(set_tool_vector(bp, 2, longer), 0);
  // The vector and the tool number are taken over at once, 20 * 1000 = 20000; what waits is the
  // tip position and the restart from it.
  EXPECT_DOUBLE_EQ(bp->tool_vector[2], 20000);
  EXPECT_EQ(bp->tool_number, 2);
  EXPECT_EQ(std::memcmp(tcp, bp->tcp_position, sizeof(tcp)), 0) << "the position waits while the motion runs";
  EXPECT_EQ(bp->position_reset, 0);
}
