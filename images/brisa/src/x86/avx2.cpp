/* The vector kernels on AVX2 (this unit alone is compiled for AVX2; it runs only where the processor
 * has it). */
#include <cstring>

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

/* Eight lanes of pairs (a, b) of 16-bit inputs, as the pairwise multiply-add takes them. */
inline __m256i input_pairs(lanes8 a, lanes8 b) {
  __m128i pa = packed16(a), pb = packed16(b);
  return _mm256_set_m128i(_mm_unpackhi_epi16(pa, pb), _mm_unpacklo_epi16(pa, pb));
}

inline __m256i constant_pair(int32_t a, int32_t b) {
  return _mm256_set1_epi32((int32_t)(((uint32_t)(uint16_t)b << 16) | (uint16_t)a));
}

/* The 16-point pass by pairwise 16-bit multiply-adds, two products a step. Their sums are the
 * products' sums modulo 2^32, which is what the 32-bit form computes, so the results are the same
 * bits; the inputs x[1] to x[7] must fit in 16 bits (x[0] is in d). */
template <int S> inline void idct_16_pairs(const lanes8 x[8], lanes8 d, lanes8 out[16]) {
  __m256i odd_a = input_pairs(x[1], x[3]), odd_b = input_pairs(x[5], x[7]);
  __m256i even_a = input_pairs(x[2], x[4]), even_b = input_pairs(x[6], splat(0));
  for (int y = 0; y < 8; y++) {
    const int32_t *c = dct_cos16[y];
    lanes8 odd = {_mm256_add_epi32(_mm256_madd_epi16(odd_a, constant_pair(c[1], c[3])),
                                   _mm256_madd_epi16(odd_b, constant_pair(c[5], c[7])))};
    lanes8 even = d + lanes8{_mm256_add_epi32(_mm256_madd_epi16(even_a, constant_pair(c[2], c[4])),
                                              _mm256_madd_epi16(even_b, constant_pair(c[6], 0)))};
    out[y] = sra<S>(even + odd);
    out[15 - y] = sra<S>(even - odd);
  }
}

/* Pairs where every input fits in 16 bits and some are not zero; otherwise the 32-bit form, which
 * passes over zero inputs (as in blocks with a DC term alone). */
template <int S> inline void idct_16_wide(const lanes8 x[8], lanes8 d, lanes8 out[16]) {
  lanes8 any = splat(0), biased = splat(0);
  for (int k = 1; k < 8; k++) {
    any = any | x[k];
    biased = biased | (x[k] + splat(0x8000));
  }
  if (!all_zero(any) && all_zero(biased & splat((int32_t)0xFFFF0000))) idct_16_pairs<S>(x, d, out);
  else idct_16<S>(x, d, out);
}

void idct_16x16_wide(j_decompress_ptr, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                     JDIMENSION output_col) {
  lanes8 x[8], ws[16], ac;
  dequantize(coef_block, (const int32_t *)compptr->dct_table, x, &ac);
  lanes8 d = sll<CONST_BITS>(x[0]) + splat(1 << (CONST_BITS - PASS1_BITS - 1));
  if (all_zero(ac | (x[0] & lanes8{_mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1)}))) {
    // A DC term alone gives one sample everywhere: both passes on it, as below, then one fill.
    lanes8 row = sra<CONST_BITS + PASS1_BITS + 3>(sll<CONST_BITS>(sra<CONST_BITS - PASS1_BITS>(d) + splat(16)));
    uint8_t sample[8];
    store_u8_saturated(sample, range_wrap(row));
    for (int y = 0; y < 16; y++) memset(output_buf[y] + output_col, sample[0], 16);
    return;
  }
  idct_16_wide<CONST_BITS - PASS1_BITS>(x, d, ws);
  for (int half = 0; half < 2; half++) {
    lanes8 *rows = ws + half * 8;
    transpose8(rows);
    lanes8 r[16];
    idct_16_wide<CONST_BITS + PASS1_BITS + 3>(rows, sll<CONST_BITS>(rows[0] + splat(16)), r);
    for (int i = 0; i < 16; i++) r[i] = range_wrap(r[i]);
    store_rows(r, output_buf + half * 8, output_col);
    store_rows(r + 8, output_buf + half * 8, output_col + 8);
  }
}

/* 16 x 8 samples (the chroma of 4:2:2): the accurate kernel's columns, then the 16-point rows. */
void idct_16x8_wide(j_decompress_ptr, jpeg_component_info *compptr, JCOEFPTR coef_block, JSAMPARRAY output_buf,
                    JDIMENSION output_col) {
  lanes8 ws[8], r[16];
  if (islow_columns(coef_block, (const int32_t *)compptr->dct_table, ws)) {
    fill_dc_alone(ws[0], output_buf, output_col, 16);
    return;
  }
  transpose8(ws);
  idct_16_wide<CONST_BITS + PASS1_BITS + 3>(ws, sll<CONST_BITS>(ws[0] + splat(16)), r);
  for (int i = 0; i < 16; i++) r[i] = range_wrap(r[i]);
  store_rows(r, output_buf, output_col);
  store_rows(r + 8, output_buf, output_col + 8);
}

}  // namespace

const brisa_kernel_set brisa_avx2_kernels = BRISA_VECTOR_KERNEL_SET("avx2", idct_16x16_wide, idct_16x8_wide,
                                                                    ycc_rgb_wide);
