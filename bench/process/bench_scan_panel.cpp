// The scan panel's 1 ms update timer during a scan: ticks per second of the panel's own timer (each tick the phase
// step, the displays and the 3D view's scan objects) against the ticks per second of an empty 1 ms QTimer measured in
// the same run on the same event loop, the two in turns. The panel runs on the real CNC manager connected to the board
// emulator and a headless 3D view frame; a laser surface scan runs on the emulator (phase scph_AcquiringRun, the
// acquisition worker taking the board's blocks) while the scan store and the 3D view's points hold 100,000 points:
// the first points of the scan are the emulator's, the rest are added to the store at once, as a long scan would have
// gathered them, so that the run does not wait the minutes the board needs to scan them.
// Printed: ratio panel_ticks / empty_ticks (aim: near 1), the points held and whether the scan was still running;
// BM_PanelTick gives the time of one tick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "TimerTicks.h"
#include "BenchEmulator.h"
#include "BenchProgramScope.h"
#include "SceneFrameTestHost.h"
#include "vxCNCManager.h"
#include "vxCNCManagerInstance.h"
#include "vxConnectionManager.h"
#include "vxGLPrimitives.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxScan3DMainControlsFrame.h"

namespace {

constexpr int kRunMs = 1000;
constexpr int kRounds = 3;
constexpr int32_t kHeldPoints = 100000;
constexpr int32_t kStep = 1000;  // thousandths of a millimetre

double gEmptyTicks = 0, gPanelTicks = 0;

double TicksPerSecond(QTimer& Timer) { return TimerTicksPerSecond(Timer, kRunMs); }

TCNCManagerServices BenchServices() {
  TCNCManagerServices s = DefaultCNCManagerServices();
  s.OpenGLAvailable = []() { return true; };
  return s;
}

struct TScanningPanel {
  EmulatorProcess Emu;
  std::unique_ptr<TCNCManager> Manager;
  std::unique_ptr<TScopedCNCManager> Installed;
  TSceneFrameFixture Scene;
  std::unique_ptr<TScan3DMainControlsFrame> Panel;
  QTemporaryDir Dir;
  QString Error;

  // Ticks the panel by hand with fresh board data until the condition holds or the time is up.
  bool TickUntil(const std::function<bool()>& Condition, int Ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!Condition()) {
      if (t.elapsed() > Ms) return false;
      QApplication::processEvents();
      Manager->KyronDataMonitor()->UpdateBlockA();
      Manager->KyronDataMonitor()->UpdateBlockB();
      Panel->UpdateTimerTimer();
      QThread::msleep(1);
    }
    return true;
  }

  bool Fail(const char* What) {
    Error = QString::fromLatin1(What);
    return false;
  }

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    Manager = std::make_unique<TCNCManager>(BenchServices());
    if (Manager->InitAndCheckPaths() != csur_Ok || Manager->InitAndCheckModules() != csur_Ok)
      return Fail("the manager did not start");
    Installed = std::make_unique<TScopedCNCManager>(*Manager);
    Manager->ProgramSettings()->ResourceIP = Emu.ResourceIP();
    Manager->ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    if (!Manager->ConnectionManager()->Connect(false, false, true, false))
      return Fail("cannot connect to the emulator");
    // The head 100 mm above the surface (the laser's measure centre), far enough left for long lines.
    Emu.Control({{"cmd", "machine"}, {"homed", true}, {"joint", QJsonArray{-500000, 0, 100000}}});
    Panel = std::make_unique<TScan3DMainControlsFrame>(*Manager, *Manager, &Scene.F(), nullptr);
    Panel->ChooseFile = [this](QWidget*, TScanFileChoice, const QString&) { return Dir.filePath("bench.stl"); };
    Panel->UpdateTimer().stop();
    Panel->resize(340, 700);
    Panel->show();
    Panel->Refresh();
    if (!TickUntil([&] { return Panel->NewScanAction()->isEnabled(); })) return Fail("NEW SCAN stays disabled");
    Panel->NewScanAction()->trigger();
    Panel->ModeAction(scmd_LaserSurface)->trigger();
    Panel->SelectFileNameAction()->trigger();
    // Lines of 1000 mm at the board's scanning feed: far longer than the run.
    TScan3DManager& s = Panel->ScanManager();
    s.ScanSizeX = 999 * kStep;
    s.ScanSizeY = 900 * kStep;
    Panel->Refresh();
    if (!TickUntil([&] { return Panel->StartScanAction()->isEnabled(); })) return Fail("START SCAN stays disabled");
    Panel->StartScanAction()->trigger();
    if (!TickUntil([&] { return Panel->ScanPhase() == scph_AcquiringRun && s.ScanData().Count() > 0; }))
      return Fail("the scan does not run");
    // The rest of the points, a grid under the first ones.
    {
      TScan3DBlockDataStorage& data = s.ScanData();
      std::lock_guard lock(data);
      for (int32_t i = data.Count(); i < kHeldPoints; ++i) {
        auto p = std::make_unique<TScan3DBlockData>();
        p->MachineCoordX = (i % 1000) * kStep;
        p->MachineCoordY = (i / 1000 + 1) * kStep;
        p->MachineCoordZ = -((i * 7) % 5000);
        data.AddData(0, std::move(p));
      }
    }
    // One tick draws them into the 3D view's points.
    Panel->UpdateTimerTimer();
    if (Scene.O().ScanPoints->Positions().size() < size_t(kHeldPoints)) return Fail("the points were not drawn");
    return true;
  }

  bool Scanning() const { return Panel->ScanPhase() == scph_AcquiringRun; }
};

TScanningPanel* gPanel = nullptr;

// The two timers take turns, a second each, so that a load that comes and goes on the machine falls on both alike.
void BM_TimerTicks(benchmark::State& State) {
  if (!gPanel) {
    State.SkipWithError("the board emulator is not available");
    return;
  }
  QTimer empty;
  empty.setInterval(1);
  QObject::connect(&empty, &QTimer::timeout, []() {});
  for (auto _ : State) {
    double emptySum = 0, panelSum = 0;
    for (int round = 0; round < kRounds; ++round) {
      emptySum += TicksPerSecond(empty);
      panelSum += TicksPerSecond(gPanel->Panel->UpdateTimer());
    }
    gEmptyTicks = emptySum / kRounds;
    gPanelTicks = panelSum / kRounds;
  }
  State.counters["empty_ticks_per_s"] = gEmptyTicks;
  State.counters["panel_ticks_per_s"] = gPanelTicks;
  State.counters["points_held"] = double(gPanel->Scene.O().ScanPoints->Positions().size());
  State.counters["still_scanning"] = gPanel->Scanning() ? 1 : 0;
}
BENCHMARK(BM_TimerTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

// One tick of the panel, called directly.
void BM_PanelTick(benchmark::State& State) {
  if (!gPanel) {
    State.SkipWithError("the board emulator is not available");
    return;
  }
  for (auto _ : State) gPanel->Panel->UpdateTimerTimer();
}
BENCHMARK(BM_PanelTick)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TBenchProgramScope program;
  TImageRepositoriesScope repositories;
  TScanningPanel panel;
  if (panel.Start())
    gPanel = &panel;
  else
    std::fprintf(stderr, "board benchmarks skipped: %s\n", panel.Error.toUtf8().constData());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (gEmptyTicks > 0 && gPanelTicks > 0)
    std::printf("ratio panel_ticks / empty_ticks: %.2f (%.0f / %.0f ticks per second, %zu points held, scan %s)\n",
                gPanelTicks / gEmptyTicks, gPanelTicks, gEmptyTicks, panel.Scene.O().ScanPoints->Positions().size(),
                panel.Scanning() ? "running" : "ended early");
  panel.Panel.reset();
  if (panel.Manager) panel.Manager->DetachActivities(false);
  benchmark::Shutdown();
  return 0;
}
