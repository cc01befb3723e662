#include "vxGLHUDObjects.h"

#include <cmath>

namespace {
TGLBitmapFont::TTextMeasurer& Measurer() {
  static TGLBitmapFont::TTextMeasurer m;
  return m;
}
}  // namespace

int TGLBitmapFont::TextWidth(const QString& Text) const {
  if (const TTextMeasurer& m = Measurer()) return m(*this, Text);
  // Without a font system: the average advance of a proportional font, about 0.55 of the line height.
  return static_cast<int>(std::lround(Text.size() * FPixelHeight * 0.55));
}

void TGLBitmapFont::SetTextMeasurer(TTextMeasurer Value) { Measurer() = std::move(Value); }
