/* The writer's SSE2 kernels, 16 bytes to a vector: a block of one candidate filter with its magnitude sum,
 * and the magnitude sum of an unfiltered row. Included by filter.cpp where the x86 kernels are built; the
 * portable forms stand beside the calls there. */
#ifndef NETIMAGE_X86_FILTER_SSE2_H
#define NETIMAGE_X86_FILTER_SSE2_H

#include <emmintrin.h>

/* Byte magnitudes of 16 filtered bytes: v below 128, else 256 - v, which is the smaller of v and -v. */
static inline __m128i wide_magnitudes(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }

/* Byte magnitude sums of the two halves of v, added to the two 64-bit lanes of sums. */
static inline __m128i wide_add_sums(__m128i sums, __m128i v) {
  return _mm_add_epi64(sums, _mm_sad_epu8(wide_magnitudes(v), _mm_setzero_si128()));
}

static inline uint64_t wide_total(__m128i sums) {
  return (uint64_t)_mm_cvtsi128_si64(sums) + (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}

static inline __m128i wide_select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

/* Paeth's predictor on bytes. With p = b - c and q = a - c, |p + q| is |p| + |q| when both have the same sign
 * and ||p| - |q|| otherwise. The sum saturates at 255, which never is below the smaller of |p| and |q|, just as
 * the true sum would not be. */
static inline __m128i wide_paeth(__m128i a, __m128i b, __m128i c) {
  __m128i zero = _mm_setzero_si128();
  __m128i c_over_b = _mm_subs_epu8(c, b), c_over_a = _mm_subs_epu8(c, a);
  __m128i pa = _mm_or_si128(_mm_subs_epu8(b, c), c_over_b);
  __m128i pb = _mm_or_si128(_mm_subs_epu8(a, c), c_over_a);
  __m128i signs_differ = _mm_xor_si128(_mm_cmpeq_epi8(c_over_b, zero), _mm_cmpeq_epi8(c_over_a, zero));
  __m128i pc = wide_select(signs_differ, _mm_or_si128(_mm_subs_epu8(pa, pb), _mm_subs_epu8(pb, pa)),
                           _mm_adds_epu8(pa, pb));
  __m128i least = _mm_min_epu8(pa, pb);
  __m128i pred = wide_select(_mm_cmpeq_epi8(least, pa), a, b);
  return wide_select(_mm_cmpeq_epi8(_mm_min_epu8(least, pc), least), pred, c);
}

/* The 16 filtered bytes from byte i on; needs i >= bpp so that every left neighbour is in the row. */
template <int TYPE>
static inline __m128i wide_filter(png_const_bytep row, png_const_bytep prev, png_size_t i, png_size_t bpp) {
  __m128i x = _mm_loadu_si128((const __m128i *)(row + i));
  __m128i a = _mm_loadu_si128((const __m128i *)(row + i - bpp));
  if (TYPE == PNG_FILTER_VALUE_SUB) return _mm_sub_epi8(x, a);
  __m128i b = _mm_loadu_si128((const __m128i *)(prev + i));
  if (TYPE == PNG_FILTER_VALUE_UP) return _mm_sub_epi8(x, b);
  if (TYPE == PNG_FILTER_VALUE_AVG) {
    /* the byte average rounds up; an odd a + b takes the 1 back */
    __m128i up = _mm_avg_epu8(a, b);
    return _mm_sub_epi8(x, _mm_sub_epi8(up, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1))));
  }
  __m128i c = _mm_loadu_si128((const __m128i *)(prev + i - bpp));
  return _mm_sub_epi8(x, wide_paeth(a, b, c));
}

/* Filters bytes [i, i + len) of a candidate row, len a multiple of WIDE and i >= bpp; returns their
 * magnitude sum. */
template <int TYPE> static inline uint64_t ni_sse2_fill_block(png_bytep out, png_const_bytep row, png_const_bytep prev,
                                                              png_size_t i, png_size_t len, png_size_t bpp) {
  __m128i sums = _mm_setzero_si128();
  for (png_size_t k = i; k < i + len; k += 16) {
    __m128i v = wide_filter<TYPE>(row, prev, k, bpp);
    _mm_storeu_si128((__m128i *)(out + k), v);
    sums = wide_add_sums(sums, v);
  }
  return wide_total(sums);
}

/* The magnitude sum of the first n bytes of a row, n a multiple of 16. */
static inline uint64_t ni_sse2_magnitude_sum(png_const_bytep row, png_size_t n) {
  __m128i sums = _mm_setzero_si128();
  for (png_size_t i = 0; i < n; i += 16) sums = wide_add_sums(sums, _mm_loadu_si128((const __m128i *)(row + i)));
  return wide_total(sums);
}

#endif
