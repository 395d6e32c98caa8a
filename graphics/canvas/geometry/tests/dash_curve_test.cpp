// Dashed curves: a curve is cut into dashes along its lines within the tolerance, and those lines join one
// another, and the line before the curve, with the pen's round join whatever the style's join; the join
// after the curve, and the one where a closed sub-path closes, keep the style's. Checked on the outline's
// corners against solid strokes of the same lines with the joins the rule gives, and on pixels against the
// flattened curve stroked with round joins.
#include <gtest/gtest.h>

#include <canvas.h>

#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "spline.h"
#include "stroke.h"

namespace {

using corner = std::pair<canvas_fixed_t, canvas_fixed_t>;

canvas_point_t at(double x, double y) { return {_canvas_fixed_from_double(x), _canvas_fixed_from_double(y)}; }

constexpr double width = 12, tolerance = 0.1;
const canvas_point_t curve[4] = {at(30, 60), at(70, -10), at(120, 140), at(160, 60)};

// The curve's points within the tolerance, its start first.
std::vector<canvas_point_t> flattened() {
  canvas_spline_t spline;
  EXPECT_EQ(_canvas_spline_init(&spline, &curve[0], &curve[1], &curve[2], &curve[3]), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_spline_decompose(&spline, tolerance), CANVAS_STATUS_SUCCESS);
  std::vector<canvas_point_t> points(spline.points, spline.points + spline.num_points);
  _canvas_spline_fini(&spline);
  return points;
}

// The corners of the outline the stroker builds for a path under the identity.
struct outline {
  canvas_path_fixed_t path;
  outline() { _canvas_path_fixed_init(&path); }
  ~outline() { _canvas_path_fixed_fini(&path); }
  void lines(const std::vector<canvas_point_t> &points) {
    for (size_t i = 0; i < points.size(); i++) {
      canvas_status_t status = i == 0 ? _canvas_path_fixed_move_to(&path, points[i].x, points[i].y)
                                      : _canvas_path_fixed_line_to(&path, points[i].x, points[i].y);
      ASSERT_EQ(status, CANVAS_STATUS_SUCCESS);
    }
  }
  std::set<corner> corners(canvas_line_join_t join, bool dashed) const {
    canvas_stroke_style_t style;
    _canvas_stroke_style_init(&style);
    style.line_width = width;
    style.line_join = join;
    // One dash longer than every path here: the whole path is one dash.
    double dash = 10000;
    if (dashed) {
      style.dash = &dash;
      style.num_dashes = 1;
    }
    canvas_matrix_t identity;
    canvas_matrix_init_identity(&identity);
    canvas_polygon_t polygon;
    _canvas_polygon_init(&polygon);
    EXPECT_EQ(_canvas_path_fixed_stroke_to_polygon(&path, &style, &identity, &identity, tolerance, &polygon),
              CANVAS_STATUS_SUCCESS);
    std::set<corner> all;
    for (int i = 0; i < polygon.num_edges; i++) {
      const canvas_line_t &e = polygon.edges[i].edge;
      all.insert({e.p1.x, e.p1.y});
      all.insert({e.p2.x, e.p2.y});
    }
    _canvas_polygon_fini(&polygon);
    return all;
  }
};

std::set<corner> joined(std::set<corner> a, const std::set<corner> &b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(DashedCurve, ItsLinesAndTheWayInJoinRoundTheWayOutKeepsTheStyle) {
  const std::vector<canvas_point_t> points = flattened();
  ASSERT_GT(points.size(), 8u);
  const canvas_point_t before = at(10, 60), after = at(180, 80), back = at(100, 150);
  const size_t m = points.size();
  for (const canvas_line_join_t join : {CANVAS_LINE_JOIN_MITER, CANVAS_LINE_JOIN_BEVEL, CANVAS_LINE_JOIN_ROUND}) {
    SCOPED_TRACE(join);
    {
      SCOPED_TRACE("open: a line, the curve, a line");
      outline dashed;
      dashed.lines({before, curve[0]});
      ASSERT_EQ(_canvas_path_fixed_curve_to(&dashed.path, curve[1].x, curve[1].y, curve[2].x, curve[2].y, curve[3].x,
                                            curve[3].y),
                CANVAS_STATUS_SUCCESS);
      ASSERT_EQ(_canvas_path_fixed_line_to(&dashed.path, after.x, after.y), CANVAS_STATUS_SUCCESS);
      // Round from the first line through the curve's lines; the style's from the curve's last line on.
      outline round, styled;
      std::vector<canvas_point_t> way_in = {before};
      way_in.insert(way_in.end(), points.begin(), points.end());
      round.lines(way_in);
      styled.lines({points[m - 2], points[m - 1], after});
      EXPECT_EQ(dashed.corners(join, true),
                joined(round.corners(CANVAS_LINE_JOIN_ROUND, false), styled.corners(join, false)));
    }
    {
      SCOPED_TRACE("closed: the curve, a line back");
      outline dashed;
      dashed.lines({curve[0]});
      ASSERT_EQ(_canvas_path_fixed_curve_to(&dashed.path, curve[1].x, curve[1].y, curve[2].x, curve[2].y, curve[3].x,
                                            curve[3].y),
                CANVAS_STATUS_SUCCESS);
      ASSERT_EQ(_canvas_path_fixed_line_to(&dashed.path, back.x, back.y), CANVAS_STATUS_SUCCESS);
      ASSERT_EQ(_canvas_path_fixed_close_path(&dashed.path), CANVAS_STATUS_SUCCESS);
      // Round inside the curve; the style's where it ends, at the corner of the line back and where the
      // sub-path closes.
      outline round, styled;
      round.lines(points);
      styled.lines({points[m - 2], points[m - 1], back, points[0], points[1]});
      EXPECT_EQ(dashed.corners(join, true),
                joined(round.corners(CANVAS_LINE_JOIN_ROUND, false), styled.corners(join, false)));
    }
  }
}

// The A8 pixels of a stroke through the public calls.
std::vector<uint8_t> drawn(canvas_antialias_t mode, const std::function<void(canvas_context_t *)> &path) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_A8, 200, 160);
  canvas_context_t *cr = canvas_create(s);
  canvas_set_antialias(cr, mode);
  canvas_set_line_width(cr, 30);
  path(cr);
  canvas_stroke(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_surface_flush(s);
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 160; y++) {
    const unsigned char *row = canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s);
    pixels.insert(pixels.end(), row, row + 200);
  }
  canvas_destroy(cr);
  canvas_surface_destroy(s);
  return pixels;
}

TEST(DashedCurve, PaintsAsItsFlattenedLinesWithRoundJoins) {
  // A curve with a cusp, where a bevel or a miter between its lines shows.
  auto curve_path = [](canvas_context_t *cr) {
    canvas_move_to(cr, 20, 100);
    canvas_curve_to(cr, 180, 40, 20, 40, 180, 100);
  };
  for (const canvas_antialias_t mode : {CANVAS_ANTIALIAS_DEFAULT, CANVAS_ANTIALIAS_NONE}) {
    const std::vector<uint8_t> reference = drawn(mode, [&](canvas_context_t *cr) {
      curve_path(cr);
      canvas_path_t *flat = canvas_copy_path_flat(cr);
      canvas_new_path(cr);
      canvas_append_path(cr, flat);
      canvas_path_destroy(flat);
      canvas_set_line_join(cr, CANVAS_LINE_JOIN_ROUND);
    });
    for (const canvas_line_join_t join : {CANVAS_LINE_JOIN_MITER, CANVAS_LINE_JOIN_BEVEL}) {
      const std::vector<uint8_t> dashed = drawn(mode, [&](canvas_context_t *cr) {
        const double dash = 10000;
        canvas_set_dash(cr, &dash, 1, 0);
        canvas_set_line_join(cr, join);
        curve_path(cr);
      });
      const std::vector<uint8_t> solid_style = drawn(mode, [&](canvas_context_t *cr) {
        curve_path(cr);
        canvas_path_t *flat = canvas_copy_path_flat(cr);
        canvas_new_path(cr);
        canvas_append_path(cr, flat);
        canvas_path_destroy(flat);
        canvas_set_line_join(cr, join);
      });
      int differing = 0, differing_from_style = 0;
      for (size_t i = 0; i < reference.size(); i++) {
        differing += dashed[i] != reference[i];
        differing_from_style += solid_style[i] != reference[i];
      }
      EXPECT_EQ(differing, 0) << "mode " << mode << ", join " << join;
      // The rule shows: the same lines under the style's join paint otherwise.
      EXPECT_GT(differing_from_style, 0) << "mode " << mode << ", join " << join;
    }
  }
}

}  // namespace
