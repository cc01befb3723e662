// Reading a binary STL file of a million facets and finding its sharp edges, against admesh reading the same file and
// matching its edges exactly (both in the same run), with a plain fread of the file as the floor.
#include "RatioReporter.h"
#include "vxGLMeshUtils.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int GridX = 500, GridY = 1000;  // 500 x 1000 cells of two facets: a million facets

// A wavy height field centred on the origin (negative coordinates: admesh takes the file for binary), closed by
// nothing: its rim is a border, every inner edge is shared by two facets.
QString MakeFile(const QString& folder) {
  const QString path = folder + QStringLiteral("/surface.stl");
  FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!f) return QString();
  char header[80] = "surface for the edge benchmark";
  std::fwrite(header, 1, 80, f);
  const uint32_t count = uint32_t(GridX) * GridY * 2;
  std::fwrite(&count, 4, 1, f);
  auto z = [](int i, int j) {
    return float(5 * std::sin(i * 0.07) * std::cos(j * 0.05) + ((i / 50 + j / 50) % 2) * 3);
  };
  auto point = [&](int i, int j, float* out) {
    out[0] = float(i - GridX / 2);
    out[1] = float(j - GridY / 2);
    out[2] = z(i, j);
  };
  std::vector<char> facet(50, 0);
  for (int i = 0; i < GridX; ++i)
    for (int j = 0; j < GridY; ++j) {
      float a[3], b[3], c[3], d[3];
      point(i, j, a);
      point(i + 1, j, b);
      point(i + 1, j + 1, c);
      point(i, j + 1, d);
      const float* tris[2][3] = {{a, b, c}, {a, c, d}};
      for (const auto& t : tris) {
        std::memset(facet.data(), 0, 12);
        for (int k = 0; k < 3; ++k) std::memcpy(facet.data() + 12 + 12 * k, t[k], 12);
        std::fwrite(facet.data(), 1, 50, f);
      }
    }
  std::fclose(f);
  return path;
}

const QString& File() {
  static QTemporaryDir dir;
  static const QString path = MakeFile(dir.path());
  return path;
}

void BM_ReadAndFindSharpEdges(benchmark::State& state) {
  const QString file = File();
  for (auto _ : state) {
    TGLFreeFormSharpEdges mesh;
    mesh.SetEdgesVisible(true);
    if (!mesh.LoadFromFile(file)) state.SkipWithError("the file cannot be read");
    benchmark::DoNotOptimize(mesh.EdgesCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * GridX * GridY * 2);
}
BENCHMARK(BM_ReadAndFindSharpEdges)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// admesh: read the file and match its edges exactly (nothing else checked or written).
void BM_AdmeshReadAndMatchEdges(benchmark::State& state) {
  const QString file = File();
  for (auto _ : state) {
    QProcess admesh;
    admesh.start(QStringLiteral(VX_ADMESH), {QStringLiteral("--exact"), file});
    if (!admesh.waitForFinished(600000) || admesh.exitCode() != 0) state.SkipWithError("admesh failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * GridX * GridY * 2);
}
BENCHMARK(BM_AdmeshReadAndMatchEdges)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_FreadFloor(benchmark::State& state) {
  const QString file = File();
  std::vector<char> buffer(size_t(84 + 50 * GridX * GridY * 2));
  for (auto _ : state) {
    FILE* f = std::fopen(file.toLocal8Bit().constData(), "rb");
    const size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
    if (f) std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_FreadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (File().isEmpty()) {
    std::fprintf(stderr, "cannot write the benchmark's STL file\n");
    return 1;
  }
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  const double own = reporter.Time("BM_ReadAndFindSharpEdges");
  TRatioReporter::PrintRatio("read + sharp edges / admesh read + exact edge match", own,
                             reporter.Time("BM_AdmeshReadAndMatchEdges"));
  TRatioReporter::PrintRatio("read + sharp edges / fread of the file", own, reporter.Time("BM_FreadFloor"));
  benchmark::Shutdown();
  return 0;
}
