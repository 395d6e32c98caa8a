// Fixed-point transforms against exact 128-bit arithmetic, and the floating transforms and conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mondrel.h"

namespace {

using i128 = __int128;

// A 64-bit linear congruential generator whose state wraps modulo 2^64. next() returns the upper
// half because the low bits of such a generator repeat after short periods. The tests seed it with
// constants, so a failing iteration comes back on the next run.
struct rng {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s >> 32);
  }
  // Mostly modest 16.16 values, sometimes extreme ones so that overflow paths are taken.
  int32_t fixed() {
    // One draw picks the case and a second one gives the value. In 16.16 terms, case 1 covers -2.0
    // up to just below 2.0 and case 2 covers -512.0 up to just below 512.0. The default gives
    // exactly 1.0 or 0, so zero rows and unit entries turn up often.
    switch (next() % 4) {
      case 0: return static_cast<int32_t>(next());
      case 1: return static_cast<int32_t>(next() % 0x40000) - 0x20000;
      case 2: return static_cast<int32_t>(next() % 0x4000000) - 0x2000000;
      default: return (next() & 1) ? 0x10000 : 0;
    }
  }
};

bool fits(i128 v) { return v >= INT32_MIN && v <= INT32_MAX; }
i128 floor_shift(i128 v, int s) { return v >> s; }  // arithmetic: rounds toward minus infinity

mondrel_transform random_transform(rng &g) {
  mondrel_transform t;
  for (auto &row : t.matrix)
    for (auto &e : row) e = g.fixed();
  return t;
}

}  // namespace

TEST(Transform, Point3dMatchesExactArithmetic) {
  rng g{7};
  for (int i = 0; i < 20000; ++i) {
    mondrel_transform t = random_transform(g);
    // The call works in place, so the reference is computed from the copy.
    mondrel_hvector v = {{g.fixed(), g.fixed(), g.fixed()}}, in = v;
    i128 r[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      r[k] = 0;
      // Each product is floored before it is added, so the order matters: three products of 0x8000
      // * 1 each shift to 0 and sum to 0, while shifting their sum 0x18000 would give 1.
      for (int j = 0; j < 3; ++j) r[k] += floor_shift(i128(t.matrix[k][j]) * in.vector[j], 16);
      // The range check applies to the finished sums, so large terms that cancel each other are
      // still a success.
      ok = ok && fits(r[k]);
    }
    mondrel_bool_t got = mondrel_transform_point_3d(&t, &v);
    if (!ok) {
      EXPECT_FALSE(got);
      EXPECT_EQ(0, std::memcmp(&v, &in, sizeof v));
      continue;
    }
    // Without overflow the result tells whether the third component is nonzero, but the vector is
    // written in both cases.
    EXPECT_EQ(got != 0, r[2] != 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v.vector[k], static_cast<int32_t>(r[k]));
  }
}

TEST(Transform, PointDividesExactly) {
  rng g{11};
  for (int i = 0; i < 20000; ++i) {
    mondrel_transform t = random_transform(g);
    mondrel_hvector v = {{g.fixed(), g.fixed(), 0x10000}}, in = v;
    i128 r[3];
    for (int k = 0; k < 3; ++k) {
      r[k] = 0;
      // A product of two 16.16 numbers has 32 fraction bits; shifting by 2 keeps 30 of them for
      // the division below.
      for (int j = 0; j < 3; ++j) r[k] += floor_shift(i128(t.matrix[k][j]) * in.vector[j], 2);
    }
    // The divisor keeps 14 fraction bits, so 30 - 14 leaves a 16.16 quotient. With the identity
    // and x = 1.0, r[0] and r[2] are 2^30, d is 2^14 and the quotient is 2^16, which is 0x10000.
    i128 d = r[2] >> 16;
    mondrel_bool_t got = mondrel_transform_point(&t, &v);
    // The test for zero must come first, since the quotients to its right divide by d.
    if (d == 0 || !fits(r[0] / d) || !fits(r[1] / d)) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(v.vector[0], static_cast<int32_t>(r[0] / d));
    EXPECT_EQ(v.vector[1], static_cast<int32_t>(r[1] / d));
    EXPECT_EQ(v.vector[2], 0x10000);
  }
}

TEST(Transform, MultiplyMatchesExactArithmeticAndKeepsDstOnOverflow) {
  rng g{13};
  for (int i = 0; i < 10000; ++i) {
    mondrel_transform l = random_transform(g), r = random_transform(g), dst = l, before = l;
    bool ok = true;
    mondrel_transform want{};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        i128 s = 0;
        for (int k = 0; k < 3; ++k) s += floor_shift(i128(l.matrix[a][k]) * r.matrix[k][b], 16);
        ok = ok && fits(s);
        // The cast drops high bits when s does not fit, but want is compared only when all nine
        // sums fit.
        want.matrix[a][b] = static_cast<int32_t>(s);
      }
    // dst aliases the left factor.
    mondrel_bool_t got = mondrel_transform_multiply(&dst, &dst, &r);
    EXPECT_EQ(got != 0, ok);
    // With dst also being the left factor, an entry stored early would spoil later sums and could
    // not be undone on overflow. The whole matrix must therefore be either the product or the old
    // contents.
    EXPECT_EQ(0, std::memcmp(&dst, ok ? &want : &before, sizeof dst));
  }
}

TEST(Transform, Classification) {
  mondrel_transform t;
  mondrel_transform_init_scale(&t, 0x20000, 0x20000);
  // All three diagonal entries are now 2.0. Dividing by the third component cancels the common
  // factor, so points map to themselves.
  t.matrix[2][2] = 0x20000;
  EXPECT_TRUE(mondrel_transform_is_identity(&t));
  mondrel_transform z{};
  EXPECT_FALSE(mondrel_transform_is_identity(&z));
  mondrel_transform_init_identity(&t);
  // Errors of two units, 2/65536, must still pass as identity.
  t.matrix[0][1] = 2;
  t.matrix[1][1] = 0x10002;
  EXPECT_TRUE(mondrel_transform_is_identity(&t));
  mondrel_transform_init_translate(&t, 5 << 16, -3 * 65536);
  EXPECT_TRUE(mondrel_transform_is_int_translate(&t));
  EXPECT_FALSE(mondrel_transform_is_scale(&t));
  // One unit left of zero is a fraction of a pixel, and here it is enough to fail the test for
  // whole translations.
  mondrel_transform_init_translate(&t, -1, 0);
  EXPECT_FALSE(mondrel_transform_is_int_translate(&t));
}

TEST(Transform, CompositionKeepsForwardAndReverse) {
  mondrel_transform f, r;
  mondrel_transform_init_identity(&f);
  mondrel_transform_init_identity(&r);
  ASSERT_TRUE(mondrel_transform_scale(&f, &r, 0x20000, 0x20000));
  EXPECT_EQ(f.matrix[0][0], 0x20000);
  EXPECT_EQ(r.matrix[0][0], 0x8000);
  EXPECT_EQ(r.matrix[1][1], 0x8000);
  EXPECT_EQ(r.matrix[2][2], 0x10000);
  // A zero factor has no reciprocal for the reverse matrix, so the call must fail and leave the
  // forward one as it was.
  mondrel_transform keep = f;
  EXPECT_FALSE(mondrel_transform_scale(&f, &r, 0, 0x10000));
  EXPECT_EQ(0, std::memcmp(&keep, &f, sizeof f));
  ASSERT_TRUE(mondrel_transform_translate(&f, &r, 3 << 16, 1 << 16));
  // A quarter turn. All the factors in this test, 2, 0.5, 0, 1 and the offsets, are exact in
  // 16.16, so rounding cannot disturb the inverse check.
  ASSERT_TRUE(mondrel_transform_rotate(&f, &r, 0, 0x10000));
  EXPECT_TRUE(mondrel_transform_is_inverse(&f, &r));
}

TEST(Transform, InvertAndConversions) {
  mondrel_transform s, inv;
  mondrel_transform_init_scale(&s, 0x20000, 0x20000);
  ASSERT_TRUE(mondrel_transform_invert(&inv, &s));
  EXPECT_EQ(inv.matrix[0][0], 0x8000);
  EXPECT_EQ(inv.matrix[1][1], 0x8000);
  mondrel_transform singular{};
  // Rows 0 and 1 both become (1, 1, 0) and row 2 stays zero, so the determinant is 0.
  singular.matrix[0][0] = singular.matrix[1][0] = 0x10000;
  singular.matrix[0][1] = singular.matrix[1][1] = 0x10000;
  mondrel_transform untouched = inv;
  EXPECT_FALSE(mondrel_transform_invert(&inv, &singular));
  EXPECT_EQ(0, std::memcmp(&inv, &untouched, sizeof inv));

  struct Case {
    double in;
    bool ok;
    int32_t out;
  };
  // Half a unit rounds up to 1. 32767.5 would fit the 32-bit field as 0x7fff8000 but is refused.
  // NaN compares false with every bound, so it is caught only by a check that demands the value
  // lie inside the range.
  const Case cases[] = {{32767.0, true, 0x7fff0000},
                        {-32767.0, true, -0x7fff0000},
                        {0.5 / 65536, true, 1},
                        {32767.5, false, 0},
                        {NAN, false, 0},
                        {-1.0 / 65536, true, -1}};
  for (const Case &c : cases) {
    mondrel_f_transform f;
    mondrel_f_transform_init_identity(&f);
    f.m[0][0] = c.in;
    mondrel_transform t;
    EXPECT_EQ(mondrel_transform_from_mondrel_f_transform(&t, &f) != 0, c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(t.matrix[0][0], c.out);
    }
  }
}

TEST(Transform, Bounds) {
  mondrel_transform t;
  mondrel_transform_init_identity(&t);
  mondrel_box16_t b = {0, 0, 10, 10};
  ASSERT_TRUE(mondrel_transform_bounds(&t, &b));
  EXPECT_EQ(b.x2, 10);
  // Half a pixel each way moves the box to 0.5..10.5. The low corner rounds down to 0 and the high
  // corner up to 11, so the box grows by one.
  mondrel_transform_init_translate(&t, 0x8000, 0x8000);
  b = {0, 0, 10, 10};
  ASSERT_TRUE(mondrel_transform_bounds(&t, &b));
  EXPECT_EQ(b.x1, 0);
  EXPECT_EQ(b.y1, 0);
  EXPECT_EQ(b.x2, 11);
  EXPECT_EQ(b.y2, 11);
  mondrel_f_transform f;
  mondrel_f_transform_init_translate(&f, 0.5, 0.5);
  b = {0, 0, 10, 10};
  ASSERT_TRUE(mondrel_f_transform_bounds(&f, &b));
  EXPECT_EQ(b.x2, 11);
  mondrel_f_transform_init_identity(&f);
  // A zero third row makes the divisor 0 for any point; the call must fail and keep the input.
  f.m[2][0] = f.m[2][1] = f.m[2][2] = 0;
  mondrel_f_hvector v = {{1, 2, 1}};
  EXPECT_FALSE(mondrel_f_transform_point(&f, &v));
  EXPECT_EQ(v.v[0], 1);
}

TEST(Transform, FloatInvertRoundTrip) {
  mondrel_f_transform f, inv, p;
  mondrel_f_transform_init_rotate(&f, std::cos(0.3), std::sin(0.3));
  // Unequal factors after a rotation give a matrix whose inverse is not its transpose. The null
  // pointer stands for a reverse matrix the caller does not want.
  ASSERT_TRUE(mondrel_f_transform_scale(&f, nullptr, 2.0, 3.0));
  ASSERT_TRUE(mondrel_f_transform_invert(&inv, &f));
  mondrel_f_transform_multiply(&p, &f, &inv);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p.m[i][j], i == j ? 1.0 : 0.0, 1e-12);
  EXPECT_FALSE(mondrel_f_transform_scale(&f, &inv, 0.0, 1.0));
}
