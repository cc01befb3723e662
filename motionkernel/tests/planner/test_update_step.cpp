// The update step and the run exports: state sequences around non-motion blocks, durations,
// the sample selection modes, stop and resume, and loading.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "canon.h"
#include "run_fixture.h"

namespace {

// Checks for a subsequence: other types may lie between the wanted ones, but the order must hold.
// With seq 40 41 45 6 11 40 and want 41 6 40, i goes to 1 at 41, to 2 at 6 and to 3 at the last
// 40. An empty `want` matches everything.
bool contains_in_order(const std::vector<int>& seq, const std::vector<int>& want) {
  size_t i = 0;
  for (int t : seq)
    if (i < want.size() && t == want[i]) ++i;
  return i == want.size();
}

// Puts the sequence into the failure message, since a bare false from contains_in_order would not
// show what came instead.
std::string types(const std::vector<int>& seq) {
  std::string s;
  for (int t : seq) s += std::to_string(t) + " ";
  return s;
}

}  // namespace

TEST_F(RunFixture, NothingMovesWithoutTheStartRequest) {
  commit();
  Stream s;
  s.init().feed(1000).line(10, 0).end();
  ASSERT_EQ(load(s), 0);
  EXPECT_EQ(ih()->run_state, 1);
  // Steps succeed with result 1 and report the standing position, so a caller may poll before the
  // start; only the start request sets the axes in motion.
  for (int i = 0; i < 20; ++i) {
    const Sample x = step();
    ASSERT_EQ(x.result, 1);
    EXPECT_EQ(x.joint[0], 0.0);
  }
  EXPECT_EQ(ih()->run_state, 1);
}

TEST_F(RunFixture, StraightMoveRunsToItsEndInItsAnalyticTime) {
  commit();
  Stream s;
  s.init().feed(1000, 1).line(10, 0, 0, 2).end(3);
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  EXPECT_EQ(samples[0].type, 40) << "no block yet: the pending INIT_CANON is reported next";
  EXPECT_EQ(samples[1].type, 41);
  EXPECT_EQ(type_sequence(samples), (std::vector<int>{40, 41, 45, 6, 11, 40}));
  int moving = 0;
  // Counts the samples of type 6, the feed move; each stands for one sample time, so the count
  // gives the duration to within one sample.
  for (const auto& x : samples) moving += x.type == 6;
  // 10 mm at 1000 mm/min (16.667 um/ms) with 1 um/ms^2: L/v + v/a = 600 + 16.667 ms
  EXPECT_NEAR(moving * sample_time, 616.667, sample_time);
  // The comparison is exact on purpose: programmed millimetres come back as micrometres, and the
  // last sample must sit on the target and not just near it.
  EXPECT_EQ(samples.back().joint[0], 10000.0);
  EXPECT_EQ(ih()->run_state, 0);
  int32_t duration = 0;
  ASSERT_EQ(VelmoraCncGetMotionDuration(h, &duration), 0);
  // The exported duration and the one reported with the last sample must be the same number.
  EXPECT_EQ(duration, samples.back().duration);
  double max_speed = 0;
  for (const auto& x : samples) max_speed = std::max(max_speed, x.speed);
  EXPECT_NEAR(max_speed, 1000.0, 1e-6) << "the TCP speed is reported in mm/min";
}

TEST_F(RunFixture, CoolantBetweenMovesBringsTheMotionToRest) {
  commit();
  Stream s;
  s.init().feed(1000).line(5, 0, 0, 2).cmd(36, {}, 3).line(5, 5, 0, 4).end(5);
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  const auto seq = type_sequence(samples);
  // This check also guarantees that a sample of type 20 exists; without one the loop below would
  // pass without testing anything.
  EXPECT_TRUE(contains_in_order(seq, {41, 6, 40, 20, 6, 11})) << types(seq);
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].type == 20) {
      // The axes stand exactly on the end of the first move, at speed zero, while the command
      // between the moves is reported under its own line number.
      EXPECT_EQ(samples[i].joint[0], 5000.0);
      EXPECT_EQ(samples[i].speed, 0.0);
      EXPECT_EQ(samples[i].line, 3);
    }
  EXPECT_EQ(samples.back().joint[1], 5000.0);
}

TEST_F(RunFixture, DwellAddsItsTimeInOneSample) {
  commit();
  Stream s;
  s.init().feed(1000).line(1, 0).cmd(15, {2000}, 3).line(2, 0).end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  int dwell_samples = 0;
  // Starts at 1 because the body looks back one sample. Looking ahead is fine as well: a second
  // move follows the dwell, so the dwell sample cannot be the last.
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i].type != 3) continue;
    ++dwell_samples;
    // The whole 2000 ms passes within one call, on top of the regular sample time, so the duration
    // may jump and does not always advance by a fixed step.
    EXPECT_EQ(samples[i].duration - samples[i - 1].duration, 2000 + sample_time);
    EXPECT_EQ(samples[i + 1].type, 6) << "the next block starts in the following sample";
  }
  EXPECT_EQ(dwell_samples, 1);
}

TEST_F(RunFixture, BlocksAreCollectedUntilAProgramEndOrAFullStart) {
  commit(500);
  Stream s;
  s.init();
  // 400 moves fit the buffer of 500 but exceed what one load converts, so the program end is not
  // yet in sight when the run starts.
  for (int i = 1; i <= 400; ++i) s.line(i * 0.1, 0);
  s.end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  BlockPlanner& bp = interp_device(ih())->planner;
  uint64_t queued_at_start = 0;
  for (int i = 0; i < 10 && !queued_at_start; ++i) {
    step();
    // Takes the fill level right after the step in which the plan first runs. If that does not
    // happen within ten steps the value stays 0 and the check below fails.
    if (bp.flags & kPlanRunning) queued_at_start = bp.in_use;
  }
  EXPECT_GT(queued_at_start, 100u) << "without a program end the motion starts once more than 100 blocks wait";
}

TEST_F(RunFixture, StreamWithoutProgramEndFailsTheRun) {
  commit();
  // no program end at all; a program end cut before its id word (a truncated stream)
  Stream cut;
  cut.init().feed(1000).line(1, 0).end();
  // Removes the last word of the program end, so its command word is there but the command is
  // incomplete.
  cut.w.pop_back();
  Stream s;
  s.init().feed(1000).line(1, 0);
  // Both streams run on the same handle, so the second load also has to clear the failure latched
  // by the first.
  for (const Stream* bad : {&s, &cut}) {
    ASSERT_EQ(load(*bad), 0);
    ASSERT_EQ(start(), 0);
    const auto samples = run_all();
    EXPECT_EQ(samples.back().result, -1);
    EXPECT_EQ(error_record(), (std::vector<int>{-12, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  EXPECT_EQ(step().result, -1) << "latched until the next load";
  Stream good;
  // A stream without any motion is enough to show that the handle can be used again after the
  // failure.
  good.init().end();
  ASSERT_EQ(load(good), 0);
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(run_all().back().result, 0);
}

// A command the conversion refuses in the middle of a run fails the run with its reason on record.
TEST_F(RunFixture, RefusedCommandFailsTheRunWithItsReason) {
  commit();
  Stream s;
  // a version-0 stream (no id words, no lines): INIT_CANON, a filler, a feed reference other than per minute
  s.w = {1, 1, 0, 0xF800, 0x89898907u, 1};
  // The load succeeds although the stream holds a bad command: INIT_CANON stops the pump first, so
  // the refusal comes up only during the run.
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(run_all().back().result, -1);
  EXPECT_EQ(error_record(), (std::vector<int>{-11, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RunFixture, LoaderConvertsAtMostOneHundredAndOneCommands) {
  commit(500);
  Stream s;  // no INIT_CANON: nothing stops the pump early
  for (int i = 1; i <= 1000; ++i) s.line(i * 0.01, 0);
  s.end();
  ASSERT_EQ(load(s), 0);
  // The limit is on the commands converted, not on the room: 500 blocks would fit and 1000 moves
  // are waiting. The number matches the start rule, which asks for more than 100 waiting blocks.
  EXPECT_EQ(interp_device(ih())->planner.in_use, 101u);
}

TEST_F(RunFixture, LoadedWordsAreTheHandlesOwn) {
  commit();
  auto* s = new Stream;
  s->init().feed(1000).line(3, 0).end();
  ASSERT_EQ(load(*s), 0);
  // Overwriting the words before the delete makes a reader that kept the caller's pointer fail
  // reliably; freed memory alone might still hold the old commands.
  std::fill(s->w.begin(), s->w.end(), 0xFFFFFFFFu);  // the caller reuses its buffer
  delete s;
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  EXPECT_EQ(samples.back().joint[0], 3000.0);
}

TEST_F(RunFixture, SmallBufferIsRefilledBeforeTheMotionRunsDry) {
  // The buffer holds a fifth of the 300 moves, so the run can reach 60 mm only if blocks are
  // converted and planned while earlier ones are being executed.
  commit(60);
  Stream s;
  s.init().feed(3000);
  for (int i = 1; i <= 300; ++i) s.line(i * 0.2, 0);
  s.end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all(0, 100000);
  ASSERT_EQ(samples.back().result, 0);
  EXPECT_EQ(samples.back().joint[0], 60000.0);
}

TEST_F(RunFixture, InitialPositionIsTheStartOfTheRun) {
  commit();
  // Given in the units of the joints, micrometres. Y starts at -2000 and the move to (10, 0) has
  // to bring it back to 0, so the position must enter the planning and not just the first report.
  const double start_pos[6] = {5000, -2000, 0, 0, 0, 0};
  ASSERT_EQ(VelmoraCncSetInitialPosition(h, start_pos), 0);
  Stream s;
  s.init().feed(1000).line(10, 0).end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  EXPECT_EQ(samples[0].joint[0], 5000.0);
  EXPECT_EQ(samples[0].joint[1], -2000.0);
  EXPECT_EQ(samples.back().joint[1], 0.0);
  // This handle has not been committed, so there is no device yet to take the position.
  void* other = VelmoraCncGetHandle();
  EXPECT_EQ(VelmoraCncSetInitialPosition(other, start_pos), VELMORA_CNC_INTERP_NO_DEVICE);
  VelmoraCncFreeHandle(other);
}

TEST_F(RunFixture, StopComesToRestAndTheStartResumesInsideTheBlock) {
  commit();
  Stream s;
  s.init().feed(3000).line(50, 0).end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  Sample x{};
  // Steps until the feed move is past 10 mm, so that the stop lands well inside the block and not
  // at its start.
  for (int i = 0; i < 200 && !(x.type == 6 && x.joint[0] > 10000); ++i) x = step();
  ASSERT_EQ(VelmoraCncSendCmd(h, 2, nullptr, 0), 0);
  // State 4 covers the time the axes take to slow down; state 7 below is reached once they are at
  // rest.
  EXPECT_EQ(ih()->run_state, 4);
  int calls = 0;
  // The loop is bounded so that a stop that does not finish fails the test instead of hanging it.
  do x = step();
  while (x.result == 1 && ++calls < 1000);
  EXPECT_EQ(x.result, 0) << "a stopped run is over";
  EXPECT_EQ(ih()->run_state, 7);
  const double stopped_at = x.joint[0];
  EXPECT_GT(stopped_at, 10000.0);
  EXPECT_LT(stopped_at, 50000.0);
  ASSERT_EQ(start(), 0);
  const auto rest = run_all();
  ASSERT_EQ(rest.back().result, 0);
  EXPECT_EQ(rest.back().joint[0], 50000.0);
  // The resumed run may not fall back behind the stopping point, which rules out a restart of the
  // block from its beginning.
  for (const auto& r : rest) EXPECT_GE(r.joint[0], stopped_at);
}

TEST_F(RunFixture, TimeScaledOverrideSlowsTheMove) {
  // The handle is created here, before commit(), because the largest override has to be set ahead
  // of the commit.
  h = VelmoraCncGetHandle();
  ASSERT_EQ(VelmoraCncSetParam(h, "MaxOverride", 100), 0);  // time scaling needs 100 % as the largest override
  commit();
  InterpolatorDevice* d = interp_device(ih());
  // Overrides are given in thousandths, so 500 is 50 % and 1200 below is 120 %.
  const int32_t mode1 = 1, half = 500;
  Stream s;
  s.init().feed(1000).line(10, 0).end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(VelmoraCncSendCmd(h, 7, &mode1, 0), 0);
  ASSERT_EQ(VelmoraCncSendCmd(h, 4, &half, 0), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  double top = 0;
  int moving = 0;
  for (const auto& x : samples) {
    top = std::max(top, x.speed);
    moving += x.type == 6;
  }
  EXPECT_NEAR(top, 500.0, 5.0);
  // At half speed everything takes twice as long: 2 x 616.667 is about 1233 ms. The bound of 1150
  // leaves some margin and is still far above the unscaled time.
  EXPECT_GT(moving * sample_time, 1150);
  EXPECT_EQ(samples.back().joint[0], 10000.0);
  EXPECT_EQ(idev_status(d, IOP_VELOCITY_MODE), 1);
  const int32_t too_much = 1200;  // above the largest override
  EXPECT_EQ(VelmoraCncSendCmd(h, 4, &too_much, 0), -1);
  EXPECT_EQ(idev_status(d, IOP_ERROR_BIT), 0) << "a refused override does not fail the next run";
}

TEST_F(RunFixture, CountModeReportsEveryFifthSampleAndTheEnd) {
  commit(500, "XYZ", 1);
  Stream s;
  s.init().feed(1000).line(10, 0).end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  std::vector<Sample> moving;
  for (int i = 0; i < 1000; ++i) {
    // The argument is the number of samples to drop, so a count of 4 reports the fifth one, and
    // neighbouring reports lie 5 sample times apart.
    const Sample x = step(4);
    if (x.type == 6) moving.push_back(x);
    if (x.result != 1) break;
  }
  ASSERT_GT(moving.size(), 10u);
  // The last gap is left out: the end of the move is reported when it is reached, however many
  // samples have been dropped by then.
  for (size_t i = 1; i + 1 < moving.size(); ++i)
    EXPECT_EQ(moving[i].duration - moving[i - 1].duration, 5 * sample_time);
  EXPECT_EQ(moving.back().joint[0], 10000.0) << "the end of the move is always reported";
}

TEST_F(RunFixture, DistanceModeReportsSegmentEnds) {
  commit(500, "XYZ", 0);
  Stream s;
  s.init().feed(1000).line(5, 0, 0, 2).line(5, 5, 0, 3).rapid(0, 0, 0, 4).end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  std::vector<Sample> samples;
  for (int i = 0; i < 1000; ++i) {
    samples.push_back(step(1000));
    if (samples.back().result != 1) break;
  }
  ASSERT_EQ(samples.back().result, 0);
  // Types 6 and 7 are both collected because the last of the three moves is a rapid. Comparing the
  // whole list checks the number and order of the reports along with the positions.
  std::vector<std::pair<double, double>> motion_ends;
  for (const auto& x : samples)
    if (x.type == 6 || x.type == 7) motion_ends.emplace_back(x.joint[0], x.joint[1]);
  // Straight moves are reported at their ends only (one sample per segment).
  EXPECT_EQ(motion_ends, (std::vector<std::pair<double, double>>{{5000, 0}, {5000, 5000}, {0, 0}}));
}

// A move that lasts long at a low feed is still sampled in bounded calls: one call runs at most 65536 dropped
// samples (its planned time grows by at most that many sample times) before it reports a point on the path.
TEST_F(RunFixture, DistanceModeBoundsTheSamplesOfOneCall) {
  commit(500, "XYZ", 0);
  Stream s;
  s.init().feed(1).line(20, 0).end();  // 1200 s of motion: 300,000 samples
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all(1000);
  ASSERT_EQ(samples.back().result, 0);
  std::vector<double> on_the_move;
  for (size_t i = 1; i < samples.size(); ++i) {
    // One call covers the 65536 dropped samples and the one it reports, hence 65537 sample times.
    EXPECT_LE(samples[i].duration - samples[i - 1].duration, 65537 * sample_time) << "call " << i;
    if (samples[i].type != 6) continue;
    EXPECT_EQ(samples[i].joint[1], 0.0) << "on the path";
    if (!on_the_move.empty()) {
      EXPECT_GT(samples[i].joint[0], on_the_move.back()) << "points along the move";
    }
    on_the_move.push_back(samples[i].joint[0]);
  }
  // 300,000 samples divided by 65537 give about 4.6 calls, so at least four points must appear on
  // the way to the end.
  ASSERT_GE(on_the_move.size(), 4u);
  EXPECT_EQ(on_the_move.back(), 20000.0) << "the end of the move is reported";
}

TEST_F(RunFixture, DistanceModeReturnsTheFirstSampleOfANewHandle) {
  commit(500, "XYZ", 0);
  Stream s;
  s.init().end();
  ASSERT_EQ(load(s), 0);
  // Loading takes no sample, so the step below is the first one and must return at once although
  // its distance is huge.
  EXPECT_EQ(run()->sample.first_sample_taken, 0);
  const Sample first = step(1000000);
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.duration, sample_time) << "one step, whatever the distance";
}

TEST_F(RunFixture, ShareModeReportsFractionsOfTheBlock) {
  commit(500, "XYZ", 2);
  ASSERT_EQ(VelmoraCncSetParam(h, "DisableSegmentsSampling", 0), 0);
  Stream s;
  s.init().feed(1000).line(10, 0).end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  std::vector<double> xs;
  for (int i = 0; i < 1000; ++i) {
    // An argument of 25 asks for a quarter of the block, 2500 um of the 10 mm move.
    const Sample x = step(25);
    if (x.type == 6) xs.push_back(x.joint[0]);
    if (x.result != 1) break;
  }
  ASSERT_GE(xs.size(), 4u);
  // A report comes at the first sample beyond each quarter, so inner gaps are a little over 2500.
  // The last gap is skipped because the end of the move cuts it short.
  for (size_t i = 1; i + 1 < xs.size(); ++i) EXPECT_GT(xs[i] - xs[i - 1], 2500.0);
  EXPECT_EQ(xs.back(), 10000.0);
}

TEST_F(RunFixture, StatisticsOfARun) {
  commit();
  ASSERT_EQ(VelmoraCncSetParam(h, "XMaxLimit", 8000), 0);  // travel limit of the statistics only
  Stream s;
  s.init()
      .feed(1500, 1)
      .rapid(2, 3, 0, 2)
      .line(10, 3, 0, 3)
      .cmd(55, {1, 7, 1, 0, 0, 0, 0, 0, 0}, 4)
      .rapid(0, 0, 0, 5)
      .end(6);
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  bool saw_feed_args = false;
  for (int i = 0; i < 5000; ++i) {
    const Sample x = step();
    if (x.type == 45) {
      int32_t count = -1, values[13];
      // The marker 77 shows which entries the call writes: only those within the count may change.
      std::fill(values, values + 13, 77);
      ASSERT_EQ(VelmoraCncGetBlockArgs(h, &count, values), 0);
      EXPECT_EQ(count, 1);
      // The feed argument is kept in thousandths of a mm/min, so 1500 appears as 1500000.
      EXPECT_EQ(values[0], 1500000);
      EXPECT_EQ(values[1], 77) << "the rest of the buffer stays";
      saw_feed_args = true;
    }
    if (x.type == 55) {
      int32_t count = -1, values[13] = {};
      ASSERT_EQ(VelmoraCncGetBlockArgs(h, &count, values), 0);
      EXPECT_EQ(count, 2);
      EXPECT_EQ(values[1], 7);
    }
    if (x.result != 1) break;
  }
  EXPECT_TRUE(saw_feed_args);
  double jmax[6], jmin[6], vmax[6], amax[6], tjmax[6], tjmin[6], tmax[3], tmin[3], speed, ttmax[3], ttmin[3], tspeed;
  ASSERT_EQ(
      VelmoraCncGetReachedMaximum(h, jmax, jmin, vmax, amax, tjmax, tjmin, tmax, tmin, &speed, ttmax, ttmin, &tspeed),
      0);
  EXPECT_EQ(jmax[0], 10000);
  EXPECT_EQ(jmin[1], 0) << "feed extents include the start of the first feed move";
  EXPECT_EQ(tmax[0], 10000);
  EXPECT_EQ(tmin[0], 2000);
  EXPECT_EQ(ttmax[0], 10000) << "traverse extents take in the feed extents";
  EXPECT_NEAR(speed, 1500.0, 1e-6);
  EXPECT_GT(tspeed, 1500.0);
  EXPECT_GT(vmax[0], 0.0);
  double feed = -1, traverse = -1;
  ASSERT_EQ(VelmoraCncGetToolPathLength(h, 0, &feed, &traverse), 0);
  // Tool 0 collects what runs before the tool change: the 8 mm feed from X2 to X10 and the rapid
  // from the origin to (2, 3). The rapid back home counts for tool 7.
  EXPECT_NEAR(feed, 8000.0, 1e-6);
  EXPECT_NEAR(traverse, std::hypot(2000.0, 3000.0), 1e-6);
  ASSERT_EQ(VelmoraCncGetToolPathLength(h, 7, &feed, &traverse), 0);
  EXPECT_EQ(feed, 0.0);
  EXPECT_NEAR(traverse, std::hypot(10000.0, 3000.0), 1e-6);
  // Tool 8 was not used in this run, so it has no entry and the call fails instead of returning
  // zero lengths.
  EXPECT_EQ(VelmoraCncGetToolPathLength(h, 8, &feed, &traverse), -1);
  int32_t up[6], down[6], tup[6], tdown[6];
  ASSERT_EQ(VelmoraCncGetTrespassedBoundsInfo(h, up, down, tup, tdown), 0);
  EXPECT_EQ(up[0], 3) << "first feed line beyond the X limit";
  EXPECT_EQ(tup[0], 5) << "the traverse extents take in the feed extents";
  EXPECT_EQ(up[1], 0);
  double upper[6], lower[6], vel[6], acc[6];
  ASSERT_EQ(VelmoraCncGetConfiguredBounds(h, upper, lower, vel, acc), 0);
  EXPECT_EQ(vel[2], 6000);
  // The configured bound is still the largest double although XMaxLimit was set to 8000, so the
  // travel limit does not reach the bounds of the device.
  EXPECT_EQ(upper[0], 1.7976931348623157e308);
}

// Path lengths per tool in a short tool list: tools take entries in the order of use, the last entry is reused
// once the list is full, and a tool never used (or whose entry was reused) is not found.
TEST_F(RunFixture, PathLengthsPerToolInAFullList) {
  h = VelmoraCncGetHandle();
  ASSERT_EQ(VelmoraCncSetParam(h, "MaxToolsNum", 4), 0);  // entry 0 and three tools
  commit();
  Stream s;
  s.init().feed(3000).line(1, 0);
  const int32_t tools[] = {5, 3, 9, 11, 3};
  double x = 1;
  for (size_t i = 0; i < std::size(tools); ++i) {
    // Each length differs from the others, so a sum shows which moves went into an entry.
    x += double(i + 2);
    s.cmd(55, {1, tools[i], 1, 0, 0, 0, 0, 0, 0}).line(x, 0);  // 2, 3, 4, 5 and 6 mm of feed
  }
  s.end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  ASSERT_EQ(run_all().back().result, 0);
  // Tools 5, 3 and 9 fill the three free entries. Tool 11 finds the list full and takes over the
  // last entry together with the 4 mm of tool 9, giving 4000 + 5000, and 9 is no longer found. The
  // second use of tool 3 adds to its own entry. Tool 0 holds the first move of 1 mm.
  struct Case {
    int32_t tool;
    int result;
    double feed;
  } cases[] = {{0, 0, 1000}, {5, 0, 2000}, {3, 0, 3000 + 6000}, {11, 0, 4000 + 5000},
               {9, -1, 0},   {4, -1, 0},   {-1, -1, 0}};
  for (const Case& c : cases) {
    double feed = 0, traverse = 0;
    EXPECT_EQ(VelmoraCncGetToolPathLength(h, c.tool, &feed, &traverse), c.result) << c.tool;
    if (c.result == 0) {
      EXPECT_NEAR(feed, c.feed, 1e-6) << c.tool;
    }
  }
}

TEST_F(RunFixture, ReachedMaximumBeforeAnySampleIsZero) {
  commit();
  // The arrays start at 1, so reading 0 afterwards proves that the call wrote them. The null
  // pointers show that a caller may ask for only some of the values.
  double jmax[6] = {1, 1, 1, 1, 1, 1}, tmax[3] = {1, 1, 1}, tmin[3] = {1, 1, 1};
  ASSERT_EQ(VelmoraCncGetReachedMaximum(h, jmax, nullptr, nullptr, nullptr, nullptr, nullptr, tmax, tmin, nullptr,
                                        nullptr, nullptr, nullptr),
            0);
  for (double v : jmax) EXPECT_EQ(v, 0.0);
  for (double v : tmax) EXPECT_EQ(v, 0.0);
  for (double v : tmin) EXPECT_EQ(v, 0.0);
}

TEST_F(RunFixture, DynamicsTrespasses) {
  commit();
  InterpRun* r = run();
  // No stream is loaded; the test feeds samples straight into the statistics and so starts from
  // cleared reporting data.
  interp_reset_reporting(ih(), r);
  UpdateSample& s = r->sample;
  AxisParameters& x = ih()->axes[0];
  s.joint_dynamics_wanted = 1;
  // With both scales at 1, the difference of two positions is the velocity and the difference of
  // two velocities the acceleration, so the numbers below can be compared directly with the limits
  // 100 and 10.
  x.velocity_scale = 1.0;
  x.time_scale = 1.0;
  x.MaxVelocity = 100.0;
  x.Acceleration = 10.0;
  auto sample = [&](int line, int type, double pos) {
    s.line = line;
    s.block_type = type;
    s.joint_position[0] = pos;
    interp_dynamics_statistics(ih(), r);
  };
  // The first sample only sets the reference position; there is no earlier one to take a
  // difference from.
  sample(1, 12, 0);
  sample(2, 12, 120);  // 1.2 x the maximum in a blend: allowed
  EXPECT_EQ(x.velocity_trespass_line, 0);
  sample(3, 6, 240);  // the same in a line: recorded
  EXPECT_EQ(x.velocity_trespass_line, 3);
  EXPECT_EQ(x.velocity_trespass_value, 120.0);
  // Accelerations above 1.5 x 10: the fourth consecutive sample is recorded.
  double pos = 240, vel = 120;
  auto accelerate = [&](int line, double a) {
    vel += a;
    pos += vel;
    sample(line, 6, pos);
  };
  accelerate(10, 20);
  accelerate(11, 20);
  accelerate(12, 20);
  accelerate(13, 0);  // within the limit: the count starts again
  accelerate(14, 20);
  accelerate(15, 20);
  accelerate(16, 20);
  EXPECT_EQ(x.acceleration_trespass_line, 0);
  // The fourth excess in a row has the opposite sign: the check goes by magnitude, while the
  // recorded value keeps its sign.
  accelerate(17, -20);
  EXPECT_EQ(x.acceleration_trespass_line, 17);
  EXPECT_EQ(x.acceleration_trespass_value, -20.0);
}

TEST_F(RunFixture, BlockArgumentsByType) {
  commit();
  InterpRun* r = run();
  // Numbered contents make a copied value traceable: entry 12 must arrive as 112.
  for (int i = 0; i < 32; ++i) r->reported.arguments[i] = 100 + i;
  int32_t count = -1, values[13];
  r->sample.block_type = 71;
  ASSERT_EQ(VelmoraCncGetBlockArgs(h, &count, values), 0);
  EXPECT_EQ(count, 13);
  EXPECT_EQ(values[12], 112);
  std::fill(values, values + 13, -5);
  // Types 3 and 2 both report a count of 0 but treat the buffer differently, so a caller cannot
  // rely on the values when the count is 0.
  r->sample.block_type = 3;
  ASSERT_EQ(VelmoraCncGetBlockArgs(h, &count, values), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(values[0], -5) << "untouched";
  r->sample.block_type = 2;
  ASSERT_EQ(VelmoraCncGetBlockArgs(h, &count, values), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(values[0], 0) << "cleared";
  EXPECT_EQ(VelmoraCncGetBlockArgs(h, nullptr, values), -1);
}

TEST_F(RunFixture, WalkingAStreamWithoutDevices) {
  h = VelmoraCncGetHandle();
  Stream s;
  s.init().cmd(67, {510, -1}, 2).end(3);
  ASSERT_EQ(load(s), -0);
  int32_t line = -1, code = -1, count = -1;
  uint32_t id = 0;
  double args[20];
  ASSERT_EQ(VelmoraCncCanonGetNextCmd(h, &line, &code, &id, &count, args), 1);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(args[1], 9.0);
  ASSERT_EQ(VelmoraCncCanonGetNextCmd(h, &line, &code, &id, &count, args), 1);
  EXPECT_EQ(code, 67);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(count, 2);
  // Arguments arrive as unsigned words, so -1 reads as 4294967295, and a caller that expects
  // signed values has to convert them.
  EXPECT_EQ(args[1], 4294967295.0);
  EXPECT_EQ(args[2], 0.0);
  ASSERT_EQ(VelmoraCncCanonGetNextCmd(h, &line, &code, &id, &count, args), 1);
  // Stream codes and the block types reported in a run are separate numberings: 45 is the program
  // end here, while a run reports 45 for the feed command.
  EXPECT_EQ(code, 45);
  EXPECT_EQ(VelmoraCncCanonGetNextCmd(h, &line, &code, &id, &count, args), 0);
  EXPECT_EQ(ih()->run_state, 0);
  // Walking the stream works without a commit, but stepping and commands need the devices and are
  // refused.
  EXPECT_EQ(VelmoraCncUpdateCartesian(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(VelmoraCncSendCmd(h, 1, nullptr, 0), VELMORA_CNC_INTERP_NO_DEVICE);
}

TEST_F(RunFixture, StreamFilesAreReadAsTheCompilerWritesThem) {
  commit();
  Stream s;
  s.init().feed(1000).line(2, 1).end();
  const std::string path = ::testing::TempDir() + "mk_run_stream.bin";
  {
    std::ofstream f(path, std::ios::binary);
    for (uint32_t w : s.w) {
      // The bytes are written one by one, lowest first, so the file does not depend on the byte
      // order of the machine running the test.
      const unsigned char b[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                  static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
      f.write(reinterpret_cast<const char*>(b), 4);
    }
    f.write("xy", 2);  // trailing bytes are ignored
  }
  ASSERT_EQ(VelmoraCncLoadCanonFile(h, path.c_str()), 0);
  EXPECT_EQ(run()->reader.word_count, s.w.size());
  EXPECT_EQ(ih()->loaded_stream_version, 9);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  EXPECT_EQ(samples.back().joint[0], 2000.0);
  EXPECT_EQ(samples.back().joint[1], 1000.0);
  // ten bytes are two words; a bad code in the first command fails the load
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // The first four bytes give the word 80 and the next four the word 1; the two nines are left
    // over and do not make a third word.
    const unsigned char b[10] = {80, 0, 0, 0, 1, 0, 0, 0, 9, 9};
    f.write(reinterpret_cast<const char*>(b), 10);
  }
  EXPECT_EQ(VelmoraCncLoadCanonFile(h, path.c_str()), -12);
  EXPECT_EQ(run()->reader.word_count, 2u);
  EXPECT_EQ(error_record()[1], -2);
  { std::ofstream f(path, std::ios::binary | std::ios::trunc); }
  // An empty file and a missing one give the same result, -1, which differs from the -12 of a
  // stream that was read but could not be converted.
  EXPECT_EQ(VelmoraCncLoadCanonFile(h, path.c_str()), -1);
  EXPECT_EQ(VelmoraCncLoadCanonFile(h, (path + ".missing").c_str()), -1);
  std::remove(path.c_str());
}

TEST_F(RunFixture, HeldMotionIsReportedInsteadOfSkippedForEver) {
  h = VelmoraCncGetHandle();
  ASSERT_EQ(VelmoraCncSetParam(h, "MaxOverride", 100), 0);
  commit(500, "XYZ", 0);
  Stream s;
  s.init().feed(1000).line(10, 0).end();
  ASSERT_EQ(load(s), 0);
  const int32_t mode1 = 1, zero = 0, full = 1000;
  ASSERT_EQ(VelmoraCncSendCmd(h, 7, &mode1, 0), 0);
  ASSERT_EQ(VelmoraCncSendCmd(h, 4, &zero, 0), 0);  // feed hold by time scaling
  ASSERT_EQ(start(), 0);
  int held = 0;
  // Twenty calls suffice for more than ten held samples, since the blocks ahead of the move take
  // up only the first few.
  for (int calls = 0; calls < 20; ++calls) {
    const Sample x = step(1000000);  // a distance that a held motion never covers
    ASSERT_EQ(x.result, 1);
    if (x.type == 6) {
      EXPECT_EQ(x.joint[0], 0.0);
      ++held;
    }
  }
  EXPECT_GT(held, 10) << "every call returns while the motion is held";
  // Releasing the hold must carry the same run on to its end; no new start request is given.
  ASSERT_EQ(VelmoraCncSendCmd(h, 4, &full, 0), 0);
  const auto rest = run_all(1000000);
  EXPECT_EQ(rest.back().result, 0);
  EXPECT_EQ(rest.back().joint[0], 10000.0);
}

TEST_F(RunFixture, PendingBlocksThatFailTheirReport) {
  struct Case {
    uint32_t code;
    std::vector<int32_t> args;
    int error;                // result of the step, in the error record when recorded
    std::vector<int> record;  // error record expected (empty: nothing recorded)
  };
  const std::vector<Case> cases = {
      {67, {512, 2500}, -20, {-20, 512, 2500, 0, 0, 0}},  // a number without a device parameter
      {68, {8}, -21, {-21, 4, 8, 0, 0, 0}},               // A is not configured: the line and the axes asked for
      {71, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -23, {-23, 4, 0, 0, 0, 0}},  // an unknown model
  };
  for (const Case& c : cases) {
    // Each case gets a new handle, so the error and the pending block of the case before cannot
    // influence it. Clearing h lets commit() set up another one.
    if (h) VelmoraCncFreeHandle(h);
    h = nullptr;
    commit();
    Stream s;
    s.init();
    s.w.push_back(4u << 8 | c.code);
    s.w.push_back(77);
    for (int32_t a : c.args) s.w.push_back(static_cast<uint32_t>(a));
    s.end();
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(start(), 0);
    const auto samples = run_all();
    EXPECT_EQ(samples.back().result, -1) << c.code;
    // The step that fails its report does not consume the block.
    EXPECT_EQ(run()->conv.pending.type != 0, true) << "the pending block stays";
    const auto rec = error_record();
    if (c.record.empty())
      EXPECT_EQ(rec[0], 0) << c.code;
    else
      EXPECT_EQ(std::vector<int>(rec.begin(), rec.begin() + 6), c.record) << c.code;
  }
}

TEST_F(RunFixture, ToolLengthOffsetMovesTheToolTipAwayFromTheJoints) {
  commit();
  Stream s;
  // The offset argument is in tenths of a micrometre, so 100000 makes the 10000 um seen in
  // tool_offsets and in the joint target.
  s.init().feed(1000).cmd(27, {0, 0, 100000}, 2).line(1, 0, 5, 3).end();
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  EXPECT_EQ(samples.back().joint[2], 5000.0 + 10000.0) << "targets carry the offset";
  EXPECT_EQ(samples.back().tcp[2], 5000.0) << "the tool tip does not";
  EXPECT_EQ(run()->sample.tool_offset_active, 1);
  EXPECT_EQ(run()->sample.tool_offsets[2], 10000);
}

TEST_F(RunFixture, StreamWithNothingToRunEndsAtOnce) {
  commit();
  const Stream empty;
  Stream fillers, end_only, other_end;
  fillers.w = {0, 0, 0};
  end_only.end();
  other_end.cmd(51, {});
  struct Case {
    const Stream* stream;
    // The result of the last step comes first, then the code expected both from the load and in
    // the error record.
    int result;
    int code;
  } cases[] = {{&empty, -1, -12}, {&fillers, -1, -12}, {&end_only, 0, 0}, {&other_end, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(load(*c.stream), c.code);
    // The return value is ignored because two of the loads have failed by then; what counts is how
    // the steps end.
    start();
    const auto samples = run_all(0, 1000);
    EXPECT_EQ(samples.back().result, c.result) << "after " << samples.size() << " steps";
    EXPECT_LT(samples.size(), 10u) << "the run ends at once";
    EXPECT_EQ(error_record()[0], c.code);
  }
}
