// The AVX2 form of the 16-bit output converter: eight values a step clipped, tracked and narrowed.
#include <immintrin.h>

#include "output.h"

namespace cadrel {

__attribute__((target("avx2"))) uint32_t Convert32To16Avx2(void *dst, const int32_t *src, uint32_t count, int32_t *lo,
                                                           int32_t *hi) {
  uint8_t *out = static_cast<uint8_t *>(dst);
  uint32_t i = 0;
  // While the highest value tracked lies below the lowest, a new lowest value is not also taken as the
  // highest: those first values go one by one. Afterwards a plain minimum and maximum give the same.
  for (; i < count && *hi < *lo; ++i) X86_Convert32To16(out + 2 * i, src + i, 1, lo, hi);
  const __m256i top = _mm256_set1_epi32(0x7FFFFFF), bottom = _mm256_set1_epi32(-0x8000000);
  __m256i low = _mm256_set1_epi32(*lo), high = _mm256_set1_epi32(*hi);
  for (; i + 8 <= count; i += 8) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
    x = _mm256_max_epi32(_mm256_min_epi32(x, top), bottom);
    low = _mm256_min_epi32(low, x);
    high = _mm256_max_epi32(high, x);
    const __m256i y = _mm256_srai_epi32(x, 12);
    // The clipped values fit 16 bits after the shift: packing saturates nothing.
    const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * i), packed);
  }
  int32_t lows[8], highs[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(lows), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(highs), high);
  for (int j = 0; j < 8; ++j) {
    if (lows[j] < *lo) *lo = lows[j];
    if (highs[j] > *hi) *hi = highs[j];
  }
  if (i < count) X86_Convert32To16(out + 2 * i, src + i, count - i, lo, hi);
  return 2 * count;
}

}  // namespace cadrel
