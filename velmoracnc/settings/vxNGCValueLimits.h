// The lengths the compiler can hand to the board: tool sizes, tool offsets and work offsets reach the board's motion
// stream as 32-bit words of 0.0001 mm, and a compile that meets a length beyond them fails ("number too big or too
// small"). A value the machine cannot hold is refused where it is entered, so that it is never saved.
#pragma once

#include <cmath>
#include <cstdint>

// Stream words per millimetre of a length.
inline constexpr double NGCStreamWordsPerMillimetre = 10000.0;

// True when Millimetres fits one stream word (false for NaN and the infinities), by the compiler's own test.
inline bool FitsNGCStreamLength(double Millimetres) {
  const double words = Millimetres * NGCStreamWordsPerMillimetre;
  return words <= static_cast<double>(INT32_MAX) && words >= static_cast<double>(INT32_MIN);
}

// A tool's size, offset or parameter: a length that fits, or NaN, which the tools library keeps for a value never set
// (the compiler hands it to the board as 0).
inline bool FitsNGCToolValue(double Millimetres) { return std::isnan(Millimetres) || FitsNGCStreamLength(Millimetres); }

// The largest length that fits, for messages.
inline constexpr double NGCMaxStreamLength = static_cast<double>(INT32_MAX) / NGCStreamWordsPerMillimetre;
// The bound of a length typed by the operator: whole thousandths inside the largest that fits, so that the range a
// refusal shows reads exactly.
inline constexpr double NGCMaxEnteredLength = 214748.364;
static_assert(NGCMaxEnteredLength <= NGCMaxStreamLength);
