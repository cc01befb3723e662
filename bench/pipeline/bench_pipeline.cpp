// Offline interpolation of a generated 100,000-line program through the pipeline's interpolator (simulation samples:
// every interpolation sample; tool path: a point per millimetre), against the library's own interpolation of the same
// stream in a bare export loop with the same handle, parameters and step. The ratio is the pipeline's overhead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PipelineTestSupport.h"
#include "RatioReporter.h"
#include "machine.h"
#include "mk_interpolator.h"
#include "vxCNCInterpolator.h"
#include "vxInterpolatorBlockTypes.h"
#include "vxToolPathManager.h"

namespace {

// Times four runs over one compiled program and one interpolator handle, both created on first use
// and kept until the process ends. Two runs go through the pipeline object and two drive its
// handle directly with BareRun. Because the handle is shared, BareRun sets its parameters, start
// position and canon array again on each call instead of relying on what the previous run left.
// The main function looks up the recorded times by benchmark name and prints one ratio per pair.
constexpr int Lines = 100000;

const std::vector<uint32_t>& Words() {
  static const std::vector<uint32_t> words = [] {
    std::string text = "G21 G90 G17 G64 P0.01\nG0 X0 Y0 Z0\nF3000\n";
    char line[64];
    for (int i = 1; i <= Lines; ++i) {
      const int k = i % 2000;
      // X is a triangle wave with a 2000-line period: i = 1000 gives 500.000, i = 1500 gives (2000
      // - 1500) * 0.5 = 250.000, and i = 2000 is back at 0. Y alternates between 0.2 and 0, so
      // each line is a short move that changes direction.
      std::snprintf(line, sizeof(line), "G1 X%.3f Y%.3f\n", (k < 1000 ? k : 2000 - k) * 0.5, (i % 2) ? 0.2 : 0.0);
      text += line;
    }
    text += "M30\n";
    return compile_program(text);
  }();
  return words;
}

// Manager must stay the first member: the two members after it are constructed from it, and
// reverse destruction order lets it outlive them.
struct TSetUp {
  TFakeCNCManager Manager;
  TScopedCNCManager Installed{Manager};
  TCNCInterpolator Interp{&Manager};
  bool Ok = false;
  TSetUp() {
    SetThreeAxisMachine(Manager.Settings);
    // Calling Words() here compiles the program during set-up, outside the timed loops. An empty
    // result skips the axis initialisation and leaves Ok false.
    Ok = !Words().empty() && Interp.InitAxisSettings(Manager.Settings, NoHoming());
  }
};

TSetUp& SetUp() {
  static TSetUp s;
  return s;
}

// The library alone: the run parameters of the pipeline's run, then the update loop with the same step.
int64_t BareRun(void* h, int DesamplingMode, uint32_t Step, int SegmentsSampling) {
  VelmoraCncSetParam(h, "ForceMotionMode", -1);
  VelmoraCncSetParam(h, "EnablePreviewModeDesampling", 1000);
  VelmoraCncSetParam(h, "EnablePreviewModeDesampling", 0);
  VelmoraCncSetParam(h, "DesamplingMode", DesamplingMode);
  VelmoraCncSetParam(h, "DisableSegmentsSampling", SegmentsSampling);
  const double zero[6] = {};
  VelmoraCncSetInitialPosition(h, zero);
  VelmoraCncLoadCanonArray(h, Words().data(), static_cast<uint32_t>(Words().size()));
  const int32_t full = 1000;
  VelmoraCncSendCmd(h, 4, &full, 0);
  VelmoraCncSendCmd(h, 1, nullptr, 0);
  int r = 1;
  int64_t n = 0;
  int32_t line = 0, type = 0, duration = 0;
  uint32_t id = 0;
  double joints[18] = {}, tcp[3] = {}, v = 0;
  // A result of 1 keeps the loop going, 0 ends it normally, and anything else makes the function
  // return -1. The last update is counted too, so results 1, 1, 0 return 3.
  while (r == 1) {
    r = VelmoraCncUpdate(h, Step, &line, &type, &id, &duration, joints, joints + 6, joints + 12, tcp, &v);
    // Tests the type that the update just wrote, so the command goes out before the next update.
    if (!IsMotionBlock(type)) VelmoraCncSendCmd(h, 5, nullptr, 0);
    ++n;
  }
  return r == 0 ? n : -1;
}

void BM_PipelineSimulation(benchmark::State& state) {
  TSetUp& s = SetUp();
  if (!s.Ok) return state.SkipWithError("no program or no handle");
  for (auto _ : state)
    if (!s.Interp.GenerateSimulatorData(Words(), 0, 0, 0, 0, 0, 0, 1000)) return state.SkipWithError("run failed");
  state.counters["samples"] = static_cast<double>(s.Interp.SimulatorManager().PlotDataCount());
}
BENCHMARK(BM_PipelineSimulation)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibrarySimulation(benchmark::State& state) {
  TSetUp& s = SetUp();
  if (!s.Ok) return state.SkipWithError("no program or no handle");
  int64_t n = 0;
  // Each iteration overwrites n, so the counter shows the updates of a single run, not the sum of
  // three.
  for (auto _ : state) n = BareRun(s.Interp.Handle(), 1, 0, 0);
  if (n < 0) state.SkipWithError("run failed");
  state.counters["updates"] = static_cast<double>(n);
}
BENCHMARK(BM_LibrarySimulation)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PipelineToolPath(benchmark::State& state) {
  TSetUp& s = SetUp();
  if (!s.Ok) return state.SkipWithError("no program or no handle");
  TToolPathManager model;
  for (auto _ : state) {
    // The model is reused across iterations. Clearing it is part of the measured time.
    model.Clear();
    if (!s.Interp.GenerateToolPath(Words(), 0, 0, 0, 0, 0, 0, 1000, tpmd_RealFeed, model))
      return state.SkipWithError("run failed");
  }
  state.counters["vertices"] = model.ToolPathVertexCount();
}
BENCHMARK(BM_PipelineToolPath)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibraryToolPath(benchmark::State& state) {
  TSetUp& s = SetUp();
  if (!s.Ok) return state.SkipWithError("no program or no handle");
  int64_t n = 0;
  // Differs from the simulation reference only in desampling mode 0 and step 1000, against 1 and 0
  // there.
  for (auto _ : state) n = BareRun(s.Interp.Handle(), 0, 1000, 0);
  if (n < 0) state.SkipWithError("run failed");
  state.counters["updates"] = static_cast<double>(n);
}
BENCHMARK(BM_LibraryToolPath)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  PipelineTestApp();
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  // The names must match the registered benchmark functions exactly, since the times are found by
  // them.
  TRatioReporter::PrintRatio("simulation samples pipeline / bare library loop", reporter.Time("BM_PipelineSimulation"),
                             reporter.Time("BM_LibrarySimulation"));
  TRatioReporter::PrintRatio("tool path (by feed) pipeline / bare library loop", reporter.Time("BM_PipelineToolPath"),
                             reporter.Time("BM_LibraryToolPath"));
  benchmark::Shutdown();
  return 0;
}
