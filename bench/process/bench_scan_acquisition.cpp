// Sustained 3D scan acquisition: the scan phase machine on the real CNC manager connected to the board emulator, a
// laser scan over 1 mm steps for a bounded time (2 minutes unless --seconds says otherwise), with 10 other symbols
// registered for refresh beside the scan block.
//
// The rate: the board thread refreshes one registered entry per step of about a millisecond, so with some fifteen
// entries the scan block is read about every 15 ms, and a block of 14 points is taken per read at best. The default
// feed of 42000 mm/min (700 points, 50 blocks a second) is the fastest block rate the emulator is run at here;
// --feed=N (mm/min) changes it (60000: a point every millisecond, beyond what the refresh cycle can take).
//
// Printed: points taken per second and points the emulator produced per second over the same span, their ratio
// ("ratio taken_per_produced", 1.00 expected: every block taken before the board's buffer fills) and the scan's error
// code at the end (0 expected; 5 is the board's full buffer).
#include "BenchEmulator.h"
#include "BenchProgramScope.h"
#include "RatioReporter.h"
#include "vxCNCManager.h"
#include "vxCNCManagerInstance.h"
#include "vxConnectionManager.h"
#include "vxKyronDataMonitor.h"
#include "vxProgramSettings.h"
#include "vxScan3DController.h"
#include "vxTargetKyronAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Symbols a busy operator window keeps refreshed beside the scan block.
const char* const kOtherSymbols[] = {
    "INTFMON.Scan3DYOrigin",     "INTFMON.EstimatedProgramDuration", "INTFMON.RuntimeDataCmdId",
    "INTFMON.RuntimeDataState",  "INTFMON.RuntimeDataValue",         "INTFMON.ISOFileCRC",
    "INTFMON.JobExecutionState", "INTFMON.JogNoSoftLimitsMask",      "INTFMON.Scan3DMode",
    "INTFMON.Scan3DXOrigin",
};
constexpr int32_t kStep = 1000;

TCNCManagerServices BenchServices() {
  TCNCManagerServices s = DefaultCNCManagerServices();
  s.OpenGLAvailable = []() { return true; };
  return s;
}

// Runs the main thread as the scan panel's timer would, until the condition holds or the time is up.
bool TickUntil(TScan3DController& C, TKyronDataMonitor& Monitor, const std::function<bool()>& Condition, int64_t Ms) {
  QElapsedTimer t;
  t.start();
  while (!Condition()) {
    if (t.elapsed() > Ms) return false;
    QCoreApplication::processEvents();
    Monitor.UpdateBlockA();
    Monitor.UpdateBlockB();
    C.UpdateTimerTimer();
    QThread::msleep(1);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int64_t seconds = 120;
  int32_t feed = 42000;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::max(1L, std::atol(argv[i] + 10));
    if (std::strncmp(argv[i], "--feed=", 7) == 0) feed = int32_t(std::clamp(std::atol(argv[i] + 7), 15L, 999999L));
  }
  TBenchProgramScope program;
  EmulatorProcess emu;
  QString error;
  if (!StartBenchEmulator(emu, error)) {
    std::fprintf(stderr, "skipped: %s\n", error.toUtf8().constData());
    return 0;
  }
  auto manager = std::make_unique<TCNCManager>(BenchServices());
  if (manager->InitAndCheckPaths() != csur_Ok || manager->InitAndCheckModules() != csur_Ok) {
    std::fprintf(stderr, "the manager did not start\n");
    return 1;
  }
  TScopedCNCManager installed(*manager);
  manager->ProgramSettings()->ResourceIP = emu.ResourceIP();
  manager->ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
  if (!manager->ConnectionManager()->Connect(false, false, true, false)) {
    std::fprintf(stderr, "cannot connect to the emulator\n");
    return 1;
  }
  for (const char* s : kOtherSymbols)
    if (manager->TargetKyronAccess()->AddSymbol(s) < 0) std::fprintf(stderr, "%s not registered\n", s);
  // The head 100 mm above the surface (the laser's measure centre), far enough left for a long line.
  emu.Control({{"cmd", "machine"}, {"homed", true}, {"joint", QJsonArray{-500000, 0, 100000}}});

  QTemporaryDir dir;
  TScan3DController c(*manager, *manager);
  TKyronDataMonitor& monitor = *manager->KyronDataMonitor();
  c.SetFileName(dir.filePath(QStringLiteral("bench.stl")));
  c.SetActiveScanMode(scmd_LaserSurface);
  TScan3DManager& s = c.ScanManager();
  // Lines of 1000 points, more lines than the span can scan.
  s.ScanSizeX = 999 * kStep;
  s.ScanSizeY = 900 * kStep;
  s.ScanSizeZ = 7000;
  s.ScanResolutionX = s.ScanResolutionY = kStep;
  s.ScanFeedInScanning = s.ScanFeedInRepositioning = feed;
  c.NewScan();
  if (!TickUntil(
          c, monitor, [&] { return c.CanStartScan(); }, 10000)) {
    std::fprintf(stderr, "the scan does not start: error %d\n", c.ScanPhaseError());
    return 1;
  }
  c.StartScan();
  if (!TickUntil(
          c, monitor, [&] { return c.ScanPhase() == scph_AcquiringRun; }, 10000))
    return 1;

  // The span: from the first point on, for the given seconds or until the scan ends.
  auto produced = [&] { return emu.Control({{"cmd", "scan"}}).value("produced").toInteger(); };
  TickUntil(
      c, monitor, [&] { return s.ScanData().Count() > 0; }, 10000);
  const int64_t taken0 = s.ScanData().Count(), produced0 = produced();
  QElapsedTimer span;
  span.start();
  TickUntil(
      c, monitor, [&] { return c.ScanPhase() != scph_AcquiringRun; }, seconds * 1000);
  const double elapsed = double(span.elapsed()) / 1000.0;
  const int64_t taken = s.ScanData().Count() - taken0, made = produced() - produced0;
  const int32_t scanError = c.ScanPhaseError();
  c.StopScan();
  TickUntil(
      c, monitor, [&] { return c.ScanPhase() > scph_CalculatingStart; }, 10000);

  std::printf("span %.1f s, points taken %lld, produced %lld, blocks taken %lld\n", elapsed, (long long)taken,
              (long long)made, (long long)c.AcquiredBlocks());
  std::printf("points taken per second: %.0f\npoints produced per second: %.0f\n", taken / elapsed, made / elapsed);
  TRatioReporter::PrintRatio("taken_per_produced", double(taken), double(made));
  std::printf("scan error: %d\n", scanError);
  return 0;
}
