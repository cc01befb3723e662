// Geometry of the scene objects in their local coordinates, built from their parameters: what the viewer uploads and
// draws, and what the picker intersects. Triangles face outwards in counter-clockwise order.
#pragma once

#include "vxGLSceneObject.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

class TGLFreeForm;
class TGLSceneLines;
class TGLXYZGrid;
class TGLPoints;
class TGLDummyCube;
class TGLLines;

enum class TGLPrimitiveType : uint8_t { Triangles, Lines, LineStrip, LineLoop, Points };

struct TGLGeometry {
  TGLPrimitiveType Type = TGLPrimitiveType::Triangles;
  std::vector<glm::vec3> Positions;
  std::vector<glm::vec3> Normals;    // one per position, or none
  std::vector<TGLColor> Colors;      // one per position, or none
  std::vector<glm::vec2> TexCoords;  // one per position, or none
  std::vector<uint32_t> Indices;     // none: the positions in order

  bool IsEmpty() const { return Positions.empty() || (Type == TGLPrimitiveType::Triangles && ElementCount() < 3); }
  size_t ElementCount() const { return Indices.empty() ? Positions.size() : Indices.size(); }
  // Calls F(a, b, c) with the positions of every triangle (Triangles geometry only).
  template <class F>
  void ForEachTriangle(F&& Visit) const {
    if (Type != TGLPrimitiveType::Triangles) return;
    const size_t n = ElementCount() / 3 * 3;
    for (size_t i = 0; i < n; i += 3) {
      if (Indices.empty())
        Visit(Positions[i], Positions[i + 1], Positions[i + 2]);
      else
        Visit(Positions[Indices[i]], Positions[Indices[i + 1]], Positions[Indices[i + 2]]);
    }
  }
};

// The surface of a shape object (cube, sphere, cylinder, cone, disk, arrow line) or of a free-form mesh: triangles
// with normals (disks also with texture coordinates). Empty for any other kind, and for parameters that give no
// surface (slices below 3, and the like).
TGLGeometry BuildSurfaceGeometry(const TGLBaseSceneObject& Object);
// A free-form mesh: every mesh object in turn; triangles that name a vertex outside their object's list are left out.
// Normals come from the mesh object when it has one per vertex, else from the faces; colours come along when every
// mesh object has one per vertex.
TGLGeometry BuildFreeFormGeometry(const TGLFreeForm& FreeForm);
// The lines of a line set, with the node colours.
TGLGeometry BuildLinesGeometry(const TGLSceneLines& Lines);
// One set of a tool path's line-set tree (its own nodes only): a polyline through the nodes, with their colours.
TGLGeometry BuildLineSetGeometry(const TGLLines& Set);
// The segments of a grid.
TGLGeometry BuildGridGeometry(const TGLXYZGrid& Grid);
// The points of a point set, with their colours.
TGLGeometry BuildPointsGeometry(const TGLPoints& Points);
// The twelve edges of a dummy's cube.
TGLGeometry BuildDummyCubeGeometry(const TGLDummyCube& Dummy);
