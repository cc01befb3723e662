// Formatting of floats and board integers with a chosen number of decimals, and checked entry of board integers.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

// Decimals <= 0: the integer part (truncated toward zero); else "%.Nf", then TrimDecimals(N) when trim is set.
QString FloatToStrDec(double Value, int Decimals, bool Trim);
// Decimals < 1: the value in decimal; else value / 10^decimals with that many decimals (exact), then TrimDecimals.
QString ScaledIntToStr(int64_t Value, int Decimals, bool Trim);
// "%.Nf" without trailing zeros among the decimals, and without a trailing "." (2.500 -> 2.5, 2.000 -> 2).
QString FloatToStrTrim(double Value, int Decimals);
// Cuts the decimals to n when 0 < n < their number (no rounding), then removes trailing characters other than the
// digits 1-9 but keeps at least one after the "." (1.500 -> 1.5, 1.000 -> 1.0). Texts without "." are unchanged.
QString TrimDecimals(const QString& S, int N);

// Range of a board integer by its type letter: "B" -128..127, "F" 0..1, "W" -32768..32767, any other 32-bit.
int64_t GetTypeLetterMin(QChar Letter);
int64_t GetTypeLetterMax(QChar Letter);

// A bound of a board integer given as text (a 32-bit integer), or fallback when the text is empty; false when the
// text is not a 32-bit integer.
bool ReadIntegerBound(const QString& Text, int64_t Fallback, int64_t& Out);

// Entry of a board integer shown with `decimals` decimals, done on the text itself: "1.5" with 3 decimals gives
// 1500, "1.2345" gives 1234 (cut, not rounded). Bounds: minText/maxText when given, else the letter's range.
// A refusal shows the out-of-bounds or invalid-format box and leaves value unchanged.
bool ValidateScaledIntEntry(int32_t& Value, const QString& Text, QChar Letter, const QString& MinText,
                            const QString& MaxText, int Decimals);

// The two refusal boxes of numeric entry (texts translated, the entered text inserted as typed).
void ShowValueOutOfBounds(const QString& EnteredText, const QString& MinText, const QString& MaxText);
void ShowInvalidDataFormat(const QString& EnteredText);
