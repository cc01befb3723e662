/*
 * Turns scene objects into positions, normals, colours and triangle indices for drawing. The
 * surface builder picks a routine by the object's kind; round solids are assembled from shared
 * side and cap helpers that append to one geometry, so each helper numbers its vertices from the
 * count it finds on entry. The line, grid, point and wireframe cube builders set the primitive
 * type themselves and add positions without indices. Sizes or counts refused by the checks give an
 * empty geometry, not an error.
 */
#include "vxGLGeometry.h"

#include "vxGLMeshObjects.h"
#include "vxGLPrimitives.h"
#include "vxGLSceneLines.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// More slices, stacks or loops than any view needs; larger values are taken as this.
constexpr int MaxTessellation = 1024;

// Zero tells the callers to build nothing: with a minimum of 3, a value of 2 gives 0, 3 stays 3
// and 5000 becomes 1024. A result above zero also keeps the divisions by slices and stacks valid.
int Tess(int Value, int Min) { return Value < Min ? 0 : std::min(Value, MaxTessellation); }

bool Finite(float V) { return std::isfinite(V); }

void AddTriangle(TGLGeometry& G, uint32_t A, uint32_t B, uint32_t C) {
  G.Indices.push_back(A);
  G.Indices.push_back(B);
  G.Indices.push_back(C);
}

uint32_t AddVertex(TGLGeometry& G, const glm::vec3& P, const glm::vec3& N) {
  G.Positions.push_back(P);
  G.Normals.push_back(N);
  return uint32_t(G.Positions.size() - 1);
}

// The side of a truncated cone along Y from radius R0 at Y0 up to radius R1 at Y1, outward.
void AddConeSide(TGLGeometry& G, float R0, float Y0, float R1, float Y1, int Slices, int Stacks) {
  const float h = Y1 - Y0;
  const uint32_t base = uint32_t(G.Positions.size());
  for (int j = 0; j <= Stacks; ++j) {
    const float t = float(j) / float(Stacks);
    const float r = R0 + (R1 - R0) * t, y = Y0 + h * t;
    // The ring has Slices + 1 vertices: the last repeats the place of the first, at angle two pi,
    // so that the index pattern needs no wrap-around.
    for (int i = 0; i <= Slices; ++i) {
      const float a = glm::two_pi<float>() * float(i) / float(Slices);
      const float c = std::cos(a), s = std::sin(a);
      // Perpendicular to the slanting side: for R0 = 1, R1 = 0 and h = 1 the normal at angle 0 is
      // (1, 1, 0) before scaling. It does not depend on the ring's own radius, so the point of a
      // cone still gets usable normals.
      glm::vec3 n(c * h, R0 - R1, -s * h);
      const float len = glm::length(n);
      AddVertex(G, glm::vec3(r * c, y, -r * s), len > 0 ? n / len : glm::vec3(c, 0, -s));
    }
  }
  const uint32_t row = uint32_t(Slices + 1);
  for (int j = 0; j < Stacks; ++j)
    for (int i = 0; i < Slices; ++i) {
      // Indices are offset by base because the geometry may already hold other parts. With 4
      // slices a row is 5 vertices, so for base 0 the cell j = 1, i = 2 has b0 = 7, b1 = 8, t0 =
      // 12 and t1 = 13.
      const uint32_t b0 = base + uint32_t(j) * row + uint32_t(i), b1 = b0 + 1, t0 = b0 + row, t1 = t0 + 1;
      AddTriangle(G, b0, b1, t1);
      AddTriangle(G, b0, t1, t0);
    }
}

// A flat disk cap of radius R at height Y facing +Y (Up) or -Y.
void AddCap(TGLGeometry& G, float R, float Y, bool Up, int Slices) {
  if (R == 0) return;
  const glm::vec3 n(0, Up ? 1 : -1, 0);
  // The cap has its own vertices rather than sharing the ring of the side, because its normal
  // points along Y and keeps the edge sharp.
  const uint32_t centre = AddVertex(G, glm::vec3(0, Y, 0), n);
  for (int i = 0; i <= Slices; ++i) {
    const float a = glm::two_pi<float>() * float(i) / float(Slices);
    AddVertex(G, glm::vec3(R * std::cos(a), Y, -R * std::sin(a)), n);
  }
  for (int i = 0; i < Slices; ++i) {
    const uint32_t a = centre + 1 + uint32_t(i), b = a + 1;
    // Angles run from +X towards -Z, which is counter-clockwise seen from +Y; the lower cap swaps
    // two corners to face the other way.
    if (Up)
      AddTriangle(G, centre, a, b);
    else
      AddTriangle(G, centre, b, a);
  }
}

TGLGeometry CubeGeometry(const TGLCube& C) {
  TGLGeometry g;
  // Half sizes: the corners built below lie at -1 or 1 on each axis and are scaled by h. A 2 x 4 x
  // 6 cube turns corner (1, -1, 1) into (1, -2, 3).
  const glm::vec3 h(C.CubeWidth() / 2, C.CubeHeight() / 2, C.CubeDepth() / 2);
  if (!Finite(h.x) || !Finite(h.y) || !Finite(h.z)) return g;
  // Each face: its normal n and an axis v along it; u = v x n, so that u x v = n.
  const glm::vec3 faces[6][2] = {
      {{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
      {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}},
  };
  for (const auto& f : faces) {
    const glm::vec3 n = f[0], v = f[1], u = glm::cross(v, n);
    // Corners in counter-clockwise order seen from outside.
    const glm::vec3 corner[4] = {n - u - v, n + u - v, n + u + v, n - u + v};
    const uint32_t base = uint32_t(g.Positions.size());
    for (const glm::vec3& c : corner) AddVertex(g, c * h, n);
    AddTriangle(g, base, base + 1, base + 2);
    AddTriangle(g, base, base + 2, base + 3);
  }
  return g;
}

TGLGeometry SphereGeometry(const TGLSphere& S) {
  TGLGeometry g;
  const int slices = Tess(S.Slices(), 3), stacks = Tess(S.Stacks(), 1);
  const float r = S.Radius();
  const float top = std::clamp(S.Top(), -90.0f, 90.0f), bottom = std::clamp(S.Bottom(), -90.0f, 90.0f);
  // The range test is written as a negation so that a NaN latitude is refused along with an empty
  // or reversed range.
  if (!slices || !stacks || !Finite(r) || !(top > bottom)) return g;
  const uint32_t row = uint32_t(slices + 1);
  for (int j = 0; j <= stacks; ++j) {
    // Latitude of the ring: from -90 to 90 degrees with 2 stacks the rings lie at -90, 0 and 90. A
    // ring at a pole shrinks to one point but keeps its full row, which the index pattern relies
    // on.
    const float phi = glm::radians(bottom + (top - bottom) * float(j) / float(stacks));
    for (int i = 0; i <= slices; ++i) {
      const float a = glm::two_pi<float>() * float(i) / float(slices);
      const glm::vec3 n(std::cos(phi) * std::cos(a), std::sin(phi), -std::cos(phi) * std::sin(a));
      AddVertex(g, n * r, n);
    }
  }
  for (int j = 0; j < stacks; ++j)
    for (int i = 0; i < slices; ++i) {
      const uint32_t b0 = uint32_t(j) * row + uint32_t(i), b1 = b0 + 1, t0 = b0 + row, t1 = t0 + 1;
      AddTriangle(g, b0, b1, t1);
      AddTriangle(g, b0, t1, t0);
    }
  return g;
}

// A frustum along Z, centred on the origin, with the side and the caps that Parts selects.
TGLGeometry FrustumGeometry(int Slices, int Stacks, float Height, float BottomRadius, float TopRadius,
                            TGLCylinderParts Parts) {
  TGLGeometry g;
  const int slices = Tess(Slices, 3), stacks = Tess(Stacks, 1);
  const float h = Height, rb = BottomRadius, rt = TopRadius;
  if (!slices || !stacks || !Finite(h) || !Finite(rb) || !Finite(rt)) return g;
  // The axis built here is Y: a height of 4 puts the bottom ring at y = -2 and the top ring at y =
  // 2. Each part adds its own vertices, so the parts can be selected in any combination.
  if (Parts & cySides) AddConeSide(g, rb, -h / 2, rt, h / 2, slices, stacks);
  if (Parts & cyBottom) AddCap(g, rb, -h / 2, false, slices);
  if (Parts & cyTop) AddCap(g, rt, h / 2, true, slices);
  return g;
}

TGLGeometry CylinderGeometry(const TGLCylinder& C) {
  return FrustumGeometry(C.Slices(), C.Stacks(), C.Height(), C.BottomRadius(), C.TopRadius(), C.Parts());
}

// A cone is a frustum that ends in a point: it has no top cap.
TGLGeometry ConeGeometry(const TGLCone& C) {
  return FrustumGeometry(C.Slices(), C.Stacks(), C.Height(), C.BottomRadius(), 0,
                         static_cast<TGLCylinderParts>(C.Parts() & ~cyTop));
}

TGLGeometry DiskGeometry(const TGLDisk& D) {
  TGLGeometry g;
  const int slices = Tess(D.Slices(), 1), loops = Tess(D.Loops(), 1);
  const float ri = D.InnerRadius(), ro = D.OuterRadius();
  if (!slices || !loops || !Finite(ri) || !Finite(ro) || !Finite(D.StartAngle()) || !Finite(D.SweepAngle()) || ro <= 0)
    return g;
  const float a0 = glm::radians(D.StartAngle()), sweep = glm::radians(std::clamp(D.SweepAngle(), -360.0f, 360.0f));
  const glm::vec3 n(0, 0, 1);
  const uint32_t row = uint32_t(slices + 1);
  for (int k = 0; k <= loops; ++k) {
    const float r = ri + (ro - ri) * float(k) / float(loops);
    for (int i = 0; i <= slices; ++i) {
      const float a = a0 + sweep * float(i) / float(slices);
      const glm::vec3 p(r * std::cos(a), r * std::sin(a), 0);
      AddVertex(g, p, n);
      // Maps the square around the disk to 0..1, which is why ro must be above zero: with ro = 2
      // the point (1, 0) gets (0.75, 0.5).
      g.TexCoords.push_back(glm::vec2(p.x / ro * 0.5f + 0.5f, p.y / ro * 0.5f + 0.5f));
    }
  }
  for (int k = 0; k < loops; ++k)
    for (int i = 0; i < slices; ++i) {
      const uint32_t i0 = uint32_t(k) * row + uint32_t(i), i1 = i0 + 1, o0 = i0 + row, o1 = o0 + 1;
      // A negative sweep runs the angles clockwise, which would turn the triangles away from +Z;
      // the swapped corner order keeps them facing the normal.
      if (sweep > 0) {
        AddTriangle(g, i0, o0, o1);
        AddTriangle(g, i0, o1, i1);
      } else {
        AddTriangle(g, i0, o1, o0);
        AddTriangle(g, i0, i1, o1);
      }
    }
  return g;
}

TGLGeometry ArrowLineGeometry(const TGLArrowLine& A) {
  TGLGeometry g;
  const int slices = Tess(A.Slices(), 3), stacks = Tess(A.Stacks(), 1);
  const float h = A.Height();
  if (!slices || !stacks || !Finite(h)) return g;
  // Built along Y, then turned so that Y becomes Z.
  if (A.Parts() & alLine) {
    AddConeSide(g, A.BottomRadius(), -h / 2, A.TopRadius(), h / 2, slices, stacks);
    // The shaft's own cap is left out where an arrow head sits, as the head adds its own base disk
    // at that height.
    if (!(A.Parts() & alBottomArrow)) AddCap(g, A.BottomRadius(), -h / 2, false, slices);
    if (!(A.Parts() & alTopArrow)) AddCap(g, A.TopRadius(), h / 2, true, slices);
  }
  if (A.Parts() & alTopArrow) {
    // The head lies beyond the shaft: with a Height of 10 and a head of 2 its tip is 7 from the
    // centre. Its base cap faces back towards the shaft.
    AddConeSide(g, A.TopArrowHeadRadius(), h / 2, 0, h / 2 + A.TopArrowHeadHeight(), slices, 1);
    AddCap(g, A.TopArrowHeadRadius(), h / 2, false, slices);
  }
  if (A.Parts() & alBottomArrow) {
    // Pointing down: a cone from the apex below up to its base at the shaft's end.
    AddConeSide(g, 0, -h / 2 - A.BottomArrowHeadHeight(), A.BottomArrowHeadRadius(), -h / 2, slices, 1);
    AddCap(g, A.BottomArrowHeadRadius(), -h / 2, true, slices);
  }
  // A quarter turn about X: (x, y, z) -> (x, -z, y).
  for (glm::vec3& p : g.Positions) p = glm::vec3(p.x, -p.z, p.y);
  // Normals take the same turn as the positions. It is a rotation, not a mirroring, so the corner
  // order of the triangles stays valid.
  for (glm::vec3& n : g.Normals) n = glm::vec3(n.x, -n.z, n.y);
  return g;
}

// Comparing as 64-bit numbers avoids truncating the vertex count. Negative indices are refused
// here, before the caller converts them to unsigned.
bool ValidTriangle(const std::vector<glm::vec3>& V, int32_t A, int32_t B, int32_t C) {
  const int64_t n = int64_t(V.size());
  return A >= 0 && B >= 0 && C >= 0 && A < n && B < n && C < n;
}

}  // namespace

TGLGeometry BuildFreeFormGeometry(const TGLFreeForm& F) {
  TGLGeometry g;
  // Both flags are settled over all objects before anything is added. The result is either wholly
  // unindexed or indexed throughout, and it has a colour for each vertex or none at all; one
  // uncoloured object therefore drops the colours of the others.
  bool allPlain = true;
  bool allColored = F.MeshObjectCount() > 0;
  for (int m = 0; m < F.MeshObjectCount(); ++m) {
    const TGLMeshObject& mo = *F.MeshObject(m);
    allPlain = allPlain && mo.Mode == momTriangles;
    allColored = allColored && mo.Colors.size() == mo.Vertices.size();
  }
  for (int m = 0; m < F.MeshObjectCount(); ++m) {
    const TGLMeshObject& mo = *F.MeshObject(m);
    const size_t base = g.Positions.size();
    // Triangles of this object as vertex indices into its own lists.
    std::vector<uint32_t> tris;
    switch (mo.Mode) {
      case momTriangles:
        for (size_t i = 0; i + 2 < mo.Vertices.size(); i += 3)
          for (size_t k = 0; k < 3; ++k) tris.push_back(uint32_t(i + k));
        break;
      case momTriangleStrip:
        for (size_t i = 0; i + 2 < mo.Vertices.size(); ++i) {
          // Each strip triangle reverses the winding of the one before, so odd ones swap their
          // first two corners: vertices 0 to 3 give 0, 1, 2 and then 2, 1, 3.
          const bool odd = i & 1;
          tris.push_back(uint32_t(odd ? i + 1 : i));
          tris.push_back(uint32_t(odd ? i : i + 1));
          tris.push_back(uint32_t(i + 2));
        }
        break;
      case momFaceGroups:
        for (const TGLFaceGroup& fg : mo.FaceGroups)
          for (size_t i = 0; i + 2 < fg.VertexIndices.size(); i += 3) {
            const int32_t a = fg.VertexIndices[i], b = fg.VertexIndices[i + 1], c = fg.VertexIndices[i + 2];
            // A triple with an index outside the vertex list is dropped alone; the triples after
            // it are still read.
            if (!ValidTriangle(mo.Vertices, a, b, c)) continue;
            tris.push_back(uint32_t(a));
            tris.push_back(uint32_t(b));
            tris.push_back(uint32_t(c));
          }
        break;
    }
    if (mo.Mode == momTriangles && allPlain) {
      // Plain triangles: drawn in order, without indices.
      const size_t n = mo.Vertices.size() / 3 * 3;
      // n leaves out an incomplete last triangle, 8 vertices giving 6. Colours and normals are cut
      // to the same n so that the lists stay parallel.
      g.Positions.insert(g.Positions.end(), mo.Vertices.begin(), mo.Vertices.begin() + ptrdiff_t(n));
      if (allColored) g.Colors.insert(g.Colors.end(), mo.Colors.begin(), mo.Colors.begin() + ptrdiff_t(n));
      if (mo.Normals.size() >= n) {
        g.Normals.insert(g.Normals.end(), mo.Normals.begin(), mo.Normals.begin() + ptrdiff_t(n));
      } else {
        for (size_t i = 0; i < n; i += 3) {
          glm::vec3 fn = glm::cross(mo.Vertices[i + 1] - mo.Vertices[i], mo.Vertices[i + 2] - mo.Vertices[i]);
          const float len = glm::length(fn);
          fn = len > 0 ? fn / len : glm::vec3(0, 0, 1);
          g.Normals.insert(g.Normals.end(), 3, fn);
        }
      }
      continue;
    }
    g.Positions.insert(g.Positions.end(), mo.Vertices.begin(), mo.Vertices.end());
    if (allColored) g.Colors.insert(g.Colors.end(), mo.Colors.begin(), mo.Colors.end());
    if (mo.Normals.size() == mo.Vertices.size()) {
      g.Normals.insert(g.Normals.end(), mo.Normals.begin(), mo.Normals.end());
    } else {
      // Smooth normals from the faces that meet at each vertex.
      std::vector<glm::vec3> acc(mo.Vertices.size(), glm::vec3(0));
      for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const glm::vec3 fn = glm::cross(mo.Vertices[tris[i + 1]] - mo.Vertices[tris[i]],
                                        mo.Vertices[tris[i + 2]] - mo.Vertices[tris[i]]);
        // The cross product is not scaled to length 1, so a face counts by its area: one of area 2
        // weighs twice as much as one of area 1.
        for (size_t k = 0; k < 3; ++k) acc[tris[i + k]] += fn;
      }
      for (glm::vec3& n : acc) {
        const float len = glm::length(n);
        // A vertex that no triangle uses, or whose faces cancel out, gets +Z instead of a division
        // by zero.
        n = len > 0 ? n / len : glm::vec3(0, 0, 1);
      }
      g.Normals.insert(g.Normals.end(), acc.begin(), acc.end());
    }
    // If earlier objects brought 4 vertices, index 0 of this object becomes 4.
    for (uint32_t i : tris) g.Indices.push_back(uint32_t(base) + i);
  }
  return g;
}

// The casts rely on Kind() matching the object's real class. Kinds not listed give an empty
// geometry.
TGLGeometry BuildSurfaceGeometry(const TGLBaseSceneObject& O) {
  switch (O.Kind()) {
    case TGLObjectKind::Cube: return CubeGeometry(static_cast<const TGLCube&>(O));
    case TGLObjectKind::Sphere: return SphereGeometry(static_cast<const TGLSphere&>(O));
    case TGLObjectKind::Cylinder: return CylinderGeometry(static_cast<const TGLCylinder&>(O));
    case TGLObjectKind::Cone: return ConeGeometry(static_cast<const TGLCone&>(O));
    case TGLObjectKind::Disk: return DiskGeometry(static_cast<const TGLDisk&>(O));
    case TGLObjectKind::ArrowLine: return ArrowLineGeometry(static_cast<const TGLArrowLine&>(O));
    case TGLObjectKind::FreeForm: return BuildFreeFormGeometry(static_cast<const TGLFreeForm&>(O));
    default: return {};
  }
}

TGLGeometry BuildLinesGeometry(const TGLSceneLines& L) {
  TGLGeometry g;
  switch (L.Mode()) {
    case TGLLinesMode::Strip: g.Type = TGLPrimitiveType::LineStrip; break;
    case TGLLinesMode::Segments: g.Type = TGLPrimitiveType::Lines; break;
    case TGLLinesMode::Loop: g.Type = TGLPrimitiveType::LineLoop; break;
  }
  size_t n = L.Nodes().size();
  // A segment needs two nodes: 5 nodes are cut to 4, while strips and loops keep all of theirs.
  if (L.Mode() == TGLLinesMode::Segments) n &= ~size_t(1);
  g.Positions.reserve(n);
  g.Colors.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    g.Positions.push_back(NodePosition(L.Nodes()[i]));
    g.Colors.push_back(ToGLColor(L.Nodes()[i].Color));
  }
  return g;
}

TGLGeometry BuildLineSetGeometry(const TGLLines& Set) {
  TGLGeometry g;
  g.Type = TGLPrimitiveType::LineStrip;
  g.Positions.reserve(Set.Nodes().size());
  g.Colors.reserve(Set.Nodes().size());
  for (const TCNCLinesNode& n : Set.Nodes()) {
    g.Positions.push_back(NodePosition(n));
    g.Colors.push_back(ToGLColor(n.Color));
  }
  return g;
}

namespace {

// Samples of a scale: Origin + k Step within Min .. Max; none when the step is not usable or they are too many.
std::vector<float> Samples(const TGLSamplingScale& S) {
  std::vector<float> out;
  if (!(S.Step > 0) || !Finite(S.Step) || !Finite(S.Min) || !Finite(S.Max) || !Finite(S.Origin) || S.Max < S.Min)
    return out;
  // First and last whole step inside the range: Min = -1, Max = 1, Step = 0.5 and Origin = 0.25
  // give k from -2 to 1, so the samples are -0.75, -0.25, 0.25 and 0.75.
  const double k0 = std::ceil((double(S.Min) - S.Origin) / S.Step),
               k1 = std::floor((double(S.Max) - S.Origin) / S.Step);
  if (k1 < k0 || k1 - k0 + 1 > TGLXYZGrid::MaxGridLines) return out;
  for (double k = k0; k <= k1; ++k) out.push_back(float(S.Origin + k * S.Step));
  return out;
}

void AddSegment(TGLGeometry& G, const glm::vec3& A, const glm::vec3& B) {
  G.Positions.push_back(A);
  G.Positions.push_back(B);
}

// Lines of the plane of axes U and V (0 X, 1 Y, 2 Z) at 0 on the third.
void AddGridPlane(TGLGeometry& G, const TGLSamplingScale* Scales, int U, int V) {
  const std::vector<float> su = Samples(Scales[U]), sv = Samples(Scales[V]);
  if (su.empty() || sv.empty()) return;
  // One line across the whole scale of axis Along at each sample of axis At.
  auto addLines = [&G, Scales](const std::vector<float>& Samples, int At, int Along) {
    for (float sample : Samples) {
      glm::vec3 a(0), b(0);
      a[At] = b[At] = sample;
      // The line runs from Min to Max of the other axis even where these are no samples
      // themselves; the third coordinate stays 0.
      a[Along] = Scales[Along].Min;
      b[Along] = Scales[Along].Max;
      AddSegment(G, a, b);
    }
  };
  addLines(su, U, V);
  addLines(sv, V, U);
}

}  // namespace

TGLGeometry BuildGridGeometry(const TGLXYZGrid& Grid) {
  TGLGeometry g;
  g.Type = TGLPrimitiveType::Lines;
  const TGLSamplingScale scales[3] = {Grid.XSamplingScale(), Grid.YSamplingScale(), Grid.ZSamplingScale()};
  switch (Grid.Parts()) {
    case gpX:
    case gpY:
    case gpZ: {
      // One axis: a line along it through the origin, from its Min to its Max.
      const int axis = Grid.Parts() - gpX;
      glm::vec3 a(0), b(0);
      a[axis] = scales[axis].Min;
      b[axis] = scales[axis].Max;
      if (Finite(a[axis]) && Finite(b[axis])) AddSegment(g, a, b);
      break;
    }
    case gpXY: AddGridPlane(g, scales, 0, 1); break;
    case gpXZ: AddGridPlane(g, scales, 0, 2); break;
    case gpYZ: AddGridPlane(g, scales, 1, 2); break;
    case gpXYZ:
      AddGridPlane(g, scales, 0, 1);
      AddGridPlane(g, scales, 0, 2);
      AddGridPlane(g, scales, 1, 2);
      break;
  }
  return g;
}

TGLGeometry BuildPointsGeometry(const TGLPoints& P) {
  TGLGeometry g;
  g.Type = TGLPrimitiveType::Points;
  g.Positions = P.Positions();
  g.Colors.reserve(g.Positions.size());
  for (size_t i = 0; i < g.Positions.size(); ++i) g.Colors.push_back(P.PointColor(i));
  return g;
}

TGLGeometry BuildDummyCubeGeometry(const TGLDummyCube& D) {
  TGLGeometry g;
  g.Type = TGLPrimitiveType::Lines;
  const float h = D.CubeSize() / 2;
  if (!Finite(h)) return g;
  for (int axis = 0; axis < 3; ++axis)
    for (int s = 0; s < 4; ++s) {
      glm::vec3 a, b;
      // The cube has 4 edges along each axis; bits 0 and 1 of s choose the signs on the other two
      // axes. For axis 0, s = 1 and h = 1 the edge runs from (-1, 1, -1) to (1, 1, -1).
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      a[axis] = -h;
      b[axis] = h;
      a[u] = b[u] = (s & 1) ? h : -h;
      a[v] = b[v] = (s & 2) ? h : -h;
      AddSegment(g, a, b);
    }
  return g;
}
