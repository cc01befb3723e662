// The latency of the runtime-data service: from the board raising a probe's request to the first transfer block of
// the continuation that answers it, over 100 probes of one program run on the board emulator (times from the
// emulator's record). The reference, measured in the same run, is what each continuation has to do at least: the
// library's own compile of the same program from its start with the answers so far, up to the next probe, plus the
// 100 ms cycle of the compile-runtime thread that notices the request. Printed: median and maximum of both, and their
// ratios.
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchEmulator.h"
#include "LiveBoardSupport.h"
#include "ProjectManagerTestSupport.h"
#include "vxKyronDataMonitor.h"
#include "vxTargetKyronAccess.h"
#include "vxTransferManager.h"
#include "vxVelmoraCNCCompiler.h"

namespace {

constexpr int Probes = 100;
// The library's answer to a compile that stops at a command waiting for runtime data.
constexpr int32_t CompileWaitsForData = 100;

// Probes of a grid of 1 mm pitch, each followed by a lift.
QByteArray ProbingProgram() {
  QByteArray text = "G21 G90 G17\nF3000\nG0 X0 Y0 Z1\n";
  for (int i = 0; i < Probes; ++i)
    text += "G0 X" + QByteArray::number(i % 10) + " Y" + QByteArray::number(i / 10) + "\nG38.2 Z-1\nG0 Z1\n";
  return text + "M30\n";
}

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t n = Values.size();
  return n == 0 ? 0 : (n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2);
}

int Fail(const char* What) {
  std::fprintf(stderr, "bench_runtime_data: %s\n", What);
  return 1;
}

}  // namespace

int main() {
  PipelineTestApp();
  EmulatorProcess emu;
  QString error;
  if (!StartBenchEmulator(emu, error, {QStringLiteral("--homed"), QStringLiteral("--time-scale=10")}))
    return Fail(error.toUtf8().constData());
  if (!emu.Control({{"cmd", "probe"}, {"model", QJsonObject{{"surface_z", 0}}}}).value("ok").toBool())
    return Fail("the probe model was refused");

  QTemporaryDir cache;
  livetest::TestMachineHost host;
  TScopedKyronMachineHost hostScope(host);
  TTargetKyronAccess access;
  host.Access = &access;
  TTargetKyron* t = access.Lock();
  emu.Aim(*t, cache.path());
  host.Follow(*t);
  t->Connect();
  const bool connected = t->Connected() && t->LoadSymbols("", true) == 0;
  access.Unlock();
  if (!connected) return Fail("no link to the emulator");
  access.SetKeepAliveEnabled(false);
  access.SetThreadSlotTime(0);
  access.SetRefreshDataEnabled(true);
  TKyronDataMonitor monitor;
  monitor.SetEnabledBlockA(true);
  monitor.SetEnabledBlockB(true);

  std::unique_ptr<livetest::ManagerCycle> cycle;
  {
    TProjectHarness h(false);
    h.Manager.Monitor = &monitor;
    h.Manager.Access = &access;
    h.Manager.Connection = [&host]() { return host.State.load(); };
    h.Create(true);
    if (!livetest::WaitCycles(access, 2) || !IsValidValueState(monitor.UpdateBlockA()) ||
        !IsValidValueState(monitor.UpdateBlockB()))
      return Fail("the board's monitor cannot be read");
    QTimer monitorTimer;  // the machine manager takes block A on the main thread
    monitorTimer.setInterval(20);
    QObject::connect(&monitorTimer, &QTimer::timeout, [&monitor]() { monitor.UpdateBlockA(); });
    monitorTimer.start();

    TProjectManager& p = *h.Project;
    p.Load(h.WriteProgram(QStringLiteral("probes.ngc"), ProbingProgram()));
    if (!p.CompileProgram(tpmd_ModelTool)) return Fail("the program does not compile");
    const qint64 since = emu.Control({{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger();
    cycle = std::make_unique<livetest::ManagerCycle>(host, nullptr, &p.TransferManager());
    access.SetOnRefreshDataDone(cycle->Handler());
    if (!access.WriteValue(0, "INTFMON.JobExecutionState", 3) || !access.WriteValue(1, "INTFMON.StartJob", 3))
      return Fail("the job does not start");
    if (!PumpUntil([&h] { return !h.Manager.StopReasons().empty(); }, 300000)) return Fail("the job never ended");
    if (h.Manager.StopReasons().back() != cnsr_Finished) return Fail("the job did not finish");
    access.SetOnRefreshDataDone({});
    livetest::WaitCycles(access, 2);  // the board thread may still be in the transfer step
    monitorTimer.stop();

    // Request to first new block, from the emulator's record.
    std::vector<double> latency;
    qint64 raisedAt = -1;
    const QJsonArray records =
        emu.Control({{"cmd", "records"}, {"kind", "runtime_data,transfer"}, {"since", since}, {"limit", 100000}})
            .value("records")
            .toArray();
    for (const QJsonValue& v : records) {
      const QJsonObject r = v.toObject();
      if (r.value("kind").toString() == QLatin1String("runtime_data")) {
        raisedAt = r.value("wall_ms").toInteger();
      } else if (raisedAt >= 0 && r.value("event").toString() == QLatin1String("block")) {
        latency.push_back(static_cast<double>(r.value("wall_ms").toInteger() - raisedAt));
        raisedAt = -1;
      }
    }
    if (latency.size() != Probes) {
      std::fprintf(stderr, "bench_runtime_data: %zu of %d requests answered by blocks\n", latency.size(), Probes);
      return 1;
    }

    // The library alone: the compile from the start with the answers given before each probe.
    const TCompileRuntimeDataManager& data = TProjectManagerTestAccess::CompileInfo(p).RuntimeDataManager();
    std::vector<TCompileRuntimeData> answers;
    for (int32_t i = 0; i < data.GetCount(); ++i) answers.push_back(data.GetItem(i));
    if (answers.size() != static_cast<size_t>(Probes)) return Fail("the run kept other answers than its probes");
    const QString par = h.Run("board.par"), tol = h.Run("board.tol"), ngc = h.Run("board.ngc");
    std::vector<double> reference;
    for (int n = 0; n < Probes; ++n) {
      const auto start = std::chrono::steady_clock::now();
      int32_t r =
          CompilerSetParameter(QStringLiteral("enable_external_data_handling"), cvt_Boolean, QStringLiteral("1"));
      r |= CompilerInit(par, tol, h.Manager.MacrosPath, QString(), QString(), 7);
      for (int i = 0; i < n; ++i) r |= CompilerAddRuntimeDataInfo(answers[i].Id, answers[i].CanonCode, answers[i].Data);
      if (r != 0 || CompilerCompileFromFile(ngc, false, 0) != CompileWaitsForData) return Fail("the library failed");
      uint64_t count = 0;
      const uint32_t* words = CompilerGetCanonCmdBuffer(count);
      std::vector<uint32_t> copy(words, words + count);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      reference.push_back(took.count() + TProjectManager::CycleMs);
    }

    const double latencyMedian = Median(latency), referenceMedian = Median(reference);
    const double latencyMax = *std::max_element(latency.begin(), latency.end());
    const double referenceMax = *std::max_element(reference.begin(), reference.end());
    std::printf("runtime data, %d probes: request to new blocks median %.1f ms, max %.1f ms\n", Probes, latencyMedian,
                latencyMax);
    std::printf("reference (library compile from the start + %.0f ms cycle): median %.1f ms, max %.1f ms\n",
                static_cast<double>(TProjectManager::CycleMs), referenceMedian, referenceMax);
    std::printf("ratio: median %.2f x reference, max %.2f x reference\n", latencyMedian / referenceMedian,
                latencyMax / referenceMax);
  }
  access.SetRefreshDataEnabled(false);
  access.Lock()->Disconnect();
  access.Unlock();
  host.Access = nullptr;
  return 0;
}
