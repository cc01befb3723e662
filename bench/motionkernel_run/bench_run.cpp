// Offline interpolation of a 100,000-segment program compiled by the library: samples per second
// and simulated time per wall time, against a plain stepping loop that walks the same segments at
// the same sample period with constant speed (no look-ahead, no profile). Peak memory of the run
// is reported against the size of its stream.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "machine.h"
#include "mk_interpolator.h"

namespace {

constexpr int kSegments = 100000;
constexpr int kSample = 4;

struct Program {
  std::vector<uint32_t> words;
  std::vector<double> xs, ys;
};

const Program& program() {
  static Program p = [] {
    Program pr;
    std::string text = "G21 G90 G17 G64 P0.01\nG0 X0 Y0 Z0\nF3000\n";
    text.reserve(kSegments * 24);
    double x = 0, y = 0;
    char line[64];
    for (int i = 1; i <= kSegments; ++i) {
      const int k = i % 2000;
      x = (k < 1000 ? k : 2000 - k) * 0.5;  // back and forth over 500 mm
      y = (i % 2) ? 0.2 : 0.0;              // in a shallow zigzag of 0.5 mm segments
      std::snprintf(line, sizeof(line), "G1 X%.3f Y%.3f\n", x, y);
      text += line;
      pr.xs.push_back(x * 1000);
      pr.ys.push_back(y * 1000);
    }
    text += "M30\n";
    pr.words = compile_program(text);
    return pr;
  }();
  return p;
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_InterpolationRun(benchmark::State& state) {
  const Program& p = program();
  if (p.words.empty()) {
    state.SkipWithError("the program did not compile");
    return;
  }
  void* h = make_machine(kSample, 2000);
  if (!h) {
    state.SkipWithError("no machine");
    return;
  }
  const long rss_before = peak_rss_kib();
  RunSummary s;
  for (auto _ : state) {
    const double zero[6] = {};
    VelmoraCncSetInitialPosition(h, zero);
    VelmoraCncLoadCanonArray(h, p.words.data(), static_cast<uint32_t>(p.words.size()));
    s = run_loaded(h);
    if (s.result != 0) {
      state.SkipWithError("the run failed");
      break;
    }
  }
  VelmoraCncFreeHandle(h);
  const double samples_per_s = s.wall_s > 0 ? s.samples / s.wall_s : 0.0;

  // Reference: the same segments walked at the feed speed, one sample at a time.
  const double v = 3000.0 / 60.0;  // um/ms
  uint64_t ref_samples = 0;
  double px = 0, py = 0, acc = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < p.xs.size(); ++i) {
    const double dx = p.xs[i] - px, dy = p.ys[i] - py, len = std::sqrt(dx * dx + dy * dy);
    const int n = std::max(1, static_cast<int>(std::ceil(len / (v * kSample))));
    for (int k = 1; k <= n; ++k) {
      acc += px + dx * k / n + py + dy * k / n;
      ++ref_samples;
    }
    px = p.xs[i];
    py = p.ys[i];
  }
  benchmark::DoNotOptimize(acc);
  const double ref_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double ref_per_s = ref_s > 0 ? ref_samples / ref_s : 0.0;

  state.counters["samples"] = static_cast<double>(s.samples);
  state.counters["samples_per_s"] = samples_per_s;
  state.counters["simulated_per_wall"] = s.wall_s > 0 ? s.duration_ms / 1000.0 / s.wall_s : 0.0;
  state.counters["planned_s"] = s.duration_ms / 1000.0;
  state.counters["reference_samples_per_s"] = ref_per_s;
  state.counters["speed_vs_reference"] = ref_per_s > 0 ? samples_per_s / ref_per_s : 0.0;
  state.counters["stream_MiB"] = p.words.size() * 4.0 / (1024.0 * 1024.0);
  state.counters["peak_rss_growth_MiB"] = (peak_rss_kib() - rss_before) / 1024.0;
  state.counters["peak_rss_MiB"] = peak_rss_kib() / 1024.0;
}
BENCHMARK(BM_InterpolationRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
