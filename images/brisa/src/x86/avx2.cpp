/* The vector kernels on AVX2 (this unit alone is compiled for AVX2; it runs only where the processor
 * has it). */
#include "lanes_avx2.h"
#include "vector_kernels.h"

namespace {

/* Byte shuffles that interleave three planes of sixteen samples into 48 bytes of pixels:
 * select[chunk][plane] moves plane bytes to their places in output chunk `chunk` (-1: none). */
struct interleave_table {
  int8_t select[3][3][16];
  constexpr interleave_table() : select() {
    for (int chunk = 0; chunk < 3; chunk++)
      for (int plane = 0; plane < 3; plane++)
        for (int p = 0; p < 16; p++) {
          int at = 16 * chunk + p;
          select[chunk][plane][p] = (int8_t)(at % 3 == plane ? at / 3 : -1);
        }
  }
};
alignas(16) constexpr interleave_table interleave;

inline __m128i select_bytes(__m128i plane, int chunk, int which) {
  return _mm_shuffle_epi8(plane, _mm_load_si128((const __m128i *)interleave.select[chunk][which]));
}

inline __m128i saturated_bytes(__m256i v) {
  return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

/* The sums of 32-bit products, two 16-bit pairs per lane, shifted down and packed back in column order
 * (unpacking and packing both stay within 128-bit halves). */
template <int S> inline __m256i pair_sums(__m256i a, __m256i b, __m256i k, __m256i bias) {
  __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), k);
  __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), k);
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, bias), S),
                            _mm256_srai_epi32(_mm256_add_epi32(hi, bias), S));
}

/* Sixteen pixels a step in 16-bit lanes, with the portable form's fixed-point sums regrouped so that
 * each is exact: 91881 r = 65536 r + 26345 r; 116130 b = 131072 b - 14942 b, and -14942 b + 32768 and
 * the green sum are even, so they are taken halved (the rounding multiply gives the first). */
void ycc_rgb_wide(const JSAMPLE *y, const JSAMPLE *cb, const JSAMPLE *cr, JSAMPROW out, JDIMENSION n) {
  const __m256i center = _mm256_set1_epi16(CENTERJSAMPLE), two = _mm256_set1_epi16(2);
  const __m256i red_k = _mm256_set1_epi32((16384 << 16) | 26345);  // pairs (r, 2)
  const __m256i green_k = _mm256_set1_epi32((int32_t)(((uint32_t)(uint16_t)-23401 << 16) | (uint16_t)-11277));
  const __m256i blue_k = _mm256_set1_epi16(-7471), none = _mm256_setzero_si256();
  const __m256i green_bias = _mm256_set1_epi32(16384);
  JDIMENSION col = 0;
  for (; col + 16 <= n; col += 16, out += 48) {
    __m256i luma = _mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(y + col)));
    __m256i b = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(cb + col))), center);
    __m256i r = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i *)(cr + col))), center);
    __m256i red = _mm256_add_epi16(_mm256_add_epi16(luma, r), pair_sums<16>(r, two, red_k, none));
    __m256i green = _mm256_add_epi16(luma, pair_sums<15>(b, r, green_k, green_bias));
    __m256i blue = _mm256_add_epi16(_mm256_add_epi16(luma, _mm256_add_epi16(b, b)), _mm256_mulhrs_epi16(b, blue_k));
    __m128i planes[3] = {saturated_bytes(red), saturated_bytes(green), saturated_bytes(blue)};
    for (int chunk = 0; chunk < 3; chunk++) {
      __m128i bytes = _mm_or_si128(_mm_or_si128(select_bytes(planes[0], chunk, 0), select_bytes(planes[1], chunk, 1)),
                                   select_bytes(planes[2], chunk, 2));
      _mm_storeu_si128((__m128i *)(out + 16 * chunk), bytes);
    }
  }
  ycc_rgb(y + col, cb + col, cr + col, out, n - col);
}

}  // namespace

const brisa_kernel_set brisa_avx2_kernels = BRISA_VECTOR_KERNEL_SET("avx2", ycc_rgb_wide);
