// The torch signal plot on the main window's 1 ms update timer: ticks per second of a 1 ms QTimer running the plot's
// UpdateObjects with a full 20 s window (one sample per tick, the oldest dropped), against the ticks per second of an
// empty 1 ms QTimer measured in the same run on the same event loop. The plot reads a CNC manager connected to the
// board emulator with the torch lit and the THC active.
// Printed: ratio plot_ticks / empty_ticks (aim: near 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include "TimerTicks.h"
#include "EmulatorProcess.h"
#include "MachineTestSupport.h"
#include "vxConnectionManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxPlasmaPlotFrame.h"
#include "vxProgramSettings.h"
#include "vxTimeUtils.h"

namespace {

constexpr int kRunMs = 3000;

double gEmptyTicks = 0, gPlotTicks = 0;

double TicksPerSecond(QTimer& Timer) { return TimerTicksPerSecond(Timer, kRunMs); }

struct TPlotMachine {
  EmulatorProcess Emu;
  mmtest::MachineEnv Env;
  std::unique_ptr<TPlasmaPlotFrame> Plot;
  uint32_t Clock = 1000;
  bool RealClock = false;
  uint32_t RealBase = 0;

  bool Start() {
    if (!EmulatorProcess::Available() || !Emu.Start({})) {
      std::fprintf(stderr, "emulator: %s\n", qPrintable(Emu.Error()));
      return false;
    }
    Env.Boxes.Answer = 0;
    if (Env.Start({"/machine=Mill-3X"}) != csur_Ok) return false;
    TCNCManager& m = *Env.Manager;
    m.ProgramSettings()->ResourceIP = Emu.ResourceIP();
    m.ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    for (const auto& [name, value] : {std::pair{"PTorchEnabled", 1},
                                      {"PTorchHeightControlMode", 2},
                                      {"PTorchVoltageAnalogInputNum", 1},
                                      {"PTorchMaxVoltage", 2000},
                                      {"PTorchHeightControlVoltageBandwidthA", 40},
                                      {"ZMinLimit", -100000},
                                      {"ZMaxLimit", 10000}})
      m.ControllerSettings()->SetValueByName(QString::fromLatin1(name), value);
    if (!m.ConnectionManager()->Connect(false, false, true, false)) return false;
    Emu.Control(
        {{"cmd", "plasma"},
         {"model", QJsonObject{{"reference", 1200}, {"actual", 1190}, {"noise", 20}, {"torch", true}, {"thc", true}}}});
    // The monitor blocks as the window's timer takes them, until the board's state shows.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      m.KyronDataMonitor()->UpdateBlockA(2);
      m.KyronDataMonitor()->UpdateBlockC();
      if (m.KyronDataMonitor()->StateMachine() == smIdle && m.KyronDataMonitor()->PlasmaTorch()) break;
    }
    TPlasmaFramesContext context = PlasmaFramesContextOf(m, m, m);
    context.TickCount = [this]() { return RealClock ? RealBase + GetTickCount() : Clock; };
    Plot = std::make_unique<TPlasmaPlotFrame>(context, nullptr);
    Plot->resize(1000, 600);
    Plot->show();
    // A full window first: 20 s of samples a millisecond apart.
    for (uint32_t i = 0; i <= TPlasmaPlotFrame::kWindowMs; ++i, ++Clock) Plot->UpdateObjects();
    RealBase = Clock - GetTickCount();
    RealClock = true;
    if (Plot->Samples().size() < TPlasmaPlotFrame::kWindowMs) {
      std::fprintf(stderr, "the plot did not record: %zu samples\n", Plot->Samples().size());
      return false;
    }
    return true;
  }
};

TPlotMachine* gMachine = nullptr;

void BM_EmptyTimerTicks(benchmark::State& State) {
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, []() {});
  for (auto _ : State) gEmptyTicks = TicksPerSecond(timer);
  State.counters["ticks_per_s"] = gEmptyTicks;
}
BENCHMARK(BM_EmptyTimerTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlotTimerTicks(benchmark::State& State) {
  if (!gMachine) {
    State.SkipWithError("the board emulator is not available");
    return;
  }
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, []() { gMachine->Plot->UpdateObjects(); });
  for (auto _ : State) gPlotTicks = TicksPerSecond(timer);
  State.counters["ticks_per_s"] = gPlotTicks;
  State.counters["samples"] = double(gMachine->Plot->Samples().size());
}
BENCHMARK(BM_PlotTimerTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TPlotMachine machine;
  if (machine.Start()) gMachine = &machine;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (gEmptyTicks > 0 && gPlotTicks > 0)
    std::printf("ratio plot_ticks / empty_ticks: %.2f\n", gPlotTicks / gEmptyTicks);
  machine.Plot.reset();
  if (machine.Env.Manager) machine.Env.Manager->DetachActivities(false);
  benchmark::Shutdown();
  return 0;
}
