// The context's distance conversions, path extents and page calls through the public interface, against
// values worked out by hand from the transforms and the shapes.
#include <gtest/gtest.h>

#include <canvas.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct fixture {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 64, 64);
  canvas_context_t *cr = canvas_create(surface);
  ~fixture() {
    canvas_destroy(cr);
    canvas_surface_destroy(surface);
  }
};

// translate(5, 7), scale(2, 3), rotate(pi / 2): a user step (1, 0) turns to (0, 1), then stretches to (0, 3);
// (0, 1) turns to (-1, 0), then (-2, 0). Translations and the target's device offset play no part.
TEST(ContextQueries, DistancesFollowTheMatrixWithoutItsTranslation) {
  const struct { double ux, uy, dx, dy; } rows[] = {{1, 0, 0, 3}, {0, 1, -2, 0}, {2, -1, 2, 6}, {0, 0, 0, 0}};
  fixture f;
  canvas_surface_set_device_offset(f.surface, 11, -13);
  canvas_translate(f.cr, 5, 7);
  canvas_scale(f.cr, 2, 3);
  canvas_rotate(f.cr, M_PI / 2);
  for (const auto &r : rows) {
    double x = r.ux, y = r.uy;
    canvas_user_to_device_distance(f.cr, &x, &y);
    EXPECT_NEAR(x, r.dx, 1e-12) << r.ux << "," << r.uy;
    EXPECT_NEAR(y, r.dy, 1e-12) << r.ux << "," << r.uy;
    canvas_device_to_user_distance(f.cr, &x, &y);
    EXPECT_NEAR(x, r.ux, 1e-12);
    EXPECT_NEAR(y, r.uy, 1e-12);
  }
  EXPECT_EQ(canvas_status(f.cr), CANVAS_STATUS_SUCCESS);
}

TEST(ContextQueries, ConversionsOnAContextInErrorLeaveTheValues) {
  fixture f;
  canvas_scale(f.cr, 2, 2);
  canvas_restore(f.cr);
  ASSERT_EQ(canvas_status(f.cr), CANVAS_STATUS_RESTORE_WITHOUT_SAVE);
  double x = 3, y = 4;
  canvas_user_to_device_distance(f.cr, &x, &y);
  canvas_device_to_user_distance(f.cr, &x, &y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
}

using build_t = void (*)(canvas_context_t *);

// The extents of what the path holds, in the user space of the query, whatever was filled or not.
TEST(ContextQueries, PathExtentsBoundThePathInTodaysUserSpace) {
  const struct {
    const char *name;
    build_t build;
    double x1, y1, x2, y2, slack;
  } rows[] = {
      {"rectangle", [](canvas_context_t *cr) { canvas_rectangle(cr, 10, 20, 30, 40); }, 10, 20, 40, 60, 0},
      // A line has no area and so no fill extents, but it has path extents.
      {"line",
       [](canvas_context_t *cr) {
         canvas_move_to(cr, 25, 15);
         canvas_line_to(cr, 5, 5);
       },
       5, 5, 25, 15, 0},
      // The curve's highest point is at t = 1/2: y = 3/4 of 10; flattening stays within the tolerance.
      {"curve",
       [](canvas_context_t *cr) {
         canvas_move_to(cr, 0, 0);
         canvas_curve_to(cr, 0, 10, 10, 10, 10, 0);
       },
       0, 0, 10, 7.5, 0.1},
      // Built at twice the size, measured after the scale is gone.
      {"built under a scale",
       [](canvas_context_t *cr) {
         canvas_save(cr);
         canvas_scale(cr, 2, 2);
         canvas_rectangle(cr, 1, 2, 3, 4);
         canvas_restore(cr);
       },
       2, 4, 8, 12, 0},
      // Measured under the scale it was built with: its own coordinates come back.
      {"measured under a scale",
       [](canvas_context_t *cr) {
         canvas_translate(cr, 3, 3);
         canvas_scale(cr, 2, 4);
         canvas_rectangle(cr, 1, 2, 3, 4);
       },
       1, 2, 4, 6, 0},
  };
  for (const auto &r : rows) {
    fixture f;
    canvas_surface_set_device_offset(f.surface, 7, 9);
    r.build(f.cr);
    double x1, y1, x2, y2;
    canvas_path_extents(f.cr, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, r.x1, 1e-9) << r.name;
    EXPECT_NEAR(y1, r.y1, 1e-9) << r.name;
    EXPECT_NEAR(x2, r.x2, 1e-9) << r.name;
    EXPECT_LE(y2, r.y2 + 1e-9) << r.name;
    EXPECT_GE(y2, r.y2 - r.slack - 1e-9) << r.name;
    EXPECT_EQ(canvas_status(f.cr), CANVAS_STATUS_SUCCESS) << r.name;
  }
}

TEST(ContextQueries, PathExtentsOutputsAreOptionalAndZeroInError) {
  fixture f;
  canvas_rectangle(f.cr, 1, 2, 3, 4);
  double x2 = -1;
  canvas_path_extents(f.cr, nullptr, nullptr, &x2, nullptr);
  EXPECT_EQ(x2, 4);
  canvas_restore(f.cr);
  double v[4] = {9, 9, 9, 9};
  canvas_path_extents(f.cr, &v[0], &v[1], &v[2], &v[3]);
  for (double value : v) EXPECT_EQ(value, 0);
}

// An image surface has no pages: ending one changes nothing and is no error; on a finished surface the
// context latches the surface's refusal.
TEST(ContextQueries, PagesOnAnImageSurface) {
  fixture f;
  canvas_set_source_rgb(f.cr, 1, 0, 0);
  canvas_paint(f.cr);
  canvas_surface_flush(f.surface);
  const unsigned char *data = canvas_image_surface_get_data(f.surface);
  const size_t bytes = size_t(canvas_image_surface_get_stride(f.surface)) * 64;
  const std::vector<unsigned char> before(data, data + bytes);
  canvas_show_page(f.cr);
  canvas_copy_page(f.cr);
  EXPECT_EQ(canvas_status(f.cr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(std::vector<unsigned char>(data, data + bytes), before);
  canvas_surface_finish(f.surface);
  canvas_copy_page(f.cr);
  EXPECT_EQ(canvas_status(f.cr), CANVAS_STATUS_SURFACE_FINISHED);
  fixture g;
  canvas_surface_finish(g.surface);
  canvas_show_page(g.cr);
  EXPECT_EQ(canvas_status(g.cr), CANVAS_STATUS_SURFACE_FINISHED);
}

}  // namespace
