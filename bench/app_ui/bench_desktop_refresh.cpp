// The main window's periodic refresh: ticks per second of its 1 ms update timer running UpdateView on a window
// connected to the board emulator, against the ticks per second of an empty 1 ms QTimer measured in the same run on
// the same event loop. Two phases: the idle machine (spindle and coolant on, a warning, the monitor refreshed by the
// board thread), then a job the emulator runs (state RUN, positions and lines changing every sample). The machine
// frames are in sight: the position column, the feed and spindle frame, the feature work page and the jog, machining
// info, dynamic offsets, MDI and custom values panels, with the information of the sample program's analysis shown
// (printed: analysed).
// Printed: refresh_ticks_ratio and run_refresh_ticks_ratio = refresh ticks per second / empty-timer ticks per second
// (aim: at least 0.9), update_actions_ratio = one update pass over the window's actions / the same actions' states
// written directly, the process CPU of the idle window and during the job (percent of one core, user and system
// time over wall time), and the mean time of one UpdateView.
// Run with QT_QPA_PLATFORM=offscreen (set here when nothing else is), or on a display server with the xcb platform:
// there the window embeds its 3D view with the example machine's model, shown and idle with its own 50 ms cycle
// running (printed: scene_view).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "BenchEmulator.h"
#include "BenchProgramScope.h"
#include "RatioReporter.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxDesktopView.h"
#include "vxGLSceneFrame.h"
#include "vxGLSceneFrameView.h"
#include "vxGLSceneViewer.h"
#include "vxDialogUtils.h"
#include "vxImageRepositories.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxNGCTools.h"
#include "vxProjectManagerRoles.h"
#include "vxProgramSettings.h"

namespace {

constexpr int kRunMs = 3000;

struct Desktop {
  EmulatorProcess Emu;
  std::unique_ptr<TCNCManager> Manager;
  std::unique_ptr<TDesktopView> View;
  QString Error;
  bool Analysed = false;

  // The sample program loaded and analysed as the window's Compile action does, so that the frames show its tool-path
  // information and the feature work page lists its tool sections.
  bool Analyse() {
    TNGCTools& tools = *Manager->NGCTools();
    const int32_t tool = tools.Add();
    tools.SetToolID(tool, 1);
    tools.SetSlotID(tool, 1);
    tools.SetDiameter(tool, 6);
    QFile change(Manager->MachineMacrosPath() + QStringLiteral("tool_change.ngc"));
    if (!change.exists() && change.open(QIODevice::WriteOnly)) change.write("M99\n");
    change.close();
    IProjectManagerLink& link = *Manager->ProjectManager();
    link.CoreCompileRuntimeResume();
    QElapsedTimer t;
    t.start();
    while (link.CompileRuntimeState() == crtsInit && t.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    link.Load(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"));
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    return Manager->ExecuteProgramAnalysis();
  }

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    TCNCManagerServices services = DefaultCNCManagerServices();
    services.OpenGLAvailable = []() { return true; };
    Manager = std::make_unique<TCNCManager>(services);
    if (Manager->InitAndCheckPaths() != csur_Ok || Manager->InitAndCheckModules() != csur_Ok) {
      Error = "the manager did not start";
      return false;
    }
    // The example machine's model, where the window's 3D view loads it from.
    const QDir examples(QStringLiteral(VX_EXAMPLES_DIR "/machine/vm"));
    for (const QString& name : examples.entryList(QDir::Files))
      QFile::copy(examples.filePath(name), Manager->MachineVmPath() + name);
    View = std::make_unique<TDesktopView>(*Manager, DefaultDesktopComponents());
    View->setWindowState(Qt::WindowNoState);
    View->resize(TDesktopView::BoundedMinimumSize(View->screen()));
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
    View->SetFeaturesMode(femdWork);
    View->show();
    // The machine frames in sight: the docked position column, feed and spindle frame and feature work page, and the
    // floating panels.
    for (const char* name :
         {"JogControllerFrame", "MachiningInfoFrame", "DynamicOffsetsFrame", "MDICommandsFrame", "CustomValuesFrame"})
      if (QWidget* panel = View->findChild<QWidget*>(QLatin1String(name))) panel->show();
    Analysed = Analyse();
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
  }
};

Desktop* gDesktop = nullptr;

// User and system time of the whole process (every thread), milliseconds.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

struct TTicks {
  double PerSecond = 0;
  double CpuPercent = 0;  // of one core
};

// Runs the event loop for kRunMs and counts the timeouts of Timer; the process CPU over the same time.
TTicks TicksPerSecond(QTimer& Timer) {
  long ticks = 0;
  const QMetaObject::Connection c = QObject::connect(&Timer, &QTimer::timeout, [&ticks]() { ++ticks; });
  QElapsedTimer t;
  const double cpu = ProcessCpuMs();
  // A blocking event loop, as the program's own: it sleeps between events, so the CPU figure is the timer's work.
  QEventLoop loop;
  QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
  Timer.start();
  t.start();
  loop.exec();
  Timer.stop();
  const double elapsed = static_cast<double>(t.elapsed());
  QObject::disconnect(c);
  return {ticks * 1000.0 / elapsed, (ProcessCpuMs() - cpu) * 100.0 / elapsed};
}

// A job on the emulator long enough for the run phase: Y back and forth over 20 mm at 300 mm/min (4 s a leg).
bool StartEmulatorJob(Desktop& D) {
  D.Emu.Control({{"cmd", "state"}, {"hold", false}});
  D.Emu.Control({{"cmd", "state"}, {"state", "idle"}});
  D.Emu.Control({{"cmd", "machine"}, {"homed", true}});
  QJsonArray commands{QJsonArray{"SET_FEED_RATE", 300}};
  for (int leg = 0; leg < 8; ++leg) commands.append(QJsonArray{"STRAIGHT_FEED", 0, leg % 2 == 0 ? 20 : 0, 0, 0, 0, 0});
  commands.append(QJsonArray{"PROGRAM_END"});
  if (!D.Emu.Control({{"cmd", "job"}, {"op", "run"}, {"commands", commands}}).value("ok").toBool()) return false;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    D.View->UpdateMonitorBlocks();
    if (D.Manager->KyronDataMonitor()->StateMachine() == smRun) return true;
  }
  return false;
}

void BM_EmptyTimerTicks(benchmark::State& state) {
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, []() {});
  TTicks ticks;
  for (auto _ : state) ticks = TicksPerSecond(timer);
  state.counters["ticks_per_s"] = ticks.PerSecond;
}

// Frames the embedded 3D view drew while Body ran, per second (0 without a 3D view).
template <class F>
double SceneFramesPerSecond(F&& Body) {
  auto* scene = gDesktop->View->findChild<TGLSceneFrameView*>(QStringLiteral("GLSceneFrame"));
  if (!scene) {
    Body();
    return 0;
  }
  long frames = 0;
  const QMetaObject::Connection c =
      QObject::connect(&scene->Viewer(), &QOpenGLWidget::frameSwapped, [&frames]() { ++frames; });
  QElapsedTimer t;
  t.start();
  Body();
  QObject::disconnect(c);
  return frames * 1000.0 / static_cast<double>(t.elapsed());
}

void BM_RefreshTimerTicks(benchmark::State& state) {
  if (gDesktop == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TTicks ticks;
  double frames = 0;
  for (auto _ : state) frames = SceneFramesPerSecond([&]() { ticks = TicksPerSecond(gDesktop->View->UpdateTimer()); });
  state.counters["ticks_per_s"] = ticks.PerSecond;
  state.counters["cpu_percent"] = ticks.CpuPercent;
  state.counters["scene_frames_per_s"] = frames;
}

// The same while the emulator runs a job; the empty timer again right after, so that both see the same load.
void BM_RefreshTimerTicksInRun(benchmark::State& state) {
  if (gDesktop == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  if (!StartEmulatorJob(*gDesktop)) {
    state.SkipWithError("the emulator's job did not start");
    return;
  }
  QTimer empty;
  empty.setInterval(1);
  QObject::connect(&empty, &QTimer::timeout, []() {});
  TTicks ticks, emptyTicks;
  for (auto _ : state) {
    ticks = TicksPerSecond(gDesktop->View->UpdateTimer());
    emptyTicks = TicksPerSecond(empty);
  }
  state.counters["ticks_per_s"] = ticks.PerSecond;
  state.counters["cpu_percent"] = ticks.CpuPercent;
  state.counters["empty_ticks_per_s"] = emptyTicks.PerSecond;
  state.counters["still_running"] = gDesktop->Manager->KyronDataMonitor()->StateMachine() == smRun ? 1 : 0;
}

void BM_UpdateView(benchmark::State& state) {
  if (gDesktop == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  for (auto _ : state) gDesktop->View->UpdateView();
}

// One update pass over every action family the window has, against writing the same actions' states (enabled,
// visible, hint) directly in a loop: the cost of the update rules.
void BM_UpdateActions(benchmark::State& state) {
  if (gDesktop == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  for (auto _ : state) gDesktop->View->UpdateActions();
}

QList<QAction*> NamedActions() {
  QList<QAction*> actions;
  for (QAction* a : gDesktop->View->findChildren<QAction*>())
    if (!a->objectName().isEmpty() && !a->isSeparator()) actions << a;
  return actions;
}

void BM_SetActionStatesDirectly(benchmark::State& state) {
  if (gDesktop == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  const QList<QAction*> actions = NamedActions();
  for (auto _ : state)
    for (QAction* a : actions) {
      a->setEnabled(a->isEnabled());
      a->setVisible(a->isVisible());
      a->setToolTip(a->toolTip());
    }
  state.counters["actions"] = actions.size();
}

BENCHMARK(BM_UpdateActions)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetActionStatesDirectly)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyTimerTicks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshTimerTicks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshTimerTicksInRun)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateView)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Keeps the counters of the runs, for the ratio.
class TTicksReporter : public TRatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    TRatioReporter::ReportRuns(runs);
    for (const Run& r : runs)
      for (const auto& [name, counter] : r.counters) Counters[r.benchmark_name()][name] = counter;
  }
  double Counter(const std::string& Benchmark, const std::string& Name) {
    return Counters[Benchmark + "/iterations:1/real_time"][Name];
  }
  std::map<std::string, std::map<std::string, double>> Counters;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TBenchProgramScope program;
  TImageRepositoriesScope repositories;
  Desktop desktop;
  if (desktop.Start()) {
    gDesktop = &desktop;
    std::printf("analysed: %s\n",
                desktop.Analysed ? "the sample program, its information shown" : "no (analysis failed)");
    auto* scene = desktop.View->findChild<TGLSceneFrameView*>(QStringLiteral("GLSceneFrame"));
    std::printf("scene_view: %s\n", !scene                                     ? "none (no OpenGL on this platform)"
                                    : !scene->Frame().UpdateTimer().isActive() ? "shown, its cycle stopped"
                                    : scene->Frame().MachineAvailable()
                                        ? "shown with the machine model, its cycle running"
                                        : "shown without a machine model, its cycle running");
  } else
    std::fprintf(stderr, "board benchmarks skipped: %s\n", desktop.Error.toUtf8().constData());
  benchmark::Initialize(&argc, argv);
  TTicksReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double empty = reporter.Counter("BM_EmptyTimerTicks", "ticks_per_s");
  const double refresh = reporter.Counter("BM_RefreshTimerTicks", "ticks_per_s");
  if (empty > 0 && refresh > 0)
    std::printf("refresh_ticks_ratio: %.3f (%.0f / %.0f ticks per second; the 3D view drew %.1f frames per second)\n",
                refresh / empty, refresh, empty, reporter.Counter("BM_RefreshTimerTicks", "scene_frames_per_s"));
  const double runEmpty = reporter.Counter("BM_RefreshTimerTicksInRun", "empty_ticks_per_s");
  const double runRefresh = reporter.Counter("BM_RefreshTimerTicksInRun", "ticks_per_s");
  if (runEmpty > 0 && runRefresh > 0)
    std::printf("run_refresh_ticks_ratio: %.3f (%.0f / %.0f ticks per second, job %s)\n", runRefresh / runEmpty,
                runRefresh, runEmpty,
                reporter.Counter("BM_RefreshTimerTicksInRun", "still_running") > 0 ? "running" : "ended early");
  if (refresh > 0 && runRefresh > 0)
    std::printf("process_cpu_percent: idle %.1f, job %.1f\n", reporter.Counter("BM_RefreshTimerTicks", "cpu_percent"),
                reporter.Counter("BM_RefreshTimerTicksInRun", "cpu_percent"));
  const double update = reporter.Time("BM_UpdateView");
  if (update > 0) std::printf("update_view_us: %.1f\n", update);
  const double pass = reporter.Time("BM_UpdateActions"), direct = reporter.Time("BM_SetActionStatesDirectly");
  if (pass > 0 && direct > 0)
    std::printf(
        "update_actions_ratio: %.2f (%.1f us a pass / %.1f us of direct writes to %.0f actions; period 250 ms)\n",
        pass / direct, pass, direct, reporter.Counters["BM_SetActionStatesDirectly/real_time"]["actions"]);
  if (gDesktop) gDesktop->Manager->DetachActivities(false);
  gDesktop = nullptr;
  desktop.View.reset();
  return 0;
}
