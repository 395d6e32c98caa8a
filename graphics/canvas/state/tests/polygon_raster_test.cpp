// The scan converter against the trapezoid road it stands in for: for polygons without crossings both count
// the same sample points, so the masks must agree byte for byte; with crossings they may differ only where
// the sweep rounds a crossing to the 24.8 grid. Windows of the mask, huge coordinates and the fill rules are
// checked against the same masks and against full coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bentley_ottmann.h"
#include "image_surface.h"
#include "pattern.h"
#include "polygon_raster.h"

namespace {

struct pt {
  double x, y;
};

struct polygon {
  canvas_polygon_t p;
  explicit polygon(const std::vector<std::vector<pt>> &contours) {
    _canvas_polygon_init(&p);
    for (const auto &c : contours) {
      for (size_t i = 0; i < c.size(); i++) {
        canvas_point_t q = {_canvas_fixed_from_double(c[i].x), _canvas_fixed_from_double(c[i].y)};
        if (i == 0) _canvas_polygon_move_to(&p, &q);
        else _canvas_polygon_line_to(&p, &q);
      }
      _canvas_polygon_close(&p);
    }
  }
  ~polygon() { _canvas_polygon_fini(&p); }
};

std::vector<uint8_t> scan(const canvas_polygon_t &p, int rule, canvas_rectangle_int_t rect) {
  std::vector<uint8_t> mask(size_t{rect.width} * rect.height);
  EXPECT_EQ(_canvas_polygon_rasterize_a8(&p, rule, rect, mask.data(), static_cast<int>(rect.width)),
            CANVAS_STATUS_SUCCESS);
  return mask;
}

// The trapezoid road: the sweep's trapezoids added into an alpha image by mondrel.
std::vector<uint8_t> through_traps(const canvas_polygon_t &p, int rule, canvas_rectangle_int_t rect) {
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  canvas_box_t limits;
  _canvas_box_from_rectangle(&limits, &rect);
  _canvas_traps_limit(&traps, &limits);
  EXPECT_EQ(_canvas_bentley_ottmann_tessellate_polygon(&traps, &p, rule), CANVAS_STATUS_SUCCESS);
  _canvas_traps_translate(&traps, -rect.x, -rect.y);
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_A8, static_cast<int>(rect.width),
                                                    static_cast<int>(rect.height));
  canvas_solid_pattern_t white;
  _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
  EXPECT_EQ(_canvas_image_surface_backend.composite_trapezoids(CANVAS_OPERATOR_ADD, &white.base, s,
                                                               CANVAS_ANTIALIAS_DEFAULT, 0, 0, 0, 0, rect.width,
                                                               rect.height, traps.traps, traps.num_traps),
            CANVAS_STATUS_SUCCESS);
  std::vector<uint8_t> mask(size_t{rect.width} * rect.height);
  const uint8_t *data = canvas_image_surface_get_data(s);
  for (uint32_t y = 0; y < rect.height; y++)
    for (uint32_t x = 0; x < rect.width; x++)
      mask[y * rect.width + x] = data[y * canvas_image_surface_get_stride(s) + x];
  canvas_surface_destroy(s);
  _canvas_pattern_fini(&white.base);
  _canvas_traps_fini(&traps);
  return mask;
}

std::vector<pt> ellipse(double cx, double cy, double rx, double ry, int n, double turn = 0) {
  std::vector<pt> v;
  for (int i = 0; i < n; i++) {
    double a = turn + 2 * M_PI * i / n;
    v.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return v;
}

// Simple (non-crossing) polygons: each vertex at its own angle round a centre, at a random radius.
std::vector<pt> radial(std::mt19937 &rng, double cx, double cy, double r, int n) {
  std::uniform_real_distribution<double> radius(0.2 * r, r), jitter(0, 0.9);
  std::vector<pt> v;
  for (int i = 0; i < n; i++) {
    double a = 2 * M_PI * (i + jitter(rng)) / n, d = radius(rng);
    v.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
  }
  return v;
}

TEST(PolygonRaster, MatchesTheTrapezoidRoadWithoutCrossings) {
  std::mt19937 rng(5);
  struct row {
    const char *name;
    std::vector<std::vector<pt>> contours;
    canvas_rectangle_int_t rect;
  } rows[] = {
      {"triangle", {{{1.3, 0.7}, {17.9, 5.2}, {6.1, 14.6}}}, {0, 0, 20, 16}},
      {"thin sliver", {{{0.1, 0.1}, {30.9, 2.3}, {30.9, 2.4}}}, {0, 0, 32, 4}},
      {"steep", {{{5.01, -3}, {5.4, 40}, {6.7, 40}, {5.2, -3}}}, {0, 0, 12, 36}},
      {"ellipse", {ellipse(20.3, 15.7, 17.2, 9.9, 64)}, {0, 0, 42, 30}},
      {"ellipse reversed", {ellipse(20.3, 15.7, -17.2, 9.9, 64)}, {0, 0, 42, 30}},
      {"vertical and horizontal", {{{2, 2}, {9.5, 2}, {9.5, 7.25}, {2, 7.25}}}, {0, 0, 12, 10}},
      {"past every side", {ellipse(10, 10, 14, 13, 40)}, {0, 0, 20, 20}},
      {"window", {ellipse(30, 30, 25, 22, 48, 0.1)}, {13, 17, 23, 9}},
      {"random radial", {radial(rng, 32, 32, 30, 90)}, {0, 0, 64, 64}},
      {"disjoint pieces", {radial(rng, 10, 10, 9, 20), radial(rng, 40, 12, 9, 30)}, {0, 0, 50, 24}},
      {"hole", {ellipse(16, 16, 14, 14, 50), ellipse(16, 16, -7, 6, 30)}, {0, 0, 32, 32}},
      {"nested same way", {ellipse(16, 16, 14, 14, 50), ellipse(16, 16, 7, 6, 30)}, {0, 0, 32, 32}},
  };
  for (const row &r : rows)
    for (int rule : {CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD}) {
      polygon p(r.contours);
      std::vector<uint8_t> want = through_traps(p.p, rule, r.rect), got = scan(p.p, rule, r.rect);
      int covered = 0;
      for (size_t i = 0; i < want.size(); i++) {
        covered += want[i] != 0;
        ASSERT_EQ(got[i], want[i]) << r.name << " rule " << rule << " at " << i % r.rect.width << ","
                                   << i / r.rect.width;
      }
      EXPECT_GT(covered, 0) << r.name;
    }
}

// The sample grid counted point by point: x of an edge at a sample row in closed form (the rounding of mondrel's
// edge stepping), each sample column inside when the edges at or left of it wind in under the rule.
std::vector<uint8_t> by_samples(const canvas_polygon_t &p, int rule, int width, int height) {
  auto floor_div = [](__int128 a, __int128 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  std::vector<uint8_t> mask(size_t(width) * height);
  std::vector<int> count(size_t(width) * height);
  for (int row = 0; row < height * 15; row++) {
    const int64_t y = int64_t(row / 15) * 65536 + 2184 + (row % 15) * 4369;
    std::vector<std::pair<int64_t, int>> xs;  // sample index of the edge, winding
    for (int i = 0; i < p.num_edges; i++) {
      const canvas_line_t &l = p.edges[i].edge;
      const int64_t xt = int64_t(l.p1.x) * 256, yt = int64_t(l.p1.y) * 256;
      const int64_t xb = int64_t(l.p2.x) * 256, yb = int64_t(l.p2.y) * 256;
      if (!(yt < y && y < yb)) continue;
      const __int128 n = y - yt, dx = xb - xt, dy = yb - yt;
      int64_t x;
      if (dx < 0) x = static_cast<int64_t>(xt + floor_div(n * dx, dy));
      else if (dx % dy == 0) x = static_cast<int64_t>(xt + n * (dx / dy));
      else x = static_cast<int64_t>(xt + floor_div(n * dx - 1, dy));
      x = std::clamp<int64_t>(x, 0, int64_t(width) * 65536 - 1);
      xs.push_back({(x >> 16) * 17 + ((x & 0xffff) + 1927) / 3855, p.edges[i].downward ? 1 : -1});
    }
    for (int c = 0; c < width * 17; c++) {
      int w = 0;
      for (auto [at, dir] : xs)
        if (at <= c) w += rule == CANVAS_FILL_RULE_WINDING ? dir : 1;
      if (rule == CANVAS_FILL_RULE_WINDING ? w != 0 : (w & 1) != 0) count[size_t(row / 15) * width + c / 17]++;
    }
  }
  for (size_t i = 0; i < mask.size(); i++) mask[i] = static_cast<uint8_t>(count[i]);
  return mask;
}

TEST(PolygonRaster, CountsEverySamplePointUnderTheRule) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> pos(-2, 26), size(0.3, 9);
  for (int round = 0; round < 12; round++) {
    std::vector<std::vector<pt>> contours;
    if (round % 2 == 0) {
      // Overlapping convex pieces wound alike, as the stroker makes them.
      for (int k = 0; k < 8; k++) contours.push_back(ellipse(pos(rng), pos(rng), size(rng), size(rng), 4 + k, k));
    } else {
      std::vector<pt> v;
      for (int i = 0; i < 10 + round; i++) v.push_back({pos(rng), pos(rng)});
      contours.push_back(v);
    }
    // A corner far outside takes the stepping to 64 bits.
    if (round % 3 == 2) contours.push_back({{-3e6, 5.3}, {10.2, 8.9}, {12.7, 20.1}});
    polygon p(contours);
    for (int rule : {CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD}) {
      std::vector<uint8_t> want = by_samples(p.p, rule, 24, 24), got = scan(p.p, rule, {0, 0, 24, 24});
      for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(got[i], want[i]) << round << " rule " << rule << " at " << i % 24 << "," << i / 24;
    }
  }
}

TEST(PolygonRaster, CrossingsDifferOnlyByTheSweepsRounding) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(0, 64);
  for (int round = 0; round < 20; round++) {
    std::vector<pt> v;
    for (int i = 0; i < 12 + round; i++) v.push_back({pos(rng), pos(rng)});
    polygon p({v});
    for (int rule : {CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD}) {
      const canvas_rectangle_int_t rect = {0, 0, 64, 64};
      std::vector<uint8_t> want = through_traps(p.p, rule, rect), got = scan(p.p, rule, rect);
      int differing = 0;
      for (size_t i = 0; i < want.size(); i++) {
        // A crossing is rounded by under 1/256 pixel, which moves at most one sample row of a few columns.
        EXPECT_LE(std::abs(got[i] - want[i]), 4) << round << " at " << i;
        differing += got[i] != want[i];
      }
      EXPECT_LE(differing, 8) << round;
    }
  }
}

TEST(PolygonRaster, WindowsAreCropsOfTheWhole) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> pos(-8, 72);
  std::vector<pt> v;
  for (int i = 0; i < 40; i++) v.push_back({pos(rng), pos(rng)});
  polygon p({v});
  const canvas_rectangle_int_t whole = {-5, -3, 80, 75};
  for (int rule : {CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD}) {
    std::vector<uint8_t> all = scan(p.p, rule, whole);
    for (canvas_rectangle_int_t w :
         {canvas_rectangle_int_t{0, 0, 64, 64}, {7, 11, 1, 30}, {-5, 40, 80, 1}, {33, 2, 17, 29}, {70, 60, 5, 12}}) {
      std::vector<uint8_t> part = scan(p.p, rule, w);
      for (uint32_t y = 0; y < w.height; y++)
        for (uint32_t x = 0; x < w.width; x++)
          ASSERT_EQ(part[y * w.width + x], all[(y + w.y - whole.y) * whole.width + (x + w.x - whole.x)])
              << rule << " window " << w.x << "," << w.y << " at " << x << "," << y;
    }
  }
}

TEST(PolygonRaster, HugeCoordinatesCoverExactly) {
  // Corners near the ends of the 24.8 range: no wrap-around, every sample inside.
  const double big = 8000000;
  polygon tri({{{-big, -big}, {big, -big / 2}, {0, big}}});
  polygon sliver({{{-big, 0.5}, {big, 0.5}, {big, 2.5}, {-big, 2.5}}});
  const canvas_rectangle_int_t rect = {0, 0, 40, 4};
  for (uint8_t v : scan(tri.p, CANVAS_FILL_RULE_WINDING, rect)) ASSERT_EQ(v, 255);
  std::vector<uint8_t> band = scan(sliver.p, CANVAS_FILL_RULE_EVEN_ODD, rect);
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 40; x++)
      // Rows 0 and 2 have 7 and 8 of their 15 sample rows inside, row 1 all of them.
      ASSERT_EQ(band[y * 40 + x], (y == 0 ? 7 : y == 1 ? 15 : y == 2 ? 8 : 0) * 17) << x << "," << y;
}

}  // namespace
