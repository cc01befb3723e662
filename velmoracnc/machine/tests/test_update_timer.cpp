// Time on the update timer and the board thread, moved by hand: the keep-alive counter every 500 ms (also across
// 2^32 ms), the job's execution time across the wrap of the 32-bit tick counter, and the board clock set on the second
// tick after the connection, held 500 ms and set again after 30 minutes.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <cstdint>
#include <memory>
#include <vector>

#include "ConnectedMachine.h"
#include "vxTimeUtils.h"

using namespace mmtest;

namespace {

constexpr int64_t kTwoPow32 = int64_t{1} << 32;

class UpdateTimer : public IdleConnectedMachine {
 protected:
  void TearDown() override {
    IdleConnectedMachine::TearDown();  // the board thread stops before the clock goes back
    ClockScope.reset();
  }
  void UseManualClock(int64_t StartMs) {
    Time.SetMs(StartMs);
    ClockScope = std::make_unique<TScopedClock>(Time);
  }
  // Waits until the board thread has finished two more refresh cycles (so its handler has seen the clock now).
  void BoardCycles() {
    const uint32_t start = M().TargetKyronAccess()->ValuesUpdateCounter();
    ASSERT_TRUE(PumpUntil([&]() { return M().TargetKyronAccess()->ValuesUpdateCounter() - start >= 2; }));
  }

  TManualClock Time;
  std::unique_ptr<TScopedClock> ClockScope;
};

TEST_F(UpdateTimer, KeepAliveEvery500MsAcrossTwoToThe32) {
  UseManualClock(kTwoPow32 - 1000);
  BoardCycles();
  // Steps of 50 ms from 1 s before 2^32 to 1.6 s after it: an increment once the deadline has passed.
  std::vector<int64_t> increments;
  int32_t last = Monitor().KeepAlive();
  for (int64_t t = kTwoPow32 - 1000; t <= kTwoPow32 + 1600; t += 50) {
    Time.SetMs(t);
    BoardCycles();
    const int32_t now = Monitor().KeepAlive();
    ASSERT_LE(now - last, 1) << "at " << t;
    if (now != last) increments.push_back(t);
    last = now;
  }
  ASSERT_GE(increments.size(), 4u);
  for (size_t i = 1; i < increments.size(); ++i) {
    EXPECT_GT(increments[i] - increments[i - 1], 500) << i;
    EXPECT_LE(increments[i] - increments[i - 1], 550) << i;
  }
  // The board received the counter.
  EXPECT_TRUE(PumpUntil([&]() { return BoardValue("INTFMON.MonitorI", 1) == Monitor().KeepAlive(); }));
}

TEST_F(UpdateTimer, ExecutionTimeOfAJobAcrossTheTickWrap) {
  UseManualClock(kTwoPow32 - 1000);
  Tick();
  EXPECT_EQ(M().ExecutionTime(), 0u);
  ASSERT_TRUE(BoardState("run"));
  Tick();  // the job begins 1000 ms before the wrap
  Time.AdvanceMs(1500);
  ASSERT_TRUE(BoardState("pause"));
  Tick();
  EXPECT_EQ(M().ExecutionTime(), 1500u);
  Time.AdvanceMs(1500);
  ASSERT_TRUE(BoardState("idle"));
  Tick();  // ended 2000 ms after the wrap
  EXPECT_EQ(M().ExecutionTime(), 3000u);
  Time.AdvanceMs(5000);
  Tick();  // idle: the time of the ended job stays
  EXPECT_EQ(M().ExecutionTime(), 3000u);
  EXPECT_TRUE(M().ResetExecutionTime());
  EXPECT_EQ(M().ExecutionTime(), 0u);
  // A new job measures from its own start.
  ASSERT_TRUE(BoardState("run"));
  Tick();
  Time.AdvanceMs(250);
  Tick();
  EXPECT_EQ(M().ExecutionTime(), 250u);
}

TEST_F(UpdateTimer, BoardClockSetAfterConnectionHeld500MsAndAgainAfter30Minutes) {
  UseManualClock(int64_t{1} << 40);
  const int64_t since = LastSeq();
  // Within a few ticks of the connection the set command goes out with the present time.
  int ticks = 0;
  while (!Monitor().TimeCommand() && ticks < 3) {
    Time.AdvanceMs(50);
    Tick();
    ++ticks;
  }
  ASSERT_TRUE(Monitor().TimeCommand());
  const int64_t utc = TAPIDateTime::GetNowAsMKTimeUTC();
  EXPECT_NEAR(static_cast<uint32_t>(Monitor().TimeMKTime()), utc, 5);
  ASSERT_TRUE(PumpUntil([&]() { return Records("clock", since).size() == 1; }));
  EXPECT_NEAR(Records("clock", since).at(0).toObject().value("epoch").toInteger(), utc, 5);

  // Held for 500 ms.
  Time.AdvanceMs(500);
  Tick();
  EXPECT_TRUE(Monitor().TimeCommand());
  Time.AdvanceMs(1);
  Tick();
  EXPECT_FALSE(Monitor().TimeCommand());
  // Set again 30 minutes later, not before.
  Time.AdvanceMs(1800000);
  Tick();
  EXPECT_FALSE(Monitor().TimeCommand());
  Time.AdvanceMs(1);
  Tick();
  EXPECT_TRUE(Monitor().TimeCommand());
  EXPECT_TRUE(PumpUntil([&]() { return Records("clock", since).size() == 2; }));
}

TEST_F(UpdateTimer, AJobsStopReasonGoesToTheWorkOrdersOnce) {
  M().ProgramStopReasonSet(cnsr_Finished);
  Tick();
  Tick();
  M().ProgramStopReasonSet(cnsr_None);
  Tick();
  M().ProgramStopReasonSet(cnsr_Aborted);
  Tick();
  EXPECT_EQ(Orders->StopReasons, (std::vector<TCNCProgramStopReason>{cnsr_Finished, cnsr_Aborted}));
}

}  // namespace

TEST_F(UpdateTimer, AJobWhoseBoardWaitsForBlocksThatNothingSendsIsStoppedWithAnError) {
  UseManualClock(int64_t{1} << 40);
  ASSERT_TRUE(BoardState("run"));
  // The board waits for a transfer block; no compile is on its way (the program was taken from under the job).
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbA, 45, 1u << 6, 1u << 6));
  Sync();
  ASSERT_TRUE(Monitor().IsWaitingForATransferBlock());
  int64_t since = LastSeq();
  Tick();
  Time.AdvanceMs(29000);
  Tick();
  EXPECT_TRUE(Writes("INTFMON.StopJob", since).empty()) << "a pause between two blocks is no lost program";
  // A block arrives: the wait starts again from nothing.
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbA, 45, 1u << 6, 0));
  Sync();
  ASSERT_FALSE(Monitor().IsWaitingForATransferBlock());
  Tick();
  ASSERT_TRUE(MonitorBits(TKyronDataMonitor::mbA, 45, 1u << 6, 1u << 6));
  Sync();
  ASSERT_TRUE(Monitor().IsWaitingForATransferBlock());
  Tick();
  Time.AdvanceMs(20000);
  Tick();
  EXPECT_TRUE(Writes("INTFMON.StopJob", since).empty());
  Time.AdvanceMs(10001);
  Tick();
  EXPECT_EQ(Writes("INTFMON.StopJob", since), (std::vector<int64_t>{1}));
  EXPECT_TRUE(Log().contains(QStringLiteral("the board waited 30 s for program blocks that nothing sends")));
}
