// The tool path's line sets as plain data: a tree of polylines whose vertices (nodes) carry a position and a colour.
//
// Nothing here draws. The tool-path manager builds these sets on the compile-runtime thread, outside any scene, and
// hands a finished set to the 3D scene (IGLScene), which renders it with whatever graphics it uses. The sets carry
// no graphics-library type, so the same data serves a headless program and the 3D view alike.
//
// A set owns its children. It has no lock: a set is written by one thread while it is collected and, once handed to
// the scene, belongs to the scene's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A colour as the renderer takes it: red, green, blue and alpha, each 0..1.
struct TLinesNodeColor {
  float R = 0, G = 0, B = 0, A = 0;
  bool operator==(const TLinesNodeColor&) const = default;
};

// The transparent colour of the invisible jump between two parts of a polyline.
inline constexpr TLinesNodeColor TransparentNodeColor{0, 0, 0, 0};

// One vertex of a polyline: position in millimetres (single precision) and colour.
struct TCNCLinesNode {
  float X = 0, Y = 0, Z = 0;
  TLinesNodeColor Color;
};

// How segments are coloured: by the colours of their nodes, or by the set's line colour.
enum TLinesOption : uint8_t { loUseNodeColorForLines };
// How the nodes themselves are shown.
enum TLineNodesAspect : uint8_t { lnaInvisible, lnaAxes, lnaCube, lnaDodecahedron };
// How the nodes are joined: straight segments in node order, or a smooth curve.
enum TLineSplineMode : uint8_t { lsmLines, lsmCubicSpline };

class TGLLines {
 public:
  TGLLines() = default;
  TGLLines(const TGLLines&) = delete;
  TGLLines& operator=(const TGLLines&) = delete;

  // A new child set, owned by this one.
  TGLLines* AddChild();
  TGLLines* Parent() const { return FParent; }
  const std::vector<std::unique_ptr<TGLLines>>& Children() const { return FChildren; }

  void AddNode(float X, float Y, float Z, const TLinesNodeColor& Color) { FNodes.push_back({X, Y, Z, Color}); }
  const std::vector<TCNCLinesNode>& Nodes() const { return FNodes; }
  int64_t NodeCount() const { return static_cast<int64_t>(FNodes.size()); }
  // Nodes of this set and of all its descendants.
  int64_t TotalNodeCount() const;

  // Position of the set in the scene.
  float PositionX = 0, PositionY = 0, PositionZ = 0;
  bool AntiAliased = false;
  bool Visible = true;
  TLinesNodeColor LineColor{1, 1, 1, 1};
  bool UseNodeColorForLines = false;  // option loUseNodeColorForLines
  TLineNodesAspect NodesAspect = lnaAxes;
  bool ShowAxes = false;
  TLineSplineMode SplineMode = lsmLines;
  float LineWidth = 1;

 private:
  TGLLines* FParent = nullptr;
  std::vector<std::unique_ptr<TGLLines>> FChildren;
  std::vector<TCNCLinesNode> FNodes;
};
