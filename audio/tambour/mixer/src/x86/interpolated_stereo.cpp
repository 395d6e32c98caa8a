// Four frames a step. The scalar product frac x (next - this) >> 28 needs 45 bits; split frac into two 14-bit
// halves, each half's product fits 32 bits and comes from one multiply-add of the pair (next, this) with
// (half, -half), and floor((high x 2^14 + low) / 2^28) is floor((high + floor(low / 2^14)) / 2^14) exactly.
#include "interpolated_stereo.h"

#include <emmintrin.h>

namespace tambour {

int32_t mix_interpolated_stereo(const int16_t *data, int32_t *out, int32_t frames, int64_t &position, int64_t step,
                                int32_t left, int32_t right, int32_t &last) {
  constexpr int fraction_bits = 28, half_bits = 14;
  constexpr int64_t fraction_mask = (int64_t{1} << fraction_bits) - 1;
  constexpr uint32_t half_mask = (1u << half_bits) - 1;
  const auto l = static_cast<int16_t>(left), r = static_cast<int16_t>(right);
  const __m128i gains = _mm_set_epi16(r, l, r, l, r, l, r, l);
  // A 32-bit lane of two 16-bit values, `low` in its low half.
  auto lane = [](int32_t low, int32_t high) {
    return static_cast<int>(static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
  };
  int64_t p = position;
  int32_t f = 0;
  __m128i s = _mm_setzero_si128();
  for (; f + 4 <= frames; f += 4) {
    int pairs[4], highs[4], lows[4];
    for (int k = 0; k < 4; ++k) {
      int64_t q = p + k * step;
      int64_t i = q >> fraction_bits;
      auto frac = static_cast<uint32_t>(q & fraction_mask);
      auto high = static_cast<int32_t>(frac >> half_bits), low = static_cast<int32_t>(frac & half_mask);
      pairs[k] = lane(data[i + 1], data[i]);
      highs[k] = lane(high, -high);
      lows[k] = lane(low, -low);
    }
    p += 4 * step;
    __m128i pair = _mm_set_epi32(pairs[3], pairs[2], pairs[1], pairs[0]);
    __m128i a = _mm_madd_epi16(pair, _mm_set_epi32(highs[3], highs[2], highs[1], highs[0]));
    __m128i b = _mm_madd_epi16(pair, _mm_set_epi32(lows[3], lows[2], lows[1], lows[0]));
    __m128i t = _mm_add_epi32(a, _mm_srai_epi32(b, half_bits));
    s = _mm_add_epi32(_mm_srai_epi32(pair, 16), _mm_srai_epi32(t, half_bits));
    // Each value lies between two samples, so it packs to 16 bits unchanged; then each twice, once a gain.
    __m128i packed = _mm_packs_epi32(s, s);
    __m128i twice = _mm_unpacklo_epi16(packed, packed);
    __m128i low = _mm_mullo_epi16(twice, gains), high = _mm_mulhi_epi16(twice, gains);
    auto *o = reinterpret_cast<__m128i *>(out + 2 * f);
    _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), _mm_unpacklo_epi16(low, high)));
    _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), _mm_unpackhi_epi16(low, high)));
  }
  if (f > 0) last = _mm_cvtsi128_si32(_mm_srli_si128(s, 12));
  position = p;
  return f;
}

}  // namespace tambour
