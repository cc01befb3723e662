// Building the scan mesh of a 1000 x 1000 grid (a million cells, six million vertices) from a scan of a million
// points, against a raw loop that writes the same six million vertices into a preallocated float array (both in the
// same run); and the peak memory of one build against the size of the arrays the mesh holds.
#include "RatioReporter.h"
#include "vxGLMeshObjects.h"
#include "vxScan3DManager.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int N = 1000;               // cells along X and Y
constexpr int32_t Resolution = 1000;  // 1 mm
constexpr size_t Vertices = size_t(N) * N * 6;

int32_t HeightAt(int I, int J) { return int32_t(5000 * std::sin(I * 0.01) * std::cos(J * 0.013)); }

// A scan of every grid point, lines along X, acquired in zig-zag and straightened as after an acquisition.
TScan3DManager& Scan(TScanColorMode Colours) {
  static std::unique_ptr<TScan3DManager> scans[2];
  std::unique_ptr<TScan3DManager>& m = scans[Colours];
  if (!m) {
    m = std::make_unique<TScan3DManager>();
    m->ScanSizeX = m->ScanSizeY = N * Resolution;
    m->ScanResolutionX = m->ScanResolutionY = Resolution;
    m->SetScanMeshColorMode(Colours);
    for (int j = 0; j <= N; ++j)
      for (int k = 0; k <= N; ++k) {
        const int i = j % 2 == 0 ? k : N - k;
        m->ScanData().AddData(
            0, std::make_unique<TScan3DBlockData>(TScan3DBlockData{i * Resolution, j * Resolution, HeightAt(i, j)}));
      }
    m->RemoveScanDataZigZagAfterAcquiring();
  }
  return *m;
}

void BM_CreateMesh(benchmark::State& state) {
  TScan3DManager& m = Scan(TScanColorMode(state.range(0)));
  for (auto _ : state) {
    TGLFreeForm mesh;
    m.CreateMesh(mesh, nullptr, scfm_None);
    if (mesh.MeshObjectCount() != 1) state.SkipWithError("no mesh");
    benchmark::DoNotOptimize(mesh.MeshObject(0)->Vertices.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Vertices));
}
BENCHMARK(BM_CreateMesh)->Arg(sccm_FixedColor)->Arg(sccm_FullSpectrum)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same vertices, six per cell with the heights of their grid points, into a float array allocated once.
void BM_RawVertexLoop(benchmark::State& state) {
  std::vector<float> heights(size_t(N + 1) * (N + 1));
  for (int j = 0; j <= N; ++j)
    for (int i = 0; i <= N; ++i) heights[size_t(j) * (N + 1) + size_t(i)] = HeightAt(i, j) / 1000.0f;
  std::vector<float> out(Vertices * 3);
  static const int dx[6] = {0, 1, 1, 1, 0, 0}, dy[6] = {0, 0, 1, 1, 1, 0};
  for (auto _ : state) {
    float* p = out.data();
    for (int cy = 0; cy < N; ++cy)
      for (int cx = 0; cx < N; ++cx)
        for (int k = 0; k < 6; ++k) {
          const int i = cx + dx[k], j = cy + dy[k];
          *p++ = float(i);
          *p++ = float(j);
          *p++ = heights[size_t(j) * (N + 1) + size_t(i)];
        }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Vertices));
}
BENCHMARK(BM_RawVertexLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident kilobytes: "VmHWM" (peak) or "VmRSS" (now) of /proc/self/status; -1 when unreadable.
long StatusKB(const char* Field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(Field))
      return line.mid(qsizetype(std::strlen(Field)) + 1).trimmed().split(' ').value(0).toLong();
  return -1;
}

// Peak resident memory of one build above what the process held before it, against the mesh's own arrays.
void PrintPeakMemory(TScanColorMode Colours, const char* Label) {
  TScan3DManager& m = Scan(Colours);
  QFile reset(QStringLiteral("/proc/self/clear_refs"));
  if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
    std::printf("peak memory %s: cannot reset the peak\n", Label);
    return;
  }
  reset.close();
  const long before = StatusKB("VmRSS:");
  size_t arrays = 0;
  {
    TGLFreeForm mesh;
    m.CreateMesh(mesh, nullptr, scfm_None);
    const TGLMeshObject& o = *mesh.MeshObject(0);
    arrays = o.Vertices.size() * sizeof(glm::vec3) + o.Normals.size() * sizeof(glm::vec3) +
             o.Colors.size() * sizeof(TGLColor);
  }
  const long peak = StatusKB("VmHWM:");
  if (before < 0 || peak < 0 || arrays == 0) return;
  std::printf("peak memory %s: %.1f MiB above the start for %.1f MiB of mesh arrays, ratio %.2f\n", Label,
              (peak - before) / 1024.0, arrays / 1048576.0, (peak - before) * 1024.0 / double(arrays));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  const double raw = reporter.Time("BM_RawVertexLoop");
  TRatioReporter::PrintRatio("CreateMesh 1000 x 1000, fixed colour / raw vertex loop",
                             reporter.ExactTime("BM_CreateMesh/0/real_time"), raw);
  TRatioReporter::PrintRatio("CreateMesh 1000 x 1000, spectrum / raw vertex loop",
                             reporter.ExactTime("BM_CreateMesh/1/real_time"), raw);
  PrintPeakMemory(sccm_FixedColor, "fixed colour");
  PrintPeakMemory(sccm_FullSpectrum, "spectrum");
  benchmark::Shutdown();
  return 0;
}
