// The scene object that holds and shows a tool path's line-set tree (vxGLLines.h) as the tool-path manager built it:
// every visible set is drawn as a polyline through its nodes (a smooth set too: as its straight polyline), in its
// node colours or its line colour, at its line width, moved by its position and those of its parent sets; a hidden
// set hides its children.
//
// The object owns the tree it is given. Whoever changes a set's nodes afterwards calls LinesChanged; visibility,
// colours and widths are read at every frame.
#pragma once

#include "vxGLLines.h"
#include "vxGLSceneObject.h"

#include <memory>

class TGLLineSetObject : public TGLBaseSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::LineSet; }

  TGLLines* Lines() const { return FLines.get(); }
  // Takes over Lines (nullptr: shows nothing); the tree held before is freed.
  void SetLines(std::unique_ptr<TGLLines> Lines);
  // Hands the tree back, showing nothing from then on.
  std::unique_ptr<TGLLines> TakeLines();
  void LinesChanged() { StructureChanged(); }

 private:
  std::unique_ptr<TGLLines> FLines;
};
