/*
 * Turns a typed axis value into whole thousandths; NaN and results beyond either limit are settled
 * before the cast, which is undefined for them.
 */
#include "vxMachineUnits.h"

#include <cmath>
#include <cstdint>

int32_t ThousandthsFromValue(double Value) {
  if (std::isnan(Value)) return 0;
  // 1e-9 of the unit is 1e-6 of a thousandth.
  constexpr double kNudgeThousandths = 1e-6;
  const double scaled = Value * 1000.0 + std::copysign(kNudgeThousandths, Value);
  const double t = std::trunc(scaled);
  if (t >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (t <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(t);
}
