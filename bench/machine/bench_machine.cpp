// The CNC manager, each benchmark against an outside reference measured in the same run:
//   - GetAndUpdateAvailableFeatures per call on a manager connected to the board emulator, against the round trip of
//     one "R" of a 49-long monitor block through the same board link; also its share of the 50 ms update period;
//   - start-up from a new manager to the update timer running, on a machine folder holding the four default files,
//     against pugixml reading and writing those four files.
//   - the board thread's refresh callback per call, against the same "R" round trip, and the heap allocations it makes
//     on its common path (no keep-alive due, nothing to send), counted at the process's malloc;
//   - the jog latency: refresh cycles of the board thread between a jog command and the board holding its bit.
// Printed: features_per_R = time of one call / time of one "R"; features_budget = time of one call / 50 ms;
// startup_per_xml = start-up time / time of the four pugixml loads and saves; refresh_per_R = time of one refresh
// callback / time of one "R"; refresh_allocations = allocations per common-path call; jog_latency_cycles.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

#include "BenchEmulator.h"
#include "BenchProgramScope.h"
#include "RatioReporter.h"
#include "vxCNCManager.h"
#include "vxConnectionManager.h"
#include "vxDialogUtils.h"
#include "vxJogManager.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxTargetKyronAccess.h"

// Heap calls of the thread that counts, taken at the process's own malloc: a --wrap of the linker would see only the
// calls made by this executable's own objects, not those made inside Qt or the C++ library on their behalf.
namespace {
thread_local bool tCountAllocations = false;
std::atomic<long> gAllocations{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
  if (tCountAllocations) ++gAllocations;
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  if (tCountAllocations) ++gAllocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  if (tCountAllocations) ++gAllocations;
  return __libc_realloc(p, n);
}
}

namespace {

using Clock = std::chrono::steady_clock;

// Every question is answered "Continue" (the first button); the boxes show nothing.
TCNCManagerServices BenchServices() {
  TCNCManagerServices s = DefaultCNCManagerServices();
  s.OpenGLAvailable = []() { return true; };
  return s;
}

std::unique_ptr<TCNCManager> StartManager() {
  auto m = std::make_unique<TCNCManager>(BenchServices());
  if (m->InitAndCheckPaths() != csur_Ok || m->InitAndCheckModules() != csur_Ok) return nullptr;
  return m;
}

struct Connected {
  EmulatorProcess Emu;
  std::unique_ptr<TCNCManager> Manager;
  QString Error;

  bool Start() {
    if (!StartBenchEmulator(Emu, Error)) return false;
    Manager = StartManager();
    if (!Manager) {
      Error = "the manager did not start";
      return false;
    }
    Manager->ProgramSettings()->ResourceIP = Emu.ResourceIP();
    Manager->ProgramSettings()->EnableOverwriteCNCBoardSettingsAtConnection = true;
    if (!Manager->ConnectionManager()->Connect(false, false, true, false)) {
      Error = "cannot connect to the emulator";
      return false;
    }
    Emu.Control({{"cmd", "state"}, {"state", "idle"}, {"hold", true}});
    Emu.Control({{"cmd", "machine"}, {"start_allowed", true}});
    Manager->KyronDataMonitor()->UpdateBlockA(3);
    Manager->KyronDataMonitor()->UpdateBlockB();
    Manager->KyronDataMonitor()->UpdateBlockC();
    return true;
  }
};

Connected* gConnected = nullptr;
QString gMachineFiles[4];
double gRefreshAllocationsPerCall = -1.0;
double gJogLatencyCycles = -1.0;

void BM_RoundTripR(benchmark::State& state) {
  if (gConnected == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TTargetKyronAccess& access = *gConnected->Manager->TargetKyronAccess();
  Kyrel_LONG_DynArray block;
  for (auto _ : state) {
    TTargetKyronLock lock(access);
    lock.Target().GetValues(ksyt_ArrayRange, block, {"INTFMON.MonitorO", 1, 49});
  }
}

void BM_AvailableFeatures(benchmark::State& state) {
  if (gConnected == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TCNCManager& m = *gConnected->Manager;
  for (auto _ : state) benchmark::DoNotOptimize(m.GetAndUpdateAvailableFeatures());
}

// The board thread's callback, called here instead of there (the board thread's own calls are held off meanwhile).
void BM_RefreshCallback(benchmark::State& state) {
  if (gConnected == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TTargetKyronAccess& access = *gConnected->Manager->TargetKyronAccess();
  const TRefreshDataDoneEvent callback = access.OnRefreshDataDone();
  access.SetOnRefreshDataDone({});
  for (auto _ : state) callback(&access, cncs_Connected, true);
  // Allocations of the common path: calls that sent nothing because no keep-alive was due.
  TKyronDataMonitor& monitor = *gConnected->Manager->KyronDataMonitor();
  long calls = 0, allocations = 0;
  for (int i = 0; i < 100000; ++i) {
    const int32_t keepAlive = monitor.KeepAlive();
    gAllocations = 0;
    tCountAllocations = true;
    callback(&access, cncs_Connected, true);
    tCountAllocations = false;
    if (monitor.KeepAlive() != keepAlive) continue;
    ++calls;
    allocations += gAllocations.load();
  }
  access.SetOnRefreshDataDone(callback);
  state.counters["common_calls"] = static_cast<double>(calls);
  state.counters["common_allocations"] = static_cast<double>(allocations);
  gRefreshAllocationsPerCall = calls > 0 ? static_cast<double>(allocations) / static_cast<double>(calls) : -1.0;
}

// Refresh cycles of the board thread from a jog command to the board holding its axis bit (block word 1 of the
// process image, read back through the board link).
void BM_JogLatency(benchmark::State& state) {
  if (gConnected == nullptr) {
    state.SkipWithError("the board emulator is not available");
    return;
  }
  TCNCManager& m = *gConnected->Manager;
  TTargetKyronAccess& access = *m.TargetKyronAccess();
  auto boardWord1 = [&access]() {
    Kyrel_LONG_DynArray w;
    return access.ReadValues(w, {"INTFMON.MonitorI", 2, 1}, 1) && w.size() == 1 ? w[0] : -1;
  };
  constexpr int32_t kXForwardBit = 1 << 1;
  double cycles = 0;
  for (auto _ : state) {
    const uint32_t start = access.ValuesUpdateCounter();
    m.JogManager()->SetCommand(jgcmXFw);
    while ((boardWord1() & kXForwardBit) == 0) {}
    cycles += access.ValuesUpdateCounter() - start;
    state.PauseTiming();
    m.JogManager()->SetCommand(jgcmNone);
    while ((boardWord1() & kXForwardBit) != 0) {}
    state.ResumeTiming();
  }
  gJogLatencyCycles = state.iterations() > 0 ? cycles / static_cast<double>(state.iterations()) : -1.0;
  state.counters["cycles"] = gJogLatencyCycles;
}

void BM_StartUpToTimerEnabled(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<TCNCManager> m = StartManager();
    state.PauseTiming();
    if (!m || !m->UpdateTimerEnabled()) state.SkipWithError("the manager did not start");
    m.reset();
    state.ResumeTiming();
  }
}

void BM_PugixmlFourFiles(benchmark::State& state) {
  QTemporaryDir out;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      pugi::xml_document doc;
      doc.load_file(gMachineFiles[i].toStdString().c_str());
      doc.save_file((out.path() + QStringLiteral("/copy%1.xml").arg(i)).toStdString().c_str());
    }
  }
}

}  // namespace

BENCHMARK(BM_RoundTripR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AvailableFeatures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshCallback)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JogLatency)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_StartUpToTimerEnabled)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PugixmlFourFiles)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TBenchProgramScope program;
  {
    // The machine folder with its four default files, written by a first start.
    std::unique_ptr<TCNCManager> first = StartManager();
    if (!first) {
      std::fprintf(stderr, "the manager does not start\n");
      return 1;
    }
    const QString folder = first->MachinePath();
    gMachineFiles[0] = folder + "settings.xml";
    gMachineFiles[1] = folder + "velmoracnc1.ctf";
    gMachineFiles[2] = folder + "velmoracnc1.cpf";
    gMachineFiles[3] = folder + "velmoracnc1.ini";
  }
  TRatioReporter reporter;
  {
    Connected connected;
    if (connected.Start()) {
      gConnected = &connected;
    } else {
      std::fprintf(stderr, "board benchmarks skipped: %s\n", connected.Error.toUtf8().constData());
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gConnected = nullptr;
  }
  const double r = reporter.Time("BM_RoundTripR");
  const double features = reporter.Time("BM_AvailableFeatures");
  const double startUp = reporter.Time("BM_StartUpToTimerEnabled");
  const double xml = reporter.Time("BM_PugixmlFourFiles");
  // Times are in each benchmark's own unit: microseconds for the first two, milliseconds for the others.
  if (r > 0 && features > 0) {
    std::printf("features_per_R: %.4f\n", features / r);
    std::printf("features_budget: %.6f of the 50 ms update period\n", features / 50000.0);
  }
  if (startUp > 0 && xml > 0) std::printf("startup_per_xml: %.2f\n", startUp / xml);
  const double refresh = reporter.Time("BM_RefreshCallback");
  if (r > 0 && refresh > 0) std::printf("refresh_per_R: %.4f\n", refresh / r);
  if (gRefreshAllocationsPerCall >= 0)
    std::printf("refresh_allocations: %.4f per common-path call\n", gRefreshAllocationsPerCall);
  if (gJogLatencyCycles >= 0) std::printf("jog_latency_cycles: %.2f\n", gJogLatencyCycles);
  benchmark::Shutdown();
  return 0;
}
