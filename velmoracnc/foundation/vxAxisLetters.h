// The machine's axis letters in axis order, one table for every layer: X, Y, Z, A, B, C are the six axes of a
// position (ids 1 .. 6), U, V, W the three further ones (7 .. 9). Setting names, JSON members, symbol names and
// texts are built from them.
#pragma once

#include <QChar>
#include <QString>

inline constexpr char kMachineAxisLetters[] = "XYZABCUVW";
inline constexpr int kMachineAxisCount = 9;
inline constexpr int kPositionAxisCount = 6;  // X .. C

// The letter of axis Index (0 = X .. 8 = W) as a C string ("X", or "x" with Lower); "" outside 0 .. 8.
const char* AxisLetterName(int Index, bool Lower = false);
// The same as text; empty outside 0 .. 8.
QString AxisLetterText(int Index, bool Lower = false);
// The letter itself ('X'); a null character outside 0 .. 8.
QChar AxisLetterChar(int Index);
