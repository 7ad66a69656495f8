// Small numeric helpers shared by the particle units: the particles' pi, a truncation to int that
// survives NaN and huge values, and the triangle wave the wiggles follow.
#pragma once

#include <cstdint>

namespace ParticleMath {

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

// Truncation toward zero; NaN gives 0 and values beyond the int range give its ends, so settings
// and positions from game code never reach an undefined conversion.
inline int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// q - 1 for q <= 2, else 3 - q: a triangle wave between -1 and 1 for q in [0, 4).
inline float Triangle(float q) { return q <= 2 ? q - 1 : 3 - q; }

}  // namespace ParticleMath
