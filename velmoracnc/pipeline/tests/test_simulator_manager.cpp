// Simulation samples and their playback, on a manual clock: the tests call the timer's handler themselves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PipelineTestSupport.h"
#include "vxCNCSimulatorManager.h"
#include "vxTimeUtils.h"

namespace {

// Records every index the update events report.
class TRecorder {
 public:
  void Update(void*, int64_t Index) { Indexes.push_back(Index); }
  void Positions(void*, const TCNCSimulatorAxesInfo& Info) { Lines.push_back(Info.Line); }
  std::vector<int64_t> Indexes;
  std::vector<int32_t> Lines;
};

class SimulatorTest : public ::testing::Test {
 protected:
  SimulatorTest() : FInstalled(Manager), FClock(1000), FScopedClock(FClock) {
    PipelineTestApp();
    Sim.OnSimulatorUpdate = TCNCSimulatorUpdateEvent(&Recorder, &TRecorder::Update);
  }

  // Samples of the given lines, one per entry, with TCP X = index.
  void Fill(const std::vector<int32_t>& Lines) {
    // Clearing between AddBegin and AddEnd makes each fill replace the samples of the one before.
    Sim.AddBegin();
    Sim.Clear();
    for (size_t i = 0; i < Lines.size(); ++i)
      ASSERT_TRUE(Sim.Add(Lines[i], 1, 0, 0, 0, 0, {}, {}, {}, {}, {static_cast<double>(i), 0, 0}, 0, 100));
    Sim.AddEnd();
  }
  // The clock moves before the handler runs, because the handler plays whatever time has passed
  // since it last looked. At 4 ms per sample, Tick(40) is worth ten samples, and one Tick(1000)
  // acts like a very late timer event.
  void Tick(int64_t Ms) {
    FClock.AdvanceMs(Ms);
    Sim.UpdateTimerTimer();
  }

  // The order of these members matters: the manager and the clock are built before the objects
  // that install them, and both are in place before the simulator. Destruction runs the other way
  // round.
  TFakeCNCManager Manager;
  TScopedCNCManager FInstalled;
  TManualClock FClock;
  TScopedClock FScopedClock;
  TCNCSimulatorManager Sim;
  TRecorder Recorder;
};

}  // namespace

TEST_F(SimulatorTest, SampleFieldsTruncateOrRoundHalfToEven) {
  Sim.AddBegin();
  // Positions, offsets and TCP coordinates are cut towards zero (-1.7 gives -1, 7.99 gives 7).
  // Velocities and accelerations round halves to the even neighbour: 2.5 gives 2, 3.5 gives 4, 1.5
  // gives 2.
  TCNCAxesData pos{-1.7, 2.9, 0, 0, 0, 0}, vel{2.5, 3.5, -2.5, 0, 0, 0}, acc{0.5, 1.5, 0, 0, 0, 0};
  ASSERT_TRUE(Sim.Add(4, 2, 10, 20, 30, 54, pos, {1.9, 0, 0, 0, 0, 0}, vel, acc, {-0.5, 7.99, 3}, 600, 1200.5));
  ASSERT_TRUE(Sim.Add(4, 2, 0, 0, 0, 0, {}, {}, {}, {}, {}, 660, -1));
  Sim.AddEnd();
  const TCNCSimulatorAxesInfo a = Sim.GetAxesInfoFromIndex(0);
  EXPECT_EQ(a.JointPositionX, -1);
  EXPECT_EQ(a.JointPositionY, 2);
  EXPECT_EQ(a.JointOffsetX, 1);
  EXPECT_EQ(a.JointVelocityX, 2);
  EXPECT_EQ(a.JointVelocityY, 4);
  EXPECT_EQ(a.JointVelocityZ, -2);
  EXPECT_EQ(a.JointsAccelerationX, 0);
  EXPECT_EQ(a.JointsAccelerationY, 2);
  EXPECT_EQ(a.TCPPositionX, 0);
  EXPECT_EQ(a.TCPPositionY, 7);
  EXPECT_EQ(a.TCPAcceleration, 0);  // the first sample of a series
  EXPECT_EQ(a.ProgrammedFeed, 1200);
  EXPECT_EQ(a.OriginId, 54);
  const TCNCSimulatorAxesInfo b = Sim.GetAxesInfoFromIndex(1);
  // The field holds thousandths: 60 mm/min is 1 mm/s, divided by 0.004 s is 250, times 1000 is
  // 250000.
  EXPECT_EQ(b.TCPAcceleration, 250000);  // 600 -> 660 mm/min in 4 ms: 250 mm/s^2
  EXPECT_EQ(b.ProgrammedFeed, -1);
  // An index outside the samples, on either side, gives a default sample instead of failing.
  EXPECT_EQ(Sim.GetAxesInfoFromIndex(2), TCNCSimulatorAxesInfo{});
  EXPECT_EQ(Sim.GetAxesInfoFromIndex(-1), TCNCSimulatorAxesInfo{});
  // Two samples of 36 four-byte fields make 288 bytes; a field added to the sample changes this
  // number.
  EXPECT_EQ(Sim.Size(), 2 * 36 * 4);
}

TEST_F(SimulatorTest, DisabledSimulationRefusesSamples) {
  // The two reasons are kept apart. While both are set the option is the one reported, and the
  // compiler's shows again once the option is lifted.
  Sim.SetDisabledByCompilator(true);
  Sim.SetDisabledByOption(true);
  EXPECT_FALSE(Sim.Add(1, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, 0, 0));
  EXPECT_EQ(Sim.DataStatus(), cses_DisabledByOption);
  Sim.SetDisabledByOption(false);
  EXPECT_EQ(Sim.DataStatus(), cses_DisabledByCompiler);
  Sim.Clear();  // clears the compiler's reason, keeps the option
  EXPECT_EQ(Sim.DataStatus(), cses_Empty);
  Fill({1});
  EXPECT_EQ(Sim.DataStatus(), cses_HasData);
}

TEST_F(SimulatorTest, LineInfoAndCurrentTime) {
  EXPECT_FALSE(Sim.HasLineSimlationInfo(0));
  Fill({0, 5, 5, 7, 7, 7});
  EXPECT_TRUE(Sim.HasLineSimlationInfo(5));
  EXPECT_TRUE(Sim.HasLineSimlationInfo(7));
  EXPECT_FALSE(Sim.HasLineSimlationInfo(6));
  EXPECT_FALSE(Sim.HasLineSimlationInfo(-1));
  EXPECT_FALSE(Sim.HasLineSimlationInfo(8));

  Sim.SetCurrentTime(7);  // 7 ms at 4 ms per sample: sample 1
  EXPECT_EQ(Sim.DataIndex(), 1);
  EXPECT_EQ(Sim.State(), csst_Pause);
  Sim.SetCurrentTime(4 * 5);
  EXPECT_EQ(Sim.CurrentTime(), 20u);
  Sim.SetCurrentTime(4 * 6);  // past the last sample: ignored
  Sim.SetCurrentTime(4 * 5);  // the current position: ignored
  // Four calls but two events: an ignored position must not fire an update.
  EXPECT_EQ(Recorder.Indexes, (std::vector<int64_t>{1, 5}));
  Sim.SetCurrentTime(0);
  // Going to time 0 means idle, whereas other positions leave the playback paused.
  EXPECT_EQ(Sim.State(), csst_Idle);
  EXPECT_EQ(Recorder.Indexes.back(), 0);
}

TEST_F(SimulatorTest, PlainRunFiresEverySampleAndEndsIdle) {
  Fill(std::vector<int32_t>(25, 1));
  Sim.ProgramStart();
  EXPECT_TRUE(Sim.UpdateTimerEnabled());
  EXPECT_EQ(Sim.UpdateTimerInterval(), 40);
  Tick(40);                                 // ten samples
  EXPECT_EQ(Recorder.Indexes.size(), 11u);  // sample 0 and samples 1..10
  // The 25 samples last 100 ms, so this tick runs past the end. The return to sample 0 fires no
  // event, which is why the record holds exactly 0 to 24.
  Tick(1000);
  EXPECT_EQ(Sim.State(), csst_Idle);
  EXPECT_EQ(Sim.DataIndex(), 0);
  EXPECT_FALSE(Sim.UpdateTimerEnabled());
  ASSERT_EQ(Recorder.Indexes.size(), 25u);
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(Recorder.Indexes[i], static_cast<int64_t>(i));
}

TEST_F(SimulatorTest, SpeedTrackScalesThePlayback) {
  Fill(std::vector<int32_t>(1000, 1));
  // Values beyond 100 either way are ignored, not clamped; clamping would leave -100 here.
  Sim.SetSpeedTrack(101);
  Sim.SetSpeedTrack(-101);
  EXPECT_EQ(Sim.SpeedTrack(), 0);
  Sim.SetSpeedTrack(100);
  EXPECT_DOUBLE_EQ(Sim.SpeedFactor(), 11.0);
  Sim.ProgramStart();
  Tick(40);
  // 40 ms at factor 11 is 440 ms of program time, which is 110 samples.
  EXPECT_EQ(Sim.DataIndex(), 110);
  Sim.SetSpeedTrack(-100);
  EXPECT_DOUBLE_EQ(Sim.SpeedFactor(), 1.0 / 11.0);
  // The new speed counts from the change on: 440 ms / 11 is 40 ms, ten samples on top of the 110
  // already played.
  Tick(440);  // eleven times slower: ten samples more
  EXPECT_EQ(Sim.DataIndex(), 120);
}

// Time spent in a pause is not played back: the continue takes up from the paused sample.
TEST_F(SimulatorTest, ContinueAfterALongPauseGoesOnFromThePausedSample) {
  Fill(std::vector<int32_t>(100, 1));
  Sim.ProgramStart();
  Tick(40);
  ASSERT_EQ(Sim.DataIndex(), 10);
  Sim.ProgramPause();
  Tick(200);  // fifty samples' time in the pause
  EXPECT_EQ(Sim.DataIndex(), 10);
  const size_t fired = Recorder.Indexes.size();
  Sim.ProgramContinue();
  Tick(40);
  // If the pause counted as playing time, 280 ms would have passed and the index would be 70.
  EXPECT_EQ(Sim.DataIndex(), 20);
  ASSERT_EQ(Recorder.Indexes.size(), fired + 10);
  EXPECT_EQ(Recorder.Indexes[fired], 11) << "every sample after the paused one, none skipped";
}

TEST_F(SimulatorTest, PlaybackClockSurvivesTheTickCounterWrap) {
  // The 32-bit millisecond counter wraps 11 ms into the coming tick, and the elapsed time must
  // still come out as 40 ms.
  FClock.SetMs(0xFFFFFFFFll - 10);
  Fill(std::vector<int32_t>(100, 1));
  Sim.ProgramStart();
  Tick(40);
  EXPECT_EQ(Sim.DataIndex(), 10);
}

TEST_F(SimulatorTest, StepForwardFiresUpToTheNextLineAndPauses) {
  Fill({1, 1, 1, 2, 2, 3, 3});
  Sim.ProgramStepForward();
  EXPECT_EQ(Sim.State(), csst_Run);
  Tick(1000);
  EXPECT_EQ(Sim.State(), csst_Pause);
  EXPECT_EQ(Sim.DataIndex(), 3);
  EXPECT_EQ(Recorder.Indexes, (std::vector<int64_t>{0, 1, 2, 3}));
  Sim.ProgramStepForward();
  Tick(1000);
  EXPECT_EQ(Sim.DataIndex(), 5);
  // In the last line the step runs to the last sample and stops.
  Sim.ProgramStepForward();
  Tick(1000);
  EXPECT_EQ(Sim.State(), csst_Idle);
  EXPECT_EQ(Sim.DataIndex(), 0);
}

TEST_F(SimulatorTest, StepBackwardPausesOnThePreviousLineOrStops) {
  Fill({1, 1, 1, 2, 2, 3, 3, 4});
  Sim.SetCurrentTime(4 * 6);  // line 3
  Sim.ProgramStepBackward();
  Tick(1000);
  EXPECT_EQ(Sim.State(), csst_Pause);
  EXPECT_EQ(Sim.DataIndex(), 3);  // first sample of line 2
  // Reaching sample 0 backwards ends the playback, so the state becomes idle and not paused.
  Sim.ProgramStepBackward();      // line 1 starts at sample 0
  Tick(1000);
  EXPECT_EQ(Sim.State(), csst_Idle);
  EXPECT_EQ(Sim.DataIndex(), 0);

  EXPECT_EQ(Sim.GetPrevLineStartIndex(7), 5);
  // The first line has no line before it, so the given index comes back unchanged.
  EXPECT_EQ(Sim.GetPrevLineStartIndex(1), 1);
  EXPECT_EQ(Sim.GetNextLineStartIndex(0), 3);
  EXPECT_EQ(Sim.GetNextLineStartIndex(6), 7);
  // From the last line the result is the sample count, one past the last index; an index already
  // there gives -1.
  EXPECT_EQ(Sim.GetNextLineStartIndex(7), 8);
  EXPECT_EQ(Sim.GetNextLineStartIndex(8), -1);
}

TEST_F(SimulatorTest, StepBackwardAtTheFirstSampleRunsInPlace) {
  Fill({1, 2, 3});
  Sim.ProgramPlaceAndPauseToLine(1);  // paused at index 0
  ASSERT_EQ(Sim.State(), csst_Pause);
  // There is no earlier sample to reach, so ticks do not end this step and the state stays at run
  // until ProgramStop.
  Sim.ProgramStepBackward();
  EXPECT_EQ(Sim.State(), csst_Run);
  Tick(1000);
  EXPECT_EQ(Sim.State(), csst_Run);
  EXPECT_EQ(Sim.DataIndex(), 0);
  Sim.ProgramStop();
  // From sample 1 the step reaches the start and stops.
  Sim.SetCurrentTime(4);
  Sim.ProgramStepBackward();
  Tick(1000);
  EXPECT_EQ(Sim.State(), csst_Idle);
}

TEST_F(SimulatorTest, PlaceAndPauseFiresEverySampleOfTheLine) {
  std::vector<int32_t> lines(10, 1);
  lines.insert(lines.end(), 50, 2);
  lines.push_back(3);
  Fill(lines);
  Sim.OnSimulatorUpdatePositions = TCNCSimulatorUpdatePositionsEvent(&Recorder, &TRecorder::Positions);
  Sim.ProgramPlaceAndPauseToLine(2);
  EXPECT_EQ(Recorder.Indexes.size(), 50u);
  EXPECT_EQ(Recorder.Lines, std::vector<int32_t>(50, 2));
  EXPECT_EQ(Sim.DataIndex(), 59);
  EXPECT_EQ(Sim.State(), csst_Pause);
  // A line without samples leaves the position as it is.
  Sim.ProgramPlaceAndPauseToLine(99);
  EXPECT_EQ(Sim.DataIndex(), 59);
}

TEST_F(SimulatorTest, CommandsOnlyInTheirStates) {
  Fill({1, 2});
  EXPECT_TRUE(Sim.CanProgramStart());
  EXPECT_FALSE(Sim.CanProgramPause());
  // A command that does not fit the state is ignored: neither a pause nor a continue moves an idle
  // simulator.
  Sim.ProgramPause();
  Sim.ProgramContinue();
  EXPECT_EQ(Sim.State(), csst_Idle);
  Sim.ProgramStart();
  EXPECT_TRUE(Sim.CanProgramPause());
  EXPECT_TRUE(Sim.CanProgramStop());
  Sim.ProgramStart();
  Sim.ProgramPause();
  EXPECT_EQ(Sim.State(), csst_Pause);
  EXPECT_FALSE(Sim.UpdateTimerEnabled());
  Sim.ProgramContinue();
  EXPECT_EQ(Sim.State(), csst_Run);
  Sim.ProgramStop();
  EXPECT_EQ(Sim.State(), csst_Idle);
}

TEST_F(SimulatorTest, ClearOnAnotherThreadHandsTheTimerStopToTheMainThread) {
  Fill(std::vector<int32_t>(100, 1));
  Sim.ProgramStart();
  ASSERT_TRUE(Sim.UpdateTimerEnabled());
  std::thread filler([this] {
    Sim.AddBegin();
    Sim.Clear();
    for (int i = 0; i < 5; ++i) Sim.Add(1, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, 0, 0);
    Sim.AddEnd();
  });
  filler.join();
  // The state changes at once on the filling thread, but a Qt timer may be stopped only on its own
  // thread, so the stop is queued and the timer still counts as enabled until the events are
  // delivered.
  EXPECT_EQ(Sim.State(), csst_Idle);
  // A tick before the hand-over ran plays nothing.
  Tick(1000);
  EXPECT_EQ(Sim.DataIndex(), 0);
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(Sim.UpdateTimerEnabled());
  EXPECT_EQ(Sim.PlotDataCount(), 5);
}

TEST_F(SimulatorTest, ReaderDuringAFillSeesOnlyWholeSamples) {
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const int64_t n = Sim.PlotDataCount();
      // The newest 50 samples are read, as those lie closest to where the other thread is writing.
      for (int64_t i = std::max<int64_t>(0, n - 50); i < n; ++i) {
        const TCNCSimulatorAxesInfo s = Sim.PlotData(i);
        // Every field of a sample was written with the same value.
        if (s.Line != s.TCPPositionX || s.Line != s.JointPositionC || s.Line != s.ProgrammedFeed) ++torn;
      }
    }
  });
  Sim.AddBegin();
  Sim.Clear();
  for (int i = 1; i <= 200000; ++i) {
    const double v = i;
    Sim.Add(i, 0, 0, 0, 0, 0, {v, v, v, v, v, v}, {}, {}, {}, {v, v, v}, 0, v);
  }
  Sim.AddEnd();
  // The reader loops until this flag is set, so it must come before the join. Torn samples are
  // counted in the thread and checked after it has ended.
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(Sim.PlotDataCount(), 200000);
}
