// The main window's periodic refresh: ticks per second of its 1 ms update timer running UpdateView on a window
// connected to the board emulator (idle machine, spindle and coolant on, a warning, the monitor refreshed by the board
// thread), against the ticks per second of an empty 1 ms QTimer measured in the same run on the same event loop.
// Printed: refresh_ticks_ratio = refresh ticks per second / empty-timer ticks per second (aim: at least 0.9), and the
// mean time of one UpdateView.
// Run with QT_QPA_PLATFORM=offscreen (set here when nothing else is).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "BenchEmulator.h"
#include "BenchProgramScope.h"
#include "RatioReporter.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxDesktopView.h"
#include "vxDialogUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"

namespace {

constexpr int kRunMs = 3000;

struct Desktop {
  EmulatorProcess Emu;
  std::unique_ptr<TCNCManager> Manager;
  std::unique_ptr<TDesktopView> View;
  QString Error;

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    TCNCManagerServices services = DefaultCNCManagerServices();
    services.OpenGLAvailable = []() { return true; };
    Manager = std::make_unique<TCNCManager>(services);
    if (Manager->InitAndCheckPaths() != csur_Ok || Manager->InitAndCheckModules() != csur_Ok) {
      Error = "the manager did not start";
      return false;
    }
    View = std::make_unique<TDesktopView>(*Manager, DefaultDesktopComponents());
    View->UpdateTimer().stop();
    Manager->ProgramSettings()->ResourceIP = Emu.ResourceIP();
    Manager->ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    if (!Manager->ConnectionManager()->Connect(false, false, true, false)) {
      Error = "cannot connect to the emulator";
      return false;
    }
    View->UpdateMonitorBlocks();
    Emu.Control({{"cmd", "state"}, {"state", "idle"}, {"hold", true}});
    Emu.Control({{"cmd", "monitor"}, {"index", 44}, {"mask", 0x50000000}, {"value", 0x50000000}});
    Emu.Control({{"cmd", "warning"}, {"op", "raise"}, {"code", 1201}});
    View->show();
    return true;
  }
};

Desktop* gDesktop = nullptr;

// Runs the event loop for kRunMs and counts the timeouts of Timer.
double TicksPerSecond(QTimer& Timer) {
  long ticks = 0;
  const QMetaObject::Connection c = QObject::connect(&Timer, &QTimer::timeout, [&ticks]() { ++ticks; });
  QElapsedTimer t;
  Timer.start();
  t.start();
  while (t.elapsed() < kRunMs) QApplication::processEvents(QEventLoop::AllEvents, 50);
  Timer.stop();
  QObject::disconnect(c);
  return ticks * 1000.0 / static_cast<double>(t.elapsed());
}

void BM_EmptyTimerTicks(benchmark::State& state) {
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, []() {});
  double perSecond = 0;
  for (auto _ : state) perSecond = TicksPerSecond(timer);
  state.counters["ticks_per_s"] = perSecond;
}

void BM_RefreshTimerTicks(benchmark::State& state) {
  if (gDesktop == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  double perSecond = 0;
  for (auto _ : state) perSecond = TicksPerSecond(gDesktop->View->UpdateTimer());
  state.counters["ticks_per_s"] = perSecond;
}

void BM_UpdateView(benchmark::State& state) {
  if (gDesktop == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  for (auto _ : state) gDesktop->View->UpdateView();
}

BENCHMARK(BM_EmptyTimerTicks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshTimerTicks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateView)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Keeps the counters of the runs, for the ratio.
class TTicksReporter : public TRatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    TRatioReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const auto it = r.counters.find("ticks_per_s");
      if (it != r.counters.end()) Ticks[r.benchmark_name()] = it->second;
    }
  }
  std::map<std::string, double> Ticks;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TBenchProgramScope program;
  TImageRepositoriesScope repositories;
  Desktop desktop;
  if (desktop.Start())
    gDesktop = &desktop;
  else
    std::fprintf(stderr, "board benchmarks skipped: %s\n", desktop.Error.toUtf8().constData());
  benchmark::Initialize(&argc, argv);
  TTicksReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double empty = reporter.Ticks["BM_EmptyTimerTicks/iterations:1/real_time"];
  const double refresh = reporter.Ticks["BM_RefreshTimerTicks/iterations:1/real_time"];
  if (empty > 0 && refresh > 0)
    std::printf("refresh_ticks_ratio: %.3f (%.0f / %.0f ticks per second)\n", refresh / empty, refresh, empty);
  const double update = reporter.Time("BM_UpdateView");
  if (update > 0) std::printf("update_view_us: %.1f\n", update);
  if (gDesktop) gDesktop->Manager->DetachActivities(false);
  gDesktop = nullptr;
  desktop.View.reset();
  return 0;
}
