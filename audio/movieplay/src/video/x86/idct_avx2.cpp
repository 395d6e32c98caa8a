// The inverse DCT on AVX2: the portable transform's operations on eight rows or columns at a time.
#include <immintrin.h>

#include "idct_pass.h"
#include "mpeg_video.h"

namespace {

struct F8 {
  __m256 v;
};
inline F8 operator+(F8 a, F8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline F8 operator-(F8 a, F8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline F8 operator*(F8 a, float k) { return {_mm256_mul_ps(a.v, _mm256_set1_ps(k))}; }

// Transposes in place. Unpack and shuffle work inside each 128-bit half, so b0 holds column 0 of
// rows 0-3 in its low half and column 4 in its high half, and b4 the same for rows 4-7. The last
// step joins low halves (0x20) into r[0] to r[3] and high halves (0x31) into r[4] to r[7].
inline void transpose(F8 r[8]) {
  const __m256 a0 = _mm256_unpacklo_ps(r[0].v, r[1].v), a1 = _mm256_unpackhi_ps(r[0].v, r[1].v);
  const __m256 a2 = _mm256_unpacklo_ps(r[2].v, r[3].v), a3 = _mm256_unpackhi_ps(r[2].v, r[3].v);
  const __m256 a4 = _mm256_unpacklo_ps(r[4].v, r[5].v), a5 = _mm256_unpackhi_ps(r[4].v, r[5].v);
  const __m256 a6 = _mm256_unpacklo_ps(r[6].v, r[7].v), a7 = _mm256_unpackhi_ps(r[6].v, r[7].v);
  const __m256 b0 = _mm256_shuffle_ps(a0, a2, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 b1 = _mm256_shuffle_ps(a0, a2, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 b2 = _mm256_shuffle_ps(a1, a3, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 b3 = _mm256_shuffle_ps(a1, a3, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 b4 = _mm256_shuffle_ps(a4, a6, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 b5 = _mm256_shuffle_ps(a4, a6, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 b6 = _mm256_shuffle_ps(a5, a7, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 b7 = _mm256_shuffle_ps(a5, a7, _MM_SHUFFLE(3, 2, 3, 2));
  r[0].v = _mm256_permute2f128_ps(b0, b4, 0x20);
  r[1].v = _mm256_permute2f128_ps(b1, b5, 0x20);
  r[2].v = _mm256_permute2f128_ps(b2, b6, 0x20);
  r[3].v = _mm256_permute2f128_ps(b3, b7, 0x20);
  r[4].v = _mm256_permute2f128_ps(b0, b4, 0x31);
  r[5].v = _mm256_permute2f128_ps(b1, b5, 0x31);
  r[6].v = _mm256_permute2f128_ps(b2, b6, 0x31);
  r[7].v = _mm256_permute2f128_ps(b3, b7, 0x31);
}

}  // namespace

void video_idct_avx2(int16_t block[64]) noexcept {
  F8 x[8], y[8];
  for (int n = 0; n < 8; ++n) {
    // The unaligned load lets block have any alignment; widening with sign keeps negative
    // coefficients negative.
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 8 * n));
    x[n] = {_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(row))};
  }
  transpose(x);  // lane n of x[u] is coefficient u of row n
  idct::pass(x, y);
  transpose(y);  // lane k of y[n] is value k of row n
  // This pass runs down the columns and leaves x[n] as row n, so no third transpose is needed
  // before storing.
  idct::pass(y, x);
  const __m256 low = _mm256_set1_ps(idct::kLow), high = _mm256_set1_ps(idct::kHigh);
  const __m256 bias = _mm256_set1_ps(idct::kBias);
  const __m256i offset = _mm256_set1_epi32(256);
  for (int n = 0; n < 8; ++n) {
    // The limits come before the conversion because cvttps turns a value outside the int range
    // into INT_MIN.
    const __m256 limited = _mm256_min_ps(_mm256_max_ps((x[n] * idct::kScale).v, low), high);
    // Truncation goes toward zero, so it rounds down only while limited + bias is not negative;
    // kLow, kBias and offset depend on each other.
    const __m256i v = _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(limited, bias)), offset);
    // Packing the two halves as 128-bit vectors keeps the eight values in order; a 256-bit pack
    // would interleave the halves.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(block + 8 * n),
                     _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
}
