/*
 * Moves a line-set tree in and out of the object, reporting a structure change each time.
 */
#include "vxGLLineSetObject.h"

void TGLLineSetObject::SetLines(std::unique_ptr<TGLLines> Lines) {
  FLines = std::move(Lines);
  StructureChanged();
}

std::unique_ptr<TGLLines> TGLLineSetObject::TakeLines() {
  std::unique_ptr<TGLLines> lines = std::move(FLines);
  StructureChanged();
  return lines;
}
