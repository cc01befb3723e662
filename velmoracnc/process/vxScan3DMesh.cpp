// The scan mesh: a height field over the scanned rectangle, two triangles per grid cell, whose grid points take the
// height of the scan line through them (interpolated along the line, optionally smoothed first), and its three mesh
// files in machine, work and scan coordinates.
#include "vxScan3DManager.h"

#include "vxCNCManagerInstance.h"
#include "vxExceptionUtils.h"
#include "vxGLMaterial.h"
#include "vxGLMeshObjects.h"
#include "vxGLScene.h"
#include "vxGLSceneHelpers.h"
#include "vxProcessLog.h"
#include "vxProgramSettings.h"
#include "vxSpectraLibrary.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// Windows of the moving averages, for scfm_SMA_Lowest.. and scfm_CMA_Lowest.. in order.
constexpr int kSMAWindows[] = {2, 4, 6, 8, 10, 12, 16, 20};
constexpr int kCMAWindows[] = {2, 3, 4, 5, 6, 7, 12, 20};
static_assert(std::size(kSMAWindows) == scfm_SMA_Insane - scfm_SMA_Lowest + 1);
static_assert(std::size(kCMAWindows) == scfm_CMA_Insane - scfm_CMA_Lowest + 1);

// Vertices of a cell, in order: (x0, y0), (x1, y0), (x1, y1), (x1, y1), (x0, y1), (x0, y0).
constexpr int kCellVertices = 6;
constexpr int kCellCornerX[kCellVertices] = {0, 1, 1, 1, 0, 0};
constexpr int kCellCornerY[kCellVertices] = {0, 0, 1, 1, 1, 0};

// The grid of the mesh: grid points (i, j), i 0..NX and j 0..NY, at Origin + (i, j) x Resolution (thousandths).
struct TScanGrid {
  int64_t OriginX = 0, OriginY = 0;
  int32_t ResolutionX = 0, ResolutionY = 0;
  int64_t NX = 1, NY = 1;
};

// One scan line of the line grid: run coordinate and Z of its points, in line order.
struct TLinePoints {
  std::vector<int64_t> Run;
  std::vector<int32_t> Z;
};

// Keys and run coordinates of the scan axis.
struct TAxisMembers {
  int32_t TScan3DBlockData::*Key;
  int32_t TScan3DBlockData::*Run;
};

bool AxisMembers(int8_t Axis, TAxisMembers& M) {
  switch (Axis) {
    case scax_X: M = {&TScan3DBlockData::MachineCoordY, &TScan3DBlockData::MachineCoordX}; return true;
    case scax_Y: M = {&TScan3DBlockData::MachineCoordX, &TScan3DBlockData::MachineCoordY}; return true;
    default: return false;
  }
}

// Cuts the acquired points (one column in acquisition order) into scan lines, one column of Lines per grid line
// (the line's number on the grid). Lines before the grid are dropped, and so are lines beyond its last line, which
// no grid point reads. False, Lines empty, when the data or a line does not fit the grid.
bool BuildLineGrid(TScan3DBlockDataStorage& Data, int8_t Axis, const TScanGrid& G, TScan3DBlockDataStorage& Lines,
                   QString& Why) {
  std::lock_guard lock(Data);
  TAxisMembers m;
  if (Data.Count() < 1 || Data.CountCols() != 1 || !AxisMembers(Axis, m)) {
    Why = QStringLiteral("%1 points in %2 columns, scan axis %3").arg(Data.Count()).arg(Data.CountCols()).arg(Axis);
    return false;
  }
  const int64_t origin = Axis == scax_X ? G.OriginY : G.OriginX;
  const int64_t resolution = Axis == scax_X ? G.ResolutionY : G.ResolutionX;
  const int64_t lastLine = Axis == scax_X ? G.NY : G.NX;
  const int32_t rows = Data.GetCountRows(0);
  for (int32_t first = 0; first < rows;) {
    const int32_t key = Data.GetData(0, first)->*m.Key;
    int32_t end = first + 1;
    while (end < rows && Data.GetData(0, end)->*m.Key == key) ++end;
    const int64_t offset = int64_t(key) - origin;
    if (offset % resolution != 0) {
      Why = QStringLiteral("the line at %1 lies off the grid (origin %2, resolution %3)")
                .arg(key)
                .arg(origin)
                .arg(resolution);
      Lines.Clear();
      return false;
    }
    const int64_t line = offset / resolution;
    if (line >= 0 && line <= lastLine) {
      Lines.SetCapacity(int32_t(line), Lines.GetCountRows(int32_t(line)) + (end - first));
      for (int32_t r = first; r < end; ++r)
        Lines.AddData(int32_t(line), std::make_unique<TScan3DBlockData>(*Data.GetData(0, r)));
    }
    first = end;
  }
  return true;
}

// Smooths the heights of one line in place, from the old values (sums are exact: integers in doubles).
void SmoothLine(std::vector<int32_t>& Z, TScannedFilterMode Mode) {
  const bool sma = Mode >= scfm_SMA_Lowest && Mode <= scfm_SMA_Insane;
  const bool cma = Mode >= scfm_CMA_Lowest && Mode <= scfm_CMA_Insane;
  if (!sma && !cma) return;
  const int64_t w = sma ? kSMAWindows[Mode - scfm_SMA_Lowest] : kCMAWindows[Mode - scfm_CMA_Lowest];
  const int64_t n = int64_t(Z.size());
  std::vector<double> sum(size_t(n) + 1, 0.0);  // sum[k]: the first k values
  for (int64_t i = 0; i < n; ++i) sum[size_t(i + 1)] = sum[size_t(i)] + Z[size_t(i)];
  auto mean = [&](int64_t From, int64_t Count) {
    return (sum[size_t(From + Count)] - sum[size_t(From)]) / double(Count);
  };
  for (int64_t i = 0; i < n; ++i) {
    const int64_t k = std::min(i + 1, w);
    const double trailing = mean(i - k + 1, k);
    if (sma) {
      Z[size_t(i)] = int32_t(std::trunc(trailing));
    } else {
      const int64_t e = std::min({i + 1, w, n - i});
      Z[size_t(i)] = int32_t(std::trunc((trailing + mean(i, e)) / 2));
    }
  }
}

// The height of a line at run coordinate Target: the first point (in line order) at or beyond Target, interpolated
// linearly from the point before it; the last point's height when none reaches Target. Max[k] is the greatest run
// coordinate of points 0..k, so the first point at or beyond Target is the first k with Max[k] >= Target.
int32_t LineHeightAt(const TLinePoints& L, const std::vector<int64_t>& Max, int64_t Target) {
  const size_t k = size_t(std::lower_bound(Max.begin(), Max.end(), Target) - Max.begin());
  if (k == Max.size()) return L.Z.back();
  if (k == 0 || L.Run[k] == Target || L.Z[k] == L.Z[k - 1]) return L.Z[k];
  const int64_t c0 = L.Run[k - 1], c1 = L.Run[k], z0 = L.Z[k - 1], z1 = L.Z[k];
  // (Target - c0) x (z1 - z0) overflows 32 bits for ordinary travels (400 mm x 6 mm in micrometres), and 64 bits for
  // the extremes a file can hold; the quotient truncates toward zero and lies between z0 and z1.
  return int32_t(z0 + int64_t(__int128(Target - c0) * (z1 - z0) / (c1 - c0)));
}

class TMeshHeights {
 public:
  TMeshHeights(TGLMeshObject& Mesh, const TScanGrid& G, bool Spectrum, double ZMin, double ZRange)
      : FMesh(Mesh), FG(G), FSpectrum(Spectrum), FZMin(ZMin), FZRange(ZRange) {}

  // Grid point (A, C) gets height Z (millimetres) in every cell it is a corner of, and in spectrum mode the colour of
  // its height.
  void Set(int64_t A, int64_t C, double Z) {
    if (A < 0 || A > FG.NX || C < 0 || C > FG.NY) return;
    TGLColor colour(0);
    if (FSpectrum)
      colour = ColorToGLColor(TColor(SpectrumPositionToColor(std::clamp((Z - FZMin) / FZRange, 0.0, 1.0))), 1);
    auto put = [&](int64_t CX, int64_t CY, int K) {
      const size_t v = size_t((CY * FG.NX + CX) * kCellVertices + K);
      FMesh.Vertices[v].z = float(Z);
      if (FSpectrum) FMesh.Colors[v] = colour;
    };
    if (C < FG.NY) {
      if (A < FG.NX) {
        put(A, C, 0);
        put(A, C, 5);
      }
      if (A > 0) put(A - 1, C, 1);
    }
    if (C >= 1) {
      if (A > 0) {
        put(A - 1, C - 1, 2);
        put(A - 1, C - 1, 3);
      }
      if (A < FG.NX) put(A, C - 1, 4);
    }
  }

 private:
  TGLMeshObject& FMesh;
  const TScanGrid& FG;
  bool FSpectrum;
  double FZMin, FZRange;
};

// Everything after the path's last delimiter and last dot, dot included; empty when the name has no dot.
QString FileExtension(const QString& FileName) {
  const qsizetype dot = FileName.lastIndexOf(u'.');
  const qsizetype slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
  return dot > slash ? FileName.mid(dot) : QString();
}

}  // namespace

void TScan3DManager::CreateMesh(TGLFreeForm& GLScanMesh, TGLMaterial* GLScanMeshMaterial,
                                TScannedFilterMode FilterMode) {
  TScanGrid g;
  const bool laser = IsLaserScanMode(ScanMode);
  g.OriginX = laser ? int64_t(ScanOriginX) + ScanLaserOffsetX : int64_t(ScanOriginX) - ScanProbeOffsetX;
  g.OriginY = laser ? int64_t(ScanOriginY) + ScanLaserOffsetY : int64_t(ScanOriginY) - ScanProbeOffsetY;
  g.ResolutionX = ScanResolutionX;
  g.ResolutionY = ScanResolutionY;
  auto refuse = [&](const QString& Why) {
    qCWarning(lcProcess).noquote() << "no scan mesh:" << Why;
    GLScanMesh.ClearMeshObjects();
  };
  if (g.ResolutionX == 0 || g.ResolutionY == 0)
    return refuse(QStringLiteral("resolution %1 x %2").arg(g.ResolutionX).arg(g.ResolutionY));
  // In 64 bits: a file may hold the one 32-bit quotient that overflows (the lowest size over -1).
  g.NX = std::max<int64_t>(int64_t(ScanSizeX) / g.ResolutionX, 1);
  g.NY = std::max<int64_t>(int64_t(ScanSizeY) / g.ResolutionY, 1);
  if (g.NX * g.NY > FMeshCellsLimit)
    return refuse(
        QStringLiteral("a grid of %1 x %2 cells is above the limit of %3").arg(g.NX).arg(g.NY).arg(FMeshCellsLimit));

  TScan3DBlockDataStorage lines;
  QString why;
  const bool gridBuilt =
      CallProtected(lcProcess, Q_FUNC_INFO, [&] { return BuildLineGrid(*FScanData, ScanAxis, g, lines, why); });
  if (!gridBuilt || lines.Count() == 0) return refuse(gridBuilt ? QStringLiteral("no line on the grid") : why);

  GLScanMesh.ClearMeshObjects();
  GLScanMesh.SetVisible(false);
  const bool spectrum = FScanMeshColorMode == sccm_FullSpectrum;
  const double zMin = FScanData->DataMinZ() / 1000.0;
  const double zRangeRaw = (double(FScanData->DataMaxZ()) - FScanData->DataMinZ()) / 1000.0;
  const double zRange = zRangeRaw == 0 ? 1.0 : zRangeRaw;
  const float zTop = float(ScanDataTop / 1000.0);

  const bool built = CallProtected(lcProcess, Q_FUNC_INFO, [&] {
    auto object = std::make_unique<TGLMeshObject>();
    TGLMeshObject& mo = *object;
    mo.Mode = momTriangles;
    const size_t vertexCount = size_t(g.NX * g.NY * kCellVertices);
    // Flat at the data top; grid coordinates from the integers, so that neighbouring cells share them exactly.
    std::vector<float> xs(size_t(g.NX) + 1), ys(size_t(g.NY) + 1);
    for (int64_t i = 0; i <= g.NX; ++i) xs[size_t(i)] = float(double(g.OriginX + i * g.ResolutionX) / 1000.0);
    for (int64_t j = 0; j <= g.NY; ++j) ys[size_t(j)] = float(double(g.OriginY + j * g.ResolutionY) / 1000.0);
    mo.Vertices.resize(vertexCount);
    glm::vec3* v = mo.Vertices.data();
    for (int64_t cy = 0; cy < g.NY; ++cy)
      for (int64_t cx = 0; cx < g.NX; ++cx)
        for (int k = 0; k < kCellVertices; ++k)
          *v++ = glm::vec3(xs[size_t(cx + kCellCornerX[k])], ys[size_t(cy + kCellCornerY[k])], zTop);
    if (spectrum) {
      mo.Colors.assign(vertexCount, ColorToGLColor(TColor(SpectrumPositionToColor(0)), 1));
      if (GLScanMeshMaterial) GLScanMeshMaterial->FrontProperties.Diffuse = TGLColor(0.8f, 0.8f, 0.8f, 1);
    } else if (GLScanMeshMaterial) {
      if (const TProgramSettings* settings = CNCManagerProgramSettings())
        GLScanMeshMaterial->FrontProperties.Diffuse = ColorToGLColor(TColor(settings->ScanMeshColor), 1);
    }
    GLScanMesh.SetPosition(0, 0, 0);

    // Heights, line by line.
    TAxisMembers m;
    if (AxisMembers(ScanAxis, m)) {
      TMeshHeights heights(mo, g, spectrum, zMin, zRange);
      const int64_t lineCount = ScanAxis == scax_X ? g.NY : g.NX;
      const int64_t runCount = ScanAxis == scax_X ? g.NX : g.NY;
      const int64_t runOrigin = ScanAxis == scax_X ? g.OriginX : g.OriginY;
      const int64_t runResolution = ScanAxis == scax_X ? g.ResolutionX : g.ResolutionY;
      TLinePoints line;
      std::vector<int64_t> max;
      for (int64_t l = 0; l <= lineCount; ++l) {
        const int32_t rows = lines.GetCountRows(int32_t(l));
        if (rows == 0) continue;  // no line acquired here: it stays at the data top
        line.Run.resize(size_t(rows));
        line.Z.resize(size_t(rows));
        max.resize(size_t(rows));
        for (int32_t r = 0; r < rows; ++r) {
          const TScan3DBlockData& p = *lines.GetData(int32_t(l), r);
          line.Run[size_t(r)] = p.*m.Run;
          line.Z[size_t(r)] = p.MachineCoordZ;
          max[size_t(r)] = r == 0 ? line.Run[0] : std::max(max[size_t(r) - 1], line.Run[size_t(r)]);
        }
        SmoothLine(line.Z, FilterMode);
        for (int64_t n = 0; n <= runCount; ++n) {
          const double z = LineHeightAt(line, max, n * runResolution + runOrigin) / 1000.0;
          if (ScanAxis == scax_X)
            heights.Set(n, l, z);
          else
            heights.Set(l, n, z);
        }
      }
    }
    mo.BuildFacetNormals();
    GLScanMesh.AddMeshObject(std::move(object));
    return true;
  });
  if (!built) {
    GLScanMesh.ClearMeshObjects();
    return;
  }
  GLScanMesh.MeshChanged();
  GLScanMesh.SetVisible(true);
}

bool TScan3DManager::SaveAcquiredMesh(const TGLFreeForm& GLScanMesh, const QString& FileName) const {
  return CallProtected(lcProcess, Q_FUNC_INFO, [&] {
    const QString ext = FileExtension(FileName);
    const QString base = FileName.left(FileName.size() - ext.size());
    // Work coordinates: the work offsets taken off; scan coordinates: the grid origin at X 0, Y 0 and Z at the laser's
    // measure centre. The probe modes measured with the tool's offsets and need neither.
    glm::vec3 work(0), scan(0);
    if (IsLaserScanMode(ScanMode)) {
      work =
          -glm::vec3(float(ScanAxisOffsetX / 1000.0), float(ScanAxisOffsetY / 1000.0), float(ScanAxisOffsetZ / 1000.0));
      scan = -glm::vec3(float((int64_t(ScanOriginX) + ScanLaserOffsetX) / 1000.0),
                        float((int64_t(ScanOriginY) + ScanLaserOffsetY) / 1000.0),
                        float((int64_t(ScanOriginZ) + ScanLaserOffsetZ - ScanLaserMeasureCenter) / 1000.0));
    }
    const struct {
      QString Name;
      glm::vec3 Translation;
    } files[] = {{base + QLatin1String(".mcs") + ext, glm::vec3(0)},
                 {base + QLatin1String(".wcs") + ext, work},
                 {FileName, scan}};
    for (const auto& f : files) {
      QString error;
      if (!GLScanMesh.SaveToFile(f.Name, f.Translation, &error)) {
        qCWarning(lcProcess).noquote() << "scan mesh not saved:" << error;
        return false;
      }
    }
    return true;
  });
}

void InstallScanMesh(TGLScene* Scene, TGLFreeForm& SceneMesh, TGLFreeForm& Built, TGLMaterial* SceneMaterial,
                     const TGLMaterial* BuiltMaterial) {
  if (Scene) Scene->BeginUpdate();
  SceneMesh.SetMeshObjects(Built.TakeMeshObjects());
  SceneMesh.SetPosition(Built.Position());
  if (SceneMaterial && BuiltMaterial) SceneMaterial->FrontProperties.Diffuse = BuiltMaterial->FrontProperties.Diffuse;
  SceneMesh.SetVisible(Built.Visible());
  if (Scene) Scene->EndUpdate();
}
