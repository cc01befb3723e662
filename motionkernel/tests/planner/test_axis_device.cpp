// Axis devices: refused writes give the documented error words; profiles, scaling, check.
#include <gtest/gtest.h>

#include <cmath>

#include "axis_device.h"

namespace {

// Starts a fresh axis device for each test. Pulse 4000 over measure 1000 gives the scale 4.0 that
// the tests expect, and the device limits of plus and minus 100000 are what the refused target and
// limit values are chosen against.
struct AxisFixture : ::testing::Test {
  AxisDevice dev{};
  int32_t cells[6] = {};
  void SetUp() override {
    AxisStartValues v{};
    v.sample_time = 4;
    v.measure = 1000;
    v.pulse = 4000;
    v.device_max_limit = 100000;
    v.device_min_limit = -100000;
    v.max_velocity = 6000;
    v.home_velocity = 600;
    v.home_velocity2 = 60;
    v.ramp_time = 10;
    // The device is given the address of this array, so cells is a fixture member and lives as
    // long as dev.
    v.output_cells = cells;
    axis_device_init(&dev, v);
  }
  // Packs the slot into the high byte and the kind into the low byte: slot 12 with kind 1 gives 12
  // * 256 + 1 = 0x0C01.
  int word() { return axis_read(&dev, AX_CMD_ERROR_SLOT) * 256 + axis_read(&dev, AX_CMD_ERROR_KIND); }
};

}  // namespace

TEST_F(AxisFixture, StartsStandingWithoutParameterError) {
  EXPECT_EQ(axis_read(&dev, AX_PARAMETER_ERROR), 0);
  EXPECT_EQ(axis_read(&dev, AX_STANDING), 1);        // standing
  EXPECT_EQ(axis_read(&dev, AX_NOT_TAKEN_OVER), 1);  // position not yet taken over
  EXPECT_EQ(axis_read(&dev, AX_PARAM11), 999999);
  EXPECT_EQ(axis_read(&dev, AX_TIMEBASE_TYPE), 3);
  EXPECT_DOUBLE_EQ(dev.scale, 4.0);
  // The write itself triggers the command, and its value here is 0; afterwards the not-taken-over
  // flag is gone.
  axis_write(&dev, AX_CMD_ENABLE, 0);
  EXPECT_EQ(axis_read(&dev, AX_NOT_TAKEN_OVER), 0);
  EXPECT_EQ(axis_read(&dev, AX_COMMAND_ERROR), 0);
}

// Writes one bad value per row and checks the error word, its argument, the error flag and that
// the slot keeps its old value. The manual analog value appears twice: 150 gives kind 1 and 50
// gives kind 2, so one slot can be refused for two reasons.
TEST_F(AxisFixture, RefusedWritesGiveTheirErrorWords) {
  struct Case {
    int slot;
    int32_t value;
    int word;
    int arg;
  } cases[] = {
      {AX_MEASURE, 0, 0x0101, 0},
      {AX_COUNTING_MODE, 5, 0x0C01, 0},
      {AX_DECEL_TIME, -1, 0x1001, 0},
      {AX_MANUAL_ANALOG_VALUE, 150, 0x2101, 0},
      {AX_COMMAND_WORD, 0x05000000, 0x2B02, 5},
      {AX_MAX_VELOCITY, -3, 0x0701, 0},
      {AX_PARAM22, 2001, 0x1601, 0},
      {AX_HOME_DIRECTION, 2, 0x1A01, 0},
      {AX_TIMEBASE_TYPE, 4, 0x1D01, 0},
      {AX_LAST_TARGET, 200000, 0x1F01, 0},
      {AX_MANUAL_ANALOG_VALUE, 50, 0x2102, 0},
      {AX_CMD_ENABLE, 0, 0x4A03, 1},
  };
  // The order matters for the last row as well: the first enable is accepted here, and the
  // repeated one in the table is refused with 0x4A03.
  axis_write(&dev, AX_CMD_ENABLE, 0);  // take over the position first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const int32_t before = axis_read(&dev, c.slot);
    axis_write(&dev, c.slot, c.value);
    EXPECT_EQ(word(), c.word);
    EXPECT_EQ(axis_read(&dev, AX_CMD_ERROR_ARG), c.arg);
    EXPECT_EQ(axis_read(&dev, AX_COMMAND_ERROR), 1);
    // The command word is left out of this comparison. Its row writes 0x05000000 and gets the top
    // byte, 5, back as the error argument.
    if (c.slot != AX_COMMAND_WORD) {
      EXPECT_EQ(axis_read(&dev, c.slot), before);  // nothing stored
    }
    // Clearing after each row makes sure that the word read in the next row comes from that row's
    // write.
    axis_write(&dev, AX_CMD_CLEAR_COMMAND_ERROR, 0);
    EXPECT_EQ(word(), 0);
    EXPECT_EQ(axis_read(&dev, AX_COMMAND_ERROR), 0);
  }
}

TEST_F(AxisFixture, LockedDeviceRefusesLimitsAndIdleReconfigure) {
  dev.status |= kAxLocked;
  axis_write(&dev, AX_MAX_LIMIT, 5);
  EXPECT_EQ(word(), 0x0302);
  axis_write(&dev, AX_CMD_CLEAR_COMMAND_ERROR, 0);
  axis_write(&dev, AX_PULSE, 8000);
  EXPECT_EQ(word(), 0x0202);
  EXPECT_EQ(axis_read(&dev, AX_PULSE), 4000);
  // The ~ operator works on a promoted int, so the mask is cast back to the 16 bits of status.
  dev.status &= static_cast<uint16_t>(~kAxLocked);
  axis_write(&dev, AX_CMD_CLEAR_COMMAND_ERROR, 0);
  axis_write(&dev, AX_PULSE, 8000);
  EXPECT_EQ(word(), 0);
  EXPECT_DOUBLE_EQ(dev.scale, 8.0);  // the scaling ran again
}

// For distance 100 and both ramps at 10, the peak speed v follows from v * v / 20 + v * v / 20 =
// 100, so v is the root of 1000, about 31.6. That is below the allowed 50, so the move has no
// cruise part.
TEST(AxisProfile, WorkedNumbers) {
  AxisMoveProfile p{};
  ASSERT_EQ(axis_profile_compute(&p, false, 100, 50, 50, 10, 10, 0, 0, false), 0);
  EXPECT_NEAR(p.peak_speed, std::sqrt(200.0 / 0.2), 1e-12);
  EXPECT_NEAR(p.cruise_distance, 0.0, 1e-9);
  EXPECT_EQ(p.phase, 2);
  EXPECT_EQ(p.negative, 0);

  AxisMoveProfile q{};
  q.target = 77;
  // A return of 1 means the profile was refused, and the old target of 77 must survive that.
  EXPECT_EQ(axis_profile_compute(&q, true, 20, 50, 50, 10, 10, 0, 30, false), 1);
  EXPECT_EQ(q.target, 77);  // unchanged

  AxisMoveProfile boundary{};
  EXPECT_EQ(axis_profile_compute(&boundary, false, 100, 50, 50, 0, 10, 0, 0, false), 1);
  EXPECT_EQ(axis_profile_compute(&boundary, false, 0, 50, 50, 10, 10, 0, 0, true), 0);
  EXPECT_EQ(boundary.cruise_time, 0.0);
  EXPECT_EQ(boundary.decel_jerk, 0.0);
}

TEST_F(AxisFixture, JerkLimitedStopAndScaling) {
  dev.active->current_speed = 10.0;
  dev.active->current_position = 0.0;
  dev.active->deceleration = 5.0;
  dev.active->negative = 0;
  dev.active->phase = 5;
  // At speed 10 and deceleration 5 the stop takes 10 * 10 / (2 * 5) = 10 units of way and 2 units
  // of time. With the deceleration rising evenly to 10 over the first half, that half covers 10 -
  // 10 / 6 = 8.33 of them.
  axis_controlled_stop(&dev, true);
  EXPECT_DOUBLE_EQ(dev.active->distance, 10.0);
  EXPECT_NEAR(dev.active->decel_first_half, 8.333333333333334, 1e-12);
  EXPECT_EQ(dev.active->phase, 7);
  EXPECT_DOUBLE_EQ(dev.active->target, 10.0);

  axis_scaling(&dev, 4000, 5, 0, 0);
  EXPECT_DOUBLE_EQ(dev.speed_factor, 800.0 / 60000.0);
  EXPECT_EQ(dev.min_pulse_step[0], 1);
}

// Two bad values are planted at once, and the maximum velocity in slot 7 is reported before the
// counting mode in slot 12. Each is then repaired in turn so that the next failure can show.
TEST_F(AxisFixture, ParameterCheckReportsFirstFailure) {
  dev.max_velocity = 0;
  dev.counting_mode = 7;
  EXPECT_FALSE(axis_check_parameters(&dev));
  EXPECT_EQ(axis_read(&dev, AX_PAR_ERROR_SLOT) * 256 + axis_read(&dev, AX_PAR_ERROR_KIND), 0x0701);
  EXPECT_EQ(axis_read(&dev, AX_PARAMETER_ERROR), 1);
  // Applying parameters that fail the check is refused with 1024.
  EXPECT_EQ(axis_apply_parameters(&dev), 1024);
  dev.max_velocity = 6000;
  EXPECT_FALSE(axis_check_parameters(&dev));
  EXPECT_EQ(axis_read(&dev, AX_PAR_ERROR_SLOT) * 256 + axis_read(&dev, AX_PAR_ERROR_KIND), 0x0C01);
  dev.counting_mode = 0;
  // The lower device limit of 200000 now lies above the upper one of 100000, which is reported on
  // slot 4.
  dev.device_min_limit = 200000;
  EXPECT_FALSE(axis_check_parameters(&dev));
  EXPECT_EQ(axis_read(&dev, AX_PAR_ERROR_SLOT) * 256 + axis_read(&dev, AX_PAR_ERROR_KIND), 0x0401);
  dev.device_min_limit = -100000;
  axis_write(&dev, AX_CMD_RECHECK_PARAMETERS, 0);  // check and apply again
  EXPECT_EQ(axis_read(&dev, AX_PARAMETER_ERROR), 0);
}
