/*
 * Changes the lists of the point object, reporting each change through StructureChanged, and looks
 * up colours.
 */
#include "vxGLPrimitives.h"

void TGLPoints::SetPositions(std::vector<glm::vec3> Value) {
  FPositions = std::move(Value);
  StructureChanged();
}

void TGLPoints::AddPosition(const glm::vec3& Value) {
  FPositions.push_back(Value);
  StructureChanged();
}

void TGLPoints::SetColors(std::vector<TGLColor> Value) {
  FColors = std::move(Value);
  StructureChanged();
}

TGLColor TGLPoints::PointColor(size_t Index) const {
  // With two colours in the list, point 5 gets the second.
  if (Index < FColors.size()) return FColors[Index];
  return FColors.empty() ? TGLColor(1, 1, 1, 1) : FColors.back();
}
