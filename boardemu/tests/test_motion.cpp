// The board executes transferred programs: motion along the path on both backends, pause,
// continue and stop, runtime data, operator requests, interpolator errors, machine time.
#include "emu_fixture.h"

#include <chrono>

using namespace bemutest;

namespace {

class Motion : public JobTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    start([](bemu::Options& o) {
      o.homed = true;
      o.timeStep = true;
      o.motion = GetParam();
    });
  }
};

// A square corner: a traverse to X 10, then a feed along Y to 20 mm.
Program corner() {
  Program p;
  p.traverse(10, 0, 0).feed(1200).feedTo(10, 20, 0).end();
  return p;
}

TEST_P(Motion, ProgramMovesAlongItsPathAndEndsAtTheProgrammedPoint) {
  Program p = corner();
  startJob(p.words);
  EXPECT_EQ(call({{"cmd", "status"}})["executor"]["backend"], GetParam());
  serve();
  // During the feed X stays at 10 mm and Y grows; block A reports every sample's position.
  int32_t lastY = -1, topFeed = 0, topVelocity = 0;
  bool seenFeed = false;
  ASSERT_TRUE(stepUntil(
      [&] {
        auto j = joints();
        if (j[1] > 0 && j[1] < 20000) {
          seenFeed = true;
          EXPECT_NEAR(j[0], 10000, 2) << "X leaves the corner";
          // Without a tool offset and with the trivial kinematics the tool tip is where the joints are.
          auto tcp = board.readArray("INTFMON.MonitorO", 1, 3);
          EXPECT_TRUE(tcp.has_value());
          for (int a = 0; tcp && a < 3; ++a) EXPECT_NEAR((*tcp)[a], j[a], 1) << "TCPPosition of axis " << a;
          EXPECT_GE(j[1], lastY) << "Y goes back";
          lastY = j[1];
          EXPECT_EQ(monitorWord(41), Program::lineOf(3)) << "GCodeLine of the feed";
          topFeed = std::max(topFeed, static_cast<int32_t>(monitorWord(36)));
          topVelocity = std::max(topVelocity, static_cast<int32_t>(monitorWord(24)));
          EXPECT_EQ(monitorWord(18), 20000u) << "Target Y: the end of the move in progress";
          EXPECT_EQ(monitorWord(50 + 10), 1200u) << "FeedProgrammed in block B";
        }
        return jobExec() == 3;
      },
      10000));
  EXPECT_TRUE(seenFeed);
  EXPECT_NEAR(topFeed, 1200, 12) << "FeedTarget reaches the programmed feed, mm/min";
  EXPECT_NEAR(topVelocity, 1200, 12) << "Velocity Y in units per minute";
  auto j = joints();
  EXPECT_EQ(j[0], 10000);
  EXPECT_EQ(j[1], 20000);
  EXPECT_EQ(j[2], 0);
  EXPECT_EQ(state(), 3) << "smIdle";
  EXPECT_TRUE(monitorWord(10) & (1u << 17)) << "ProgramExecutionEndedSuccesfully";
  EXPECT_EQ(board.readArray("INTFMON.LastStopPosition", 1, 3), (std::vector<double>{10000, 20000, 0}));
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 4);
}

TEST_P(Motion, PauseBringsThePathToRestAndContinueResumes) {
  Program p;
  p.feed(600).feedTo(0, 50, 0).end();
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return joints()[1] > 5000; }, 5000));
  ASSERT_TRUE(board.writeInt("INTFMON.PauseJob", 1));
  ASSERT_TRUE(stepUntil([&] { return state() == 7; }, 2000)) << "smPause once at rest";
  EXPECT_TRUE(monitorWord(46) & (1u << 4)) << "JobCanContinue";
  auto rest = joints();
  step(500);
  EXPECT_EQ(joints(), rest) << "at rest while paused";
  EXPECT_EQ(monitorWord(23), 0u) << "Y velocity 0";
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  EXPECT_EQ(state(), 6);
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 10000));
  EXPECT_EQ(joints()[1], 50000);
}

TEST_P(Motion, StopKeepsTheLineAndTheStopPosition) {
  Program p;
  p.feed(600).feedTo(0, 50, 0).end();
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return joints()[1] > 10000; }, 5000));
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 2; }, 2000));
  auto j = joints();
  EXPECT_GT(j[1], 10000);
  EXPECT_LT(j[1], 50000);
  EXPECT_EQ(board.readArray("INTFMON.LastStopPosition", 1, 3), (std::vector<double>{0, static_cast<double>(j[1]), 0}));
  EXPECT_EQ(monitorWord(41), Program::lineOf(2)) << "the line of the move that was running";
  EXPECT_EQ(monitorWord(42), Program::lineOf(2) * 32 + 1) << "its canon id";
  EXPECT_EQ(state(), 3);
  step(200);
  EXPECT_EQ(joints(), j) << "the path is at rest";
}

INSTANTIATE_TEST_SUITE_P(Backends, Motion, ::testing::Values("simple", "kernel"));

}  // namespace
