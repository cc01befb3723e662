// Program colours (0x00BBGGRR, or a system colour resolved by the foundation) as Qt colours.
#pragma once

#include <QColor>

#include "vxSysUtils.h"

inline QColor TColorToQColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
inline QColor TColorToQColor(uint32_t Color) { return TColorToQColor(static_cast<TColor>(Color)); }
