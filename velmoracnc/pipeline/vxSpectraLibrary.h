// Colours of visible light: a wavelength of 380 to 780 nm as a display colour, for colouring by velocity or height.
// Packed colours have red in the low byte, then green and blue; the top byte is 0.
#pragma once

#include <cstdint>

void WavelengthToRGBComponents(double Wavelength, uint8_t& Red, uint8_t& Green, uint8_t& Blue);
// Black outside 380 to 780 nm (by the integer part of the wavelength).
uint32_t WavelengthToColor(double Wavelength);
// The colour of the wavelength 380 + 400 x Position; black for a position outside 0 to 1.
uint32_t SpectrumPositionToColor(double Position);
// One colour byte: 0 for a component of exactly 0, else 255 x (component x intensity)^0.8, halves to even.
uint8_t SpectrumComponentValue(double Component, double Intensity);
