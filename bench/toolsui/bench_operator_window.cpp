// Latency from the board raising a running program's operator request (an M109 of type 0 on the board emulator) to
// the message window shown on screen, over 50 requests: median and maximum, against the project manager's 100 ms poll
// period of the board's request flags, measured in the same run. Both times are the emulator's clock: its record of
// the request, and its time asked for at once when the window is first seen visible (one control round trip late).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "BenchEmulator.h"
#include "MachineTestSupport.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxProjectManagerRoles.h"
#include "vxUserRequestWindow.h"
#include "vxUserRequestWindows.h"

namespace {

constexpr int kRequests = 50;
// Only divides the results and does not set the polling: a median of 50 ms gives ratio_median 0.5.
constexpr double kPollPeriodMs = 100.0;

// Members are destroyed in reverse order, so the windows go before the manager they were built on,
// and the emulator goes last.
struct TFixture {
  EmulatorProcess Emu;
  mmtest::MachineEnv Env;
  std::unique_ptr<TUserRequestWindows> Windows;
  QString Error;
};
TFixture* gFixture = nullptr;

// Runs the event loop until Done holds or the time is up. Each round refreshes the monitor's
// blocks first, so that Done judges fresh board data, and then handles events for up to 5 ms. Done
// runs once per round, so it may carry an action that is retried until it succeeds.
bool Pump(const std::function<bool()>& Done, int TimeoutMs) {
  const qint64 end = QDateTime::currentMSecsSinceEpoch() + TimeoutMs;
  while (QDateTime::currentMSecsSinceEpoch() < end) {
    if (gFixture) {
      TKyronDataMonitor& monitor = *gFixture->Env.Manager->KyronDataMonitor();
      monitor.UpdateBlockA(2);
      monitor.UpdateBlockB();
      monitor.UpdateBlockC();
    }
    if (Done()) return true;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // One last test, so that a condition met during the final round of events is not reported as a
  // timeout.
  return Done();
}

bool MDIReady(TCNCManager& M) {
  const TCompileRuntimeState state = M.ProjectManager()->CompileRuntimeState();
  return M.CanExecuteMDI() && !M.InCompiling() && state != crtsFirstStepRunning && state != crtsWaitingForDataRunning;
}

// Each request is one MDI job: Pump starts it, the driver timer notes when the window is visible
// and presses Continue, and Pump then waits for the job to end. The latency is the time of that
// sighting less the "raised" time in the emulator's records.
void BM_OperatorWindowLatency(benchmark::State& state) {
  if (!gFixture) {
    state.SkipWithError("the machine does not start");
    return;
  }
  TCNCManager& m = *gFixture->Env.Manager;
  std::vector<double> latencies;
  for (auto _ : state) {
    latencies.clear();
    for (int i = 0; i < kRequests; ++i) {
      // Taken before the job starts, so that the later query with "since" leaves out the records
      // of earlier requests.
      const qint64 since =
          gFixture->Emu.Control(QJsonObject{{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger();
      qint64 shownAt = 0;
      QTimer driver;
      // Fires only while Pump handles events, on the same thread, so the handler can use the local
      // variables without locking.
      driver.setInterval(1);
      QObject::connect(&driver, &QTimer::timeout, [&]() {
        TUserRequestWindow* w = gFixture->Windows->Shown();
        // A nonzero shownAt means this request is already stamped and answered; later ticks must
        // neither move the time nor click again.
        if (!w || !w->isVisible() || shownAt != 0) return;
        // The emulator's own clock, read at once (its records are stamped with it).
        shownAt =
            gFixture->Emu.Control(QJsonObject{{"cmd", "status"}}).value("time").toObject().value("wall_ms").toInteger();
        // Clicked after the time is read, so that answering the window does not count in the
        // latency.
        w->ContinueButton()->click();
      });
      // Readiness is tested first, and ExecuteMDI is tried again in each round until it accepts
      // the job, for at most 20 s.
      if (!Pump([&]() { return MDIReady(m) && m.ExecuteMDI(QStringLiteral("M109 P\"Go\" Q0")); }, 20000)) {
        state.SkipWithError("the board takes no job");
        return;
      }
      driver.start();
      // Idle alone is not enough, since the machine may still read as idle before the job begins;
      // shownAt proves that the request came through.
      if (!Pump([&]() { return shownAt != 0 && m.KyronDataMonitor()->StateMachine() == smIdle; }, 20000)) {
        state.SkipWithError(shownAt == 0 ? "the window never showed" : "the job did not end");
        return;
      }
      driver.stop();
      const QJsonArray records =
          gFixture->Emu.Control(QJsonObject{{"cmd", "records"}, {"kind", "operator_request"}, {"since", since}})
              .value("records")
              .toArray();
      // Stays 0 if no "raised" event is found; with several, the last one counts.
      qint64 raisedAt = 0;
      for (const QJsonValue& r : records)
        if (r.toObject().value("event").toString() == QLatin1String("raised"))
          raisedAt = r.toObject().value("wall_ms").toInteger();
      if (raisedAt == 0) {
        state.SkipWithError("the emulator recorded no request");
        return;
      }
      latencies.push_back(double(shownAt - raisedAt));
    }
  }
  std::sort(latencies.begin(), latencies.end());
  // With 50 sorted values this is index 25, the upper of the two middle ones.
  const double median = latencies[latencies.size() / 2];
  state.counters["median_ms"] = median;
  state.counters["max_ms"] = latencies.back();
  state.counters["ratio_median"] = median / kPollPeriodMs;
  state.counters["ratio_max"] = latencies.back() / kPollPeriodMs;
}
// A single iteration already holds all 50 requests, and the list is cleared at the start of each
// iteration.
BENCHMARK(BM_OperatorWindowLatency)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto fixture = std::make_unique<TFixture>();
  // The manager is started only if the emulator came up, and the setup below needs both.
  bool ok = StartBenchEmulator(fixture->Emu, fixture->Error, {"--homed"}) && fixture->Env.Start() == csur_Ok;
  if (ok) {
    TCNCManager& m = *fixture->Env.Manager;
    // The address and the settings must be in place before Connect uses them.
    m.ProgramSettings()->ResourceIP = fixture->Emu.ResourceIP();
    m.ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    for (const char* name : {"XAxisType", "YAxisType", "ZAxisType"})
      m.ControllerSettings()->SetValueByName(QString(name), 1);
    ok = m.ConnectionManager()->Connect(false, false, true, false);
    fixture->Windows = std::make_unique<TUserRequestWindows>(m, m);
    SetUserRequestViews(fixture->Windows.get());
  }
  // gFixture stays null after a failed start, which makes the benchmark skip itself with an error.
  if (ok)
    gFixture = fixture.get();
  else
    std::fprintf(stderr, "operator window benchmark: the machine does not start %s\n", qPrintable(fixture->Error));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The registered pointer is not owning, so it is cleared before the fixture destroys the
  // windows.
  SetUserRequestViews(nullptr);
  if (ok) fixture->Env.Manager->DetachActivities(false);
  return 0;
}
