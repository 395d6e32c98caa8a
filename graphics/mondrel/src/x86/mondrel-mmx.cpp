// The vector implementation at the head of the chain: the four-lanes-per-pixel arithmetic written with SSE2
// (two pixels of four 16-bit lanes per register), its combiners, fast paths, fill and copy. mondrel-vector.cpp
// gives it the interface's names.
#include <emmintrin.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "mondrel-implementation.h"
#include "mondrel-pixel.h"

namespace {

using v128 = __m128i;

inline v128 zero() { return _mm_setzero_si128(); }
// The intrinsic takes a signed short, so the cast only carries the bit pattern; the values used
// here, such as 0x80 and 0xff, are small and come through unchanged.
inline v128 lanes(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
// Interleaving with zero widens each byte to a 16-bit lane. The low half of the register gives
// pixels 0 and 1, with blue in lane 0 and alpha in lane 3 of an a8r8g8b8 pixel, since x86 stores
// the low byte first.
inline v128 unpack_lo(v128 px) { return _mm_unpacklo_epi8(px, zero()); }
inline v128 unpack_hi(v128 px) { return _mm_unpackhi_epi8(px, zero()); }
// The unsigned saturation changes nothing as long as both inputs hold lanes of 0 to 255, which mul
// and add_lanes guarantee for lanes that start in that range.
inline v128 pack(v128 lo, v128 hi) { return _mm_packus_epi16(lo, hi); }

// MUL of two lane vectors: the saturating adds never saturate, so each lane is a*b/255 rounded.
inline v128 mul(v128 a, v128 b) {
  // Both inputs must be at most 255. The largest case is 255*255 + 128 = 65153, and the next step
  // adds 254 to give 65407, still inside 16 bits. For 255 and 128 the steps are 32640, 32768,
  // 32896 and finally 128, so multiplying by 255 returns the other factor exactly.
  v128 t = _mm_adds_epu16(_mm_mullo_epi16(a, b), lanes(0x80));
  t = _mm_adds_epu16(t, _mm_srli_epi16(t, 8));
  return _mm_srli_epi16(t, 8);
}
inline v128 add(v128 a, v128 b) { return _mm_adds_epu8(a, b); }  // on lanes <= 255 this is SATADD per lane
// Two lanes of at most 255 sum to at most 510, which is positive as a signed short, so the signed
// minimum is enough to clamp at 255.
inline v128 add_lanes(v128 a, v128 b) { return _mm_min_epi16(_mm_add_epi16(a, b), lanes(0xff)); }
// For a lane of 0 to 255, flipping the low eight bits is the same as 255 - a: 200 becomes 55. A
// larger lane would not give a complement.
inline v128 negate(v128 a) { return _mm_xor_si128(a, lanes(0xff)); }
// Copies lane 3 over lanes 0 to 3 and lane 7 over lanes 4 to 7, so each pixel's alpha can multiply
// all of its channels. Two shuffles are needed because each one rearranges a single half of the
// register.
inline v128 expand_alpha(v128 a) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// Expects s already multiplied by its alpha, and a as that alpha in each lane. With s = 128, a =
// 128 and d = 255 the result is 128 + 255*127/255 = 255.
inline v128 over(v128 s, v128 a, v128 d) { return add_lanes(s, mul(d, negate(a))); }

// Four pixels per step; a tail of fewer goes through a four-pixel scratch copy with the same arithmetic.
template <typename F> void four_at_a_time(int width, F step) {
  // The step receives the first index and the pixel count. A width of 10 gives step(0, 4), step(4,
  // 4) and step(8, 2), and a width of zero gives no call. A return inside a step ends that group,
  // not the row.
  int i = 0;
  for (; i + 4 <= width; i += 4) step(i, 4);
  if (i < width) step(i, width - i);
}

inline v128 load4(const uint32_t *p, int n) {
  // Rows need not start on a 16-byte boundary, hence the unaligned load.
  if (n == 4) return _mm_loadu_si128(reinterpret_cast<const v128 *>(p));
  // A tail must not read past the end of the row, so only n pixels are copied in. The other lanes
  // are zero, which lets all_zero still recognise an empty tail.
  alignas(16) uint32_t t[4] = {};
  std::memcpy(t, p, size_t(n) * 4);
  return _mm_load_si128(reinterpret_cast<const v128 *>(t));
}
inline void store4(uint32_t *p, v128 v, int n) {
  if (n == 4) {
    _mm_storeu_si128(reinterpret_cast<v128 *>(p), v);
    return;
  }
  // The whole register goes to the scratch array, but only n pixels reach the row, so memory after
  // its last pixel stays as it was.
  alignas(16) uint32_t t[4];
  _mm_store_si128(reinterpret_cast<v128 *>(t), v);
  std::memcpy(p, t, size_t(n) * 4);
}
// Four a8 values as four pixels with the value in every byte.
inline v128 load4_a8(const uint8_t *p, int n) {
  // Starts at zero because only n bytes are filled in; the unused mask values then read as zero
  // coverage.
  uint32_t w = 0;
  std::memcpy(&w, p, size_t(n));
  v128 x = _mm_cvtsi32_si128(static_cast<int>(w));
  // Two doublings spread each byte: 0x40 becomes 0x4040 here and 0x40404040 in the next step.
  // After unpacking, the lanes of a pixel already agree, so callers need no expand_alpha.
  x = _mm_unpacklo_epi8(x, x);
  return _mm_unpacklo_epi16(x, x);
}

// Applies f(s, m, d) on unpacked two-pixel registers to both halves of four packed pixels.
template <typename F> inline v128 per_half(v128 s, v128 m, v128 d, F f) {
  // The low half goes first into pack, which restores the original pixel order.
  return pack(f(unpack_lo(s), unpack_lo(m), unpack_lo(d)), f(unpack_hi(s), unpack_hi(m), unpack_hi(d)));
}

// ---- combiners ----

template <v128 (*F)(v128, v128)> void mmx_unified(mondrel_implementation_t *, mondrel_op_t, uint32_t *dest,
                                                  const uint32_t *src, const uint32_t *mask, int width) {
  // Shared body of the unified combiners: the source is first scaled by the mask's alpha, then F
  // blends the result with the destination. F is a template argument, so the compiler can expand
  // it inside the loop.
  four_at_a_time(width, [&](int i, int n) {
    v128 s = load4(src + i, n), d = load4(dest + i, n);
    // A null mask stands for full coverage. All bits set gives alpha 255, and mul by 255 leaves
    // the source exactly as it was, so one loop serves both cases.
    v128 m = mask ? load4(mask + i, n) : _mm_set1_epi32(-1);
    store4(dest + i, per_half(s, m, d, [](v128 s, v128 m, v128 d) { return F(mul(s, expand_alpha(m)), d); }), n);
  });
}

// The functions from here to add_u see two unpacked pixels each, with s already masked and both
// sides premultiplied. Each multiplies s and d by a factor taken from the other side's alpha or
// its complement.
v128 over_u(v128 s, v128 d) { return over(s, expand_alpha(s), d); }
// The same formula with the roles exchanged: the destination lies on top and the source shows
// through where the destination is transparent.
v128 over_reverse_u(v128 s, v128 d) { return over(d, expand_alpha(d), s); }
v128 in_u(v128 s, v128 d) { return mul(s, expand_alpha(d)); }
v128 in_reverse_u(v128 s, v128 d) { return mul(d, expand_alpha(s)); }
v128 out_u(v128 s, v128 d) { return mul(s, negate(expand_alpha(d))); }
v128 out_reverse_u(v128 s, v128 d) { return mul(d, negate(expand_alpha(s))); }
// The two weights come from different pixels, so the rounded products can add up to slightly more
// than 255; add_lanes clamps that.
v128 atop_u(v128 s, v128 d) { return add_lanes(mul(s, expand_alpha(d)), mul(d, negate(expand_alpha(s)))); }
v128 atop_reverse_u(v128 s, v128 d) { return add_lanes(mul(d, expand_alpha(s)), mul(s, negate(expand_alpha(d)))); }
v128 xor_u(v128 s, v128 d) { return add_lanes(mul(s, negate(expand_alpha(d))), mul(d, negate(expand_alpha(s)))); }
v128 add_u(v128 s, v128 d) { return add_lanes(s, d); }

// These wrappers give each instantiation a plain name with the combiner signature, so that the
// tables in _mondrel_sse2_implementation_create can list them in operator order.
void mmx_combine_over_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s, const uint32_t *m,
                        int w) {
  mmx_unified<over_u>(i, o, d, s, m, w);
}
void mmx_combine_over_reverse_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s,
                                const uint32_t *m, int w) {
  mmx_unified<over_reverse_u>(i, o, d, s, m, w);
}
void mmx_combine_in_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s, const uint32_t *m,
                      int w) {
  mmx_unified<in_u>(i, o, d, s, m, w);
}
void mmx_combine_in_reverse_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s,
                              const uint32_t *m, int w) {
  mmx_unified<in_reverse_u>(i, o, d, s, m, w);
}
void mmx_combine_out_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s, const uint32_t *m,
                       int w) {
  mmx_unified<out_u>(i, o, d, s, m, w);
}
void mmx_combine_out_reverse_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s,
                               const uint32_t *m, int w) {
  mmx_unified<out_reverse_u>(i, o, d, s, m, w);
}
void mmx_combine_atop_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s, const uint32_t *m,
                        int w) {
  mmx_unified<atop_u>(i, o, d, s, m, w);
}
void mmx_combine_atop_reverse_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s,
                                const uint32_t *m, int w) {
  mmx_unified<atop_reverse_u>(i, o, d, s, m, w);
}
void mmx_combine_xor_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s, const uint32_t *m,
                       int w) {
  mmx_unified<xor_u>(i, o, d, s, m, w);
}
void mmx_combine_add_u(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s, const uint32_t *m,
                       int w) {
  mmx_unified<add_u>(i, o, d, s, m, w);
}

void mmx_combine_saturate_u(mondrel_implementation_t *, mondrel_op_t, uint32_t *dest, const uint32_t *src,
                            const uint32_t *mask, int width) {
  // Works one pixel at a time because the scaling factor depends on that pixel's source and
  // destination alpha and needs a division.
  for (int i = 0; i < width; ++i) {
    v128 s = unpack_lo(_mm_cvtsi32_si128(static_cast<int>(src[i])));
    if (mask) s = mul(s, expand_alpha(unpack_lo(_mm_cvtsi32_si128(static_cast<int>(mask[i])))));
    // Lane 3 is the source alpha after masking; it has to be read here, before the scaling below
    // changes s.
    const uint32_t sa = static_cast<uint32_t>(_mm_extract_epi16(s, 3));
    // The amount of alpha the destination can still take before it reaches 255.
    const uint32_t room = 0xff - (dest[i] >> 24);
    // Being greater than room, sa is at least 1, so the division is defined and the factor stays
    // below 255. With sa = 200 and a destination alpha of 155, room is 100, the factor is 127, and
    // the source alpha becomes 100, filling the destination to exactly 255.
    if (sa > room) s = mul(s, lanes(static_cast<uint16_t>(room * 0xff / sa)));
    v128 d = unpack_lo(_mm_cvtsi32_si128(static_cast<int>(dest[i])));
    dest[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(pack(add_lanes(d, s), zero())));
  }
}

// Component alpha: f(s', m', d) with s' = s x m and m' = m x sa, channel by channel.
template <v128 (*F)(v128, v128, v128)> void mmx_ca(mondrel_implementation_t *, mondrel_op_t, uint32_t *dest,
                                                   const uint32_t *src, const uint32_t *mask, int width) {
  // Unlike mmx_unified, this body reads the mask without testing for null, so a component-alpha
  // combiner must be called with one.
  four_at_a_time(width, [&](int i, int n) {
    v128 s = load4(src + i, n), m = load4(mask + i, n), d = load4(dest + i, n);
    // Both products use the original s and m. The second needs the source alpha before masking, so
    // replacing s first would apply the mask's alpha channel twice.
    store4(dest + i, per_half(s, m, d, [](v128 s, v128 m, v128 d) { return F(mul(s, m), mul(m, expand_alpha(s)), d); }),
           n);
  });
}

v128 src_ca(v128 s, v128, v128) { return s; }
// Here m is the mask times the source alpha, so each channel has an opacity of its own where the
// unified form uses a single alpha per pixel.
v128 over_ca(v128 s, v128 m, v128 d) { return add_lanes(s, mul(d, negate(m))); }
// The destination is on top and has one alpha for all channels, so the per-channel mask matters
// only through s.
v128 over_reverse_ca(v128 s, v128, v128 d) { return add_lanes(d, mul(s, negate(expand_alpha(d)))); }
v128 in_ca(v128 s, v128, v128 d) { return mul(s, expand_alpha(d)); }
// The result depends on the source only through its alpha, which is already folded into m.
v128 in_reverse_ca(v128, v128 m, v128 d) { return mul(d, m); }
v128 out_ca(v128 s, v128, v128 d) { return mul(s, negate(expand_alpha(d))); }
v128 out_reverse_ca(v128, v128 m, v128 d) { return mul(d, negate(m)); }
v128 atop_ca(v128 s, v128 m, v128 d) { return add_lanes(mul(s, expand_alpha(d)), mul(d, negate(m))); }
v128 atop_reverse_ca(v128 s, v128 m, v128 d) { return add_lanes(mul(d, m), mul(s, negate(expand_alpha(d)))); }
v128 xor_ca(v128 s, v128 m, v128 d) { return add_lanes(mul(s, negate(expand_alpha(d))), mul(d, negate(m))); }
v128 add_ca(v128 s, v128, v128 d) { return add_lanes(s, d); }

// Generates the same kind of named wrapper as the unified combiners have; F must take the three
// arguments s, m and d.
#define MONDREL_MMX_CA(NAME, F)                                                                                      \
  void NAME(mondrel_implementation_t *i, mondrel_op_t o, uint32_t *d, const uint32_t *s, const uint32_t *m, int w) { \
    mmx_ca<F>(i, o, d, s, m, w);                                                                                     \
  }
MONDREL_MMX_CA(mmx_combine_src_ca, src_ca)
MONDREL_MMX_CA(mmx_combine_over_ca, over_ca)
MONDREL_MMX_CA(mmx_combine_over_reverse_ca, over_reverse_ca)
MONDREL_MMX_CA(mmx_combine_in_ca, in_ca)
MONDREL_MMX_CA(mmx_combine_in_reverse_ca, in_reverse_ca)
MONDREL_MMX_CA(mmx_combine_out_ca, out_ca)
MONDREL_MMX_CA(mmx_combine_out_reverse_ca, out_reverse_ca)
MONDREL_MMX_CA(mmx_combine_atop_ca, atop_ca)
MONDREL_MMX_CA(mmx_combine_atop_reverse_ca, atop_reverse_ca)
MONDREL_MMX_CA(mmx_combine_xor_ca, xor_ca)
MONDREL_MMX_CA(mmx_combine_add_ca, add_ca)
#undef MONDREL_MMX_CA

// ---- fast paths ----

// 565 words unpacked to a8r8g8b8 with alpha 0 by bit replication, and packed back by truncation.
inline v128 expand565_4(const uint16_t *p, int n) {
  // Unread words stay zero for a tail, so the copy does not run past the row.
  uint64_t w = 0;
  std::memcpy(&w, p, size_t(n) * 2);
  // Widens each word to 32 bits, giving room to move the three fields into separate bytes of one
  // pixel.
  v128 x = _mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<long long>(w)), zero());
  v128 r = _mm_and_si128(_mm_srli_epi32(x, 11), _mm_set1_epi32(0x1f));
  v128 g = _mm_and_si128(_mm_srli_epi32(x, 5), _mm_set1_epi32(0x3f));
  v128 b = _mm_and_si128(x, _mm_set1_epi32(0x1f));
  // Copying the top bits into the empty low ones maps the full range onto 0 to 255: 31 becomes 248
  // | 7 = 255, and 16 becomes 128 | 4 = 132.
  r = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
  g = _mm_or_si128(_mm_slli_epi32(g, 2), _mm_srli_epi32(g, 4));
  b = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
  // The highest field lands in bits 16 to 23 whatever colour it holds. That is why one routine
  // serves r5g6b5 beside a8r8g8b8 and b5g6r5 beside a8b8g8r8.
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
}
inline void pack565_4(uint16_t *p, v128 px, int n) {
  // Each shift brings the top five or six bits of a byte straight to their place in the word, and
  // the masks remove the rest, including alpha. A word that was only expanded packs back to
  // itself: 132 >> 3 is 16 again.
  v128 r = _mm_and_si128(_mm_srli_epi32(px, 8), _mm_set1_epi32(0xf800));
  v128 g = _mm_and_si128(_mm_srli_epi32(px, 5), _mm_set1_epi32(0x07e0));
  v128 b = _mm_and_si128(_mm_srli_epi32(px, 3), _mm_set1_epi32(0x001f));
  v128 w = _mm_or_si128(_mm_or_si128(r, g), b);
  // Lanes hold at most 0xffff, so a signed pack would clamp; shift into the signed range and back instead.
  w = _mm_sub_epi32(w, _mm_set1_epi32(0x8000));
  // 0xffff less 0x8000 is 0x7fff, which packs unchanged, and adding 0x8000 restores 0xffff. Zero
  // goes to -0x8000 and wraps back to zero.
  w = _mm_add_epi16(_mm_packs_epi32(w, w), _mm_set1_epi16(static_cast<short>(0x8000)));
  uint64_t out = static_cast<uint64_t>(_mm_cvtsi128_si64(w));
  std::memcpy(p, &out, size_t(n) * 2);
}

// A destination policy for the templates below. Its row, load and store let a routine work on four
// 32-bit pixels without knowing how the destination keeps them.
struct dest_8888 {
  using T = uint32_t;
  static T *row(const image_t *d, int x, int y) { return mondrel_pixel::pixel_at<uint32_t>(d, x, y); }
  static v128 load(const T *p, int n) { return load4(p, n); }
  static void store(T *p, v128 v, int n) { store4(p, v, n); }
};
// The same interface for 16-bit pixels: load expands and store truncates, so the blending between
// them is done at eight bits per channel.
struct dest_0565 {
  using T = uint16_t;
  static T *row(const image_t *d, int x, int y) { return mondrel_pixel::pixel_at<uint16_t>(d, x, y); }
  static v128 load(const T *p, int n) { return expand565_4(p, n); }
  static void store(T *p, v128 v, int n) { pack565_4(p, v, n); }
};

// The comparison turns equal bytes into 0xff and movemask collects one bit from each of the
// sixteen bytes, so 0xffff means that all of them matched.
inline bool all_zero(v128 v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero())) == 0xffff; }
// A partial group cannot pass this test, since load4 and load4_a8 leave its unused lanes at zero.
inline bool all_ones(v128 v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi32(-1))) == 0xffff; }

// A solid colour through an a8 mask: OVER(IN(c, m), d); groups of zero masks are skipped and full masks with
// an opaque colour store the colour.
template <typename D> void mmx_composite_over_n_8(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  // Zero colour and zero alpha leave the destination unchanged under OVER, so there is nothing to
  // draw.
  if (c == 0) return;
  // The colour is kept in three forms: packed for direct stores, unpacked for multiplying, and its
  // alpha spread over the lanes.
  const v128 cv = _mm_set1_epi32(static_cast<int>(c)), cl = unpack_lo(cv), ca = expand_alpha(cl);
  const bool opaque = (c >> 24) == 0xff;
  for (int32_t y = 0; y < height; ++y) {
    typename D::T *d = D::row(dest, dest_x, dest_y + y);
    const uint8_t *m = mondrel_pixel::pixel_at<uint8_t>(mask, mask_x, mask_y + y);
    four_at_a_time(width, [&](int i, int n) {
      v128 mv = load4_a8(m + i, n);
      // With no coverage the blend would return d itself, so both the load and the store can be
      // left out.
      if (all_zero(mv)) return;
      // Full coverage with an opaque colour replaces the destination, so it need not be read.
      if (opaque && n == 4 && all_ones(mv)) {
        D::store(d + i, cv, n);
        return;
      }
      v128 dv = D::load(d + i, n);
      // Colour and alpha are scaled by the same mask value. An opaque colour under mask 128
      // contributes 128/255 of itself, and the destination keeps 127/255.
      auto f = [&](v128 m, v128 d) { return over(mul(cl, m), mul(ca, m), d); };
      D::store(d + i, pack(f(unpack_lo(mv), unpack_lo(dv)), f(unpack_hi(mv), unpack_hi(dv))), n);
    });
  }
}

template <typename D> void mmx_composite_over_n_8888_ca(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  // As in the a8 case, a zero colour changes nothing whatever the mask holds.
  if (c == 0) return;
  const v128 cl = unpack_lo(_mm_set1_epi32(static_cast<int>(c))), ca = expand_alpha(cl);
  for (int32_t y = 0; y < height; ++y) {
    typename D::T *d = D::row(dest, dest_x, dest_y + y);
    const uint32_t *m = mondrel_pixel::pixel_at<uint32_t>(mask, mask_x, mask_y + y);
    four_at_a_time(width, [&](int i, int n) {
      v128 mv = load4(m + i, n);
      if (all_zero(mv)) return;
      v128 dv = D::load(d + i, n);
      // Each channel has its own coverage. With an opaque colour, a mask of red 255 and green 0
      // takes red from the colour and leaves green as the destination had it.
      auto f = [&](v128 m, v128 d) { return add_lanes(mul(cl, m), mul(d, negate(mul(m, ca)))); };
      D::store(d + i, pack(f(unpack_lo(mv), unpack_lo(dv)), f(unpack_hi(mv), unpack_hi(dv))), n);
    });
  }
}

// Source rows through an optional per-call factor: OVER(g(s), d) with g given per unpacked half.
template <typename D, typename G> void over_source_rows(image_t *src, image_t *dest, int32_t src_x, int32_t src_y,
                                                        int32_t dest_x, int32_t dest_y, int32_t width, int32_t height,
                                                        G g) {
  for (int32_t y = 0; y < height; ++y) {
    typename D::T *d = D::row(dest, dest_x, dest_y + y);
    const uint32_t *s = mondrel_pixel::pixel_at<uint32_t>(src, src_x, src_y + y);
    four_at_a_time(width, [&](int i, int n) {
      v128 sv = load4(s + i, n);
      // Skipping is right only if g maps a zero pixel to zero. The identity, the multiplication by
      // a constant and the pixbuf conversion all do; a g that forces alpha to 255 would not, and
      // must not be passed here.
      if (all_zero(sv)) return;
      v128 dv = D::load(d + i, n);
      auto f = [&](v128 s, v128 d) {
        // The alpha for OVER is taken after g has run, because g may have scaled it.
        v128 p = g(s);
        return over(p, expand_alpha(p), d);
      };
      D::store(d + i, pack(f(unpack_lo(sv), unpack_lo(dv)), f(unpack_hi(sv), unpack_hi(dv))), n);
    });
  }
}

template <typename D> void mmx_composite_over_8888(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  over_source_rows<D>(src, dest, src_x, src_y, dest_x, dest_y, width, height, [](v128 s) { return s; });
}

uint16_t solid_alpha(image_t *mask, image_t *dest) {
  // Only the top byte of the solid mask counts; it becomes a factor of 0 to 255.
  return static_cast<uint16_t>(_mondrel_image_get_solid(mask, dest->bits.format) >> 24);
}

void mmx_composite_over_8888_n_8888(MONDREL_ROUTINE_ARGS) {
  (void)mask_x, (void)mask_y;
  const v128 a = lanes(solid_alpha(mask, dest));
  // Colour and alpha are scaled together, so the source stays premultiplied.
  over_source_rows<dest_8888>(src, dest, src_x, src_y, dest_x, dest_y, width, height,
                              [a](v128 s) { return mul(s, a); });
}

void mmx_composite_over_x888_n_8888(MONDREL_ROUTINE_ARGS) {
  (void)mask_x, (void)mask_y;
  const v128 a = lanes(solid_alpha(mask, dest));
  // The arguments run from lane 7 down to lane 0, so the 0xff values sit in the alpha lanes of the
  // two pixels.
  const v128 opaque = _mm_set_epi16(0xff, 0, 0, 0, 0xff, 0, 0, 0);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *d = mondrel_pixel::pixel_at<uint32_t>(dest, dest_x, dest_y + y);
    const uint32_t *s = mondrel_pixel::pixel_at<uint32_t>(src, src_x, src_y + y);
    four_at_a_time(width, [&](int i, int n) {
      // There is no test for zero source pixels here: a zero x8r8g8b8 pixel is opaque black and
      // still has to darken the destination.
      v128 sv = load4(s + i, n), dv = load4(d + i, n);
      auto f = [&](v128 s, v128 d) {
        // The unused top byte may hold anything, so it is set to 255 before scaling; the alpha of
        // p then equals a.
        v128 p = mul(_mm_or_si128(s, opaque), a);
        return over(p, expand_alpha(p), d);
      };
      store4(d + i, pack(f(unpack_lo(sv), unpack_lo(dv)), f(unpack_hi(sv), unpack_hi(dv))), n);
    });
  }
}

// Pixels that carry their own alpha and are not premultiplied: red and blue exchanged, colour times alpha.
template <typename D> void mmx_composite_over_pixbuf(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  // Holds 255 in the alpha lanes and zero in the colour lanes.
  const v128 keep_alpha = _mm_set_epi16(0xff, 0, 0, 0, 0xff, 0, 0, 0);
  over_source_rows<D>(src, dest, src_x, src_y, dest_x, dest_y, width, height, [keep_alpha](v128 s) {
    // Lanes 0 and 2 change places while green and alpha stay where they are.
    v128 swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    // The colour lanes are multiplied by alpha, but the OR makes the alpha lane's own factor 255,
    // so alpha is not squared. A pixel with red 200 and alpha 128 becomes red 100 and alpha 128.
    return mul(swapped, _mm_or_si128(expand_alpha(s), keep_alpha));
  });
}

template <typename D> void mmx_composite_over_n(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)src_x, (void)src_y, (void)mask_x, (void)mask_y;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  // A transparent black source leaves the destination as it is.
  if (c == 0) return;
  const v128 cl = unpack_lo(_mm_set1_epi32(static_cast<int>(c))), ca = expand_alpha(cl);
  for (int32_t y = 0; y < height; ++y) {
    typename D::T *d = D::row(dest, dest_x, dest_y + y);
    four_at_a_time(width, [&](int i, int n) {
      v128 dv = D::load(d + i, n);
      // The source terms are the same for all pixels, so the loop computes just the destination
      // part of OVER.
      D::store(d + i, pack(over(cl, ca, unpack_lo(dv)), over(cl, ca, unpack_hi(dv))), n);
    });
  }
}

void mmx_composite_add_8888_8888(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *d = mondrel_pixel::pixel_at<uint32_t>(dest, dest_x, dest_y + y);
    const uint32_t *s = mondrel_pixel::pixel_at<uint32_t>(src, src_x, src_y + y);
    // Saturating addition works on packed bytes, so the pixels need no unpacking.
    four_at_a_time(width, [&](int i, int n) { store4(d + i, add(load4(s + i, n), load4(d + i, n)), n); });
  }
}

// a8 rows: sixteen bytes per step, the tail byte by byte with the same arithmetic.
template <typename F, typename G> void a8_rows(uint8_t *d, int width, F vec, G one) {
  // vec receives an index and sixteen destination bytes, one receives an index and a single byte.
  // The two must agree on the result, or pixels would change with their position in the row: a
  // width of 20 uses vec once and one four times.
  int i = 0;
  for (; i + 16 <= width; i += 16) {
    v128 dv = _mm_loadu_si128(reinterpret_cast<const v128 *>(d + i));
    _mm_storeu_si128(reinterpret_cast<v128 *>(d + i), vec(i, dv));
  }
  for (; i < width; ++i) d[i] = static_cast<uint8_t>(one(i, d[i]));
}

void mmx_composite_add_8000_8000(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *d = mondrel_pixel::pixel_at<uint8_t>(dest, dest_x, dest_y + y);
    const uint8_t *s = mondrel_pixel::pixel_at<uint8_t>(src, src_x, src_y + y);
    a8_rows(
        d, width, [&](int i, v128 dv) { return add(dv, _mm_loadu_si128(reinterpret_cast<const v128 *>(s + i))); },
        [&](int i, uint32_t dv) { return mondrel_pixel::sat8(dv, s[i]); });
  }
}

// d = f(d, x) on bytes with f built from the lane multiply, x from a second a8 row scaled by `scale`.
template <bool kAdd> void a8_by_a8(image_t *other, image_t *dest, int32_t ox, int32_t oy, int32_t dest_x,
                                   int32_t dest_y, int32_t width, int32_t height, uint16_t scale) {
  // A scale of 255 leaves the second row unchanged, because mul by 255 is exact.
  const v128 sv = lanes(scale);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *d = mondrel_pixel::pixel_at<uint8_t>(dest, dest_x, dest_y + y);
    const uint8_t *o = mondrel_pixel::pixel_at<uint8_t>(other, ox, oy + y);
    auto lane_op = [&](v128 dl, v128 ol) {
      // The scaling is rounded before the second operation, in the same order as the scalar tail
      // below, so the two give equal bytes. In the adding form, d = 200 with a row value and scale
      // of 128 gives 64 and then a clamped 255.
      v128 f = mul(ol, sv);
      return kAdd ? add_lanes(dl, f) : mul(dl, f);
    };
    a8_rows(
        d, width,
        [&](int i, v128 dv) {
          v128 ov = _mm_loadu_si128(reinterpret_cast<const v128 *>(o + i));
          return pack(lane_op(unpack_lo(dv), unpack_lo(ov)), lane_op(unpack_hi(dv), unpack_hi(ov)));
        },
        [&](int i, uint32_t dv) {
          uint32_t f = mondrel_pixel::mul8(o[i], scale);
          return kAdd ? mondrel_pixel::sat8(dv, f) : mondrel_pixel::mul8(dv, f);
        });
  }
}

void mmx_composite_add_n_8_8(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  if (c == 0) return;
  a8_by_a8<true>(mask, dest, mask_x, mask_y, dest_x, dest_y, width, height, static_cast<uint16_t>(c >> 24));
}

void mmx_composite_in_8_8(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  // IN without a mask is simply the destination times the source alpha, so the scale is the
  // neutral 255.
  a8_by_a8<false>(src, dest, src_x, src_y, dest_x, dest_y, width, height, 0xff);
}

void mmx_composite_in_n_8_8(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  // No early return for a zero colour: IN with alpha 0 has to clear the destination, and the
  // multiplication does that.
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  a8_by_a8<false>(mask, dest, mask_x, mask_y, dest_x, dest_y, width, height, static_cast<uint16_t>(c >> 24));
}

void mmx_composite_src_n_8_8888(MONDREL_ROUTINE_ARGS) {
  (void)src_x, (void)src_y;
  const uint32_t c = _mondrel_image_get_solid(src, dest->bits.format);
  // SRC replaces the destination, so a zero colour has to write zeros, where the OVER routines
  // simply return. The result of the fill can be ignored because the table pairs this routine with
  // 32-bit destinations, a depth the fill accepts.
  if (c == 0) {
    mondrel_fill_mmx(dest->bits.bits, dest->bits.rowstride, static_cast<int>(MONDREL_FORMAT_BPP(dest->bits.format)),
                     dest_x, dest_y, width, height, 0);
    return;
  }
  const v128 cl = unpack_lo(_mm_set1_epi32(static_cast<int>(c)));
  for (int32_t y = 0; y < height; ++y) {
    uint32_t *d = mondrel_pixel::pixel_at<uint32_t>(dest, dest_x, dest_y + y);
    const uint8_t *m = mondrel_pixel::pixel_at<uint8_t>(mask, mask_x, mask_y + y);
    four_at_a_time(width, [&](int i, int n) {
      v128 mv = load4_a8(m + i, n);
      // Zero mask values must be written as zero pixels, so no group is skipped, and the old
      // destination is never read.
      store4(d + i, pack(mul(cl, unpack_lo(mv)), mul(cl, unpack_hi(mv))), n);
    });
  }
}

void mmx_composite_copy_area(MONDREL_ROUTINE_ARGS) {
  (void)mask, (void)mask_x, (void)mask_y;
  // Serves SRC between matching layouts and OVER from x8 sources, which are opaque and so replace
  // the destination. The rows that use it pair equal depths of 16 or 32 bits, so the copy does not
  // refuse them.
  mondrel_blt_mmx(src->bits.bits, dest->bits.bits, src->bits.rowstride, dest->bits.rowstride,
                  static_cast<int>(MONDREL_FORMAT_BPP(src->bits.format)),
                  static_cast<int>(MONDREL_FORMAT_BPP(dest->bits.format)), src_x, src_y, dest_x, dest_y, width, height);
}

// Builds one entry from short names: operator, source, mask and destination format, then the
// routine.
#define ROW(OP, S, M, D, F) \
  { MONDREL_OP_##OP, MONDREL_##S, MONDREL_##M, MONDREL_##D, F }
// The rows for one routine keep the channel order the same in source, mask and destination; pixbuf
// is the exception, as its routine exchanges red and blue. The table is handed on without a
// length, so the MONDREL_OP_NONE entry must stay last.
const mondrel_fast_path_t mmx_fast_paths[] = {
    ROW(OVER, solid, a8, r5g6b5, mmx_composite_over_n_8<dest_0565>),
    ROW(OVER, solid, a8, b5g6r5, mmx_composite_over_n_8<dest_0565>),
    ROW(OVER, solid, a8, a8r8g8b8, mmx_composite_over_n_8<dest_8888>),
    ROW(OVER, solid, a8, x8r8g8b8, mmx_composite_over_n_8<dest_8888>),
    ROW(OVER, solid, a8, a8b8g8r8, mmx_composite_over_n_8<dest_8888>),
    ROW(OVER, solid, a8, x8b8g8r8, mmx_composite_over_n_8<dest_8888>),
    ROW(OVER, solid, a8r8g8b8_ca, a8r8g8b8, mmx_composite_over_n_8888_ca<dest_8888>),
    ROW(OVER, solid, a8r8g8b8_ca, x8r8g8b8, mmx_composite_over_n_8888_ca<dest_8888>),
    ROW(OVER, solid, a8r8g8b8_ca, r5g6b5, mmx_composite_over_n_8888_ca<dest_0565>),
    ROW(OVER, solid, a8b8g8r8_ca, a8b8g8r8, mmx_composite_over_n_8888_ca<dest_8888>),
    ROW(OVER, solid, a8b8g8r8_ca, x8b8g8r8, mmx_composite_over_n_8888_ca<dest_8888>),
    ROW(OVER, solid, a8b8g8r8_ca, b5g6r5, mmx_composite_over_n_8888_ca<dest_0565>),
    ROW(OVER, pixbuf, pixbuf, a8r8g8b8, mmx_composite_over_pixbuf<dest_8888>),
    ROW(OVER, pixbuf, pixbuf, x8r8g8b8, mmx_composite_over_pixbuf<dest_8888>),
    ROW(OVER, pixbuf, pixbuf, r5g6b5, mmx_composite_over_pixbuf<dest_0565>),
    ROW(OVER, rpixbuf, rpixbuf, a8b8g8r8, mmx_composite_over_pixbuf<dest_8888>),
    ROW(OVER, rpixbuf, rpixbuf, x8b8g8r8, mmx_composite_over_pixbuf<dest_8888>),
    ROW(OVER, rpixbuf, rpixbuf, b5g6r5, mmx_composite_over_pixbuf<dest_0565>),
    ROW(OVER, x8r8g8b8, solid, a8r8g8b8, mmx_composite_over_x888_n_8888),
    ROW(OVER, x8r8g8b8, solid, x8r8g8b8, mmx_composite_over_x888_n_8888),
    ROW(OVER, x8b8g8r8, solid, a8b8g8r8, mmx_composite_over_x888_n_8888),
    ROW(OVER, x8b8g8r8, solid, x8b8g8r8, mmx_composite_over_x888_n_8888),
    ROW(OVER, a8r8g8b8, solid, a8r8g8b8, mmx_composite_over_8888_n_8888),
    ROW(OVER, a8r8g8b8, solid, x8r8g8b8, mmx_composite_over_8888_n_8888),
    ROW(OVER, a8b8g8r8, solid, a8b8g8r8, mmx_composite_over_8888_n_8888),
    ROW(OVER, a8b8g8r8, solid, x8b8g8r8, mmx_composite_over_8888_n_8888),
    ROW(OVER, solid, null, a8r8g8b8, mmx_composite_over_n<dest_8888>),
    ROW(OVER, solid, null, x8r8g8b8, mmx_composite_over_n<dest_8888>),
    ROW(OVER, solid, null, r5g6b5, mmx_composite_over_n<dest_0565>),
    ROW(OVER, x8r8g8b8, null, x8r8g8b8, mmx_composite_copy_area),
    ROW(OVER, x8b8g8r8, null, x8b8g8r8, mmx_composite_copy_area),
    ROW(OVER, a8r8g8b8, null, a8r8g8b8, mmx_composite_over_8888<dest_8888>),
    ROW(OVER, a8r8g8b8, null, x8r8g8b8, mmx_composite_over_8888<dest_8888>),
    ROW(OVER, a8r8g8b8, null, r5g6b5, mmx_composite_over_8888<dest_0565>),
    ROW(OVER, a8b8g8r8, null, a8b8g8r8, mmx_composite_over_8888<dest_8888>),
    ROW(OVER, a8b8g8r8, null, x8b8g8r8, mmx_composite_over_8888<dest_8888>),
    ROW(OVER, a8b8g8r8, null, b5g6r5, mmx_composite_over_8888<dest_0565>),
    ROW(ADD, a8r8g8b8, null, a8r8g8b8, mmx_composite_add_8888_8888),
    ROW(ADD, a8b8g8r8, null, a8b8g8r8, mmx_composite_add_8888_8888),
    ROW(ADD, a8, null, a8, mmx_composite_add_8000_8000),
    ROW(ADD, solid, a8, a8, mmx_composite_add_n_8_8),
    ROW(SRC, solid, a8, a8r8g8b8, mmx_composite_src_n_8_8888),
    ROW(SRC, solid, a8, x8r8g8b8, mmx_composite_src_n_8_8888),
    ROW(SRC, solid, a8, a8b8g8r8, mmx_composite_src_n_8_8888),
    ROW(SRC, solid, a8, x8b8g8r8, mmx_composite_src_n_8_8888),
    ROW(SRC, a8r8g8b8, null, a8r8g8b8, mmx_composite_copy_area),
    ROW(SRC, a8b8g8r8, null, a8b8g8r8, mmx_composite_copy_area),
    ROW(SRC, a8r8g8b8, null, x8r8g8b8, mmx_composite_copy_area),
    ROW(SRC, a8b8g8r8, null, x8b8g8r8, mmx_composite_copy_area),
    ROW(SRC, x8r8g8b8, null, x8r8g8b8, mmx_composite_copy_area),
    ROW(SRC, x8b8g8r8, null, x8b8g8r8, mmx_composite_copy_area),
    ROW(SRC, r5g6b5, null, r5g6b5, mmx_composite_copy_area),
    ROW(SRC, b5g6r5, null, b5g6r5, mmx_composite_copy_area),
    ROW(IN, a8, null, a8, mmx_composite_in_8_8),
    ROW(IN, solid, a8, a8, mmx_composite_in_n_8_8),
    {MONDREL_OP_NONE, 0, 0, 0, nullptr},
};
#undef ROW

void mmx_composite(mondrel_implementation_t *imp, mondrel_op_t op, image_t *src, image_t *mask, image_t *dest,
                   int32_t src_x, int32_t src_y, int32_t mask_x, int32_t mask_y, int32_t dest_x, int32_t dest_y,
                   int32_t width, int32_t height) {
  // A true result means a table routine has drawn the rectangle. Otherwise the request goes to the
  // delegate with the same arguments.
  if (_mondrel_run_fast_path(mmx_fast_paths, imp, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y,
                             width, height))
    return;
  _mondrel_implementation_composite(imp->delegate, op, src, mask, dest, src_x, src_y, mask_x, mask_y, dest_x, dest_y,
                                    width, height);
}

mondrel_bool_t mmx_blt(mondrel_implementation_t *imp, uint32_t *src_bits, uint32_t *dst_bits, int src_stride,
                       int dst_stride, int src_bpp, int dst_bpp, int src_x, int src_y, int dst_x, int dst_y, int width,
                       int height) {
  // The copy refuses a depth before it writes anything, so the delegate starts from untouched
  // pixels.
  if (_mondrel_sse2_blt(src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x, src_y, dst_x, dst_y, width,
                        height))
    return true;
  return _mondrel_implementation_blt(imp->delegate, src_bits, dst_bits, src_stride, dst_stride, src_bpp, dst_bpp, src_x,
                                     src_y, dst_x, dst_y, width, height);
}

mondrel_bool_t mmx_fill(mondrel_implementation_t *imp, uint32_t *bits, int stride, int bpp, int x, int y, int width,
                        int height, uint32_t xor_value) {
  // As with the copy, a refused depth leaves the bits unchanged for the delegate.
  if (_mondrel_sse2_fill(bits, stride, bpp, x, y, width, height, xor_value)) return true;
  return _mondrel_implementation_fill(imp->delegate, bits, stride, bpp, x, y, width, height, xor_value);
}

// Bytes per main step of the fill and the copy: four 16-byte registers. It must remain a multiple
// of 16, because the inner loops advance by that much.
constexpr size_t kBlock = 64;

}  // namespace

// Makes the table reachable from outside the unnamed namespace.
const mondrel_fast_path_t *_mondrel_sse2_fast_paths() { return mmx_fast_paths; }

mondrel_bool_t _mondrel_sse2_fill(uint32_t *bits, int stride, int bpp, int x, int y, int width, int height,
                                  uint32_t xor_value) {
  uint32_t v;
  // Repeats the value until it fills 32 bits: at 8 bits 0x12 becomes 0x12121212, at 16 bits 0x1234
  // becomes 0x12341234. Higher bits of xor_value are dropped at those depths.
  switch (bpp) {
    case 8: v = (xor_value & 0xff) * 0x01010101u; break;
    case 16: v = (xor_value & 0xffff) * 0x00010001u; break;
    case 32: v = xor_value; break;
    default: return false;
  }
  // The stride counts 32-bit words. Widening before multiplying keeps large offsets out of int
  // arithmetic, and a negative stride moves upwards through memory.
  const ptrdiff_t row_bytes = ptrdiff_t{stride} * 4;
  uint8_t *row = reinterpret_cast<uint8_t *>(bits) + ptrdiff_t{y} * row_bytes + ptrdiff_t{x} * (bpp / 8);
  // The width must not be negative, since the conversion to size_t would turn it into an enormous
  // length.
  const size_t length = size_t(width) * size_t(bpp / 8);
  const v128 filler = _mm_set1_epi32(static_cast<int>(v));
  for (int r = 0; r < height; ++r, row += row_bytes) {
    uint8_t *p = row;
    size_t w = length;
    // Small stores up to an aligned address; the pattern repeats every 4 bytes from an aligned row start.
    if (w > 0 && (reinterpret_cast<uintptr_t>(p) & 1)) {
      *p++ = static_cast<uint8_t>(v);
      --w;
    }
    // Runs at most once for a row, as the address is even by now. Two bytes of v are the right
    // ones at either depth that can get here, 8 or 16 bits.
    while (w >= 2 && (reinterpret_cast<uintptr_t>(p) & 3)) {
      std::memcpy(p, &v, 2);
      p += 2;
      w -= 2;
    }
    // The address is aligned to 4 bytes but not necessarily to 16, so the stores are the unaligned
    // kind.
    for (; w >= kBlock; w -= kBlock, p += kBlock)
      for (size_t k = 0; k < kBlock; k += 16) _mm_storeu_si128(reinterpret_cast<v128 *>(p + k), filler);
    // The remainder is written in shrinking pieces: 71 bytes from an aligned start take one block,
    // then 4, 2 and 1.
    for (; w >= 4; w -= 4, p += 4) std::memcpy(p, &v, 4);
    for (; w >= 2; w -= 2, p += 2) std::memcpy(p, &v, 2);
    if (w) *p = static_cast<uint8_t>(v);
  }
  return true;
}

mondrel_bool_t _mondrel_sse2_blt(uint32_t *src_bits, uint32_t *dst_bits, int src_stride, int dst_stride, int src_bpp,
                                 int dst_bpp, int src_x, int src_y, int dst_x, int dst_y, int width, int height) {
  // Copies bits without conversion, so the depths must be equal. Other depths, 8 bits among them,
  // return false before any pixel is touched.
  if (src_bpp != dst_bpp || (src_bpp != 16 && src_bpp != 32)) return false;
  const ptrdiff_t bytes_per_pixel = src_bpp / 8;
  // Strides are in 32-bit words whatever the pixel depth, while the x offsets below count pixels.
  const ptrdiff_t src_row_bytes = ptrdiff_t{src_stride} * 4, dst_row_bytes = ptrdiff_t{dst_stride} * 4;
  const uint8_t *s = reinterpret_cast<const uint8_t *>(src_bits) + ptrdiff_t{src_y} * src_row_bytes +
                     ptrdiff_t{src_x} * bytes_per_pixel;
  uint8_t *d = reinterpret_cast<uint8_t *>(dst_bits) + ptrdiff_t{dst_y} * dst_row_bytes +
               ptrdiff_t{dst_x} * bytes_per_pixel;
  const size_t length = size_t(width) * size_t(bytes_per_pixel);
  for (int r = 0; r < height; ++r, s += src_row_bytes, d += dst_row_bytes) {
    const uint8_t *sp = s;
    uint8_t *dp = d;
    size_t w = length;
    // Whole blocks first; the memmove after the loop takes the remaining 0 to 63 bytes. Forty
    // 16-bit pixels are 80 bytes, so one block and then 16 bytes.
    for (; w >= kBlock; w -= kBlock, sp += kBlock, dp += kBlock)
      for (size_t k = 0; k < kBlock; k += 16)
        _mm_storeu_si128(reinterpret_cast<v128 *>(dp + k), _mm_loadu_si128(reinterpret_cast<const v128 *>(sp + k)));
    std::memmove(dp, sp, w);  // an image copied onto itself may overlap its own rows
  }
  return true;
}

mondrel_implementation_t *_mondrel_sse2_implementation_create() {
  // Starts from a complete implementation and replaces selected entries, so whatever is not set
  // below keeps its existing routine. A failed creation is passed on as null.
  mondrel_implementation_t *imp = _mondrel_implementation_create_over_fast_path();
  if (!imp) return nullptr;
  imp->composite = mmx_composite;
  imp->blt = mmx_blt;
  imp->fill = mmx_fill;
  // The position in the array decides the operator, so the order must follow the operator values
  // upwards from MONDREL_OP_OVER.
  static constexpr mondrel_combine_32_func_t kUnified[] = {
      mmx_combine_over_u, mmx_combine_over_reverse_u, mmx_combine_in_u,      mmx_combine_in_reverse_u,
      mmx_combine_out_u,  mmx_combine_out_reverse_u,  mmx_combine_atop_u,    mmx_combine_atop_reverse_u,
      mmx_combine_xor_u,  mmx_combine_add_u,          mmx_combine_saturate_u};
  // Ends at ADD: there is no component-alpha saturate here, so that slot keeps the routine it was
  // created with.
  static constexpr mondrel_combine_32_func_t kComponent[] = {
      mmx_combine_over_ca, mmx_combine_over_reverse_ca, mmx_combine_in_ca,   mmx_combine_in_reverse_ca,
      mmx_combine_out_ca,  mmx_combine_out_reverse_ca,  mmx_combine_atop_ca, mmx_combine_atop_reverse_ca,
      mmx_combine_xor_ca,  mmx_combine_add_ca};
  for (size_t i = 0; i < std::size(kUnified); ++i) imp->combine_32[MONDREL_OP_OVER + i] = kUnified[i];
  // Set by itself because the loop below begins at OVER. The unified SRC slot is not replaced.
  imp->combine_32_ca[MONDREL_OP_SRC] = mmx_combine_src_ca;
  for (size_t i = 0; i < std::size(kComponent); ++i) imp->combine_32_ca[MONDREL_OP_OVER + i] = kComponent[i];
  return imp;
}
