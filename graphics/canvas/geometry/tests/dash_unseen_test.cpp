// Dashes the device cannot show: under a nearly singular matrix a few device units of path are 2^k times as
// long in user space, where the dashes are measured. Along a line where one period of the pattern spans less
// than a 24.8 unit of the device the dashes are not cut: the stretch of such lines is one dash, so the work
// follows the device length, while lines the device shows the dashes on are still cut.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "stroke.h"

namespace {

using edge = std::pair<std::pair<canvas_fixed_t, canvas_fixed_t>, std::pair<canvas_fixed_t, canvas_fixed_t>>;

canvas_fixed_t fixed(double v) { return _canvas_fixed_from_double(v); }

// A few device units of path: a closed triangle, then a curve and a line, none of them along (1, 1) or
// near it, the device direction that is short in user space (a period of the dashes spans 7.8 units there).
struct device_path {
  canvas_path_fixed_t path;
  device_path() {
    _canvas_path_fixed_init(&path);
    EXPECT_EQ(_canvas_path_fixed_move_to(&path, fixed(20), fixed(10)), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(_canvas_path_fixed_line_to(&path, fixed(24), fixed(10)), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(_canvas_path_fixed_line_to(&path, fixed(21), fixed(13)), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(_canvas_path_fixed_close_path(&path), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(_canvas_path_fixed_move_to(&path, fixed(30), fixed(20)), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(_canvas_path_fixed_curve_to(&path, fixed(30), fixed(23), fixed(28), fixed(24), fixed(25), fixed(24)),
              CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(_canvas_path_fixed_line_to(&path, fixed(36), fixed(20)), CANVAS_STATUS_SUCCESS);
  }
  ~device_path() { _canvas_path_fixed_fini(&path); }
};

// The outline's edges of the path stroked with these dashes under {1, 1, 1, 1 + 2^-k}, in order.
std::vector<edge> outline(int k, std::vector<double> dashes, double offset) {
  device_path p;
  canvas_stroke_style_t style;
  _canvas_stroke_style_init(&style);
  style.line_width = 15;
  style.line_join = CANVAS_LINE_JOIN_BEVEL;
  style.dash = dashes.data();
  style.num_dashes = static_cast<unsigned>(dashes.size());
  style.dash_offset = offset;
  canvas_matrix_t ctm, device;
  canvas_matrix_init(&ctm, 1, 1, 1, 1 + std::ldexp(1.0, -k), 0, 0);
  canvas_matrix_init_identity(&device);
  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  EXPECT_EQ(_canvas_path_fixed_stroke_to_polygon(&p.path, &style, &ctm, &device, 0.1, &polygon), CANVAS_STATUS_SUCCESS);
  std::vector<edge> edges;
  for (int i = 0; i < polygon.num_edges; i++) {
    const canvas_line_t &e = polygon.edges[i].edge;
    edges.push_back({{e.p1.x, e.p1.y}, {e.p2.x, e.p2.y}});
  }
  _canvas_polygon_fini(&polygon);
  return edges;
}

const std::vector<double> pattern = {1.75, 1.75, 1.75, 0.25};
// One dash longer than the whole path, cut nowhere.
const std::vector<double> one_dash = {1e9};

TEST(DashUnseen, LinesWhoseDashesTheDeviceCannotShowAreOneDash) {
  for (const int k : {12, 14, 16}) {
    // The path starting in a dash, and between two.
    for (const double offset : {4.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "k " << k << ", offset " << offset);
      const std::vector<edge> whole = outline(k, one_dash, 0);
      ASSERT_FALSE(whole.empty());
      // The same work at every k: no more edges than the one dash has, and the same ones.
      EXPECT_EQ(outline(k, pattern, offset), whole);
    }
  }
}

TEST(DashUnseen, DashesTheDeviceShowsAreStillCut) {
  // At k = 4 a period spans about a quarter of a device unit.
  EXPECT_GT(outline(4, pattern, 4).size(), 4 * outline(4, one_dash, 0).size());
}

}  // namespace
