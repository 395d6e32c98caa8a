// Dashes on closed sub-paths: a dash that runs through the starting point is one dash, joined there like any
// other corner, not two dashes capped at the start.
#include <gtest/gtest.h>

#include <vector>

#include "canvas.h"

namespace {

struct dash_case {
  const char *name;
  std::vector<double> dashes;
  double offset;
  bool corner_inked;  // the outer tip of the miter at the starting corner (10, 10)
};

TEST(DashClosedPath, TheDashThroughTheStartJoinsLastToFirst) {
  const dash_case cases[] = {
      {"on across the start", {10, 5}, 0, true},
      {"on across the start, offset", {10, 5}, 5, true},
      {"longer than the path", {1000}, 0, true},
      {"off at the start", {10, 5}, 10, false},
      {"on up to the start, off after it", {10, 5}, 12, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_A8, 40, 40);
    canvas_context_t *cr = canvas_create(s);
    canvas_set_line_width(cr, 4);
    canvas_set_line_join(cr, CANVAS_LINE_JOIN_MITER);
    canvas_set_dash(cr, c.dashes.data(), static_cast<int>(c.dashes.size()), c.offset);
    canvas_rectangle(cr, 10, 10, 20, 20);
    EXPECT_EQ(bool(canvas_in_stroke(cr, 8.5, 8.5)), c.corner_inked);
    // Only the tip: the sides next to the corner are inked whenever a dash reaches the corner.
    canvas_stroke(cr);
    const unsigned char *row = canvas_image_surface_get_data(s) + 8 * canvas_image_surface_get_stride(s);
    EXPECT_EQ(row[8] == 255, c.corner_inked) << int(row[8]);
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
}

TEST(DashClosedPath, ADashLongerThanTheLoopStrokesLikeNoDashes) {
  canvas_surface_t *plain = canvas_image_surface_create(CANVAS_FORMAT_A8, 40, 40);
  canvas_surface_t *dashed = canvas_image_surface_create(CANVAS_FORMAT_A8, 40, 40);
  for (canvas_surface_t *s : {plain, dashed}) {
    canvas_context_t *cr = canvas_create(s);
    if (s == dashed) {
      double long_dash = 500;
      canvas_set_dash(cr, &long_dash, 1, 3);
    }
    canvas_set_line_width(cr, 3);
    canvas_move_to(cr, 5, 5);
    canvas_line_to(cr, 35, 12);
    canvas_line_to(cr, 20, 33);
    canvas_close_path(cr);
    canvas_stroke(cr);
    canvas_destroy(cr);
  }
  int stride = canvas_image_surface_get_stride(plain);
  for (int i = 0; i < 40 * stride; i++)
    ASSERT_EQ(canvas_image_surface_get_data(plain)[i], canvas_image_surface_get_data(dashed)[i]) << i;
  canvas_surface_destroy(plain);
  canvas_surface_destroy(dashed);
}

}  // namespace
