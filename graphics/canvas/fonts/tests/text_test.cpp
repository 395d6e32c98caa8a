// The context's text calls, user fonts drawn by callbacks, and the stroke font that serves toy faces when
// typeface knows no font.
#include <cmath>
#include <cstring>

#include "font.h"
#include "support/font_fixtures.h"
#include "twin.h"

using namespace canvas_font_test;

namespace {

// Checks text drawing from three sides: calls on a context, fonts whose glyphs come from
// callbacks, and the built-in stroke outlines. The environment writes an empty typeface
// configuration before the first test, so toy faces fall to the stroke font and results do not
// hang on installed fonts; static data is dropped after the last test. Context tests draw through
// Scene and count non-zero pixels. Font tests build a scaled font with the shared helper, measure
// or look up glyphs, and release what they made. A user face must get its callbacks before its
// first scaled font, since later setters are refused.
struct Environment : ::testing::Environment {
  void SetUp() override { use_typeface_config("<typeface></typeface>\n"); }
  void TearDown() override { canvas_debug_reset_static_data(); }
};
// Registered during static initialisation, so SetUp is in place before any test runs. GoogleTest
// takes ownership of the object; the pointer must not be deleted here.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// An image with a context on it, released when the test leaves its scope, even through a failed
// ASSERT. The image starts fully transparent, so a non-zero pixel means something was drawn there.
struct Scene {
  canvas_surface_t *surface;
  canvas_context_t *cr;
  explicit Scene(int w = 200, int h = 100) {
    surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, w, h);
    cr = canvas_create(surface);
  }
  ~Scene() {
    canvas_destroy(cr);
    canvas_surface_destroy(surface);
  }
  // Counts the pixels with ink in the half-open box: x2 and y2 are excluded, so 0, 0, 200, 100
  // covers the default image exactly. Nothing is clipped, so the box must lie inside the image.
  int inked(int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y < y2; y++)
      for (int x = x1; x < x2; x++) n += pixel(surface, x, y) != 0;
    return n;
  }
};

TEST(ContextText, ShowTextMovesThePointAndExtentsDoNot) {
  Scene s;
  canvas_select_font_face(s.cr, "Sans", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
  canvas_set_font_size(s.cr, 20);
  canvas_move_to(s.cr, 10, 50);
  canvas_text_extents_t extents;
  // Measured before drawing, so that the point read next shows whether measuring moved it, and the
  // advance can serve as the expected step afterwards.
  canvas_text_extents(s.cr, "Hi!", &extents);
  double x, y;
  canvas_get_current_point(s.cr, &x, &y);
  EXPECT_EQ(x, 10);
  canvas_show_text(s.cr, "Hi!");
  ASSERT_EQ(canvas_status(s.cr), CANVAS_STATUS_SUCCESS);
  canvas_get_current_point(s.cr, &x, &y);
  EXPECT_NEAR(x, 10 + extents.x_advance, 1e-9);
  EXPECT_EQ(y, 50);
  EXPECT_GT(s.inked(0, 0, 200, 100), 30);
  // The ink lies within the measured box, widened by a pixel for antialiasing.
  const int x1 = int(std::floor(10 + extents.x_bearing)) - 1, y1 = int(std::floor(50 + extents.y_bearing)) - 1;
  const int x2 = int(std::ceil(10 + extents.x_bearing + extents.width)) + 1;
  const int y2 = int(std::ceil(50 + extents.y_bearing + extents.height)) + 1;
  // Equal counts for the whole page and for the box mean that no ink lies outside the box.
  EXPECT_EQ(s.inked(0, 0, 200, 100), s.inked(x1, y1, x2, y2));
  canvas_font_extents_t font;
  canvas_font_extents(s.cr, &font);
  // The stroke font's ascent and descent add up to one em: at size 20 they are 15.625 and 4.375.
  EXPECT_NEAR(font.ascent, 20 * 0.78125, 1e-9);
  EXPECT_NEAR(font.descent, 20 * 0.21875, 1e-9);
}

// An error stays on the context once set, so each case runs on a Scene of its own; on a shared
// one, the first failure would hide the later ones. The lambdas capture nothing, which lets them
// convert to plain function pointers.
TEST(ContextText, BadArgumentsLatchTheirStatus) {
  struct Case {
    const char *name;
    void (*call)(canvas_context_t *);
    canvas_status_t status;
  } cases[] = {
      {"negative glyph count", [](canvas_context_t *cr) { canvas_show_glyphs(cr, nullptr, -1); },
       CANVAS_STATUS_NEGATIVE_COUNT},
      {"null glyphs", [](canvas_context_t *cr) { canvas_show_glyphs(cr, nullptr, 2); }, CANVAS_STATUS_NULL_POINTER},
      {"no glyphs", [](canvas_context_t *cr) { canvas_show_glyphs(cr, nullptr, 0); }, CANVAS_STATUS_SUCCESS},
      {"nothing at all",
       [](canvas_context_t *cr) {
         // A length of -1 beside null text is accepted here, because there are no glyphs and no
         // clusters either.
         canvas_show_text_glyphs(cr, nullptr, -1, nullptr, 0, nullptr, 0, static_cast<canvas_text_cluster_flags_t>(0));
       },
       CANVAS_STATUS_SUCCESS},
      {"short cluster",
       [](canvas_context_t *cr) {
         canvas_glyph_t g = {65, 0, 0};
         // The cluster accounts for one byte and one glyph, but the text has two bytes, so "B" is
         // left uncovered.
         canvas_text_cluster_t c = {1, 1};
         canvas_show_text_glyphs(cr, "AB", 2, &g, 1, &c, 1, static_cast<canvas_text_cluster_flags_t>(0));
       },
       CANVAS_STATUS_INVALID_CLUSTERS},
      {"split character",
       [](canvas_context_t *cr) {
         canvas_glyph_t g[2] = {{65, 0, 0}, {66, 0, 0}};
         // The totals are right, two bytes and two glyphs, but the text is a single two-byte
         // character and the first cluster ends in its middle.
         canvas_text_cluster_t c[2] = {{1, 1}, {1, 1}};
         canvas_show_text_glyphs(cr, "\xc3\xa9", 2, g, 2, c, 2, static_cast<canvas_text_cluster_flags_t>(0));
       },
       CANVAS_STATUS_INVALID_CLUSTERS},
      {"bad text",
       [](canvas_context_t *cr) {
         canvas_glyph_t g = {65, 0, 0};
         canvas_text_cluster_t c = {1, 1};
         // The byte 0xff cannot occur in UTF-8. The cluster totals do match, which leaves the
         // encoding as the one thing to reject.
         canvas_show_text_glyphs(cr, "\xff", 1, &g, 1, &c, 1, static_cast<canvas_text_cluster_flags_t>(0));
       },
       CANVAS_STATUS_INVALID_UTF8},
      {"empty cluster",
       [](canvas_context_t *cr) {
         canvas_glyph_t g = {65, 0, 0};
         // The sums still come to one byte and one glyph, so it is the cluster of nothing that
         // must be refused.
         canvas_text_cluster_t c[2] = {{0, 0}, {1, 1}};
         canvas_show_text_glyphs(cr, "A", 1, &g, 1, c, 2, static_cast<canvas_text_cluster_flags_t>(0));
       },
       CANVAS_STATUS_INVALID_CLUSTERS},
      {"singular font matrix",
       [](canvas_context_t *cr) {
         // The determinant is 1 * 1 - 1 * 1 = 0, so the matrix has no inverse.
         canvas_matrix_t m = {1, 1, 1, 1, 0, 0};
         canvas_set_font_matrix(cr, &m);
       },
       CANVAS_STATUS_INVALID_MATRIX},
      {"null scaled font", [](canvas_context_t *cr) { canvas_set_scaled_font(cr, nullptr); },
       CANVAS_STATUS_NULL_POINTER},
  };
  for (const Case &c : cases) {
    Scene s;
    c.call(s.cr);
    EXPECT_EQ(canvas_status(s.cr), c.status) << c.name;
  }
  Scene s;
  // Filled with non-zero values so that the zero advance below proves the call wrote to the struct
  // even for null text.
  canvas_text_extents_t extents = {1, 2, 3, 4, 5, 6};
  canvas_text_extents(s.cr, nullptr, &extents);
  EXPECT_EQ(extents.x_advance, 0);
  canvas_show_text(s.cr, "");
  EXPECT_EQ(canvas_status(s.cr), CANVAS_STATUS_SUCCESS);
  // Showing an empty string succeeds but does not create a current point.
  EXPECT_FALSE(canvas_has_current_point(s.cr));
}

TEST(ContextText, FontStateFollowsSaveAndRestore) {
  Scene s;
  canvas_set_font_size(s.cr, 30);
  canvas_save(s.cr);
  canvas_set_font_size(s.cr, 12);
  // Fetched while size 12 is in force; the restore must bring back size 30, and with it a
  // different scaled font.
  canvas_scaled_font_t *small = canvas_get_scaled_font(s.cr);
  canvas_restore(s.cr);
  canvas_matrix_t m;
  canvas_get_font_matrix(s.cr, &m);
  EXPECT_EQ(m.xx, 30);
  canvas_scaled_font_t *large = canvas_get_scaled_font(s.cr);
  EXPECT_NE(small, large);
  canvas_scale(s.cr, 2, 2);
  canvas_scaled_font_get_scale_matrix(canvas_get_scaled_font(s.cr), &m);
  // The scale matrix combines the font matrix with the context's transform: 30 * 2 = 60. The font
  // had to be fetched again after the scale, as the earlier one was made for the old transform.
  EXPECT_EQ(m.xx, 60);
  // No face was ever chosen on this context, so this is the default one.
  EXPECT_EQ(canvas_font_face_get_type(canvas_get_font_face(s.cr)), CANVAS_FONT_TYPE_TOY);
  EXPECT_EQ(canvas_status(s.cr), CANVAS_STATUS_SUCCESS);
}

TEST(ContextText, TextPathAppendsTracedOutlines) {
  Scene s;
  canvas_set_font_size(s.cr, 24);
  canvas_move_to(s.cr, 5, 40);
  canvas_text_path(s.cr, "I");
  ASSERT_EQ(canvas_status(s.cr), CANVAS_STATUS_SUCCESS);
  // Adding the text to the path paints nothing by itself; the ink counted below comes from this
  // fill.
  canvas_fill(s.cr);
  EXPECT_GT(s.inked(0, 0, 200, 100), 10);
}

// ---- user fonts ----

canvas_status_t fill_unit_square(canvas_scaled_font_t *, unsigned long, canvas_context_t *cr, canvas_text_extents_t *) {
  // Drawn in font space, where 1 is the font size and y points down, so the square hangs below and
  // to the right of the glyph origin. The extents are left alone, which makes the library measure
  // the ink.
  canvas_rectangle(cr, 0, 0, 1, 1);
  canvas_fill(cr);
  return CANVAS_STATUS_SUCCESS;
}

// Draws nothing and sets the advance alone. At size 12 it comes to 6.6 pixels, a fraction that
// shows whether metrics hinting rounds it.
canvas_status_t advance_055(canvas_scaled_font_t *, unsigned long, canvas_context_t *, canvas_text_extents_t *e) {
  e->x_advance = 0.55;
  return CANVAS_STATUS_SUCCESS;
}

// Returns a status other than the general user font error, so a test can tell that the callback's
// own code is passed on.
canvas_status_t failing_render(canvas_scaled_font_t *, unsigned long, canvas_context_t *, canvas_text_extents_t *) {
  return CANVAS_STATUS_NO_MEMORY;
}

canvas_status_t failing_unicode(canvas_scaled_font_t *, unsigned long, unsigned long *) {
  return CANVAS_STATUS_USER_FONT_ERROR;
}

TEST(UserFont, MeasuresInkAndSnapsAdvances) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(face, fill_unit_square);
  canvas_font_options_t *off = canvas_font_options_create();
  // With metrics hinting off the measured box is not rounded, so it can be compared with the unit
  // square directly.
  canvas_font_options_set_hint_metrics(off, CANVAS_HINT_METRICS_OFF);
  canvas_scaled_font_t *sf = scaled(face, 1, off);
  canvas_glyph_t g = {7, 0, 0};
  canvas_text_extents_t e;
  canvas_scaled_font_glyph_extents(sf, &g, 1, &e);
  EXPECT_NEAR(e.x_bearing, 0, 1e-9);
  EXPECT_NEAR(e.y_bearing, 0, 1e-9);
  EXPECT_NEAR(e.width, 1, 1e-9);
  EXPECT_NEAR(e.height, 1, 1e-9);
  canvas_scaled_font_destroy(sf);
  // Immutable once a font exists.
  canvas_user_font_face_set_render_glyph_func(face, advance_055);
  EXPECT_EQ(canvas_font_face_status(face), CANVAS_STATUS_USER_FONT_IMMUTABLE);
  // The refused setter put the face in an error state, and in that state the getter answers null
  // although a callback had been set.
  EXPECT_EQ(canvas_user_font_face_get_render_glyph_func(face), nullptr);
  canvas_font_face_destroy(face);

  // A new face is needed here, since the first one is in error and can no longer take callbacks.
  face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(face, advance_055);
  EXPECT_EQ(canvas_user_font_face_get_render_glyph_func(face), advance_055);
  canvas_font_options_t *on = canvas_font_options_create();
  canvas_font_options_set_hint_metrics(on, CANVAS_HINT_METRICS_ON);
  sf = scaled(face, 12, on);
  canvas_scaled_font_glyph_extents(sf, &g, 1, &e);
  EXPECT_NEAR(e.x_advance, 7.0, 1e-9);  // 0.55 em at 12 pixels snaps to 7 pixels
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(on);
  canvas_font_options_destroy(off);
  canvas_font_face_destroy(face);
}

// The rows are a missing render callback, a render callback that fails, and a character lookup
// that fails. Creating the font succeeds in all of them; the fault appears when text is measured.
TEST(UserFont, CallbackFailuresMarkTheFont) {
  struct Case {
    canvas_user_scaled_font_render_glyph_func_t render;
    canvas_user_scaled_font_unicode_to_glyph_func_t unicode;
    canvas_status_t status;
  } cases[] = {{nullptr, nullptr, CANVAS_STATUS_USER_FONT_ERROR},
               {failing_render, nullptr, CANVAS_STATUS_NO_MEMORY},
               {fill_unit_square, failing_unicode, CANVAS_STATUS_USER_FONT_ERROR}};
  for (const Case &c : cases) {
    canvas_font_face_t *face = canvas_user_font_face_create();
    canvas_user_font_face_set_render_glyph_func(face, c.render);
    canvas_user_font_face_set_unicode_to_glyph_func(face, c.unicode);
    canvas_font_options_t *options = canvas_font_options_create();
    canvas_scaled_font_t *sf = scaled(face, 10, options);
    canvas_font_extents_t fe;
    canvas_scaled_font_extents(sf, &fe);
    // Without an init callback the ascent is one em, here 10. It is read before the failure is
    // provoked.
    EXPECT_EQ(fe.ascent, 10);
    canvas_text_extents_t e;
    // Measuring text needs both the character lookup and the glyph's drawing, so it reaches
    // whichever callback fails. The status is then read from the font, not from the extents.
    canvas_scaled_font_text_extents(sf, "x", &e);
    EXPECT_EQ(canvas_scaled_font_status(sf), c.status);
    canvas_scaled_font_destroy(sf);
    canvas_font_options_destroy(options);
    canvas_font_face_destroy(face);
  }
}

TEST(UserFont, GlyphsAppearAsDrawn) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_render_glyph_func(face, fill_unit_square);
  Scene s(40, 40);
  canvas_set_font_face(s.cr, face);
  canvas_set_font_size(s.cr, 10);
  canvas_glyph_t g = {1, 5, 5};
  canvas_show_glyphs(s.cr, &g, 1);
  ASSERT_EQ(canvas_status(s.cr), CANVAS_STATUS_SUCCESS);
  // The unit square at size 10, placed at 5, 5, covers pixels 5 to 14 both ways: 10 * 10 = 100,
  // with no partly covered edges.
  EXPECT_EQ(s.inked(0, 0, 40, 40), 100);
  EXPECT_EQ(pixel(s.surface, 5, 5), 0xFF000000u);
  EXPECT_EQ(pixel(s.surface, 14, 14), 0xFF000000u);
  EXPECT_EQ(pixel(s.surface, 15, 15), 0u);
  canvas_font_face_destroy(face);
}

// ---- the stroke font ----

TEST(StrokeFont, EveryPrintableCodeInksInsideItsBox) {
  canvas_font_face_t *twin = _canvas_font_face_twin_create(CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
  // At size 64 one unit of an outline record equals one pixel, so the record's bytes compare
  // directly with the extents below.
  canvas_scaled_font_t *sf = scaled(twin, 64, options);
  for (unsigned code = 32; code < 127; code++) {
    // As used here, a record opens with its left edge, right edge, height above the baseline and
    // depth below it. The third is negated in comparisons because y points down.
    const int8_t *record = &_canvas_twin_outlines[_canvas_twin_charmap[code]];
    canvas_glyph_t g = {code, 0, 0};
    canvas_text_extents_t e;
    canvas_scaled_font_glyph_extents(sf, &g, 1, &e);
    ASSERT_EQ(canvas_scaled_font_status(sf), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(e.width > 0, code != ' ') << code;
    EXPECT_NEAR(e.x_advance, record[1] + 64 * 0.12, 1e-9) << code;
    // Within the record's box, widened by the pen (0.06 em) and the pixel grid.
    const double slack = 64 * 0.04 + 1;
    EXPECT_GE(e.x_bearing, record[0] - slack) << code;
    EXPECT_LE(e.x_bearing + e.width, record[1] + slack) << code;
    EXPECT_GE(e.y_bearing, -record[2] - slack) << code;
    EXPECT_LE(e.y_bearing + e.height, record[3] + slack) << code;
    // Its mask carries the ink, all of it inside the same box.
    _canvas_scaled_font_freeze_cache(sf);
    // Points into the font's cache, so it is used only between the freeze and the thaw and is not
    // freed here.
    canvas_scaled_glyph_t *glyph = nullptr;
    ASSERT_EQ(_canvas_scaled_glyph_lookup(sf, code, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph), CANVAS_STATUS_SUCCESS);
    const canvas_image_surface_t *mask = glyph->surface;
    // Subtracting these offsets turns a mask position into one relative to the glyph origin. With
    // ox = 3, column 0 spans -3 to -2, which is why the right and bottom checks add 1.
    const double ox = mask->base.device_transform.x0, oy = mask->base.device_transform.y0;
    int ink = 0, outside = 0;
    for (int y = 0; y < mask->height; y++)
      for (int x = 0; x < mask->width; x++) {
        if (mask->data[y * mask->stride + x] == 0) continue;
        ink++;
        // Adds at most 1 per pixel, even where a pixel lies past two sides at once.
        outside += x - ox < record[0] - slack || x + 1 - ox > record[1] + slack || y - oy < -record[2] - slack ||
                   y + 1 - oy > record[3] + slack;
      }
    _canvas_scaled_font_thaw_cache(sf);
    EXPECT_EQ(ink > 0, code != ' ') << code;
    EXPECT_EQ(outside, 0) << code;
  }
  // Index 200 lies outside the printable codes and must give the same shape and advance as index
  // 0.
  canvas_glyph_t box = {0, 0, 0}, far = {200, 0, 0};
  canvas_text_extents_t a, b;
  canvas_scaled_font_glyph_extents(sf, &box, 1, &a);
  canvas_scaled_font_glyph_extents(sf, &far, 1, &b);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.x_advance, b.x_advance);
  canvas_glyph_t *glyphs = nullptr;
  int n = 0;
  ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, "\xc3\xa9", -1, &glyphs, &n, nullptr, nullptr, nullptr),
            CANVAS_STATUS_SUCCESS);
  // The text is the single character U+00E9, which the stroke font does not hold, so it maps to
  // index 0.
  EXPECT_EQ(glyphs[0].index, 0u);
  canvas_glyph_free(glyphs);
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(twin);
}

TEST(StrokeFont, ServesToyFacesWhenNoFontMatches) {
  canvas_font_face_t *toy = canvas_toy_font_face_create("Nothing Here", CANVAS_FONT_SLANT_ITALIC,
                                                        CANVAS_FONT_WEIGHT_BOLD);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *sf = scaled(toy, 20, options);
  ASSERT_EQ(canvas_scaled_font_status(sf), CANVAS_STATUS_SUCCESS);
  // The font made is a user font, as the stroke font draws through callbacks, yet it still reports
  // the toy face it was asked for.
  EXPECT_EQ(canvas_scaled_font_get_type(sf), CANVAS_FONT_TYPE_USER);
  EXPECT_EQ(canvas_scaled_font_get_font_face(sf), toy);
  // Asking again with the same face, size and options returns the same font with one more
  // reference, hence the two destroy calls below.
  EXPECT_EQ(scaled(toy, 20, options), sf);
  canvas_scaled_font_destroy(sf);
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(toy);
}

// Maps "A" (0x41) to 0x10041; if the index were cut to 16 bits it would come back as 0x41.
canvas_status_t far_glyph(canvas_scaled_font_t *, unsigned long unicode, unsigned long *glyph) {
  *glyph = unicode + 0x10000;  // beyond 16 bits
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t wide_render(canvas_scaled_font_t *, unsigned long glyph, canvas_context_t *cr,
                            canvas_text_extents_t *extents) {
  // Glyph 0x10041 is a small square; glyph 0x10042 claims a box far beyond any image.
  if (glyph == 0x10042) {
    // Extents set by the callback replace the measured ink, so this glyph claims a million units
    // while drawing the same small square.
    extents->width = 1e6;
    extents->height = 1;
  }
  canvas_rectangle(cr, 0, -0.5, 0.5, 0.5);
  canvas_fill(cr);
  extents->x_advance = 70000;  // device advances beyond 16 bits
  return CANVAS_STATUS_SUCCESS;
}

TEST(UserFont, IndicesAdvancesAndHugeBoxesKeepTheirSize) {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_user_font_face_set_unicode_to_glyph_func(face, far_glyph);
  canvas_user_font_face_set_render_glyph_func(face, wide_render);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
  // At size 1, font units and pixels are the same, so 70000 is expected unchanged both as an
  // advance and as the second glyph's x.
  canvas_scaled_font_t *sf = scaled(face, 1, options);
  canvas_glyph_t *glyphs = nullptr;
  int n = 0;
  ASSERT_EQ(canvas_scaled_font_text_to_glyphs(sf, 0, 0, "AB", -1, &glyphs, &n, nullptr, nullptr, nullptr),
            CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(glyphs[0].index, 0x10041u);
  EXPECT_EQ(glyphs[1].x, 70000);
  _canvas_scaled_font_freeze_cache(sf);
  canvas_scaled_glyph_t *glyph;
  ASSERT_EQ(_canvas_scaled_glyph_lookup(sf, 0x10041, CANVAS_SCALED_GLYPH_INFO_METRICS, &glyph), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(glyph->x_advance, 70000);
  // Asking for the mask of the huge glyph must succeed with an empty image, while its metrics keep
  // the claimed width.
  ASSERT_EQ(_canvas_scaled_glyph_lookup(sf, 0x10042, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(glyph->surface->width, 0);  // nothing drawn, no huge mask
  EXPECT_NEAR(glyph->metrics.width, 1e6, 1e-3);
  _canvas_scaled_font_thaw_cache(sf);
  canvas_glyph_free(glyphs);
  canvas_scaled_font_destroy(sf);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

// Text too large for glyph masks is filled as outlines: glyphs placed past the 24.8 range keep their points
// at its edge instead of wrapping round onto the page.
TEST(ContextText, OutlinesPlacedPastTheFixedRangeStayAtItsEdge) {
  Scene s;
  // Glyphs within twice the size of the page are kept, so these reach the outlines.
  canvas_set_font_size(s.cr, 5e6);
  // The signed 24.8 range ends at 8388608, so -9e6 lies past it. Wrapped by 2^24 it would become
  // 7777216, on the other side of the page, and edges between the two sides could cross it.
  canvas_move_to(s.cr, -9e6, -9e6);
  canvas_show_text(s.cr, "AW");
  EXPECT_EQ(canvas_status(s.cr), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(s.inked(0, 0, 200, 100), 0);
}

TEST(ContextText, OptionsOutsideTheirRangesDrawAsDefault) {
  Scene a, b;
  canvas_font_options_t *odd = canvas_font_options_create();
  // The fields are written directly to plant values that match no enumerator. Both contexts must
  // then draw the same word identically.
  odd->antialias = 99;
  odd->hint_style = -4;
  odd->subpixel_order = 17;
  odd->hint_metrics = 1000;
  canvas_font_options_t *plain = canvas_font_options_create();
  canvas_set_font_options(a.cr, odd);
  canvas_set_font_options(b.cr, plain);
  for (Scene *s : {&a, &b}) {
    canvas_set_font_size(s->cr, 18);
    canvas_move_to(s->cr, 5, 40);
    canvas_show_text(s->cr, "Odd");
    EXPECT_EQ(canvas_status(s->cr), CANVAS_STATUS_SUCCESS);
  }
  // Compares the full images, stride times the default Scene height of 100; a change to that
  // default must be made here too.
  EXPECT_EQ(std::memcmp(canvas_image_surface_get_data(a.surface), canvas_image_surface_get_data(b.surface),
                        static_cast<size_t>(canvas_image_surface_get_stride(a.surface)) * 100),
            0);
  canvas_font_options_destroy(odd);
  canvas_font_options_destroy(plain);
}

}  // namespace
