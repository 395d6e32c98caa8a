// Unantialiased drawing through the public calls: every pixel fully in or out, decided by whether its centre
// lies in the shape (a centre on a left or top edge is out, one on a right or bottom edge in), for fills,
// strokes and clips, with the mode kept by save, restore and groups.
#include <gtest/gtest.h>

#include <canvas.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr int size = 48;
constexpr uint32_t ink = 0xff000000;  // opaque black, premultiplied

using inside_t = std::function<bool(double cx, double cy)>;
using draw_t = void (*)(canvas_context_t *);

// The half-open span a sample at the pixel's centre must fall in.
bool within(double low, double c, double high) { return low < c && c <= high; }

bool rectangle_inside(double cx, double cy) { return within(10.5, cx, 30.5) && within(20.5, cy, 40.5); }

// The right-angled triangle (4, 4), (36, 4), (4, 36): its long side is x + y = 40, through pixel centres.
bool triangle_inside(double cx, double cy) { return within(4, cy, 36) && within(4, cx, 40 - cy); }

// A horizontal line from (5.5, 10) to (25.5, 10), 3 wide with butt caps: the box (5.5, 8.5)-(25.5, 11.5).
bool stroke_inside(double cx, double cy) { return within(5.5, cx, 25.5) && within(8.5, cy, 11.5); }

void rectangle_path(canvas_context_t *cr) { canvas_rectangle(cr, 10.5, 20.5, 20, 20); }

void triangle_path(canvas_context_t *cr) {
  canvas_move_to(cr, 4, 4);
  canvas_line_to(cr, 36, 4);
  canvas_line_to(cr, 4, 36);
  canvas_close_path(cr);
}

void fill_rectangle(canvas_context_t *cr) {
  rectangle_path(cr);
  canvas_fill(cr);
}

void fill_triangle(canvas_context_t *cr) {
  triangle_path(cr);
  canvas_fill(cr);
}

void stroke_line(canvas_context_t *cr) {
  canvas_set_line_width(cr, 3);
  canvas_move_to(cr, 5.5, 10);
  canvas_line_to(cr, 25.5, 10);
  canvas_stroke(cr);
}

void clip_triangle_and_paint(canvas_context_t *cr) {
  triangle_path(cr);
  canvas_clip(cr);
  canvas_paint(cr);
}

void clip_rectangle_and_paint(canvas_context_t *cr) {
  rectangle_path(cr);
  canvas_clip(cr);
  canvas_paint(cr);
}

// Drawn inside a group, which keeps the mode, and painted back whole.
void fill_triangle_through_group(canvas_context_t *cr) {
  canvas_push_group(cr);
  fill_triangle(cr);
  canvas_pop_group_to_source(cr);
  canvas_paint(cr);
}

const struct {
  const char *name;
  draw_t draw;
  bool (*inside)(double, double);
} shapes[] = {
    {"rectangle on half-pixel edges", fill_rectangle, rectangle_inside},
    {"45-degree triangle", fill_triangle, triangle_inside},
    {"stroked line", stroke_line, stroke_inside},
    {"clip to the triangle", clip_triangle_and_paint, triangle_inside},
    {"clip to the rectangle", clip_rectangle_and_paint, rectangle_inside},
    {"triangle in a group", fill_triangle_through_group, triangle_inside},
};

struct image {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, size, size);
  ~image() { canvas_surface_destroy(s); }
  uint32_t pixel(int x, int y) const {
    canvas_surface_flush(s);
    uint32_t v;
    std::memcpy(&v, canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s) + 4 * x, 4);
    return v;
  }
};

// Every pixel against the rule; the first few that differ are named.
std::string differences(const image &img, const inside_t &inside) {
  std::string out;
  int count = 0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const uint32_t expected = inside(x + 0.5, y + 0.5) ? ink : 0;
      if (img.pixel(x, y) == expected) continue;
      if (++count <= 8) out += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  return count == 0 ? "" : std::to_string(count) + " pixels differ:" + out;
}

TEST(Antialias, NoneGivesExactlyThePixelsWhoseCentresAreInside) {
  for (const auto &shape : shapes) {
    image img;
    canvas_context_t *cr = canvas_create(img.s);
    canvas_set_antialias(cr, CANVAS_ANTIALIAS_NONE);
    shape.draw(cr);
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS) << shape.name;
    canvas_destroy(cr);
    EXPECT_EQ(differences(img, shape.inside), "") << shape.name;
  }
}

// The same shapes antialiased cover their edge pixels in part: the mode is what made them exact.
TEST(Antialias, DefaultCoversEdgePixelsInPart) {
  for (const auto &shape : shapes) {
    image img;
    canvas_context_t *cr = canvas_create(img.s);
    shape.draw(cr);
    canvas_destroy(cr);
    int partial = 0;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        const uint32_t alpha = img.pixel(x, y) >> 24;
        partial += alpha != 0 && alpha != 255;
      }
    EXPECT_GT(partial, 0) << shape.name;
  }
}

TEST(Antialias, TheModeIsKeptBySaveRestoreAndGroups) {
  image img;
  canvas_context_t *cr = canvas_create(img.s);
  EXPECT_EQ(canvas_get_antialias(cr), CANVAS_ANTIALIAS_DEFAULT);
  canvas_set_antialias(cr, CANVAS_ANTIALIAS_NONE);
  canvas_save(cr);
  EXPECT_EQ(canvas_get_antialias(cr), CANVAS_ANTIALIAS_NONE);
  canvas_set_antialias(cr, CANVAS_ANTIALIAS_GRAY);
  EXPECT_EQ(canvas_get_antialias(cr), CANVAS_ANTIALIAS_GRAY);
  canvas_restore(cr);
  EXPECT_EQ(canvas_get_antialias(cr), CANVAS_ANTIALIAS_NONE);
  canvas_push_group(cr);
  EXPECT_EQ(canvas_get_antialias(cr), CANVAS_ANTIALIAS_NONE);
  canvas_set_antialias(cr, CANVAS_ANTIALIAS_SUBPIXEL);
  canvas_pop_group_to_source(cr);
  EXPECT_EQ(canvas_get_antialias(cr), CANVAS_ANTIALIAS_NONE);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
}

TEST(Antialias, AContextInErrorAnswersTheDefaultAndStoresNothing) {
  image img;
  canvas_context_t *cr = canvas_create(img.s);
  canvas_set_antialias(cr, CANVAS_ANTIALIAS_NONE);
  canvas_restore(cr);
  ASSERT_EQ(canvas_status(cr), CANVAS_STATUS_RESTORE_WITHOUT_SAVE);
  EXPECT_EQ(canvas_get_antialias(cr), CANVAS_ANTIALIAS_DEFAULT);
  canvas_set_antialias(cr, CANVAS_ANTIALIAS_GRAY);
  EXPECT_EQ(canvas_get_antialias(cr), CANVAS_ANTIALIAS_DEFAULT);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_RESTORE_WITHOUT_SAVE);
  canvas_destroy(cr);
}

}  // namespace
