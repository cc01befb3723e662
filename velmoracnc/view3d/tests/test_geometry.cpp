// Geometry built from the shapes' parameters: triangles face outwards (their winding agrees with their normals),
// sizes and axes as the shapes declare them, and parameters that give no surface give no geometry.
#include "vxGLGeometry.h"
#include "vxGLMeshObjects.h"
#include "vxGLPrimitives.h"
#include "vxGLSceneLines.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Starts inverted, so the first point replaces both corners; with no points it stays at 1e30 and
// -1e30 and fails a comparison with real bounds.
struct TBox {
  glm::vec3 Min{1e30f}, Max{-1e30f};
};

TBox Bounds(const TGLGeometry& G) {
  TBox b;
  for (const glm::vec3& p : G.Positions) {
    b.Min = glm::min(b.Min, p);
    b.Max = glm::max(b.Max, p);
  }
  return b;
}

// Every triangle with an area: its winding normal points the way of its vertex normals and, for convex shapes, away
// from the centre.
void ExpectOutward(const TGLGeometry& G, bool Convex, const char* Name) {
  ASSERT_FALSE(G.IsEmpty()) << Name;
  ASSERT_EQ(G.Normals.size(), G.Positions.size()) << Name;
  // Rounds down to whole triangles, so i + 2 stays in range: 8 elements give 6.
  const size_t n = G.ElementCount() / 3 * 3;
  int checked = 0;
  for (size_t i = 0; i < n; i += 3) {
    // Without an index list the positions themselves are the corners in order, three to a
    // triangle.
    const uint32_t a = G.Indices.empty() ? uint32_t(i) : G.Indices[i];
    const uint32_t b = G.Indices.empty() ? uint32_t(i + 1) : G.Indices[i + 1];
    const uint32_t c = G.Indices.empty() ? uint32_t(i + 2) : G.Indices[i + 2];
    // The cross product is twice the triangle's area long; one that is nearly zero has no reliable
    // direction, so the triangle is skipped below.
    const glm::vec3 w = glm::cross(G.Positions[b] - G.Positions[a], G.Positions[c] - G.Positions[a]);
    if (glm::length(w) < 1e-6f) continue;
    // The sum is left unnormalised, since just the sign of the dot product counts.
    const glm::vec3 vn = G.Normals[a] + G.Normals[b] + G.Normals[c];
    EXPECT_GT(glm::dot(w, vn), 0) << Name << " triangle " << i / 3;
    const glm::vec3 mid = (G.Positions[a] + G.Positions[b] + G.Positions[c]) / 3.0f;
    if (Convex) {
      // The shapes are built around the origin, so a corner average serves as the outward
      // direction. A face in a plane through the origin gives 0, hence the small negative
      // tolerance.
      EXPECT_GE(glm::dot(w, mid), -1e-4f) << Name << " triangle " << i / 3;
    }
    ++checked;
  }
  // Fails a shape whose triangles were all skipped, which would otherwise pass without one check.
  EXPECT_GT(checked, 0) << Name;
}

}  // namespace

TEST(Geometry, ShapesFaceOutwardsAlongTheirDeclaredAxes) {
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TGLBaseSceneObject>()> Make;
    glm::vec3 Min, Max;
    bool Convex = true;  // the arrow's head overhangs its shaft
  };
  const TCase cases[] = {
      {"cube",
       [] {
         auto c = std::make_unique<TGLCube>();
         // Width, height and depth run along X, Y and Z, centred: 2, 4 and 6 give bounds of 1, 2
         // and 3 either way.
         c->SetCubeWidth(2);
         c->SetCubeHeight(4);
         c->SetCubeDepth(6);
         return c;
       },
       {-1, -2, -3},
       {1, 2, 3}},
      {"sphere",
       [] {
         auto s = std::make_unique<TGLSphere>();
         s->SetRadius(2);
         return s;
       },
       {-2, -2, -2},
       {2, 2, 2}},
      {"half sphere",
       [] {
         auto s = std::make_unique<TGLSphere>();
         s->SetRadius(2);
         // A top of 0 ends the sphere at its equator, so the largest Y is 0 instead of 2.
         s->SetTop(0);
         return s;
       },
       {-2, -2, -2},
       {2, 0, 2}},
      {"cylinder along Y",
       [] {
         auto c = std::make_unique<TGLCylinder>();
         c->SetRadius(1);
         c->SetHeight(10);
         return c;
       },
       {-1, -5, -1},
       {1, 5, 1}},
      {"truncated cone",
       [] {
         auto c = std::make_unique<TGLCylinder>();
         c->SetBottomRadius(0.2f);
         // The wider end sets the X and Z bounds: 3 here, not 0.2.
         c->SetTopRadius(3);
         c->SetHeight(4);
         return c;
       },
       {-3, -2, -3},
       {3, 2, 3}},
      {"cone, apex up",
       [] {
         auto c = std::make_unique<TGLCone>();
         c->SetBottomRadius(2);
         c->SetHeight(3);
         return c;
       },
       {-2, -1.5f, -2},
       {2, 1.5f, 2}},
      {"arrow along Z",
       [] {
         auto a = std::make_unique<TGLArrowLine>();
         // The shaft alone is centred, from -2.5 to 2.5; the head's height of 5 comes on top and
         // ends at 7.5. The head's radius of 1, not the shaft's 0.5, sets X and Y.
         a->SetHeight(5);
         a->SetTopRadius(0.5f);
         a->SetBottomRadius(0.5f);
         a->SetTopArrowHeadHeight(5);
         a->SetTopArrowHeadRadius(1);
         a->SetSlices(16);
         return a;
       },
       {-1, -1, -2.5f},
       {1, 1, 7.5f},
       false},
  };
  for (const TCase& c : cases) {
    const std::unique_ptr<TGLBaseSceneObject> o = c.Make();
    const TGLGeometry g = BuildSurfaceGeometry(*o);
    // An ASSERT in the helper leaves just the helper, so the bounds below are still compared after
    // it fails.
    ExpectOutward(g, c.Convex, c.Name);
    const TBox b = Bounds(g);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.Min[k], c.Min[k], 1e-4) << c.Name << " axis " << k;
      EXPECT_NEAR(b.Max[k], c.Max[k], 1e-4) << c.Name << " axis " << k;
    }
  }
}

TEST(Geometry, ADiskFacesUpAndMapsItsTexture) {
  TGLDisk d;
  d.SetOuterRadius(2.5f);
  d.SetSlices(32);
  const TGLGeometry g = BuildSurfaceGeometry(d);
  ASSERT_EQ(g.TexCoords.size(), g.Positions.size());
  // Zero is accepted so that triangles without area pass; one that faces down gives a negative Z.
  g.ForEachTriangle(
      [](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) { EXPECT_GE(glm::cross(b - a, c - a).z, 0); });
  const TBox b = Bounds(g);
  EXPECT_NEAR(b.Max.x, 2.5, 1e-5);
  EXPECT_NEAR(b.Min.y, -2.5, 1e-3);
}

TEST(Geometry, ParametersWithoutASurfaceGiveNothing) {
  TGLCylinder thin;
  // Two slices enclose no volume, so the builder must return an empty geometry.
  thin.SetSlices(2);
  EXPECT_TRUE(BuildSurfaceGeometry(thin).IsEmpty());
  TGLSphere bad;
  bad.SetRadius(std::nanf(""));
  EXPECT_TRUE(BuildSurfaceGeometry(bad).IsEmpty());
  TGLSphere inverted;
  // The top angle lies below the bottom one, leaving no span between them.
  inverted.SetTop(-10);
  inverted.SetBottom(10);
  EXPECT_TRUE(BuildSurfaceGeometry(inverted).IsEmpty());
}

TEST(Geometry, MeshTrianglesWithBadIndicesAreLeftOut) {
  TGLFreeForm f;
  TGLMeshObject* mo = f.AddMeshObject();
  mo->Mode = momFaceGroups;
  mo->Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Read in threes: 0, 1, 2 is kept; 0, 1, 7 points past the three vertices; 2, 1, -1 has a
  // negative index; the final 0, 1 is an incomplete triangle.
  mo->FaceGroups.push_back({{0, 1, 2, 0, 1, 7, 2, 1, -1, 0, 1}, {}});
  const TGLGeometry g = BuildFreeFormGeometry(f);
  EXPECT_EQ(g.Indices, (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_EQ(g.Normals.size(), 3u);
  EXPECT_NEAR(g.Normals[0].z, 1, 1e-6) << "normals from the faces when the mesh has none";

  // A strip alternates its winding so that every triangle faces the same way.
  TGLFreeForm s;
  TGLMeshObject* strip = s.AddMeshObject();
  strip->Mode = momTriangleStrip;
  // Taken in plain order, the second triangle (1, 2, 3) has a cross product Z of -1, so it passes
  // only with two corners swapped.
  strip->Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}};
  BuildFreeFormGeometry(s).ForEachTriangle(
      [](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) { EXPECT_GT(glm::cross(b - a, c - a).z, 0); });
}

TEST(Geometry, LinesGridsAndPoints) {
  TGLSceneLines l;
  // Segments mode pairs the nodes: 0 and 1 make a line, and node 2 has no partner, which leaves
  // two positions.
  l.SetMode(TGLLinesMode::Segments);
  l.AddNode({0, 0, 0}, {1, 0, 0, 1});
  l.AddNode({1, 0, 0}, {0, 1, 0, 1});
  l.AddNode({2, 0, 0});  // a lone last node draws nothing
  TGLGeometry g = BuildLinesGeometry(l);
  EXPECT_EQ(g.Type, TGLPrimitiveType::Lines);
  EXPECT_EQ(g.Positions.size(), 2u);
  EXPECT_EQ(g.Colors[1], TGLColor(0, 1, 0, 1));

  TGLXYZGrid grid;
  grid.SetParts(gpXY);
  grid.SetXSamplingScale({0, 300, 0, 10});
  grid.SetYSamplingScale({0, 210, 0, 10});
  g = BuildGridGeometry(grid);
  // Both ends of a range get a line: 300 / 10 + 1 = 31 and 210 / 10 + 1 = 22, with two positions
  // for each line.
  EXPECT_EQ(g.Positions.size(), size_t(31 + 22) * 2);
  // A step of 0, a NaN step or too many lines: no grid at all rather than a runaway.
  for (float step : {0.0f, -1.0f, std::nanf("")}) {
    // The Y scale is still valid here, so an empty result shows that one bad axis drops the whole
    // grid.
    grid.SetXSamplingScale({0, 300, 0, step});
    EXPECT_TRUE(BuildGridGeometry(grid).Positions.empty()) << step;
  }
  // A valid step can still ask for too much: this range would need about a billion lines.
  grid.SetXSamplingScale({0, 1e9f, 0, 1});
  EXPECT_TRUE(BuildGridGeometry(grid).Positions.empty());

  TGLPoints p;
  p.SetPositions({{0, 0, 0}, {1, 1, 1}});
  // One colour for two points: the second point must get it too.
  p.SetColors({{1, 0, 0, 1}});
  g = BuildPointsGeometry(p);
  EXPECT_EQ(g.Colors[1], TGLColor(1, 0, 0, 1));
}
