// Save of the board settings window (write to the board, read-back, files) against the board emulator, compared with
// its floor: the number of board exchanges the save made, times the time of one "R" round trip of one long through
// the same board link, measured in the same run. "ratio" = save time / (exchanges x round trip); 1.0 means the save
// costs no more than its exchanges.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>

#include "BenchEmulator.h"
#include "MachineTestSupport.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsFrame.h"
#include "vxControllerSettingsView.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"

namespace {

constexpr char kSymbol[] = "SYS_DATR.ActiveOriginOffsetX";
constexpr int kRoundTrips = 500;

struct SaveFixture {
  EmulatorProcess Emu;
  mmtest::MachineEnv Env;
  std::unique_ptr<TControllerSettingsView> View;
  QString Error;

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    if (Env.Start({"/machine=Bench"}) != csur_Ok) return Fail("the manager does not start");
    TCNCManager& m = *Env.Manager;
    m.ProgramSettings()->ResourceIP = Emu.ResourceIP();
    m.ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    if (!m.ConnectionManager()->Connect(false, false, true, false)) return Fail("cannot connect to the emulator");
    for (int i = 0; i < 2000 && !m.KyronDataMonitor()->ParametersUpdateAllowed(); ++i) {
      m.KyronDataMonitor()->UpdateBlockA(0);
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!m.KyronDataMonitor()->ParametersUpdateAllowed()) return Fail("the board does not take parameters");
    View = std::make_unique<TControllerSettingsView>(m, m, m);
    for (int i = 0; i < 100000 && View->Frame()->InInit(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (View->Frame()->InInit()) return Fail("the window does not build itself");
    return true;
  }
  bool Fail(const QString& e) {
    Error = e;
    return false;
  }
  int64_t LastSeq() {
    return Emu.Control(QJsonObject{{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger();
  }
  int64_t RequestsSince(int64_t Seq) {
    return Emu.Control(QJsonObject{{"cmd", "records"}, {"kind", "request"}, {"since", static_cast<qint64>(Seq)}})
        .value("records")
        .toArray()
        .size();
  }
};

SaveFixture* gSave = nullptr;

// Seconds per "R" of one long through the board link, with the refresh thread held off as during the save.
double RoundTripSeconds(TCNCManager& Manager) {
  TTargetKyronLock lock(*Manager.TargetKyronAccess());
  int32_t value = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRoundTrips; ++i)
    if (lock.Target().GetValue(ksyt_Simple, value, {kSymbol}) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kRoundTrips;
}

void BM_SettingsSave(benchmark::State& state) {
  if (gSave == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TCNCManager& m = *gSave->Env.Manager;
  const double rtt = RoundTripSeconds(m);
  if (rtt <= 0) {
    state.SkipWithError("round trip failed");
    return;
  }
  double saveSeconds = 0;
  int64_t exchanges = 0;
  int32_t divider = 20;
  for (auto _ : state) {
    // A changed value each time, so that every save writes, reads back and stores settings.xml.
    gSave->View->Settings().SetValueByName(QStringLiteral("HomeVelocityDivider"), divider = divider == 20 ? 21 : 20);
    state.PauseTiming();
    const int64_t seq = gSave->LastSeq();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (!gSave->View->Save()) {
      state.SkipWithError("save failed");
      return;
    }
    saveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    exchanges += gSave->RequestsSince(seq);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["exchanges"] = static_cast<double>(exchanges) / n;
  state.counters["round_trip_us"] = rtt * 1e6;
  state.counters["save_ms"] = saveSeconds / n * 1e3;
  state.counters["ratio"] = (saveSeconds / n) / (static_cast<double>(exchanges) / n * rtt);
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto fixture = std::make_unique<SaveFixture>();
  if (fixture->Start()) {
    gSave = fixture.get();
  } else {
    fprintf(stderr, "settings save benchmark: %s\n", fixture->Error.toUtf8().constData());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gSave) {
    gSave->View.reset();
    gSave->Env.Manager->DetachActivities(false);
  }
  return 0;
}
