// Float to 16-bit conversions: every one saturates, and a NaN becomes 0, since casting a value outside the
// 16-bit range (or a NaN) is undefined.
#pragma once

#include <cmath>
#include <cstdint>

namespace voiceproc {

// Rounds to nearest, halves upwards: floor(0.5 + x).
inline int16_t round_to_int16(float x) {
  if (x > 32766.5f) return 32767;
  if (x < -32767.5f) return -32768;
  if (std::isnan(x)) return 0;
  return static_cast<int16_t>(std::floor(0.5f + x));
}

// Truncates toward zero within lo..hi.
inline int16_t truncate_to_int16(float x, float lo = -32768.0f, float hi = 32767.0f) {
  if (x >= hi) return static_cast<int16_t>(hi);
  if (x <= lo) return static_cast<int16_t>(lo);
  if (std::isnan(x)) return 0;
  return static_cast<int16_t>(x);
}

}  // namespace voiceproc
