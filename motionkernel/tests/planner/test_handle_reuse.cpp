// One interpolator handle runs stream after stream: a load starts a new run whatever the earlier
// run left behind (its regular end, a program end that keeps the modal state, a stop, a failure),
// with or without a new start position before it.
#include <string>

#include "run_fixture.h"

namespace {

constexpr uint32_t kProgramEnd = 45;
constexpr uint32_t kProgramEndNoReset = 64;

enum class FirstRun { Ends, EndsWithoutReset, Stopped, Failed };
enum class Restart { None, WhereItEnded, Elsewhere };

const char* name(FirstRun f) {
  switch (f) {
    case FirstRun::Ends: return "first run ends";
    case FirstRun::EndsWithoutReset: return "first run ends without reset";
    case FirstRun::Stopped: return "first run stopped";
    case FirstRun::Failed: return "first run failed in its motion";
  }
  return "";
}

const char* name(Restart r) {
  switch (r) {
    case Restart::None: return "no new start position";
    case Restart::WhereItEnded: return "start position where it ended";
    case Restart::Elsewhere: return "start position elsewhere";
  }
  return "";
}

}  // namespace

TEST_F(RunFixture, SecondStreamRunsFromItsStartToItsOwnEnd) {
  for (FirstRun first : {FirstRun::Ends, FirstRun::EndsWithoutReset, FirstRun::Stopped, FirstRun::Failed}) {
    for (Restart restart : {Restart::None, Restart::WhereItEnded, Restart::Elsewhere}) {
      SCOPED_TRACE(std::string(name(first)) + ", " + name(restart));
      if (h) VelmoraCncFreeHandle(h);
      h = nullptr;
      // A buffer smaller than the failing stream, so that its end is read while the motion runs.
      commit(120);
      Stream one;
      one.init().feed(3000);
      switch (first) {
        case FirstRun::Ends: one.line(10, 0).cmd(kProgramEnd, {}); break;
        case FirstRun::EndsWithoutReset: one.line(10, 0).cmd(kProgramEndNoReset, {}); break;
        case FirstRun::Stopped: one.line(50, 0).cmd(kProgramEnd, {}); break;
        case FirstRun::Failed:
          for (int i = 1; i <= 300; ++i) one.line(i * 0.2, 0);  // no program end
          break;
      }
      ASSERT_EQ(load(one), 0);
      ASSERT_EQ(start(), 0);
      std::vector<Sample> ran;
      if (first == FirstRun::Stopped) {
        do ran.push_back(step());
        while (ran.back().result == 1 && ran.back().joint[0] < 10000 && ran.size() < 10000);
        ASSERT_EQ(VelmoraCncSendCmd(h, 2, nullptr, 0), 0);
        do ran.push_back(step());
        while (ran.back().result == 1 && ran.size() < 20000);
      } else {
        ran = run_all();
      }
      ASSERT_EQ(ran.back().result, first == FirstRun::Failed ? -1 : 0);
      if (first == FirstRun::Failed) {
        ASSERT_GT(ran.back().joint[0], 0.0) << "the run fails in its motion";
      }

      double from[6] = {};
      for (int k = 0; k < 6; ++k) from[k] = ran.back().joint[k];
      if (restart == Restart::Elsewhere) {
        from[0] = 2000;
        from[1] = -3000;
      }
      if (restart != Restart::None) {
        ASSERT_EQ(VelmoraCncSetInitialPosition(h, from), 0);
        if (first == FirstRun::Failed) {
          EXPECT_EQ(error_record()[0], VELMORA_CNC_INTERP_BAD_STREAM) << "the failure stays readable";
        }
      }
      Stream two;
      two.init().feed(1500).line(20, 5).cmd(kProgramEndNoReset, {});
      ASSERT_EQ(load(two), 0);
      ASSERT_EQ(start(), 0);
      const auto samples = run_all();
      ASSERT_EQ(samples.back().result, 0) << "the second run ends";
      EXPECT_EQ(samples.front().joint[0], from[0]);
      EXPECT_EQ(samples.front().joint[1], from[1]);
      int moving = 0;
      for (const auto& x : samples) moving += x.type == 6;
      EXPECT_GT(moving, 10) << "the second stream's move is sampled";
      EXPECT_EQ(samples.back().joint[0], 20000.0);
      EXPECT_EQ(samples.back().joint[1], 5000.0);
    }
  }
}

// A run that its caller leaves in the middle of its motion still runs: a new start position is
// refused, and the next load resets the run.
TEST_F(RunFixture, RunLeftInItsMotionIsResetByTheNextLoad) {
  commit();
  Stream one;
  one.init().feed(3000).line(50, 0).end();
  ASSERT_EQ(load(one), 0);
  ASSERT_EQ(start(), 0);
  Sample x{};
  for (int i = 0; i < 1000 && !(x.type == 6 && x.joint[0] > 10000); ++i) x = step();
  ASSERT_EQ(x.result, 1);
  const double from[6] = {1000, 2000, 0, 0, 0, 0};
  EXPECT_EQ(VelmoraCncSetInitialPosition(h, from), VELMORA_CNC_INTERP_POSITION_WHILE_RUNNING);
  Stream two;
  two.init().feed(1500).line(20, 5).end();
  ASSERT_EQ(load(two), 0);
  ASSERT_EQ(start(), 0);
  const auto samples = run_all();
  ASSERT_EQ(samples.back().result, 0);
  EXPECT_EQ(samples.front().joint[0], x.joint[0]) << "the new run starts where the motion was left";
  EXPECT_EQ(samples.back().joint[0], 20000.0);
  EXPECT_EQ(samples.back().joint[1], 5000.0);
  EXPECT_EQ(VelmoraCncSetInitialPosition(h, from), 0);
}
