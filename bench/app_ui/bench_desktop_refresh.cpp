// The main window's periodic refresh: ticks per second of its 1 ms update timer running UpdateView on a window
// connected to the board emulator, against the ticks per second of an empty 1 ms QTimer measured in the same run on
// the same event loop. The window runs on a copy of the sample machine. Two phases: the idle machine (spindle and
// coolant on, a warning, the monitor refreshed by the board thread), then a job the emulator runs (state RUN,
// positions and lines changing every sample). The machine frames are in sight: the position column, the feed and
// spindle frame, the feature work page and the jog, machining info, dynamic offsets, MDI and custom values panels,
// with the information of the sample program's analysis shown (printed: analysed).
// Printed: refresh_ticks_ratio and run_refresh_ticks_ratio = refresh ticks per second / empty-timer ticks per second
// (aim: at least 0.9), update_actions_ratio = one update pass over the window's actions / the same actions' states
// written directly, the process CPU of the idle window and during the job (percent of one core, user and system
// time over wall time), and the mean time of one UpdateView.
// Then the sample job (examples/sample.ngc) runs at once on the window and on the headless program (velmoracnc
// /raapis= with the switches scripts/main-job.sh gives it, on an emulator of its own, the same sample machine), both
// homed and started as their Start command does: printed sample_job_cpu_ratio = the window's process CPU / the headless program's over
// the same seconds (aim: within 2), with the 3D frames the window drew per second against the screen's refresh rate
// (aim: at most that rate, and none while nothing moves: the idle phase prints its own).
// Run with QT_QPA_PLATFORM=offscreen (set here when nothing else is), or on a display server with the xcb platform:
// there the window embeds its 3D view with the example machine's model, shown and idle with its own 50 ms cycle
// running (printed: scene_view).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QScreen>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchEmulator.h"
#include "BenchProgramScope.h"
#include "MainJob.h"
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
    if (tools.GetToolIndex(1) < 0) {
      const int32_t tool = tools.Add();
      tools.SetToolID(tool, 1);
      tools.SetSlotID(tool, 1);
      tools.SetDiameter(tool, 6);
    }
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

  // Machine: the folder of the machine "sample", whose board settings the emulator starts with.
  bool Start(const QString& Machine) {
    if (!StartBenchEmulator(Emu, Error, {QStringLiteral("--settings=") + Machine + QStringLiteral("/settings.xml")}))
      return false;
    TCNCManagerServices services = DefaultCNCManagerServices();
    services.OpenGLAvailable = []() { return true; };
    Manager = std::make_unique<TCNCManager>(services);
    if (Manager->InitAndCheckPaths() != csur_Ok || Manager->InitAndCheckModules() != csur_Ok) {
      Error = "the manager did not start";
      return false;
    }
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
    // The end of the analysis starts the window's timer again: the phases start and stop it themselves.
    View->UpdateTimer().stop();
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
  }
};

Desktop* gDesktop = nullptr;

// The sample machine (settings, tools, parameters, desktop file and machine model) copied to where the program looks
// for the machine "sample".
bool CopySampleMachine(const QString& UserData) {
  const QDir from(QStringLiteral(VX_EXAMPLES_DIR "/machine"));
  const QDir to(UserData + QStringLiteral("/VelmoraCNC-1/machines/sample"));
  QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    const QString target = to.filePath(from.relativeFilePath(file));
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
  }
  return true;
}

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

TGLSceneFrameView* SceneView() { return gDesktop->View->findChild<TGLSceneFrameView*>(QStringLiteral("GLSceneFrame")); }

// Frames the embedded 3D view drew per second while Body ran (0 without a 3D view).
template <class F>
double SceneFramesPerSecond(F&& Body) {
  TGLSceneFrameView* scene = SceneView();
  if (!scene) {
    Body();
    return 0;
  }
  const uint64_t drawn = scene->Viewer().FramesDrawn();
  QElapsedTimer t;
  t.start();
  Body();
  return static_cast<double>(scene->Viewer().FramesDrawn() - drawn) * 1000.0 / static_cast<double>(t.elapsed());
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
  double frames = 0;
  for (auto _ : state) {
    frames = SceneFramesPerSecond([&]() { ticks = TicksPerSecond(gDesktop->View->UpdateTimer()); });
    emptyTicks = TicksPerSecond(empty);
  }
  state.counters["ticks_per_s"] = ticks.PerSecond;
  state.counters["cpu_percent"] = ticks.CpuPercent;
  state.counters["scene_frames_per_s"] = frames;
  state.counters["empty_ticks_per_s"] = emptyTicks.PerSecond;
  state.counters["still_running"] = gDesktop->Manager->KyronDataMonitor()->StateMachine() == smRun ? 1 : 0;
}

// ---- The sample job: the window against the headless program ----

// The headless program (velmoracnc /raapis=, as the main job runs it) on a sample machine and an emulator of its own,
// connected, homed and with the sample program loaded.
struct Headless {
  EmulatorProcess Emu;
  QTemporaryDir UserData;
  QProcess Program;
  std::unique_ptr<TLineClient> Api;
  QString Error;

  bool Start() {
    if (!CopySampleMachine(UserData.path())) return Fail(QStringLiteral("the sample machine was not copied"));
    const QString machine = UserData.path() + QStringLiteral("/VelmoraCNC-1/machines/sample");
    if (!StartBenchEmulator(Emu, Error, {QStringLiteral("--settings=") + machine + QStringLiteral("/settings.xml")}))
      return false;
    const quint16 port = FreePorts(1)[0];
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir(UserData.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(UserData.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), UserData.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Program.setProcessEnvironment(env);
    Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Program.setStandardOutputFile(QProcess::nullDevice());
    // A benchmark that dies takes the program with it.
    Program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    Program.start(QStringLiteral(VX_VELMORACNC_PATH),
                  {QStringLiteral("/raapis="), QStringLiteral("/asp=%1").arg(port),
                   QStringLiteral("/user_data_path=") + UserData.path(), QStringLiteral("/machine=sample"),
                   QStringLiteral("/cip=") + Emu.ResourceIP()});
    QTcpSocket probe;
    if (!PumpUntil(
            [&] {
              probe.connectToHost(QHostAddress::LocalHost, port);
              return probe.waitForConnected(200) || Program.state() == QProcess::NotRunning;
            },
            60000) ||
        Program.state() == QProcess::NotRunning)
      return Fail(QStringLiteral("velmoracnc did not serve its API"));
    probe.abort();
    Api = std::make_unique<TLineClient>(port);
    if (Api->Exchange(R"({"cmd":"cnc.connection.open"})") != R"({"res":true})" ||
        !PumpUntil([&] { return Api->Exchange(R"({"get":"digital.inputs"})") != R"({"res":false})"; }, 20000))
      return Fail(QStringLiteral("the headless program did not connect to its emulator"));
    Emu.Control({{"cmd", "machine"}, {"homed", true}});
    const QByteArray load = QByteArray(R"({"cmd":"program.load","name":")") + VX_EXAMPLES_DIR "/sample.ngc\"}";
    if (Api->Exchange(load) != R"({"res":true})") return Fail(QStringLiteral("the sample was not loaded"));
    return true;
  }
  ~Headless() {
    Api.reset();
    if (Program.state() == QProcess::NotRunning) return;
    Program.terminate();  // ends normally on SIGTERM
    if (!Program.waitForFinished(30000)) Program.kill();
  }
  bool Running() { return Emu.Control({{"cmd", "status"}}).value("state") == QLatin1String("run"); }
  bool Fail(const QString& Why) {
    Error = Why;
    return false;
  }
};

Headless* gHeadless = nullptr;

// User and system time of another process (every thread), milliseconds; -1 when it cannot be read.
double ProcessCpuMs(qint64 Pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The fields after the command name (which may hold blanks): state is the first, utime the 12th, stime the 13th.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool WindowRunning() {
  gDesktop->View->UpdateMonitorBlocks();
  return gDesktop->Manager->KyronDataMonitor()->StateMachine() == smRun;
}

// Both programs start the sample as their Start command does (the window's analysis loaded it), and run it together.
bool StartSampleJobs(QString& Error) {
  Desktop& d = *gDesktop;
  d.Emu.Control({{"cmd", "state"}, {"hold", false}});
  d.Emu.Control({{"cmd", "state"}, {"state", "idle"}});
  d.Emu.Control({{"cmd", "warning"}, {"op", "clear"}, {"code", 1201}});
  d.Emu.Control({{"cmd", "machine"}, {"homed", true}});
  if (!PumpUntil([&] { return d.Manager->ExecuteProgram(); }, 30000)) {
    Error = QStringLiteral("the window did not start the sample");
    return false;
  }
  // false while the headless program still analyses the program it loaded
  if (!PumpUntil([&] { return gHeadless->Api->Exchange(R"({"cmd":"cnc.start"})") == R"({"res":true})"; }, 30000)) {
    Error = QStringLiteral("the headless program did not start the sample");
    return false;
  }
  if (!PumpUntil([&] { return WindowRunning() && gHeadless->Running(); }, 30000)) {
    Error = QStringLiteral("the sample jobs did not both run");
    return false;
  }
  return true;
}

void BM_SampleJobWindowAgainstHeadless(benchmark::State& state) {
  if (gDesktop == nullptr || gHeadless == nullptr) {
    state.SkipWithError("the board emulator or the headless program is not available");
    return;
  }
  QString error;
  if (!StartSampleJobs(error)) {
    state.SkipWithError(error.toUtf8().constData());
    return;
  }
  const qint64 pid = gHeadless->Program.processId();
  TTicks ticks;
  double frames = 0;
  double headless = 0;
  for (auto _ : state) {
    const double before = ProcessCpuMs(pid);
    QElapsedTimer t;
    t.start();
    frames = SceneFramesPerSecond([&]() { ticks = TicksPerSecond(gDesktop->View->UpdateTimer()); });
    headless = (ProcessCpuMs(pid) - before) * 100.0 / static_cast<double>(t.elapsed());
  }
  state.counters["window_cpu_percent"] = ticks.CpuPercent;
  state.counters["headless_cpu_percent"] = headless;
  state.counters["scene_frames_per_s"] = frames;
  state.counters["ticks_per_s"] = ticks.PerSecond;
  state.counters["still_running"] = WindowRunning() && gHeadless->Running() ? 1 : 0;
  // Both machines stop, so that the next phase finds them idle.
  gDesktop->Manager->JobStop();
  gHeadless->Api->Exchange(R"({"cmd":"cnc.stop"})");
  PumpUntil([] { return !WindowRunning() && !gHeadless->Running(); }, 30000);
  gDesktop->View->UpdateTimer().stop();
}

// One frame of the embedded 3D view drawn as a change asks for it (the picture the window paints), in process CPU
// per frame (every thread: a software renderer draws on threads of its own).
void BM_SceneFrame(benchmark::State& state) {
  TGLSceneFrameView* scene = gDesktop ? SceneView() : nullptr;
  if (!scene) {
    state.SkipWithError("no 3D view");
    return;
  }
  const double cpu = ProcessCpuMs();
  for (auto _ : state) scene->Viewer().grabFramebuffer();
  state.counters["frame_cpu_ms"] = (ProcessCpuMs() - cpu) / static_cast<double>(state.iterations());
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
BENCHMARK(BM_SampleJobWindowAgainstHeadless)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshTimerTicksInRun)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateView)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFrame)->Iterations(40)->UseRealTime()->Unit(benchmark::kMillisecond);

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
  TBenchProgramScope program({QStringLiteral("/machine=sample")});
  TImageRepositoriesScope repositories;
  Desktop desktop;
  if (!CopySampleMachine(program.UserDataPath()))
    std::fprintf(stderr, "the sample machine was not copied\n");
  else if (desktop.Start(program.UserDataPath() + QStringLiteral("/VelmoraCNC-1/machines/sample"))) {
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
  // The headless program, started as the main job's script starts it, beside this window.
  Headless headless;
#ifdef VX_VELMORACNC_PATH
  if (gDesktop && headless.Start())
    gHeadless = &headless;
  else if (gDesktop)
    std::fprintf(stderr, "sample job skipped: %s\n", headless.Error.toUtf8().constData());
#endif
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
  const double window = reporter.Counter("BM_SampleJobWindowAgainstHeadless", "window_cpu_percent");
  const double headlessCpu = reporter.Counter("BM_SampleJobWindowAgainstHeadless", "headless_cpu_percent");
  if (window > 0 && headlessCpu > 0) {
    const auto sample = [&](const char* Name) { return reporter.Counter("BM_SampleJobWindowAgainstHeadless", Name); };
    std::printf("sample_job_cpu_ratio: %.2f (window %.1f %% / headless %.1f %% of a core; job %s)\n",
                window / headlessCpu, window, headlessCpu, sample("still_running") > 0 ? "running" : "ended early");
    std::printf("sample_job_scene_frames_per_s: %.1f (screen refresh %.0f Hz; %.0f refresh ticks a second)\n",
                sample("scene_frames_per_s"), gDesktop->View->screen()->refreshRate(), sample("ticks_per_s"));
  }
  if (refresh > 0)
    std::printf("idle_scene_frames_per_s: %.1f\n", reporter.Counter("BM_RefreshTimerTicks", "scene_frames_per_s"));
  if (const double frame = reporter.Counters["BM_SceneFrame/iterations:40/real_time"]["frame_cpu_ms"]; frame > 0)
    std::printf("scene_frame: %.1f ms of process CPU a frame (%.1f ms wall; renderer: %s)\n", frame,
                reporter.Time("BM_SceneFrame"),
                SceneView() ? SceneView()->Viewer().GLVersionText().toUtf8().constData() : "none");
  const double update = reporter.Time("BM_UpdateView");
  if (update > 0) std::printf("update_view_us: %.1f\n", update);
  const double pass = reporter.Time("BM_UpdateActions"), direct = reporter.Time("BM_SetActionStatesDirectly");
  if (pass > 0 && direct > 0)
    std::printf(
        "update_actions_ratio: %.2f (%.1f us a pass / %.1f us of direct writes to %.0f actions; period 250 ms)\n",
        pass / direct, pass, direct, reporter.Counters["BM_SetActionStatesDirectly/real_time"]["actions"]);
  gHeadless = nullptr;
  if (gDesktop) gDesktop->Manager->DetachActivities(false);
  gDesktop = nullptr;
  desktop.View.reset();
  return 0;
}
