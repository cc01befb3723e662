#pragma once
// Small numeric helpers shared by the planner's files.
#include <cmath>
#include <cstdint>

constexpr double kPlanPi = 3.141592653589793;
constexpr double kPlanTwoPi = 6.283185307179586;

inline double plan_sqr(double x) { return x * x; }
inline double plan_norm3(const double v[3]) { return std::sqrt(plan_sqr(v[0]) + plan_sqr(v[1]) + plan_sqr(v[2])); }
// Distance between the X, Y, Z parts of two points.
inline double plan_dist3(const double a[3], const double b[3]) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return std::sqrt(x * x + y * y + z * z);
}
// v truncated toward zero into 32 bits, held at the ends of the range; not a number gives 0.
inline int32_t plan_clamp_i32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}
