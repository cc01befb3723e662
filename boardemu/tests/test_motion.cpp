// The board executes transferred programs: motion along the path on both backends, pause,
// continue and stop, runtime data, operator requests, interpolator errors, machine time.
#include "emu_fixture.h"

#include <chrono>
#include <set>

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
  // The lift at a pause: Z rises by `distance` thousandths at `percent` of its MaxVelocity.
  void setLift(int32_t distance, int32_t percent) {
    setting("WithdrawModeAtStop", 1);
    setting("WithdrawDistanceAtStop", distance);
    setting("WithdrawVelocityAtStop", percent);
  }
  // A 50 mm feed along Y, paused once it has gone 5 mm.
  void startFeedAndPause() {
    Program p;
    p.feed(600).feedTo(0, 50, 0).end();
    startJob(p.words);
    serve();
    ASSERT_TRUE(stepUntil([&] { return joints()[1] > 5000; }, 5000));
    ASSERT_TRUE(board.writeInt("INTFMON.PauseJob", 1));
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
  startFeedAndPause();
  ASSERT_TRUE(stepUntil([&] { return state() == kStatePause; }, 2000)) << "smPause once at rest";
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

// The line reported is the one of the move being executed, before and after a pause: a continue must not report the
// lines the planner has read ahead.
TEST_P(Motion, TheReportedLineStaysOnTheMoveInProgressAcrossAPause) {
  Program p;
  // Blocks the board carries out at rest come after the feeds: a continue must not carry them out early.
  p.feed(1200).feedTo(40, 0, 0).feedTo(40, 40, 0).cmd(38).feedTo(0, 40, 0).feed(600).feedTo(0, 0, 0).cmd(20).end();
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return joints()[0] > 10000; }, 10000));
  EXPECT_EQ(monitorWord(41), Program::lineOf(2));
  ASSERT_TRUE(board.writeInt("INTFMON.PauseJob", 1));
  ASSERT_TRUE(stepUntil([&] { return state() == kStatePause; }, 5000));
  EXPECT_EQ(monitorWord(41), Program::lineOf(2)) << "paused on the first feed";
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  std::set<uint32_t> lines;
  ASSERT_TRUE(stepUntil(
      [&] {
        if (joints()[0] < 39000) lines.insert(monitorWord(41));
        return joints()[0] >= 39000;
      },
      10000, 4));
  EXPECT_EQ(lines, std::set<uint32_t>{Program::lineOf(2)}) << "lines reported while the first feed goes on";
  EXPECT_FALSE(monitorWord(44) & (1u << 31)) << "mist is not on yet";
  ASSERT_TRUE(stepUntil([&] { return joints()[1] > 10000; }, 10000));
  EXPECT_EQ(monitorWord(41), Program::lineOf(3)) << "the second feed";
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 20000));
  EXPECT_EQ(joints()[0], 0);
  EXPECT_EQ(joints()[1], 0);
}

// A stop written right after a continue, before the board has moved again, ends the job at rest.
TEST_P(Motion, AStopRightAfterAContinueEndsTheJob) {
  startFeedAndPause();
  ASSERT_TRUE(stepUntil([&] { return state() == kStatePause; }, 2000));
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 2; }, 5000)) << "the job is aborted";
  auto j = joints();
  step(500);
  EXPECT_EQ(joints(), j) << "at rest after the stop";
  EXPECT_LT(j[1], 50000);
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

// With the lift at a pause set, the path first comes to rest, then Z rises by the withdraw
// distance (never past a homed Z's soft limit) in smRetract, then the board shows smPause; a
// continue brings Z back down to the held point before the path goes on.
TEST_P(Motion, PauseWithTheLiftSetRaisesZAndContinueComesBackToTheHeldPoint) {
  struct Case {
    int32_t maxLimit, lift;  // ZMaxLimit and the expected Z of the lifted pause, thousandths
  } cases[] = {{1000000, 5000}, {2000, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ZMaxLimit " + std::to_string(c.maxLimit));
    setLift(5000, 50);  // 5 mm at half of Z's MaxVelocity
    setting("ZMaxLimit", c.maxLimit);
    startFeedAndPause();
    // The path comes to rest in smRun with Z where it was.
    ASSERT_TRUE(stepUntil(
        [&] {
          if (state() == kStateRun) {
            EXPECT_EQ(joints()[2], 0) << "Z waits for the path to rest";
          }
          return state() == kStateRetract;
        },
        2000, 4));
    const int32_t heldY = joints()[1];
    EXPECT_FALSE(monitorWord(46) & (1u << 4)) << "no JobCanContinue while Z rises";
    ASSERT_TRUE(board.writeInt("INTFMON.PauseJob", 1));   // already pausing: ignored
    ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));  // not paused yet: refused
    ASSERT_TRUE(stepUntil(
        [&] {
          auto j = joints();
          EXPECT_EQ(j[1], heldY) << "the path stays at rest";
          EXPECT_GE(j[2], 0);
          EXPECT_LE(j[2], c.lift);
          return state() == kStatePause;
        },
        2000, 4));
    EXPECT_EQ(joints()[2], c.lift);
    EXPECT_EQ(monitorWord(25), 0u) << "Z velocity 0 at the pause";
    EXPECT_TRUE(monitorWord(46) & (1u << 4)) << "JobCanContinue";
    step(200);
    EXPECT_EQ(joints()[2], c.lift) << "at rest while paused";

    ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
    EXPECT_EQ(state(), kStateRun);
    bool down = false;
    ASSERT_TRUE(stepUntil(
        [&] {
          auto j = joints();
          if (!down) {
            down = j[2] == 0;
            if (!down) {
              EXPECT_EQ(j[1], heldY) << "the path waits until Z is back";
            }
          } else {
            EXPECT_EQ(j[2], 0) << "Z stays at the held point";
          }
          return jobExec() == 3;
        },
        10000));
    EXPECT_TRUE(down);
    EXPECT_EQ(joints(), (std::array<int32_t, 6>{0, 50000, 0, 0, 0, 0}));
    EXPECT_EQ(state(), kStateIdle);
  }
}

// A pause while Z goes back down brings it to rest and lifts it again to the same height; the
// next continue still returns to the point where the path was held.
TEST_P(Motion, PauseOnTheWayDownLiftsAgain) {
  setLift(20000, 20);
  startFeedAndPause();
  ASSERT_TRUE(stepUntil([&] { return state() == kStatePause; }, 10000));
  const auto held = joints();
  ASSERT_EQ(held[2], 20000);
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  ASSERT_TRUE(stepUntil([&] { return joints()[2] < 10000; }, 10000));
  ASSERT_TRUE(board.writeInt("INTFMON.PauseJob", 1));
  ASSERT_TRUE(stepUntil([&] { return state() == kStateRetract; }, 2000, 4)) << "at rest, then up again";
  ASSERT_TRUE(stepUntil([&] { return state() == kStatePause; }, 10000));
  EXPECT_EQ(joints(), held) << "the same lifted point";
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  ASSERT_TRUE(stepUntil(
      [&] {
        if (joints()[2] > 0) {
          EXPECT_EQ(joints()[1], held[1]) << "the path waits until Z is back";
        }
        return jobExec() == 3;
      },
      20000));
  EXPECT_EQ(joints(), (std::array<int32_t, 6>{0, 50000, 0, 0, 0, 0}));
}

// A stop while Z rises aborts the job with Z at rest where it stopped.
TEST_P(Motion, StopDuringTheLiftAbortsTheJob) {
  setLift(50000, 10);
  startFeedAndPause();
  ASSERT_TRUE(stepUntil([&] { return state() == kStateRetract && joints()[2] > 1000; }, 5000));
  ASSERT_TRUE(board.writeInt("INTFMON.StopJob", 1));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 2; }, 2000));
  EXPECT_EQ(state(), kStateIdle);
  auto j = joints();
  EXPECT_GT(j[2], 1000);
  EXPECT_LT(j[2], 50000) << "Z stopped on its way up";
  EXPECT_EQ(board.readArray("INTFMON.LastStopPosition", 3, 1), (std::vector<double>{static_cast<double>(j[2])}));
  step(200);
  EXPECT_EQ(joints(), j) << "at rest";
}

// An optional program stop pauses only while the optional-stop input mapped by the settings is
// active (its logic set: active low); otherwise the program goes on.
TEST_P(Motion, OptionalStopPausesOnlyWhileItsInputIsActive) {
  struct Case {
    int inputNum, logic, level;
    bool pauses;
  } cases[] = {{0, 0, 1, false}, {5, 0, 1, true}, {5, 0, 0, false}, {5, 1, 0, true}, {5, 1, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input " << c.inputNum << " logic " << c.logic << " level " << c.level);
    setting("OptionalStopInputNum", c.inputNum);
    setting("OptionalStopInputLogic", c.logic);
    ASSERT_TRUE(call({{"cmd", "input"}, {"digital", 5}, {"value", c.level}}).value("ok", false));
    Program p;
    p.feed(1200).feedTo(0, 5, 0).cmd(44).feedTo(0, 10, 0).end();
    startJob(p.words);
    serve();
    ASSERT_TRUE(stepUntil([&] { return state() == kStatePause || jobExec() == 3; }, 5000));
    if (c.pauses) {
      EXPECT_EQ(state(), kStatePause);
      EXPECT_EQ(joints()[1], 5000) << "at the optional stop";
      EXPECT_EQ(monitorWord(41), Program::lineOf(3)) << "GCodeLine of the optional stop";
      EXPECT_TRUE(monitorWord(46) & (1u << 4)) << "JobCanContinue";
      ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
      ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 5000));
    }
    EXPECT_EQ(jobExec(), 3);
    EXPECT_EQ(joints()[1], 10000);
  }
}

// The origin and tool offsets set before a program stop still hold after it: the segment that follows the stop is
// planned from the modal state the board tracked, not from a bare start. The end lands on a fraction of a thousandth,
// which the board reports truncated.
TEST_P(Motion, OffsetsHoldAcrossASegmentBoundaryAndJointPositionsAreTruncated) {
  Program p;
  p.cmd(3, {1, Program::mm(5), Program::mm(3), Program::mm(2), 0, 0, 0})  // origin X 5, Y 3, Z 2 mm
      .cmd(27, {0, 0, Program::mm(1.5)})                                  // tool length 1.5 mm
      .feed(1200)
      .feedTo(10, 0, 0)
      .cmd(43)  // program stop: the next segment starts here
      .feedTo(10.3456, 4.1111, 1)
      .end();
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return state() == kStatePause; }, 10000));
  EXPECT_EQ(joints()[0], 15000);
  EXPECT_EQ(joints()[1], 3000);
  EXPECT_EQ(joints()[2], 3500) << "program 0 + origin 2 + tool 1.5 mm";
  ASSERT_TRUE(board.writeInt("INTFMON.ResumeJob", 1));
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 10000));
  auto j = joints();
  EXPECT_EQ(j[0], 15345) << "15.3456 mm truncated, not rounded";
  EXPECT_EQ(j[1], 7111);
  EXPECT_EQ(j[2], 4500) << "the offsets of the first segment still apply";
  EXPECT_EQ(board.readArray("INTFMON.LastStopPosition", 1, 3), (std::vector<double>{15345, 7111, 4500}));
}

// A kinematics model that is not among the board's models fails the motion set-up: the start is refused instead of
// moving the joints as if the model were some other one.
TEST_P(Motion, AnUnknownKinematicsModelRefusesTheStart) {
  for (int model : {2, 99}) {
    SCOPED_TRACE(model);
    setting("KinematicsModel", model);
    ASSERT_TRUE(board.writeInt("INTFMON.StartJob", 1));
    EXPECT_EQ(board.readInt("IMED.SyncroState"), 0);
    EXPECT_EQ(state(), 3);
    auto jobs = records("job");
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.back()["event"], "start refused");
    EXPECT_NE(jobs.back()["why"].get<std::string>().find("kinematics model"), std::string::npos) << jobs.back();
  }
  setting("KinematicsModel", 0);
  Program p = corner();
  startJob(p.words);
  serve();
  ASSERT_TRUE(stepUntil([&] { return jobExec() == 3; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Backends, Motion, ::testing::Values("simple", "kernel"));

}  // namespace
