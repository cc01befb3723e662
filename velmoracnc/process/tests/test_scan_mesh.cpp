// The scan mesh: known point clouds (a tilted plane and a sphere cap sampled along zig-zag lines) give their surface at
// every grid point; smoothing, spectrum colours, the grid's edge cases and the builds that must fail.
#include "ScanTestSupport.h"

#include "vxGLMaterial.h"
#include "vxGLSceneHelpers.h"
#include "vxSpectraLibrary.h"

#include <glm/geometric.hpp>

namespace {

TGLColor SpectrumColour(double Position) { return ColorToGLColor(TColor(SpectrumPositionToColor(Position)), 1); }

float GridCoordinate(int64_t Origin, int64_t Index, int32_t Resolution) {
  return float(double(Origin + Index * Resolution) / 1000.0);
}

struct TBuilt {
  TGLFreeForm Mesh;
  TGLMaterial Material;
  const TGLMeshObject* Object() const { return Mesh.MeshObject(0); }
};

std::unique_ptr<TBuilt> Build(TScan3DManager& M, TScannedFilterMode Filter = scfm_None) {
  auto b = std::make_unique<TBuilt>();
  b->Material.FrontProperties.Diffuse = TGLColor(0.1f, 0.2f, 0.3f, 1);
  M.CreateMesh(b->Mesh, &b->Material, Filter);
  return b;
}

struct TKnownCloud {
  const char* Name;
  TScanPlan Plan;
  TSurface Surface;
  TScanColorMode Colours;
};

std::vector<TKnownCloud> KnownClouds() {
  TScanPlan probeX;
  TScanPlan laserX = probeX;
  laserX.Mode = scmd_LaserSurface;
  TScanPlan probeY = probeX;
  probeY.Axis = scax_Y;
  probeY.Mode = scmd_ProbeMapping;
  TScanPlan laserY = probeY;
  laserY.Mode = scmd_LaserMapping;
  laserY.ResolutionY = 250;
  laserY.SampleStep = 400;
  const TSurface cap = SphereCap(18.0, -0.5);  // its top on grid point (12, 5)
  return {{"plane, probe, lines along X, fixed colour", probeX, TiltedPlane(), sccm_FixedColor},
          {"plane, laser, lines along Y, spectrum", laserY, TiltedPlane(), sccm_FullSpectrum},
          {"sphere cap, laser, lines along X, spectrum", laserX, cap, sccm_FullSpectrum},
          {"sphere cap, probe, lines along Y, fixed colour", probeY, cap, sccm_FixedColor}};
}

TEST(ScanMesh, KnownCloudsGiveTheirSurfaceAtEveryGridPoint) {
  for (const TKnownCloud& c : KnownClouds()) {
    SCOPED_TRACE(c.Name);
    const TScanPlan& p = c.Plan;
    TScan3DManager m;
    AcquireScan(m, p, c.Surface);
    m.SetScanMeshColorMode(c.Colours);
    ASSERT_TRUE(m.RemoveScanDataZigZagAfterAcquiring());
    const auto b = Build(m);
    ASSERT_EQ(b->Mesh.MeshObjectCount(), 1);
    const TGLMeshObject& mo = *b->Object();
    const int nx = p.SizeX / p.ResolutionX, ny = p.SizeY / p.ResolutionY;
    EXPECT_EQ(mo.Mode, momTriangles);
    ASSERT_EQ(mo.Vertices.size(), size_t(nx * ny * 6));
    if (p.ResolutionY == 500) {
      EXPECT_EQ(mo.Vertices.size(), 1200u);
    }
    EXPECT_TRUE(b->Mesh.Visible());
    EXPECT_EQ(b->Mesh.Position(), glm::vec3(0));
    ASSERT_EQ(mo.Normals.size(), mo.Vertices.size());
    EXPECT_EQ(mo.Colors.size(), c.Colours == sccm_FullSpectrum ? mo.Vertices.size() : 0u);
    for (int cy = 0; cy < ny; ++cy)
      for (int cx = 0; cx < nx; ++cx)
        for (int k = 0; k < 6; ++k) {
          int dx, dy;
          CellCorner(k, dx, dy);
          const size_t v = size_t((cy * nx + cx) * 6 + k);
          const glm::vec3& at = mo.Vertices[v];
          ASSERT_EQ(at.x, GridCoordinate(p.GridOriginX, cx + dx, p.ResolutionX)) << cx << "," << cy << " " << k;
          ASSERT_EQ(at.y, GridCoordinate(p.GridOriginY, cy + dy, p.ResolutionY)) << cx << "," << cy << " " << k;
          ASSERT_NEAR(at.z, ExpectedGridHeight(p, c.Surface, cx + dx, cy + dy), 0.001 + 1e-5)
              << cx << "," << cy << " " << k;
        }
    // A normal per triangle from its vertices, pointing up out of the height field.
    for (size_t t = 0; t < mo.Vertices.size(); t += 3) {
      const glm::vec3 n =
          glm::normalize(glm::cross(mo.Vertices[t + 1] - mo.Vertices[t], mo.Vertices[t + 2] - mo.Vertices[t]));
      for (size_t k = 0; k < 3; ++k) ASSERT_LT(glm::length(mo.Normals[t + k] - n), 1e-5f) << t;
      ASSERT_GT(n.z, 0) << t;
    }
    if (c.Colours == sccm_FullSpectrum) {
      EXPECT_EQ(b->Material.FrontProperties.Diffuse, TGLColor(0.8f, 0.8f, 0.8f, 1));
      // The lowest measured height has the spectrum's first colour, the highest its last.
      const double lowest = m.ScanData().DataMinZ() / 1000.0, highest = m.ScanData().DataMaxZ() / 1000.0;
      int lows = 0, highs = 0;
      for (size_t v = 0; v < mo.Vertices.size(); ++v) {
        if (std::abs(mo.Vertices[v].z - lowest) < 1e-6) {
          ++lows;
          EXPECT_EQ(mo.Colors[v], SpectrumColour(0)) << v;
        }
        if (std::abs(mo.Vertices[v].z - highest) < 1e-6) {
          ++highs;
          EXPECT_EQ(mo.Colors[v], SpectrumColour(1)) << v;
        }
      }
      EXPECT_GT(lows, 0);
      EXPECT_GT(highs, 0);
    } else {
      // Without a CNC manager there is no program colour to take: the material stays as it was.
      EXPECT_EQ(b->Material.FrontProperties.Diffuse, TGLColor(0.1f, 0.2f, 0.3f, 1));
    }
  }
}

// One line of four points along X on a grid of 3 x 1 cells (1 mm): the heights of grid row 0 in micrometres.
std::vector<int> RowHeights(const std::vector<int32_t>& Z, TScannedFilterMode Filter,
                            const std::vector<int32_t>& X = {0, 1000, 2000, 3000}) {
  TScan3DManager m;
  m.ScanSizeX = 3000;
  m.ScanSizeY = 1000;
  m.ScanResolutionX = m.ScanResolutionY = 1000;
  m.ScanDataTop = 7000;
  for (size_t i = 0; i < Z.size(); ++i) AddPoints(m.ScanData(), 0, {Pt(X[i], 0, Z[i])});
  const auto b = Build(m, Filter);
  std::vector<int> out;
  if (b->Mesh.MeshObjectCount() != 1) return out;
  const auto h = GridHeights(*b->Object(), 3, 1);
  for (int i = 0; i <= 3; ++i) out.push_back(int(std::lround(h[size_t(i)][0] * 1000)));
  // The unscanned row 1 stays at the data top, and the acquired points are not smoothed.
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(h[size_t(i)][1], 7.0f);
  for (size_t i = 0; i < Z.size(); ++i) EXPECT_EQ(m.ScanData().GetData(0, int32_t(i))->MachineCoordZ, Z[i]);
  return out;
}

TEST(ScanMesh, SmoothsEachLineByItsMovingAverageTable) {
  struct TCase {
    const char* Name;
    TScannedFilterMode Filter;
    std::vector<int32_t> Z;
    std::vector<int> Heights;
  };
  const TCase cases[] = {
      {"none", scfm_None, {0, 10, 30, 60}, {0, 10, 30, 60}},
      // SMA of 2: the first point keeps its value, every other one the truncated mean with the point before.
      {"SMA 2", scfm_SMA_Lowest, {0, 10, 30, 60}, {0, 5, 20, 45}},
      {"SMA 2, truncated toward zero", scfm_SMA_Lowest, {0, -11, -30, -61}, {0, -5, -20, -45}},
      // CMA of 3 over four points: leading counts 1, 2, 2, 1.
      {"CMA 3", scfm_CMA_Low, {0, 10, 30, 60}, {0, 12, 29, 46}},
      {"CMA 3, truncated toward zero", scfm_CMA_Low, {0, -10, -30, -60}, {0, -12, -29, -46}},
      // A window wider than the line: the means over what there is.
      {"SMA 20", scfm_SMA_Insane, {40, 0, 20, 100}, {40, 20, 20, 40}},
  };
  for (const TCase& c : cases) EXPECT_EQ(RowHeights(c.Z, c.Filter), c.Heights) << c.Name;
}

TEST(ScanMesh, HeightsAtTheEdgesOfALineAndAcrossLongSpans) {
  // Grid points before the line's first point take its height, those after its last point the last one's.
  EXPECT_EQ(RowHeights({-250, 750}, scfm_None, {1000, 2000}), (std::vector{-250, -250, 750, 750}));
  // Points in line order: the first at or beyond the grid point decides, even after a step back.
  EXPECT_EQ(RowHeights({0, 400, 100, 900}, scfm_None, {0, 2500, 1500, 3000}), (std::vector{0, 160, 320, 900}));

  // 400 mm times 6 mm in micrometres is beyond 32 bits: the product is taken in 64.
  TScan3DManager m;
  m.ScanSizeX = 800000;
  m.ScanSizeY = 1000;
  m.ScanResolutionX = 400000;
  m.ScanResolutionY = 1000;
  AddPoints(m.ScanData(), 0, {Pt(0, 0, 0), Pt(800000, 0, 6000)});
  const auto b = Build(m);
  ASSERT_EQ(b->Mesh.MeshObjectCount(), 1);
  EXPECT_FLOAT_EQ(GridHeights(*b->Object(), 2, 1)[1][0], 3.0f);

  // The extremes a file can hold: the product needs more than 64 bits, the height is exact.
  TScan3DManager x;
  x.ScanOriginX = 1;
  x.ScanSizeX = x.ScanSizeY = x.ScanResolutionX = x.ScanResolutionY = 1000;
  AddPoints(x.ScanData(), 0, {Pt(INT32_MIN, 0, INT32_MIN), Pt(INT32_MAX, 0, INT32_MAX)});
  const auto e = Build(x);
  ASSERT_EQ(e->Mesh.MeshObjectCount(), 1);
  const auto h = GridHeights(*e->Object(), 1, 1);
  EXPECT_FLOAT_EQ(h[0][0], 0.001f);
  EXPECT_FLOAT_EQ(h[1][0], 1.001f);
}

TEST(ScanMesh, GridEdgeCasesTable) {
  struct TCase {
    const char* Name;
    int32_t SizeX, SizeY, ResX, ResY;
    std::vector<TScan3DBlockData> Points;
    int Cells;  // 0: no mesh
  };
  const TCase cases[] = {
      {"a size below the resolution still gives one cell", 300, 200, 500, 500, {Pt(0, 0, 1)}, 1},
      {"negative sizes give one cell", -3000, -10, 500, 500, {Pt(0, 0, 1)}, 1},
      {"a line before the grid is dropped", 1000, 1000, 500, 500, {Pt(0, -500, 9), Pt(0, 0, 1)}, 4},
      {"a line beyond the grid is never read", 1000, 1000, 500, 500, {Pt(0, 0, 1), Pt(0, 900000000, 2)}, 4},
      {"a line off the grid leaves the mesh empty", 1000, 1000, 500, 500, {Pt(0, 0, 1), Pt(0, 250, 1)}, 0},
      {"only lines off the grid: no line, no mesh", 1000, 1000, 500, 500, {Pt(0, -1000, 1)}, 0},
      {"resolution 0 fails", 1000, 1000, 0, 500, {Pt(0, 0, 1)}, 0},
      {"a grid above the cap fails", 2100000, 2000, 1, 1, {Pt(0, 0, 1)}, 0},
      {"the lowest size over -1 is a grid above the cap", INT32_MIN, 1000, -1, 1000, {Pt(0, 0, 1)}, 0},
  };
  for (const TCase& c : cases) {
    TScan3DManager m;
    m.ScanSizeX = c.SizeX;
    m.ScanSizeY = c.SizeY;
    m.ScanResolutionX = c.ResX;
    m.ScanResolutionY = c.ResY;
    AddPoints(m.ScanData(), 0, c.Points);
    TGLFreeForm mesh;
    mesh.AddMeshObject()->Vertices.resize(3);  // an old mesh, replaced or cleared
    m.CreateMesh(mesh, nullptr, scfm_None);
    if (c.Cells == 0) {
      EXPECT_EQ(mesh.MeshObjectCount(), 0) << c.Name;
    } else {
      ASSERT_EQ(mesh.MeshObjectCount(), 1) << c.Name;
      EXPECT_EQ(mesh.MeshObject(0)->Vertices.size(), size_t(c.Cells) * 6) << c.Name;
    }
  }
}

TEST(ScanMesh, DataItCannotCutIntoLinesLeavesTheMeshEmpty) {
  TScan3DManager none;
  TScan3DManager twoColumns;
  AddPoints(twoColumns.ScanData(), 0, {Pt(0, 0, 1)});
  AddPoints(twoColumns.ScanData(), 1, {Pt(0, 500, 1)});
  TScan3DManager otherAxis;
  otherAxis.ScanAxis = 2;
  AddPoints(otherAxis.ScanData(), 0, {Pt(0, 0, 1)});
  for (TScan3DManager* m : {&none, &twoColumns, &otherAxis}) {
    TGLFreeForm mesh;
    mesh.AddMeshObject();
    m->CreateMesh(mesh, nullptr, scfm_None);
    EXPECT_EQ(mesh.MeshObjectCount(), 0);
  }
}

TEST(ScanMesh, AllPointsAtOneHeightTakeTheSpectrumsFirstColour) {
  TScan3DManager m;
  m.SetScanMeshColorMode(sccm_FullSpectrum);
  AcquireScan(m, TScanPlan(), [](double, double) { return 4.25; });
  const auto b = Build(m);
  ASSERT_EQ(b->Mesh.MeshObjectCount(), 1);
  for (const TGLColor& c : b->Object()->Colors) ASSERT_EQ(c, SpectrumColour(0));
}

}  // namespace
