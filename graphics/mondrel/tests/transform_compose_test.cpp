// Rotations and the floating composition calls as a program turning an image would use them: each result
// against the matrices written out by hand, and the forward and reverse pair checked to stay inverses.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mondrel.h"

namespace {

constexpr mondrel_fixed_t one = 0x10000;

void expect_f_matrix(const mondrel_f_transform &t, const double (&want)[3][3], double tolerance = 1e-12) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(want[i][j], t.m[i][j], tolerance) << "element " << i << "," << j;
}

void expect_f_identity(const mondrel_f_transform &t) { expect_f_matrix(t, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1e-9); }

}  // namespace

TEST(TransformRotate, FixedRotationHasTheCosineAndSineRows) {
  struct angle_case {
    mondrel_fixed_t c, s;
  };
  // A quarter turn, an eighth (cos = sin = 0.7071 as 16.16) and a turn backwards by a quarter.
  const angle_case cases[] = {{0, one}, {46341, 46341}, {0, -one}, {one, 0}};
  for (auto [c, s] : cases) {
    mondrel_transform t;
    mondrel_transform_init_rotate(&t, c, s);
    const mondrel_fixed_t want[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, one}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(want[i][j], t.matrix[i][j]) << c << "," << s << " at " << i << j;
  }
}

TEST(TransformRotate, QuarterTurnMovesPointsAroundTheOrigin) {
  mondrel_transform t;
  mondrel_transform_init_rotate(&t, 0, one);
  // (3, 1) turned by 90 degrees counter-clockwise in a y-up frame is (-1, 3).
  mondrel_hvector v = {{3 * one, 1 * one, one}};
  ASSERT_TRUE(mondrel_transform_point_3d(&t, &v));
  EXPECT_EQ(-1 * one, v.vector[0]);
  EXPECT_EQ(3 * one, v.vector[1]);
  EXPECT_EQ(one, v.vector[2]);

  // Four quarter turns compose to the identity.
  mondrel_transform acc;
  mondrel_transform_init_identity(&acc);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(mondrel_transform_multiply(&acc, &t, &acc));
  EXPECT_TRUE(mondrel_transform_is_identity(&acc));
}

TEST(TransformRotate, FixedRotateComposesWithTheInitRotateInverse) {
  mondrel_transform forward, reverse;
  mondrel_transform_init_translate(&forward, 5 * one, 7 * one);
  mondrel_transform_init_identity(&reverse);
  ASSERT_TRUE(mondrel_transform_translate(nullptr, &reverse, 5 * one, 7 * one));
  ASSERT_TRUE(mondrel_transform_rotate(&forward, &reverse, 0, one));
  // forward = R(90) . T(5, 7): the translation turned as well.
  EXPECT_EQ(0, forward.matrix[0][0]);
  EXPECT_EQ(-one, forward.matrix[0][1]);
  EXPECT_EQ(-7 * one, forward.matrix[0][2]);
  EXPECT_EQ(5 * one, forward.matrix[1][2]);
  EXPECT_TRUE(mondrel_transform_is_inverse(&forward, &reverse));
}

TEST(FloatTransform, InitOperationsMatchTheirFixedNamesakes) {
  mondrel_f_transform t;
  mondrel_f_transform_init_scale(&t, 2.5, -0.5);
  expect_f_matrix(t, {{2.5, 0, 0}, {0, -0.5, 0}, {0, 0, 1}}, 0);
  mondrel_f_transform_init_rotate(&t, 0.6, 0.8);
  expect_f_matrix(t, {{0.6, -0.8, 0}, {0.8, 0.6, 0}, {0, 0, 1}}, 0);
  mondrel_f_transform_init_translate(&t, -3, 4.25);
  expect_f_matrix(t, {{1, 0, -3}, {0, 1, 4.25}, {0, 0, 1}}, 0);

  // The fixed forms converted element by element give the same matrices.
  mondrel_transform fixed;
  mondrel_transform_init_rotate(&fixed, 0x9999, 0xCCCC);
  mondrel_f_transform_from_mondrel_transform(&t, &fixed);
  expect_f_matrix(t, {{0x9999 / 65536.0, -0xCCCC / 65536.0, 0}, {0xCCCC / 65536.0, 0x9999 / 65536.0, 0}, {0, 0, 1}}, 0);
  mondrel_transform_init_scale(&fixed, -0x18000, 1);
  mondrel_f_transform_from_mondrel_transform(&t, &fixed);
  expect_f_matrix(t, {{-1.5, 0, 0}, {0, 1.0 / 65536, 0}, {0, 0, 1}}, 0);
}

TEST(FloatTransform, Point3dStoresTheProductWithoutDividing) {
  struct point_case {
    double m[3][3];
    double in[3], want[3];
  };
  const point_case cases[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {3, -4, 1}, {3, -4, 1}},
      {{{2, 0, 1}, {0, 3, -1}, {0, 0, 1}}, {1, 1, 1}, {3, 2, 1}},
      // A projective row: w comes out 0, which point_3d stores without complaint.
      {{{1, 0, 0}, {0, 1, 0}, {1, -1, 0}}, {5, 5, 1}, {5, 5, 0}},
      {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {1, 0, -1}, {-2, -2, -2}},
  };
  for (const auto &c : cases) {
    mondrel_f_transform t;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t.m[i][j] = c.m[i][j];
    mondrel_f_hvector v = {{c.in[0], c.in[1], c.in[2]}};
    mondrel_f_transform_point_3d(&t, &v);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.want[k], v.v[k]) << k;
  }
}

TEST(FloatTransform, RotateAndTranslateKeepForwardAndReverseInverse) {
  mondrel_f_transform forward, reverse, product;
  mondrel_f_transform_init_identity(&forward);
  mondrel_f_transform_init_identity(&reverse);
  const double a = std::numbers::pi / 6;
  ASSERT_TRUE(mondrel_f_transform_translate(&forward, &reverse, 10, -20));
  ASSERT_TRUE(mondrel_f_transform_rotate(&forward, &reverse, std::cos(a), std::sin(a)));
  ASSERT_TRUE(mondrel_f_transform_scale(&forward, &reverse, 2, 4));
  ASSERT_TRUE(mondrel_f_transform_translate(&forward, &reverse, -1.5, 0.25));

  mondrel_f_transform_multiply(&product, &forward, &reverse);
  expect_f_identity(product);
  mondrel_f_transform_multiply(&product, &reverse, &forward);
  expect_f_identity(product);

  // forward = T(-1.5, 0.25) . S(2, 4) . R(30) . T(10, -20), applied to the origin by hand.
  const double x0 = 10, y0 = -20;
  const double xr = std::cos(a) * x0 - std::sin(a) * y0, yr = std::sin(a) * x0 + std::cos(a) * y0;
  mondrel_f_hvector v = {{0, 0, 1}};
  ASSERT_TRUE(mondrel_f_transform_point(&forward, &v));
  EXPECT_NEAR(2 * xr - 1.5, v.v[0], 1e-9);
  EXPECT_NEAR(4 * yr + 0.25, v.v[1], 1e-9);
}

TEST(FloatTransform, EachCompositionTakesOnlyTheMatricesGiven) {
  mondrel_f_transform forward, reverse;
  mondrel_f_transform_init_identity(&forward);
  ASSERT_TRUE(mondrel_f_transform_rotate(&forward, nullptr, 0, 1));
  expect_f_matrix(forward, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, 0);
  mondrel_f_transform_init_identity(&reverse);
  ASSERT_TRUE(mondrel_f_transform_rotate(nullptr, &reverse, 0, 1));
  expect_f_matrix(reverse, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, 0);
  mondrel_f_transform_init_identity(&reverse);
  ASSERT_TRUE(mondrel_f_transform_translate(nullptr, &reverse, 3, 4));
  expect_f_matrix(reverse, {{1, 0, -3}, {0, 1, -4}, {0, 0, 1}}, 0);
  EXPECT_TRUE(mondrel_f_transform_translate(nullptr, nullptr, 1, 1));
  EXPECT_TRUE(mondrel_f_transform_rotate(nullptr, nullptr, 1, 0));

  // forward on the left, reverse on the right: translate after a scale moves by the unscaled amount.
  mondrel_f_transform_init_scale(&forward, 2, 2);
  mondrel_f_transform_init_scale(&reverse, 0.5, 0.5);
  ASSERT_TRUE(mondrel_f_transform_translate(&forward, &reverse, 1, 1));
  expect_f_matrix(forward, {{2, 0, 1}, {0, 2, 1}, {0, 0, 1}}, 0);
  expect_f_matrix(reverse, {{0.5, 0, -0.5}, {0, 0.5, -0.5}, {0, 0, 1}}, 0);
}

TEST(FloatTransform, RotatedBoundsCoverTheTurnedBox) {
  mondrel_f_transform t;
  const double a = std::numbers::pi / 4;
  mondrel_f_transform_init_rotate(&t, std::cos(a), std::sin(a));
  // The 10x10 box turned by 45 degrees spans x from -7.07 to 7.07 and y from 0 to 14.14.
  mondrel_box16_t box = {0, 0, 10, 10};
  ASSERT_TRUE(mondrel_f_transform_bounds(&t, &box));
  EXPECT_EQ(-8, box.x1);
  EXPECT_EQ(8, box.x2);
  EXPECT_EQ(0, box.y1);
  EXPECT_EQ(15, box.y2);

  // The fixed rotation of the same angle bounds to the same box.
  mondrel_transform fixed;
  ASSERT_TRUE(mondrel_transform_from_mondrel_f_transform(&fixed, &t));
  mondrel_box16_t fixed_box = {0, 0, 10, 10};
  ASSERT_TRUE(mondrel_transform_bounds(&fixed, &fixed_box));
  EXPECT_EQ(box.x1, fixed_box.x1);
  EXPECT_EQ(box.x2, fixed_box.x2);
  EXPECT_EQ(box.y2, fixed_box.y2);
  EXPECT_LE(fixed_box.y1, 0);
  EXPECT_GE(fixed_box.y1, -1);
}
