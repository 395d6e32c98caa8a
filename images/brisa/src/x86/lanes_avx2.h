/* Eight 32-bit lanes as one AVX2 register: the same operations as lanes_sse2.h, exact modulo 2^32.
 * Included only by the AVX2 translation unit; everything has internal linkage. */
#ifndef BRISA_LANES_AVX2_H
#define BRISA_LANES_AVX2_H

#include <immintrin.h>
#include <stdint.h>

namespace {

// Holds eight 32-bit integers in one 256-bit register and gives the arithmetic, load, store and
// reordering steps that the shared kernels in vector_kernels.h are written in. A kernel widens
// 8-bit or 16-bit input to lanes, computes with wrapping arithmetic, and narrows again on storing,
// where each store either wraps or saturates. Many AVX2 instructions work within 128-bit halves,
// so the narrowing and transposing steps handle the halves explicitly to keep lanes in order.
// Nothing here holds state.
struct lanes8 {
  __m256i v;
};

inline lanes8 splat(int32_t v) { return {_mm256_set1_epi32(v)}; }
inline lanes8 operator+(lanes8 a, lanes8 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline lanes8 operator-(lanes8 a, lanes8 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline lanes8 operator&(lanes8 a, lanes8 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline lanes8 operator|(lanes8 a, lanes8 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline lanes8 operator^(lanes8 a, lanes8 b) { return {_mm256_xor_si256(a.v, b.v)}; }
template <int N> inline lanes8 sra(lanes8 a) { return {_mm256_srai_epi32(a.v, N)}; }
template <int N> inline lanes8 sll(lanes8 a) { return {_mm256_slli_epi32(a.v, N)}; }
// Keeps a where mask is clear; with an is_zero mask this is the "else" side of a lane-by-lane
// choice.
inline lanes8 andnot(lanes8 mask, lanes8 a) { return {_mm256_andnot_si256(mask.v, a.v)}; }
// A lane that is zero becomes all ones, the others zero, so the result serves directly as a mask.
inline lanes8 is_zero(lanes8 a) { return {_mm256_cmpeq_epi32(a.v, _mm256_setzero_si256())}; }
inline bool all_zero(lanes8 a) { return _mm256_testz_si256(a.v, a.v) != 0; }

// Keeps the low 32 bits of each product, which are the same for signed and unsigned factors.
inline lanes8 mulc(lanes8 a, int32_t k) { return {_mm256_mullo_epi32(a.v, _mm256_set1_epi32(k))}; }
inline lanes8 operator*(lanes8 a, lanes8 b) { return {_mm256_mullo_epi32(a.v, b.v)}; }

inline lanes8 load_s32(const int32_t *p) { return {_mm256_loadu_si256((const __m256i *)p)}; }
inline void store_s32(int32_t *p, lanes8 a) { _mm256_storeu_si256((__m256i *)p, a.v); }
inline lanes8 load_s16(const int16_t *p) { return {_mm256_cvtepi16_epi32(_mm_loadu_si128((const __m128i *)p))}; }
/* The low 16 bits of each lane, as a cast to a 16-bit integer keeps them. */
inline void store_s16_wrapped(int16_t *p, lanes8 a) {
  // Sign-extending the low half first puts each lane in 16-bit range, so the saturating pack below
  // changes nothing: 40000 becomes -25536 here, where packing it directly would give 32767.
  __m256i w = _mm256_srai_epi32(_mm256_slli_epi32(a.v, 16), 16);
  __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
  _mm_storeu_si128((__m128i *)p, packed);
}
// Reads exactly eight bytes, so it can be used up to the end of a row.
inline lanes8 load_u8(const uint8_t *p) { return {_mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)p))}; }
/* Lanes already within the 16-bit range, saturated to 0..255. */
inline void store_u8_saturated(uint8_t *p, lanes8 a) {
  __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1));
  _mm_storel_epi64((__m128i *)p, _mm_packus_epi16(w, w));
}

inline void transpose8(lanes8 r[8]) {
  __m256i t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i].v, r[i + 1].v);
    t[i + 1] = _mm256_unpackhi_epi32(r[i].v, r[i + 1].v);
  }
  for (int i = 0; i < 8; i += 4) {
    // Each u now holds one column of four rows in its low half and the column four further on in
    // its high half: u[0] has columns 0 and 4 of rows 0 to 3, u[4] the same of rows 4 to 7.
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (int i = 0; i < 4; i++) {
    // 0x20 joins the two low halves (columns 0 to 3), 0x31 the two high halves (columns 4 to 7).
    r[i].v = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    r[i + 4].v = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

/* floor(n / d) by the divisors' reciprocals, n below 2^31: 64-bit products shifted lane by lane. */
inline lanes8 divide(lanes8 n, const uint32_t *recip, const uint32_t *shift) {
  const __m256i low = _mm256_set1_epi64x(0xFFFFFFFF);
  __m256i r = _mm256_loadu_si256((const __m256i *)recip), s = _mm256_loadu_si256((const __m256i *)shift);
  // The multiply reads only the even lanes. The shift count is a whole 64-bit value, so the odd
  // lane's count must be masked off or it would make the count huge and the result zero.
  __m256i even = _mm256_srlv_epi64(_mm256_mul_epu32(n.v, r), _mm256_and_si256(s, low));
  // Odd lanes are moved down into the even places, with their own reciprocals and counts.
  __m256i odd = _mm256_srlv_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n.v, 32), _mm256_srli_epi64(r, 32)),
                                  _mm256_srli_epi64(s, 32));
  return {_mm256_or_si256(_mm256_and_si256(even, low), _mm256_slli_epi64(odd, 32))};
}

/* Bias alternating a, b, a, b, ... */
inline lanes8 bias_pattern(int32_t a, int32_t b) { return {_mm256_setr_epi32(a, b, a, b, a, b, a, b)}; }

/* Sixteen samples as eight even and eight odd ones. */
inline void load_pairs(const uint8_t *p, lanes8 *even, lanes8 *odd) {
  __m128i v = _mm_loadu_si128((const __m128i *)p);
  *even = {_mm256_cvtepu16_epi32(_mm_and_si128(v, _mm_set1_epi16(0xFF)))};
  *odd = {_mm256_cvtepu16_epi32(_mm_srli_epi16(v, 8))};
}

// Saturates rather than wraps, so a caller needing exact values must check the 16-bit range first,
// as idct_16_wide does before using pairs.
inline __m128i packed16(lanes8 a) {
  return _mm_packs_epi32(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1));
}

/* Eight interleaved pixels to and from planes by byte shuffles (-1 selects a zero byte). */
inline void store_rgb(uint8_t *out, lanes8 r, lanes8 g, lanes8 b) {
  __m128i rg = _mm_packus_epi16(packed16(r), packed16(g));  // R0..R7 G0..G7
  __m128i bb = _mm_packus_epi16(packed16(b), packed16(b));  // B0..B7 twice
  // Indices 0 to 7 pick red and 8 to 15 green; these 16 bytes are five whole pixels and the red of
  // the sixth.
  __m128i first = _mm_or_si128(
      _mm_shuffle_epi8(rg, _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5)),
      _mm_shuffle_epi8(bb, _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1)));
  __m128i rest = _mm_or_si128(
      _mm_shuffle_epi8(rg, _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
      _mm_shuffle_epi8(bb, _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1)));
  _mm_storeu_si128((__m128i *)out, first);
  // Only eight bytes remain, so exactly 24 are written and nothing after the eighth pixel is
  // touched.
  _mm_storel_epi64((__m128i *)(out + 16), rest);
}
inline void load_rgb(const uint8_t *in, lanes8 *r, lanes8 *g, lanes8 *b) {
  // Loads 16 and 8 bytes, never past the 24 of eight pixels; tail index t is input byte 16 + t, so
  // red of pixel 6, byte 18, is tail index 2.
  __m128i head = _mm_loadu_si128((const __m128i *)in), tail = _mm_loadl_epi64((const __m128i *)(in + 16));
  __m128i rs = _mm_or_si128(
      _mm_shuffle_epi8(head, _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
      _mm_shuffle_epi8(tail, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, -1, -1, -1)));
  __m128i gs = _mm_or_si128(
      _mm_shuffle_epi8(head, _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
      _mm_shuffle_epi8(tail, _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, -1, -1, -1, -1, -1, -1, -1, -1)));
  __m128i bs = _mm_or_si128(
      _mm_shuffle_epi8(head, _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
      _mm_shuffle_epi8(tail, _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1)));
  *r = {_mm256_cvtepu8_epi32(rs)};
  *g = {_mm256_cvtepu8_epi32(gs)};
  *b = {_mm256_cvtepu8_epi32(bs)};
}

}  // namespace

#endif
