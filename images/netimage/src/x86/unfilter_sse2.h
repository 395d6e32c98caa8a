/* The reader's SSE2 kernels: Sub, Average and Paeth reversed over whole pixels of 3 or 4 bytes, all channels
 * of a pixel at once. Included by read_chunks.cpp where the x86 kernels are built; the portable forms there
 * take every other row and every other build. */
#ifndef NETIMAGE_X86_UNFILTER_SSE2_H
#define NETIMAGE_X86_UNFILTER_SSE2_H

#include <emmintrin.h>
#include <string.h>

/* Loads a pixel of 3 or 4 bytes into 16-bit lanes; the fourth lane of a 3-byte pixel is unused. */
template <int BPP> static inline __m128i load_pixel(png_const_bytep p) {
  uint32_t v = 0;
  memcpy(&v, p, BPP);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)v), _mm_setzero_si128());
}

template <int BPP> static inline void store_pixel(png_bytep p, __m128i v) {
  uint32_t out = (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(v, v));
  memcpy(p, &out, BPP);
}

/* Paeth over whole pixels of 3 or 4 bytes, all channels of a pixel at once. */
template <int BPP> static void unpaeth_pixels(png_bytep row, png_const_bytep prev, png_size_t n) {
  const __m128i mask = _mm_set1_epi16(0xff);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  png_size_t i = 0;
  for (; i + BPP <= n; i += BPP) {
    __m128i b = load_pixel<BPP>(prev + i);
    __m128i x = load_pixel<BPP>(row + i);
    __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
    __m128i r = _mm_add_epi16(p, q);
    __m128i pa = _mm_max_epi16(p, _mm_sub_epi16(_mm_setzero_si128(), p));
    __m128i pb = _mm_max_epi16(q, _mm_sub_epi16(_mm_setzero_si128(), q));
    __m128i pc = _mm_max_epi16(r, _mm_sub_epi16(_mm_setzero_si128(), r));
    __m128i take_b = _mm_cmplt_epi16(pb, pa);
    __m128i pred = _mm_or_si128(_mm_and_si128(take_b, b), _mm_andnot_si128(take_b, a));
    pa = _mm_min_epi16(pa, pb);
    __m128i take_c = _mm_cmplt_epi16(pc, pa);
    pred = _mm_or_si128(_mm_and_si128(take_c, c), _mm_andnot_si128(take_c, pred));
    a = _mm_and_si128(_mm_add_epi16(x, pred), mask);
    store_pixel<BPP>(row + i, a);
    c = b;
  }
}

/* Average over whole pixels of 3 or 4 bytes. */
template <int BPP> static void unaverage_pixels(png_bytep row, png_const_bytep prev, png_size_t n) {
  const __m128i mask = _mm_set1_epi16(0xff);
  __m128i a = _mm_setzero_si128();
  for (png_size_t i = 0; i + BPP <= n; i += BPP) {
    __m128i b = load_pixel<BPP>(prev + i);
    __m128i x = load_pixel<BPP>(row + i);
    a = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), mask);
    store_pixel<BPP>(row + i, a);
  }
}

/* Sub over whole pixels of 3 or 4 bytes. */
template <int BPP> static void unsub_pixels(png_bytep row, png_size_t n) {
  __m128i a = _mm_setzero_si128();
  for (png_size_t i = 0; i + BPP <= n; i += BPP) {
    a = _mm_add_epi8(a, _mm_cvtsi32_si128([&] {
                       int v = 0;
                       memcpy(&v, row + i, BPP);
                       return v;
                     }()));
    int out = _mm_cvtsi128_si32(a);
    memcpy(row + i, &out, BPP);
  }
}

/* Reverses Sub, Average or Paeth on a row of 3- or 4-byte pixels; false for any other row or filter. */
static inline bool ni_sse2_unfilter_pixels(int filter, png_bytep row, png_const_bytep prev, png_size_t n,
                                           png_size_t bpp) {
  if (bpp != 3 && bpp != 4) return false;
  switch (filter) {
    case PNG_FILTER_VALUE_SUB: bpp == 4 ? unsub_pixels<4>(row, n) : unsub_pixels<3>(row, n); return true;
    case PNG_FILTER_VALUE_AVG:
      bpp == 4 ? unaverage_pixels<4>(row, prev, n) : unaverage_pixels<3>(row, prev, n);
      return true;
    case PNG_FILTER_VALUE_PAETH:
      bpp == 4 ? unpaeth_pixels<4>(row, prev, n) : unpaeth_pixels<3>(row, prev, n);
      return true;
    default: return false;
  }
}

#endif
