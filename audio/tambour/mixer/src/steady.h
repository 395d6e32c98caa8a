// The mixers' steady frames: one voice's values, nearest or interpolated at 11 fraction bits (the standard
// mixer) or interpolated at 28 (the high-quality one), added into the mix at fixed gains; and the high-quality
// mixer's 16-bit averaging of its four mixed frames. A portable set and, where the processor runs it, a vector one
// giving the same results; the mixer picks one when it starts.
#pragma once

#include <cstdint>

namespace tambour {

constexpr int fraction_bits = 11;
constexpr int64_t fraction_mask = (1 << fraction_bits) - 1;
constexpr int fine_bits = 28;
constexpr int64_t fine_mask = (int64_t{1} << fine_bits) - 1;

template <bool Interpolate> inline int32_t value_at(const int16_t *data, int64_t position) {
  int64_t i = position >> fraction_bits;
  int32_t s = data[i];
  if constexpr (Interpolate)
    s += static_cast<int32_t>(((data[i + 1] - s) * (position & fraction_mask)) >> fraction_bits);
  return s;
}

// The value between two sample values at 28 fraction bits; the product needs 64 bits.
inline int32_t fine_value_at(const int16_t *data, int64_t position) {
  int64_t i = position >> fine_bits;
  int32_t a = data[i];
  return a + static_cast<int32_t>(((position & fine_mask) * (data[i + 1] - a)) >> fine_bits);
}

// Adds `frames` values from `position` on, stepping by `step`: mono into out[f] with `left`, stereo into
// out[2f] and out[2f + 1] with `left` and `right`. Every position read lies inside the sample, and the value
// after it too (the store keeps guard values).
using steady_kernel = void (*)(const int16_t *data, int64_t position, int64_t step, int32_t left, int32_t right,
                               int32_t *out, int32_t frames);

// The high-quality mixer's 16-bit output: `frames` output frames, each the average of four mixed frames
// whose values are first divided by 512 (towards zero) and held to 16 bits.
using average_kernel = void (*)(const int32_t *mix, uint32_t frames, int16_t *out);

struct steady_set {
  const char *name;
  steady_kernel mono[2], stereo[2];  // by interpolation
  steady_kernel fine_mono, fine_stereo;
  average_kernel average16[2];  // by channels, mono first
};

extern const steady_set portable_steady;
#if SUITE_X86_SIMD
extern const steady_set avx2_steady;
#endif

// The best set this processor runs.
const steady_set &pick_steady();

}  // namespace tambour
