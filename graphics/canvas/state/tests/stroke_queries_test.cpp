// The stroke's extents and hit tests over many segments: they answer from the stroke's outline as it is
// drawn, at a cost that grows with the path as drawing's does (counted in heap bytes at N, 2N, 4N and 8N
// segments, against those of drawing the same stroke), and they agree with the pixels drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "alloc_hook.h"
#include "canvas.h"

namespace {

struct a8 {
  canvas_surface_t *s;
  canvas_context_t *cr;
  explicit a8(int side) : s(canvas_image_surface_create(CANVAS_FORMAT_A8, side, side)), cr(canvas_create(s)) {}
  ~a8() {
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
  int at(int x, int y) const { return canvas_image_surface_get_data(s)[y * canvas_image_surface_get_stride(s) + x]; }
};

// A path of n random segments with ends between lo and hi, the same for the same n.
void random_path(canvas_context_t *cr, int n, double lo, double hi) {
  std::mt19937 rng(n);
  std::uniform_real_distribution<double> pos(lo, hi);
  canvas_new_path(cr);
  canvas_move_to(cr, pos(rng), pos(rng));
  for (int i = 0; i < n; i++) canvas_line_to(cr, pos(rng), pos(rng));
}

void round_style(canvas_context_t *cr, double width) {
  canvas_set_line_width(cr, width);
  canvas_set_line_cap(cr, CANVAS_LINE_CAP_ROUND);
  canvas_set_line_join(cr, CANVAS_LINE_JOIN_ROUND);
}

template <class F> uint64_t bytes_of(F &&call) {
  const uint64_t before = alloc_hook::bytes_requested();
  call();
  return alloc_hook::bytes_requested() - before;
}

TEST(StrokeQueries, ExtentsAndHitTestsCostNoMoreThanDrawing) {
  for (const double width : {1e7, 10.0}) {
    SCOPED_TRACE(width);
    uint64_t first_extents = 0, first_hit = 0;
    for (int n = 16; n <= 128; n *= 2) {
      SCOPED_TRACE(n);
      a8 img(200);
      round_style(img.cr, width);
      double x1, y1, x2, y2;
      random_path(img.cr, n, 0, 200);
      const uint64_t extents = bytes_of([&] { canvas_stroke_extents(img.cr, &x1, &y1, &x2, &y2); });
      const uint64_t hit = bytes_of([&] { canvas_in_stroke(img.cr, 100, 100); });
      const uint64_t drawing = bytes_of([&] { canvas_stroke(img.cr); });
      ASSERT_EQ(canvas_status(img.cr), CANVAS_STATUS_SUCCESS);
      EXPECT_LE(extents, drawing);
      EXPECT_LE(hit, drawing);
      if (n == 16) {
        first_extents = extents;
        first_hit = hit;
      } else {
        // Linear in the path, with room for one step of the outline's growth (it grows fourfold).
        EXPECT_LE(extents, first_extents * 4 * (n / 16));
        EXPECT_LE(hit, first_hit * 4 * (n / 16));
      }
    }
  }
}

TEST(StrokeQueries, AnswersAgreeWithThePixelsDrawn) {
  struct style {
    const char *name;
    double width;
    canvas_line_cap_t cap;
    canvas_line_join_t join;
  } styles[] = {
      {"round", 10, CANVAS_LINE_CAP_ROUND, CANVAS_LINE_JOIN_ROUND},
      {"square caps, miter joins", 7, CANVAS_LINE_CAP_SQUARE, CANVAS_LINE_JOIN_MITER},
      {"butt caps, bevel joins", 13, CANVAS_LINE_CAP_BUTT, CANVAS_LINE_JOIN_BEVEL},
  };
  for (const style &st : styles) {
    SCOPED_TRACE(st.name);
    // Drawn whole or not at all, a pixel is inked exactly when its centre lies inside; antialiased, when
    // any of it is covered.
    a8 whole(120), covered(120);
    for (canvas_context_t *cr : {whole.cr, covered.cr}) {
      if (cr == whole.cr) canvas_set_antialias(cr, CANVAS_ANTIALIAS_NONE);
      canvas_set_line_width(cr, st.width);
      canvas_set_line_cap(cr, st.cap);
      canvas_set_line_join(cr, st.join);
      random_path(cr, 24, 20, 100);
    }
    double x1, y1, x2, y2;
    canvas_stroke_extents(covered.cr, &x1, &y1, &x2, &y2);
    canvas_bool_t inside[120][120];
    for (int y = 0; y < 120; y++)
      for (int x = 0; x < 120; x++) inside[y][x] = canvas_in_stroke(whole.cr, x + 0.5, y + 0.5);
    canvas_stroke(whole.cr);
    canvas_stroke(covered.cr);
    ASSERT_EQ(canvas_status(whole.cr), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(canvas_status(covered.cr), CANVAS_STATUS_SUCCESS);
    int inked = 0, mismatches = 0, ix1 = 120, iy1 = 120, ix2 = 0, iy2 = 0;
    for (int y = 0; y < 120; y++)
      for (int x = 0; x < 120; x++) {
        const bool ink = whole.at(x, y) != 0;
        inked += ink;
        mismatches += ink != bool(inside[y][x]);
        if (covered.at(x, y) == 0) continue;
        ix1 = std::min(ix1, x), iy1 = std::min(iy1, y), ix2 = std::max(ix2, x + 1), iy2 = std::max(iy2, y + 1);
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(inked, 2000);
    // The extents hold every covered pixel, and reach no further than the pixels beside them.
    EXPECT_LT(x1, ix1 + 1);
    EXPECT_LT(y1, iy1 + 1);
    EXPECT_GT(x2, ix2 - 1);
    EXPECT_GT(y2, iy2 - 1);
    EXPECT_GE(x1, ix1 - 1);
    EXPECT_GE(y1, iy1 - 1);
    EXPECT_LE(x2, ix2 + 1);
    EXPECT_LE(y2, iy2 + 1);
  }
}

}  // namespace
