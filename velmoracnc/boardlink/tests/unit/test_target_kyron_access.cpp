// The board refresh thread and the access facade against a scripted board: registration
// rules, the refresh cycle with its mode slot, the value states of the cache, direct reads
// and writes with retries, the error recovery and the slot pacing.
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>

#include "FakeBoard.h"
#include "LiveBoardSupport.h"
#include "vxTargetKyronAccess.h"
#include "vxThreadTargetKyron.h"
#include "vxTimeUtils.h"

using namespace testpeer;
using namespace livetest;

namespace {

// Addresses of the fake board's symbols.
constexpr uint16_t kAddrWord = 0x0001;
constexpr uint16_t kAddrLong = 0x0003;
constexpr uint16_t kAddrLongs = 0x0011;

bool IsRead(const Request& R, uint16_t Addr) {
  const Bytes& p = R.Payload;
  return p.size() >= 5 && p[0] == 'R' && ((p[3] << 8) | p[4]) == Addr;
}

bool IsRequest(const Request& R, const std::string& text) { return R.Text() == text; }

void ConnectTo(TTargetKyron& T, uint16_t Port, const QString& Cache) {
  T.KyronPC().Device().SetTCPHost("127.0.0.1");
  T.KyronPC().Device().SetTCPPort(Port);
  T.KyronPC().Device().SetTimeoutGroup1(500, 300, 3000, 3000, 3000, 3000);
  T.SetCachePath(Cache);
  T.Connect();
  ASSERT_TRUE(T.Connected());
  ASSERT_EQ(T.LoadSymbols("", true), kTkOk);
  T.SetAttempts(1);
}

class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FCache.isValid());
    FAccess = std::make_unique<TTargetKyronAccess>();
    ConnectTo(TTargetKyronLock(*FAccess).Target(), FBoard.Port(), FCache.path());
    FAccess->SetThreadSlotTime(0);
  }

  void TearDown() override { EndAccess(); }

  // Stops the refresh thread and deletes the facade. A test whose handlers or board override use its own objects also
  // ends it with its scope (a guard declared after those objects), so that no call reaches them once they are gone.
  void EndAccess() {
    if (!FAccess) return;
    FAccess->SetRefreshDataEnabled(false);
    FAccess.reset();
  }

  size_t Count(const std::function<bool(const Request&)>& Pred) {
    size_t n = 0;
    for (const auto& r : FBoard.Peer.Requests()) n += Pred(r) ? 1 : 0;
    return n;
  }

  QTemporaryDir FCache;
  FakeBoard FBoard;
  std::unique_ptr<TTargetKyronAccess> FAccess;
};

TEST_F(AccessTest, RegistrationRules) {
  struct Case {
    const char* Reference;
    int32_t Index;  // expected list index, -1 refused
    TSymbolType Type;
    int32_t First;
    int32_t Elements;
  };
  const Case cases[] = {
      {"A.Longs[1, 4]", 0, ksyt_ArrayRange, 1, 4},
      {"A.Longs[1, 4]", 0, ksyt_ArrayRange, 1, 4},  // the same text: the same entry
      {"A.Longs[1,4]", 1, ksyt_ArrayRange, 1, 4},   // other spacing: a separate entry
      {"S.Long", 2, ksyt_Simple, 0, 0},
      {"A.Longs[3]", 3, ksyt_Array, 3, 0},
      {"A.Longs[2, 3]", 4, ksyt_ArrayRange, 2, 3},
      {"Nope", -1, ksyt_Simple, 0, 0},
      {"S.Long[1]", -1, ksyt_Simple, 0, 0},
      {"A.Longs[S.Long]", -1, ksyt_Simple, 0, 0},
      {"A.Longs[1, S.Long]", -1, ksyt_Simple, 0, 0},
      {"A.Longs[1.5]", -1, ksyt_Simple, 0, 0},
      {"A.Longs", -1, ksyt_Simple, 0, 0},
      {"", -1, ksyt_Simple, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Reference);
    EXPECT_EQ(FAccess->AddSymbol(c.Reference), c.Index);
    if (c.Index < 0) continue;
    auto info = FAccess->GetSymbolInfo(c.Reference);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->SymbolType, c.Type);
    EXPECT_EQ(info->Index, c.First);
    EXPECT_EQ(info->Elements, c.Elements);
    EXPECT_EQ(info->State, svstNotEvaluatedYet);
  }
  EXPECT_EQ(FAccess->SymbolsCount(), 5);
  EXPECT_EQ(FAccess->GetSymbolInfo(5), nullptr);
  EXPECT_EQ(FAccess->GetSymbolInfo(-1), nullptr);
  EXPECT_EQ(FAccess->GetSymbolInfo(2)->Symbol, "S.Long");
  FAccess->RemoveSymbol("A.Longs[1,4]");
  EXPECT_EQ(FAccess->AddSymbol("S.Long"), 1);
  FAccess->RemoveSymbols();
  EXPECT_EQ(FAccess->SymbolsCount(), 0);
}

TEST_F(AccessTest, RefreshCycleValueStatesAndModePolls) {
  TManualClock clock(1000);
  TScopedClock scoped(clock);
  ASSERT_TRUE(FAccess->WriteValue(-77, "S.Long", 1));
  ASSERT_EQ(FAccess->AddSymbol("S.Long"), 0);
  ASSERT_EQ(FAccess->AddSymbol("S.Word"), 1);
  ASSERT_EQ(FAccess->AddSymbol("A.Longs[1, 2]"), 2);
  FAccess->SetKyronModeUpdateTime(500);
  EXPECT_EQ(FAccess->GetKyronMode(), kKyronModeUnavailable);
  FBoard.Peer.ClearRequests();
  std::vector<bool> completedSteps;
  std::mutex stepsLock;
  const auto end = qScopeGuard([this] { EndAccess(); });
  TTargetKyronAccess* const access = FAccess.get();
  FAccess->SetOnRefreshDataDone([&](void* sender, TConnectionState state, bool completed) {
    EXPECT_EQ(sender, access);
    EXPECT_EQ(state, cncs_Connected);
    std::lock_guard<std::mutex> l(stepsLock);
    completedSteps.push_back(completed);
  });
  FAccess->SetRefreshDataEnabled(true);
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  FAccess->SetRefreshDataEnabled(false);
  WaitUntil([] { return false; }, 20);

  // Mode slot first, then the entries in registration order; the mode is polled once.
  const auto requests = FBoard.Peer.Requests();
  ASSERT_GE(requests.size(), 7u);
  EXPECT_TRUE(IsRequest(requests[0], "IS"));
  EXPECT_TRUE(IsRead(requests[1], kAddrLong));
  EXPECT_TRUE(IsRead(requests[2], kAddrWord));
  EXPECT_TRUE(IsRead(requests[3], kAddrLongs));
  EXPECT_TRUE(IsRead(requests[4], kAddrLong));
  EXPECT_EQ(Count([](const Request& r) { return IsRequest(r, "IS"); }), 1u);
  EXPECT_EQ(FAccess->GetKyronMode(), 3);
  {
    // Each cycle is four steps; the fourth reports it completed.
    std::lock_guard<std::mutex> l(stepsLock);
    ASSERT_GE(completedSteps.size(), 8u);
    EXPECT_EQ(std::vector<bool>(completedSteps.begin(), completedSteps.begin() + 8),
              (std::vector<bool>{false, false, false, true, false, false, false, true}));
  }

  // svstOk for the first reader after a refresh, svstOkSame for every later one.
  int32_t v = 0;
  EXPECT_EQ(FAccess->GetSymbolValue("S.Long", v), svstOk);
  EXPECT_EQ(v, -77);
  v = 0;
  EXPECT_EQ(FAccess->GetSymbolValue("S.Long", v), svstOkSame);
  EXPECT_EQ(v, -77);
  int8_t narrow = 5;
  EXPECT_EQ(FAccess->GetSymbolValue("S.Word", narrow), svstOk);
  EXPECT_EQ(narrow, 0);
  EXPECT_EQ(FAccess->GetSymbolValue("S.Nothing", v), svstSymbolNotAddedInList);

  // Mode polls at most every 500 ms of the clock.
  FAccess->SetRefreshDataEnabled(true);
  clock.AdvanceMs(499);
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(Count([](const Request& r) { return IsRequest(r, "IS"); }), 1u);
  clock.AdvanceMs(1);
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(Count([](const Request& r) { return IsRequest(r, "IS"); }), 2u);
  ASSERT_TRUE(WaitCycles(*FAccess, 1));
  EXPECT_EQ(FAccess->GetSymbolValue("S.Long", v), svstOk);  // a new refresh: svstOk again
}

TEST_F(AccessTest, ArrayReadsCheckGroupAndType) {
  ASSERT_TRUE(FAccess->WriteValues(Kyrel_LONG_DynArray{11, -12, 13}, {"A.Longs", 1, 3}, 1));
  FAccess->AddSymbol("A.Longs[1, 3]");
  FAccess->AddSymbol("A.Longs[2]");
  FAccess->AddSymbol("S.Long");
  FAccess->SetRefreshDataEnabled(true);
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  FAccess->SetRefreshDataEnabled(false);

  Kyrel_WORD_DynArray words{9, 9};
  EXPECT_EQ(FAccess->GetSymbolValues("A.Longs[1, 3]", words), svstInternalConversionError);
  EXPECT_EQ(words, (Kyrel_WORD_DynArray{9, 9}));
  Kyrel_LONG_DynArray longs;
  EXPECT_EQ(FAccess->GetSymbolValues("A.Longs[1, 3]", longs), svstOkSame);
  EXPECT_EQ(longs, (Kyrel_LONG_DynArray{11, -12, 13}));
  int32_t one = 0;
  EXPECT_EQ(FAccess->GetSymbolValue("A.Longs[2]", one), svstOk);
  EXPECT_EQ(one, -12);
  Kyrel_LONG_DynArray scalar{1};
  EXPECT_EQ(FAccess->GetSymbolValues("S.Long", scalar), svstInternalConversionError);
  EXPECT_EQ(scalar, (Kyrel_LONG_DynArray{1}));
  TKyrelVariant data;
  EXPECT_EQ(FAccess->GetSymbolData("Missing", data), svstSymbolNotAddedInList);
  EXPECT_GT(FAccess->ValuesUpdateCounter(), 1u);
}

TEST_F(AccessTest, DirectAccessRetriesUnderTheBoardLock) {
  FBoard.Peer.ClearRequests();
  int32_t v = 5;
  EXPECT_FALSE(FAccess->ReadValue(v, "S.Long", 0));
  EXPECT_TRUE(FBoard.Peer.Requests().empty());
  EXPECT_TRUE(FAccess->WriteValue(1234567, "S.Long", 3));
  EXPECT_TRUE(FAccess->ReadValue(v, "S.Long", 3));
  EXPECT_EQ(v, 1234567);
  Kyrel_DOUBLE_DynArray d{0.5, -2.25};
  EXPECT_TRUE(FAccess->WriteValues(d, {"A.Doubles", 3, 2}, 3));
  Kyrel_DOUBLE_DynArray back;
  EXPECT_TRUE(FAccess->ReadValues(back, {"A.Doubles", 3, 2}, 3));
  EXPECT_EQ(back, d);

  std::atomic<bool> refuse{true};
  const auto end = qScopeGuard([this] { EndAccess(); });
  FBoard.Override = [&](const Request& r, Reply& out) {
    if (!refuse.load() || !IsRead(r, kAddrLong)) return false;
    out = Answer("?r");
    return true;
  };
  FBoard.Peer.ClearRequests();
  // Held across the call so that the recovery of the refresh thread cannot run in between.
  TTargetKyron* t = FAccess->Lock();
  v = 42;
  EXPECT_FALSE(FAccess->ReadValue(v, "S.Long", 3));
  EXPECT_EQ(v, 42);
  EXPECT_EQ(t->ConnectionState(), cncs_Error);
  EXPECT_EQ(Count([](const Request& r) { return IsRead(r, kAddrLong); }), 3u);
  FAccess->Unlock();
  refuse = false;
  // The recovery brings the link back.
  EXPECT_TRUE(WaitUntil([&] { return FAccess->ConnectionState() == cncs_Connected; }, 8000));
}

TEST_F(AccessTest, EntryRemovedDuringItsReadDropsTheValue) {
  std::mutex m;
  std::condition_variable cv;
  bool reading = false;
  bool removed = false;
  std::atomic<bool> hold{false};
  FBoard.Override = [&](const Request& r, Reply&) {
    if (hold.load() && IsRead(r, kAddrLong)) {
      hold = false;
      std::unique_lock<std::mutex> l(m);
      reading = true;
      cv.notify_all();
      cv.wait_for(l, std::chrono::seconds(5), [&] { return removed; });
    }
    return false;
  };
  // The states at the end of the cycle in which the entry was removed.
  std::atomic<bool> captured{false};
  TSymbolValueState wordState = svstOk;
  TSymbolValueState longsState = svstError;
  const auto end = qScopeGuard([this] { EndAccess(); });
  FAccess->SetOnRefreshDataDone([&](void*, TConnectionState, bool completed) {
    if (!completed || captured.load()) return;
    wordState = FAccess->GetSymbolInfo("S.Word")->State;
    longsState = FAccess->GetSymbolInfo("A.Longs[1, 2]")->State;
    captured = true;
  });
  FAccess->AddSymbol("S.Long");
  FAccess->AddSymbol("S.Word");
  FAccess->AddSymbol("A.Longs[1, 2]");
  hold = true;
  FAccess->SetRefreshDataEnabled(true);
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return reading; }));
  }
  FAccess->RemoveSymbol("S.Long");
  {
    std::lock_guard<std::mutex> l(m);
    removed = true;
  }
  cv.notify_all();
  ASSERT_TRUE(WaitUntil([&] { return captured.load(); }));
  // The value of the removed entry went nowhere; the entry that moved into its place was
  // skipped in that cycle, the one after it was read.
  EXPECT_EQ(wordState, svstNotEvaluatedYet);
  EXPECT_EQ(longsState, svstOk);
  EXPECT_EQ(FAccess->GetSymbolInfo("S.Long"), nullptr);
  ASSERT_TRUE(WaitCycles(*FAccess, 1));
  EXPECT_EQ(FAccess->GetSymbolInfo("S.Word")->State, svstOk);
}

// In error the facade's entries are marked not evaluated and the board is checked every
// 5000 ms, also where the clock passes the 32-bit wrap.
TEST_F(AccessTest, ErrorRecoveryEveryFiveSecondsAcrossTheWrap) {
  TManualClock clock((int64_t{1} << 32) - 2500);
  TScopedClock scoped(clock);
  std::atomic<bool> silent{false};
  FBoard.Override = [&](const Request& r, Reply& out) {
    if (!silent.load() || !(IsRequest(r, "TC") || IsRead(r, kAddrLong))) return false;
    out = Answer("?c");
    return true;
  };
  std::atomic<int> errorReports{0};
  std::atomic<int> completed{0};
  const auto end = qScopeGuard([this] { EndAccess(); });
  FAccess->SetOnRefreshDataDone([&](void*, TConnectionState s, bool c) {
    if (s == cncs_Error && !c) ++errorReports;
    if (c) ++completed;
  });
  FAccess->AddSymbol("S.Long");
  FAccess->SetKyronModeUpdateTime(500);
  FAccess->SetRefreshDataEnabled(true);
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  int32_t v;
  EXPECT_TRUE(IsValidValueState(FAccess->GetSymbolValue("S.Long", v)));

  auto checks = [&] { return Count([](const Request& r) { return IsRequest(r, "TC"); }); };
  silent = true;
  ASSERT_TRUE(WaitUntil([&] { return checks() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return errorReports.load() == 1; }));
  EXPECT_EQ(FAccess->GetSymbolValue("S.Long", v), svstNotEvaluatedYet);
  EXPECT_EQ(FAccess->GetKyronMode(), kKyronModeUnavailable);
  const int completedInError = completed.load();

  clock.AdvanceMs(4999);  // past the wrap of the 32-bit millisecond count
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(checks(), 1u);
  EXPECT_EQ(errorReports.load(), 1);
  clock.AdvanceMs(1);
  ASSERT_TRUE(WaitUntil([&] { return checks() == 2; }));
  EXPECT_EQ(completed.load(), completedInError);  // no refresh cycle meanwhile

  silent = false;
  clock.AdvanceMs(5000);
  ASSERT_TRUE(WaitUntil([&] { return FAccess->ConnectionState() == cncs_Connected; }));
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  EXPECT_EQ(FAccess->GetSymbolValue("S.Long", v), svstOk);
  EXPECT_EQ(checks(), 3u);
}

// The slot time paces whole cycles; keep-alive writes count up.
class RecordingThread : public TThreadTargetKyron {
 public:
  explicit RecordingThread(TManualClock& Clock) : TThreadTargetKyron(true), FClock(Clock) {}
  ~RecordingThread() override { TerminateAndWait(); }
  std::vector<uint32_t> Sleeps() {
    std::lock_guard<std::mutex> l(FLock);
    return FSleeps;
  }

 protected:
  // Time passes on the manual clock only.
  void Sleep(uint32_t Ms) override {
    {
      std::lock_guard<std::mutex> l(FLock);
      FSleeps.push_back(Ms);
    }
    FClock.AdvanceMs(Ms);
    QThread::msleep(1);
  }

 private:
  TManualClock& FClock;
  std::mutex FLock;
  std::vector<uint32_t> FSleeps;
};

TEST(ThreadTargetKyron, SlotPacingAndKeepAlive) {
  QTemporaryDir cache;
  FakeBoard board;
  TManualClock clock(10000);
  TScopedClock scoped(clock);
  std::atomic<int> stepMs{30};
  std::atomic<int> steps{0};
  RecordingThread thread(clock);  // after what its handler uses: it stops before they go
  EXPECT_EQ(thread.ThreadSlotTime(), 0);
  thread.SetThreadSlotTime(-5);
  EXPECT_EQ(thread.ThreadSlotTime(), 0);
  thread.SetThreadSlotTime(100);
  ConnectTo(*thread.Lock(), board.Port(), cache.path());
  thread.Unlock();

  thread.OnRefreshData = [&](void*, bool& completed) {
    clock.AdvanceMs(stepMs.load());
    completed = true;
    ++steps;
  };
  thread.SetKeepAliveSymbol("S.Long");
  thread.SetKeepAliveTime(500);
  thread.SetKeepAliveEnabled(true);
  thread.SetRefreshDataEnabled(true);
  thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return steps.load() >= 20; }));
  stepMs = 130;
  const size_t before = thread.Sleeps().size();
  ASSERT_TRUE(WaitUntil([&] { return thread.Sleeps().size() >= before + 10; }));
  thread.TerminateAndWait();

  const std::vector<uint32_t> sleeps = thread.Sleeps();
  // A cycle of 30 ms sleeps 70 ms, one of 130 ms sleeps 1 ms.
  for (size_t i = 2; i + 2 < before; ++i) EXPECT_EQ(sleeps[i], 70u) << i;
  for (size_t i = before + 2; i < sleeps.size(); ++i) EXPECT_EQ(sleeps[i], 1u) << i;

  // Keep-alive: 1, 2, 3, ... written to the symbol, one write per 500 ms at most.
  std::vector<int32_t> written;
  for (const auto& r : board.Peer.Requests()) {
    const Bytes& p = r.Payload;
    if (p.size() == 9 && p[0] == 'W' && ((p[3] << 8) | p[4]) == kAddrLong) {
      written.push_back(static_cast<int32_t>((p[5] << 24) | (p[6] << 16) | (p[7] << 8) | p[8]));
    }
  }
  ASSERT_GE(written.size(), 3u);
  for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], static_cast<int32_t>(i + 1));
  EXPECT_LE(static_cast<int64_t>(written.size()), (clock.NowMs() - 10000) / 500 + 1);
}

TEST(ThreadTargetKyron, ClosedLinkAndErrorWithoutRecovery) {
  QTemporaryDir cache;
  FakeBoard board;
  TManualClock clock(0);
  TScopedClock scoped(clock);
  std::mutex m;
  std::vector<std::pair<TConnectionState, bool>> reports;
  std::atomic<int> steps{0};
  RecordingThread thread(clock);  // after what its handlers use: it stops before they go
  thread.OnRefreshData = [&](void*, bool& completed) {
    ++steps;
    completed = false;
  };
  thread.OnRefreshDataDone = [&](void*, TConnectionState s, bool c) {
    std::lock_guard<std::mutex> l(m);
    reports.emplace_back(s, c);
  };
  thread.SetRefreshDataEnabled(true);
  thread.Start();
  // Closed link: a report with cncs_Disconnected and a 100 ms pause per pass, no step.
  ASSERT_TRUE(WaitUntil([&] { return thread.Sleeps().size() >= 3; }));
  EXPECT_EQ(steps.load(), 0);
  EXPECT_EQ(thread.Sleeps().front(), 100u);
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(reports.front(), std::make_pair(cncs_Disconnected, false));
  }
  EXPECT_TRUE(board.Peer.Requests().empty());

  // Connected, then in error with the recovery off: the steps go on and report the error.
  TTargetKyron* t = thread.Lock();
  ConnectTo(*t, board.Port(), cache.path());
  board.Override = [](const Request& r, Reply& out) {
    if (!IsRead(r, kAddrLong)) return false;
    out = Answer("?r");
    return true;
  };
  int32_t v = 0;
  EXPECT_NE(t->GetValue(ksyt_Simple, v, {"S.Long"}), 0);
  EXPECT_EQ(t->ConnectionState(), cncs_Error);
  {
    std::lock_guard<std::mutex> l(m);
    reports.clear();
  }
  const int before = steps.load();
  thread.Unlock();
  ASSERT_TRUE(WaitUntil([&] { return steps.load() >= before + 5; }));
  thread.TerminateAndWait();
  std::lock_guard<std::mutex> l(m);
  ASSERT_FALSE(reports.empty());
  for (const auto& r : reports) EXPECT_EQ(r, std::make_pair(cncs_Error, false));
  EXPECT_TRUE(board.RequestsOf("TC").empty());
}

}  // namespace
