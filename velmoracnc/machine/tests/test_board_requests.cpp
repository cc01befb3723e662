// The board's requests served by the update timer: job start, continue, resume and macro input act on the flag's
// off-to-on edge only (a flag already set when the link comes up waits until the board clears it), the tool-change
// flag is only followed.
#include <gtest/gtest.h>

#include <QTimer>

#include "ConnectedMachine.h"

using namespace mmtest;

namespace {

using TBlock = TKyronDataMonitor::TBlock;

// Request flags of the board: block A word 45 (job start bit 19, continue bit 5, tool change bit 7), block B word 17
// bit 30 (resume), block A word 36 bits 24..27 (macro input 1..8).
struct RequestFlag {
  TBlock Block;
  int Word;
  uint32_t Mask;
};
constexpr RequestFlag kJobStart{TKyronDataMonitor::mbA, 45, 1u << 19};
constexpr RequestFlag kContinue{TKyronDataMonitor::mbA, 45, 1u << 5};
constexpr RequestFlag kToolChange{TKyronDataMonitor::mbA, 45, 1u << 7};
constexpr RequestFlag kResume{TKyronDataMonitor::mbB, 17, 1u << 30};
constexpr RequestFlag kMacro{TKyronDataMonitor::mbA, 36, 0xFu << 24};

class BoardRequests : public IdleConnectedMachine {
 protected:
  void WhenIdle() override {
    ASSERT_TRUE(StartAllowed(true));
    Editor.Text = "G0 X1\nM30";
  }
  bool Flag(const RequestFlag& F, uint32_t Value) { return MonitorBits(F.Block, F.Word, F.Mask, Value); }
  bool Flag(const RequestFlag& F, bool On) { return Flag(F, On ? F.Mask : 0u); }
  bool Macro(uint32_t Value) { return Flag(kMacro, Value << 24); }
};

// The job-start flag is already set when the link comes up.
class BoardRequestsSetAtConnect : public BoardRequests {
 protected:
  void BeforeConnect() override { ASSERT_TRUE(MonitorBits(kJobStart.Block, kJobStart.Word, kJobStart.Mask, ~0u)); }
};

TEST_F(BoardRequestsSetAtConnect, AFlagSetAtConnectWaitsUntilTheBoardClearsIt) {
  const int64_t since = LastSeq();
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_TRUE(Project->CallsOf("CompileProgram").empty());
  ASSERT_TRUE(Flag(kJobStart, false));
  Tick();
  ASSERT_TRUE(Flag(kJobStart, true));
  Tick();
  Tick();  // held on: no second start
  EXPECT_EQ(Project->CallsOf("CompileProgram").size(), 1u);
  EXPECT_EQ(Writes("INTFMON.JobExecutionState", since), (std::vector<int64_t>{0}));
  EXPECT_EQ(Writes("INTFMON.StartJob", since), (std::vector<int64_t>{1}));
  EXPECT_EQ(Orders->Starts, 1);
}

TEST_F(BoardRequests, JobStartOnlyInIdle) {
  ASSERT_TRUE(Flag(kJobStart, false));
  Tick();
  ASSERT_TRUE(BoardState("limit"));
  ASSERT_TRUE(Flag(kJobStart, true));
  Tick();
  // The edge is spent in the wrong state: back in idle the held flag starts nothing.
  ASSERT_TRUE(BoardState("idle"));
  Tick();
  EXPECT_TRUE(Project->CallsOf("CompileProgram").empty());
}

// A listener of OnJobContinueIsRequest that may take the request itself.
struct ContinueListener {
  bool Take = false;
  int Calls = 0;
  void OnRequest(void*, bool& Handled) {
    ++Calls;
    Handled = Take;
  }
};

TEST_F(BoardRequests, ContinueRequestOnItsEdgeInIdleOrPauseAndTakenByAListener) {
  Project->CanContinueResult = true;
  ContinueListener listener;
  M().OnJobContinueIsRequest = TCNCJobContinueIsRequestEvent(&listener, &ContinueListener::OnRequest);
  const int64_t since = LastSeq();
  ASSERT_TRUE(Flag(kContinue, false));
  Tick();
  // In run the edge is spent without a continue; the flag held on into the pause does nothing either.
  ASSERT_TRUE(BoardState("run"));
  ASSERT_TRUE(Flag(kContinue, true));
  Tick();
  ASSERT_TRUE(BoardState("pause"));
  Tick();
  EXPECT_EQ(listener.Calls, 0);
  EXPECT_TRUE(Writes("INTFMON.ResumeJob", since).empty());
  // Off and on again in the pause: the listener is asked, then the job continues.
  ASSERT_TRUE(Flag(kContinue, false));
  Tick();
  ASSERT_TRUE(Flag(kContinue, true));
  Tick();
  EXPECT_EQ(listener.Calls, 1);
  EXPECT_EQ(Writes("INTFMON.ResumeJob", since), (std::vector<int64_t>{1}));
  // A listener that takes the request: no continue of its own.
  listener.Take = true;
  ASSERT_TRUE(Flag(kContinue, false));
  Tick();
  ASSERT_TRUE(Flag(kContinue, true));
  Tick();
  EXPECT_EQ(listener.Calls, 2);
  EXPECT_EQ(Writes("INTFMON.ResumeJob", since).size(), 1u);
  M().OnJobContinueIsRequest = {};
}

TEST_F(BoardRequests, MacroInputStartsItsMacroOnceAndOnlyForOneToEight) {
  const QString macros = M().MachineMacrosPath();
  ASSERT_TRUE(Macro(0));
  Tick();
  ASSERT_TRUE(Macro(3));
  Tick();
  Tick();  // the same value held: nothing more
  ASSERT_EQ(Project->CallsOf("CompileMacro").size(), 1u);
  EXPECT_EQ(Project->CallsOf("CompileMacro")[0], "CompileMacro:" + macros + "macro_03.ngc");
  // 9 and 15 name no macro; 8 is the last one.
  for (uint32_t v : {9u, 15u, 8u}) {
    ASSERT_TRUE(Macro(v));
    Tick();
  }
  ASSERT_EQ(Project->CallsOf("CompileMacro").size(), 2u);
  EXPECT_EQ(Project->CallsOf("CompileMacro")[1], "CompileMacro:" + macros + "macro_08.ngc");
  // Not allowed to start (no homing): the request is consumed without a macro.
  ASSERT_TRUE(StartAllowed(false));
  ASSERT_TRUE(Macro(2));
  Tick();
  ASSERT_TRUE(StartAllowed(true));
  Tick();
  EXPECT_EQ(Project->CallsOf("CompileMacro").size(), 2u);
}

// A macro value present when the data become valid is no request.
class MacroSetAtConnect : public BoardRequests {
 protected:
  void BeforeConnect() override { ASSERT_TRUE(MonitorBits(kMacro.Block, kMacro.Word, kMacro.Mask, 5u << 24)); }
};

TEST_F(MacroSetAtConnect, IsNoRequest) {
  Tick();
  Tick();
  EXPECT_TRUE(Project->CallsOf("CompileMacro").empty());
  ASSERT_TRUE(Macro(6));
  Tick();
  EXPECT_EQ(Project->CallsOf("CompileMacro").size(), 1u);
}

TEST_F(BoardRequests, ResumeRequestResumesAndToolChangeIsOnlyFollowed) {
  Project->CanResumeResult = true;
  ASSERT_TRUE(Flag(kResume, false));
  ASSERT_TRUE(Flag(kToolChange, true));
  Tick();
  ASSERT_TRUE(Flag(kResume, true));
  Tick();
  EXPECT_EQ(Project->CallsOf("CompileProgramForResume").size(), 1u);
  // The tool-change flag started nothing: the resume is the only compile.
  EXPECT_EQ(Project->Calls.size(), 1u);
}

// Counts the update timer's ticks (its listeners are called at the end of every tick).
class TickCounter : public QObject {
 public:
  void Tick(void*) { ++Count; }
  int Count = 0;
};

// The board raises the request itself for a while (as its inputs would) with the update timer running on its own.
TEST_F(BoardRequests, ABoardPulseWithTheTimerRunningStartsOneJob) {
  const auto pulse = [this]() {
    return Control({{"cmd", "request"}, {"flag", "job_start"}, {"value", 1}, {"hold_ms", 300}});
  };
  const QJsonObject first = pulse();
  ASSERT_TRUE(first.value("ok").toBool()) << first.value("error").toString().toStdString();
  // The main window's refresh takes the board data every few milliseconds; the update timer runs on its own.
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [this]() {
    Monitor().UpdateBlockA();
    Monitor().UpdateBlockB();
    Monitor().UpdateBlockC();
  });
  refresh.start(5);
  TickCounter ticks;
  M().UpdateTimerEvents().AddHandler(TNotifyEvent(&ticks, &TickCounter::Tick));
  const auto twoMoreTicks = [&]() {
    const int until = ticks.Count + 2;
    return PumpUntil([&]() { return ticks.Count >= until; }, 2000);
  };
  // The first pulse is on before the timer runs: the timer never saw it off, so it is no request.
  ASSERT_TRUE(PumpUntil([this]() { return Monitor().JobStartIsRequest(); }, 2000));
  M().SetUpdateTimerEnabled(true);
  ASSERT_TRUE(PumpUntil([this]() { return !Monitor().JobStartIsRequest(); }, 2000));
  ASSERT_TRUE(twoMoreTicks());
  EXPECT_TRUE(Project->CallsOf("CompileProgram").empty());
  // The next one starts one job, also while the board holds it and after it drops it.
  ASSERT_TRUE(pulse().value("ok").toBool());
  ASSERT_TRUE(PumpUntil([this]() { return !Project->CallsOf("CompileProgram").empty(); }, 2000));
  ASSERT_TRUE(PumpUntil([this]() { return !Monitor().JobStartIsRequest(); }, 2000));
  ASSERT_TRUE(twoMoreTicks());
  EXPECT_EQ(Project->CallsOf("CompileProgram").size(), 1u);
  M().SetUpdateTimerEnabled(false);
  M().UpdateTimerEvents().RemoveHandlers();
}

// The board itself raises the job-start flag as the link comes up and holds it for two seconds.
class BoardFlagAtConnect : public BoardRequests {
 protected:
  void BeforeConnect() override { ASSERT_TRUE(Fault({{"name", "flag_at_connect"}, {"count", 1}})); }
};

TEST_F(BoardFlagAtConnect, IsIgnoredUntilTheBoardRaisesItAgain) {
  Tick();
  ASSERT_TRUE(Monitor().JobStartIsRequest()) << "the board raised no flag at the connection";
  // Held on: nothing; dropped by the board: nothing.
  ASSERT_TRUE(PumpUntil(
      [this]() {
        Tick();
        return !Monitor().JobStartIsRequest();
      },
      5000));
  EXPECT_TRUE(Project->CallsOf("CompileProgram").empty());
  // Raised again: one start.
  ASSERT_TRUE(
      Control({{"cmd", "request"}, {"flag", "job_start"}, {"value", 1}, {"hold_ms", 300}}).value("ok").toBool());
  ASSERT_TRUE(PumpUntil(
      [this]() {
        Tick();
        return !Project->CallsOf("CompileProgram").empty();
      },
      2000));
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(Project->CallsOf("CompileProgram").size(), 1u);
}

}  // namespace
