// The pen against its definition: the vertex count from the tolerance and the transformed radius, every
// vertex on the ellipse the matrix makes of the circle with the chords within the tolerance of it, the
// convex hull against a test-side one, and the active vertices as the pen's support points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "alloc_hook.h"
#include "pen.h"
#include "stroke.h"

namespace {

struct affine {
  double xx, yx, xy, yy;
};

canvas_matrix_t matrix_of(const affine &a) {
  canvas_matrix_t m;
  canvas_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, 0, 0);
  return m;
}

// The singular values of the matrix's linear part, from the eigenvalues of its Gram matrix: the ellipse's
// semi-axes per unit of radius.
void singular_values(const affine &a, double *largest, double *smallest) {
  const double p = a.xx * a.xx + a.yx * a.yx, q = a.xy * a.xy + a.yy * a.yy, r = a.xx * a.xy + a.yx * a.yy;
  const double mean = (p + q) / 2, spread = std::sqrt((p - q) * (p - q) / 4 + r * r);
  *largest = std::sqrt(mean + spread);
  *smallest = std::sqrt(std::max(mean - spread, 0.0));
}

// The count the definition gives: the chords of a regular polygon of n sides on a circle of radius M stay
// within tol of it when M (1 - cos(π/n)) <= tol; the least such n, made even, and never below 4.
int expected_count(double tolerance, double major) {
  if (tolerance >= major) return 4;
  int n = static_cast<int>(std::ceil(M_PI / std::acos(1 - tolerance / major)));
  if (n % 2 == 1) n++;
  return std::max(n, 4);
}

struct pen_case {
  const char *name;
  double radius, tolerance;
  affine m;
};

const pen_case pens[] = {
    {"identity, radius 10", 10, 0.1, {1, 0, 0, 1}},
    {"identity, radius 20.8 (heap)", 20.8, 0.1, {1, 0, 0, 1}},
    {"radius below the tolerance", 0.05, 0.1, {1, 0, 0, 1}},
    {"identity, fine tolerance", 3, 0.01, {1, 0, 0, 1}},
    {"identity, coarse tolerance", 3, 0.5, {1, 0, 0, 1}},
    {"stretched along x", 2, 0.1, {3, 0, 0, 0.5}},
    {"sheared", 4, 0.05, {1, 0, 2, 1}},
    {"rotated and squeezed", 5, 0.1, {1.2 * 0.8, 1.2 * 0.6, -0.3 * 0.6, 0.3 * 0.8}},
    {"reflected", 6, 0.1, {1, 0, 0, -1}},
    {"reflected and stretched", 2.5, 0.02, {0, 2, 1.5, 0}},
};

TEST(Pen, VertexCountFollowsTheTolerance) {
  for (const pen_case &c : pens) {
    SCOPED_TRACE(c.name);
    const canvas_matrix_t m = matrix_of(c.m);
    double big, small;
    singular_values(c.m, &big, &small);
    const int n = expected_count(c.tolerance, c.radius * big);
    canvas_pen_t pen;
    ASSERT_EQ(_canvas_pen_init(&pen, c.radius, c.tolerance, &m), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(pen.num_vertices, n);
    EXPECT_EQ(_canvas_pen_vertices_needed(c.tolerance, c.radius, &m), n);
    EXPECT_EQ(pen.vertices == pen.vertices_embedded, n <= CANVAS_PEN_EMBEDDED_VERTICES);
    _canvas_pen_fini(&pen);
  }
  // The worked figures: acos(0.99) = 0.14154..., π / 0.14154... = 22.196..., so 23, made even.
  const canvas_matrix_t identity = matrix_of({1, 0, 0, 1});
  EXPECT_EQ(_canvas_pen_vertices_needed(0.1, 10, &identity), 24);
  EXPECT_EQ(_canvas_pen_vertices_needed(0.1, 20.8, &identity), 34);
  EXPECT_EQ(_canvas_pen_vertices_needed(0.1, 0.05, &identity), 4);
}

TEST(Pen, VerticesLieOnTheEllipseInOrder) {
  for (const pen_case &c : pens) {
    SCOPED_TRACE(c.name);
    const canvas_matrix_t m = matrix_of(c.m);
    double big, small;
    singular_values(c.m, &big, &small);
    canvas_pen_t pen;
    ASSERT_EQ(_canvas_pen_init(&pen, c.radius, c.tolerance, &m), CANVAS_STATUS_SUCCESS);
    const int n = pen.num_vertices;
    const double det = c.m.xx * c.m.yy - c.m.yx * c.m.xy;
    // A vertex is rounded to 1/256 in each coordinate: at most √2/512 in device space, and that divided by
    // the smallest semi-axis factor back in user space.
    const double rounding = std::sqrt(2.0) / 512;
    std::vector<double> ux(n), uy(n);
    for (int i = 0; i < n; i++) {
      const double x = pen.vertices[i].point.x / 256.0, y = pen.vertices[i].point.y / 256.0;
      // Back to user space by the inverse of the linear part.
      ux[i] = (c.m.yy * x - c.m.xy * y) / det;
      uy[i] = (-c.m.yx * x + c.m.xx * y) / det;
      EXPECT_NEAR(std::hypot(ux[i], uy[i]), c.radius, rounding / small + 1e-12) << i;
      // Evenly spaced by angle in user space, the other way round under a reflection.
      const double expected = 2 * M_PI * i / n * (det < 0 ? -1 : 1);
      const double angle = std::atan2(uy[i], ux[i]);
      const double error = std::remainder(angle - expected, 2 * M_PI);
      EXPECT_NEAR(error, 0, (rounding / small) / c.radius * 1.01 + 1e-12) << i;
    }
    // A pen of 4 vertices is below the tolerance and has no chords to check.
    for (int i = 0; i < n && n > 4; i++) {
      const int j = (i + 1) % n;
      const canvas_point_t &a = pen.vertices[i].point, &b = pen.vertices[j].point;
      // Counter-clockwise in device space whatever the matrix's orientation.
      EXPECT_GT(int64_t{a.x} * b.y - int64_t{a.y} * b.x, 0) << i;
      // The middle of the arc between two vertices lies within the tolerance of their chord.
      const double theta = 2 * M_PI * (i + 0.5) / n * (det < 0 ? -1 : 1);
      const double px = c.radius * (c.m.xx * std::cos(theta) + c.m.xy * std::sin(theta));
      const double py = c.radius * (c.m.yx * std::cos(theta) + c.m.yy * std::sin(theta));
      const double ax = a.x / 256.0, ay = a.y / 256.0, bx = b.x / 256.0, by = b.y / 256.0;
      const double distance = std::fabs((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / std::hypot(bx - ax, by - ay);
      EXPECT_LE(distance, c.tolerance + rounding) << i;
    }
    _canvas_pen_fini(&pen);
  }
}

TEST(Pen, HugePensAreMadeAtTheReachInTheirShape) {
  // So wide that the count by the formula would be unbounded: the pen is the ellipse brought down to a major
  // semi-axis of the reach, counted at that size, each vertex where its angle puts it on the smaller ellipse,
  // so that its offsets times the pen's scale point where the full ellipse's do.
  const double reach = CANVAS_PEN_REACH;
  const affine shapes[] = {{1, 0, 0, 1}, {2, 0.5, -0.3, 0.25}, {1, 0, 0, -3}};
  for (const affine &a : shapes) {
    const canvas_matrix_t m = matrix_of(a);
    double big, small;
    singular_values(a, &big, &small);
    const double radius = 1e300, made = reach / big;
    canvas_pen_t pen;
    ASSERT_EQ(_canvas_pen_init(&pen, radius, 0.1, &m), CANVAS_STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(_canvas_pen_scale(radius, &m), radius * big / reach);
    const int n = expected_count(0.1, reach);
    ASSERT_EQ(pen.num_vertices, n);
    const double det = a.xx * a.yy - a.yx * a.xy;
    for (int i = 0; i < n; i++) {
      const double theta = 2 * M_PI * i / n, c = made * std::cos(theta), s = made * std::sin(det < 0 ? -theta : theta);
      const canvas_point_t &v = pen.vertices[i].point;
      EXPECT_NEAR(v.x / 256.0, a.xx * c + a.xy * s, 1.0 / 512) << i;
      EXPECT_NEAR(v.y / 256.0, a.yx * c + a.yy * s, 1.0 / 512) << i;
      const canvas_point_t &w = pen.vertices[(i + 1) % n].point;
      EXPECT_GT(int64_t{v.x} * w.y - int64_t{v.y} * w.x, 0) << i;
    }
    _canvas_pen_fini(&pen);
  }
}

TEST(Pen, APenThinnerThanTheGridHasTheVerticesTheGridShows) {
  // Under a matrix next to singular the pen is an ellipse a few thousandths of a pixel across: its vertices
  // round onto a few rows of the grid, and the pen is their hull, of a handful of vertices however fine the
  // tolerance asks for, each one a vertex of the rounded ellipse.
  const affine needle = {1, 1, 1, 1 + 1e-9};
  const canvas_matrix_t m = matrix_of(needle);
  int previous = 0;
  for (const double tolerance : {0.1, 0.05, 0.025, 0.0125, 1.0 / 256}) {
    SCOPED_TRACE(tolerance);
    const double radius = 4194304;
    const int asked = _canvas_pen_vertices_needed(tolerance, radius, &m);
    EXPECT_GT(asked, previous);
    previous = asked;
    canvas_pen_t pen;
    ASSERT_EQ(_canvas_pen_init(&pen, radius, tolerance, &m), CANVAS_STATUS_SUCCESS);
    EXPECT_GE(pen.num_vertices, 2);
    EXPECT_LE(pen.num_vertices, 8);
    // The vertices the formula places, rounded: the pen's must be among them.
    std::set<std::pair<canvas_fixed_t, canvas_fixed_t>> rounded;
    const double made = radius / _canvas_pen_scale(radius, &m);
    for (int i = 0; i < asked; i++) {
      const double theta = 2 * M_PI * i / asked, c = made * std::cos(theta), s = made * std::sin(theta);
      rounded.insert({_canvas_fixed_from_double(needle.xx * c + needle.xy * s),
                      _canvas_fixed_from_double(needle.yx * c + needle.yy * s)});
    }
    for (int i = 0; i < pen.num_vertices; i++)
      EXPECT_EQ(rounded.count({pen.vertices[i].point.x, pen.vertices[i].point.y}), 1u) << i;
    _canvas_pen_fini(&pen);
  }
}

TEST(Pen, AStrokeUnderANearlySingularMatrixCostsWhatTheDeviceShows) {
  // A round-capped, round-joined curve of width 8388608 under the same matrix: its outline keeps the same
  // number of edges as the tolerance falls from 0.1 to the least, while the pen the formula asks for grows
  // to tens of thousands of vertices.
  canvas_matrix_t m;
  canvas_matrix_init(&m, 1, 1, 1, 1 + 1e-9, 0, 0);
  const canvas_matrix_t identity = matrix_of({1, 0, 0, 1});
  auto device = [&](double x, double y) {
    canvas_matrix_transform_point(&m, &x, &y);
    return canvas_point_t{_canvas_fixed_from_double(x), _canvas_fixed_from_double(y)};
  };
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  const canvas_point_t k[4] = {device(10, 10), device(150, 0), device(-50, 140), device(100, 100)};
  ASSERT_EQ(_canvas_path_fixed_move_to(&path, k[0].x, k[0].y), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_curve_to(&path, k[1].x, k[1].y, k[2].x, k[2].y, k[3].x, k[3].y), CANVAS_STATUS_SUCCESS);
  canvas_stroke_style_t style;
  _canvas_stroke_style_init(&style);
  style.line_width = 8388608;
  style.line_cap = CANVAS_LINE_CAP_ROUND;
  style.line_join = CANVAS_LINE_JOIN_ROUND;
  int first = -1;
  for (const double tolerance : {0.1, 0.05, 0.025, 0.0125, 1.0 / 256}) {
    canvas_polygon_t polygon;
    _canvas_polygon_init(&polygon);
    ASSERT_EQ(_canvas_path_fixed_stroke_to_polygon(&path, &style, &m, &identity, tolerance, &polygon),
              CANVAS_STATUS_SUCCESS);
    if (first < 0) first = polygon.num_edges;
    EXPECT_GT(polygon.num_edges, 0);
    EXPECT_EQ(polygon.num_edges, first) << tolerance;
    EXPECT_GT(_canvas_pen_vertices_needed(tolerance, style.line_width / 2, &m), 10000) << tolerance;
    _canvas_polygon_fini(&polygon);
  }
  _canvas_path_fixed_fini(&path);
}

// Test-side hull by gift wrapping: the points that are corners of the convex hull, counter-clockwise.
std::vector<canvas_point_t> wrap(std::vector<canvas_point_t> p) {
  auto cross = [](const canvas_point_t &o, const canvas_point_t &a, const canvas_point_t &b) {
    return int64_t{a.x - o.x} * (b.y - o.y) - int64_t{a.y - o.y} * (b.x - o.x);
  };
  auto dist2 = [](const canvas_point_t &a, const canvas_point_t &b) {
    return int64_t{a.x - b.x} * (a.x - b.x) + int64_t{a.y - b.y} * (a.y - b.y);
  };
  std::vector<canvas_point_t> hull;
  size_t start = 0;
  for (size_t i = 1; i < p.size(); i++)
    if (p[i].y < p[start].y || (p[i].y == p[start].y && p[i].x < p[start].x)) start = i;
  size_t current = start;
  do {
    hull.push_back(p[current]);
    size_t next = current == 0 ? 1 : 0;
    for (size_t i = 0; i < p.size(); i++) {
      if (p[i] == p[current]) continue;
      int64_t c = cross(p[current], p[next], p[i]);
      // Farther along the same direction wins, so collinear points in between are skipped.
      if (p[next] == p[current] || c < 0 || (c == 0 && dist2(p[current], p[i]) > dist2(p[current], p[next]))) next = i;
    }
    current = next;
  } while (!(p[current] == hull[0]) && hull.size() <= p.size());
  return hull;
}

TEST(Hull, KeepsTheCornersCounterClockwiseFromTheLowest) {
  struct hull_case {
    const char *name;
    std::vector<canvas_point_t> points;
  } cases[] = {
      {"a square and its centre", {{0, 0}, {512, 0}, {512, 512}, {0, 512}, {256, 256}}},
      {"three collinear points", {{0, 0}, {256, 256}, {512, 512}}},
      {"repeated points", {{10, 10}, {10, 10}, {300, 10}, {300, 10}, {10, 400}}},
      {"a pen with points on its sides", {{-256, 0}, {0, -256}, {256, 0}, {0, 256}, {128, 128}, {-128, -128}}},
      {"a lowest row of several", {{5, 0}, {-5, 0}, {0, 0}, {0, 9}, {3, 4}}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<canvas_pen_vertex_t> v(c.points.size());
    for (size_t i = 0; i < v.size(); i++) v[i].point = c.points[i];
    int count = static_cast<int>(v.size());
    ASSERT_EQ(_canvas_hull_compute(v.data(), &count), CANVAS_STATUS_SUCCESS);
    std::vector<canvas_point_t> expected = wrap(c.points);
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (int i = 0; i < count; i++) EXPECT_TRUE(v[i].point == expected[i]) << i;
  }
  // Many random points, some repeated, against the wrapping.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 22) - 512;
  };
  for (int round = 0; round < 20; round++) {
    std::vector<canvas_point_t> p(30 + round * 7);
    for (auto &q : p) q = {next(), next()};
    p.push_back(p[3]);
    std::vector<canvas_pen_vertex_t> v(p.size());
    for (size_t i = 0; i < v.size(); i++) v[i].point = p[i];
    int count = static_cast<int>(v.size());
    ASSERT_EQ(_canvas_hull_compute(v.data(), &count), CANVAS_STATUS_SUCCESS);
    std::vector<canvas_point_t> expected = wrap(p);
    ASSERT_EQ(count, static_cast<int>(expected.size())) << round;
    for (int i = 0; i < count; i++) EXPECT_TRUE(v[i].point == expected[i]) << round << ": " << i;
  }
}

TEST(Pen, AddedPointsJoinTheHull) {
  const canvas_matrix_t identity = matrix_of({1, 0, 0, 1});
  canvas_pen_t pen;
  ASSERT_EQ(_canvas_pen_init(&pen, 1, 0.1, &identity), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(pen.num_vertices, 8);
  std::vector<canvas_point_t> all;
  for (int i = 0; i < pen.num_vertices; i++) all.push_back(pen.vertices[i].point);
  // One point far out, one inside, one repeating a vertex.
  const canvas_point_t added[] = {{1024, 1024}, {10, 10}, {0, -256}};
  all.insert(all.end(), std::begin(added), std::end(added));
  ASSERT_EQ(_canvas_pen_add_points(&pen, added, 3), CANVAS_STATUS_SUCCESS);
  std::vector<canvas_point_t> expected = wrap(all);
  ASSERT_EQ(pen.num_vertices, static_cast<int>(expected.size()));
  for (int i = 0; i < pen.num_vertices; i++) {
    const canvas_pen_vertex_t &v = pen.vertices[i], &next = pen.vertices[(i + 1) % pen.num_vertices];
    EXPECT_TRUE(v.point == expected[i]) << i;
    EXPECT_EQ(v.slope_ccw.dx, next.point.x - v.point.x);
    EXPECT_EQ(v.slope_ccw.dy, next.point.y - v.point.y);
    EXPECT_EQ(next.slope_cw.dx, v.slope_ccw.dx);
    EXPECT_EQ(next.slope_cw.dy, v.slope_ccw.dy);
  }
  // A copy holds the same vertices in its own array, on the heap once past the embedded ones.
  canvas_pen_t copy;
  ASSERT_EQ(_canvas_pen_init_copy(&copy, &pen), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(copy.num_vertices, pen.num_vertices);
  EXPECT_NE(copy.vertices, pen.vertices);
  for (int i = 0; i < copy.num_vertices; i++) EXPECT_TRUE(copy.vertices[i].point == pen.vertices[i].point);
  std::vector<canvas_point_t> many;
  for (int i = 0; i < 40; i++)
    many.push_back({static_cast<canvas_fixed_t>(5000 * std::cos(i * 0.157)),
                    static_cast<canvas_fixed_t>(5000 * std::sin(i * 0.157))});
  ASSERT_EQ(_canvas_pen_add_points(&copy, many.data(), 40), CANVAS_STATUS_SUCCESS);
  EXPECT_GT(copy.num_vertices, CANVAS_PEN_EMBEDDED_VERTICES);
  EXPECT_NE(copy.vertices, copy.vertices_embedded);
  _canvas_pen_fini(&copy);
  EXPECT_EQ(copy.num_vertices, 0);
  _canvas_pen_fini(&pen);
}

TEST(Pen, ActiveVerticesAreTheSupportPointsEitherSide) {
  for (const pen_case &c : pens) {
    if (c.radius <= c.tolerance) continue;
    SCOPED_TRACE(c.name);
    const canvas_matrix_t m = matrix_of(c.m);
    canvas_pen_t pen;
    ASSERT_EQ(_canvas_pen_init(&pen, c.radius, c.tolerance, &m), CANVAS_STATUS_SUCCESS);
    for (int k = 0; k < 97; k++) {
      // Directions at odd angles, parallel to no side.
      const double a = 2 * M_PI * (k + 0.3183) / 97;
      const canvas_slope_t s = {static_cast<canvas_fixed_t>(std::lround(1e6 * std::cos(a))),
                                static_cast<canvas_fixed_t>(std::lround(1e6 * std::sin(a)))};
      // The clockwise vertex lies farthest to the right of travel, the counter-clockwise one to the left.
      auto farthest = [&](double nx, double ny) {
        int best = 0;
        for (int i = 1; i < pen.num_vertices; i++)
          if (pen.vertices[i].point.x * nx + pen.vertices[i].point.y * ny >
              pen.vertices[best].point.x * nx + pen.vertices[best].point.y * ny)
            best = i;
        return best;
      };
      int cw, ccw;
      _canvas_pen_find_active_cw_vertex_index(&pen, &s, &cw);
      _canvas_pen_find_active_ccw_vertex_index(&pen, &s, &ccw);
      EXPECT_EQ(cw, farthest(s.dy, -s.dx)) << k;
      EXPECT_EQ(ccw, farthest(-s.dy, s.dx)) << k;
    }
    // Along a side, the clockwise search takes the vertex the side leads to.
    const canvas_slope_t side = pen.vertices[2].slope_ccw;
    int cw;
    _canvas_pen_find_active_cw_vertex_index(&pen, &side, &cw);
    EXPECT_EQ(cw, 3);
    _canvas_pen_fini(&pen);
  }
}

TEST(Pen, StrokingASplineNeedsTwoVertices) {
  const canvas_matrix_t identity = matrix_of({1, 0, 0, 1});
  canvas_spline_t spline;
  const canvas_point_t a = {0, 0}, b = {2560, 0}, c = {2560, 2560}, d = {0, 2560};
  ASSERT_EQ(_canvas_spline_init(&spline, &a, &b, &c, &d), CANVAS_STATUS_SUCCESS);
  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  canvas_pen_t pen;
  ASSERT_EQ(_canvas_pen_init(&pen, 2, 0.1, &identity), CANVAS_STATUS_SUCCESS);
  // A finished pen has no vertices; one point makes a pen of one.
  _canvas_pen_fini(&pen);
  ASSERT_EQ(_canvas_pen_add_points(&pen, &a, 1), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(pen.num_vertices, 1);
  EXPECT_EQ(_canvas_pen_stroke_spline(&pen, &spline, 0.1, &polygon), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(polygon.num_edges, 0);
  _canvas_pen_fini(&pen);
  ASSERT_EQ(_canvas_pen_init(&pen, 2, 0.1, &identity), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_pen_stroke_spline(&pen, &spline, 0.1, &polygon), CANVAS_STATUS_SUCCESS);
  EXPECT_GT(polygon.num_edges, 0);
  _canvas_pen_fini(&pen);
  _canvas_polygon_fini(&polygon);
  _canvas_spline_fini(&spline);
}

TEST(Pen, FailedAllocationsLeaveThePenAsItWas) {
  const canvas_matrix_t identity = matrix_of({1, 0, 0, 1});
  canvas_pen_t pen;
  // A pen of 34 vertices lives on the heap, as does a huge one; one thinner than the grid takes its hull
  // in an array of its own too. Each allocation of their making fails in turn.
  const canvas_matrix_t needle = matrix_of({1, 1, 1, 1 + 1e-9});
  const struct {
    double radius;
    const canvas_matrix_t *m;
    int allocations;
  } pens[] = {{20.8, &identity, 1}, {1e300, &identity, 1}, {4194304, &needle, 2}};
  for (const auto &p : pens) {
    int failures = 0;
    for (uint64_t k = 1;; k++) {
      const canvas_status_t status = alloc_hook::failing_at(k,
                                                            [&] { return _canvas_pen_init(&pen, p.radius, 0.1, p.m); });
      if (status == CANVAS_STATUS_SUCCESS) break;
      EXPECT_EQ(status, CANVAS_STATUS_NO_MEMORY) << k;
      EXPECT_EQ(pen.num_vertices, 0);
      _canvas_pen_fini(&pen);
      failures++;
      ASSERT_LT(k, 100u);
    }
    EXPECT_EQ(failures, p.allocations) << p.radius;
    _canvas_pen_fini(&pen);
  }
  ASSERT_EQ(_canvas_pen_init(&pen, 20.8, 0.1, &identity), CANVAS_STATUS_SUCCESS);
  const std::vector<canvas_pen_vertex_t> before(pen.vertices, pen.vertices + pen.num_vertices);
  // Enough points that the hull needs a heap array of its own.
  std::vector<canvas_point_t> many;
  for (int i = 0; i < 60; i++) many.push_back({i * 7, 10000 - i * i});
  for (uint64_t k = 1; k <= 2; k++) {
    EXPECT_EQ(alloc_hook::failing_at(k, [&] { return _canvas_pen_add_points(&pen, many.data(), 60); }),
              CANVAS_STATUS_NO_MEMORY)
        << k;
    ASSERT_EQ(pen.num_vertices, static_cast<int>(before.size()));
    for (size_t i = 0; i < before.size(); i++) EXPECT_TRUE(pen.vertices[i].point == before[i].point) << i;
  }
  _canvas_pen_fini(&pen);
}

TEST(Pen, StrokesReportFailedAllocations) {
  // A round-capped, round-joined curve and line: every allocation the stroke makes fails in turn, and each
  // failure is reported as such (the sanitizer checks that nothing leaks).
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  ASSERT_EQ(_canvas_path_fixed_move_to(&path, 2560, 2560), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_curve_to(&path, 25600, 0, 0, 25600, 20480, 20480), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_path_fixed_line_to(&path, 2560, 20480), CANVAS_STATUS_SUCCESS);
  canvas_stroke_style_t style;
  _canvas_stroke_style_init(&style);
  style.line_width = 50;
  style.line_cap = CANVAS_LINE_CAP_ROUND;
  style.line_join = CANVAS_LINE_JOIN_ROUND;
  const canvas_matrix_t identity = matrix_of({1, 0, 0, 1});
  auto stroke = [&] {
    canvas_polygon_t polygon;
    _canvas_polygon_init(&polygon);
    canvas_status_t status = _canvas_path_fixed_stroke_to_polygon(&path, &style, &identity, &identity, 0.1, &polygon);
    const int edges = polygon.num_edges;
    _canvas_polygon_fini(&polygon);
    return status == CANVAS_STATUS_SUCCESS ? edges : -static_cast<int>(status);
  };
  const int edges = stroke();
  ASSERT_GT(edges, 0);
  int failures = 0;
  for (uint64_t k = 1;; k++) {
    const int got = alloc_hook::failing_at(k, stroke);
    if (got == edges) break;
    EXPECT_EQ(got, -static_cast<int>(CANVAS_STATUS_NO_MEMORY)) << k;
    failures++;
    ASSERT_LT(k, 10000u);
  }
  EXPECT_GT(failures, 3);
  _canvas_path_fixed_fini(&path);
}

}  // namespace
