// Live board data against the board emulator:
//   - refresh passes per second of the board thread with n registered symbols (one board
//     exchange per pass, plus the thread's 1 ms pause per pass);
//   - program-transfer blocks per second through the IMED handshake (one block per
//     refresh round at most).
// The reference is the round trip of one "R" of a 49-long monitor block through the same
// board link, measured in the same run just before each benchmark. Counters:
//   pass_ratio  = time of one "R" / time of one refresh pass
//   block_ratio = time of one "R" / time of one transferred block
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <QJsonArray>
#include <QTemporaryDir>

#include "BenchEmulator.h"
#include "LiveBoardSupport.h"
#include "vxTargetKyronAccess.h"
#include "vxTransferManager.h"

namespace {

using namespace livetest;
using Clock = std::chrono::steady_clock;

constexpr char kBlockSymbol[] = "INTFMON.MonitorO";

struct LiveFixture {
  EmulatorProcess Emu;
  QTemporaryDir Cache;
  TestMachineHost Host;
  std::unique_ptr<TScopedKyronMachineHost> Scope;
  std::unique_ptr<TTargetKyronAccess> Access;
  QString Error;

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    Scope = std::make_unique<TScopedKyronMachineHost>(Host);
    Access = std::make_unique<TTargetKyronAccess>();
    Host.Access = Access.get();
    TTargetKyron* t = Access->Lock();
    Emu.Aim(*t, Cache.path());
    Host.Follow(*t);
    t->Connect();
    const bool ok = t->Connected() && t->LoadSymbols("", true) == 0;
    t->SetAttempts(1);
    Access->Unlock();
    if (!ok) {
      Error = "cannot connect to the emulator";
      return false;
    }
    Access->SetThreadSlotTime(0);
    Access->SetKyronModeUpdateTime(500);
    return true;
  }

  ~LiveFixture() {
    if (Access) {
      Access->SetRefreshDataEnabled(false);
      Access->SetOnRefreshDataDone({});
      TTargetKyronLock(*Access).Target().Disconnect();
      Host.Access = nullptr;
      Access.reset();
    }
  }

  // Seconds of one "R" of a 49-long block, with the refresh turned off.
  double RoundTripSeconds(int rounds) {
    const bool refresh = Access->RefreshDataEnabled();
    Access->SetRefreshDataEnabled(false);
    TTargetKyron* t = Access->Lock();
    Kyrel_LONG_DynArray block;
    const auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) t->GetValues(ksyt_ArrayRange, block, {kBlockSymbol, 1, 49});
    const auto t1 = Clock::now();
    Access->Unlock();
    Access->SetRefreshDataEnabled(refresh);
    return std::chrono::duration<double>(t1 - t0).count() / rounds;
  }
};

LiveFixture* gLive = nullptr;

void BM_RefreshPasses(benchmark::State& state) {
  if (gLive == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TTargetKyronAccess& access = *gLive->Access;
  const double rSeconds = gLive->RoundTripSeconds(500);
  const int n = static_cast<int>(state.range(0));
  access.RemoveSymbols();
  // The four monitor blocks; beyond four, the same blocks under references that differ
  // only by trailing blanks, which the cache keeps as separate entries.
  for (int i = 0; i < n; ++i) {
    access.AddSymbol(QStringLiteral("INTFMON.MonitorO[%1, 49]").arg(1 + 49 * (i % 4)).toStdString() +
                     std::string(static_cast<size_t>(i / 4), ' '));
  }
  access.SetRefreshDataEnabled(true);
  WaitCycles(access, 2);
  int64_t passes = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!WaitCycles(access, 5, 20000)) {
      state.SkipWithError("refresh stalled");
      break;
    }
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    passes += 5 * (n + 1);
  }
  access.SetRefreshDataEnabled(false);
  access.RemoveSymbols();
  const double passSeconds = passes > 0 ? seconds / static_cast<double>(passes) : 0;
  state.counters["symbols"] = n;
  state.counters["passes_per_s"] = passSeconds > 0 ? 1.0 / passSeconds : 0;
  state.counters["r_per_s"] = 1.0 / rSeconds;
  state.counters["pass_ratio"] = passSeconds > 0 ? rSeconds / passSeconds : 0;
}

void BM_TransferBlocks(benchmark::State& state) {
  if (gLive == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TTargetKyronAccess& access = *gLive->Access;
  const double rSeconds = gLive->RoundTripSeconds(500);
  constexpr int kBlocks = 60;
  std::vector<uint32_t> words(static_cast<size_t>(kBlocks) * 94, 0);
  words[0] = 1;  // INIT_CANON 1 9 ... program end
  words[2] = 1;
  words[3] = 9;
  words[words.size() - 2] = 45u + 256u;
  words[words.size() - 1] = 33;

  TKyronDataMonitor main;
  main.SetEnabledBlockA(true);
  TTransferManager transfer;
  TransferFrom(transfer, words);
  ManagerCycle cycle(gLive->Host, &main, &transfer);
  access.SetOnRefreshDataDone(cycle.Handler());
  access.SetRefreshDataEnabled(true);
  WaitCycles(access, 2);

  int64_t blocks = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (!transfer.CreateData(trmFull, 0)) {
      state.SkipWithError("no data");
      break;
    }
    WaitCycles(access, 2);
    const auto t0 = Clock::now();
    gLive->Emu.Control({{"cmd", "set"}, {"symbol", "IMED.SyncroState"}, {"index", 1}, {"values", QJsonArray{1}}});
    const QJsonObject done = gLive->Emu.Control({{"cmd", "wait"}, {"until", "transfer=done"}, {"timeout_ms", 60000}});
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!done.value("ok").toBool()) {
      state.SkipWithError("transfer did not finish");
      break;
    }
    blocks += kBlocks;
    // Back to standby before the next round.
    WaitUntil([&] { return transfer.Phase() == trpStandby; });
    gLive->Emu.Control({{"cmd", "set"}, {"symbol", "IMED.SyncroState"}, {"index", 1}, {"values", QJsonArray{0}}});
    WaitCycles(access, 3);
  }
  access.SetRefreshDataEnabled(false);
  access.SetOnRefreshDataDone({});
  main.SetEnabledBlockA(false);
  const double blockSeconds = blocks > 0 ? seconds / static_cast<double>(blocks) : 0;
  state.counters["blocks_per_s"] = blockSeconds > 0 ? 1.0 / blockSeconds : 0;
  state.counters["r_per_s"] = 1.0 / rSeconds;
  state.counters["block_ratio"] = blockSeconds > 0 ? rSeconds / blockSeconds : 0;
}

}  // namespace

BENCHMARK(BM_RefreshPasses)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_TransferBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    LiveFixture live;
    if (live.Start()) {
      gLive = &live;
    } else {
      fprintf(stderr, "live board benchmarks skipped: %s\n", live.Error.toUtf8().constData());
    }
    benchmark::RunSpecifiedBenchmarks();
    gLive = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
