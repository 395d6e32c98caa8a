/*
 * Draws on a paginated surface whose target logs the calls it gets, then checks those lines, the
 * page count and the surface status. Drawing goes through a context, is held for the page and
 * reaches the target only when the page is shown or the document is finished. The answers set on
 * the target decide whether an operation is replayed natively or arrives as a fallback image, so
 * they must be set before the page ends. Later tests compare the target's pixels with the same
 * scene on an image surface, and the last one fails allocations in turn.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "canvas.h"
#include "paginated_surface.h"
#include "support/journal_surface.h"

namespace {

using canvas_test::journal_surface_t;
using canvas_test::lines_starting;
using lines = std::vector<std::string>;

// A plain function pointer, so lambdas used as scenes cannot capture anything.
typedef void (*scene_t)(canvas_context_t *cr);

// A document over a journal target; draw() runs on a context of it.
struct document {
  // The target is given this log's address; as a member it outlives the destructor's body, where
  // the surface goes.
  lines log;
  journal_surface_t *target = nullptr;
  canvas_surface_t *surface;
  canvas_context_t *cr;

  explicit document(int width = 100, int height = 50) {
    surface = canvas_test::journal_document_create(&log, width, height, &target);
    cr = canvas_create(surface);
  }
  ~document() {
    canvas_destroy(cr);
    canvas_surface_destroy(surface);
  }
  // Finishing shows a page still pending, so tests read the log after this. The status stays
  // readable because the surface is destroyed later.
  canvas_status_t finish() {
    canvas_surface_finish(surface);
    return canvas_surface_status(surface);
  }
};

void show_page(canvas_context_t *cr) { canvas_surface_show_page(canvas_get_target(cr)); }
void copy_page(canvas_context_t *cr) { canvas_surface_copy_page(canvas_get_target(cr)); }

void fill_box(canvas_context_t *cr, double x, double y, double w, double h) {
  canvas_rectangle(cr, x, y, w, h);
  canvas_fill(cr);
}

TEST(PaginatedSurface, AnEmptyDocumentHasOnePage) {
  document doc;
  EXPECT_EQ(canvas_surface_get_type(doc.surface), CANVAS_SURFACE_TYPE_PDF);
  EXPECT_TRUE(_canvas_surface_is_paginated(doc.surface));
  EXPECT_EQ(_canvas_paginated_surface_get_target(doc.surface), &doc.target->base);
  EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS);
  // With no page shown, finishing still runs a whole page: it is classified first, then replayed
  // natively, and the extents of nothing are all zero.
  EXPECT_EQ(doc.log, (lines{"start_page", "mode classify", "bbox 0,0,0,0", "fallbacks no", "mode native", "show_page",
                            "finish"}));
}

// The counts cover the choice made at finish: a page with drawing not yet shown is added, a blank
// one after a shown page is not, while blank pages shown explicitly count.
TEST(PaginatedSurface, PagesAreShownOnceAndNeverLost) {
  struct row {
    const char *name;
    scene_t draw;
    size_t pages;
  } rows[] = {
      {"show page then finish",
       [](canvas_context_t *cr) {
         fill_box(cr, 1, 1, 5, 5);
         show_page(cr);
       },
       1},
      {"a mask alone",
       [](canvas_context_t *cr) {
         show_page(cr);
         canvas_mask(cr, canvas_get_source(cr));
       },
       2},
      {"clear on a blank page",
       [](canvas_context_t *cr) {
         show_page(cr);
         canvas_set_operator(cr, CANVAS_OPERATOR_CLEAR);
         canvas_paint(cr);
       },
       1},
      {"two pages shown", [](canvas_context_t *cr) { show_page(cr), show_page(cr); }, 2},
  };
  for (const row &r : rows) {
    document doc;
    r.draw(doc.cr);
    EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS) << r.name;
    EXPECT_EQ(lines_starting(doc.log, "show_page").size(), r.pages) << r.name;
  }
}

TEST(PaginatedSurface, ClearIsRecordedOnlyOnceThePageHasDrawing) {
  document doc;
  // This clear meets an empty page and is dropped; only the one after the fill reaches the target,
  // as op 0.
  canvas_set_operator(doc.cr, CANVAS_OPERATOR_CLEAR);
  canvas_paint(doc.cr);
  canvas_set_operator(doc.cr, CANVAS_OPERATOR_OVER);
  fill_box(doc.cr, 1, 1, 5, 5);
  canvas_set_operator(doc.cr, CANVAS_OPERATOR_CLEAR);
  // Clips the second clear to the corner up to 2,2, so most of the box from 1,1 to 6,6 stays.
  canvas_rectangle(doc.cr, 0, 0, 2, 2);
  canvas_clip(doc.cr);
  canvas_paint(doc.cr);
  EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(lines_starting(doc.log, "native paint"), (lines{"native paint op=0 solid"}));
}

TEST(PaginatedSurface, CopyPageKeepsThePageAndShowPageStartsAfresh) {
  document doc;
  fill_box(doc.cr, 1, 1, 5, 5);
  copy_page(doc.cr);
  fill_box(doc.cr, 10, 10, 5, 5);
  show_page(doc.cr);
  fill_box(doc.cr, 20, 20, 5, 5);
  EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS);
  // The first box appears on pages one and two, because copying kept it; the second joins it on
  // page two, and the third is alone on the page shown by finish.
  EXPECT_EQ(lines_starting(doc.log, "native fill"), (lines{"native fill 1,1,6,6", "native fill 1,1,6,6",
                                                           "native fill 10,10,15,15", "native fill 20,20,25,25"}));
  EXPECT_EQ(lines_starting(doc.log, "show_page").size(), 3u);
}

// The clip is set once on the context, yet the second page's replay must set it on the target
// again before the second fill.
TEST(PaginatedSurface, TheClipOutlivesAPageBreak) {
  document doc;
  canvas_rectangle(doc.cr, 0, 0, 30, 30);
  canvas_clip(doc.cr);
  fill_box(doc.cr, 1, 1, 5, 5);
  show_page(doc.cr);
  fill_box(doc.cr, 2, 2, 5, 5);
  EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS);
  // Each replay gives the target back the clip it had: none.
  EXPECT_EQ(lines_starting(doc.log, "native "),
            (lines{"native clip reset", "native clip 0,0,30,30", "native fill 1,1,6,6", "native clip reset",
                   "native clip reset", "native clip 0,0,30,30", "native fill 2,2,7,7", "native clip reset"}));
}

TEST(PaginatedSurface, UnsupportedDrawingWithoutFineGrainedFallbacksMakesThePageOneImage) {
  document doc;
  // One refused stroke is enough: with fine-grained fallbacks off, the supported fill goes into
  // the image too and nothing native is logged.
  doc.target->answers[canvas_test::JOURNAL_STROKE] = CANVAS_INT_STATUS_UNSUPPORTED;
  fill_box(doc.cr, 1, 1, 5, 5);
  canvas_rectangle(doc.cr, 10, 10, 5, 5);
  canvas_stroke(doc.cr);
  EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS);
  // The default line width of 2 widens the stroked box to 9..16, so the extents are 1,1,16,16. The
  // image covers the whole 100 by 50 page: at 300 per inch, 100 * 300 / 72 = 416.7 and 50 * 300 /
  // 72 = 208.3, rounded up to 417x209.
  EXPECT_EQ(doc.log, (lines{"start_page", "mode classify", "bbox 1,1,16,16", "fallbacks yes", "mode fallback",
                            "fallback paint op=1 image 417x209", "show_page", "finish"}));
}

TEST(PaginatedSurface, FineGrainedFallbacksAreImagesOfTheUnsupportedBoxes) {
  struct row {
    double resolution;  // 0: the default
    const char *image;
  } rows[] = {{0, "fallback paint op=1 image 42x42"},
              {72, "fallback paint op=1 image 10x10"},
              {144, "fallback paint op=1 image 20x20"}};
  for (const row &r : rows) {
    document doc;
    doc.target->fine_grained = true;
    doc.target->answers[canvas_test::JOURNAL_STROKE] = CANVAS_INT_STATUS_UNSUPPORTED;
    // Zero skips the call, leaving the default of 300, where 10 units give 41.7 pixels, rounded up
    // to 42.
    if (r.resolution != 0) canvas_surface_set_fallback_resolution(doc.surface, r.resolution, r.resolution);
    fill_box(doc.cr, 1, 1, 5, 5);
    // Half of the width falls outside the path, so the stroke spans 10 to 20 on both axes: 10
    // pixels a side at 72, 20 at 144.
    canvas_set_line_width(doc.cr, 2);
    canvas_rectangle(doc.cr, 11, 11, 8, 8);
    canvas_stroke(doc.cr);
    EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(lines_starting(doc.log, "native "), (lines{"native fill 1,1,6,6"}));
    EXPECT_EQ(lines_starting(doc.log, "fallback "), (lines{"fallback clip reset", r.image}));
  }
}

// A finite resolution past the bounds draws the page at the highest one within them, in tiles each within
// the tile bound; one that is not finite is refused when it is set. The bounds are lowered through the hook.
TEST(PaginatedSurface, FallbackResolutionsPastTheBoundsDrawTheirPageWithinThem) {
  constexpr canvas_paginated_fallback_limits_t limits = {1 << 10, 1 << 14, 1 << 22};
  for (double resolution : {1e9, 1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
    document doc;
    _canvas_paginated_surface_set_fallback_limits(doc.surface, limits);
    doc.target->answers[canvas_test::JOURNAL_FILL] = CANVAS_INT_STATUS_UNSUPPORTED;
    // Only the horizontal resolution is extreme; the vertical one is an ordinary 72, so one axis
    // must be enough to limit or refuse.
    canvas_surface_set_fallback_resolution(doc.surface, resolution, 72);
    fill_box(doc.cr, 1, 1, 5, 5);
    show_page(doc.cr);
    const lines paints = lines_starting(doc.log, "fallback paint");
    if (!std::isfinite(resolution)) {
      EXPECT_EQ(canvas_surface_status(doc.surface), CANVAS_STATUS_INVALID_MATRIX) << resolution;
      EXPECT_EQ(paints.size(), 0u) << resolution;
      // A refused resolution leaves the surface in error, so showing the page paints nothing and
      // the tile checks do not apply.
      continue;
    }
    EXPECT_EQ(canvas_surface_status(doc.surface), CANVAS_STATUS_SUCCESS) << resolution;
    EXPECT_GT(paints.size(), 1u) << resolution;
    // Sums the tiles' areas. The upper limit holds for the tiles together, and passing half of it
    // shows that the resolution was not cut far lower than the bounds require.
    long long all = 0;
    for (const std::string &paint : paints) {
      int width = 0, height = 0;
      ASSERT_EQ(std::sscanf(paint.c_str(), "fallback paint op=1 image %dx%d", &width, &height), 2) << paint;
      EXPECT_LE(width * height, limits.tile_pixels) << paint;
      all += width * height;
    }
    EXPECT_LE(all, limits.region_pixels) << resolution;
    EXPECT_GT(all, limits.region_pixels / 2) << resolution;
  }
}

TEST(PaginatedSurface, TextReachesTheBackEndWithItsClusters) {
  document doc;
  canvas_font_face_t *face = canvas_test::box_font_face_create();
  canvas_set_font_face(doc.cr, face);
  canvas_font_face_destroy(face);
  canvas_glyph_t glyphs[] = {{1, 5, 20}, {2, 15, 20}};
  // Each pair is bytes, then glyphs: the two-byte first character takes one glyph and the t
  // another, adding up to the 3 bytes and 2 glyphs passed.
  const canvas_text_cluster_t clusters[] = {{2, 1}, {1, 1}};
  canvas_show_text_glyphs(doc.cr, "\xc3\xa9t", 3, glyphs, 2, clusters, 2, canvas_text_cluster_flags_t{});
  canvas_show_glyphs(doc.cr, glyphs, 1);
  EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(lines_starting(doc.log, "native glyphs"),
            (lines{"native glyphs 2 at 5,20 text=\xc3\xa9t clusters=2", "native glyphs 1 at 5,20 text= clusters=-1"}));
}

TEST(PaginatedSurface, ANewSizeDropsWhatThePageHeld) {
  document doc;
  fill_box(doc.cr, 1, 1, 5, 5);
  EXPECT_EQ(_canvas_paginated_surface_set_size(doc.surface, 200, 300), CANVAS_STATUS_SUCCESS);
  fill_box(doc.cr, 2, 2, 5, 5);
  EXPECT_EQ(doc.finish(), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(lines_starting(doc.log, "native fill"), (lines{"native fill 2,2,7,7"}));
}

TEST(PaginatedSurface, TheTargetsErrorsReachTheDocument) {
  document doc;
  doc.target->show_page_status = CANVAS_STATUS_WRITE_ERROR;
  fill_box(doc.cr, 1, 1, 5, 5);
  show_page(doc.cr);
  EXPECT_EQ(canvas_surface_status(doc.surface), CANVAS_STATUS_WRITE_ERROR);
  // The error is still there after finish, and the single logged show_page means no further page
  // was tried.
  EXPECT_EQ(doc.finish(), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_EQ(lines_starting(doc.log, "show_page").size(), 1u);
}

// ---- pixels: native drawing, page and box fallbacks against drawing on an image ----

void gradient_fill(canvas_context_t *cr) {
  canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, 100, 50);
  canvas_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1);
  canvas_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 0.6);
  canvas_set_source(cr, gradient);
  canvas_rectangle(cr, 3.5, 4.25, 60, 30);
  canvas_fill(cr);
  canvas_pattern_destroy(gradient);
}

void dashed_stroke(canvas_context_t *cr) {
  canvas_set_source_rgba(cr, 0, 0.5, 0.2, 0.8);
  canvas_set_line_width(cr, 3);
  double dashes[] = {5, 3};
  canvas_set_dash(cr, dashes, 2, 0);
  canvas_move_to(cr, 5, 45);
  canvas_curve_to(cr, 30, -10, 60, 60, 95, 5);
  canvas_stroke(cr);
}

void box_text(canvas_context_t *cr) {
  canvas_font_face_t *face = canvas_test::box_font_face_create();
  canvas_set_font_face(cr, face);
  canvas_font_face_destroy(face);
  canvas_set_font_size(cr, 16);
  canvas_set_source_rgb(cr, 0.1, 0.1, 0.6);
  canvas_glyph_t glyphs[] = {{1, 20, 30}, {2, 32, 30}, {3, 44, 30}};
  canvas_show_glyphs(cr, glyphs, 3);
}

void everything(canvas_context_t *cr) {
  gradient_fill(cr);
  dashed_stroke(cr);
  box_text(cr);
  // The source is also the mask: its alpha of 0.5 applies twice, laying orange at 0.25 over the
  // whole page, ink and blanks alike.
  canvas_set_source_rgba(cr, 1, 0.5, 0, 0.5);
  canvas_mask(cr, canvas_get_source(cr));
}

const struct {
  const char *name;
  scene_t draw;
} scenes[] = {
    {"gradient fill", gradient_fill}, {"dashed stroke", dashed_stroke}, {"text", box_text}, {"everything", everything}};

// Three ways to the same pixels: all replayed natively, all refused so the page is one image, or
// only strokes refused so their boxes alone become images.
const struct {
  const char *name;
  bool fine_grained;
  canvas_int_status_t fills, strokes, others;
} routes[] = {
    {"native", false, CANVAS_STATUS_SUCCESS, CANVAS_STATUS_SUCCESS, CANVAS_STATUS_SUCCESS},
    {"page fallback", false, CANVAS_INT_STATUS_UNSUPPORTED, CANVAS_INT_STATUS_UNSUPPORTED,
     CANVAS_INT_STATUS_UNSUPPORTED},
    {"box fallbacks", true, CANVAS_STATUS_SUCCESS, CANVAS_INT_STATUS_UNSUPPORTED, CANVAS_STATUS_SUCCESS},
};

std::vector<unsigned char> pixels_of(canvas_surface_t *image) {
  // Drawing may still be pending, so it is flushed before the bytes are read. The copy outlives
  // the image, which goes away in the callers.
  canvas_surface_flush(image);
  const unsigned char *data = canvas_image_surface_get_data(image);
  return {data, data + canvas_image_surface_get_stride(image) * canvas_image_surface_get_height(image)};
}

// The page's pixels drawn through the document and its fallbacks at the resolution given.
std::vector<unsigned char> through_document(scene_t draw, bool fine_grained, canvas_int_status_t fills,
                                            canvas_int_status_t strokes, canvas_int_status_t others,
                                            double resolution) {
  document doc;
  // Must come before the page is shown, so that the target has an image to draw on; its pixels are
  // read at the end.
  canvas_test::journal_surface_mirror(doc.target);
  doc.target->fine_grained = fine_grained;
  doc.target->answers[canvas_test::JOURNAL_FILL] = fills;
  doc.target->answers[canvas_test::JOURNAL_STROKE] = strokes;
  for (auto op : {canvas_test::JOURNAL_PAINT, canvas_test::JOURNAL_MASK, canvas_test::JOURNAL_GLYPHS})
    doc.target->answers[op] = others;
  canvas_surface_set_fallback_resolution(doc.surface, resolution, resolution);
  draw(doc.cr);
  show_page(doc.cr);
  EXPECT_EQ(canvas_surface_status(doc.surface), CANVAS_STATUS_SUCCESS);
  return pixels_of(doc.target->image);
}

std::vector<unsigned char> on_image(scene_t draw) {
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 100, 50);
  canvas_context_t *cr = canvas_create(image);
  draw(cr);
  canvas_destroy(cr);
  std::vector<unsigned char> out = pixels_of(image);
  canvas_surface_destroy(image);
  return out;
}

TEST(PaginatedSurface, EveryRouteDrawsWhatTheImageSurfaceDraws) {
  for (const auto &scene : scenes) {
    const std::vector<unsigned char> expected = on_image(scene.draw);
    for (const auto &route : routes) {
      // At 72 one fallback pixel covers one page unit, so the images need no scaling and the bytes
      // can be compared exactly.
      EXPECT_EQ(through_document(scene.draw, route.fine_grained, route.fills, route.strokes, route.others, 72),
                expected)
          << scene.name << " through " << route.name;
    }
  }
}

// The rows and columns holding ink, as x1, y1, x2, y2.
std::vector<int> ink_box(const std::vector<unsigned char> &argb, int width, int height) {
  // Starts inside out, so the first ink pixel sets all four edges; without ink it comes back as
  // width, height, 0, 0.
  std::vector<int> box = {width, height, 0, 0};
  // Reads the last of each four bytes as alpha, which needs little-endian pixels and rows without
  // padding, and counts a pixel as ink above 128. The far edges are exclusive: ink at x 20 alone
  // gives 20 and 21.
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (argb[4 * (y * width + x) + 3] > 128)
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
  return box;
}

TEST(PaginatedSurface, FallbackImagesAtAnotherResolutionKeepTheTextsSize) {
  const std::vector<int> expected = ink_box(on_image(box_text), 100, 50);
  for (double resolution : {144.0, 300.0}) {
    std::vector<int> box = ink_box(
        through_document(box_text, false, CANVAS_INT_STATUS_UNSUPPORTED, CANVAS_INT_STATUS_UNSUPPORTED,
                         CANVAS_INT_STATUS_UNSUPPORTED, resolution),
        100, 50);
    // Scaling the image back to the page blends edge pixels, so each edge may move by one.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(box[i], expected[i], 1) << resolution << " edge " << i;
  }
}

TEST(PaginatedSurface, ADocumentAsASourceGivesItsCurrentPage) {
  for (const auto &scene : scenes) {
    document doc;
    scene.draw(doc.cr);
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 100, 50);
    canvas_context_t *cr = canvas_create(image);
    canvas_set_source_surface(cr, doc.surface, 0, 0);
    canvas_paint(cr);
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS) << scene.name;
    canvas_destroy(cr);
    EXPECT_EQ(pixels_of(image), on_image(scene.draw)) << scene.name;
    canvas_surface_destroy(image);
    // Nothing was written by looking.
    EXPECT_EQ(lines_starting(doc.log, "show_page").size(), 0u) << scene.name;
  }
}

TEST(PaginatedSurface, FallbackImagesDrawAFontFileAsTheImageSurfaceDoes) {
  // Static so that the captureless lambdas below can use it, and assigned separately so that a
  // repeated run gets a new face instead of one already destroyed.
  static canvas_font_face_t *face;
  face = canvas_test::dejavu_sans_create();
  if (face == nullptr) GTEST_SKIP() << "fonts-dejavu-core is not unpacked";
  const struct {
    const char *name;
    scene_t draw;
  } rows[] = {
      {"text",
       [](canvas_context_t *cr) {
         canvas_set_font_face(cr, face);
         canvas_set_font_size(cr, 17);
         canvas_move_to(cr, 3, 30);
         canvas_show_text(cr, "Quartz glyphs");
       }},
      // So large that no glyph mask would fit an image.
      {"one huge glyph",
       [](canvas_context_t *cr) {
         canvas_set_font_face(cr, face);
         canvas_set_font_size(cr, 30000);
         canvas_glyph_t glyph = {36, -1000, 200};
         canvas_show_glyphs(cr, &glyph, 1);
       }},
  };
  // Only the last status refuses, and it covers glyphs, so the text becomes an image both by page
  // and by box.
  for (const auto &row : rows)
    for (bool fine_grained : {false, true})
      EXPECT_EQ(through_document(row.draw, fine_grained, CANVAS_STATUS_SUCCESS, CANVAS_STATUS_SUCCESS,
                                 CANVAS_INT_STATUS_UNSUPPORTED, 72),
                on_image(row.draw))
          << row.name;
  canvas_font_face_destroy(face);
}

// ---- allocation failure ----

canvas_status_t whole_document() {
  journal_surface_t *target = canvas_test::journal_surface_create(nullptr, 100, 50);
  if (target == nullptr) return CANVAS_STATUS_NO_MEMORY;
  target->fine_grained = true;
  target->answers[canvas_test::JOURNAL_STROKE] = CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_status_t status = canvas_surface_status(&target->base);
  canvas_surface_t *surface = _canvas_paginated_surface_create(&target->base, CANVAS_CONTENT_COLOR_ALPHA, 100, 50,
                                                               &canvas_test::journal_paginated_backend);
  // The document holds its own reference, so the target is let go here and no later path has to
  // release it.
  canvas_surface_destroy(&target->base);
  canvas_surface_set_fallback_resolution(surface, 72, 72);
  // No call is checked on the way from here: drawing goes on after a failure and the status is
  // collected at the end.
  canvas_context_t *cr = canvas_create(surface);
  everything(cr);
  show_page(cr);
  // A second page, never shown explicitly, puts the page written by finish under failure as well.
  canvas_rectangle(cr, 0, 0, 50, 50);
  canvas_clip(cr);
  dashed_stroke(cr);
  // The earliest failure is kept. The context is asked before it is destroyed, the surface only
  // after finish has written the last page.
  if (status == CANVAS_STATUS_SUCCESS) status = canvas_status(cr);
  canvas_destroy(cr);
  canvas_surface_finish(surface);
  if (status == CANVAS_STATUS_SUCCESS) status = canvas_surface_status(surface);
  canvas_surface_destroy(surface);
  return status;
}

TEST(PaginatedSurface, AllocationFailureAnywhereIsNoMemory) {
  const uint64_t before = alloc_hook::allocations();
  ASSERT_EQ(whole_document(), CANVAS_STATUS_SUCCESS);
  const uint64_t total = alloc_hook::allocations() - before;
  for (uint64_t n = 1; n <= total; n++) {
    canvas_status_t status = alloc_hook::failing_at(n, whole_document);
    // Success is allowed too: a run may allocate less than the counted one, or manage without the
    // allocation that failed.
    EXPECT_TRUE(status == CANVAS_STATUS_NO_MEMORY || status == CANVAS_STATUS_SUCCESS) << "allocation " << n;
  }
}

}  // namespace
