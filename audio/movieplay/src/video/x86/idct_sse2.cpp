// The inverse DCT on SSE2: the portable transform's operations on four rows or columns at a time.
#include <emmintrin.h>

#include "idct_pass.h"
#include "mpeg_video.h"

namespace {

struct F4 {
  __m128 v;
};
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, float k) { return {_mm_mul_ps(a.v, _mm_set1_ps(k))}; }

inline void transpose4(F4 *a, F4 *b, F4 *c, F4 *d) { _MM_TRANSPOSE4_PS(a->v, b->v, c->v, d->v); }

// Eight rows of 16-bit values to columns: afterwards lane n of r[u] is value u of row n.
inline void transpose(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

void video_idct_sse2(int16_t block[64]) noexcept {
  __m128i r[8];
  for (int y = 0; y < 8; ++y) r[y] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 8 * y));
  transpose(r);
  // Rows 0-3 in lo, 4-7 in hi; lane n of x[u] is coefficient u of row n.
  F4 lo[8], hi[8];
  for (int u = 0; u < 8; ++u) {
    lo[u] = {_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(r[u], r[u]), 16))};
    hi[u] = {_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(r[u], r[u]), 16))};
  }
  F4 rlo[8], rhi[8];
  idct::pass(lo, rlo);
  idct::pass(hi, rhi);
  // The row results as columns: columns 0-3 of row n in lo[n], columns 4-7 in hi[n].
  transpose4(&rlo[0], &rlo[1], &rlo[2], &rlo[3]);
  transpose4(&rlo[4], &rlo[5], &rlo[6], &rlo[7]);
  transpose4(&rhi[0], &rhi[1], &rhi[2], &rhi[3]);
  transpose4(&rhi[4], &rhi[5], &rhi[6], &rhi[7]);
  for (int n = 0; n < 4; ++n) {
    lo[n] = rlo[n];
    hi[n] = rlo[4 + n];
    lo[4 + n] = rhi[n];
    hi[4 + n] = rhi[4 + n];
  }
  idct::pass(lo, rlo);
  idct::pass(hi, rhi);
  const __m128 low = _mm_set1_ps(idct::kLow), high = _mm_set1_ps(idct::kHigh), bias = _mm_set1_ps(idct::kBias);
  const __m128i offset = _mm_set1_epi32(256);
  auto samples = [&](F4 v) {
    const __m128 limited = _mm_min_ps(_mm_max_ps((v * idct::kScale).v, low), high);
    return _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(limited, bias)), offset);
  };
  for (int y = 0; y < 8; ++y)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(block + 8 * y), _mm_packs_epi32(samples(rlo[y]), samples(rhi[y])));
}
