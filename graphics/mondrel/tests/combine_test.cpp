// The combiners against a reference model written here: each Porter-Duff, disjoint and conjoint operator as
// result = SATADD(MUL(s, Fa), MUL(d, Fb)) per channel, unified and per component, in both channel widths, over
// every pair of 8-bit alphas and a spread of 16-bit ones; the blend modes against worked examples; the vector
// combiners against the generic ones.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "mondrel-implementation.h"

namespace {

// ---- the reference model ----

struct Width {
  // Bits per channel, 8 or 16. A pixel is four such channels packed into a uint64_t with the
  // alpha, channel 3, on top, so the same model code serves 32-bit and 64-bit pixels.
  int n;
  uint64_t M() const { return (uint64_t{1} << n) - 1; }
  uint64_t ch(uint64_t p, int c) const { return (p >> (c * n)) & M(); }
  // Rounded a * b / M without a division: half a step is added, then folding t >> n back in
  // corrects for dividing by 2^n instead of M. With n = 8, 0x80 * 0x80 = 16384, t = 16512 and
  // (16512 + 64) >> 8 = 64. mul(a, M) returns a exactly, so Frac::one leaves a channel unchanged.
  uint64_t mul(uint64_t a, uint64_t b) const {
    uint64_t t = a * b + (uint64_t{1} << (n - 1));
    return (t + (t >> n)) >> n;
  }
  // Truncates where mul rounds, and b must not be zero. The functions below call it only with a <
  // b, which keeps b above zero and the quotient within M.
  uint64_t div(uint64_t a, uint64_t b) const { return a * M() / b; }
  uint64_t satadd(uint64_t a, uint64_t b) const { return std::min(M(), a + b); }
};

enum class Frac { zero, one, s_alpha, not_s_alpha, d_alpha, not_d_alpha, out, in, saturate };

struct OpModel {
  mondrel_op_t op;
  const char *name;
  // Read only by fraction(), so it matters only in rows that use out or in. The
  // DISJOINT_OVER_REVERSE row can carry 0 because saturate and one never consult it.
  int family;  // 0 Porter-Duff, 1 disjoint, 2 conjoint
  Frac fa, fb;
};

// Fa of the source and Fb of the destination; 'out' and 'in' are the family's fractions.
const OpModel kOps[] = {
    {MONDREL_OP_CLEAR, "Clear", 0, Frac::zero, Frac::zero},
    {MONDREL_OP_SRC, "Src", 0, Frac::one, Frac::zero},
    {MONDREL_OP_OVER, "Over", 0, Frac::one, Frac::not_s_alpha},
    {MONDREL_OP_OVER_REVERSE, "OverReverse", 0, Frac::not_d_alpha, Frac::one},
    {MONDREL_OP_IN, "In", 0, Frac::d_alpha, Frac::zero},
    {MONDREL_OP_IN_REVERSE, "InReverse", 0, Frac::zero, Frac::s_alpha},
    {MONDREL_OP_OUT, "Out", 0, Frac::not_d_alpha, Frac::zero},
    {MONDREL_OP_OUT_REVERSE, "OutReverse", 0, Frac::zero, Frac::not_s_alpha},
    {MONDREL_OP_ATOP, "Atop", 0, Frac::d_alpha, Frac::not_s_alpha},
    {MONDREL_OP_ATOP_REVERSE, "AtopReverse", 0, Frac::not_d_alpha, Frac::s_alpha},
    {MONDREL_OP_XOR, "Xor", 0, Frac::not_d_alpha, Frac::not_s_alpha},
    {MONDREL_OP_ADD, "Add", 0, Frac::one, Frac::one},
    {MONDREL_OP_SATURATE, "Saturate", 0, Frac::saturate, Frac::one},
    {MONDREL_OP_DISJOINT_CLEAR, "DisjointClear", 1, Frac::zero, Frac::zero},
    {MONDREL_OP_DISJOINT_SRC, "DisjointSrc", 1, Frac::one, Frac::zero},
    {MONDREL_OP_DISJOINT_OVER, "DisjointOver", 1, Frac::one, Frac::out},
    {MONDREL_OP_DISJOINT_OVER_REVERSE, "DisjointOverReverse", 0, Frac::saturate, Frac::one},
    {MONDREL_OP_DISJOINT_IN, "DisjointIn", 1, Frac::in, Frac::zero},
    {MONDREL_OP_DISJOINT_IN_REVERSE, "DisjointInReverse", 1, Frac::zero, Frac::in},
    {MONDREL_OP_DISJOINT_OUT, "DisjointOut", 1, Frac::out, Frac::zero},
    {MONDREL_OP_DISJOINT_OUT_REVERSE, "DisjointOutReverse", 1, Frac::zero, Frac::out},
    {MONDREL_OP_DISJOINT_ATOP, "DisjointAtop", 1, Frac::in, Frac::out},
    {MONDREL_OP_DISJOINT_ATOP_REVERSE, "DisjointAtopReverse", 1, Frac::out, Frac::in},
    {MONDREL_OP_DISJOINT_XOR, "DisjointXor", 1, Frac::out, Frac::out},
    {MONDREL_OP_CONJOINT_CLEAR, "ConjointClear", 2, Frac::zero, Frac::zero},
    {MONDREL_OP_CONJOINT_SRC, "ConjointSrc", 2, Frac::one, Frac::zero},
    {MONDREL_OP_CONJOINT_OVER, "ConjointOver", 2, Frac::one, Frac::out},
    {MONDREL_OP_CONJOINT_OVER_REVERSE, "ConjointOverReverse", 2, Frac::out, Frac::one},
    {MONDREL_OP_CONJOINT_IN, "ConjointIn", 2, Frac::in, Frac::zero},
    {MONDREL_OP_CONJOINT_IN_REVERSE, "ConjointInReverse", 2, Frac::zero, Frac::in},
    {MONDREL_OP_CONJOINT_OUT, "ConjointOut", 2, Frac::out, Frac::zero},
    {MONDREL_OP_CONJOINT_OUT_REVERSE, "ConjointOutReverse", 2, Frac::zero, Frac::out},
    {MONDREL_OP_CONJOINT_ATOP, "ConjointAtop", 2, Frac::in, Frac::out},
    {MONDREL_OP_CONJOINT_ATOP_REVERSE, "ConjointAtopReverse", 2, Frac::out, Frac::in},
    {MONDREL_OP_CONJOINT_XOR, "ConjointXor", 2, Frac::out, Frac::out},
};

// The family's out and in fractions of (a, b): how much of a survives outside, or lies inside, b.
uint64_t fraction(const Width &w, int family, bool out, uint64_t a, uint64_t b) {
  const uint64_t M = w.M();
  if (family == 1) {
    // The two coverages fit side by side, so all of a stays outside b and none lies inside. a = 0
    // also leaves here, which keeps a zero divisor out of the next line.
    if (M - b >= a) return out ? M : 0;
    // The inside is taken as the complement of the truncated outside, so the two always add up to
    // M. For a = 0x80 and b = 0xc0 in 8 bits the outside is 125 and the inside 130.
    return out ? w.div(M - b, a) : M - w.div(M - b, a);
  }
  // Conjoint coverages nest, so a b at least as large hides all of a; a = 0 leaves here too.
  // Otherwise b hides b / a of it: a = 0xff and b = 0x80 give 127 outside and 128 inside.
  if (b >= a) return out ? 0 : M;
  return out ? M - w.div(b, a) : w.div(b, a);
}

// Fa (for_source) or Fb with the two coverages; `ca` selects the per-component saturate factor.
uint64_t factor(const Width &w, const OpModel &m, bool for_source, uint64_t sa, uint64_t da, bool ca) {
  const uint64_t M = w.M();
  switch (for_source ? m.fa : m.fb) {
    case Frac::zero: return 0;
    case Frac::one: return M;
    case Frac::s_alpha: return sa;
    case Frac::not_s_alpha: return M - sa;
    case Frac::d_alpha: return da;
    case Frac::not_d_alpha: return M - da;
    case Frac::saturate:
      // The source still fits into what the destination leaves free. This takes sa = 0 as well, so
      // the division below has a divisor of at least 1.
      if (sa <= M - da) return M;
      // The two forms scale by different amounts: unified multiplies by M, per component by 2^n.
      // For 200 free and a coverage of 201 they give 51000 / 201 = 253 and 51200 / 201 = 254.
      // Since M - da < sa, even the larger form stays within M.
      return ca ? ((M - da) << w.n) / sa : w.div(M - da, sa);
    // The fraction is always of the pixel being scaled, so the arguments swap between source and
    // destination.
    case Frac::out: return for_source ? fraction(w, m.family, true, sa, da) : fraction(w, m.family, true, da, sa);
    case Frac::in: return for_source ? fraction(w, m.family, false, sa, da) : fraction(w, m.family, false, da, sa);
  }
  return 0;
}

// One pixel: s the source, m the mask (unified: only its alpha), d the destination.
uint64_t model(const Width &w, const OpModel &op, uint64_t s, uint64_t m, uint64_t d, bool ca) {
  // Taken from the untouched destination and used for all four channels; the result is built in r,
  // so no channel sees an already combined alpha.
  const uint64_t da = w.ch(d, 3);
  uint64_t r = 0;
  for (int c = 0; c < 4; ++c) {
    uint64_t sc, cov;
    if (ca) {
      sc = w.mul(w.ch(s, c), w.ch(m, c));
      // Per component, each channel has its own coverage: its mask value times the source alpha.
      // The factors then differ between the channels of one pixel.
      cov = w.mul(w.ch(m, c), w.ch(s, 3));
    } else {
      sc = w.mul(w.ch(s, c), w.ch(m, 3));
      cov = w.mul(w.ch(s, 3), w.ch(m, 3));
    }
    // The factors depend on the masked coverage, not on the raw source alpha, so a zero mask acts
    // like a transparent source.
    uint64_t fa = factor(w, op, true, cov, da, ca), fb = factor(w, op, false, cov, da, ca);
    // Clamping before the shift matters: a sum above M would carry into the next channel.
    r |= w.satadd(w.mul(sc, fa), w.mul(w.ch(d, c), fb)) << (c * w.n);
  }
  return r;
}

// A premultiplied pixel of alpha a whose colours are fractions of a picked from seed.
uint64_t premultiplied(const Width &w, uint64_t a, uint32_t seed) {
  uint64_t p = a << (3 * w.n);
  // Each colour is at most a, because its multiplier is at most M, and alpha 0 gives an all-zero
  // pixel. The model relies on this: it adds the source colour even at zero coverage.
  for (int c = 0; c < 3; ++c) p |= w.mul(a, (seed >> (c * 7)) & w.M()) << (c * w.n);
  return p;
}

mondrel_implementation_t *general() {
  static mondrel_implementation_t *imp = _mondrel_implementation_create_general();
  return imp;
}

struct Case {
  OpModel op;
  bool wide, ca;
};

// Doubles as the test name, so it must be unique for each case and use only letters, digits and
// underscores.
std::string describe(const Case &c) {
  return std::string(c.op.name) + (c.wide ? "Wide" : "Narrow") + (c.ca ? "ComponentAlpha" : "Unified");
}
std::string case_name(const testing::TestParamInfo<Case> &info) { return describe(info.param); }
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// otherwise failures print the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << describe(c); }

std::vector<Case> all_cases() {
  std::vector<Case> v;
  for (const OpModel &op : kOps)
    for (bool wide : {false, true})
      for (bool ca : {false, true}) v.push_back({op, wide, ca});
  return v;
}

class Combiner : public testing::TestWithParam<Case> {};

// Narrow: every (source alpha, destination alpha) pair; wide: a spread of alphas including the ends.
TEST_P(Combiner, MatchesModelOverAlphaPairs) {
  const Case &k = GetParam();
  const Width w{k.wide ? 16 : 8};
  std::vector<uint64_t> alphas;
  if (k.wide) {
    // 65535 = 255 * 257, so the steps land on both ends and visit each 8-bit alpha widened to 16
    // bits.
    for (uint64_t a = 0; a <= 0xffff; a += 257) alphas.push_back(a);
    // None of these is a multiple of 257, so they reach rounding that widened 8-bit alphas cannot
    // show.
    for (uint64_t a : {1, 2, 0x7fff, 0x8000, 0xfffe, 0x1234}) alphas.push_back(a);
  } else {
    for (uint64_t a = 0; a <= 0xff; ++a) alphas.push_back(a);
  }
  const size_t n = alphas.size() * alphas.size();
  std::vector<uint64_t> src(n), mask(n), dest(n), want(n);
  // A fixed seed, different for each case, so that a failing pixel comes back on the next run.
  std::mt19937 rng(static_cast<uint32_t>(k.op.op) * 4 + k.wide * 2 + k.ca);
  size_t i = 0;
  for (uint64_t sa : alphas)
    for (uint64_t da : alphas) {
      src[i] = premultiplied(w, sa, rng());
      dest[i] = premultiplied(w, da, rng());
      // Masks of 0, all ones and mixed values all occur.
      switch (i % 5) {
        case 0: mask[i] = 0; break;
        // A narrow mask is later cut to 32 bits, so its all-ones value is kept to the 32 bits that
        // a narrow pixel has.
        case 1: mask[i] = w.n == 8 ? 0xffffffff : ~uint64_t{0}; break;
        default: {
          uint64_t m = 0;
          for (int c = 0; c < 4; ++c) m |= (uint64_t(rng()) & w.M()) << (c * w.n);
          mask[i] = m;
        }
      }
      // Modelled now because the combiner overwrites dest in place.
      want[i] = model(w, k.op, src[i], mask[i], dest[i], k.ca);
      ++i;
    }
  mondrel_implementation_t *imp = general();
  if (k.wide) {
    auto f = k.ca ? imp->combine_64_ca[k.op.op] : imp->combine_64[k.op.op];
    f(imp, k.op.op, dest.data(), src.data(), mask.data(), static_cast<int>(n));
  } else {
    // The narrow combiners take packed 32-bit pixels. The vectors are narrowed for the call and
    // the result is widened back, so one comparison serves both widths.
    std::vector<uint32_t> s32(src.begin(), src.end()), m32(mask.begin(), mask.end()), d32(dest.begin(), dest.end());
    auto f = k.ca ? imp->combine_32_ca[k.op.op] : imp->combine_32[k.op.op];
    f(imp, k.op.op, d32.data(), s32.data(), m32.data(), static_cast<int>(n));
    dest.assign(d32.begin(), d32.end());
  }
  size_t failures = 0;
  // Five mismatches are enough to show a pattern; a broken operator would otherwise report tens of
  // thousands of pixels.
  for (size_t j = 0; j < n && failures < 5; ++j)
    if (dest[j] != want[j]) {
      ++failures;
      ADD_FAILURE() << std::hex << "pixel " << j << " src " << src[j] << " mask " << mask[j] << " got " << dest[j]
                    << " want " << want[j];
    }
}

INSTANTIATE_TEST_SUITE_P(Operators, Combiner, testing::ValuesIn(all_cases()), case_name);

TEST(Combiner, WorkedExamples) {
  mondrel_implementation_t *imp = general();
  struct Example {
    mondrel_op_t op;
    bool ca;
    uint32_t src, mask, dest, want;
  };
  // In the ADD row alpha 0x80 + 0x90 and red 0xff + 0x01 both clamp to 0xff, while 0x40 + 0x7f =
  // 0xbf stays. The DISJOINT_OVER source 0x00102030 has colour but no alpha and must leave the
  // destination alone; premultiplied() never makes such a pixel, so only this row covers it.
  const Example examples[] = {
      // SATURATE: ~da = 200 < 201, f = 253 unified and 254 per component.
      {MONDREL_OP_SATURATE, false, 0xc9000000, 0xff000000, 0x37000000, 0xfe000000},
      {MONDREL_OP_SATURATE, true, 0xc9000000, 0xffffffff, 0x37000000, 0xff000000},
      {MONDREL_OP_SATURATE, false, 0xff000000, 0xff000000, 0x80000000, 0xff000000},
      {MONDREL_OP_ADD, false, 0x80ff4020, 0xff000000, 0x90017f10, 0xffffbf30},
      // DISJOINT_OVER: f = M when ~sa >= da, else DIV(0x3f, 0x80) = 125.
      {MONDREL_OP_DISJOINT_OVER, false, 0x40202020, 0xff000000, 0x80404040, 0xc0606060},
      {MONDREL_OP_DISJOINT_OVER, false, 0xc0000000, 0xff000000, 0x80808080, 0xff3f3f3f},
      {MONDREL_OP_DISJOINT_OVER, false, 0x00102030, 0xff000000, 0x80404040, 0x80404040},
      // CONJOINT_OVER of alpha 0x80 over opaque: Fb = 127.
      {MONDREL_OP_CONJOINT_OVER, false, 0x80000000, 0xff000000, 0xffffffff, 0xff7f7f7f},
  };
  for (const Example &e : examples) {
    uint32_t d = e.dest;
    (e.ca ? imp->combine_32_ca : imp->combine_32)[e.op](imp, e.op, &d, &e.src, &e.mask, 1);
    EXPECT_EQ(d, e.want) << std::hex << "op " << e.op << " src " << e.src << " dest " << e.dest;
  }
}

TEST(Combiner, TableSlotsKeptAndEmpty) {
  mondrel_implementation_t *imp = general();
  mondrel_implementation_t *blank = _mondrel_implementation_create(nullptr);
  // The general implementation must leave these slots as a newly created implementation has them.
  for (int op : {0x02, 0x0e, 0x0f, 0x12, 0x1c, 0x1d, 0x1e, 0x1f, 0x22, 0x2c, 0x2d, 0x2e, 0x2f}) {
    EXPECT_EQ(imp->combine_32[op], blank->combine_32[op]) << op;
    EXPECT_EQ(imp->combine_64_ca[op], blank->combine_64_ca[op]) << op;
  }
  // The HSL operators mix the three colours of a pixel, so they have no per-component form. Their
  // slots are null and must not be called.
  for (int op = MONDREL_OP_HSL_HUE; op <= MONDREL_OP_HSL_LUMINOSITY; ++op) {
    EXPECT_EQ(imp->combine_32_ca[op], nullptr);
    EXPECT_EQ(imp->combine_64_ca[op], nullptr);
    EXPECT_NE(imp->combine_32[op], nullptr);
  }
  std::free(blank);
}

// Blend modes on opaque grey (or coloured) pixels: destination, source, expected colour channels.
TEST(BlendMode, WorkedExamples) {
  mondrel_implementation_t *imp = general();
  auto grey = [](uint32_t v) { return 0xff000000 | v << 16 | v << 8 | v; };
  struct Example {
    mondrel_op_t op;
    uint32_t dest, src, want;
  };
  // SOFT_LIGHT under white takes the square root of the destination: 0x40 gives 127.7, so 0x80.
  // Under black it squares it: 64 * 64 / 255 = 16, so 0x10. The COLOR_DODGE and COLOR_BURN rows
  // sit where the textbook quotient is 0 / 0. Red has luminosity 0.3 * 255 = 76.5, expected as
  // 0x4c. Raising it to 0x80 pushes red past 255, and pulling the colour back into range leaves
  // 0x4a in green and blue.
  const Example examples[] = {
      {MONDREL_OP_SCREEN, grey(0x80), grey(0x80), grey(0xc0)},
      {MONDREL_OP_MULTIPLY, grey(0x80), grey(0x80), grey(0x40)},
      {MONDREL_OP_DIFFERENCE, grey(0x40), grey(0xc0), grey(0x80)},
      {MONDREL_OP_EXCLUSION, grey(0x80), grey(0x80), grey(0x7f)},
      {MONDREL_OP_DARKEN, grey(0x40), grey(0xc0), grey(0x40)},
      {MONDREL_OP_LIGHTEN, grey(0x40), grey(0xc0), grey(0xc0)},
      {MONDREL_OP_SOFT_LIGHT, grey(0x40), grey(0xff), grey(0x80)},
      {MONDREL_OP_SOFT_LIGHT, grey(0x40), grey(0x00), grey(0x10)},
      {MONDREL_OP_SOFT_LIGHT, grey(0xc0), grey(0xff), grey(0xdd)},
      {MONDREL_OP_COLOR_DODGE, grey(0x00), grey(0xff), grey(0x00)},
      {MONDREL_OP_COLOR_BURN, grey(0xff), grey(0x00), grey(0xff)},
      {MONDREL_OP_HSL_HUE, grey(0x80), 0xffff0000, grey(0x80)},
      {MONDREL_OP_HSL_COLOR, grey(0x80), 0xffff0000, 0xffff4a4a},
      {MONDREL_OP_HSL_LUMINOSITY, 0xffff0000, grey(0x80), 0xffff4a4a},
      {MONDREL_OP_HSL_SATURATION, 0xffff0000, grey(0x80), grey(0x4c)},
  };
  for (const Example &e : examples) {
    uint32_t d = e.dest;
    imp->combine_32[e.op](imp, e.op, &d, &e.src, nullptr, 1);
    EXPECT_EQ(d, e.want) << std::hex << "op " << e.op << " dest " << e.dest << " src " << e.src;
  }
}

TEST(BlendMode, AlphaAndMaskRules) {
  mondrel_implementation_t *imp = general();
  std::mt19937 rng(7);
  for (int op = MONDREL_OP_MULTIPLY; op <= MONDREL_OP_HSL_LUMINOSITY; ++op) {
    const auto o = static_cast<mondrel_op_t>(op);
    // Opaque over opaque stays opaque; a zero mask leaves the destination; 16-bit 0xc000 pairs give 0xefff.
    uint32_t s = 0xff000000 | (rng() & 0xffffff), d = 0xff000000 | (rng() & 0xffffff), m0 = 0;
    uint32_t r = d;
    imp->combine_32[o](imp, o, &r, &s, nullptr, 1);
    EXPECT_EQ(r >> 24, 0xffu) << op;
    r = d;
    imp->combine_32[o](imp, o, &r, &s, &m0, 1);
    EXPECT_EQ(r, d) << op;
    // The alphas join as s + d - s * d: 2 * 49152 - 36865 = 61439 = 0xefff. The colours stay below
    // the alpha, so both pixels are premultiplied.
    uint64_t s64 = uint64_t{0xc000} << 48 | 0x100020003000, d64 = uint64_t{0xc000} << 48 | 0x300020001000;
    imp->combine_64[o](imp, o, &d64, &s64, nullptr, 1);
    EXPECT_EQ(d64 >> 48, 0xefffu) << op;
    // The HSL operators have no component-alpha combiner to call.
    if (op >= MONDREL_OP_HSL_HUE) continue;
    // An all-ones component mask gives the unified result, also with a translucent source.
    uint32_t ts = 0x80402010, td = 0xc0604020, ones = 0xffffffff, u = td, c = td;
    imp->combine_32[o](imp, o, &u, &ts, nullptr, 1);
    imp->combine_32_ca[o](imp, o, &c, &ts, &ones, 1);
    EXPECT_EQ(u, c) << op;
  }
}

// The vector combiners replace the generic ones slot for slot and agree on any input, premultiplied or not.
TEST(VectorCombiner, MatchesGenericOnAnyInput) {
  // Implementations are never freed; one kept for the whole run.
  static mondrel_implementation_t *vec = _mondrel_implementation_create_mmx();
  ASSERT_NE(vec, nullptr);
  mondrel_implementation_t *gen = general();
  std::mt19937 rng(11);
  for (int op = 0; op <= MONDREL_OP_SATURATE; ++op) {
    if (op == MONDREL_OP_DST) continue;
    const auto o = static_cast<mondrel_op_t>(op);
    for (bool ca : {false, true}) {
      if (ca && op == MONDREL_OP_SATURATE) continue;
      for (int width = 0; width <= 70; ++width) {
        // Width 0 is included, where nothing may be read or written; the range up to 70 leaves
        // remainders of many sizes after whole vector blocks.
        std::vector<uint32_t> s(width), m(width), d(width);
        for (int i = 0; i < width; ++i) {
          // Not premultiplied: colours may exceed their alpha, so sums that need clamping occur as
          // well.
          s[i] = rng(), d[i] = rng();
          m[i] = i % 7 == 0 ? 0 : i % 7 == 1 ? 0xffffffff : rng();
        }
        std::vector<uint32_t> a = d, b = d;
        // Every third width runs the unified combiner without a mask. The per-component ones are
        // always given one.
        const uint32_t *mp = (width % 3 == 0 && !ca) ? nullptr : m.data();
        (ca ? vec->combine_32_ca : vec->combine_32)[o](vec, o, a.data(), s.data(), mp, width);
        (ca ? gen->combine_32_ca : gen->combine_32)[o](gen, o, b.data(), s.data(), mp, width);
        ASSERT_EQ(a, b) << "op " << op << (ca ? " component alpha" : " unified") << " width " << width;
      }
    }
  }
}

}  // namespace
