// The board monitor's cost while it shows page 1 with data that do not change, against its references in the same run:
// - main-thread CPU time of the window's 1 ms refresh tick, against an empty 1 ms QTimer ("cpu_ratio");
// - the board refresh cycle with page 1's two 128-byte arrays registered, against none, measured on the emulator's
//   own time stamps of the reads of one marker symbol read once per cycle ("cycle_ratio").
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <ctime>
#include <memory>

#include "BenchEmulator.h"
#include "MachineTestSupport.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxControllerMonitorView.h"
#include "vxProgramSettings.h"
#include "vxTargetKyronAccess.h"

namespace {

constexpr char kMarker[] = "SYS_DATR.ActiveOriginOffsetX";
constexpr int kRunMs = 2000;

struct MonitorFixture {
  EmulatorProcess Emu;
  mmtest::MachineEnv Env;
  QString Error;

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    if (Env.Start({"/machine=Bench"}) != csur_Ok) return Fail("the manager does not start");
    TCNCManager& m = *Env.Manager;
    m.ProgramSettings()->ResourceIP = Emu.ResourceIP();
    if (!m.ConnectionManager()->Connect(false, false, true, false)) return Fail("cannot connect to the emulator");
    // Only the window's tick (or the reference timer) runs on the main thread.
    m.SetUpdateTimerEnabled(false);
    return true;
  }
  bool Fail(const QString& e) {
    Error = e;
    return false;
  }
  int64_t LastSeq() {
    return Emu.Control(QJsonObject{{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger();
  }
  // Mean ms between the emulator's successive reads of the marker since Seq.
  double CycleMs(int64_t Seq) {
    const QJsonArray records =
        Emu.Control(QJsonObject{{"cmd", "records"}, {"kind", "request"}, {"since", static_cast<qint64>(Seq)}})
            .value("records")
            .toArray();
    double first = -1, last = -1;
    int reads = 0;
    for (const QJsonValue& r : records) {
      if (r.toObject().value("symbol").toString() != QLatin1String(kMarker)) continue;
      const double t = r.toObject().value("wall_ms").toDouble();
      if (first < 0) first = t;
      last = t;
      ++reads;
    }
    return reads > 1 ? (last - first) / (reads - 1) : 0;
  }
};

MonitorFixture* gMonitor = nullptr;

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Main-thread CPU ms while the event loop runs for Ms.
double RunLoopCpuMs(int Ms) {
  const double c0 = ThreadCpuMs();
  QEventLoop loop;
  QTimer::singleShot(Ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
  return ThreadCpuMs() - c0;
}

void BM_MonitorPageOne(benchmark::State& state) {
  if (gMonitor == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TCNCManager& m = *gMonitor->Env.Manager;
  TTargetKyronAccess& access = *m.TargetKyronAccess();
  access.AddSymbol(kMarker);
  double emptyCpu = 0, windowCpu = 0, noneCycle = 0, pageCycle = 0;
  for (auto _ : state) {
    {
      QTimer empty;
      empty.setInterval(1);
      QObject::connect(&empty, &QTimer::timeout, []() {});
      empty.start();
      emptyCpu += RunLoopCpuMs(kRunMs);
    }
    TControllerMonitorView view(m, m);
    view.SelectPage(cmpg_Info);  // no symbols of the window's own
    int64_t seq = gMonitor->LastSeq();
    RunLoopCpuMs(kRunMs);
    noneCycle += gMonitor->CycleMs(seq);
    view.SelectPage(cmpg_UserInputs);
    RunLoopCpuMs(300);  // the first values arrive; from now on nothing changes
    seq = gMonitor->LastSeq();
    windowCpu += RunLoopCpuMs(kRunMs);
    pageCycle += gMonitor->CycleMs(seq);
  }
  access.RemoveSymbol(kMarker);
  const double n = double(state.iterations());
  state.counters["empty_timer_cpu_ms"] = emptyCpu / n;
  state.counters["window_cpu_ms"] = windowCpu / n;
  state.counters["cpu_ratio"] = emptyCpu > 0 ? windowCpu / emptyCpu : 0;
  state.counters["cycle_none_ms"] = noneCycle / n;
  state.counters["cycle_page1_ms"] = pageCycle / n;
  state.counters["cycle_ratio"] = noneCycle > 0 ? pageCycle / noneCycle : 0;
}
BENCHMARK(BM_MonitorPageOne)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto fixture = std::make_unique<MonitorFixture>();
  if (fixture->Start()) {
    gMonitor = fixture.get();
  } else {
    fprintf(stderr, "board monitor benchmark: %s\n", fixture->Error.toUtf8().constData());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gMonitor) gMonitor->Env.Manager->DetachActivities(false);
  return 0;
}
