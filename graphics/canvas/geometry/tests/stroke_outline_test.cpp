// The outlines the stroker builds with the pen: a round cap runs through the pen's vertices on the cap's
// side, from the one farthest right of the direction out of the path to the one farthest left; a round join
// through those on the outer side of the turn, between the two faces' edge points; a curve's outline starts
// and ends exactly at its end faces' edge points and keeps half the width from the curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "pen.h"
#include "stroke.h"

namespace {

struct affine {
  double xx, yx, xy, yy;
};

struct dpt {
  double x, y;
};

using corner = std::pair<canvas_fixed_t, canvas_fixed_t>;

canvas_fixed_t fixed(double v) { return static_cast<canvas_fixed_t>(std::lround(v * 256)); }

dpt apply(const affine &m, dpt v) { return {m.xx * v.x + m.xy * v.y, m.yx * v.x + m.yy * v.y}; }

// The pen as its definition places it: vertex i at angle 2πi/n of the circle in user space (the other way
// round under a reflection), taken to device space and rounded to the 24.8 grid.
std::vector<corner> pen_of(const affine &m, double radius, int n) {
  const double turn = m.xx * m.yy - m.yx * m.xy < 0 ? -1 : 1;
  std::vector<corner> pen;
  for (int i = 0; i < n; i++) {
    const double theta = 2 * M_PI * i / n;
    const dpt v = apply(m, {radius * std::cos(theta), radius * std::sin(turn * theta)});
    pen.push_back({fixed(v.x), fixed(v.y)});
  }
  return pen;
}

// The vertex farthest along a direction.
int support(const std::vector<corner> &pen, dpt towards) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(pen.size()); i++)
    if (pen[i].first * towards.x + pen[i].second * towards.y >
        pen[best].first * towards.x + pen[best].second * towards.y)
      best = i;
  return best;
}

struct stroke_input {
  canvas_stroke_style_t style;
  canvas_matrix_t ctm, identity;
  canvas_path_fixed_t path;
  canvas_polygon_t polygon;
  stroke_input(const affine &m, double width, canvas_line_cap_t cap, canvas_line_join_t join) {
    _canvas_stroke_style_init(&style);
    style.line_width = width;
    style.line_cap = cap;
    style.line_join = join;
    canvas_matrix_init(&ctm, m.xx, m.yx, m.xy, m.yy, 0, 0);
    canvas_matrix_init_identity(&identity);
    _canvas_path_fixed_init(&path);
    _canvas_polygon_init(&polygon);
  }
  ~stroke_input() {
    _canvas_polygon_fini(&polygon);
    _canvas_path_fixed_fini(&path);
    _canvas_stroke_style_fini(&style);
  }
  // The outline's corners: the ends of its non-horizontal edges.
  std::set<corner> corners(double tolerance) {
    EXPECT_EQ(_canvas_path_fixed_stroke_to_polygon(&path, &style, &ctm, &identity, tolerance, &polygon),
              CANVAS_STATUS_SUCCESS);
    std::set<corner> all;
    for (int i = 0; i < polygon.num_edges; i++) {
      const canvas_line_t &e = polygon.edges[i].edge;
      all.insert({e.p1.x, e.p1.y});
      all.insert({e.p2.x, e.p2.y});
    }
    return all;
  }
};

// Whether some corner of the set lies within one 24.8 unit of p in each coordinate: the stroker rounds
// path points to the grid before it builds on them.
bool has_near(const std::set<corner> &set, const corner &p) {
  for (canvas_fixed_t dx = -1; dx <= 1; dx++)
    for (canvas_fixed_t dy = -1; dy <= 1; dy++)
      if (set.count({p.first + dx, p.second + dy}) != 0) return true;
  return false;
}

// The two sets of corners are the same, to within a unit each.
void expect_matching(const std::set<corner> &got, const std::set<corner> &expected) {
  EXPECT_EQ(got.size(), expected.size());
  for (const corner &p : expected) EXPECT_TRUE(has_near(got, p)) << "missing " << p.first << "," << p.second;
  for (const corner &p : got) EXPECT_TRUE(has_near(expected, p)) << "extra " << p.first << "," << p.second;
}

corner offset(dpt centre, const corner &v) { return {fixed(centre.x) + v.first, fixed(centre.y) + v.second}; }

// The corners of a round cap at end, for travel out of the path along out (device space): the centre, the
// two edge points half the width either side in user space, and the pen's vertices from the one farthest to
// the right of out up to the one farthest to its left.
void add_round_cap(std::set<corner> *expected, const affine &m, const std::vector<corner> &pen, dpt end, dpt out_user,
                   double half) {
  const dpt out = apply(m, out_user);
  const int n = static_cast<int>(pen.size());
  const int first = support(pen, {out.y, -out.x}), stop = support(pen, {-out.y, out.x});
  for (int i = first; i != stop; i = (i + 1) % n) expected->insert(offset(end, pen[i]));
  const double len = std::hypot(out_user.x, out_user.y);
  const dpt normal = apply(m, {-out_user.y / len * half, out_user.x / len * half});
  expected->insert({fixed(end.x), fixed(end.y)});
  expected->insert({fixed(end.x + normal.x), fixed(end.y + normal.y)});
  expected->insert({fixed(end.x - normal.x), fixed(end.y - normal.y)});
}

struct cap_case {
  const char *name;
  affine m;
  dpt a, b;  // user space
};

TEST(StrokeOutline, RoundCapsRunThroughThePenOnTheirSide) {
  const cap_case cases[] = {
      {"horizontal", {1, 0, 0, 1}, {20, 30}, {60, 30}},
      {"diagonal", {1, 0, 0, 1}, {10, 12}, {47, 35}},
      {"stretched and turned", {1.6, 0.5, -0.3, 0.7}, {10, 12}, {40, 20}},
      {"reflected", {1.2, 0, 0.4, -0.9}, {15, -20}, {38, -40}},
  };
  const double width = 20, tolerance = 0.1;
  for (const cap_case &c : cases) {
    SCOPED_TRACE(c.name);
    stroke_input in(c.m, width, CANVAS_LINE_CAP_ROUND, CANVAS_LINE_JOIN_MITER);
    const dpt a = apply(c.m, c.a), b = apply(c.m, c.b);
    ASSERT_EQ(_canvas_path_fixed_move_to(&in.path, fixed(a.x), fixed(a.y)), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(_canvas_path_fixed_line_to(&in.path, fixed(b.x), fixed(b.y)), CANVAS_STATUS_SUCCESS);
    const std::set<corner> got = in.corners(tolerance);
    const std::vector<corner> pen = pen_of(c.m, width / 2, _canvas_pen_vertices_needed(tolerance, width / 2, &in.ctm));
    std::set<corner> expected;
    const dpt along = {c.b.x - c.a.x, c.b.y - c.a.y};
    add_round_cap(&expected, c.m, pen, b, along, width / 2);
    add_round_cap(&expected, c.m, pen, a, {-along.x, -along.y}, width / 2);
    expect_matching(got, expected);
  }
}

TEST(StrokeOutline, RoundJoinsRunThroughThePenOnTheOuterSide) {
  struct join_case {
    const char *name;
    affine m;
    dpt p[3];  // user space
  } cases[] = {
      {"a right angle turning one way", {1, 0, 0, 1}, {{10, 10}, {50, 10}, {50, 50}}},
      {"a right angle turning the other", {1, 0, 0, 1}, {{10, 50}, {50, 50}, {50, 10}}},
      {"an acute turn, stretched", {1.5, 0.2, 0.1, 0.8}, {{5, 5}, {40, 20}, {8, 30}}},
      {"an obtuse turn, reflected", {1, 0, 0, -1}, {{5, -5}, {30, -20}, {60, -22}}},
  };
  const double width = 16, half = 8, tolerance = 0.1;
  for (const join_case &c : cases) {
    SCOPED_TRACE(c.name);
    stroke_input in(c.m, width, CANVAS_LINE_CAP_BUTT, CANVAS_LINE_JOIN_ROUND);
    dpt d[3];
    for (int i = 0; i < 3; i++) d[i] = apply(c.m, c.p[i]);
    ASSERT_EQ(_canvas_path_fixed_move_to(&in.path, fixed(d[0].x), fixed(d[0].y)), CANVAS_STATUS_SUCCESS);
    for (int i = 1; i < 3; i++)
      ASSERT_EQ(_canvas_path_fixed_line_to(&in.path, fixed(d[i].x), fixed(d[i].y)), CANVAS_STATUS_SUCCESS);
    const std::set<corner> got = in.corners(tolerance);

    const std::vector<corner> pen = pen_of(c.m, half, _canvas_pen_vertices_needed(tolerance, half, &in.ctm));
    const int n = static_cast<int>(pen.size());
    std::set<corner> expected;
    // The two segments' rectangles, half the width either side in user space.
    for (int s = 0; s < 2; s++) {
      const dpt u = {c.p[s + 1].x - c.p[s].x, c.p[s + 1].y - c.p[s].y};
      const double len = std::hypot(u.x, u.y);
      const dpt normal = apply(c.m, {-u.y / len * half, u.x / len * half});
      for (int e = s; e <= s + 1; e++) {
        expected.insert({fixed(d[e].x + normal.x), fixed(d[e].y + normal.y)});
        expected.insert({fixed(d[e].x - normal.x), fixed(d[e].y - normal.y)});
      }
    }
    // The fan on the outer side: turning counter-clockwise in device space, the pen is walked forwards
    // from the vertex right of the incoming direction to the one right of the outgoing one; clockwise,
    // backwards on the left.
    const dpt in_dir = {d[1].x - d[0].x, d[1].y - d[0].y}, out_dir = {d[2].x - d[1].x, d[2].y - d[1].y};
    expected.insert({fixed(d[1].x), fixed(d[1].y)});
    if (in_dir.x * out_dir.y - in_dir.y * out_dir.x > 0) {
      const int first = support(pen, {in_dir.y, -in_dir.x}), stop = support(pen, {out_dir.y, -out_dir.x});
      for (int i = first; i != stop; i = (i + 1) % n) expected.insert(offset(d[1], pen[i]));
    } else {
      const int first = support(pen, {-in_dir.y, in_dir.x}), stop = support(pen, {-out_dir.y, out_dir.x});
      for (int i = first; i != stop; i = (i + n - 1) % n) expected.insert(offset(d[1], pen[i]));
    }
    expect_matching(got, expected);
  }
}

TEST(StrokeOutline, CurvesMeetTheirEndFacesAndStayWithinHalfTheWidth) {
  struct curve_case {
    const char *name;
    dpt k[4];
    double tolerance;
  } cases[] = {
      {"a gentle bend", {{10, 40}, {30, 0}, {60, 0}, {80, 40}}, 0.1},
      {"a loop tighter than the pen", {{10, 50}, {90, -20}, {-10, -20}, {70, 50}}, 0.1},
      {"an S at a fine tolerance", {{5, 30}, {40, -10}, {40, 70}, {75, 30}}, 0.02},
  };
  const double width = 12, half = 6;
  for (const curve_case &c : cases) {
    SCOPED_TRACE(c.name);
    stroke_input in({1, 0, 0, 1}, width, CANVAS_LINE_CAP_BUTT, CANVAS_LINE_JOIN_MITER);
    ASSERT_EQ(_canvas_path_fixed_move_to(&in.path, fixed(c.k[0].x), fixed(c.k[0].y)), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(_canvas_path_fixed_curve_to(&in.path, fixed(c.k[1].x), fixed(c.k[1].y), fixed(c.k[2].x), fixed(c.k[2].y),
                                          fixed(c.k[3].x), fixed(c.k[3].y)),
              CANVAS_STATUS_SUCCESS);
    const std::set<corner> got = in.corners(c.tolerance);
    // The end faces: half the width either side of the tangents at the ends.
    const dpt tangents[2] = {{c.k[1].x - c.k[0].x, c.k[1].y - c.k[0].y}, {c.k[3].x - c.k[2].x, c.k[3].y - c.k[2].y}};
    const dpt ends[2] = {c.k[0], c.k[3]};
    for (int e = 0; e < 2; e++) {
      const double len = std::hypot(tangents[e].x, tangents[e].y);
      const dpt normal = {-tangents[e].y / len * half, tangents[e].x / len * half};
      EXPECT_TRUE(has_near(got, {fixed(ends[e].x + normal.x), fixed(ends[e].y + normal.y)})) << e;
      EXPECT_TRUE(has_near(got, {fixed(ends[e].x - normal.x), fixed(ends[e].y - normal.y)})) << e;
    }
    // Every corner of the outline is a point of the flattened curve (on the curve) plus a vertex of the
    // pen (on its circle), so none lies farther than half the width from the curve, give or take the grid.
    // Inner corners may lie nearer: where the curve bends tighter than the pen, the outline loops back.
    for (const corner &p : got) {
      const double x = p.first / 256.0, y = p.second / 256.0;
      double nearest = INFINITY;
      for (int i = 0; i <= 8000; i++) {
        const double t = i / 8000.0, u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        const double cx = b0 * c.k[0].x + b1 * c.k[1].x + b2 * c.k[2].x + b3 * c.k[3].x;
        const double cy = b0 * c.k[0].y + b1 * c.k[1].y + b2 * c.k[2].y + b3 * c.k[3].y;
        nearest = std::min(nearest, std::hypot(x - cx, y - cy));
      }
      // 8000 steps of a curve no faster than 300 units per unit of its parameter put every point of it
      // within 0.019 of a sample.
      EXPECT_LE(nearest, half + 0.019 + 0.01) << x << "," << y;
    }
    EXPECT_GT(got.size(), 20u);
  }
}

}  // namespace
