#include "vxGLSceneLines.h"

void TGLSceneLines::AddNode(const glm::vec3& Position) { AddNode(Position, FNodeColor); }

void TGLSceneLines::AddNode(const glm::vec3& Position, const TGLColor& Color) {
  FNodes.push_back({Position, Color});
  StructureChanged();
}

void TGLSceneLines::SetNode(int Index, const glm::vec3& Position) {
  if (Index < 0 || Index >= NodeCount() || FNodes[size_t(Index)].Position == Position) return;
  FNodes[size_t(Index)].Position = Position;
  StructureChanged();
}

void TGLSceneLines::ClearNodes() {
  if (FNodes.empty()) return;
  FNodes.clear();
  FNodes.shrink_to_fit();
  StructureChanged();
}

void TGLSceneLines::SetNodesAlpha(float Alpha) {
  FNodeColor.a = Alpha;
  for (TGLLineNode& n : FNodes) n.Color.a = Alpha;
  StructureChanged();
}

void TGLSceneLines::SetNodesRGB(const TGLColor& Color) {
  FNodeColor = TGLColor(Color.r, Color.g, Color.b, FNodeColor.a);
  for (TGLLineNode& n : FNodes) n.Color = TGLColor(Color.r, Color.g, Color.b, n.Color.a);
  StructureChanged();
}
