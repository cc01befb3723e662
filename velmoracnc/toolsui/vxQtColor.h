// Program colours (0x00BBGGRR, or a system colour resolved by the foundation) as Qt colours, and back.
#pragma once

#include <QColor>

#include "vxSysUtils.h"

inline QColor TColorToQColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
inline QColor TColorToQColor(uint32_t Color) { return TColorToQColor(static_cast<TColor>(Color)); }

// Red in the low byte, blue in the third; the alpha channel is dropped.
inline uint32_t QColorToTColor(const QColor& Color) {
  return static_cast<uint32_t>(Color.red()) | (static_cast<uint32_t>(Color.green()) << 8) |
         (static_cast<uint32_t>(Color.blue()) << 16);
}
