// What the scan tests share: a generator of known point clouds (a surface sampled along zig-zag scan lines, as the
// board acquires them), the expected mesh of such a scan, and small readers of the files.
#pragma once

#include "MachineTestSupport.h"  // the machine tests' test helpers, PrintTo of texts
#include "TestCommon.h"
#include "vxGLMeshObjects.h"
#include "vxScan3DManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

inline void PrintTo(const TScan3DBlockData& p, std::ostream* os) {
  *os << '(' << p.MachineCoordX << ", " << p.MachineCoordY << ", " << p.MachineCoordZ << ')';
}

inline TScan3DBlockData Pt(int32_t X, int32_t Y, int32_t Z) { return TScan3DBlockData{X, Y, Z}; }

// Adds the points to column Col of the storage, in order.
inline void AddPoints(TScan3DBlockDataStorage& S, int32_t Col, const std::vector<TScan3DBlockData>& Points) {
  for (const TScan3DBlockData& p : Points) S.AddData(Col, std::make_unique<TScan3DBlockData>(p));
}

// The points of one column, in order.
inline std::vector<TScan3DBlockData> ColumnPoints(const TScan3DBlockDataStorage& S, int32_t Col = 0) {
  std::vector<TScan3DBlockData> out;
  for (int32_t r = 0; r < S.GetCountRows(Col); ++r) out.push_back(*S.GetData(Col, r));
  return out;
}

// A surface: height in millimetres over X, Y in millimetres.
using TSurface = std::function<double(double X, double Y)>;

inline TSurface TiltedPlane() {
  return [](double X, double Y) { return -5.0 + 0.125 * X - 0.3 * Y; };
}
// A cap of a sphere of radius 20 mm whose top stands 2 mm above Z 0 at (Cx, Cy).
inline TSurface SphereCap(double Cx, double Cy) {
  return [=](double X, double Y) {
    const double r2 = 400.0 - (X - Cx) * (X - Cx) - (Y - Cy) * (Y - Cy);
    return std::sqrt(std::max(r2, 0.0)) - 18.0;
  };
}

// One scan: the grid it covers (thousandths) and where along each line the surface is sampled.
struct TScanPlan {
  int8_t Mode = scmd_ProbeSurface;
  int8_t Axis = scax_X;
  int32_t GridOriginX = 12000, GridOriginY = -3000;  // where the mesh's grid starts
  int32_t SizeX = 10000, SizeY = 5000;
  int32_t ResolutionX = 500, ResolutionY = 500;
  int32_t SampleStep = 750;  // along a line; 750 at resolution 500: grid points on and between samples
  int32_t ProbeOffsetX = 250, ProbeOffsetY = -125;
  int32_t LaserOffsetX = 40000, LaserOffsetY = 15000, LaserOffsetZ = -2000;
};

inline int32_t SurfaceZ(const TSurface& S, int64_t X, int64_t Y) {
  return int32_t(std::llround(S(double(X) / 1000, double(Y) / 1000) * 1000));
}

// The run coordinates (offsets from the line's start) at which a line is sampled: every SampleStep, and the end.
inline std::vector<int32_t> SampleOffsets(int32_t Length, int32_t Step) {
  std::vector<int32_t> out;
  for (int32_t c = 0; c < Length; c += Step) out.push_back(c);
  out.push_back(Length);
  return out;
}

// Sets the manager's scan settings from the plan and fills its scan data as the board acquires the scan: one line per
// grid line, alternately forwards and backwards.
inline void AcquireScan(TScan3DManager& M, const TScanPlan& P, const TSurface& S) {
  M.ScanMode = P.Mode;
  M.ScanAxis = P.Axis;
  M.ScanSizeX = P.SizeX;
  M.ScanSizeY = P.SizeY;
  M.ScanResolutionX = P.ResolutionX;
  M.ScanResolutionY = P.ResolutionY;
  M.ScanDataTop = 3000;
  const bool laser = IsLaserScanMode(P.Mode);
  M.ScanProbeOffsetX = laser ? 0 : P.ProbeOffsetX;
  M.ScanProbeOffsetY = laser ? 0 : P.ProbeOffsetY;
  M.ScanLaserOffsetX = P.LaserOffsetX;
  M.ScanLaserOffsetY = P.LaserOffsetY;
  M.ScanLaserOffsetZ = P.LaserOffsetZ;
  M.ScanOriginX = laser ? P.GridOriginX - P.LaserOffsetX : P.GridOriginX + P.ProbeOffsetX;
  M.ScanOriginY = laser ? P.GridOriginY - P.LaserOffsetY : P.GridOriginY + P.ProbeOffsetY;
  M.ScanData().Clear();
  const bool alongX = P.Axis == scax_X;
  const int32_t lines = (alongX ? P.SizeY / P.ResolutionY : P.SizeX / P.ResolutionX) + 1;
  const std::vector<int32_t> offsets = SampleOffsets(alongX ? P.SizeX : P.SizeY, P.SampleStep);
  for (int32_t l = 0; l < lines; ++l) {
    const int32_t key = (alongX ? P.GridOriginY : P.GridOriginX) + l * (alongX ? P.ResolutionY : P.ResolutionX);
    const int32_t runOrigin = alongX ? P.GridOriginX : P.GridOriginY;
    for (size_t i = 0; i < offsets.size(); ++i) {
      const int32_t run = runOrigin + offsets[l % 2 == 0 ? i : offsets.size() - 1 - i];
      const int32_t x = alongX ? run : key, y = alongX ? key : run;
      M.ScanData().AddData(0, std::make_unique<TScan3DBlockData>(Pt(x, y, SurfaceZ(S, x, y))));
    }
  }
}

// The height the mesh must give grid point (I, J) of a plan's scan, in millimetres: the sampled height where the line
// was sampled, the straight line between the two samples around it elsewhere (in doubles, independently of the
// builder's integers).
inline double ExpectedGridHeight(const TScanPlan& P, const TSurface& S, int64_t I, int64_t J) {
  const bool alongX = P.Axis == scax_X;
  const int64_t x = P.GridOriginX + I * P.ResolutionX, y = P.GridOriginY + J * P.ResolutionY;
  const int64_t run = (alongX ? I * P.ResolutionX : J * P.ResolutionY);
  const std::vector<int32_t> offsets = SampleOffsets(alongX ? P.SizeX : P.SizeY, P.SampleStep);
  auto zAt = [&](int32_t Offset) {
    return alongX ? SurfaceZ(S, P.GridOriginX + Offset, y) : SurfaceZ(S, x, P.GridOriginY + Offset);
  };
  for (size_t k = 0; k < offsets.size(); ++k) {
    if (offsets[k] == run) return zAt(offsets[k]) / 1000.0;
    if (offsets[k] > run) {
      const double z0 = zAt(offsets[k - 1]), z1 = zAt(offsets[k]);
      return (z0 + double(run - offsets[k - 1]) * (z1 - z0) / double(offsets[k] - offsets[k - 1])) / 1000.0;
    }
  }
  return zAt(offsets.back()) / 1000.0;
}

// Cell corner (dx, dy) of vertex K of a cell, in the order the mesh lays them out.
inline void CellCorner(int K, int& Dx, int& Dy) {
  static const int dx[6] = {0, 1, 1, 1, 0, 0}, dy[6] = {0, 0, 1, 1, 1, 0};
  Dx = dx[K];
  Dy = dy[K];
}

// Heights of the grid points of a built mesh, in millimetres, checked to be the same at every vertex that shares the
// grid point; NaN where the vertices disagree.
inline std::vector<std::vector<double>> GridHeights(const TGLMeshObject& Mo, int NX, int NY) {
  std::vector<std::vector<double>> h(size_t(NX) + 1, std::vector<double>(size_t(NY) + 1, std::nan("")));
  std::vector<std::vector<bool>> seen(size_t(NX) + 1, std::vector<bool>(size_t(NY) + 1, false));
  for (int cy = 0; cy < NY; ++cy)
    for (int cx = 0; cx < NX; ++cx)
      for (int k = 0; k < 6; ++k) {
        int dx, dy;
        CellCorner(k, dx, dy);
        const double z = Mo.Vertices[size_t((cy * NX + cx) * 6 + k)].z;
        double& at = h[size_t(cx + dx)][size_t(cy + dy)];
        if (!seen[size_t(cx + dx)][size_t(cy + dy)])
          at = z;
        else if (at != z)
          at = std::nan("");
        seen[size_t(cx + dx)][size_t(cy + dy)] = true;
      }
  return h;
}
