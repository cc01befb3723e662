// How the remote API writes the values of its replies: JSON texts, floating-point numbers, and lengths, positions and
// speeds in the operator's units (millimetres, or inches with more decimals; rotary axes are never converted), so
// that every request answers in the same units as the screen. One function converts a length of a request back.
//
// Axis numbers: 1 = X, 2 = Y, 3 = Z (linear), 4 = A, 5 = B, 6 = C (rotary, degrees).
// Every unit-dependent text has a fixed number of decimals, trailing zeros removed but ".0" kept (12.500 -> 12.5,
// 7.000 -> 7.0; with 0 decimals no point), divides first and rounds afterwards, and is written in the C locale.
// A value that is not a finite number is written as the JSON literal null, so that a reply stays valid JSON.
#pragma once

#include "vxCNCTypes.h"

#include <QString>

#include <cstdint>

// The text as a JSON string value without its quotes: quote, backslash and every character below 32 escaped (\b, \f,
// \n, \r, \t, else \u00XX); with UnicodeEscaped also every UTF-16 code unit above 127 as \uXXXX in upper-case hex
// (a character above U+FFFF becomes its surrogate pair). The solidus is not escaped.
QString EscapeJSONText(const QString& Text, bool UnicodeEscaped);
QString BooleanToJSONText(bool Value);
// "null" for NaN and infinities; otherwise the shortest general form with up to 15 significant digits, "." as
// decimal separator and an exponent where the general format uses one ("1E20", "1.5E-5").
QString FloatToJSONText(double Value);

// Length in mm: 3 decimals; inch mode: / 25.4, 4 decimals.
QString LengthToUnitsText(TUnitsMode Mode, double Value);
// Integer thousandths of a millimetre: / 1000, 3 decimals; inch mode: / 25400, 4 decimals.
QString MicronsToUnitsText(TUnitsMode Mode, int64_t Value);
// Integer thousandths of an axis: / 1000, 3 decimals; inch mode: linear / 25400, rotary / 1000, 4 decimals.
QString AxisMicronsToUnitsText(TUnitsMode Mode, int Axis, int64_t Value);
// Integer ten-thousandths of an axis: / 10000, 4 decimals; inch mode: linear / 254000, rotary / 10000, 5 decimals.
QString AxisTenthMicronsToUnitsText(TUnitsMode Mode, int Axis, int64_t Value);
// Axis value in mm or degrees: 3 decimals; inch mode: linear / 25.4 with 3 decimals, rotary unchanged with 4.
QString AxisValueToUnitsText(TUnitsMode Mode, int Axis, double Value);
// The same with 6 decimals in every case.
QString AxisValueToUnitsTextFine(TUnitsMode Mode, int Axis, double Value);
// Integer speed per minute: no decimals; inch mode: linear / 25.4, rotary unchanged, 1 decimal.
QString AxisSpeedToUnitsText(TUnitsMode Mode, int Axis, int64_t Value);
// A value of a request in the client's units: inch mode and a linear axis: × 25.4; otherwise unchanged.
double UnitsValueToMM(TUnitsMode Mode, int Axis, double Value);

// The tool in the spindle as the "cnc.info" answer describes it.
struct TAPIToolInfo {
  int32_t ToolID = 0;
  int32_t SlotID = 0;
  bool SlotIDEnabled = false;
  int32_t ToolType = 0;  // number of a TNGCToolType member
  double ToolDiameter = 0;
  double ToolOffsetX = 0;
  double ToolOffsetY = 0;
  double ToolOffsetZ = 0;
  double ToolParam1 = 0;
  double ToolParam2 = 0;
  double ToolParam3 = 0;
  QString ToolDescription;
};
