// Spline flattening: every produced point lies on the curve's polyline within the tolerance of the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "alloc_hook.h"
#include "spline.h"

namespace {

canvas_point_t pt(double x, double y) { return {_canvas_fixed_from_double(x), _canvas_fixed_from_double(y)}; }

// Distance in device units from the Bezier curve to the polyline, sampled densely along the curve.
double max_deviation(const canvas_spline_t &s) {
  auto eval = [&](double t, double *x, double *y) {
    double u = 1 - t;
    const canvas_spline_knots_t &k = s.knots;
    *x = (u * u * u * k.a.x + 3 * u * u * t * k.b.x + 3 * u * t * t * k.c.x + t * t * t * k.d.x) / 256.0;
    *y = (u * u * u * k.a.y + 3 * u * u * t * k.b.y + 3 * u * t * t * k.c.y + t * t * t * k.d.y) / 256.0;
  };
  double worst = 0;
  for (int i = 0; i <= 2000; i++) {
    double x, y;
    eval(i / 2000.0, &x, &y);
    // With fewer than two points no segment is measured, so the result stays infinite and the
    // tolerance check fails.
    double best = std::numeric_limits<double>::infinity();
    for (int j = 0; j + 1 < s.num_points; j++) {
      double ax = s.points[j].x / 256.0, ay = s.points[j].y / 256.0;
      double bx = s.points[j + 1].x / 256.0, by = s.points[j + 1].y / 256.0;
      double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      // Clamping measures to the segment, not its infinite line: from (0,0)-(10,0) to (12,5), t =
      // 1.2 becomes 1 and the distance is about 5.39, not 5. A zero-length segment would divide by
      // zero, so it counts as its start point.
      double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(Spline, FlatteningStaysWithinTheTolerance) {
  struct row {
    canvas_point_t a, b, c, d;
    double tolerance;
  } rows[] = {
      {pt(0, 0), pt(0, 100), pt(100, 100), pt(100, 0), 0.1},
      {pt(0, 0), pt(300, 50), pt(-200, 50), pt(100, 0), 0.1},  // a loop
      {pt(10, 10), pt(10, 10), pt(50, 90), pt(90, 10), 0.01},
      {pt(0, 0), pt(1000, 0), pt(0, 1000), pt(0, 0), 0.25},  // closed: a = d
  };
  for (const row &r : rows) {
    canvas_spline_t s;
    ASSERT_EQ(_canvas_spline_init(&s, &r.a, &r.b, &r.c, &r.d), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(_canvas_spline_decompose(&s, r.tolerance), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(s.points[0], r.a);
    EXPECT_EQ(s.points[s.num_points - 1], r.d);
    for (int i = 1; i < s.num_points; i++) EXPECT_NE(s.points[i], s.points[i - 1]);
    // Control points are tested against the tolerance, so the curve is within it plus fixed rounding.
    EXPECT_LE(max_deviation(s), r.tolerance + 2.0 / 256);
    _canvas_spline_fini(&s);
  }
}

TEST(Spline, SlopesAndDegenerateCurves) {
  canvas_point_t a = pt(0, 0), b = pt(0, 0), c = pt(5, 5), d = pt(5, 5);
  canvas_spline_t s;
  ASSERT_EQ(_canvas_spline_init(&s, &a, &b, &c, &d), CANVAS_STATUS_SUCCESS);
  // Since a equals b, the starting direction comes from c; likewise c equals d, so the final one
  // runs from b.
  EXPECT_EQ(s.initial_slope.dx, c.x);
  EXPECT_EQ(s.final_slope.dx, d.x - b.x);
  // One 24.8 unit is the smallest possible step, and with three knots coinciding only a to d gives
  // a direction.
  canvas_point_t e = pt(1.0 / 256, 0);
  ASSERT_EQ(_canvas_spline_init(&s, &a, &a, &a, &e), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(s.initial_slope.dx, 1);
  EXPECT_EQ(s.final_slope.dx, 1);
  EXPECT_EQ(_canvas_spline_init(&s, &a, &a, &a, &a), CANVAS_INT_STATUS_DEGENERATE);
}

TEST(Spline, StraightCurveGivesItsEnds) {
  canvas_point_t a = pt(0, 0), b = pt(10, 10), c = pt(20, 20), d = pt(30, 30);
  canvas_spline_t s;
  ASSERT_EQ(_canvas_spline_init(&s, &a, &b, &c, &d), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_spline_decompose(&s, 0.1), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(s.num_points, 2);
  _canvas_spline_fini(&s);
}

TEST(Spline, BadTolerancesEndAndGrowthKeepsPoints) {
  const double nan = std::nan("");
  // The knots still fit 24.8 in 32 bits: 8,000,000 * 256 = 2,048,000,000, just under 2^31.
  canvas_point_t a = pt(-8000000, -8000000), b = pt(8000000, -8000000), c = pt(8000000, 8000000),
                 d = pt(-8000000, 8000000);
  // Comparisons with NaN are false and no distance is below 0 or -1, so splitting must end by some
  // other limit.
  for (double tol : {nan, 0.0, -1.0, 1e-300}) {
    canvas_spline_t s;
    ASSERT_EQ(_canvas_spline_init(&s, &a, &b, &c, &d), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(_canvas_spline_decompose(&s, tol), CANVAS_STATUS_SUCCESS);
    EXPECT_GT(s.num_points, 64) << "grew past the embedded points";
    EXPECT_EQ(s.points[0], a);
    EXPECT_EQ(s.points[s.num_points - 1], d);
    _canvas_spline_fini(&s);
  }
  canvas_spline_t s;
  ASSERT_EQ(_canvas_spline_init(&s, &a, &b, &c, &d), CANVAS_STATUS_SUCCESS);
  // The first allocation comes when the 64 embedded points are full, so failing it stops the
  // flattening there.
  EXPECT_EQ(alloc_hook::failing_at(1, [&] { return _canvas_spline_decompose(&s, 0.1); }), CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(s.num_points, 64) << "the points made before the failure stay";
  _canvas_spline_fini(&s);
}

}  // namespace
