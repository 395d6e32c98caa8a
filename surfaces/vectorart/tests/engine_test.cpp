// The SDL engine's outlines: arcs by the endpoint-to-centre conversion, degenerate arcs, curves without a
// start, the coordinate pipeline, deep transform stacks and view boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "context.h"
#include "vectorart.h"
#include "vectorart_svg.h"

namespace {

struct Ctx {
  SDL_vectorart_context *c = create_SDL_vectorart_context();
  ~Ctx() { destroy_SDL_vectorart_context(c); }
};

TEST(Engine, Arcs) {
  struct Case {
    double rx, ry, x, y;
    int large, sweep;
    int points;  // after the move
  };
  const Case cases[] = {
      {5, 5, 10, 0, 0, 1, 1 + 2 * 3},  // a half turn: two cubic pieces
      {1, 1, 10, 0, 0, 1, 1 + 2 * 3},  // radii too small grow to reach: still a half turn
      {0, 5, 10, 0, 0, 1, 2},  // a zero radius draws a line
      {5, 5, 0, 0, 0, 1, 1},  // the end point is the current point: nothing
      {10, 10, 10, 0, 1, 0, 1 + 4 * 3},  // the large arc: more than a half turn, four pieces
  };
  for (const auto &k : cases) {
    Ctx ctx;
    svg_sdl_engine.move_to(ctx.c, 0, 0);
    EXPECT_EQ(svg_sdl_engine.arc_to(ctx.c, k.rx, k.ry, 0, k.large, k.sweep, k.x, k.y), SVGSTAT_OK);
    EXPECT_EQ(ctx.c->num_points, k.points) << k.rx << " " << k.x;
    const int last = ctx.c->num_points - 1;
    EXPECT_NEAR(ctx.c->points[2 * last], k.x, 1e-4);
    EXPECT_NEAR(ctx.c->points[2 * last + 1], k.y, 1e-4);
  }
  Ctx half;
  svg_sdl_engine.move_to(half.c, 0, 0);
  svg_sdl_engine.arc_to(half.c, 5, 5, 0, 0, 1, 10, 0);
  EXPECT_NEAR(half.c->points[2 * 3], 5, 1e-4);  // sweep 1 turns the positive way: over the top, through (5, -5)
  EXPECT_NEAR(half.c->points[2 * 3 + 1], -5, 1e-4);
}

TEST(Engine, CurvesNeedAStartAndPointsMustBeFinite) {
  Ctx ctx;
  EXPECT_EQ(svg_sdl_engine.curve_to(ctx.c, 1, 1, 2, 2, 3, 3), SVGSTAT_BAD_CALL);
  EXPECT_EQ(svg_sdl_engine.quadratic_curve_to(ctx.c, 1, 1, 2, 2), SVGSTAT_BAD_CALL);
  EXPECT_EQ(ctx.c->num_points, 0);
  svg_sdl_engine.move_to(ctx.c, 0, 0);
  svg_sdl_engine.line_to(ctx.c, NAN, 1);
  EXPECT_TRUE(ctx.c->outline_not_finite);
  EXPECT_EQ(svg_sdl_engine.render_path(ctx.c), SVGSTAT_OK);  // not drawn, and the next element starts clean
  EXPECT_FALSE(ctx.c->outline_not_finite);
  EXPECT_EQ(ctx.c->num_points, 0);
}

TEST(Engine, CoordinatePipelineAndDeepStacks) {
  Ctx ctx;
  SVG_SetOffset(ctx.c, 10, 20);
  SVG_SetScale(ctx.c, 2, 2);
  ctx.c->origin_x = ctx.c->origin_y = 100;
  float x = 15, y = 25;
  FixCoords(ctx.c, &x, &y);
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 110);
  for (int i = 1; i <= 40; ++i) {
    ASSERT_EQ(pushtmatrix(ctx.c), i);
    _translate(ctx.c, 1, 0);
  }
  EXPECT_EQ(current_matrix(ctx.c)->e, 40);
  for (int i = 39; i >= 0; --i) {
    ASSERT_EQ(poptmatrix(ctx.c), i);
    EXPECT_EQ(current_matrix(ctx.c)->e, i) << "depth " << i;  // outer entries survive deep nesting
  }
}

TEST(Engine, ViewBoxes) {
  struct Case {
    unsigned char aspect;
    float a, d, e, f;
  };
  // A 100x100 view box in a 200x100 viewport.
  const Case cases[] = {
      {1, 2, 1, 0, 0},  // none: stretched
      {6 | 16, 1, 1, 50, 0},  // xMidYMid meet
      {2 | 16, 1, 1, 0, 0},  // xMinYMin meet
      {10 | 16, 1, 1, 100, 0},  // xMaxYMax meet
      {6 | 32, 2, 2, 0, -50},  // xMidYMid slice
  };
  for (const auto &k : cases) {
    Ctx ctx;
    svg_view_box_t vb = {0, 0, 100, 100, k.aspect};

    svg_length_t w, h;
    _svg_length_init(&w, 200);
    _svg_length_init(&h, 100);
    svg_sdl_engine.apply_view_box(ctx.c, vb, &w, &h);
    const svg_matrix_t *m = current_matrix(ctx.c);
    EXPECT_FLOAT_EQ(m->a, k.a) << int(k.aspect);
    EXPECT_FLOAT_EQ(m->d, k.d) << int(k.aspect);
    EXPECT_FLOAT_EQ(m->e, k.e) << int(k.aspect);
    EXPECT_FLOAT_EQ(m->f, k.f) << int(k.aspect);
  }
  // A view box whose origin is not 0 maps that origin to the viewport's corner, whatever the scale.
  Ctx ctx;
  svg_view_box_t vb = {10, 20, 50, 50, 6 | 16};
  svg_length_t w, h;
  _svg_length_init(&w, 100);
  _svg_length_init(&h, 100);
  svg_sdl_engine.apply_view_box(ctx.c, vb, &w, &h);
  float x = 10, y = 20;
  svg_apply_matrix(current_matrix(ctx.c), &x, &y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 0);
}

TEST(Matrices, MultiplyAndInvert) {
  svg_matrix_t t, s, r, inv;
  svg_matrix_init(&t, 1, 0, 0, 1, 10, 20);
  svg_matrix_init(&s, 2, 0, 0, 3, 0, 0);
  svg_matrix_multiply(&r, &t, &s);  // s first, then t
  float x = 1, y = 1;
  svg_apply_matrix(&r, &x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 23);
  svg_matrix_invert(&inv, &r);
  svg_apply_matrix(&inv, &x, &y);
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 1);
  svg_matrix_t singular;
  svg_matrix_init(&singular, 1, 2, 2, 4, 5, 6);
  svg_matrix_invert(&singular, &singular);
  EXPECT_EQ(singular.a, 1);
  EXPECT_EQ(singular.e, 0);
}

// Sizes go through the linear part alone and the output scale; offsets and origins move points, not sizes.
TEST(Engine, SizesScaleAndMatrixHelpers) {
  Ctx ctx;
  SVG_SetOffset(ctx.c, 10, 20);
  SVG_SetScale(ctx.c, 2, 3);
  ctx.c->origin_x = ctx.c->origin_y = 100;
  _translate(ctx.c, 7, 7);
  _scale(ctx.c, 4, 5);
  float w = 1, h = 2;
  FixSizes(ctx.c, &w, &h);
  EXPECT_EQ(w, 1 * 4 * 2);
  EXPECT_EQ(h, 2 * 5 * 3);
  float x = 1, y = 1;
  FixCoords(ctx.c, &x, &y);  // (1 * 4 + 7 - 10) * 2 + 100, (1 * 5 + 7 - 20) * 3 + 100
  EXPECT_EQ(x, 102);
  EXPECT_EQ(y, 76);

  svg_matrix_t m;
  svg_matrix_init(&m, 1, 2, 3, 4, 5, 6);
  svg_matrix_scale(&m, 10, 100);  // a, b by sx; c, d by sy
  EXPECT_EQ(m.a, 10);
  EXPECT_EQ(m.b, 20);
  EXPECT_EQ(m.c, 300);
  EXPECT_EQ(m.d, 400);
  EXPECT_EQ(m.e, 5);
  EXPECT_EQ(m.f, 6);
  float vx = 1, vy = 1;
  svg_apply_matrix_without_translation(&m, &vx, &vy);
  EXPECT_EQ(vx, 310);
  EXPECT_EQ(vy, 420);
  ::testing::internal::CaptureStdout();
  svg_matrix_description(&m);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "svg_matrix_t (10.000000 20.000000 300.000000 400.000000  5.000000 6.000000)\n");
}

}  // namespace
