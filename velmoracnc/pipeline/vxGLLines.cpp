/*
 * Adds child sets, whose returned pointers stay valid as siblings are added, and counts nodes
 * recursively.
 */
#include "vxGLLines.h"

TGLLines* TGLLines::AddChild() {
  FChildren.push_back(std::make_unique<TGLLines>());
  FChildren.back()->FParent = this;
  return FChildren.back().get();
}

int64_t TGLLines::TotalNodeCount() const {
  int64_t n = NodeCount();
  for (const auto& c : FChildren) n += c->TotalNodeCount();
  return n;
}
