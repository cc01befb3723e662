// Loading a virtual machine of 30 STL parts with a million facets in all through the machine manager, against
// reading the same 30 mesh files with the mesh readers alone, in the same run: the ratio is what the manager adds
// (scene objects, materials, placement, the machine file).
#include "RatioReporter.h"
#include "vxGLMeshReaders.h"
#include "vxGLScene.h"
#include "vxVMManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int PartCount = 30;
// Both benchmarks report this number as items per pass, so it must stay the true sum of the facets
// written.
constexpr int TotalFacets = 1000000;
constexpr int Columns = 100;  // facets are laid out as a height field this many cells wide

// A wavy height field of Facets facets, offset by Part so that no two parts are alike.
bool WritePart(const QString& Path, int Part, int Facets) {
  FILE* f = std::fopen(Path.toLocal8Bit().constData(), "wb");
  if (!f) return false;
  char header[80] = "part for the machine-load benchmark";
  std::fwrite(header, 1, 80, f);
  // In a binary STL the facet count stands before the facets, so it is written first and the loops
  // below must produce exactly this many.
  const uint32_t count = uint32_t(Facets);
  std::fwrite(&count, 4, 1, f);
  auto point = [&](int i, int j, float* out) {
    out[0] = float(i);
    out[1] = float(j);
    out[2] = float(4 * std::sin((i + Part) * 0.11) * std::cos(j * 0.07));
  };
  // Only bytes 12 to 47, the three corners, are overwritten for each facet. The normal in front
  // and the two attribute bytes at the end stay zero.
  char facet[50] = {};
  int written = 0;
  // The row loop has no limit of its own and ends when enough facets are written. A full row gives
  // 200 facets, so a part of 33334 takes 166 full rows and 67 cells of the next.
  for (int j = 0; written < Facets; ++j)
    for (int i = 0; i < Columns && written < Facets; ++i) {
      float a[3], b[3], c[3], d[3];
      point(i, j, a);
      point(i + 1, j, b);
      point(i + 1, j + 1, c);
      point(i, j + 1, d);
      const float* tris[2][3] = {{a, b, c}, {a, c, d}};
      for (const auto& t : tris) {
        // An odd facet count ends in the middle of a cell: 33333 leaves 133 for the last row,
        // which is 66 cells and one triangle of the 67th.
        if (written == Facets) break;
        for (int k = 0; k < 3; ++k) std::memcpy(facet + 12 + 12 * k, t[k], 12);
        std::fwrite(facet, 1, 50, f);
        ++written;
      }
    }
  // Closing writes out what is still buffered, so a write error that shows up only now also makes
  // the part fail.
  return std::fclose(f) == 0;
}

struct TMachineFiles {
  QTemporaryDir Dir;
  QString VMFile;
  std::vector<QString> Parts;
};

// The files are written at the first call, which main makes before any timing; later calls only
// return the result. An empty VMFile is the sign of failure, whether a part or the machine file
// could not be written.
const TMachineFiles& Files() {
  static TMachineFiles* files = [] {
    auto* m = new TMachineFiles;
    const char* groups[] = {"fixed", "axis_x", "axis_y", "axis_z", "master", "slave"};
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<virtual_machine version=\"1\">\r\n";
    for (int g = 0; g < 6; ++g) {
      xml += QByteArray("  <") + groups[g] + " x=\"0\" y=\"0\" z=\"0\">\r\n";
      // Each of the six groups gets PartCount / 6 parts, here 5, numbered on from group to group:
      // axis_y, group 2, holds parts 10 to 14. PartCount has to be a multiple of 6, or fewer parts
      // are written and main stops.
      for (int k = 0; k < PartCount / 6; ++k) {
        const int part = g * (PartCount / 6) + k;
        // The division gives 33333 with 10 left over, so parts 0 to 9 get one facet more: 10 x
        // 33334 + 20 x 33333 = 1000000.
        const int facets = TotalFacets / PartCount + (part < TotalFacets % PartCount ? 1 : 0);
        const QString name = QStringLiteral("part%1.stl").arg(part);
        const QString path = m->Dir.filePath(name);
        if (!WritePart(path, part, facets)) return m;
        m->Parts.push_back(path);
        xml += "    <part file=\"" + name.toUtf8() + "\" x=\"" + QByteArray::number(part * 10) +
               "\" color=\"4A7FC1\" edges_visible=\"false\"/>\r\n";
      }
      xml += QByteArray("  </") + groups[g] + ">\r\n";
    }
    xml += "</virtual_machine>";
    m->VMFile = m->Dir.filePath(QStringLiteral("vm.xml"));
    QFile f(m->VMFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size()) m->VMFile.clear();
    return m;
  }();
  return *files;
}

// The least scene the manager can be linked to. Update brackets go to a real TGLScene, the view
// calls do nothing, and a tool path handed over is simply destroyed.
class TBenchScene : public IGLScene {
 public:
  void AdjustNearPlaneBias() override {}
  void BeginUpdate() override { Scene.BeginUpdate(); }
  void EndUpdate() override { Scene.EndUpdate(); }
  void SetToolPath(std::unique_ptr<TGLLines>) override {}
  void ZoomToFit(TGLZoomMode) override {}
  TGLScene Scene;
};

void BM_LoadMachine(benchmark::State& state) {
  // The scene is declared before the manager, so it is destroyed after it and the link stays valid
  // for the manager's whole life.
  TBenchScene scene;
  auto* root = scene.Scene.Objects()->AddNewChild<TGLDummyCube>();
  TVMManager manager;
  manager.LinkScene(&scene, root);
  manager.SetMachineTransparency(100);
  for (auto _ : state) {
    manager.LoadMachine(Files().VMFile);
    int parts = 0;
    // The same manager loads the machine again in every pass. The total over all groups must be 30
    // each time, so a load that added to the previous machine, or lost a part, stops the
    // benchmark.
    for (TMachineGroup g : MachineGroups) parts += manager.MachinePartsList().GetCount(PartTypeOf(g));
    if (parts != PartCount) state.SkipWithError("the machine did not load whole");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * TotalFacets);
}
BENCHMARK(BM_LoadMachine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ReadMeshFilesAlone(benchmark::State& state) {
  for (auto _ : state) {
    // Every mesh is kept until all are read, as a machine keeps its parts.
    std::vector<std::vector<std::unique_ptr<TGLMeshObject>>> meshes(Files().Parts.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
      QString error;
      if (!ReadMeshFile(Files().Parts[i], meshes[i], error)) state.SkipWithError("a part cannot be read");
    }
    // The meshes are local to the pass, so freeing them is part of the measured time too.
    benchmark::DoNotOptimize(meshes.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * TotalFacets);
}
BENCHMARK(BM_ReadMeshFilesAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Both checks are needed: the machine file must exist, and every part must have been written.
  if (Files().VMFile.isEmpty() || int(Files().Parts.size()) != PartCount) {
    std::fprintf(stderr, "cannot write the benchmark's machine files\n");
    return 1;
  }
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  TRatioReporter::PrintRatio("LoadMachine / the mesh files read alone", reporter.Time("BM_LoadMachine"),
                             reporter.Time("BM_ReadMeshFilesAlone"));
  benchmark::Shutdown();
  return 0;
}
