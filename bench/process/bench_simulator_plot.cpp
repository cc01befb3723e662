// The simulator oscilloscope over 1,000,000 samples: UpdateData (the whole copy of the simulation with its minimum and
// maximum summaries, and the lines of the full view) against a plain loop copying the same 16,000,000 channel values
// into QList<QPointF>, the form a plot that keeps every point would need; and the rebuild of the lines after a zoom to
// a tenth of the time axis against the same loop over the visible samples. Both sides read the same store. Prints the
// ratios (oscilloscope / plain copy). Run on the offscreen platform.
#include "ProjectManagerFakes.h"
#include "RatioReporter.h"
#include "vxCNCSimulatorManager.h"
#include "vxSimulatorPlotFrame.h"

#include <QApplication>
#include <QList>
#include <QPointF>
#include <QValueAxis>

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int64_t kSamples = 1000000;
constexpr uint32_t kSampleTime = 4;
constexpr int64_t kChunk = 4096;

TCNCSimulatorManager& Store() {
  static TCNCSimulatorManager* store = [] {
    auto* s = new TCNCSimulatorManager;
    s->AddBegin();
    s->Clear();
    for (int64_t i = 0; i < kSamples; ++i) {
      const double t = double(i);
      const TCNCAxesData v{std::fmod(t, 1200), std::fmod(t * 3, 900), 100, 0, 0, 0};
      const TCNCAxesData a{std::fmod(t * 7, 5000) * 1000, -1000, 0, 0, 0, 0};
      s->Add(int32_t(1 + i / 500), 1, 0, 0, 0, 1, {t, t / 2, -1, 0, 0, 0}, {}, v, a, {t, t / 2, -1}, std::fmod(t, 1500),
             i % 7000 < 300 ? -1 : 1200);
    }
    s->AddEnd();
    return s;
  }();
  return *store;
}

// The store as the oscilloscope reads it.
class TStoreLink : public mmtest::FakeSimulator {
 public:
  int64_t SimulatorSampleCount() override { return Store().PlotDataCount(); }
  uint32_t SimulatorSampleTime() override { return kSampleTime; }
  int64_t SimulatorReadSamples(int64_t First, int64_t Count, TCNCSimulatorAxesInfo* Out) override {
    return Store().ReadSamples(First, Count, Out);
  }
};

TStoreLink& Link() {
  static TStoreLink link;
  return link;
}

TSimulatorPlotFrame& Frame() {
  static TSimulatorPlotFrame* frame = [] {
    TSimulatorFramesContext c;
    c.Simulator = &Link();
    auto* f = new TSimulatorPlotFrame(c, nullptr);
    f->resize(824, 490);
    f->show();
    QApplication::processEvents();
    return f;
  }();
  return *frame;
}

// The reference: every channel value of samples [First, Last) appended as a point, read from the store in runs.
void CopyToPoints(int64_t First, int64_t Last, std::array<QList<QPointF>, kSimulatorChannelCount>& Lines) {
  for (auto& line : Lines) {
    line.clear();
    line.reserve(qsizetype(Last - First));
  }
  std::vector<TCNCSimulatorAxesInfo> chunk(static_cast<size_t>(kChunk));
  int32_t previousLine = 0;
  bool level = false;
  for (int64_t first = First; first < Last; first += kChunk) {
    const int64_t n = Store().ReadSamples(first, std::min(kChunk, Last - first), chunk.data());
    for (int64_t k = 0; k < n; ++k) {
      const TCNCSimulatorAxesInfo& s = chunk[size_t(k)];
      const double x = double(first + k) * kSampleTime;
      if (first + k == First || s.Line != previousLine) level = !level;
      previousLine = s.Line;
      for (int c = 0; c < kSimulatorLineChannel; ++c) {
        const TSimulatorChannelInfo& info = kSimulatorChannels[size_t(c)];
        Lines[size_t(c)].append(QPointF(x, double(s.*(info.Field)) / info.Divisor));
      }
      Lines[kSimulatorLineChannel].append(QPointF(x, level ? 1.0 : 0.0));
    }
  }
}

void BM_UpdateData(benchmark::State& State) {
  Store();
  TSimulatorPlotFrame& frame = Frame();
  for (auto _ : State) {
    frame.UpdateData();
    frame.SetDataScalingMode(dsm_ScaleX);
    frame.RebuildEnvelopes();
  }
  if (frame.Data().Count() != kSamples) State.SkipWithError("the plot did not take the samples");
}
BENCHMARK(BM_UpdateData)->Unit(benchmark::kMillisecond);

void BM_UpdateDataPlainCopy(benchmark::State& State) {
  Store();
  std::array<QList<QPointF>, kSimulatorChannelCount> lines;
  for (auto _ : State) {
    CopyToPoints(0, kSamples, lines);
    benchmark::DoNotOptimize(lines[0].data());
  }
}
BENCHMARK(BM_UpdateDataPlainCopy)->Unit(benchmark::kMillisecond);

// A tenth of the time axis in the middle of the program.
constexpr int64_t kZoomFirst = kSamples * 45 / 100;
constexpr int64_t kZoomLast = kSamples * 55 / 100;

void BM_EnvelopeAfterZoom(benchmark::State& State) {
  TSimulatorPlotFrame& frame = Frame();
  if (frame.Data().Count() != kSamples) frame.UpdateData();
  frame.XAxis()->setRange(double(kZoomFirst) * kSampleTime, double(kZoomLast - 1) * kSampleTime);
  for (auto _ : State) frame.RebuildEnvelopes();
}
BENCHMARK(BM_EnvelopeAfterZoom)->Unit(benchmark::kMicrosecond);

void BM_EnvelopeAfterZoomPlainCopy(benchmark::State& State) {
  Store();
  std::array<QList<QPointF>, kSimulatorChannelCount> lines;
  for (auto _ : State) {
    CopyToPoints(kZoomFirst, kZoomLast, lines);
    benchmark::DoNotOptimize(lines[0].data());
  }
}
BENCHMARK(BM_EnvelopeAfterZoomPlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  TRatioReporter::PrintRatio("UpdateData / plain copy of 16 million values", reporter.ExactTime("BM_UpdateData"),
                             reporter.ExactTime("BM_UpdateDataPlainCopy"));
  TRatioReporter::PrintRatio("envelope after a zoom / plain copy of the visible values",
                             reporter.ExactTime("BM_EnvelopeAfterZoom"),
                             reporter.ExactTime("BM_EnvelopeAfterZoomPlainCopy"));
  benchmark::Shutdown();
  return 0;
}
