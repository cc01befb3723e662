/*
 * Edits the node list in place and reports each real change through StructureChanged; SetNode and
 * ClearNodes return early when nothing would change.
 */
#include "vxGLSceneLines.h"

void TGLSceneLines::AddNode(const glm::vec3& Position) { AddNode(Position, FNodeColor); }

void TGLSceneLines::AddNode(const glm::vec3& Position, const TGLColor& Color) {
  FNodes.push_back({Position.x, Position.y, Position.z, ToNodeColor(Color)});
  StructureChanged();
}

void TGLSceneLines::SetNode(int Index, const glm::vec3& Position) {
  // The range test comes first, so a bad index never reaches the list.
  if (Index < 0 || Index >= NodeCount() || NodePosition(FNodes[size_t(Index)]) == Position) return;
  TCNCLinesNode& n = FNodes[size_t(Index)];
  n.X = Position.x;
  n.Y = Position.y;
  n.Z = Position.z;
  StructureChanged();
}

void TGLSceneLines::ClearNodes() {
  if (FNodes.empty()) return;
  FNodes.clear();
  // clear() alone keeps the capacity, including any from ReserveNodes.
  FNodes.shrink_to_fit();
  StructureChanged();
}

void TGLSceneLines::SetNodesAlpha(float Alpha) {
  FNodeColor.a = Alpha;
  for (TCNCLinesNode& n : FNodes) n.Color.A = Alpha;
  StructureChanged();
}

void TGLSceneLines::SetNodesRGB(const TGLColor& Color) {
  FNodeColor = TGLColor(Color.r, Color.g, Color.b, FNodeColor.a);
  // Alpha is taken per node, so nodes of differing opacity keep their differences.
  for (TCNCLinesNode& n : FNodes) n.Color = {Color.r, Color.g, Color.b, n.Color.A};
  StructureChanged();
}
