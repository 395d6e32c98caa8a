// Porter-Duff, component-alpha, disjoint, conjoint and blend-mode combiners, one definition instantiated for
// 32-bit pixels (8-bit channels) and 64-bit pixels (16-bit channels), and the set-up that installs them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "mondrel-implementation.h"

namespace {

// Fills, for each pixel width, two tables of row functions indexed by operator: one where the
// mask's alpha scales the whole source pixel, and one where each mask channel scales its own
// source channel. A row function folds the mask into the source, mixes the result with the
// destination pixel using the arithmetic in Ch, and writes it back in place. In the per-channel
// form the mask can also be turned into a separate source alpha for each channel, which then takes
// the place of the single alpha in the formulas. Disjoint and conjoint operators share one loop
// driven by a factor code, while the blend modes add a blend term to a common base. The functions
// keep no state between calls, so the set-up only has to run before the tables are used.
template <typename P> struct channel_bits;
template <> struct channel_bits<uint32_t> { static constexpr int n = 8; };
template <> struct channel_bits<uint64_t> { static constexpr int n = 16; };

// Channel arithmetic of one build: M full scale, H half, pairs of channels in the lanes of PAIR.
template <typename P> struct Ch {
  static constexpr int n = channel_bits<P>::n;
  // 255 for 8-bit channels, 65535 for 16-bit ones; this value stands for 1.0.
  static constexpr P M = (P{1} << n) - 1;
  static constexpr P H = P{1} << (n - 1);
  // Selects two alternate channels, with a channel's width of free bits above each for products
  // and carries: 0x00ff00ff in the 32-bit build.
  static constexpr P PAIR = M | (M << (2 * n));
  // Half a unit in both lanes, so that one addition rounds both products.
  static constexpr P ROUND = H | (H << (2 * n));
  static constexpr P ALL = ~P{0};
  // Turns a channel into a fraction from 0 to 1 for the floating-point modes.
  static constexpr double K = 1.0 / static_cast<double>(M);

  // Channel 0 is the lowest one, blue, and channel 3 is alpha.
  static P channel(P p, int c) { return (p >> (c * n)) & M; }
  static P alpha(P p) { return p >> (3 * n); }
  // The value has to fit one channel, or its upper bits would spill into the neighbours.
  static P replicate(P a) { return a | (a << n) | (a << (2 * n)) | (a << (3 * n)); }

  // Multiplies two fractions of M with rounding and no division; adding t >> n corrects for M
  // being one less than a power of two. 128 times 128 is 16384, t is 16512, and the result is 64.
  // Multiplying by M returns the other factor unchanged.
  static P mul(P a, P b) {
    P t = a * b + H;
    return (t + (t >> n)) >> n;
  }
  // The same rounded division by M, for a product or a sum of products already formed.
  static P rdiv(P x) { return ((x + H) + ((x + H) >> n)) >> n; }
  // Truncates, and b must not be 0; the callers compare first. div(100, 200) is 127 with 8-bit
  // channels.
  static P div(P a, P b) { return (a * M) / b; }
  static P satadd(P a, P b) { return std::min<P>(M, a + b); }

  // Multiplies two channels at once. A product plus its rounding half fits in twice the channel
  // width, so the lower lane cannot disturb the upper.
  static P pair_mul(P q, P a) {
    P t = q * a + ROUND;
    // The mask keeps the upper lane's bits from sliding into the lower lane during the correction.
    t = (t + ((t >> n) & PAIR)) >> n;
    return t & PAIR;
  }
  static P pair_add(P q1, P q2) {
    P t = q1 + q2;
    // A lane that overflowed has a 1 just above its channel; times M it becomes a channel of ones.
    // 200 + 100 is 0x12c, and OR with 0xff leaves 255.
    t |= ((t >> n) & PAIR) * M;
    return t & PAIR;
  }
  // p x a: every channel times one value.
  static P mul_a(P p, P a) { return pair_mul(p & PAIR, a) | (pair_mul((p >> n) & PAIR, a) << n); }
  // p + q: channel-wise saturated sum.
  static P add(P p, P q) { return pair_add(p & PAIR, q & PAIR) | (pair_add((p >> n) & PAIR, (q >> n) & PAIR) << n); }
  // p x q: channel by channel.
  static P mul_c(P p, P q) {
    P r = 0;
    // Both factors differ per channel, so the paired multiply by a single value cannot serve here.
    for (int c = 0; c < 4; ++c) r |= mul(channel(p, c), channel(q, c)) << (c * n);
    return r;
  }
  // p x a + q x b, each product rounded before the saturated sum.
  static P add_mul(P p, P a, P q, P b) { return add(mul_a(p, a), mul_a(q, b)); }
};

// The shape of a table entry. The mask may be null for the unified functions, while the
// component-alpha ones, apart from clear, index it without a test.
template <typename P>
using combiner_t = void (*)(mondrel_implementation_t *, mondrel_op_t, P *, const P *, const P *, int);

template <typename P> P combine_mask_u(const P *src, const P *mask, int i) {
  using C = Ch<P>;
  P s = src[i];
  if (!mask) return s;
  // Just the mask's alpha counts here; its colour channels are ignored.
  P m = C::alpha(mask[i]);
  // A full mask needs no case of its own, since multiplying by M changes nothing.
  return m ? C::mul_a(s, m) : 0;
}

// On return s holds source times mask, and m holds mask times source alpha, which acts as the
// source alpha of each channel. With source alpha 128, a mask channel of 128 becomes 64.
template <typename P> void combine_mask_ca(P *s, P *m) {
  using C = Ch<P>;
  if (*m == 0) {
    *s = 0;
    return;
  }
  // Read first, because the product below overwrites the source's alpha.
  P sa = C::alpha(*s);
  if (*m == C::ALL) {
    *m = C::replicate(sa);
    return;
  }
  *s = C::mul_c(*s, *m);
  *m = C::mul_a(*m, sa);
}

// For operators whose formula needs the masked source but no alpha per channel.
template <typename P> void combine_mask_value_ca(P *s, const P *m) {
  using C = Ch<P>;
  if (*m == 0) *s = 0;
  else if (*m != C::ALL) *s = C::mul_c(*s, *m);
}

// The other half: for operators where the source contributes nothing but its alpha. The source
// pixel is left alone.
template <typename P> void combine_mask_alpha_ca(const P *s, P *m) {
  using C = Ch<P>;
  P sa = C::alpha(*s);
  // A zero mask stays zero, and an opaque source leaves the mask as it is, so both are already the
  // answer.
  if (*m == 0 || sa == C::M) return;
  *m = *m == C::ALL ? C::replicate(sa) : C::mul_a(*m, sa);
}

// ---- Porter-Duff, unified ----

template <typename P>
void combine_clear(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *, const P *, int width) {
  std::fill(dest, dest + width, P{0});
}

template <typename P>
void combine_src_u(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  if (!mask) {
    std::copy(src, src + width, dest);
    return;
  }
  for (int i = 0; i < width; ++i) dest[i] = combine_mask_u(src, mask, i);
}

// A unified combiner from a per-pixel rule f(s, d) applied after the mask step.
template <typename P, P (*F)(P, P)>
void unified(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  // The rule is a template argument, so it can be inlined into the loop. The destination is read
  // before it is overwritten.
  for (int i = 0; i < width; ++i) dest[i] = F(combine_mask_u(src, mask, i), dest[i]);
}

// The source plus whatever the source lets through. With source alpha 128 an opaque destination
// keeps 127, and the sum is 255 again.
template <typename P> P over_u(P s, P d) { return Ch<P>::add(Ch<P>::mul_a(d, Ch<P>::M - Ch<P>::alpha(s)), s); }
template <typename P> P over_reverse_u(P s, P d) { return Ch<P>::add(d, Ch<P>::mul_a(s, Ch<P>::M - Ch<P>::alpha(d))); }
template <typename P> P in_u(P s, P d) { return Ch<P>::mul_a(s, Ch<P>::alpha(d)); }
template <typename P> P in_reverse_u(P s, P d) { return Ch<P>::mul_a(d, Ch<P>::alpha(s)); }
template <typename P> P out_u(P s, P d) { return Ch<P>::mul_a(s, Ch<P>::M - Ch<P>::alpha(d)); }
template <typename P> P out_reverse_u(P s, P d) { return Ch<P>::mul_a(d, Ch<P>::M - Ch<P>::alpha(s)); }
template <typename P> P atop_u(P s, P d) {
  using C = Ch<P>;
  // The two factors make the resulting alpha that of the destination, apart from rounding.
  return C::add_mul(s, C::alpha(d), d, C::M - C::alpha(s));
}
template <typename P> P atop_reverse_u(P s, P d) {
  using C = Ch<P>;
  return C::add_mul(s, C::M - C::alpha(d), d, C::alpha(s));
}
template <typename P> P xor_u(P s, P d) {
  using C = Ch<P>;
  // Each side is kept where the other is absent, so two opaque pixels give 0.
  return C::add_mul(s, C::M - C::alpha(d), d, C::M - C::alpha(s));
}
template <typename P> P add_u(P s, P d) { return Ch<P>::add(s, d); }
template <typename P> P saturate_u(P s, P d) {
  using C = Ch<P>;
  P sa = C::alpha(s), room = C::M - C::alpha(d);
  // Shrinks the source to the coverage still free. Source alpha 200 over destination alpha 155
  // leaves room for 100, the factor is 127, the scaled alpha is 100 and the sum is 255. As sa
  // exceeds room, it cannot be 0 in the division.
  if (sa > room) s = C::mul_a(s, C::div(room, sa));
  return C::add(d, s);
}

// ---- Porter-Duff, component alpha ----

template <typename P>
void combine_clear_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *, const P *, int width) {
  std::fill(dest, dest + width, P{0});
}

template <typename P>
void combine_src_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  for (int i = 0; i < width; ++i) {
    P s = src[i];
    // Works on the local copy, since the source row is const.
    combine_mask_value_ca(&s, &mask[i]);
    dest[i] = s;
  }
}

template <typename P>
void combine_over_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P s = src[i], m = mask[i];
    combine_mask_ca(&s, &m);
    // Where all channels are fully covered nothing of the destination remains. Otherwise ~m is M
    // minus the value in each channel, which is the share of the destination that shows.
    dest[i] = m == C::ALL ? s : C::add(C::mul_c(dest[i], ~m), s);
  }
}

template <typename P> void combine_over_reverse_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src,
                                                   const P *mask, int width) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P d = dest[i], da = C::alpha(d);
    // Behind an opaque destination the source is hidden, so the pixel stays as it is.
    if (da == C::M) continue;
    dest[i] = C::add(d, C::mul_a(C::mul_c(src[i], mask[i]), C::M - da));
  }
}

template <typename P>
void combine_in_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P da = C::alpha(dest[i]);
    // With no destination alpha the result is 0 whatever the source holds.
    if (da == 0) {
      dest[i] = 0;
      continue;
    }
    P s = src[i];
    combine_mask_value_ca(&s, &mask[i]);
    dest[i] = da == C::M ? s : C::mul_a(s, da);
  }
}

template <typename P>
void combine_in_reverse_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P m = mask[i];
    combine_mask_alpha_ca(&src[i], &m);
    // Full alpha in all channels multiplies the destination by 1.0, so the write can be skipped.
    if (m == C::ALL) continue;
    dest[i] = m == 0 ? 0 : C::mul_c(dest[i], m);
  }
}

template <typename P>
void combine_out_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P da = C::alpha(dest[i]);
    // The opposite of the IN case: an opaque destination leaves no room for the source.
    if (da == C::M) {
      dest[i] = 0;
      continue;
    }
    P s = src[i];
    combine_mask_value_ca(&s, &mask[i]);
    dest[i] = da == 0 ? s : C::mul_a(s, C::M - da);
  }
}

template <typename P>
void combine_out_reverse_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P m = mask[i];
    combine_mask_alpha_ca(&src[i], &m);
    // Nothing covers the destination, so it is kept unchanged.
    if (m == 0) continue;
    dest[i] = m == C::ALL ? 0 : C::mul_c(dest[i], ~m);
  }
}

// A component-alpha combiner from f(s, m, d) after combine_mask_ca.
template <typename P, P (*F)(P, P, P)>
void masked_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  for (int i = 0; i < width; ++i) {
    P s = src[i], m = mask[i];
    // Makes s the masked source and m the alpha per channel before the rule sees them. Both are
    // copies, so the input rows stay intact.
    combine_mask_ca(&s, &m);
    dest[i] = F(s, m, dest[i]);
  }
}

template <typename P> P atop_ca(P s, P m, P d) {
  using C = Ch<P>;
  // Compared with atop_u, the destination's factor comes from the inverted mask, channel by
  // channel; the source's factor is still the single destination alpha.
  return C::add(C::mul_c(d, ~m), C::mul_a(s, C::alpha(d)));
}
template <typename P> P atop_reverse_ca(P s, P m, P d) {
  using C = Ch<P>;
  return C::add(C::mul_c(d, m), C::mul_a(s, C::M - C::alpha(d)));
}
template <typename P> P xor_ca(P s, P m, P d) {
  using C = Ch<P>;
  return C::add(C::mul_c(d, ~m), C::mul_a(s, C::M - C::alpha(d)));
}
template <typename P> P saturate_ca(P s, P m, P d) {
  using C = Ch<P>;
  P room = C::M - C::alpha(d), r = 0;
  for (int c = 0; c < 4; ++c) {
    P mc = C::channel(m, c), sc = C::channel(s, c), dc = C::channel(d, c);
    // The room is tested against each channel's own alpha. With room 100 and mc 200 the factor is
    // 25600 / 200 = 128, and a channel of 200 becomes 100. Since mc exceeds room it is not 0, and
    // the factor stays within a channel.
    if (mc > room) sc = C::mul(sc, (room << C::n) / mc);
    r |= C::satadd(dc, sc) << (c * C::n);
  }
  return r;
}

template <typename P>
void combine_add_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  for (int i = 0; i < width; ++i) {
    P s = src[i];
    combine_mask_value_ca(&s, &mask[i]);
    dest[i] = Ch<P>::add(dest[i], s);
  }
}

// ---- disjoint and conjoint ----

enum : unsigned {
  // A code is a set of bits: the low two choose the source's factor and the next two the
  // destination's. Both bits of a pair together mean the full pixel, so COMBINE_SRC is OUT plus
  // IN. Code 6 is source IN with destination OUT.
  COMBINE_SRC_OUT = 1,
  COMBINE_SRC_IN = 2,
  COMBINE_SRC = 3,
  COMBINE_DST_OUT = 4,
  COMBINE_DST_IN = 8,
  COMBINE_DST = 12
};

// The share of a pixel with alpha a that fits outside coverage b when the two overlap as little as
// possible: min(1, (1 - b) / a). For a 200 and b 155, 100 is free and the result is 127. When a is
// 0 the comparison holds, so nothing is divided by 0.
template <typename P> P disjoint_out_fraction(P a, P b) {
  using C = Ch<P>;
  P nb = C::M - b;
  return nb >= a ? C::M : C::div(nb, a);
}
// What is left of 1.0 after the outside share: 128 for a 200 and b 155.
template <typename P> P disjoint_in_fraction(P a, P b) {
  using C = Ch<P>;
  P nb = C::M - b;
  return nb >= a ? 0 : C::M - C::div(nb, a);
}
// Here the coverages overlap as much as possible, so the outside share is max(0, 1 - b / a). For a
// 200 and b 50 it is 255 - 63 = 192. An a of 0 takes the first branch.
template <typename P> P conjoint_out_fraction(P a, P b) {
  using C = Ch<P>;
  return b >= a ? 0 : C::M - C::div(b, a);
}
// The inside share, min(1, b / a), which is 63 for a 200 and b 50.
template <typename P> P conjoint_in_fraction(P a, P b) {
  using C = Ch<P>;
  return b >= a ? C::M : C::div(b, a);
}

// kDisjoint is fixed at compile time, so one switch serves both families without a test per pixel.
template <typename P, bool kDisjoint> P fraction_a(unsigned code, P sa, P da) {
  switch (code & COMBINE_SRC) {
    case 0: return 0;
    case COMBINE_SRC_OUT: return kDisjoint ? disjoint_out_fraction(sa, da) : conjoint_out_fraction(sa, da);
    case COMBINE_SRC_IN: return kDisjoint ? disjoint_in_fraction(sa, da) : conjoint_in_fraction(sa, da);
    default: return Ch<P>::M;
  }
}
// The same fractions seen from the destination, which is why the two alphas change places in the
// calls.
template <typename P, bool kDisjoint> P fraction_b(unsigned code, P sa, P da) {
  switch (code & COMBINE_DST) {
    case 0: return 0;
    case COMBINE_DST_OUT: return kDisjoint ? disjoint_out_fraction(da, sa) : conjoint_out_fraction(da, sa);
    case COMBINE_DST_IN: return kDisjoint ? disjoint_in_fraction(da, sa) : conjoint_in_fraction(da, sa);
    default: return Ch<P>::M;
  }
}

template <typename P, bool kDisjoint>
void combine_general_u(P *dest, const P *src, const P *mask, int width, unsigned code) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P s = combine_mask_u(src, mask, i), d = dest[i];
    P sa = C::alpha(s), da = C::alpha(d);
    // Both factors come from the alphas saved above, before dest is overwritten.
    dest[i] = C::add_mul(s, fraction_a<P, kDisjoint>(code, sa, da), d, fraction_b<P, kDisjoint>(code, sa, da));
  }
}

template <typename P, bool kDisjoint>
void combine_general_ca(P *dest, const P *src, const P *mask, int width, unsigned code) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P s = src[i], m = mask[i], d = dest[i], da = C::alpha(d), r = 0;
    combine_mask_ca(&s, &m);
    for (int c = 0; c < 4; ++c) {
      P mc = C::channel(m, c);
      // The source's alpha differs per channel, so the fractions are worked out anew for each; the
      // destination's alpha is shared.
      P fa = fraction_a<P, kDisjoint>(code, mc, da), fb = fraction_b<P, kDisjoint>(code, mc, da);
      r |= C::satadd(C::mul(C::channel(s, c), fa), C::mul(C::channel(d, c), fb)) << (c * C::n);
    }
    dest[i] = r;
  }
}

// This wrapper and the three after it fix kDisjoint, so with_code can take a function with the
// family already settled.
template <typename P> void combine_disjoint_general_u(P *d, const P *s, const P *m, int w, unsigned code) {
  combine_general_u<P, true>(d, s, m, w, code);
}
template <typename P> void combine_conjoint_general_u(P *d, const P *s, const P *m, int w, unsigned code) {
  combine_general_u<P, false>(d, s, m, w, code);
}
template <typename P> void combine_disjoint_general_ca(P *d, const P *s, const P *m, int w, unsigned code) {
  combine_general_ca<P, true>(d, s, m, w, code);
}
template <typename P> void combine_conjoint_general_ca(P *d, const P *s, const P *m, int w, unsigned code) {
  combine_general_ca<P, false>(d, s, m, w, code);
}

// Turns a general loop that takes a code argument into a function of the table's shape by fixing
// the code at compile time.
template <typename P, void (*G)(P *, const P *, const P *, int, unsigned), unsigned kCode>
void with_code(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  G(dest, src, mask, width, kCode);
}

template <typename P> void combine_disjoint_over_u(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src,
                                                   const P *mask, int width) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P s = combine_mask_u(src, mask, i), sa = C::alpha(s);
    // A transparent source adds nothing and leaves the full destination.
    if (sa == 0) continue;
    if (sa == C::M) {
      dest[i] = s;
      continue;
    }
    P d = dest[i];
    // The destination shrinks only when the two alphas together exceed full. With destination
    // alpha 200 and source alpha 155 the fraction is 127, 200 becomes 100, and the sum is 255.
    dest[i] = C::add(C::mul_a(d, disjoint_out_fraction(C::alpha(d), sa)), s);
  }
}

// ---- separable blend modes ----

// A double scaled back to an integer channel product; values a non-premultiplied input may push out of
// range are clamped rather than converted undefinedly.
template <typename P> P to_unsigned(double v) {
  // Written as a negated test so that a NaN also gives 0.
  if (!(v > 0)) return 0;
  // For 64 bits the largest value rounds up to 2 to the 64th as a double, so the test has to be >=
  // to keep the cast in range.
  if (v >= static_cast<double>(std::numeric_limits<P>::max())) return std::numeric_limits<P>::max();
  return static_cast<P>(v);
}

// This and the following integer modes return the term for the area both pixels cover. Inputs are
// already multiplied by alpha, so products are in units of M squared until rdiv. Two opaque
// channels of 128 give 48896, which is 192.
template <typename P> P blend_screen(P dc, P da, P sc, P sa) { return Ch<P>::rdiv(sc * da + dc * sa - sc * dc); }
template <typename P> P blend_overlay(P dc, P da, P sc, P sa) {
  // The destination decides: its darker half is multiplied, its lighter half screened. Doubling dc
  // avoids halving da in integers.
  if (2 * dc < da) return Ch<P>::rdiv(2 * sc * dc);
  return Ch<P>::rdiv(sa * da - 2 * (da - dc) * (sa - sc));
}
// Each colour is multiplied by the other pixel's alpha, which puts both on the same scale before
// comparing.
template <typename P> P blend_darken(P dc, P da, P sc, P sa) { return Ch<P>::rdiv(std::min(sc * da, dc * sa)); }
template <typename P> P blend_lighten(P dc, P da, P sc, P sa) { return Ch<P>::rdiv(std::max(sc * da, dc * sa)); }
template <typename P> P blend_color_dodge(P dc, P da, P sc, P sa) {
  // Also keeps the division below away from 0 and from an unsigned difference below zero.
  if (sc >= sa) return dc == 0 ? 0 : Ch<P>::rdiv(sa * da);
  // For dc 100, sc 128 and opaque alphas the quotient is 25500 / 127 = 200; min caps it at the
  // destination's alpha.
  P r = dc * sa / (sa - sc);
  return Ch<P>::rdiv(sa * std::min(r, da));
}
template <typename P> P blend_color_burn(P dc, P da, P sc, P sa) {
  // Takes the limit of the formula for sc 0, where the division below is impossible.
  if (sc == 0) return dc < da ? 0 : Ch<P>::rdiv(sa * da);
  P r = (da - dc) * sa / sc;
  // Taking the maximum first keeps the unsigned difference from going below zero. With dc 200, sc
  // 128 and opaque alphas r is 109 and the result is 146.
  return Ch<P>::rdiv(sa * (std::max(r, da) - r));
}
template <typename P> P blend_hard_light(P dc, P da, P sc, P sa) {
  // The overlay formula with the source making the choice between multiply and screen.
  if (2 * sc < sa) return Ch<P>::rdiv(2 * sc * dc);
  return Ch<P>::rdiv(sa * da - 2 * (da - dc) * (sa - sc));
}
template <typename P> P blend_soft_light(P dc_, P da_, P sc_, P sa_) {
  constexpr double k = Ch<P>::K;
  double dc = dc_ * k, da = da_ * k, sc = sc_ * k, sa = sa_ * k, r;
  if (2 * sc < sa) {
    // A destination alpha of 0 would divide by zero, so the term with the quotient is left out.
    r = da == 0 ? dc * sa : dc * sa - ((da - dc) * dc) * (sa - 2 * sc) / da;
  } else if (da == 0) {
    r = 0;
  } else if (4 * dc <= da) {
    // The curve for a colour up to a quarter of its alpha. At exactly a quarter q is 1, and the
    // square root branch also yields dc, so the two pieces meet without a step.
    double q = ((16 * dc / da - 12) * dc) / da + 3;
    r = dc * sa + ((2 * sc - sa) * dc) * q;
  } else {
    r = dc * sa + (std::sqrt(dc * da) - dc) * (2 * sc - sa);
  }
  // r is a fraction from 0 to 1 for valid input, so one factor of M is enough; adding 0.5 rounds.
  return to_unsigned<P>(r * static_cast<double>(Ch<P>::M) + 0.5);
}
template <typename P> P blend_difference(P dc, P da, P sc, P sa) {
  P scda = sc * da, dcsa = dc * sa;
  // Unsigned values, so the smaller product has to be taken from the larger.
  return scda < dcsa ? Ch<P>::rdiv(dcsa - scda) : Ch<P>::rdiv(scda - dcsa);
}
// Like screen with the shared product taken off twice, so two full opaque channels give 0.
template <typename P> P blend_exclusion(P dc, P da, P sc, P sa) { return Ch<P>::rdiv(sc * da + dc * sa - 2 * sc * dc); }

template <typename P> P pack_channels(const P (&ch)[4]) {
  // Joins by OR, so each entry must fit one channel.
  return ch[0] | (ch[1] << Ch<P>::n) | (ch[2] << (2 * Ch<P>::n)) | (ch[3] << (3 * Ch<P>::n));
}

// The packed base plus the alpha term and the three colour terms, added as whole words.
template <typename P, P (*B)(P, P, P, P)> P blend_pixel(P s, P d, P m, bool ca) {
  using C = Ch<P>;
  P sa = C::alpha(s), da = C::alpha(d), ida = C::M - da;
  P base[4];
  for (int c = 0; c < 4; ++c) {
    // The source's alpha for this channel: taken from the prepared mask in the component case,
    // otherwise the single one.
    P cov = ca ? C::channel(m, c) : sa;
    // The areas just one of the two pixels covers, where no blending takes place.
    base[c] = C::satadd(C::mul(C::channel(d, c), C::M - cov), C::mul(C::channel(s, c), ida));
  }
  // The shared area adds sa times da to alpha. With both alphas 128 the base is 64 + 64, this adds
  // 64, and 192 results.
  P r = pack_channels(base) + (C::rdiv((ca ? C::alpha(m) : sa) * da) << (3 * C::n));
  for (int c = 0; c < 3; ++c) {
    P cov = ca ? C::channel(m, c) : sa;
    r += B(C::channel(d, c), da, C::channel(s, c), cov) << (c * C::n);
  }
  return r;
}

template <typename P, P (*B)(P, P, P, P)>
void blend_u(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  // The mask is already in the source here, so the 0 stands in an argument that is not read when
  // ca is false.
  for (int i = 0; i < width; ++i) dest[i] = blend_pixel<P, B>(combine_mask_u(src, mask, i), dest[i], 0, false);
}
template <typename P, P (*B)(P, P, P, P)>
void blend_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  for (int i = 0; i < width; ++i) {
    P s = src[i], m = mask[i];
    combine_mask_ca(&s, &m);
    dest[i] = blend_pixel<P, B>(s, dest[i], m, true);
  }
}

// Adds the product of the two colours to both uncovered shares. For channel 3 the colours are the
// alphas, so the same line gives the right alpha and no separate term is needed.
template <typename P> P multiply_pixel(P s, P d, P m, bool ca) {
  using C = Ch<P>;
  P ida = C::M - C::alpha(d), sa = C::alpha(s);
  P r[4];
  for (int c = 0; c < 4; ++c) {
    P sc = C::channel(s, c), dc = C::channel(d, c), cov = ca ? C::channel(m, c) : sa;
    r[c] = C::satadd(C::satadd(C::mul(sc, ida), C::mul(dc, C::M - cov)), C::mul(dc, sc));
  }
  return pack_channels(r);
}
template <typename P>
void combine_multiply_u(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  for (int i = 0; i < width; ++i) dest[i] = multiply_pixel(combine_mask_u(src, mask, i), dest[i], P{0}, false);
}
template <typename P>
void combine_multiply_ca(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  for (int i = 0; i < width; ++i) {
    P s = src[i], m = mask[i];
    combine_mask_ca(&s, &m);
    dest[i] = multiply_pixel(s, dest[i], m, true);
  }
}

// ---- non-separable blend modes ----

template <typename P> struct triple {
  // The reverse of the pixel's channel numbering, where blue is 0.
  P c[3];  // red, green, blue
};

// The weights total 100, so equal channels give that same value back; the division truncates.
template <typename P> P lum(const triple<P> &t) { return (30 * t.c[0] + 59 * t.c[1] + 11 * t.c[2]) / 100; }
template <typename P> P sat(const triple<P> &t) {
  return std::max({t.c[0], t.c[1], t.c[2]}) - std::min({t.c[0], t.c[1], t.c[2]});
}

// Stretches the colour so that its lowest channel is 0 and its highest is s, with the middle one
// in proportion.
template <typename P> void set_sat(triple<P> *dest, const triple<P> *src, P s) {
  // Copied first because the callers pass the same triple as dest and src.
  const P r = src->c[0], g = src->c[1], b = src->c[2];
  int mx, md, mn;
  // Sorts the channel indices into mx, md and mn. Ties fall to either branch without harm, as
  // equal values are interchangeable.
  if (r > g) {
    if (r > b) {
      mx = 0;
      if (g > b) {
        md = 1;
        mn = 2;
      } else {
        md = 2;
        mn = 1;
      }
    } else {
      mx = 2;
      md = 0;
      mn = 1;
    }
  } else if (r > b) {
    mx = 1;
    md = 0;
    mn = 2;
  } else {
    mn = 0;
    if (g > b) {
      mx = 1;
      md = 2;
    } else {
      mx = 2;
      md = 1;
    }
  }
  P vmax = src->c[mx], vmid = src->c[md], vmin = src->c[mn];
  if (vmax > vmin) {
    // For 200, 100, 50 and s 90 the middle is 50 * 90 / 150 = 30, giving 90, 30, 0. Both factors
    // are at most M squared, so the product still fits in P.
    dest->c[md] = (vmid - vmin) * s / (vmax - vmin);
    dest->c[mx] = s;
    dest->c[mn] = 0;
  } else {
    // Equal channels have no hue to stretch, and the divisor would be 0.
    dest->c[0] = dest->c[1] = dest->c[2] = 0;
  }
}

// Shifts all channels by one amount to reach luminosity l, then pulls them back between 0 and a.
// Inputs and output are products in units of M squared; scaled by K they run from 0 to M in
// between.
template <typename P> void set_lum(triple<P> *dest, const triple<P> *src, P a, P l) {
  constexpr double k = Ch<P>::K;
  double A = a * k, L = l * k, t[3];
  for (int i = 0; i < 3; ++i) t[i] = src->c[i] * k;
  // The sum is divided by -100, so d is the wanted luminosity minus the present one.
  double d = ((30 * t[0] + 59 * t[1]) + 11 * t[2]) / (-100) + L;
  for (double &v : t) v += d;
  double l2 = ((30 * t[0] + 59 * t[1]) + 11 * t[2]) / 100;
  double mn = std::min({t[0], t[1], t[2]}), mx = std::max({t[0], t[1], t[2]});
  bool failed = false;
  if (mn < 0) {
    // A zero spread would divide by zero; the result is then black.
    if (l2 - mn == 0) failed = true;
    else
      for (double &v : t) v = ((v - l2) * l2) / (l2 - mn) + l2;
  }
  if (!failed && mx > A) {
    if (mx - l2 == 0) failed = true;
    else
      for (double &v : t) v = ((v - l2) * (A - l2)) / (mx - l2) + l2;
  }
  for (int i = 0; i < 3; ++i) dest->c[i] = failed ? 0 : to_unsigned<P>(t[i] * static_cast<double>(Ch<P>::M) + 0.5);
}

// Names what the source supplies. Hue and color start from the source's colour, the other two from
// the destination's.
enum class hsl_mode { hue, saturation, color, luminosity };

template <typename P, hsl_mode kMode>
void combine_hsl(mondrel_implementation_t *, mondrel_op_t, P *dest, const P *src, const P *mask, int width) {
  using C = Ch<P>;
  for (int i = 0; i < width; ++i) {
    P s = combine_mask_u(src, mask, i), d = dest[i];
    P sa = C::alpha(s), da = C::alpha(d), isa = C::M - sa, ida = C::M - da;
    triple<P> sc = {{C::channel(s, 2), C::channel(s, 1), C::channel(s, 0)}};
    triple<P> dc = {{C::channel(d, 2), C::channel(d, 1), C::channel(d, 0)}};
    triple<P> c;
    const triple<P> &from = (kMode == hsl_mode::hue || kMode == hsl_mode::color) ? sc : dc;
    // The other pixel's alpha, so that colour, saturation and luminosity all carry the factor sa
    // times da when they meet.
    const P scale = (kMode == hsl_mode::hue || kMode == hsl_mode::color) ? da : sa;
    for (int j = 0; j < 3; ++j) c.c[j] = from.c[j] * scale;
    // Hue borrows the destination's saturation; color skips this step and keeps the source's own.
    if (kMode == hsl_mode::hue) set_sat(&c, &c, sat(dc) * sa);
    if (kMode == hsl_mode::saturation) set_sat(&c, &c, sat(sc) * da);
    // Comes last, because changing the saturation also changes the luminosity. The product of the
    // alphas is the largest value a channel may have.
    set_lum(&c, &c, sa * da, kMode == hsl_mode::luminosity ? lum(sc) * da : lum(dc) * sa);
    P base[4];
    for (int ch = 0; ch < 4; ++ch) base[ch] = C::satadd(C::mul(C::channel(d, ch), isa), C::mul(C::channel(s, ch), ida));
    // rdiv returns the products to channel size, and red, first in the triple, goes to channel 2.
    dest[i] = pack_channels(base) + (C::rdiv(sa * da) << (3 * C::n)) + (C::rdiv(c.c[0]) << (2 * C::n)) +
              (C::rdiv(c.c[1]) << C::n) + C::rdiv(c.c[2]);
  }
}

// Both tables are indexed by operator and must have room for the highest one assigned here.
// Entries not named are left as they were.
template <typename P> void setup(combiner_t<P> *u, combiner_t<P> *ca) {
  u[MONDREL_OP_CLEAR] = combine_clear<P>;
  u[MONDREL_OP_SRC] = combine_src_u<P>;
  u[MONDREL_OP_OVER] = unified<P, over_u<P>>;
  u[MONDREL_OP_OVER_REVERSE] = unified<P, over_reverse_u<P>>;
  u[MONDREL_OP_IN] = unified<P, in_u<P>>;
  u[MONDREL_OP_IN_REVERSE] = unified<P, in_reverse_u<P>>;
  u[MONDREL_OP_OUT] = unified<P, out_u<P>>;
  u[MONDREL_OP_OUT_REVERSE] = unified<P, out_reverse_u<P>>;
  u[MONDREL_OP_ATOP] = unified<P, atop_u<P>>;
  u[MONDREL_OP_ATOP_REVERSE] = unified<P, atop_reverse_u<P>>;
  u[MONDREL_OP_XOR] = unified<P, xor_u<P>>;
  u[MONDREL_OP_ADD] = unified<P, add_u<P>>;
  u[MONDREL_OP_SATURATE] = unified<P, saturate_u<P>>;

  ca[MONDREL_OP_CLEAR] = combine_clear_ca<P>;
  ca[MONDREL_OP_SRC] = combine_src_ca<P>;
  ca[MONDREL_OP_OVER] = combine_over_ca<P>;
  ca[MONDREL_OP_OVER_REVERSE] = combine_over_reverse_ca<P>;
  ca[MONDREL_OP_IN] = combine_in_ca<P>;
  ca[MONDREL_OP_IN_REVERSE] = combine_in_reverse_ca<P>;
  ca[MONDREL_OP_OUT] = combine_out_ca<P>;
  ca[MONDREL_OP_OUT_REVERSE] = combine_out_reverse_ca<P>;
  ca[MONDREL_OP_ATOP] = masked_ca<P, atop_ca<P>>;
  ca[MONDREL_OP_ATOP_REVERSE] = masked_ca<P, atop_reverse_ca<P>>;
  ca[MONDREL_OP_XOR] = masked_ca<P, xor_ca<P>>;
  ca[MONDREL_OP_ADD] = combine_add_ca<P>;
  ca[MONDREL_OP_SATURATE] = masked_ca<P, saturate_ca<P>>;

  // Relies on SRC directly following CLEAR in both families; neither depends on how the coverages
  // overlap.
  for (int family : {MONDREL_OP_DISJOINT_CLEAR, MONDREL_OP_CONJOINT_CLEAR}) {
    u[family] = combine_clear<P>;
    ca[family] = combine_clear_ca<P>;
    u[family + 1] = combine_src_u<P>;
    ca[family + 1] = combine_src_ca<P>;
  }
  // The unified form has its own loop with shortcuts. The component form uses code 7, the full
  // source plus the destination's outside share.
  u[MONDREL_OP_DISJOINT_OVER] = combine_disjoint_over_u<P>;
  ca[MONDREL_OP_DISJOINT_OVER] = with_code<P, combine_disjoint_general_ca<P>, 7>;
  // Fitting the source into the room left by the destination is just what saturate does, so its
  // functions are shared.
  u[MONDREL_OP_DISJOINT_OVER_REVERSE] = unified<P, saturate_u<P>>;
  ca[MONDREL_OP_DISJOINT_OVER_REVERSE] = masked_ca<P, saturate_ca<P>>;
  u[MONDREL_OP_CONJOINT_OVER] = with_code<P, combine_conjoint_general_u<P>, 7>;
  ca[MONDREL_OP_CONJOINT_OVER] = with_code<P, combine_conjoint_general_ca<P>, 7>;
  // Code 13 is the full destination plus the source's outside share.
  u[MONDREL_OP_CONJOINT_OVER_REVERSE] = with_code<P, combine_conjoint_general_u<P>, 13>;
  ca[MONDREL_OP_CONJOINT_OVER_REVERSE] = with_code<P, combine_conjoint_general_ca<P>, 13>;
  // IN .. XOR of both families, by offset from their CLEAR, with their factor codes.
#define MONDREL_CODED(OFF, CODE)                                                            \
  u[MONDREL_OP_DISJOINT_CLEAR + OFF] = with_code<P, combine_disjoint_general_u<P>, CODE>;   \
  ca[MONDREL_OP_DISJOINT_CLEAR + OFF] = with_code<P, combine_disjoint_general_ca<P>, CODE>; \
  u[MONDREL_OP_CONJOINT_CLEAR + OFF] = with_code<P, combine_conjoint_general_u<P>, CODE>;   \
  ca[MONDREL_OP_CONJOINT_CLEAR + OFF] = with_code<P, combine_conjoint_general_ca<P>, CODE>;
  // The first number is the operator's distance from its family's CLEAR, so the enum order must
  // match. The second sets the factors: 6, for example, is source IN plus destination OUT.
  MONDREL_CODED(5, 2)
  MONDREL_CODED(6, 8)
  MONDREL_CODED(7, 1)
  MONDREL_CODED(8, 4)
  MONDREL_CODED(9, 6)
  MONDREL_CODED(10, 9)
  MONDREL_CODED(11, 5)
#undef MONDREL_CODED

  u[MONDREL_OP_MULTIPLY] = combine_multiply_u<P>;
  ca[MONDREL_OP_MULTIPLY] = combine_multiply_ca<P>;
// Fills both tables from a single blend function, so the two forms cannot drift apart.
#define MONDREL_BLEND(OP, B) \
  u[OP] = blend_u<P, B<P>>;  \
  ca[OP] = blend_ca<P, B<P>>;
  MONDREL_BLEND(MONDREL_OP_SCREEN, blend_screen)
  MONDREL_BLEND(MONDREL_OP_OVERLAY, blend_overlay)
  MONDREL_BLEND(MONDREL_OP_DARKEN, blend_darken)
  MONDREL_BLEND(MONDREL_OP_LIGHTEN, blend_lighten)
  MONDREL_BLEND(MONDREL_OP_COLOR_DODGE, blend_color_dodge)
  MONDREL_BLEND(MONDREL_OP_COLOR_BURN, blend_color_burn)
  MONDREL_BLEND(MONDREL_OP_HARD_LIGHT, blend_hard_light)
  MONDREL_BLEND(MONDREL_OP_SOFT_LIGHT, blend_soft_light)
  MONDREL_BLEND(MONDREL_OP_DIFFERENCE, blend_difference)
  MONDREL_BLEND(MONDREL_OP_EXCLUSION, blend_exclusion)
#undef MONDREL_BLEND
  u[MONDREL_OP_HSL_HUE] = combine_hsl<P, hsl_mode::hue>;
  u[MONDREL_OP_HSL_SATURATION] = combine_hsl<P, hsl_mode::saturation>;
  u[MONDREL_OP_HSL_COLOR] = combine_hsl<P, hsl_mode::color>;
  u[MONDREL_OP_HSL_LUMINOSITY] = combine_hsl<P, hsl_mode::luminosity>;
  // These modes mix all three colours at once and have no component form here, so a caller has to
  // test for null. The loop needs the four operators to be consecutive.
  for (int op = MONDREL_OP_HSL_HUE; op <= MONDREL_OP_HSL_LUMINOSITY; ++op) ca[op] = nullptr;
}

}  // namespace

// Fills the tables for 8-bit channels; the 64-bit tables are left to the function below.
extern "C" void _mondrel_setup_combiner_functions_32(mondrel_implementation_t *imp) {
  setup<uint32_t>(imp->combine_32, imp->combine_32_ca);
}

extern "C" void _mondrel_setup_combiner_functions_64(mondrel_implementation_t *imp) {
  setup<uint64_t>(imp->combine_64, imp->combine_64_ca);
}
