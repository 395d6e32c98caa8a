// The portable steady frames, and the choice of set.
#include "steady.h"

#include "suite/cpu.h"

namespace tambour {
namespace {

// The products go in unshifted, so the mix holds gain times value and the conversion scales it
// down. position is a local copy; the caller moves its own.
template <bool Interpolate, int Channels> void steady(const int16_t *data, int64_t position, int64_t step, int32_t left,
                                                      int32_t right, int32_t *out, int32_t frames) {
  for (int32_t f = 0; f < frames; ++f, position += step) {
    int32_t s = value_at<Interpolate>(data, position);
    if constexpr (Channels == 1) {
      out[f] += left * s;
    } else {
      out[2 * f] += left * s;
      out[2 * f + 1] += right * s;
    }
  }
}

template <int Channels> void fine(const int16_t *data, int64_t position, int64_t step, int32_t left, int32_t right,
                                  int32_t *out, int32_t frames) {
  for (int32_t f = 0; f < frames; ++f, position += step) {
    int32_t s = fine_value_at(data, position);
    if constexpr (Channels == 1) {
      out[f] += left * s;
    } else {
      out[2 * f] += left * s;
      out[2 * f + 1] += right * s;
    }
  }
}

template <int Channels> void average16(const int32_t *mix, uint32_t frames, int16_t *out) {
  auto one_value = [](int32_t x) {
    // Division rounds towards zero where a shift would not: -511 / 512 is 0, while -511 >> 9 is
    // -1.
    x /= 512;
    return x < -32768 ? -32768 : x > 32767 ? 32767 : x;
  };
  for (uint32_t f = 0; f < frames; ++f)
    for (int c = 0; c < Channels; ++c) {
      const int32_t *v = mix + f * 4 * Channels + c;
      // Values are held to 16 bits one by one before averaging: 40000 x 512 beside three zeros
      // gives 32767 >> 2 = 8191, not 10000.
      out[f * Channels + c] = static_cast<int16_t>(
          (one_value(v[0]) + one_value(v[Channels]) + one_value(v[2 * Channels]) + one_value(v[3 * Channels])) >> 2);
    }
}

}  // namespace

// Nearest kernels sit at index 0 and interpolated ones at 1, the order the standard mixer's index
// i relies on.
const steady_set portable_steady = {
    "portable", {steady<false, 1>, steady<true, 1>}, {steady<false, 2>, steady<true, 2>}, fine<1>,
    fine<2>,    {average16<1>, average16<2>}};

const steady_set &pick_steady() {
#if SUITE_X86_SIMD
  // The vector set has to be both built in and supported by the processor; otherwise the portable
  // one serves.
  if (suite::cpu::has(suite::cpu::feature::avx2)) return avx2_steady;
#endif
  return portable_steady;
}

}  // namespace tambour
