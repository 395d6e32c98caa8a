// User-font glyphs are drawn once by their callback: metrics, masks and outlines all come from that one
// recording, and look as drawing the callback directly would.
#include <cmath>
#include <cstring>

#include "alloc_hook.h"
#include "canvas_pdf.h"
#include "font.h"
#include "support/font_fixtures.h"

using namespace canvas_font_test;

namespace {

// Runs once around the whole test program: the typeface configuration is replaced before the first
// test starts, and the library's static data is reset only after the last test, when each test's
// fonts are already gone.
struct Environment : ::testing::Environment {
  void SetUp() override { use_typeface_config("<typeface></typeface>\n"); }
  void TearDown() override { canvas_debug_reset_static_data(); }
};
// Registration happens during static initialisation, before main can start the tests. googletest
// takes ownership of the object, so nothing here deletes it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Calls of draw_shape, counted by glyph index modulo 8. Tests that check the counts clear them
// first; drawn_directly adds to them too, so counts mean nothing in the tests that use it.
int render_calls[8];

// Glyph 0: a filled rectangle; 1: a stroked diagonal; 2: a clipped paint, which has no outline of its own;
// 3: a circle, drawn in colour.
canvas_status_t draw_shape(canvas_scaled_font_t *, unsigned long index, canvas_context_t *cr,
                           canvas_text_extents_t *extents) {
  // The remainder keeps any glyph index within the array. Indices 3 to 7 all reach the default
  // branch and draw the circle.
  render_calls[index % 8]++;
  switch (index % 8) {
    case 0:
      canvas_rectangle(cr, 0.25, -0.5, 0.5, 0.75);
      canvas_fill(cr);
      break;
    case 1:
      // Lengths are in em units with y pointing down, so negative y lies above the baseline. At
      // size 16 this line is 1.6 pixels wide.
      canvas_set_line_width(cr, 0.1);
      canvas_move_to(cr, 0.1, 0);
      canvas_line_to(cr, 0.6, -0.7);
      canvas_stroke(cr);
      break;
    case 2:
      canvas_rectangle(cr, 0, -0.5, 0.5, 0.5);
      // The paint is unbounded by itself, so the clip alone shapes the ink: at size 16 it is the 8
      // x 8 pixel square from (0, -8) to (8, 0) that the outline test expects.
      canvas_clip(cr);
      canvas_paint(cr);
      break;
    default:
      canvas_set_source_rgba(cr, 0.2, 0.6, 1.0, 0.8);
      canvas_arc(cr, 0.4, -0.4, 0.3, 0, 2 * M_PI);
      canvas_fill(cr);
      break;
  }
  // The callback gives only the advance. Bearings, width and height stay as they were handed in,
  // so the extents checked below have to come from measuring the drawing.
  extents->x_advance = 0.8;
  return CANVAS_STATUS_SUCCESS;
}

// Holds one reference to the face, the options and the scaled font, and drops all three when it
// goes out of scope, early returns included. Pass it by reference, as drawn_directly does, because
// a copy would drop them a second time.
struct Font {
  canvas_font_face_t *face = canvas_user_font_face_create();
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *sf = nullptr;
  canvas_matrix_t font_matrix, ctm;
  Font(canvas_antialias_t antialias, double sx, double sy, double shear = 0) {
    // The callback and the options are filled in first, since the scaled font is created from them
    // at the end of the constructor.
    canvas_user_font_face_set_render_glyph_func(face, draw_shape);
    canvas_font_options_set_antialias(options, antialias);
    // Metric hinting would round metrics to whole device units; with it off, the extents can be
    // compared with the plain scaled figures.
    canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
    // The shear goes into the term that adds a share of y to x. With the sheared case's value of
    // 4, a point at y = -0.5 em moves 2 pixels to the left. The identity ctm makes one user unit
    // one pixel.
    canvas_matrix_init(&font_matrix, sx, 0, shear, sy, 0, 0);
    canvas_matrix_init_identity(&ctm);
    sf = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
  }
  ~Font() {
    canvas_scaled_font_destroy(sf);
    canvas_font_options_destroy(options);
    canvas_font_face_destroy(face);
  }
};

// One font set-up shared by several tests. Code that reads mask pixels looks at the mask's own
// format rather than at the antialias mode given here.
struct Case {
  canvas_antialias_t antialias;
  double sx, sy, shear;
};
// Between them the rows cover an even scale, an uneven one, and a fractional one with shear, each
// under a different antialias mode.
const Case cases[] = {{CANVAS_ANTIALIAS_DEFAULT, 16, 16, 0},
                      {CANVAS_ANTIALIAS_NONE, 20, 12, 0},
                      {CANVAS_ANTIALIAS_SUBPIXEL, 24, 24, 0},
                      {CANVAS_ANTIALIAS_GRAY, 13.5, 17.25, 4}};

// Asks for each glyph's parts one at a time, then draws, outlines and measures the same glyphs
// through a context. A part that ran the callback again instead of using the recording would push
// that glyph's count to 2.
TEST(UserFontRecording, TheCallbackDrawsEachGlyphOnceWhateverIsAsked) {
  for (const Case &c : cases) {
    // Each case builds a new font with nothing cached, so its counts have to start from zero
    // again.
    std::memset(render_calls, 0, sizeof render_calls);
    Font f(c.antialias, c.sx, c.sy, c.shear);
    // Row n is the order used for glyph n. Each row begins with a different part, so each of the
    // four parts is once the request that finds nothing recorded yet.
    const int orders[][4] = {{CANVAS_SCALED_GLYPH_INFO_METRICS, CANVAS_SCALED_GLYPH_INFO_SURFACE,
                              CANVAS_SCALED_GLYPH_INFO_PATH, CANVAS_SCALED_GLYPH_INFO_META_SURFACE},
                             {CANVAS_SCALED_GLYPH_INFO_PATH, CANVAS_SCALED_GLYPH_INFO_META_SURFACE,
                              CANVAS_SCALED_GLYPH_INFO_SURFACE, CANVAS_SCALED_GLYPH_INFO_METRICS},
                             {CANVAS_SCALED_GLYPH_INFO_META_SURFACE, CANVAS_SCALED_GLYPH_INFO_PATH,
                              CANVAS_SCALED_GLYPH_INFO_METRICS, CANVAS_SCALED_GLYPH_INFO_SURFACE},
                             {CANVAS_SCALED_GLYPH_INFO_SURFACE, CANVAS_SCALED_GLYPH_INFO_METRICS,
                              CANVAS_SCALED_GLYPH_INFO_PATH, CANVAS_SCALED_GLYPH_INFO_META_SURFACE}};
    // Freezing keeps glyphs from being evicted while lookups hand out pointers into the cache; the
    // thaw must come after the last use of such a pointer.
    _canvas_scaled_font_freeze_cache(f.sf);
    for (unsigned long index = 0; index < 4; index++)
      for (int part : orders[index]) {
        canvas_scaled_glyph_t *glyph = nullptr;
        ASSERT_EQ(_canvas_scaled_glyph_lookup(f.sf, index, part, &glyph), CANVAS_STATUS_SUCCESS) << index;
      }
    _canvas_scaled_font_thaw_cache(f.sf);
    // Drawing, outlining and measuring again use what the cache holds.
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 200, 100);
    canvas_context_t *cr = canvas_create(image);
    canvas_set_scaled_font(cr, f.sf);
    canvas_glyph_t glyphs[] = {{0, 10, 50}, {1, 40, 50}, {2, 70, 50}, {3, 100, 50}};
    canvas_show_glyphs(cr, glyphs, 4);
    canvas_glyph_path(cr, glyphs, 4);
    canvas_fill(cr);
    canvas_text_extents_t e;
    canvas_glyph_extents(cr, glyphs, 4, &e);
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
    canvas_destroy(cr);
    canvas_surface_destroy(image);
    // Exactly one is required: zero would mean the callback was never reached, two or more that
    // something drew the glyph afresh.
    for (int index = 0; index < 4; index++) EXPECT_EQ(render_calls[index], 1) << index << " aa " << c.antialias;
  }
}

// Stream writer that adds up the lengths and discards the data. The closure must point to a size_t
// that outlives the surface.
canvas_status_t count_bytes(void *closure, const unsigned char *, unsigned int length) {
  *static_cast<size_t *>(closure) += length;
  return CANVAS_STATUS_SUCCESS;
}

// A document keeps glyphs as drawing (and falls back to their masks under a group): still one call each.
TEST(UserFontRecording, DocumentsUseTheSameRecording) {
  std::memset(render_calls, 0, sizeof render_calls);
  Font f(CANVAS_ANTIALIAS_GRAY, 18, 18);
  size_t bytes = 0;
  canvas_surface_t *pdf = canvas_pdf_surface_create_for_stream(count_bytes, &bytes, 200, 100);
  canvas_context_t *cr = canvas_create(pdf);
  canvas_set_scaled_font(cr, f.sf);
  canvas_glyph_t glyphs[] = {{0, 10, 50}, {1, 40, 50}, {2, 70, 50}, {3, 100, 50}};
  canvas_show_glyphs(cr, glyphs, 4);
  canvas_push_group(cr);
  canvas_show_glyphs(cr, glyphs, 4);
  canvas_pop_group_to_source(cr);
  canvas_paint_with_alpha(cr, 0.5);
  canvas_surface_show_page(pdf);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  // Finishing writes out the rest of the document through count_bytes, so the surface status and
  // the byte total are read only after it.
  canvas_surface_finish(pdf);
  EXPECT_EQ(canvas_surface_status(pdf), CANVAS_STATUS_SUCCESS);
  canvas_surface_destroy(pdf);
  EXPECT_GT(bytes, 0u);
  for (int index = 0; index < 4; index++) EXPECT_EQ(render_calls[index], 1) << index;
}

// The callback drawn straight onto an image of the mask's format, size and placement.
canvas_surface_t *drawn_directly(const Font &f, unsigned long index, const canvas_image_surface_t *mask) {
  // Matching the mask's format and size lets the caller compare the two images byte by byte. The
  // const_cast is there because the getter takes a non-const surface.
  canvas_surface_t *image = canvas_image_surface_create(
      canvas_image_surface_get_format(const_cast<canvas_surface_t *>(&mask->base)), mask->width, mask->height);
  canvas_context_t *cr = canvas_create(image);
  // The font's scale maps em units to pixels, and the mask's device offset places the glyph origin
  // inside the image. A mask whose left top corner lies at (4, -8) from the origin has the offset
  // (-4, 8).
  canvas_matrix_t matrix = f.sf->scale;
  matrix.x0 = mask->base.device_transform.x0;
  matrix.y0 = mask->base.device_transform.y0;
  canvas_set_matrix(cr, &matrix);
  // The context needs the font's own antialias mode, or edge pixels would differ from the mask's.
  canvas_set_font_options(cr, f.options);
  // The callback writes an advance, so it needs somewhere to put it; the value is not used.
  canvas_text_extents_t ignored = {};
  draw_shape(f.sf, index, cr, &ignored);
  canvas_destroy(cr);
  // The caller owns the image and must destroy it.
  return image;
}

TEST(UserFontRecording, MasksEqualDirectDrawing) {
  for (const Case &c : cases) {
    Font f(c.antialias, c.sx, c.sy, c.shear);
    _canvas_scaled_font_freeze_cache(f.sf);
    for (unsigned long index = 0; index < 4; index++) {
      canvas_scaled_glyph_t *glyph = nullptr;
      ASSERT_EQ(_canvas_scaled_glyph_lookup(f.sf, index, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph),
                CANVAS_STATUS_SUCCESS);
      const canvas_image_surface_t *mask = glyph->surface;
      ASSERT_GT(mask->width, 0);
      canvas_surface_t *direct = drawn_directly(f, index, mask);
      // Only the bytes that hold pixels are compared, not the padding up to the stride. A one-bit
      // mask 10 pixels wide gives (10 + 7) / 8 = 2 bytes.
      const int row_bytes = canvas_image_surface_get_format(direct) == CANVAS_FORMAT_A1   ? (mask->width + 7) / 8
                            : canvas_image_surface_get_format(direct) == CANVAS_FORMAT_A8 ? mask->width
                                                                                          : mask->width * 4;
      int ink = 0, differ = 0;
      // Each image is stepped by its own stride. One differing byte marks the whole row, so the
      // result is a count of rows, not of pixels.
      for (int y = 0; y < mask->height; y++) {
        const unsigned char *a = mask->data + y * mask->stride;
        const unsigned char *b = canvas_image_surface_get_data(direct) + y * canvas_image_surface_get_stride(direct);
        differ += std::memcmp(a, b, row_bytes) != 0;
        for (int i = 0; i < row_bytes; i++) ink += a[i] != 0;
      }
      // Without this check, two blank images would pass as equal.
      EXPECT_GT(ink, 0) << index << " aa " << c.antialias;
      EXPECT_EQ(differ, 0) << index << " aa " << c.antialias;
      canvas_surface_destroy(direct);
    }
    _canvas_scaled_font_thaw_cache(f.sf);
  }
}

TEST(UserFontRecording, MeasuredExtentsAreTheDrawnInk) {
  // Sizes that put glyph 0's rectangle on whole pixels: the measured box is the rectangle.
  struct Rect {
    // Both 0.25 and 0.5 of sx, and 0.5 and 0.75 of sy, must be whole numbers. Sizes 20 and 12 give
    // a box at (5, -6), 10 wide and 9 high.
    double sx, sy;
  } rects[] = {{16, 16}, {20, 12}, {64, 32}, {8, 4}};
  for (const Rect &r : rects) {
    Font f(CANVAS_ANTIALIAS_GRAY, r.sx, r.sy);
    canvas_text_extents_t e;
    // Placed at the origin, so the glyph's extents are its bearings with no position added.
    canvas_glyph_t g = {0, 0, 0};
    canvas_scaled_font_glyph_extents(f.sf, &g, 1, &e);
    ASSERT_EQ(canvas_scaled_font_status(f.sf), CANVAS_STATUS_SUCCESS);
    // Glyph 0 fills (0.25, -0.5) 0.5 x 0.75 em; extents are in user space.
    EXPECT_NEAR(e.x_bearing, 0.25 * r.sx, 1e-9);
    EXPECT_NEAR(e.y_bearing, -0.5 * r.sy, 1e-9);
    EXPECT_NEAR(e.width, 0.5 * r.sx, 1e-9);
    EXPECT_NEAR(e.height, 0.75 * r.sy, 1e-9);
    // And the mask's inked pixels span exactly that box.
    _canvas_scaled_font_freeze_cache(f.sf);
    canvas_scaled_glyph_t *glyph = nullptr;
    ASSERT_EQ(_canvas_scaled_glyph_lookup(f.sf, 0, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph), CANVAS_STATUS_SUCCESS);
    const canvas_image_surface_t *mask = glyph->surface;
    // The bounds start inverted, so the first inked pixel sets all four; a blank mask would leave
    // x2 at -1 and fail below. The scan reads one byte per pixel, which fits the eight-bit mask of
    // grey antialiasing.
    int x1 = mask->width, y1 = mask->height, x2 = -1, y2 = -1;
    for (int y = 0; y < mask->height; y++)
      for (int x = 0; x < mask->width; x++)
        if (mask->data[y * mask->stride + x] != 0)
          x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
    const double ox = mask->base.device_transform.x0, oy = mask->base.device_transform.y0;
    // Taking off the device offset turns a mask column into a distance from the glyph origin: at
    // size 16, ink starting in column 0 with an offset of -4 gives the bearing 4.
    EXPECT_EQ(x1 - ox, e.x_bearing);
    EXPECT_EQ(y1 - oy, e.y_bearing);
    // x2 is the last inked column, so one is added to reach the far edge: columns 0 to 7 are 8
    // pixels wide.
    EXPECT_EQ(x2 + 1 - x1, e.width);
    EXPECT_EQ(y2 + 1 - y1, e.height);
    _canvas_scaled_font_thaw_cache(f.sf);
  }
}

TEST(UserFontRecording, MeasuredExtentsHugTheInkOfEveryShape) {
  for (const Case &c : cases) {
    Font f(c.antialias, c.sx, c.sy, c.shear);
    _canvas_scaled_font_freeze_cache(f.sf);
    for (unsigned long index = 0; index < 4; index++) {
      canvas_scaled_glyph_t *glyph = nullptr;
      ASSERT_EQ(_canvas_scaled_glyph_lookup(f.sf, index, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph),
                CANVAS_STATUS_SUCCESS);
      // The mask's inked pixels, in device space from the glyph's origin.
      const canvas_image_surface_t *mask = glyph->surface;
      int x1 = mask->width, y1 = mask->height, x2 = -1, y2 = -1;
      for (int y = 0; y < mask->height; y++)
        for (int x = 0; x < mask->width; x++) {
          const unsigned char *row = mask->data + y * mask->stride;
          // One-bit rows are read as 32-bit words with the leftmost pixel in the lowest bit, so x
          // = 37 is bit 5 of the second word. In the four-byte format any non-zero channel counts
          // as ink.
          bool set = mask->format == CANVAS_FORMAT_A1
                         ? (reinterpret_cast<const uint32_t *>(row)[x >> 5] >> (x & 31)) & 1
                     : mask->format == CANVAS_FORMAT_A8 ? row[x] != 0
                                                        : reinterpret_cast<const uint32_t *>(row)[x] != 0;
          if (set) x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
        }
      const double ox = mask->base.device_transform.x0, oy = mask->base.device_transform.y0;
      // The measured box holds all the ink; unsheared it is the ink's pixel box, or a pixel more where the
      // edge pixel's coverage rounds to nothing. A sheared font's box is the bound of the sheared box.
      const double slack = c.shear == 0 ? 1 : 0.5 * c.sy;
      // The stored box is fixed point, in pixels from the glyph's origin. Both arrays are ordered
      // left, top, right, bottom, so i picks the axis and i + 2 its far edge.
      const double box[4] = {_canvas_fixed_to_double(glyph->bbox.p1.x), _canvas_fixed_to_double(glyph->bbox.p1.y),
                             _canvas_fixed_to_double(glyph->bbox.p2.x), _canvas_fixed_to_double(glyph->bbox.p2.y)};
      const double ink[4] = {x1 - ox, y1 - oy, x2 + 1 - ox, y2 + 1 - oy};
      // Near edges may lie before the ink and far edges after it, but by no more than the slack: 1
      // pixel for unsheared fonts and 0.5 * 17.25 = 8.625 for the sheared one.
      for (int i = 0; i < 2; i++) {
        EXPECT_LE(box[i], ink[i]) << index << " aa " << c.antialias;
        EXPECT_GE(box[i], ink[i] - slack) << index << " aa " << c.antialias;
        EXPECT_GE(box[i + 2], ink[i + 2]) << index << " aa " << c.antialias;
        EXPECT_LE(box[i + 2], ink[i + 2] + slack) << index << " aa " << c.antialias;
      }
    }
    _canvas_scaled_font_thaw_cache(f.sf);
  }
}

TEST(UserFontRecording, OutlinesComeFromTheRecordingOrItsMask) {
  Font f(CANVAS_ANTIALIAS_GRAY, 16, 16);
  _canvas_scaled_font_freeze_cache(f.sf);
  canvas_scaled_glyph_t *glyph = nullptr;
  // The filled rectangle keeps its own outline: four corners on the pixel grid.
  ASSERT_EQ(_canvas_scaled_glyph_lookup(f.sf, 0, CANVAS_SCALED_GLYPH_INFO_PATH, &glyph), CANVAS_STATUS_SUCCESS);
  canvas_box_t box;
  ASSERT_TRUE(_canvas_path_fixed_is_box(glyph->path, &box));
  // At size 16 the rectangle starts at 0.25 * 16 = 4 and -0.5 * 16 = -8, and is 8 wide and 12
  // high, which ends it at (12, 4).
  EXPECT_EQ(_canvas_fixed_to_double(box.p1.x), 4);
  EXPECT_EQ(_canvas_fixed_to_double(box.p1.y), -8);
  EXPECT_EQ(_canvas_fixed_to_double(box.p2.x), 12);
  EXPECT_EQ(_canvas_fixed_to_double(box.p2.y), 4);
  EXPECT_EQ(glyph->surface, nullptr);  // made without a mask
  // The clipped paint has no outline of its own: its mask is traced, 8 x 8 pixels.
  ASSERT_EQ(_canvas_scaled_glyph_lookup(f.sf, 2, CANVAS_SCALED_GLYPH_INFO_PATH, &glyph), CANVAS_STATUS_SUCCESS);
  // Only the path was asked for, so a mask being present shows that the outline was traced from
  // it.
  ASSERT_NE(glyph->surface, nullptr);
  double x1, y1, x2, y2;
  _canvas_path_fixed_bounds(glyph->path, &x1, &y1, &x2, &y2, 0.1);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, -8);
  EXPECT_EQ(x2, 8);
  EXPECT_EQ(y2, 0);
  _canvas_scaled_font_thaw_cache(f.sf);
}

// Fails through the return value alone and leaves the context untouched.
canvas_status_t font_error(canvas_scaled_font_t *, unsigned long, canvas_context_t *, canvas_text_extents_t *) {
  return CANVAS_STATUS_USER_FONT_ERROR;
}

canvas_status_t bad_restore(canvas_scaled_font_t *, unsigned long, canvas_context_t *cr, canvas_text_extents_t *) {
  canvas_restore(cr);  // nothing saved: the context latches its error
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t failing_init(canvas_scaled_font_t *, canvas_context_t *, canvas_font_extents_t *) {
  return CANVAS_STATUS_USER_FONT_ERROR;
}

// Like bad_restore, this returns success, so the failure can be found only in the context's
// status.
canvas_status_t init_bad_restore(canvas_scaled_font_t *, canvas_context_t *cr, canvas_font_extents_t *) {
  canvas_restore(cr);
  return CANVAS_STATUS_SUCCESS;
}

TEST(UserFontRecording, CallbackErrorsLatchOnTheFont) {
  // Hides the file's other Case inside this test. The last two rows pair a failing init with the
  // working draw_shape, so the expected status can come only from init.
  struct Case {
    canvas_user_scaled_font_init_func_t init;
    canvas_user_scaled_font_render_glyph_func_t render;
    canvas_status_t status;
  } cases[] = {{nullptr, font_error, CANVAS_STATUS_USER_FONT_ERROR},
               {nullptr, bad_restore, CANVAS_STATUS_RESTORE_WITHOUT_SAVE},
               {failing_init, draw_shape, CANVAS_STATUS_USER_FONT_ERROR},
               {init_bad_restore, draw_shape, CANVAS_STATUS_RESTORE_WITHOUT_SAVE}};
  for (const Case &c : cases) {
    canvas_font_face_t *face = canvas_user_font_face_create();
    canvas_user_font_face_set_init_func(face, c.init);
    canvas_user_font_face_set_render_glyph_func(face, c.render);
    canvas_font_options_t *options = canvas_font_options_create();
    canvas_scaled_font_t *sf = scaled(face, 10, options);
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_A8, 20, 20);
    canvas_context_t *cr = canvas_create(image);
    canvas_set_scaled_font(cr, sf);
    canvas_glyph_t g = {0, 5, 15};
    canvas_show_glyphs(cr, &g, 1);
    EXPECT_EQ(canvas_status(cr), c.status);
    EXPECT_EQ(canvas_scaled_font_status(canvas_get_scaled_font(cr)), c.status);
    canvas_text_extents_t e;
    // A second request, made on the font directly, must leave the first error in place.
    canvas_scaled_font_glyph_extents(sf, &g, 1, &e);
    EXPECT_EQ(canvas_scaled_font_status(sf), c.status);
    canvas_destroy(cr);
    canvas_surface_destroy(image);
    canvas_scaled_font_destroy(sf);
    canvas_font_options_destroy(options);
    canvas_font_face_destroy(face);
  }
}

// A fresh user font and every part of four glyphs; the status the font ends with.
canvas_status_t every_part() {
  Font f(CANVAS_ANTIALIAS_SUBPIXEL, 16, 16);
  canvas_status_t status = canvas_scaled_font_status(f.sf);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_scaled_font_freeze_cache(f.sf);
  // A failure ends the loop through its condition rather than by a return, so the thaw below still
  // runs.
  for (unsigned long index = 0; index < 4 && status == CANVAS_STATUS_SUCCESS; index++) {
    canvas_scaled_glyph_t *glyph = nullptr;
    // The parts are combined into one request, so a single lookup has to build the recording, the
    // mask and the outline.
    status = static_cast<canvas_status_t>(_canvas_scaled_glyph_lookup(
        f.sf, index,
        CANVAS_SCALED_GLYPH_INFO_SURFACE | CANVAS_SCALED_GLYPH_INFO_PATH | CANVAS_SCALED_GLYPH_INFO_META_SURFACE,
        &glyph));
  }
  _canvas_scaled_font_thaw_cache(f.sf);
  return status;
}

TEST(UserFontRecording, AllocationFailureAnywhereIsNoMemory) {
  // The first run, with nothing failing, counts the allocations; the loop then repeats the same
  // work once for each of them, failing the n-th, counted from 1.
  const uint64_t before = alloc_hook::allocations();
  ASSERT_EQ(every_part(), CANVAS_STATUS_SUCCESS);
  const uint64_t total = alloc_hook::allocations() - before;
  for (uint64_t n = 1; n <= total; n++) {
    const canvas_status_t status = alloc_hook::failing_at(n, every_part);
    // Success is accepted as well, because a run may cope with a failed allocation and still
    // finish. Any other status fails the test.
    EXPECT_TRUE(status == CANVAS_STATUS_NO_MEMORY || status == CANVAS_STATUS_SUCCESS) << "allocation " << n;
  }
}

}  // namespace
