// Filling against references from first principles: the trapezoids must not overlap and their area must equal
// the fill rule's area of the polygon, computed test-side band by band between every vertex and crossing;
// containment must agree with a winding count at sample points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "alloc_hook.h"
#include "bentley_ottmann.h"

namespace {

struct seg {
  double x1, y1, x2, y2;  // in device units, as given
};

// The fill rule's area of closed polygons: within a band free of vertices and crossings the edges keep their
// order, so the inside spans there are exact trapezoids.
double reference_area(const std::vector<seg> &edges, int fill_rule) {
  std::vector<double> ys;
  for (const seg &e : edges) ys.push_back(e.y1), ys.push_back(e.y2);
  for (size_t i = 0; i < edges.size(); i++)
    for (size_t j = i + 1; j < edges.size(); j++) {
      const seg &a = edges[i], &b = edges[j];
      double d = (a.x2 - a.x1) * (b.y2 - b.y1) - (a.y2 - a.y1) * (b.x2 - b.x1);
      if (d == 0) continue;
      double t = ((b.x1 - a.x1) * (b.y2 - b.y1) - (b.y1 - a.y1) * (b.x2 - b.x1)) / d;
      double u = ((b.x1 - a.x1) * (a.y2 - a.y1) - (b.y1 - a.y1) * (a.x2 - a.x1)) / d;
      if (t > 0 && t < 1 && u > 0 && u < 1) ys.push_back(a.y1 + t * (a.y2 - a.y1));
    }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  double area = 0;
  for (size_t k = 0; k + 1 < ys.size(); k++) {
    double top = ys[k], bottom = ys[k + 1], mid = (top + bottom) / 2;
    if (bottom - top < 1e-12) continue;
    struct crossing {
      double xmid, xtop, xbottom;
      int dir;
    };
    std::vector<crossing> cs;
    for (const seg &e : edges) {
      double lo = std::min(e.y1, e.y2), hi = std::max(e.y1, e.y2);
      if (e.y1 == e.y2 || mid <= lo || mid >= hi) continue;
      auto x_at = [&](double y) { return e.x1 + (e.x2 - e.x1) * (y - e.y1) / (e.y2 - e.y1); };
      cs.push_back({x_at(mid), x_at(top), x_at(bottom), e.y2 > e.y1 ? 1 : -1});
    }
    std::sort(cs.begin(), cs.end(), [](const crossing &a, const crossing &b) { return a.xmid < b.xmid; });
    int w = 0;
    for (size_t i = 0; i + 1 < cs.size(); i++) {
      w += fill_rule == CANVAS_FILL_RULE_WINDING ? cs[i].dir : 1;
      bool inside = fill_rule == CANVAS_FILL_RULE_WINDING ? w != 0 : (w & 1) != 0;
      if (inside) area += (bottom - top) * ((cs[i + 1].xtop - cs[i].xtop) + (cs[i + 1].xbottom - cs[i].xbottom)) / 2;
    }
  }
  return area;
}

int winding_at(const std::vector<seg> &edges, double x, double y, int fill_rule) {
  int w = 0, n = 0;
  for (const seg &e : edges) {
    if ((e.y1 <= y) == (e.y2 <= y)) continue;
    double xc = e.x1 + (e.x2 - e.x1) * (y - e.y1) / (e.y2 - e.y1);
    if (xc < x) w += e.y2 > e.y1 ? 1 : -1, n++;
  }
  return fill_rule == CANVAS_FILL_RULE_WINDING ? w != 0 : n & 1;
}

double side_x(const canvas_line_t &l, double y) {
  double x1 = l.p1.x / 256.0, y1 = l.p1.y / 256.0, x2 = l.p2.x / 256.0, y2 = l.p2.y / 256.0;
  return x1 + (x2 - x1) * (y - y1) / (y2 - y1);
}

double traps_area(const canvas_traps_t &traps) {
  double area = 0;
  for (int i = 0; i < traps.num_traps; i++) {
    const canvas_trapezoid_t &t = traps.traps[i];
    double top = t.top / 256.0, bottom = t.bottom / 256.0;
    double w_top = side_x(t.right, top) - side_x(t.left, top);
    double w_bottom = side_x(t.right, bottom) - side_x(t.left, bottom);
    // Two edges swap on the first whole 24.8 unit at or below their crossing, so at a bottom there the sides
    // may have crossed already; one unit higher they have not.
    double above = bottom - 1.0 / 256;
    EXPECT_GE(w_top, -1e-6);
    EXPECT_GE(side_x(t.right, above) - side_x(t.left, above), -1e-6);
    area += (bottom - top) * (w_top + w_bottom) / 2;
  }
  return area;
}

// No two trapezoids share area: at sample rows, the spans of the trapezoids crossing the row are disjoint,
// but within one 24.8 unit above a bottom, where sides may have crossed just before their swap.
void expect_disjoint(const canvas_traps_t &traps) {
  std::vector<double> rows;
  // Rows through the middles of up to 300 trapezoids spread over the list.
  const int step = std::max(1, traps.num_traps / 300);
  for (int i = 0; i < traps.num_traps; i += step) rows.push_back((traps.traps[i].top + traps.traps[i].bottom) / 512.0);
  for (double y : rows) {
    struct span {
      double left, right, bottom;
    };
    std::vector<span> spans;
    for (int i = 0; i < traps.num_traps; i++) {
      const canvas_trapezoid_t &t = traps.traps[i];
      if (y <= t.top / 256.0 || y >= t.bottom / 256.0) continue;
      spans.push_back({side_x(t.left, y), side_x(t.right, y), t.bottom / 256.0});
    }
    std::sort(spans.begin(), spans.end(), [](const span &a, const span &b) { return a.left < b.left; });
    for (size_t k = 0; k + 1 < spans.size(); k++) {
      bool near_bottom = spans[k].bottom - y <= 1.0 / 256 || spans[k + 1].bottom - y <= 1.0 / 256;
      if (near_bottom) continue;
      ASSERT_LE(spans[k].right, spans[k + 1].left + 1e-6) << "y " << y;
    }
  }
}

void build_path(canvas_path_fixed_t *path, const std::vector<std::vector<std::pair<double, double>>> &contours,
                std::vector<seg> *edges) {
  for (const auto &c : contours) {
    for (size_t i = 0; i < c.size(); i++) {
      auto [x, y] = c[i];
      canvas_fixed_t fx = _canvas_fixed_from_double(x), fy = _canvas_fixed_from_double(y);
      if (i == 0) _canvas_path_fixed_move_to(path, fx, fy);
      else _canvas_path_fixed_line_to(path, fx, fy);
      auto [nx, ny] = c[(i + 1) % c.size()];
      // The reference sees the coordinates the path holds.
      edges->push_back({_canvas_fixed_from_double(x) / 256.0, _canvas_fixed_from_double(y) / 256.0,
                        _canvas_fixed_from_double(nx) / 256.0, _canvas_fixed_from_double(ny) / 256.0});
    }
    _canvas_path_fixed_close_path(path);
  }
}

struct fill_result {
  canvas_traps_t traps;
  std::vector<seg> edges;
  fill_result(const std::vector<std::vector<std::pair<double, double>>> &contours, int rule) {
    canvas_path_fixed_t path;
    _canvas_path_fixed_init(&path);
    build_path(&path, contours, &edges);
    _canvas_traps_init(&traps);
    status = _canvas_path_fixed_fill_to_traps(&path, rule, 0.1, &traps);
    _canvas_path_fixed_fini(&path);
  }
  ~fill_result() { _canvas_traps_fini(&traps); }
  canvas_status_t status;
};

void check_fill(const std::vector<std::vector<std::pair<double, double>>> &contours, int rule, double expected = -1) {
  fill_result r(contours, rule);
  ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
  double want = reference_area(r.edges, rule);
  if (expected >= 0) {
    EXPECT_NEAR(want, expected, 1e-9) << "the reference itself";
  }
  EXPECT_NEAR(traps_area(r.traps), want, 1e-6 * std::max(1.0, want));
  expect_disjoint(r.traps);
}

TEST(Fill, SquaresInBothDirectionsAndOverlaps) {
  std::vector<std::pair<double, double>> cw = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<std::pair<double, double>> ccw(cw.rbegin(), cw.rend());
  for (int rule : {CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD}) {
    check_fill({cw}, rule, 100);
    check_fill({ccw}, rule, 100);
  }
  std::vector<std::pair<double, double>> other = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
  check_fill({cw, other}, CANVAS_FILL_RULE_WINDING, 175);
  check_fill({cw, other}, CANVAS_FILL_RULE_EVEN_ODD, 150);
  // A diagonal square (not a box) rotated so that the sweep is used.
  check_fill({{{5, 0}, {10, 5}, {5, 10}, {0, 5}}, {{5, 2}, {8, 5}, {5, 8}, {2, 5}}}, CANVAS_FILL_RULE_WINDING, 50);
  check_fill({{{5, 0}, {10, 5}, {5, 10}, {0, 5}}, {{5, 2}, {2, 5}, {5, 8}, {8, 5}}}, CANVAS_FILL_RULE_WINDING, 32);
}

std::vector<std::pair<double, double>> star(int points, double r, double cx, double cy, int step) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < points; i++) {
    double a = 2 * M_PI * (i * step % points) / points;
    out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return out;
}

TEST(Fill, StarsUnderBothRules) {
  for (int rule : {CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD}) {
    check_fill({star(5, 50, 60.3, 55.7, 2)}, rule);
    check_fill({star(7, 40, 50, 50, 3)}, rule);
    check_fill({star(200, 200, 256, 256, 99)}, rule);
  }
  // The central pentagon is inside under winding and outside under even-odd.
  fill_result w({star(5, 50, 60, 55, 2)}, CANVAS_FILL_RULE_WINDING);
  fill_result e({star(5, 50, 60, 55, 2)}, CANVAS_FILL_RULE_EVEN_ODD);
  EXPECT_TRUE(_canvas_traps_contain(&w.traps, 60, 55));
  EXPECT_FALSE(_canvas_traps_contain(&e.traps, 60, 55));
}

TEST(Fill, RandomPolygonsWithSharedVerticesAndCollinearEdges) {
  uint32_t s = 12345;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  for (int round = 0; round < 60; round++) {
    int n = 3 + static_cast<int>(next() % 40);
    std::vector<std::pair<double, double>> poly;
    for (int i = 0; i < n; i++) {
      switch (next() % 5) {
        case 0:
          if (!poly.empty()) {  // a repeated vertex
            poly.push_back(poly[next() % poly.size()]);
            break;
          }
          [[fallthrough]];
        case 1:  // on a coarse grid: collinear and horizontal edges
          poly.push_back({static_cast<double>(next() % 8) * 8, static_cast<double>(next() % 8) * 8});
          break;
        default:  // fractional positions
          poly.push_back({(next() % 64000) / 1000.0, (next() % 64000) / 1000.0});
      }
    }
    int rule = round % 2;
    fill_result r({poly}, rule);
    if (round == 53) {
      for (auto &e : r.edges) printf("E %g %g %g %g\n", e.x1 * 256, e.y1 * 256, e.x2 * 256, e.y2 * 256);
      for (int i = 0; i < r.traps.num_traps; i++) {
        auto &t = r.traps.traps[i];
        printf("T %d %d L %d,%d-%d,%d R %d,%d-%d,%d\n", t.top, t.bottom, t.left.p1.x, t.left.p1.y, t.left.p2.x,
               t.left.p2.y, t.right.p1.x, t.right.p1.y, t.right.p2.x, t.right.p2.y);
      }
    }
    ASSERT_EQ(r.status, CANVAS_STATUS_SUCCESS);
    double want = reference_area(r.edges, rule);
    ASSERT_NEAR(traps_area(r.traps), want, 1e-5 * std::max(1.0, want)) << "round " << round;
    expect_disjoint(r.traps);
    for (int k = 0; k < 40; k++) {
      double x = (next() % 64000) / 1000.0 + 0.0005, y = (next() % 64000) / 1000.0 + 0.0003;
      // Far from every edge, containment is the winding count's answer.
      bool near_edge = false;
      for (const seg &e : r.edges) {
        double dx = e.x2 - e.x1, dy = e.y2 - e.y1, len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? std::clamp(((x - e.x1) * dx + (y - e.y1) * dy) / len2, 0.0, 1.0) : 0;
        if (std::hypot(x - e.x1 - t * dx, y - e.y1 - t * dy) < 0.02) near_edge = true;
      }
      if (near_edge) continue;
      EXPECT_EQ(_canvas_traps_contain(&r.traps, x, y), winding_at(r.edges, x, y, rule) != 0)
          << "round " << round << " at " << x << "," << y;
    }
  }
}

TEST(Fill, DegenerateInputsFillNothing) {
  fill_result line({{{0, 0}, {10, 10}}}, CANVAS_FILL_RULE_WINDING);
  EXPECT_EQ(line.traps.num_traps, 0);
  fill_result twice({{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 10}, {10, 0}}}, CANVAS_FILL_RULE_WINDING);
  EXPECT_EQ(twice.traps.num_traps, 0) << "opposite copies cancel";

  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  canvas_box_t limits = {{0, 100 * 256}, {100 * 256, 200 * 256}};
  _canvas_traps_limit(&traps, &limits);
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  std::vector<seg> edges;
  build_path(&path, {{{0, 0}, {50, 10}, {20, 40}}}, &edges);
  ASSERT_EQ(_canvas_path_fixed_fill_to_traps(&path, CANVAS_FILL_RULE_WINDING, 0.1, &traps), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(traps.num_traps, 0) << "wholly above the limits";
  _canvas_path_fixed_fini(&path);

  // A box drawn from its bottom-right corner takes the rectangle path with the right corners.
  _canvas_path_fixed_move_to(&path, 2560, 2560);
  _canvas_path_fixed_line_to(&path, 0, 2560);
  _canvas_path_fixed_line_to(&path, 0, 0);
  _canvas_path_fixed_line_to(&path, 2560, 0);
  _canvas_path_fixed_close_path(&path);
  _canvas_traps_fini(&traps);
  _canvas_traps_init(&traps);
  ASSERT_EQ(_canvas_path_fixed_fill_to_traps(&path, CANVAS_FILL_RULE_WINDING, 0.1, &traps), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(traps.num_traps, 1);
  EXPECT_EQ(traps.traps[0].top, 0);
  EXPECT_EQ(traps.traps[0].bottom, 2560);
  _canvas_path_fixed_fini(&path);
  _canvas_traps_fini(&traps);
}

TEST(Fill, CurvesAndHugeCoordinates) {
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  // A circle of radius 100 from four Bezier quarters.
  const double k = 0.5522847498 * 100;
  auto f = [](double v) { return _canvas_fixed_from_double(v); };
  _canvas_path_fixed_move_to(&path, f(200), f(100));
  _canvas_path_fixed_curve_to(&path, f(200), f(100 + k), f(100 + k), f(200), f(100), f(200));
  _canvas_path_fixed_curve_to(&path, f(100 - k), f(200), f(0), f(100 + k), f(0), f(100));
  _canvas_path_fixed_curve_to(&path, f(0), f(100 - k), f(100 - k), f(0), f(100), f(0));
  _canvas_path_fixed_curve_to(&path, f(100 + k), f(0), f(200), f(100 - k), f(200), f(100));
  _canvas_path_fixed_close_path(&path);
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  ASSERT_EQ(_canvas_path_fixed_fill_to_traps(&path, CANVAS_FILL_RULE_WINDING, 0.01, &traps), CANVAS_STATUS_SUCCESS);
  EXPECT_NEAR(traps_area(traps), M_PI * 100 * 100, 0.002 * M_PI * 100 * 100);
  expect_disjoint(traps);
  _canvas_traps_fini(&traps);
  _canvas_path_fixed_fini(&path);

  // Coordinates at the ends of the saturated range still tessellate, and the sweep ends.
  _canvas_traps_init(&traps);
  _canvas_path_fixed_move_to(&path, f(-1e9), f(-1e9));
  _canvas_path_fixed_line_to(&path, f(1e9), f(-5));
  _canvas_path_fixed_line_to(&path, f(3), f(1e9));
  _canvas_path_fixed_line_to(&path, f(-7), f(2));
  _canvas_path_fixed_close_path(&path);
  ASSERT_EQ(_canvas_path_fixed_fill_to_traps(&path, CANVAS_FILL_RULE_EVEN_ODD, 0.1, &traps), CANVAS_STATUS_SUCCESS);
  EXPECT_GT(traps.num_traps, 0);
  _canvas_traps_fini(&traps);
  _canvas_path_fixed_fini(&path);
}

// Polygons wider than the sweep's 32-bit coordinates (2^31 units, 8,388,608 pixels) are cut to a box first:
// the trapezoids' limits, or without limits the middle half of the range. Within it the fill must agree with
// the winding count of the whole polygon at every sample point, but those within a hundredth of a pixel of
// an edge, where the cut's rounding may decide.
TEST(Fill, PolygonsWiderThanTheSweepKeepTheirWindingWithinTheBox) {
  using contours_t = std::vector<std::vector<std::pair<double, double>>>;
  const double big = 8e6;
  struct row {
    const char *name;
    contours_t contours;
    double x1, y1, x2, y2;  // the limits, or the region sampled without them
    bool limited;
  } rows[] = {
      {"a triangle with an edge across the box", {{{-big, 50}, {big, 150}, {-big, big}}}, 0, 0, 200, 200, true},
      {"a bow tie crossing in the box",
       {{{-big, -big}, {big, big}, {big, -big}, {-big, big}}},
       -100,
       -100,
       100,
       100,
       true},
      {"a square round a triangle turning the other way",
       {{{-big, -big}, {big, -big}, {big, big}, {-big, big}}, {{-7e6, 100}, {7e6, -50}, {-7e6, -7e6}}},
       -500,
       -300,
       500,
       300,
       true},
      {"a triangle without limits", {{{-big, -big}, {big, -7e6}, {1e3, big}}}, -4e6, -4e6, 4e6, 4e6, false},
  };
  for (const row &r : rows)
    for (int rule : {CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD}) {
      SCOPED_TRACE(std::string(r.name) + (rule == CANVAS_FILL_RULE_WINDING ? ", winding" : ", even-odd"));
      canvas_path_fixed_t path;
      _canvas_path_fixed_init(&path);
      std::vector<seg> edges;
      build_path(&path, r.contours, &edges);
      canvas_traps_t traps;
      _canvas_traps_init(&traps);
      if (r.limited) {
        canvas_box_t limits = {{_canvas_fixed_from_double(r.x1), _canvas_fixed_from_double(r.y1)},
                               {_canvas_fixed_from_double(r.x2), _canvas_fixed_from_double(r.y2)}};
        _canvas_traps_limit(&traps, &limits);
      }
      ASSERT_EQ(_canvas_path_fixed_fill_to_traps(&path, rule, 0.1, &traps), CANVAS_STATUS_SUCCESS);
      expect_disjoint(traps);
      int inside = 0, checked = 0;
      for (int i = 0; i < 60; i++)
        for (int j = 0; j < 60; j++) {
          const double x = r.x1 + (r.x2 - r.x1) * (i + 0.37) / 60, y = r.y1 + (r.y2 - r.y1) * (j + 0.61) / 60;
          bool near_edge = false;
          for (const seg &e : edges) {
            const double dx = e.x2 - e.x1, dy = e.y2 - e.y1;
            near_edge = near_edge || std::fabs((x - e.x1) * dy - (y - e.y1) * dx) / std::hypot(dx, dy) < 0.01;
          }
          if (near_edge) continue;
          const bool want = winding_at(edges, x, y, rule);
          inside += want;
          checked++;
          ASSERT_EQ(_canvas_traps_contain(&traps, x, y), want) << x << "," << y;
        }
      EXPECT_GT(inside, 0);
      EXPECT_GT(checked, 3000);
      _canvas_traps_fini(&traps);
      _canvas_path_fixed_fini(&path);
    }
}

// Once the trapezoid array has grown, a fill allocates its sweep's arrays and a few blocks of nodes, whose
// number grows with the logarithm of the peak, not with the events: hundreds of times the crossings cost
// a score more allocations, where one per event would be over a thousand.
TEST(Fill, TheSweepAllocatesPerFillNotPerEvent) {
  auto allocations = [](int points, int step) {
    canvas_path_fixed_t path;
    _canvas_path_fixed_init(&path);
    std::vector<seg> edges;
    build_path(&path, {star(points, 200, 256, 256, step)}, &edges);
    canvas_traps_t traps;
    _canvas_traps_init(&traps);
    EXPECT_EQ(_canvas_path_fixed_fill_to_traps(&path, CANVAS_FILL_RULE_WINDING, 0.1, &traps), CANVAS_STATUS_SUCCESS);
    _canvas_traps_clear(&traps);
    uint64_t before = alloc_hook::allocations();
    EXPECT_EQ(_canvas_path_fixed_fill_to_traps(&path, CANVAS_FILL_RULE_WINDING, 0.1, &traps), CANVAS_STATUS_SUCCESS);
    uint64_t made = alloc_hook::allocations() - before;
    _canvas_traps_fini(&traps);
    _canvas_path_fixed_fini(&path);
    return made;
  };
  uint64_t few = allocations(21, 10), many = allocations(401, 200);
  EXPECT_LE(many, 40u);
  EXPECT_LE(many, few + 24) << few;
}

TEST(Fill, AllocationFailureAtEveryStepIsReported) {
  for (uint64_t n = 1; n < 200; n++) {
    canvas_path_fixed_t path;
    _canvas_path_fixed_init(&path);
    std::vector<seg> edges;
    build_path(&path, {star(40, 50, 60.3, 55.7, 17)}, &edges);
    canvas_traps_t traps;
    _canvas_traps_init(&traps);
    canvas_status_t status = alloc_hook::failing_at(
        n, [&] { return _canvas_path_fixed_fill_to_traps(&path, CANVAS_FILL_RULE_WINDING, 0.1, &traps); });
    EXPECT_TRUE(status == CANVAS_STATUS_SUCCESS || status == CANVAS_STATUS_NO_MEMORY) << n;
    _canvas_traps_fini(&traps);
    _canvas_path_fixed_fini(&path);
    if (status == CANVAS_STATUS_SUCCESS) break;
  }
}

}  // namespace
