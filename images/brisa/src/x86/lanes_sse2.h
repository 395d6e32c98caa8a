/* Eight 32-bit lanes as two SSE2 registers: the operations the vector kernels are written in. Every
 * operation is exact modulo 2^32, as the portable kernels' unsigned arithmetic is. Included only by the
 * SSE2 translation unit; everything has internal linkage so no other unit can pick these copies up. */
#ifndef BRISA_LANES_SSE2_H
#define BRISA_LANES_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

namespace {

struct lanes8 {
  __m128i lo, hi;
};

inline lanes8 splat(int32_t v) { return {_mm_set1_epi32(v), _mm_set1_epi32(v)}; }
inline lanes8 operator+(lanes8 a, lanes8 b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline lanes8 operator-(lanes8 a, lanes8 b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
inline lanes8 operator&(lanes8 a, lanes8 b) { return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
inline lanes8 operator|(lanes8 a, lanes8 b) { return {_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
inline lanes8 operator^(lanes8 a, lanes8 b) { return {_mm_xor_si128(a.lo, b.lo), _mm_xor_si128(a.hi, b.hi)}; }
template <int N> inline lanes8 sra(lanes8 a) { return {_mm_srai_epi32(a.lo, N), _mm_srai_epi32(a.hi, N)}; }
template <int N> inline lanes8 sll(lanes8 a) { return {_mm_slli_epi32(a.lo, N), _mm_slli_epi32(a.hi, N)}; }
inline lanes8 andnot(lanes8 mask, lanes8 a) {
  return {_mm_andnot_si128(mask.lo, a.lo), _mm_andnot_si128(mask.hi, a.hi)};
}
inline lanes8 is_zero(lanes8 a) {
  __m128i z = _mm_setzero_si128();
  return {_mm_cmpeq_epi32(a.lo, z), _mm_cmpeq_epi32(a.hi, z)};
}
inline bool all_zero(lanes8 a) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a.lo, a.hi), _mm_setzero_si128())) == 0xFFFF;
}

/* x * k for 0 <= k < 2^16: the low 16 bits of each half multiply as a full 32-bit product, the high half
 * contributes only its low 16 bits of product, shifted up. */
inline __m128i mul_u16(__m128i x, uint32_t k) {
  __m128i kk = _mm_set1_epi16((short)k);
  return _mm_add_epi32(_mm_mullo_epi16(x, kk), _mm_slli_epi32(_mm_mulhi_epu16(x, kk), 16));
}
inline __m128i mul_const(__m128i x, uint32_t k) {
  __m128i p = mul_u16(x, k & 0xFFFF);
  return k >> 16 ? _mm_add_epi32(p, _mm_slli_epi32(mul_u16(x, k >> 16), 16)) : p;
}
inline lanes8 mulc(lanes8 a, int32_t k) {
  uint32_t mag = k < 0 ? 0u - (uint32_t)k : (uint32_t)k;
  lanes8 p = {mul_const(a.lo, mag), mul_const(a.hi, mag)};
  return k < 0 ? splat(0) - p : p;
}
inline __m128i mul_32(__m128i a, __m128i b) {
  __m128i even = _mm_mul_epu32(a, b);
  __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
inline lanes8 operator*(lanes8 a, lanes8 b) { return {mul_32(a.lo, b.lo), mul_32(a.hi, b.hi)}; }

inline lanes8 load_s32(const int32_t *p) {
  return {_mm_loadu_si128((const __m128i *)p), _mm_loadu_si128((const __m128i *)(p + 4))};
}
inline void store_s32(int32_t *p, lanes8 a) {
  _mm_storeu_si128((__m128i *)p, a.lo);
  _mm_storeu_si128((__m128i *)(p + 4), a.hi);
}
inline lanes8 load_s16(const int16_t *p) {
  __m128i v = _mm_loadu_si128((const __m128i *)p);
  return {_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)};
}
/* The low 16 bits of each lane, as a cast to a 16-bit integer keeps them. */
inline void store_s16_wrapped(int16_t *p, lanes8 a) {
  __m128i lo = _mm_srai_epi32(_mm_slli_epi32(a.lo, 16), 16), hi = _mm_srai_epi32(_mm_slli_epi32(a.hi, 16), 16);
  _mm_storeu_si128((__m128i *)p, _mm_packs_epi32(lo, hi));
}
inline lanes8 load_u8(const uint8_t *p) {
  __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)p), _mm_setzero_si128());
  return {_mm_unpacklo_epi16(v, _mm_setzero_si128()), _mm_unpackhi_epi16(v, _mm_setzero_si128())};
}
/* Lanes already within the 16-bit range, saturated to 0..255. */
inline void store_u8_saturated(uint8_t *p, lanes8 a) {
  __m128i w = _mm_packs_epi32(a.lo, a.hi);
  _mm_storel_epi64((__m128i *)p, _mm_packus_epi16(w, w));
}

inline void transpose4(__m128i &a, __m128i &b, __m128i &c, __m128i &d) {
  __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
  __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t2);
  b = _mm_unpackhi_epi64(t0, t2);
  c = _mm_unpacklo_epi64(t1, t3);
  d = _mm_unpackhi_epi64(t1, t3);
}
inline void transpose8(lanes8 r[8]) {
  transpose4(r[0].lo, r[1].lo, r[2].lo, r[3].lo);
  transpose4(r[4].hi, r[5].hi, r[6].hi, r[7].hi);
  transpose4(r[0].hi, r[1].hi, r[2].hi, r[3].hi);
  transpose4(r[4].lo, r[5].lo, r[6].lo, r[7].lo);
  for (int i = 0; i < 4; i++) {
    __m128i t = r[i].hi;
    r[i].hi = r[i + 4].lo;
    r[i + 4].lo = t;
  }
}

/* floor(n / d) by the divisors' reciprocals, n below 2^31: 64-bit products, each shifted by its own
 * count (SSE2 shifts both 64-bit halves by one count, so each half is shifted on its own). */
inline __m128i shift_pair(__m128i prod, const uint32_t *shift) {
  __m128i a = _mm_srl_epi64(prod, _mm_cvtsi32_si128((int)shift[0]));
  __m128i b = _mm_srl_epi64(prod, _mm_cvtsi32_si128((int)shift[2]));
  return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(b), _mm_castsi128_pd(a)));
}
inline __m128i divide4(__m128i n, const uint32_t *recip, const uint32_t *shift) {
  __m128i r = _mm_loadu_si128((const __m128i *)recip);
  __m128i even = shift_pair(_mm_mul_epu32(n, r), shift);
  __m128i odd = shift_pair(_mm_mul_epu32(_mm_srli_epi64(n, 32), _mm_srli_epi64(r, 32)), shift + 1);
  return _mm_or_si128(_mm_and_si128(even, _mm_set1_epi64x(0xFFFFFFFF)), _mm_slli_epi64(odd, 32));
}
inline lanes8 divide(lanes8 n, const uint32_t *recip, const uint32_t *shift) {
  return {divide4(n.lo, recip, shift), divide4(n.hi, recip + 4, shift + 4)};
}

/* Two lanes' worth of bias alternating a, b, a, b, ... */
inline lanes8 bias_pattern(int32_t a, int32_t b) { return {_mm_setr_epi32(a, b, a, b), _mm_setr_epi32(a, b, a, b)}; }

/* Sixteen samples as eight even and eight odd ones. */
inline void load_pairs(const uint8_t *p, lanes8 *even, lanes8 *odd) {
  __m128i v = _mm_loadu_si128((const __m128i *)p), z = _mm_setzero_si128();
  __m128i e = _mm_and_si128(v, _mm_set1_epi16(0xFF)), o = _mm_srli_epi16(v, 8);
  *even = {_mm_unpacklo_epi16(e, z), _mm_unpackhi_epi16(e, z)};
  *odd = {_mm_unpacklo_epi16(o, z), _mm_unpackhi_epi16(o, z)};
}

/* Eight interleaved pixels to and from planes. SSE2 has no byte shuffle, so the interleaving goes
 * through a small buffer and the de-interleaving through word inserts; the arithmetic stays in vectors. */
inline void store_rgb(uint8_t *out, lanes8 r, lanes8 g, lanes8 b) {
  alignas(16) uint8_t t[32];
  __m128i rg = _mm_packus_epi16(_mm_packs_epi32(r.lo, r.hi), _mm_packs_epi32(g.lo, g.hi));
  __m128i bb = _mm_packs_epi32(b.lo, b.hi);
  _mm_store_si128((__m128i *)t, rg);
  _mm_store_si128((__m128i *)(t + 16), _mm_packus_epi16(bb, bb));
  for (int i = 0; i < 8; i++) {
    out[3 * i] = t[i];
    out[3 * i + 1] = t[8 + i];
    out[3 * i + 2] = t[16 + i];
  }
}
inline lanes8 widen16(__m128i v) {
  __m128i z = _mm_setzero_si128();
  return {_mm_unpacklo_epi16(v, z), _mm_unpackhi_epi16(v, z)};
}
inline void load_rgb(const uint8_t *in, lanes8 *r, lanes8 *g, lanes8 *b) {
  *r = widen16(_mm_setr_epi16(in[0], in[3], in[6], in[9], in[12], in[15], in[18], in[21]));
  *g = widen16(_mm_setr_epi16(in[1], in[4], in[7], in[10], in[13], in[16], in[19], in[22]));
  *b = widen16(_mm_setr_epi16(in[2], in[5], in[8], in[11], in[14], in[17], in[20], in[23]));
}

}  // namespace

#endif
