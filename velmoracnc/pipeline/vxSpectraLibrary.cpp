/*
 * Approximates the spectrum by piecewise linear red, green and blue ramps, dims both ends of the
 * band, and applies a gamma to each component. SpectrumPositionToColor maps a position to a
 * wavelength and shares that path.
 */
#include "vxSpectraLibrary.h"

#include <cmath>

namespace {

// Gamma of the colour bytes.
constexpr double Gamma = 0.8;

}  // namespace

uint8_t SpectrumComponentValue(double Component, double Intensity) {
  if (Component == 0.0) return 0;
  return static_cast<uint8_t>(std::nearbyint(255.0 * std::pow(Component * Intensity, Gamma)));
}

void WavelengthToRGBComponents(double Wavelength, uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  const double l = Wavelength;
  // The band is chosen by the integer part; the formulas use the wavelength itself.
  const double n = std::trunc(l);
  double r = 0, g = 0, b = 0;
  if (n >= 380 && n <= 439) {
    r = (440 - l) / 60;
    b = 1;
  } else if (n >= 440 && n <= 489) {
    g = (l - 440) / 50;
    b = 1;
  } else if (n >= 490 && n <= 509) {
    g = 1;
    b = (510 - l) / 20;
  } else if (n >= 510 && n <= 579) {
    r = (l - 510) / 70;
    g = 1;
  } else if (n >= 580 && n <= 644) {
    r = 1;
    g = (645 - l) / 65;
  } else if (n >= 645 && n <= 780) {
    r = 1;
  }
  double intensity = 0;
  // The brightness falls to 0.3 at both ends: 380 gives red and blue 255 x 0.3^0.8, rounded to 97.
  if (n >= 380 && n <= 419)
    intensity = 0.3 + 0.7 * (l - 380) / 40;
  else if (n >= 420 && n <= 700)
    intensity = 1;
  else if (n >= 701 && n <= 780)
    intensity = 0.3 + 0.7 * (780 - l) / 80;
  Red = SpectrumComponentValue(r, intensity);
  Green = SpectrumComponentValue(g, intensity);
  Blue = SpectrumComponentValue(b, intensity);
}

uint32_t WavelengthToColor(double Wavelength) {
  uint8_t r = 0, g = 0, b = 0;
  WavelengthToRGBComponents(Wavelength, r, g, b);
  // Example: 600 nm has red 1 and green 45/65, giving the bytes 255, 190 and 0, packed as
  // 0x00BEFF.
  return r + g * 256u + b * 65536u;
}

uint32_t SpectrumPositionToColor(double Position) {
  // NaN passes this test but matches no band later, so it is black as well.
  if (Position < 0 || Position > 1) return 0;
  return WavelengthToColor(380 + 400 * Position);
}
