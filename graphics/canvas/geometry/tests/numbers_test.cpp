// Matrices, fixed-point conversion, boxes, slopes and the wide integers against exact references of our own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "matrix.h"
#include "wideint.h"

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// Results count in 1/256 units. Ties go to the even neighbour, so 0.5 becomes 0 and 1.5 becomes 2;
// values out of range clamp to the int32 limits, and NaN gives 0. 8388607.99609375 * 256 is
// exactly INT32_MAX, the last input that needs no clamping.
TEST(Fixed, RoundsTiesToEvenAndSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    double d;
    canvas_fixed_t f;
  } rows[] = {
      {0.5 / 256, 0},
      {1.5 / 256, 2},
      {2.001, 512},
      {-1.0, -256},
      {8388607.0, 2147483392},
      {8388607.99609375, INT32_MAX},
      {8388608.0, INT32_MAX},
      {1e300, INT32_MAX},
      {inf, INT32_MAX},
      {-8388608.0, INT32_MIN},
      {-1e300, INT32_MIN},
      {-inf, INT32_MIN},
      {std::nan(""), 0},
  };
  for (const row &r : rows) EXPECT_EQ(_canvas_fixed_from_double(r.d), r.f) << r.d;
  // In 16.16, 1.5 * 65536 = 98304. 40000 would need 2621440000, past INT32_MAX, so this conversion
  // clamps far earlier than the one above, from 32768 up.
  EXPECT_EQ(_canvas_fixed_16_16_from_double(1.5), 98304);
  EXPECT_EQ(_canvas_fixed_16_16_from_double(40000.0), INT32_MAX);
  EXPECT_EQ(_canvas_fixed_16_16_from_double(-40000.0), INT32_MIN);
  EXPECT_EQ(_canvas_fixed_integer_ceil(1), 1);
  EXPECT_EQ(_canvas_fixed_integer_ceil(256), 1);
  // -1 stands for -1/256: its ceiling is 0 and its floor -1, so neither result comes from a
  // division that truncates toward zero.
  EXPECT_EQ(_canvas_fixed_integer_ceil(-1), 0);
  EXPECT_EQ(_canvas_fixed_integer_floor(-1), -1);
  // The raw product -1 has to lose 8 fraction bits; an arithmetic shift leaves -1 where a
  // truncating division would give 0.
  EXPECT_EQ(_canvas_fixed_mul(-1, 1), -1) << "rounds toward minus infinity";
}

TEST(Matrix, InvertScaleAndGeneral) {
  canvas_matrix_t m;
  // The arguments run xx, yx, xy, yy, x0, y0, so this is x' = 2x + 6, y' = 4y + 8. The inverse is
  // x = 0.5x' - 3, y = 0.25y' - 2, exact in binary, which allows EXPECT_EQ.
  canvas_matrix_init(&m, 2, 0, 0, 4, 6, 8);
  ASSERT_EQ(canvas_matrix_invert(&m), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(m.xx, 0.5);
  EXPECT_EQ(m.yy, 0.25);
  EXPECT_EQ(m.x0, -3);
  EXPECT_EQ(m.y0, -2);

  // A zero scale factor cannot be inverted. The call still changes the matrix before it reports
  // this: the translation comes back negated, so a caller that needs the old values must keep a
  // copy.
  canvas_matrix_init(&m, 0, 0, 0, 5, 1, 1);
  EXPECT_EQ(canvas_matrix_invert(&m), CANVAS_STATUS_INVALID_MATRIX);
  EXPECT_EQ(m.x0, -1);
  EXPECT_EQ(m.y0, -1);
  // Determinant 1 * 4 - 2 * 2 = 0 with no zero entry, so this reaches the general case rather than
  // the pure scale one.
  canvas_matrix_init(&m, 1, 2, 2, 4, 0, 0);
  EXPECT_EQ(canvas_matrix_invert(&m), CANVAS_STATUS_INVALID_MATRIX);
  // With a NaN entry the determinant is NaN, and comparing it with 0 alone would not reject it.
  canvas_matrix_init(&m, std::nan(""), 1, 1, 1, 0, 0);
  EXPECT_EQ(canvas_matrix_invert(&m), CANVAS_STATUS_INVALID_MATRIX);

  // A general matrix times its inverse is the identity, point by point.
  canvas_matrix_t a, inv, product;
  // The determinant is 1.5 * 2 + 0.25 * 0.75 = 3.1875, whose reciprocal has no exact double; hence
  // the tolerance below.
  canvas_matrix_init(&a, 1.5, 0.25, -0.75, 2, 10, -3);
  inv = a;
  ASSERT_EQ(canvas_matrix_invert(&inv), CANVAS_STATUS_SUCCESS);
  canvas_matrix_multiply(&product, &a, &inv);
  double x = 3.25, y = -7.5;
  canvas_matrix_transform_point(&product, &x, &y);
  EXPECT_NEAR(x, 3.25, 1e-12);
  EXPECT_NEAR(y, -7.5, 1e-12);
}

TEST(Matrix, ElementaryOperationsApplyBeforeTheMatrix) {
  canvas_matrix_t m;
  // The origin goes to (1, 1) by the translation and then to (2, 3) by the scale. In the opposite
  // order it would end at (1, 1).
  canvas_matrix_init_scale(&m, 2, 3);
  canvas_matrix_translate(&m, 1, 1);  // translate first, then scale
  double x = 0, y = 0;
  canvas_matrix_transform_point(&m, &x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
  canvas_matrix_init_identity(&m);
  canvas_matrix_rotate(&m, M_PI / 2);
  x = 1, y = 0;
  canvas_matrix_transform_point(&m, &x, &y);
  // M_PI / 2 is not exactly a quarter turn in double, so the cosine is about 6e-17 instead of 0.
  EXPECT_NEAR(x, 0, 1e-15);
  EXPECT_NEAR(y, 1, 1e-15);
  double dx = 1, dy = 1;
  canvas_matrix_init(&m, 1, 0, 0, 1, 100, 100);
  // A distance takes the linear part alone: the offset of 100 must not show up in the result.
  canvas_matrix_transform_distance(&m, &dx, &dy);
  EXPECT_EQ(dx, 1);
  EXPECT_EQ(dy, 1);
  EXPECT_TRUE(_canvas_matrix_is_translation(&m));
  EXPECT_FALSE(_canvas_matrix_is_identity(&m));
}

TEST(Matrix, BoundingBoxTightness) {
  canvas_matrix_t m;
  // This maps (x, y) to (-y, x), so the 2 by 1 box becomes x from -1 to 0 and y from 0 to 2. With
  // exact zeros on the diagonal the image is itself an axis-aligned box, which is what tight
  // reports.
  canvas_matrix_init(&m, 0, 1, -1, 0, 0, 0);
  double x1 = 0, y1 = 0, x2 = 2, y2 = 1;
  bool tight = false;
  _canvas_matrix_transform_bounding_box(&m, &x1, &y1, &x2, &y2, &tight);
  EXPECT_EQ(x1, -1);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 0);
  EXPECT_EQ(y2, 2);
  EXPECT_TRUE(tight);
  // The same quarter turn made from an angle leaves a tiny cosine in place of the zeros, and tight
  // is then false: the test for it allows no tolerance.
  canvas_matrix_init_rotate(&m, M_PI / 2);
  // The corners are both input and output, so they are set afresh before each call.
  x1 = 0, y1 = 0, x2 = 2, y2 = 1;
  _canvas_matrix_transform_bounding_box(&m, &x1, &y1, &x2, &y2, &tight);
  EXPECT_FALSE(tight);
  canvas_matrix_init_rotate(&m, M_PI / 4);
  x1 = 0, y1 = 0, x2 = 2, y2 = 1;
  _canvas_matrix_transform_bounding_box(&m, &x1, &y1, &x2, &y2, &tight);
  EXPECT_FALSE(tight);
}

TEST(Matrix, IntegerAndPixelExactTests) {
  canvas_matrix_t m;
  // 2.001 rounds to 512 in 1/256 units, which is exactly 2, so an offset that the grid cannot tell
  // from an integer counts as one.
  canvas_matrix_init_translate(&m, 2.001, -3);
  int tx = 0, ty = 0;
  EXPECT_TRUE(_canvas_matrix_is_integer_translation(&m, &tx, &ty));
  EXPECT_EQ(tx, 2);
  EXPECT_EQ(ty, -3);
  // 2.5 becomes 640, which keeps a fraction of 128. The output pointers may be null when just the
  // answer is wanted.
  canvas_matrix_init_translate(&m, 2.5, 0);
  EXPECT_FALSE(_canvas_matrix_is_integer_translation(&m, nullptr, nullptr));
  // A quarter turn with integer offsets sends pixels onto whole pixels; the scale by 2 below does
  // not, though its offsets are integers as well.
  canvas_matrix_init(&m, 0, -1, 1, 0, 4, 5);
  EXPECT_TRUE(_canvas_matrix_is_pixel_exact(&m));
  canvas_matrix_init(&m, 2, 0, 0, 1, 0, 0);
  EXPECT_FALSE(_canvas_matrix_is_pixel_exact(&m));
}

TEST(Matrix, CircleMajorAxisAndBasisScales) {
  canvas_matrix_t m;
  canvas_matrix_init(&m, 3, 0, 0, 2, 50, 50);
  EXPECT_DOUBLE_EQ(_canvas_matrix_transformed_circle_major_axis(&m, 10), 30);
  // A shear: the largest singular value of [[1,1],[0,1]] is the golden ratio.
  canvas_matrix_init(&m, 1, 0, 1, 1, 0, 0);
  // The Gram matrix [[1,1],[1,2]] has the largest eigenvalue (3 + √5) / 2 = 2.618, and its square
  // root is 1.618.
  EXPECT_NEAR(_canvas_matrix_transformed_circle_major_axis(&m, 1), (1 + std::sqrt(5.0)) / 2, 1e-12);
  double basis, normal;
  canvas_matrix_init(&m, 3, 0, 0, 2, 0, 0);
  // The x basis vector becomes 3 long, and the normal scale follows from the determinant: 6 / 3 =
  // 2.
  ASSERT_EQ(_canvas_matrix_compute_basis_scale_factors(&m, &basis, &normal, true), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(basis, 3);
  EXPECT_EQ(normal, 2);
  // Along y the transformed basis vector is 2 long; the basis scale is then the minor one, |det| / 2.
  ASSERT_EQ(_canvas_matrix_compute_basis_scale_factors(&m, &basis, &normal, false), CANVAS_STATUS_SUCCESS);
  // Here 6 / 2 = 3 is the basis scale and the length 2 the normal one, so both settings of the
  // flag agree for this diagonal matrix.
  EXPECT_EQ(basis, 3);
  EXPECT_EQ(normal, 2);
  // A matrix that collapses everything is a valid input with scale 0; an error is kept for a
  // determinant that is not finite, as with the NaN below.
  canvas_matrix_init(&m, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(_canvas_matrix_compute_basis_scale_factors(&m, &basis, &normal, true), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(basis, 0);
  canvas_matrix_init(&m, std::nan(""), 0, 0, 1, 0, 0);
  EXPECT_EQ(_canvas_matrix_compute_basis_scale_factors(&m, &basis, &normal, true), CANVAS_STATUS_INVALID_MATRIX);
}

TEST(Matrix, MondrelTransformSendsTheOriginsPreimageToTheOrigin) {
  canvas_matrix_t m;
  canvas_matrix_init_identity(&m);
  mondrel_transform t;
  _canvas_matrix_to_mondrel_matrix(&m, &t);
  // 65536 is 1.0 in 16.16, the format of the whole 3 by 3 matrix.
  EXPECT_EQ(t.matrix[0][0], 65536);
  EXPECT_EQ(t.matrix[0][2], 0);
  EXPECT_EQ(t.matrix[2][2], 65536);

  // The origin's preimage is near (-28.99, 18.25). Rounding a coefficient to 1/65536 can err by
  // half a step, and times 28.99 that is more than 14 steps, so the exact zeros below need an
  // offset that makes up for it.
  canvas_matrix_init(&m, 0.3, 0.1, -0.2, 0.7, 12.345678, -9.87654);
  _canvas_matrix_to_mondrel_matrix(&m, &t);
  canvas_matrix_t inv = m;
  ASSERT_EQ(canvas_matrix_invert(&inv), CANVAS_STATUS_SUCCESS);
  double x = 0, y = 0;
  canvas_matrix_transform_point(&inv, &x, &y);
  // The third component is the homogeneous 1.0; without it the translation column would not take
  // part.
  mondrel_hvector v = {{_canvas_fixed_16_16_from_double(x), _canvas_fixed_16_16_from_double(y), 65536}};
  ASSERT_TRUE(mondrel_transform_point_3d(&t, &v));
  EXPECT_EQ(v.vector[0], 0);
  EXPECT_EQ(v.vector[1], 0);
}

TEST(Box, RoundingIntersectionAndContainment) {
  // In pixels the box runs from (-0.5, -0.5) to (0.25, 1). Rounding goes outward, to -1 and 1 on
  // both axes, so each side is 2.
  canvas_box_t box = {{-128, -128}, {64, 256}};
  canvas_rectangle_int_t r;
  _canvas_box_round_to_rectangle(&box, &r);
  EXPECT_EQ(r.x, -1);
  EXPECT_EQ(r.y, -1);
  EXPECT_EQ(r.width, 2u);
  EXPECT_EQ(r.height, 2u);

  // Rectangles that merely share the edge x = 10 do not intersect, and the first one is emptied,
  // not left as it was.
  canvas_rectangle_int_t a = {0, 0, 10, 10}, b = {10, 0, 5, 5};
  EXPECT_FALSE(_canvas_rectangle_intersect(&a, &b));
  EXPECT_EQ(a.width, 0u);
  a = {0, 0, 10, 10};
  b = {5, -5, 10, 10};
  EXPECT_TRUE(_canvas_rectangle_intersect(&a, &b));
  EXPECT_EQ(a.x, 5);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, 5u);
  EXPECT_EQ(a.height, 5u);
  // The right edge of a is 2147483656, past int32, and that of b is INT32_MAX. One column is left,
  // provided the edges are added in a wider type.
  a = {INT32_MAX - 1, 0, 10, 10};
  b = {0, 0, 0x7fffffffu, 10};
  EXPECT_TRUE(_canvas_rectangle_intersect(&a, &b)) << "edges beyond int32 do not wrap";
  EXPECT_EQ(a.width, 1u);

  canvas_box_t unit = {{0, 0}, {256, 256}};
  // The far corner belongs to the box: containment includes all four edges, unlike the rectangle
  // overlap above.
  canvas_point_t corner = {256, 256};
  EXPECT_TRUE(_canvas_box_contains_point(&unit, &corner));
}

TEST(Box, SegmentIntersectionAgainstSampling) {
  // Every segment between lattice points around a box, against a dense walk along the segment.
  canvas_box_t box = {{0, 0}, {4, 4}};
  // 11 * 11 starts and 6 * 4 ends make 2904 segments, among them some of zero length.
  for (int x1 = -3; x1 <= 7; x1++)
    for (int y1 = -3; y1 <= 7; y1++)
      for (int x2 = -3; x2 <= 7; x2 += 2)
        for (int y2 = -3; y2 <= 7; y2 += 3) {
          canvas_line_t line = {{x1, y1}, {x2, y2}};
          bool hit = false;
          // Both ends are sampled exactly, at t = 0 and t = 1, and the box is taken as closed, so
          // touching an edge is a hit.
          for (int k = 0; k <= 1000 && !hit; k++) {
            double t = k / 1000.0;
            double x = x1 + t * (x2 - x1), y = y1 + t * (y2 - y1);
            hit = x >= 0 && x <= 4 && y >= 0 && y <= 4;
          }
          // Sampling may miss a graze of a single corner point, which counts as a hit.
          for (int cx : {0, 4})
            for (int cy : {0, 4})
              if (int64_t{x2 - x1} * (cy - y1) == int64_t{y2 - y1} * (cx - x1) && std::min(x1, x2) <= cx &&
                  cx <= std::max(x1, x2) && std::min(y1, y2) <= cy && cy <= std::max(y1, y2))
                hit = true;
          EXPECT_EQ(_canvas_box_intersects_line_segment(&box, &line), hit)
              << x1 << "," << y1 << " - " << x2 << "," << y2;
        }
}

TEST(Slope, ComparisonOrder) {
  // The sign tells which direction comes first by angle; length does not matter, so (2, 4) equals
  // (1, 2). Opposite directions have a zero cross product and still must not compare equal. A zero
  // vector sorts after the others here and equals itself. The last row needs 64-bit products:
  // INT32_MAX * 2 overflows an int32.
  struct row {
    canvas_slope_t a, b;
    int expected;
  } rows[] = {
      {{1, 0}, {-1, 0}, 1}, {{-1, 0}, {1, 0}, -1}, {{0, 1}, {0, -1}, 1},
      {{0, 0}, {3, 4}, 1},  {{3, 4}, {0, 0}, -1},  {{0, 0}, {0, 0}, 0},
      {{2, 4}, {1, 2}, 0},  {{1, 1}, {1, 2}, -1},  {{INT32_MAX, 1}, {INT32_MAX, 2}, -1},
  };
  for (const row &r : rows)
    EXPECT_EQ(_canvas_slope_compare(&r.a, &r.b), r.expected)
        << r.a.dx << "," << r.a.dy << " " << r.b.dx << "," << r.b.dy;
}

// ---- wide integers against schoolbook arithmetic on 32-bit digits ----

struct rng {
  // Must start nonzero: shifts and xors turn a zero state into zero again. The seeds are fixed, so
  // a failing round repeats on every run.
  uint64_t s;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Uniform values alone would hardly meet the edge cases, so the draw is split between full-width
  // values, values of random length, 0 to 4, and the top three values, where carries and borrows
  // run through whole words.
  uint64_t wide_value() {
    switch (next() % 4) {
      case 0: return next();
      case 1: return next() >> (next() % 64);
      case 2: return next() % 5;
      default: return ~uint64_t{0} - next() % 3;
    }
  }
};

// Schoolbook multiplication of two 4-digit numbers, low digits first, kept modulo 2^128.
void school_mul(const uint32_t a[4], const uint32_t b[4], uint32_t out[4]) {
  uint64_t acc[8] = {};
  // Columns with i + j >= 4 weigh 2^128 or more and drop out of the result.
  for (int i = 0; i < 4; i++)
    for (int j = 0; i + j < 4; j++) {
      uint64_t p = uint64_t{a[i]} * b[j];
      int k = i + j;
      // Each stored digit stays below 2^32, so the sum cannot overflow 64 bits. What does not fit
      // goes on to the next digit until nothing is left or the carry leaves the top.
      while (p != 0 && k < 4) {
        uint64_t s = acc[k] + (p & 0xffffffff);
        acc[k] = s & 0xffffffff;
        p = (p >> 32) + (s >> 32);
        k++;
      }
    }
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint32_t>(acc[i]);
}

void digits(canvas_uint128_t v, uint32_t d[4]) {
  d[0] = static_cast<uint32_t>(v.lo);
  d[1] = static_cast<uint32_t>(v.lo >> 32);
  d[2] = static_cast<uint32_t>(v.hi);
  d[3] = static_cast<uint32_t>(v.hi >> 32);
}

// Schoolbook long division bit by bit; returns false for a zero divisor.
bool school_divrem(canvas_uint128_t n, canvas_uint128_t d, canvas_uint128_t *q, canvas_uint128_t *r) {
  // q and r stay unwritten in this case, so callers must look at the result first.
  if (d.lo == 0 && d.hi == 0) return false;
  canvas_uint128_t rem = {0, 0}, quo = {0, 0};
  for (int bit = 127; bit >= 0; bit--) {
    // The shift loses no bit: rem is at most the part of n read so far, which is below 2^127
    // before the last step. For 7 / 2 the remainder runs 1, 3 - 2 = 1, 3 - 2 = 1, giving quotient
    // 3 and remainder 1.
    rem = {rem.lo << 1, (rem.hi << 1) | (rem.lo >> 63)};
    uint64_t nb = bit >= 64 ? (n.hi >> (bit - 64)) & 1 : (n.lo >> bit) & 1;
    rem.lo |= nb;
    bool ge = rem.hi > d.hi || (rem.hi == d.hi && rem.lo >= d.lo);
    if (ge) {
      // Taken before rem is overwritten, since the high half needs to know whether the low half
      // wrapped.
      uint64_t borrow = rem.lo < d.lo;
      rem = {rem.lo - d.lo, rem.hi - d.hi - borrow};
      if (bit >= 64) quo.hi |= uint64_t{1} << (bit - 64);
      else quo.lo |= uint64_t{1} << bit;
    }
  }
  *q = quo;
  *r = rem;
  return true;
}

TEST(WideInt, MultiplyAndDivideAgainstSchoolbook) {
  rng g{0x9e3779b97f4a7c15ull};
  for (int i = 0; i < 20000; i++) {
    // The high half of the divisor is 0 in two rounds of three, so divisors of one word and of two
    // both get many rounds.
    canvas_uint128_t a = {g.wide_value(), g.wide_value()}, b = {g.wide_value(), i % 3 ? 0 : g.wide_value()};
    uint32_t da[4], db[4], dm[4], dp[4];
    digits(a, da);
    digits(b, db);
    school_mul(da, db, dm);
    digits(_canvas_uint128_mul(a, b), dp);
    ASSERT_EQ(std::vector<uint32_t>(dp, dp + 4), std::vector<uint32_t>(dm, dm + 4));

    canvas_uint128_t q, r;
    if (school_divrem(a, b, &q, &r)) {
      canvas_uquorem128_t qr = _canvas_uint128_divrem(a, b);
      ASSERT_TRUE(_canvas_uint128_eq(qr.quo, q));
      ASSERT_TRUE(_canvas_uint128_eq(qr.rem, r));
    }

    uint64_t x = g.wide_value(), y = g.wide_value();
    canvas_uint128_t p = _canvas_uint64x64_128_mul(x, y);
    // Two digits by two fill at most four, so the reference that works modulo 2^128 is exact here.
    uint32_t dx[4] = {static_cast<uint32_t>(x), static_cast<uint32_t>(x >> 32), 0, 0};
    uint32_t dy[4] = {static_cast<uint32_t>(y), static_cast<uint32_t>(y >> 32), 0, 0};
    school_mul(dx, dy, dm);
    digits(p, dp);
    ASSERT_EQ(std::vector<uint32_t>(dp, dp + 4), std::vector<uint32_t>(dm, dm + 4));

    int64_t sx = static_cast<int64_t>(x), sy = static_cast<int64_t>(y);
    canvas_int128_t sp = _canvas_int64x64_128_mul(sx, sy);
    // The compiler's own 128-bit type is the reference for the sign. sx is widened before the
    // multiplication; a 64-bit product would overflow.
    ASSERT_EQ(static_cast<i128>((u128{sp.hi} << 64) | sp.lo), i128{sx} * sy);
  }
}

TEST(WideInt, NinetySixBySixtyFour) {
  rng g{12345};
  for (int i = 0; i < 20000; i++) {
    uint64_t den = g.wide_value() >> (g.next() % 40);
    // The high word keeps at most 32 bits, so the numerator stays below 2^96, as the division
    // requires.
    canvas_uint128_t num = {g.next(), g.next() >> (32 + g.next() % 32)};
    canvas_uquorem64_t qr = _canvas_uint_96by64_32x64_divrem(num, den);
    canvas_uint128_t q, r;
    bool ok = school_divrem(num, {den, 0}, &q, &r);
    // A quotient that needs more than 32 bits, or a zero divisor, is reported by a quotient of all
    // ones with the denominator as remainder.
    if (!ok || q.hi != 0 || (q.lo >> 32) != 0) {
      ASSERT_EQ(qr.quo, UINT64_MAX);
      ASSERT_EQ(qr.rem, den);
    } else {
      ASSERT_EQ(qr.quo, q.lo);
      ASSERT_EQ(qr.rem, r.lo);
    }
  }
  // 2^64 / 2 = 2^63 does not fit 32 bits; the signed form marks this with INT64_MAX and again
  // returns the denominator.
  canvas_quorem64_t s = _canvas_int_96by64_32x64_divrem(_canvas_uint128_lsl(_canvas_uint32_to_uint128(1), 64), 2);
  EXPECT_EQ(s.quo, INT64_MAX);
  EXPECT_EQ(s.rem, 2);
  s = _canvas_int_96by64_32x64_divrem(_canvas_int64_to_int128(-7), 2);
  // Signed division truncates toward zero, and the remainder takes the sign of the numerator: -3 *
  // 2 - 1 = -7.
  EXPECT_EQ(s.quo, -3);
  EXPECT_EQ(s.rem, -1);
  s = _canvas_int_96by64_32x64_divrem(_canvas_int64_to_int128(7), 0);
  EXPECT_EQ(s.quo, INT64_MAX) << "a zero denominator is overflow, never a division";
}

TEST(WideInt, ShiftsComparisonsAndSignedDivision) {
  canvas_int128_t m1 = _canvas_int32_to_int128(-1);
  EXPECT_EQ(m1.hi, UINT64_MAX);
  // The same bits order differently by type: all ones is -1 when signed and the largest value when
  // unsigned.
  EXPECT_TRUE(_canvas_int128_lt(m1, _canvas_int32_to_int128(0)));
  EXPECT_FALSE(_canvas_uint128_lt(m1, _canvas_int32_to_int128(0)));
  EXPECT_EQ(_canvas_int128_cmp(_canvas_int32_to_int128(3), _canvas_int32_to_int128(3)), 0);
  EXPECT_EQ(_canvas_uint128_cmp(_canvas_uint32_to_uint128(2), _canvas_uint32_to_uint128(3)), -1);
  canvas_uint128_t one = _canvas_uint32_to_uint128(1);
  // Bit 100 lies in the high word at 100 - 64 = 36.
  EXPECT_EQ(_canvas_uint128_lsl(one, 100).hi, uint64_t{1} << 36);
  EXPECT_EQ(_canvas_uint128_rsl(_canvas_uint128_lsl(one, 127), 127).lo, 1u);
  // The arithmetic shift copies the top bit down, giving all ones where the logical shift above
  // gives 1.
  EXPECT_EQ(_canvas_uint128_rsa(_canvas_uint128_lsl(one, 127), 127).lo, UINT64_MAX);
  EXPECT_TRUE(_canvas_uint128_eq(_canvas_uint128_negate(one), m1));
  EXPECT_TRUE(_canvas_uint128_eq(_canvas_uint128_not(_canvas_uint32_to_uint128(0)), m1));
  EXPECT_TRUE(_canvas_uint128_eq(_canvas_uint128_sub(_canvas_uint32_to_uint128(0), one), m1));
  EXPECT_TRUE(_canvas_uint128_eq(_canvas_uint128_add(m1, one), _canvas_uint32_to_uint128(0)));

  canvas_quorem128_t qr = _canvas_int128_divrem(_canvas_int32_to_int128(-7), _canvas_int32_to_int128(2));
  EXPECT_TRUE(_canvas_uint128_eq(qr.quo, _canvas_int32_to_int128(-3)));
  EXPECT_TRUE(_canvas_uint128_eq(qr.rem, _canvas_int32_to_int128(-1)));
  canvas_quorem64_t q64 = _canvas_int64_divrem(7, -2);
  EXPECT_EQ(q64.quo, -3);
  EXPECT_EQ(q64.rem, 1);
  q64 = _canvas_int64_divrem(INT64_MIN, -1);  // the magnitude wraps instead of trapping
  // Just the remainder is checked, since the true quotient 2^63 has no int64 value.
  EXPECT_EQ(q64.rem, 0);
  canvas_uquorem64_t u64 = _canvas_uint64_divrem(5, 0);
  // Unlike the 96-by-64 division, this one returns the numerator as the remainder when the divisor
  // is zero.
  EXPECT_EQ(u64.quo, UINT64_MAX);
  EXPECT_EQ(u64.rem, 5u);
}

}  // namespace
