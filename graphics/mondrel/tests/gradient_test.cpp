// Solid and gradient images: the walker under every repeat mode, the documented gradient examples,
// classification, and long or degenerate geometry that must neither overflow nor convert NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mondrel-private.h"

namespace {

constexpr mondrel_color_t kBlack = {0, 0, 0, 0xffff};
constexpr mondrel_color_t kWhite = {0xffff, 0xffff, 0xffff, 0xffff};

// The fill value cannot be a valid premultiplied pixel, because its blue 0xef exceeds its alpha
// 0xde. Callers compare against it to prove that the fetch wrote every pixel. Validation comes
// first so that repeat and transform settings made since creation apply.
std::vector<uint32_t> fetch_row(mondrel_image_t *img, int x, int y, int width) {
  _mondrel_image_validate(img);
  std::vector<uint32_t> out(width, 0xdeadbeef);
  _mondrel_image_get_scanline_32(img, x, y, width, out.data(), nullptr, 0);
  return out;
}

// x1 and x2 are 16.16 fixed point, so 256 << 16 means 256 pixels; both ends lie on y = 0. The
// caller owns the returned image.
mondrel_image_t *black_to_white(int32_t x1, int32_t x2, mondrel_repeat_t repeat) {
  mondrel_gradient_stop_t stops[] = {{0, kBlack}, {0x10000, kWhite}};
  mondrel_point_fixed_t p1 = {x1, 0}, p2 = {x2, 0};
  mondrel_image_t *img = mondrel_image_create_linear_gradient(&p1, &p2, stops, 2);
  mondrel_image_set_repeat(img, repeat);
  return img;
}

uint32_t grey(uint32_t v) { return 0xff000000 | v << 16 | v << 8 | v; }

}  // namespace

TEST(Gradient, LinearPadExample) {
  mondrel_image_t *img = black_to_white(0, 256 << 16, MONDREL_REPEAT_PAD);
  // The row starts at x = -4, so element 4 + i is pixel i.
  std::vector<uint32_t> row = fetch_row(img, -4, 0, 264);
  EXPECT_EQ(row[0], grey(0));  // left of p1
  EXPECT_EQ(row[4], grey(0));  // pixel 0
  // Pixel 255 is 255/256 of the way along: 255 * 255 / 256 is just over 254 and truncates to it.
  // Full white is reached only at pixel 256.
  EXPECT_EQ(row[4 + 255], grey(254));  // pixel 255
  EXPECT_EQ(row[4 + 256], grey(255));
  EXPECT_EQ(row[263], grey(255));
  mondrel_image_unref(img);
  img = black_to_white(0, 256 << 16, MONDREL_REPEAT_NONE);
  row = fetch_row(img, -4, 0, 264);
  EXPECT_EQ(row[0], 0u);
  // Element 263 is pixel 259, past p2, where NONE yields transparent instead of the end colour.
  EXPECT_EQ(row[263], 0u);
  EXPECT_EQ(row[4], grey(0));
  mondrel_image_unref(img);
}

TEST(Gradient, WalkerRepeatModes) {
  const mondrel_color_t red = {0xffff, 0, 0, 0xffff}, blue = {0, 0, 0xffff, 0xffff};
  // Stops at 0.25 and 0.75 leave a gap at either end, which is where the repeat modes differ.
  mondrel_gradient_stop_t stops[] = {{0x4000, red}, {0xc000, blue}};
  mondrel_point_fixed_t p1 = {0, 0}, p2 = {0x10000, 0};
  mondrel_image_t *img = mondrel_image_create_linear_gradient(&p1, &p2, stops, 2);
  mondrel_gradient_walker_t w;
  struct Case {
    uint32_t repeat;
    int64_t pos;
    int64_t same_as;  // a position with the same colour
  };
  // Each pair follows from the period. NORMAL adds 0x10000, so -0x2000 matches 0xe000; REFLECT
  // mirrors about whole numbers, so 0x14000 matches 0x20000 - 0x14000 = 0xc000. PAD holds the
  // first and last stop colours however far out the position lies.
  const Case cases[] = {
      {MONDREL_REPEAT_NORMAL, 0x0000, 0x10000},  // across the wrap, in two repetitions
      {MONDREL_REPEAT_NORMAL, -0x2000, 0xe000},
      {MONDREL_REPEAT_REFLECT, 0x14000, 0xc000},  // 1.25 mirrors to 0.75
      {MONDREL_REPEAT_REFLECT, -0x3000, 0x3000},
      {MONDREL_REPEAT_PAD, -0x7fffffffffffll, 0x4000},
      {MONDREL_REPEAT_PAD, 0x7fffffffffffll, 0xc000},
  };
  for (const Case &c : cases) {
    _mondrel_gradient_walker_init(&w, img, c.repeat);
    uint32_t a = _mondrel_gradient_walker_pixel(&w, c.pos);
    // The walker remembers the segment it last used, so it is set up again to make the second
    // lookup independent of the first.
    _mondrel_gradient_walker_init(&w, img, c.repeat);
    uint32_t b = _mondrel_gradient_walker_pixel(&w, c.same_as);
    EXPECT_EQ(a, b) << c.repeat << " " << c.pos;
  }
  // NORMAL interpolates from the 0.75 stop to the next repetition's 0.25 stop: halfway is at 0 (= 1.0).
  _mondrel_gradient_walker_init(&w, img, MONDREL_REPEAT_NORMAL);
  uint32_t mid = _mondrel_gradient_walker_pixel(&w, 0);
  // The left neighbour is the blue stop of the previous repetition, at -0x4000, and the right one
  // is red at 0x4000. Position 0 lies midway, which gives 127 for both channels.
  EXPECT_EQ(w.left_x, 0xc000 - 0x10000);
  EXPECT_EQ((mid >> 16) & 0xff, 0x7fu);
  EXPECT_EQ(mid & 0xff, 0x7fu);
  _mondrel_gradient_walker_init(&w, img, MONDREL_REPEAT_NONE);
  // 0x1000 lies before the first stop at 0x4000, and NONE has no colour there.
  EXPECT_EQ(_mondrel_gradient_walker_pixel(&w, 0x1000), 0u);
  mondrel_image_unref(img);
}

TEST(Gradient, InterpolatesUnpremultiplied) {
  const mondrel_color_t opaque_red = {0xffff, 0, 0, 0xffff}, clear_red = {0xffff, 0, 0, 0};
  mondrel_gradient_stop_t stops[] = {{0, opaque_red}, {0x10000, clear_red}};
  mondrel_point_fixed_t p1 = {0, 0}, p2 = {0x10000, 0};
  mondrel_image_t *img = mondrel_image_create_linear_gradient(&p1, &p2, stops, 2);
  mondrel_gradient_walker_t w;
  _mondrel_gradient_walker_init(&w, img, MONDREL_REPEAT_PAD);
  uint32_t p = _mondrel_gradient_walker_pixel(&w, 0x8000);
  // Both stops have full red, so only alpha changes and is 127 halfway. The returned pixel is
  // premultiplied, which brings red down to 127 too.
  EXPECT_EQ(p >> 24, 127u);
  EXPECT_EQ((p >> 16) & 0xff, 127u);
  mondrel_image_unref(img);
}

TEST(Gradient, ClassifyAndDegenerateLinear) {
  mondrel_image_t *along_x = black_to_white(0, 100 << 16, MONDREL_REPEAT_PAD);
  EXPECT_EQ(_mondrel_image_classify(along_x, 3, 4, 50, 7), SOURCE_IMAGE_CLASS_HORIZONTAL);
  mondrel_gradient_stop_t stops[] = {{0, kBlack}, {0x10000, kWhite}};
  mondrel_point_fixed_t p1 = {0, 0}, p2 = {0, 100 << 16};
  mondrel_image_t *along_y = mondrel_image_create_linear_gradient(&p1, &p2, stops, 2);
  EXPECT_EQ(_mondrel_image_classify(along_y, 3, 4, 50, 7), SOURCE_IMAGE_CLASS_VERTICAL);
  // A gradient along y has one colour per row, which is what the VERTICAL class promises to
  // callers.
  std::vector<uint32_t> row = fetch_row(along_y, 0, 50, 8);
  for (uint32_t p : row) EXPECT_EQ(p, row[0]);
  // p1 = p2: every pixel has the colour of position 0.
  mondrel_image_t *point = mondrel_image_create_linear_gradient(&p1, &p1, stops, 2);
  row = fetch_row(point, -10, 3, 8);
  for (uint32_t p : row) EXPECT_EQ(p, grey(0));
  // A linear gradient needs at least two stops, while the conical one further down is created with
  // a single stop.
  EXPECT_EQ(mondrel_image_create_linear_gradient(&p1, &p2, stops, 1), nullptr);
  mondrel_image_unref(along_x);
  mondrel_image_unref(along_y);
  mondrel_image_unref(point);
}

// The first pair spans 2^32 - 1 units on each axis, so its squared length is close to 2^65. The
// third pair is one unit long, 1/65536 of a pixel: at x = -30000 the position is about 181 million
// gradient lengths from p1.
TEST(Gradient, LongAndFarGeometryStaysDefined) {
  // Ends at the limits of the fixed range: squared lengths and offsets exceed 64 bits in a naive set-up.
  const mondrel_point_fixed_t ends[][2] = {
      {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}},
      {{INT32_MAX, 0}, {INT32_MIN, 1}},
      {{INT32_MIN, INT32_MAX}, {INT32_MIN + 1, INT32_MAX}},
  };
  mondrel_gradient_stop_t stops[] = {{0, kBlack}, {0x10000, kWhite}};
  for (const auto &e : ends)
    for (int repeat = 0; repeat < 4; ++repeat) {
      mondrel_image_t *img = mondrel_image_create_linear_gradient(&e[0], &e[1], stops, 2);
      mondrel_image_set_repeat(img, static_cast<mondrel_repeat_t>(repeat));
      mondrel_transform t;
      mondrel_transform_init_scale(&t, 0x7fff0000, 0x10000);
      // The homogeneous coordinate becomes 1 + 3x / 65536, about -0.37 at x = -30000, so the
      // division also meets a negative w.
      t.matrix[2][0] = 3;  // projective
      for (bool transformed : {false, true}) {
        // A null transform removes the matrix; the first pass runs without one.
        mondrel_image_set_transform(img, transformed ? &t : nullptr);
        // The class is ignored; the call is made for the arithmetic it does on such a large area.
        _mondrel_image_classify(img, -30000, -30000, 60000, 60000);
        std::vector<uint32_t> row = fetch_row(img, -30000, 20000, 64);
        for (uint32_t p : row) EXPECT_NE(p, 0xdeadbeef);
      }
      mondrel_image_unref(img);
    }
}

TEST(Gradient, RadialDegenerateCases) {
  mondrel_gradient_stop_t stops[] = {{0, kBlack}, {0x10000, kWhite}};
  struct Case {
    mondrel_point_fixed_t c1, c2;
    mondrel_fixed_t r1, r2;
  };
  // The position solves a quadratic whose leading coefficient is A = dx² + dy² - dr². The second
  // case has 100 - 100 = 0 and becomes linear; the concentric one has -400, in square pixels.
  const Case cases[] = {
      {{0, 0}, {0, 0}, 0, 0},  // A = 0 and B = 0: no finite position
      {{0, 0}, {10 << 16, 0}, 0, 10 << 16},  // A = 0
      {{5 << 16, 5 << 16}, {5 << 16, 5 << 16}, 0, 20 << 16},  // concentric
      {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, INT32_MAX, 0},
  };
  for (const Case &c : cases)
    for (int repeat = 0; repeat < 4; ++repeat)
      for (bool projective : {false, true}) {
        mondrel_image_t *img = mondrel_image_create_radial_gradient(&c.c1, &c.c2, c.r1, c.r2, stops, 2);
        ASSERT_NE(img, nullptr);
        mondrel_image_set_repeat(img, static_cast<mondrel_repeat_t>(repeat));
        mondrel_transform t;
        mondrel_transform_init_identity(&t);
        // 0x100 is 1/256, so w runs from about 0.84 at x = -40 to 1.15 at x = 39 and never reaches
        // zero within the row.
        t.matrix[2][0] = 0x100;
        if (projective) mondrel_image_set_transform(img, &t);
        std::vector<uint32_t> row = fetch_row(img, -40, 7, 80);
        for (uint32_t p : row) EXPECT_NE(p, 0xdeadbeef);
        mondrel_image_unref(img);
      }
  // A plain radial gradient: the centre has the inner colour, the outer circle the outer one.
  mondrel_point_fixed_t centre = {0, 0};
  mondrel_image_t *img = mondrel_image_create_radial_gradient(&centre, &centre, 0, 100 << 16, stops, 2);
  mondrel_image_set_repeat(img, MONDREL_REPEAT_PAD);
  std::vector<uint32_t> row = fetch_row(img, 0, 0, 120);
  // Even a sample half a pixel off on both axes is only 0.71 pixels from the centre, and 0.0071 *
  // 255 is about 1.8.
  EXPECT_LE(row[0] & 0xff, 2u);
  // Pixel 110 is outside the radius of 100, where PAD keeps the outer colour.
  EXPECT_EQ(row[110], grey(255));
  EXPECT_LT(row[50] & 0xff, row[60] & 0xff);
  mondrel_image_unref(img);
}

TEST(Gradient, ConicalAndSolid) {
  const mondrel_color_t c = {0x1234, 0x5678, 0x9abc, 0xdef0};
  mondrel_image_t *solid = mondrel_image_create_solid_fill(&c);
  // A solid keeps the top byte of each 16-bit channel as given. The colour is not multiplied by
  // alpha, or red would be below 0x12.
  EXPECT_EQ(solid->solid.color, 0xde12569au);
  EXPECT_EQ(fetch_row(solid, -5, -5, 3)[2], 0xde12569au);
  EXPECT_FALSE(_mondrel_image_is_opaque(solid));
  mondrel_image_unref(solid);
  const mondrel_color_t red = {0xffff, 0, 0, 0xffff};
  solid = mondrel_image_create_solid_fill(&red);
  EXPECT_TRUE(_mondrel_image_is_opaque(solid));
  // a8b8g8r8 puts red in the lowest byte, so the colour must be reordered from 0xffff0000.
  EXPECT_EQ(_mondrel_image_get_solid(solid, MONDREL_a8b8g8r8), 0xff0000ffu);
  mondrel_image_unref(solid);

  mondrel_gradient_stop_t stops[] = {{0, kBlack}, {0x10000, kWhite}};
  mondrel_point_fixed_t centre = {50 << 16, 50 << 16};
  mondrel_image_t *cone = mondrel_image_create_conical_gradient(&centre, 0, stops, 2);
  mondrel_image_set_repeat(cone, MONDREL_REPEAT_PAD);
  mondrel_gradient_walker_t w;
  // +x is position 0 (black); +y, downwards, is a quarter turn.
  std::vector<uint32_t> right = fetch_row(cone, 80, 49, 1);
  _mondrel_gradient_walker_init(&w, cone, MONDREL_REPEAT_PAD);
  uint32_t quarter = _mondrel_gradient_walker_pixel(&w, 0x4000);
  std::vector<uint32_t> below = fetch_row(cone, 50, 90, 1);
  EXPECT_LE(right[0] & 0xff, 2u);
  EXPECT_NEAR(double(below[0] & 0xff), double(quarter & 0xff), 2.0);
  mondrel_image_unref(cone);
  // With one stop, PAD extends its colour to both sides, so every angle gives white.
  mondrel_gradient_stop_t one[] = {{0x8000, kWhite}};
  cone = mondrel_image_create_conical_gradient(&centre, 0, one, 1);
  ASSERT_NE(cone, nullptr);
  mondrel_image_set_repeat(cone, MONDREL_REPEAT_PAD);
  for (uint32_t p : fetch_row(cone, 0, 0, 4)) EXPECT_EQ(p, 0xffffffffu);
  mondrel_image_unref(cone);
}

TEST(Gradient, FailedTransformGivesTransparentRow) {
  mondrel_gradient_stop_t stops[] = {{0, kBlack}, {0x10000, kWhite}};
  mondrel_point_fixed_t p1 = {0, 0}, p2 = {10 << 16, 0};
  mondrel_transform t;
  // A scale of 32767 takes x = 5000 to about 164 million, far outside the 16.16 range of ±32768,
  // so the point cannot be transformed.
  mondrel_transform_init_scale(&t, 0x7fff0000, 0x7fff0000);
  mondrel_image_t *images[] = {
      mondrel_image_create_linear_gradient(&p1, &p2, stops, 2),
      mondrel_image_create_radial_gradient(&p1, &p2, 0, 5 << 16, stops, 2),
      mondrel_image_create_conical_gradient(&p1, 0, stops, 2),
  };
  for (mondrel_image_t *img : images) {
    mondrel_image_set_transform(img, &t);
    // The fetch has to clear the row itself when the transform fails; otherwise the fill value
    // from fetch_row would remain.
    for (uint32_t p : fetch_row(img, 5000, 5000, 5)) EXPECT_EQ(p, 0u);
    mondrel_image_unref(img);
  }
}
