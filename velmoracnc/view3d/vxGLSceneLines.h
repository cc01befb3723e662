// A set of lines of the scene graph: nodes (a position and a colour each, the node type of the tool path's line sets)
// joined in one of three ways.
//
// Strip: one polyline through the nodes in order; segments: every two nodes make one separate segment (a lone last
// node draws nothing); loop: a closed polyline. With UseNodeColorForLines each segment takes the colours of its
// nodes, else the set's LineColor. NodeColor is the colour a node gets when it is added without one.
#pragma once

#include "vxGLLines.h"  // TCNCLinesNode, TLinesNodeColor
#include "vxGLSceneObject.h"

#include <vector>

enum class TGLLinesMode : uint8_t { Strip, Segments, Loop };

inline TLinesNodeColor ToNodeColor(const TGLColor& C) { return {C.r, C.g, C.b, C.a}; }
inline TGLColor ToGLColor(const TLinesNodeColor& C) { return {C.R, C.G, C.B, C.A}; }
inline glm::vec3 NodePosition(const TCNCLinesNode& N) { return {N.X, N.Y, N.Z}; }

class TGLSceneLines : public TGLBaseSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Lines; }

  const std::vector<TCNCLinesNode>& Nodes() const { return FNodes; }
  int NodeCount() const { return static_cast<int>(FNodes.size()); }
  void AddNode(const glm::vec3& Position);
  void AddNode(float X, float Y, float Z) { AddNode(glm::vec3(X, Y, Z)); }
  void AddNode(const glm::vec3& Position, const TGLColor& Color);
  // Sets one node; nothing outside the list.
  void SetNode(int Index, const glm::vec3& Position);
  void ClearNodes();
  // Reserves room for Count nodes.
  void ReserveNodes(size_t Count) { FNodes.reserve(Count); }
  // Sets the alpha of NodeColor and of every node.
  void SetNodesAlpha(float Alpha);
  // Sets the red, green and blue of NodeColor and of every node; the alphas stay.
  void SetNodesRGB(const TGLColor& Color);

  TGLLinesMode Mode() const { return FMode; }
  void SetMode(TGLLinesMode Value) { SetGeometryParam(FMode, Value); }
  const TGLColor& NodeColor() const { return FNodeColor; }
  void SetNodeColor(const TGLColor& Value) { FNodeColor = Value; }
  const TGLColor& LineColor() const { return FLineColor; }
  void SetLineColor(const TGLColor& Value) { SetDrawParam(FLineColor, Value); }
  bool UseNodeColorForLines() const { return FUseNodeColor; }
  void SetUseNodeColorForLines(bool Value) { SetDrawParam(FUseNodeColor, Value); }
  float LineWidth() const { return FLineWidth; }
  void SetLineWidth(float Value) { SetDrawParam(FLineWidth, Value); }
  uint16_t LinePattern() const { return FLinePattern; }
  bool AntiAliased() const { return FAntiAliased; }
  void SetAntiAliased(bool Value) { SetDrawParam(FAntiAliased, Value); }
  // Whether the nodes themselves are drawn (as small points of NodeSize pixels).
  bool NodesVisible() const { return FNodesVisible; }
  void SetNodesVisible(bool Value) { SetDrawParam(FNodesVisible, Value); }
  float NodeSize() const { return FNodeSize; }
  // Raised lines are drawn a little toward the viewer, so they show over lines and surfaces lying at the same place
  // (a marker drawn on the edges of a part); anything truly in front of them still hides them.
  bool Raised() const { return FRaised; }
  void SetRaised(bool Value) { SetDrawParam(FRaised, Value); }

 private:
  std::vector<TCNCLinesNode> FNodes;
  TGLLinesMode FMode = TGLLinesMode::Strip;
  TGLColor FNodeColor{1, 1, 1, 1};
  TGLColor FLineColor{1, 1, 1, 1};
  bool FUseNodeColor = false;
  float FLineWidth = 1;
  uint16_t FLinePattern = 0xFFFF;
  bool FAntiAliased = false;
  bool FNodesVisible = false;
  float FNodeSize = 1;
  bool FRaised = false;
};
