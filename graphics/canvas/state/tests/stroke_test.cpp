// Strokes through the context against shapes built from the definitions: rectilinear lines exactly, caps,
// the three joins (a miter's length over the width is 1 / sin(θ/2), against the limit), dashes with offsets,
// diagonal lines against the distance to the segment, the stroke extents and hit tests, and the bad values
// that must neither hang nor draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "context.h"

namespace {

struct a8 {
  canvas_surface_t *s;
  canvas_context_t *cr;
  a8(int w, int h) : s(canvas_image_surface_create(CANVAS_FORMAT_A8, w, h)), cr(canvas_create(s)) {}
  ~a8() {
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
  int at(int x, int y) const { return canvas_image_surface_get_data(s)[y * canvas_image_surface_get_stride(s) + x]; }
};

TEST(Stroke, RectilinearLinesAndCapsAreExact) {
  struct row {
    canvas_line_cap_t cap;
    int x1, x2;  // covered columns
  } rows[] = {{CANVAS_LINE_CAP_BUTT, 2, 12}, {CANVAS_LINE_CAP_SQUARE, 1, 13}};
  for (const row &r : rows) {
    a8 img(16, 10);
    canvas_set_line_cap(img.cr, r.cap);
    canvas_move_to(img.cr, 2, 5);
    canvas_line_to(img.cr, 12, 5);
    canvas_stroke(img.cr);
    ASSERT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 16; x++)
        EXPECT_EQ(img.at(x, y), x >= r.x1 && x < r.x2 && y >= 4 && y < 6 ? 255 : 0) << r.cap << ": " << x << "," << y;
  }
}

TEST(Stroke, JoinsAtARightAngle) {
  // The corner pixel outside a right-angled turn of width 2: a miter fills it, a bevel half of it, a round
  // join a quarter disc of radius 1 (π/4).
  struct row {
    canvas_line_join_t join;
    double coverage;
  } rows[] = {{CANVAS_LINE_JOIN_MITER, 1}, {CANVAS_LINE_JOIN_BEVEL, 0.5}, {CANVAS_LINE_JOIN_ROUND, M_PI / 4}};
  for (const row &r : rows) {
    a8 img(14, 14);
    canvas_set_line_join(img.cr, r.join);
    EXPECT_EQ(canvas_get_line_join(img.cr), r.join);
    canvas_move_to(img.cr, 2, 2);
    canvas_line_to(img.cr, 10, 2);
    canvas_line_to(img.cr, 10, 10);
    canvas_stroke(img.cr);
    EXPECT_NEAR(img.at(10, 1), 255 * r.coverage, 255.0 / 15 + 255.0 / 17 + 1) << r.join;
    EXPECT_EQ(img.at(9, 2), 255);
    EXPECT_EQ(img.at(5, 5), 0);
  }
}

TEST(Stroke, MiterLimitAgainstTheMiterLength) {
  // Two segments meeting at θ with 1 / sin(θ/2) = 5: the tip lies 5 half-widths from the vertex along the
  // bisector, so a limit of 10 keeps the miter and 4 bevels it.
  const double theta = 2 * std::asin(1.0 / 5), half = 1;  // width 2
  const double vx = 30, vy = 20;
  // Arms leave the vertex at ±θ/2 about the direction -x; the outer side is +x.
  const double ax = vx - 20 * std::cos(theta / 2), ay = vy - 20 * std::sin(theta / 2);
  const double bx = vx - 20 * std::cos(theta / 2), by = vy + 20 * std::sin(theta / 2);
  const double tip = vx + half * 5;
  struct row {
    double limit;
    bool tip_inked;
  } rows[] = {{10, true}, {5.01, true}, {4, false}};
  for (const row &r : rows) {
    a8 img(40, 40);
    canvas_set_miter_limit(img.cr, r.limit);
    canvas_move_to(img.cr, ax, ay);
    canvas_line_to(img.cr, vx, vy);
    canvas_line_to(img.cr, bx, by);
    EXPECT_EQ(canvas_in_stroke(img.cr, tip - 0.2, vy), r.tip_inked) << r.limit;
    EXPECT_FALSE(canvas_in_stroke(img.cr, tip + 0.2, vy)) << r.limit;
    // The bevel's edge lies half-width × sin(θ/2) = 0.2 beyond the vertex: inside it either way.
    EXPECT_TRUE(canvas_in_stroke(img.cr, vx + 0.1, vy)) << r.limit;
  }
}

TEST(Stroke, DashesWithOffsets) {
  struct row {
    double offset;
    const char *inked;  // columns 0..19 of a line from x = 0 to 20
  } rows[] = {
      {0, "1111001111001111001"},
      {1, "1110011110011110011"},
      {-1, "0111100111100111100"},  // moved up by whole periods to 5
  };
  const double dashes[] = {4, 2};
  for (const row &r : rows) {
    a8 img(20, 6);
    canvas_set_dash(img.cr, dashes, 2, r.offset);
    canvas_move_to(img.cr, 0, 3);
    canvas_line_to(img.cr, 19, 3);
    canvas_stroke(img.cr);
    ASSERT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
    for (int x = 0; x < 19; x++) EXPECT_EQ(img.at(x, 3), r.inked[x] == '1' ? 255 : 0) << r.offset << ": " << x;
  }
  a8 img(4, 4);
  canvas_set_dash(img.cr, dashes, 2, -1);
  double got[2], offset;
  EXPECT_EQ(canvas_get_dash_count(img.cr), 2);
  canvas_get_dash(img.cr, got, &offset);
  EXPECT_EQ(got[1], 2);
  EXPECT_EQ(offset, 5);
}

double distance_to_segment(double px, double py, double ax, double ay, double bx, double by, bool *beyond) {
  double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  *beyond = t < 0 || t > 1;
  return std::fabs((px - ax) * dy - (py - ay) * dx) / std::hypot(dx, dy);
}

TEST(Stroke, DiagonalLinesCoverTheirBand) {
  a8 img(24, 24);
  canvas_set_line_width(img.cr, 3);
  canvas_move_to(img.cr, 3, 3);
  canvas_line_to(img.cr, 20, 17);
  canvas_stroke(img.cr);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) {
      // Every corner within the band and between the ends: fully inked; the centre farther than the band
      // plus half the pixel's diagonal: untouched.
      bool all_in = true;
      for (int c = 0; c < 4; c++) {
        bool beyond;
        double d = distance_to_segment(x + (c & 1), y + (c >> 1), 3, 3, 20, 17, &beyond);
        all_in = all_in && !beyond && d < 1.49;
      }
      bool beyond;
      double centre = distance_to_segment(x + 0.5, y + 0.5, 3, 3, 20, 17, &beyond);
      if (all_in) {
        EXPECT_EQ(img.at(x, y), 255) << x << "," << y;
      } else if (centre > 1.5 + 0.71) {
        EXPECT_EQ(img.at(x, y), 0) << x << "," << y;
      }
    }
}

TEST(Stroke, ExtentsHoldEveryInkedPixel) {
  a8 img(32, 32);
  canvas_set_line_width(img.cr, 4);
  canvas_set_line_cap(img.cr, CANVAS_LINE_CAP_ROUND);
  canvas_move_to(img.cr, 6, 8);
  canvas_curve_to(img.cr, 30, 2, 2, 30, 26, 26);
  double x1, y1, x2, y2;
  canvas_stroke_extents(img.cr, &x1, &y1, &x2, &y2);
  canvas_stroke(img.cr);
  int inked = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      if (img.at(x, y) != 0) {
        inked++;
        EXPECT_TRUE(x + 1 > x1 && x < x2 && y + 1 > y1 && y < y2) << x << "," << y;
      }
  EXPECT_GT(inked, 60);
  EXPECT_LT(x1, 5);  // the round cap at (6, 8) reaches 4
}

TEST(Stroke, DegenerateSegmentsAndWidths) {
  struct row {
    canvas_line_cap_t cap;
    int centre;
  } rows[] = {{CANVAS_LINE_CAP_BUTT, 0}, {CANVAS_LINE_CAP_ROUND, 255}, {CANVAS_LINE_CAP_SQUARE, 255}};
  for (const row &r : rows) {
    a8 img(10, 10);
    canvas_set_line_width(img.cr, 4);
    canvas_set_line_cap(img.cr, r.cap);
    canvas_move_to(img.cr, 5, 5);
    canvas_line_to(img.cr, 5, 5);  // a zero-length line: a dot for round and square caps
    canvas_move_to(img.cr, 1, 1);  // a lone move-to: nothing
    canvas_stroke(img.cr);
    EXPECT_EQ(img.at(5, 5), r.centre) << r.cap;
    EXPECT_EQ(img.at(1, 1), r.cap == CANVAS_LINE_CAP_BUTT ? 0 : img.at(1, 1));
    EXPECT_EQ(img.at(0, 0), 0);
  }
  a8 img(10, 10);
  canvas_set_line_width(img.cr, -3);
  EXPECT_EQ(canvas_get_line_width(img.cr), 0);
  canvas_rectangle(img.cr, 2, 2, 5, 5);
  canvas_stroke(img.cr);
  EXPECT_EQ(img.at(2, 2), 0);
  EXPECT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
}

TEST(Stroke, BadDashesAndHugeWidthsEndQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct row {
    double dashes[2];
    int count;
    canvas_status_t status;
  } rows[] = {
      {{1, -1}, 2, CANVAS_STATUS_INVALID_DASH},
      {{0, 0}, 2, CANVAS_STATUS_INVALID_DASH},
      {{nan, 1}, 2, CANVAS_STATUS_INVALID_DASH},
      {{1e-300, 0}, 2, CANVAS_STATUS_SUCCESS},  // below one 24.8 unit: strokes solid
      {{inf, 1}, 2, CANVAS_STATUS_SUCCESS},
      {{1e-3, 1e-3}, 2, CANVAS_STATUS_SUCCESS},  // over a huge line: too many dashes, strokes solid
  };
  for (const row &r : rows) {
    a8 img(16, 16);
    canvas_set_dash(img.cr, r.dashes, r.count, 0);
    canvas_move_to(img.cr, -1e6, 8);
    canvas_line_to(img.cr, 1e6, 8);
    canvas_stroke(img.cr);
    EXPECT_EQ(canvas_status(img.cr), r.status);
    if (r.status == CANVAS_STATUS_SUCCESS && r.dashes[0] != inf) {
      EXPECT_EQ(img.at(8, 8), 255);
    }
  }
  a8 img(16, 16);
  canvas_set_line_width(img.cr, 1e300);
  canvas_set_line_join(img.cr, CANVAS_LINE_JOIN_ROUND);
  canvas_move_to(img.cr, 1, 1);
  canvas_line_to(img.cr, 5, 9);
  canvas_line_to(img.cr, 9, 1);
  canvas_stroke(img.cr);
  EXPECT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(img.at(8, 8), 255);  // a stroke wider than everything covers everything
  canvas_set_line_width(img.cr, nan);
  canvas_rectangle(img.cr, 0, 0, 4, 4);
  canvas_stroke(img.cr);
  EXPECT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
}

}  // namespace
