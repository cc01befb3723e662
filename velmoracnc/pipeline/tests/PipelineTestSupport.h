// Shared helpers of the pipeline tests: a CNC manager of settable values, a CNC log that the tests read back, the
// command-line switches of one test, and a small program compiled by the real motion library.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vxCNCLogManager.h"
#include "vxCNCManagerInstance.h"
#include "vxControllerSettings.h"
#include "vxICNCManager.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxSysUtils.h"

// The machine manager's system information record is not visible to the pipeline; the tests need a complete type
// only to satisfy the interface.
class TCNCSystemInfo {};

// The application object of the test program, created on first use on the main thread.
inline QCoreApplication& PipelineTestApp() {
  // A test program with windows makes its own application object first.
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "pipeline_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A CNC manager whose answers the tests set. Axes X, Y and Z are enabled unless told otherwise.
class TFakeCNCManager : public ICNCManager {
 public:
  TFakeCNCManager() : FLogDir(std::make_unique<QTemporaryDir>()) {
    TCNCLogOptions options;
    FLog = std::make_unique<TCNCLogManager>(FLogDir->filePath(QStringLiteral("cnc.log")), options);
  }
  ~TFakeCNCManager() { FLog.reset(); }

  // The texts of the log records written since the last call (after the "[NAME] " of each record).
  QStringList TakeLogLines() {
    FLog->Flush();
    QFile f(FLog->FileName());
    QStringList lines;
    if (!f.open(QIODevice::ReadOnly)) return lines;
    const QStringList all = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = FLinesRead; i < all.size(); ++i) {
      const qsizetype close = all[i].indexOf(QStringLiteral("] "));
      lines << (close < 0 ? all[i] : all[i].mid(close + 2));
    }
    FLinesRead = all.size();
    return lines;
  }
  // Drops what the log holds so far.
  void SkipLog() { TakeLogLines(); }

  int32_t EnabledMask = 0x07;
  double FixedMin = -1e6, FixedMax = 1e6;  // thousandths
  uint32_t SampleTime = 4;
  uint32_t BufferSize = 2000;
  TControllerSettings Settings;
  TProgramSettings Program;
  TCNCSystemIdentity Identity;
  // Folders (each with a trailing "/"), live tables, the board objects and the editor's emptiness; empty or nullptr
  // unless a test sets them.
  QString Path, RunPath, MacrosPath, MediaPath;
  TNGCParameters* Parameters = nullptr;
  TNGCTools* Tools = nullptr;
  TKyronDataMonitor* Monitor = nullptr;
  TTargetKyronAccess* Access = nullptr;
  std::function<TConnectionState()> Connection;
  bool EditorEmpty = true;
  QString OutOfAreaAxes;  // not empty: the working-area check fails with these axes
  std::atomic<int> JobStops{0};
  std::atomic<int> JobContinues{0};
  // What the job commands do on the board; without them a command is only counted and succeeds.
  std::function<bool()> OnJobStop;
  std::function<bool()> OnJobContinue;

  // The stop reasons given so far, in order.
  std::vector<TCNCProgramStopReason> StopReasons() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FStopReasons;
  }

  bool CheckOutOfWorkingAreaAxes(double, double, double, double, double, double, QString& Axes) override {
    Axes = OutOfAreaAxes;
    return !Axes.isEmpty();
  }
  int32_t GetAxesEnabledMask(int32_t CheckMask) override { return CheckMask & EnabledMask; }
  double GetAxisPostHomingPosition(int32_t) override { return std::numeric_limits<double>::quiet_NaN(); }
  bool IsAxisEnabled(int32_t AxisIndex, int32_t CheckMask) override {
    return AxisIndex >= 0 && AxisIndex < 9 && ((CheckMask & EnabledMask) >> AxisIndex & 1) != 0;
  }
  bool JobContinue() override {
    ++JobContinues;
    return OnJobContinue ? OnJobContinue() : true;
  }
  // As the machine manager's: the pending operator request goes with the job.
  bool JobStop() override {
    ++JobStops;
    OperatorRequestClear();
    return OnJobStop ? OnJobStop() : true;
  }
  // One pending operator request, held only in the API-server mode, as the machine manager holds it.
  bool OperatorRequestClear() override {
    if (!CmdLine().RunAsApiServer.Given) return false;
    std::lock_guard<std::mutex> lock(FLock);
    FRequest = TOperatorRequestInfo();
    return true;
  }
  bool OperatorRequestSet(const TOperatorRequestInfo& Request) override {
    if (!CmdLine().RunAsApiServer.Given) return false;
    std::lock_guard<std::mutex> lock(FLock);
    if (FRequest.RequestType != orqtNone) return false;
    FRequest = Request;
    return true;
  }
  bool OperatorResponseSet(const TOperatorResponseInfo&) override { return false; }
  void ProgramStopReasonSet(TCNCProgramStopReason Reason) override {
    std::lock_guard<std::mutex> lock(FLock);
    FStopReasons.push_back(Reason);
  }
  bool ActiveGCodeEditorEmpty() override { return EditorEmpty; }
  TCNCLogManager* CNCLogManager() override { return FLog.get(); }
  TCNCSystemInfo CNCSystemInfo() override { return {}; }
  TConnectionState ConnectionState() override { return Connection ? Connection() : cncs_Disconnected; }
  TControllerSettings* ControllerSettings() override { return &Settings; }
  QString HUDUserMessage() override { return {}; }
  QString MachineCustomizePath() override { return {}; }
  QString MachineMacrosPath() override { return MacrosPath; }
  QString MachineMediaPath() override { return MediaPath; }
  QString MachinePath() override { return Path; }
  QString MachineRunPath() override { return RunPath; }
  QString MachineVmPath() override { return {}; }
  TNGCParameters* NGCParameters() override { return Parameters; }
  TNGCTools* NGCTools() override { return Tools; }
  TOperatorRequestInfo OperatorRequestInfo() override {
    std::lock_guard<std::mutex> lock(FLock);
    return FRequest;
  }
  TProgramSettings* ProgramSettings() override { return &Program; }
  TKyronDataMonitor* KyronDataMonitor() override { return Monitor; }
  TTargetKyronAccess* TargetKyronAccess() override { return Access; }
  uint32_t InterpSampleTime() override { return SampleTime; }
  uint32_t InterpBufferSize() override { return BufferSize; }
  double GetAxisOriginX(int32_t, const TControllerSettings&) override { return 0; }
  double GetAxisOriginY(int32_t, const TControllerSettings&) override { return 0; }
  double GetAxisOriginZ(int32_t, const TControllerSettings&) override { return 0; }
  double GetFixedMinForAxis(char) override { return FixedMin; }
  double GetFixedMaxForAxis(char) override { return FixedMax; }
  TCNCSystemIdentity CNCSystemIdentity() override { return Identity; }

 private:
  mutable std::mutex FLock;  // guards FRequest and FStopReasons
  TOperatorRequestInfo FRequest;
  std::vector<TCNCProgramStopReason> FStopReasons;
  std::unique_ptr<QTemporaryDir> FLogDir;
  std::unique_ptr<TCNCLogManager> FLog;
  qsizetype FLinesRead = 0;
};

// Command-line switches for the length of a scope, parsed into the program's options as at start-up.
class TScopedSwitches {
 public:
  explicit TScopedSwitches(const QStringList& Switches) {
    SetCmdLineParams(Switches);
    ParseCommandLine(false);
  }
  ~TScopedSwitches() {
    ResetCmdLineParams();
    ParseCommandLine(false);
  }
};

#include "vxVelmoraCNCCompiler.h"

// Compiles a G-code text with the real library in a temporary folder; the words of its canonical stream (empty on a
// failed compile, with the library's result in Result).
inline std::vector<uint32_t> CompileProgramText(const QString& Text, int32_t* Result = nullptr) {
  QTemporaryDir dir;
  auto write = [&dir](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QLatin1String(name)));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  };
  write("board.par", "");
  write("board.tol", "Slot\tToolId\n\n");
  write("main.ngc", Text.toUtf8());
  int32_t r = CompilerInit(dir.filePath(QStringLiteral("board.par")), dir.filePath(QStringLiteral("board.tol")),
                           dir.path(), QString(), QString(), 0x07);
  if (r == 0) r = CompilerCompileFromFile(dir.filePath(QStringLiteral("main.ngc")), false, 0);
  if (Result) *Result = r;
  std::vector<uint32_t> words;
  if (r != 0) return words;
  uint64_t count = 0;
  const uint32_t* w = CompilerGetCanonCmdBuffer(count);
  if (w) words.assign(w, w + count);
  return words;
}

// Board settings of a three-axis machine: 1:1 scaling, 6000 mm/min, 1 m/s^2.
inline void SetThreeAxisMachine(TControllerSettings& Settings) {
  for (const char* axis : {"X", "Y", "Z"}) {
    const QString a = QLatin1String(axis);
    Settings.SetValueByName(a + QStringLiteral("AxisType"), 1);
    Settings.SetValueByName(a + QStringLiteral("Pulse"), 1000);
    Settings.SetValueByName(a + QStringLiteral("Measure"), 1000);
    Settings.SetValueByName(a + QStringLiteral("MaxVelocity"), 6000);
    Settings.SetValueByName(a + QStringLiteral("Acceleration"), 1000000);
  }
  for (const char* axis : {"A", "B", "C"}) Settings.SetValueByName(QLatin1String(axis) + QStringLiteral("AxisType"), 0);
  Settings.SetValueByName(QStringLiteral("KinematicsModel"), 0);
}

inline TCNCAxesData NoHoming() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan, nan, nan, nan, nan};
}
