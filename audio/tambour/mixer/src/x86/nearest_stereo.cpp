// Four frames a step: the samples are fetched one by one (their positions are not contiguous), the products
// come from 16-bit multiplies exact to 32 bits, and each step adds into the mix buffer with two vector stores
// instead of eight scalar ones.
#include "nearest_stereo.h"

#include <emmintrin.h>

namespace tambour {

int32_t mix_nearest_stereo(const int16_t *data, int32_t *out, int32_t frames, int64_t &position, int64_t step,
                           int32_t left, int32_t right) {
  constexpr int fraction_bits = 11;
  const auto l = static_cast<int16_t>(left), r = static_cast<int16_t>(right);
  const __m128i gains = _mm_set_epi16(r, l, r, l, r, l, r, l);
  int64_t p = position;
  int32_t f = 0;
  for (; f + 4 <= frames; f += 4) {
    // Each sample twice, once for each gain.
    auto pair = [data](int64_t at) {
      uint32_t v = static_cast<uint16_t>(data[at >> fraction_bits]);
      return static_cast<int>(v | v << 16);
    };
    __m128i s = _mm_set_epi32(pair(p + 3 * step), pair(p + 2 * step), pair(p + step), pair(p));
    p += 4 * step;
    __m128i low = _mm_mullo_epi16(s, gains), high = _mm_mulhi_epi16(s, gains);
    auto *o = reinterpret_cast<__m128i *>(out + 2 * f);
    _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), _mm_unpacklo_epi16(low, high)));
    _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), _mm_unpackhi_epi16(low, high)));
  }
  position = p;
  return f;
}

}  // namespace tambour
