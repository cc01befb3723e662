// Conversion of typed values (millimetres, degrees) to the board's integers in thousandths of the axis unit.
#pragma once

#include <cstdint>

// Value × 1000 truncated toward zero, after a nudge of 1e-9 of the unit in the value's direction: the binary product
// of a typed 1.001 is 1000.9999…, which plain truncation would make 1000. 12.3456 still gives 12345. The result is
// limited to the 32-bit range; NaN gives 0.
int32_t ThousandthsFromValue(double Value);
