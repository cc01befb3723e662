// Interpolator device: operations, their error words and the queueing of described blocks.
#include <gtest/gtest.h>

#include <string>

#include "interp_handle.h"
#include "interp_run.h"
#include "mk_interpolator.h"

namespace {

struct DeviceFixture : ::testing::Test {
  void* h = nullptr;
  InterpolatorDevice* d = nullptr;

  void commit(int buffer, const char* axes = "XYZ") {
    h = VelmoraCncGetHandle();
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
    if (h) VelmoraCncFreeHandle(h);
  }
  struct Word {
    int kind, op, arg;
    bool operator==(const Word& o) const { return kind == o.kind && op == o.op && arg == o.arg; }
  };
  Word word() { return {idev_status(d, 64), idev_status(d, 65), idev_status(d, 66)}; }
  void clear() { idev_command(d, 88, 0); }
  void line(double x, double y, double feed = 3000) {
    idev_command(d, 28, 6);
    idev_write(d, 38, feed);
    idev_write(d, 29, x);
    idev_write(d, 30, y);
    idev_command(d, 83, 1);
  }
};

std::ostream& operator<<(std::ostream& os, const DeviceFixture::Word& w) {
  return os << "{" << w.kind << ", " << w.op << ", " << w.arg << "}";
}

}  // namespace

TEST_F(DeviceFixture, RefusedOperationsGiveTheirErrorWords) {
  commit(50);
  EXPECT_EQ(idev_read(d, 56), 0.0);  // no current block
  idev_command(d, 28, 15);
  EXPECT_EQ(word(), (Word{1, 28, 0}));
  clear();
  idev_write(d, 38, -1);
  EXPECT_EQ(word(), (Word{1, 38, 0}));
  clear();
  idev_command(d, 28, 13);
  idev_write(d, 42, 1000);
  idev_write(d, 43, 1000);
  idev_write(d, 44, 101);
  idev_command(d, 83, 1);
  EXPECT_EQ(word(), (Word{1, 44, 0}));
  clear();
  idev_write(d, 32, 5.0);  // A is not attached
  EXPECT_EQ(word(), (Word{2, 32, 4}));
  clear();
  idev_command(d, 86, 0);  // stop while nothing runs
  EXPECT_EQ(word(), (Word{3, 86, 2}));
  clear();
  idev_command(d, 85, 0);  // start with an empty queue
  EXPECT_EQ(word(), (Word{3, 85, 0}));
  clear();
  line(200000, 0);  // beyond the X limit
  EXPECT_EQ(word(), (Word{1, 29, 0}));
  clear();
  line(0, 0);  // too short to be planned
  EXPECT_EQ(word(), (Word{3, 83, 18}));
  clear();
  EXPECT_EQ(idev_status(d, 81), 0);
}

TEST_F(DeviceFixture, OverrideWritesAreFractionsOfTheLargestOverride) {
  commit(50);
  idev_write(d, 52, 150);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  EXPECT_DOUBLE_EQ(d->planner.exec.exec_feed_override, 1.0);
  EXPECT_DOUBLE_EQ(idev_read(d, 52), 150.0);
  idev_write(d, 52, 151);
  EXPECT_EQ(word(), (Word{1, 52, 0}));
  clear();
  // With a largest override of 100 % an override of 120 % is refused.
  d->max_override = 1.0;
  idev_write(d, 52, 120);
  EXPECT_EQ(word(), (Word{1, 52, 0}));
  clear();
  idev_command(d, 21, 1);  // velocity mode 1 only with a largest override of exactly 1
  EXPECT_EQ(idev_status(d, 21), 1);
  d->max_override = 1.5;
  idev_command(d, 21, 1);
  EXPECT_EQ(word(), (Word{1, 21, 0}));
}

TEST_F(DeviceFixture, QueueFullAndBlocksCarryTheirTags) {
  commit(3);
  idev_command(d, 39, 77);
  idev_command(d, 40, 12);
  line(1000, 0);
  line(2000, 0);
  line(3000, 0);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  EXPECT_EQ(idev_status(d, 54), 0);
  line(4000, 0);
  EXPECT_EQ(word(), (Word{3, 83, 8}));
  clear();
  EXPECT_EQ(idev_status(d, 57), 77);
  EXPECT_EQ(idev_status(d, 58), 12);
  EXPECT_EQ(idev_status(d, 77), 6);
  EXPECT_DOUBLE_EQ(idev_read(d, 56), 3000.0);  // the planned feed in the stream's unit
  // The feed reaches the planner per millisecond and at the largest override.
  EXPECT_DOUBLE_EQ(d->planner.oldest->run_feed, 3000.0 / 60.0 * 1.5);
  idev_command(d, 85, 0);
  EXPECT_EQ(idev_status(d, 79), 1);
  idev_command(d, 84, 0);  // no reset while running
  EXPECT_EQ(word(), (Word{3, 84, 0}));
  clear();
  idev_command(d, 86, 0);
  EXPECT_EQ(idev_status(d, 79), 1);
  EXPECT_EQ(d->planner.exec.exec_request, 2);
  idev_command(d, 86, 0);
  EXPECT_EQ(word(), (Word{3, 86, 1}));
}

TEST_F(DeviceFixture, ParameterBanks) {
  commit(20);
  idev_command(d, 62, 0);
  idev_command(d, 63, 4);
  idev_write(d, 61, 12.5);
  idev_command(d, 90, 0);
  EXPECT_DOUBLE_EQ(d->planner.params.cornering_min_speed, 12.5);
  idev_command(d, 63, 1);
  idev_command(d, 89, 0);
  EXPECT_DOUBLE_EQ(idev_read(d, 61), 150.0);
  idev_command(d, 63, 2);
  idev_write(d, 61, 101);  // out of (0, 100]
  idev_command(d, 90, 0);
  EXPECT_EQ(word(), (Word{4, 0, -1}));
  // While the error bit is set, parameter writes are ignored.
  idev_command(d, 63, 0);
  idev_write(d, 61, 7);
  idev_command(d, 90, 0);
  EXPECT_EQ(d->planner.params.cotangency_threshold, 0.0);
  clear();
  idev_command(d, 90, 0);
  EXPECT_EQ(d->planner.params.cotangency_threshold, 7.0);
  idev_command(d, 62, 1);
  idev_command(d, 89, 0);
  EXPECT_EQ(word(), (Word{4, 0, -1}));
}

TEST_F(DeviceFixture, ModeAndDwellBlocks) {
  commit(50);
  idev_command(d, 28, 1);
  idev_write(d, 42, 3);
  idev_write(d, 43, 0);
  idev_write(d, 44, 20);
  idev_command(d, 83, 1);
  EXPECT_EQ(d->planner.mode, 3);
  EXPECT_DOUBLE_EQ(d->planner.blending_tolerance, 20.0);
  EXPECT_TRUE(d->planner.smoothing_active);
  EXPECT_DOUBLE_EQ(d->planner.smoothing_tolerance, 10.0);
  line(1000, 0);
  idev_command(d, 28, 3);
  idev_write(d, 42, 150);  // 1.5 s in hundredths
  idev_command(d, 83, 1);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  const PlannedBlock* dwell = d->planner.newest;
  ASSERT_EQ(dwell->kind, kBlkDwell);
  EXPECT_EQ(dwell->dwell_samples, 375);
  EXPECT_EQ(dwell->older->kind, kBlkLine);  // the buffered line was flushed before the dwell
  EXPECT_EQ(dwell->older->stop_at_end, 1);
}

TEST_F(DeviceFixture, DataBlockCarriesTwelveValues) {
  commit(50);
  const double values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  convert_queue_block(static_cast<InterpolatorHandle*>(h), 14, nullptr, nullptr, values, 12, 7, 3, 62);
  EXPECT_EQ(word(), (Word{0, 0, 0}));
  const PlannedBlock* data = d->planner.newest;
  ASSERT_EQ(data->kind, kBlkData);
  EXPECT_EQ(data->carried_type, 62u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(data->values[i], values[i]) << "p" << i + 1;
}
