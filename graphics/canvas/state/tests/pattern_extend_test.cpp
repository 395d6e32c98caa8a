// Surface patterns under every extend mode and the sampling filters, against the definitions: repeat tiles,
// reflect mirrors each other tile, pad stretches the edge pixels, none leaves the rest clear; and the
// extents a pattern reports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "canvas.h"
#include "pattern.h"

namespace {

// Three different opaque colours, so an output pixel shows which source pixel it came from, and 0
// can only mean clear.
constexpr uint32_t A = 0xff102030u, B = 0xff405060u, C = 0xff708090u;

// Makes a surface one pixel high from the given pixels; the caller destroys it. With a single row
// the stride does not matter, and the surface is marked dirty because its memory was written
// directly.
canvas_surface_t *strip(std::vector<uint32_t> pixels) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, static_cast<int>(pixels.size()), 1);
  std::memcpy(canvas_image_surface_get_data(s), pixels.data(), pixels.size() * 4);
  canvas_surface_mark_dirty(s);
  return s;
}

// Paints the pattern of `src` placed at (x, 0) over a width x 1 ARGB32 surface and returns the row.
std::vector<uint32_t> paint_row(canvas_surface_t *src, double x, canvas_extend_t extend, canvas_filter_t filter,
                                int width, double scale = 1) {
  canvas_surface_t *dst = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, width, 1);
  canvas_context_t *cr = canvas_create(dst);
  // The scale must come before the source is set, because a source takes the matrix in force at
  // that moment. So x counts in scaled units, and one source pixel covers `scale` pixels of the
  // row.
  canvas_scale(cr, scale, 1);
  canvas_set_source_surface(cr, src, x, 0);
  // Extend and filter are set on the context's current source, so these calls must follow the one
  // that installs it.
  canvas_pattern_set_extend(canvas_get_source(cr), extend);
  canvas_pattern_set_filter(canvas_get_source(cr), filter);
  // With the source operator the row holds what the pattern gives, clear pixels included, with no
  // blending.
  canvas_set_operator(cr, CANVAS_OPERATOR_SOURCE);
  canvas_paint(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  std::vector<uint32_t> row(width);
  std::memcpy(row.data(), canvas_image_surface_get_data(dst), width * 4u);
  canvas_surface_destroy(dst);
  return row;
}

// x is where the source's first pixel lands, and row holds the ten pixels expected from there.
struct extend_case {
  const char *name;
  canvas_extend_t extend;
  double x;
  std::vector<uint32_t> row;
};

// Output pixel i reads source position i - x: modulo 3 for repeat, modulo 6 for reflect with 3 to
// 5 running backwards, clamped to 0..2 for pad. At i = 0 and x = 2, repeat gives -2 mod 3 = 1,
// which is B; reflect gives -2 mod 6 = 4, mirrored to 1, again B.
TEST(PatternExtend, SurfacePatternsByDefinition) {
  canvas_surface_t *src = strip({A, B, C});
  const extend_case cases[] = {
      {"none", CANVAS_EXTEND_NONE, 2, {0, 0, A, B, C, 0, 0, 0, 0, 0}},
      {"repeat", CANVAS_EXTEND_REPEAT, 2, {B, C, A, B, C, A, B, C, A, B}},
      {"reflect", CANVAS_EXTEND_REFLECT, 2, {B, A, A, B, C, C, B, A, A, B}},
      {"reflect at the origin", CANVAS_EXTEND_REFLECT, 0, {A, B, C, C, B, A, A, B, C, C}},
      {"reflect far left", CANVAS_EXTEND_REFLECT, 13, {A, A, B, C, C, B, A, A, B, C}},
      {"pad", CANVAS_EXTEND_PAD, 2, {A, A, A, B, C, C, C, C, C, C}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Unscaled and placed on whole pixels, each sample falls on a pixel centre, so the smoothing
    // filters must give the same exact pixels as nearest.
    for (canvas_filter_t filter : {CANVAS_FILTER_NEAREST, CANVAS_FILTER_GOOD, CANVAS_FILTER_BILINEAR})
      EXPECT_EQ(paint_row(src, c.x, c.extend, filter, 10), c.row) << "filter " << filter;
  }
  canvas_surface_destroy(src);
}

// Reflection has to work on source tiles, not on destination pixels. Output pixel 6 has its centre
// at 6.5 / 2 = 3.25, in the first mirrored pixel, which is C again; the full period is 12 output
// pixels.
TEST(PatternExtend, ReflectUnderAScaleMirrorsWholeTiles) {
  canvas_surface_t *src = strip({A, B, C});
  // Scaled by 2 each source pixel covers two: the mirrored tile repeats C, then B and A.
  EXPECT_EQ(paint_row(src, 0, CANVAS_EXTEND_REFLECT, CANVAS_FILTER_NEAREST, 14, 2),
            (std::vector<uint32_t>{A, A, B, B, C, C, C, C, B, B, A, A, A, A}));
  // Repeat starts over after 6 output pixels, so pixel 6 is A where reflect gives C.
  EXPECT_EQ(paint_row(src, 0, CANVAS_EXTEND_REPEAT, CANVAS_FILTER_NEAREST, 14, 2),
            (std::vector<uint32_t>{A, A, B, B, C, C, A, A, B, B, C, C, A, A}));
  canvas_surface_destroy(src);
}

// A flip by whole pixels maps centres onto centres, so even the smoothing filters must copy and
// not mix neighbours.
TEST(PatternExtend, MirroredPatternsKeepWholePixelsUnderEveryFilter) {
  canvas_surface_t *src = strip({A, B, C});
  for (canvas_filter_t filter :
       {CANVAS_FILTER_GOOD, CANVAS_FILTER_BEST, CANVAS_FILTER_BILINEAR, CANVAS_FILTER_NEAREST}) {
    SCOPED_TRACE(filter);
    canvas_surface_t *dst = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 5, 1);
    canvas_context_t *cr = canvas_create(dst);
    canvas_pattern_t *p = canvas_pattern_create_for_surface(src);
    canvas_matrix_t mirror;
    canvas_matrix_init(&mirror, -1, 0, 0, 1, 3, 0);  // x in user space reads pixel 3 - x
    // The pattern matrix leads from user space to the pattern: the centre 0.5 maps to 2.5, which
    // is C, and 3.5 maps to -0.5, outside the surface. With no extend set, that pixel stays clear.
    canvas_pattern_set_matrix(p, &mirror);
    canvas_pattern_set_filter(p, filter);
    canvas_set_source(cr, p);
    // The context holds its own reference by now, so the pattern stays usable for the paint.
    canvas_pattern_destroy(p);
    canvas_paint(cr);
    canvas_destroy(cr);
    std::vector<uint32_t> row(5);
    std::memcpy(row.data(), canvas_image_surface_get_data(dst), 20);
    EXPECT_EQ(row, (std::vector<uint32_t>{C, B, A, 0, 0}));
    canvas_surface_destroy(dst);
  }
  canvas_surface_destroy(src);
}

// Black and white are as far apart as two pixels can be, so mixing shows at once. Pad keeps
// samples near the ends from blending with clear pixels.
TEST(PatternExtend, NearestKeepsPixelsWhereBilinearMixesThem) {
  canvas_surface_t *src = strip({0xff000000u, 0xffffffffu});
  // Scaled by 4: nearest gives blocks of four.
  std::vector<uint32_t> nearest = paint_row(src, 0, CANVAS_EXTEND_PAD, CANVAS_FILTER_NEAREST, 8, 4);
  EXPECT_EQ(nearest, (std::vector<uint32_t>{0xff000000u, 0xff000000u, 0xff000000u, 0xff000000u, 0xffffffffu,
                                            0xffffffffu, 0xffffffffu, 0xffffffffu}));
  std::vector<uint32_t> bilinear = paint_row(src, 0, CANVAS_EXTEND_PAD, CANVAS_FILTER_BILINEAR, 8, 4);
  // Bilinear rises monotonically through grey between the two pixel centres (x = 2 and x = 6).
  for (int x = 1; x < 8; x++) EXPECT_GE(bilinear[x] & 0xff, bilinear[x - 1] & 0xff) << x;
  // Pixel 3 has its centre at 3.5 / 4 = 0.875 in the source, 0.375 of the way from the black
  // centre at 0.5 to the white one at 1.5. Pixel 4 is at 0.625. Both must be grey, where nearest
  // gives pure black and white.
  EXPECT_GT(bilinear[3] & 0xff, 0u);
  EXPECT_LT(bilinear[4] & 0xff, 255u);
  canvas_surface_destroy(src);
}

// Destination centres fall on borders between source pixels: x = 2 gives 2.5 - 1.5 = 1.0, between
// A and B. The expected row takes the left neighbour there, so A appears at x = 2 and x = 1 stays
// clear.
TEST(PatternExtend, HalfPixelPlacementUnderNearestRoundsToWholePixels) {
  canvas_surface_t *src = strip({A, B, C});
  // Placed at 1.5, the pixel centres of x = 2, 3, 4 sample 0.5, 1.5, 2.5: each the pixel it falls in.
  EXPECT_EQ(paint_row(src, 1.5, CANVAS_EXTEND_NONE, CANVAS_FILTER_NEAREST, 6),
            (std::vector<uint32_t>{0, 0, A, B, C, 0}));
  canvas_surface_destroy(src);
}

// Compares the second period, pixels 10 to 19, with the first one, so the test needs no formula
// for the gradient itself and can run linear and radial alike.
TEST(PatternExtend, GradientsRepeatReflectPadAndNone) {
  canvas_surface_t *dst = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 40, 1);
  for (canvas_extend_t extend : {CANVAS_EXTEND_NONE, CANVAS_EXTEND_REPEAT, CANVAS_EXTEND_REFLECT, CANVAS_EXTEND_PAD}) {
    SCOPED_TRACE(extend);
    for (bool radial : {false, true}) {
      SCOPED_TRACE(radial ? "radial" : "linear");
      canvas_context_t *cr = canvas_create(dst);
      // Along the row both run from 0 at x = 0 to 1 at x = 10: the radial one's circles grow from (0, 0.5).
      canvas_pattern_t *p = radial ? canvas_pattern_create_radial(0, 0.5, 0, 0, 0.5, 10)
                                   : canvas_pattern_create_linear(0, 0, 10, 0);
      canvas_pattern_add_color_stop_rgb(p, 0, 0, 0, 0);
      canvas_pattern_add_color_stop_rgb(p, 1, 1, 1, 1);
      canvas_pattern_set_extend(p, extend);
      canvas_set_source(cr, p);
      // The same surface serves all the runs, so each paint must replace what the last one left,
      // clear pixels included.
      canvas_set_operator(cr, CANVAS_OPERATOR_SOURCE);
      canvas_paint(cr);
      canvas_pattern_destroy(p);
      canvas_destroy(cr);
      const uint32_t *row = reinterpret_cast<const uint32_t *>(canvas_image_surface_get_data(dst));
      // The stops are black and white, so one channel stands for all the colours.
      auto grey = [&](int x) { return int(row[x] & 0xff); };
      for (int x = 0; x < 10; x++) {
        int t = x + 10;  // the second period
        // For reflect, pixel 10 has its centre at 10.5, which mirrors to 9.5, the centre of pixel
        // 9; hence 9 - x.
        switch (extend) {
          case CANVAS_EXTEND_NONE: EXPECT_EQ(row[t], 0u) << t; break;
          case CANVAS_EXTEND_REPEAT: EXPECT_NEAR(grey(t), grey(x), 2) << t; break;
          case CANVAS_EXTEND_REFLECT: EXPECT_NEAR(grey(t), grey(9 - x), 2) << t; break;
          case CANVAS_EXTEND_PAD: EXPECT_EQ(grey(t), 255) << t; break;
        }
      }
    }
  }
  canvas_surface_destroy(dst);
}

TEST(PatternExtents, OnlySurfacesWithoutExtendAreBounded) {
  canvas_surface_t *src = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 10, 10);
  canvas_pattern_t *p = canvas_pattern_create_for_surface(src);
  canvas_matrix_t m;
  // The matrix leads from user space to the pattern, so moving by (-3, -4) places the surface at
  // (3, 4). A whole-pixel move needs no margin although the filter is still the default.
  canvas_matrix_init_translate(&m, -3, -4);
  canvas_pattern_set_matrix(p, &m);
  canvas_rectangle_int_t e;
  ASSERT_EQ(_canvas_pattern_get_extents(p, &e), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(e.x, 3);
  EXPECT_EQ(e.y, 4);
  EXPECT_EQ(e.width, 10u);
  EXPECT_EQ(e.height, 10u);
  // A scale that is not pixel exact under a smoothing filter reaches half a pixel further each way.
  canvas_matrix_init_scale(&m, 0.5, 0.5);
  // A scale of 0.5 towards the pattern doubles the surface to 20 user pixels. Half a source pixel
  // of reach is then one user pixel on either side: from -0.5 / 0.5 = -1 to 10.5 / 0.5 = 21, a
  // width of 22.
  canvas_pattern_set_matrix(p, &m);
  ASSERT_EQ(_canvas_pattern_get_extents(p, &e), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(e.x, -1);
  EXPECT_EQ(e.width, 22u);
  // Nearest reads nothing beyond the surface's edge, so the margin goes and the plain 0 to 20
  // remains.
  canvas_pattern_set_filter(p, CANVAS_FILTER_NEAREST);
  ASSERT_EQ(_canvas_pattern_get_extents(p, &e), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(e.x, 0);
  EXPECT_EQ(e.width, 20u);
  // A repeated surface has no bounds, so the box spans the whole coordinate range: -8388608 +
  // 16777215 = 8388607, the two edges the next test expects.
  canvas_pattern_set_extend(p, CANVAS_EXTEND_REPEAT);
  ASSERT_EQ(_canvas_pattern_get_extents(p, &e), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(e.x, -8388608);
  EXPECT_EQ(e.width, 16777215u);
  canvas_pattern_destroy(p);
  // A solid colour is unbounded without any extend being set.
  canvas_pattern_t *solid = canvas_pattern_create_rgb(1, 0, 0);
  ASSERT_EQ(_canvas_pattern_get_extents(solid, &e), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(e.width, 16777215u);
  canvas_pattern_destroy(solid);
  canvas_surface_destroy(src);
}

// A surface placed wholly past the coordinate range on one side is an empty box at that edge, never a
// conversion out of the int range.
TEST(PatternExtents, SurfacesBeyondTheRangeStayAtItsEdges) {
  canvas_surface_t *src = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 10, 10);
  canvas_pattern_t *p = canvas_pattern_create_for_surface(src);
  struct row {
    double x0, y0;
    int x, y;
  };
  // The signs turn over because the matrix leads to the pattern: an offset of -5e10 puts the
  // surface at +5e10, so x stops at the upper edge, while 9e9 sends y to the lower one.
  for (const row &r : {row{-5e10, 9e9, 8388607, -8388608}, row{1e20, -1e20, -8388608, 8388607}}) {
    canvas_matrix_t m;
    canvas_matrix_init_translate(&m, r.x0, r.y0);
    canvas_pattern_set_matrix(p, &m);
    canvas_rectangle_int_t e;
    // Being out of range is no error: the caller gets success and an empty box.
    ASSERT_EQ(_canvas_pattern_get_extents(p, &e), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(e.x, r.x);
    EXPECT_EQ(e.y, r.y);
    EXPECT_EQ(e.width, 0u);
    EXPECT_EQ(e.height, 0u);
  }
  canvas_pattern_destroy(p);
  canvas_surface_destroy(src);
}

// The snapshot must own its pixels, since the source's memory is overwritten directly afterwards
// with no call that could tell the snapshot to copy in time.
TEST(PatternSnapshot, KeepsTheSurfaceAsItWasWhenTaken) {
  canvas_surface_t *src = strip({A, B});
  canvas_pattern_t *p = canvas_pattern_create_for_surface(src);
  canvas_pattern_union_t snapshot;
  // The snapshot is built in local storage, so it is released with _canvas_pattern_fini and not
  // with the reference-counted destroy.
  ASSERT_EQ(_canvas_pattern_init_snapshot(&snapshot.base, p), CANVAS_STATUS_SUCCESS);
  // Eight bytes clear both source pixels; finding B in the held surface then proves that its
  // memory is separate.
  std::memset(canvas_image_surface_get_data(src), 0, 8);
  canvas_surface_t *held = snapshot.surface.surface;
  ASSERT_NE(held, src);
  EXPECT_EQ(reinterpret_cast<const uint32_t *>(canvas_image_surface_get_data(held))[1], B);
  _canvas_pattern_fini(&snapshot.base);
  canvas_pattern_destroy(p);
  canvas_surface_destroy(src);
}

}  // namespace
