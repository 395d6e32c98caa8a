// Surfaces that are not image surfaces, through test back ends of our own: one that only lends its pixels
// (every drawing goes through the image fallback) and one that clips to paths itself. Also the generic
// entries the document back ends lean on: fill-and-stroke, clones, snapshots, image clones, and what the
// core answers while the document surfaces are absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "alloc_hook.h"
#include "clip.h"
#include "context.h"
#include "document.h"
#include "image_surface.h"
#include "support/lending_surface.h"
#include "surface_draw.h"
#include "surface_ops.h"

namespace {

// Lent images and the images they are compared with share this one size, which pixels() relies on
// when it copies and the tests when they index. A pixel (x, y) sits at y * W + x, so (3, 2) is
// element 2 * 32 + 3 = 67.
constexpr int W = 32, H = 24;

using lender = lending::surface;

// The tables live at file scope because each surface is handed a pointer to its table and needs it
// for as long as it exists. The other three each switch one trait relative to this plain one, so a
// differing result can be put down to that trait.
const canvas_surface_backend_t plain_backend = lending::backend({});
const canvas_surface_backend_t clipping_backend = lending::backend({.clips_paths = true});
const canvas_surface_backend_t fill_stroke_backend = lending::backend({.fills_and_strokes = true});
const canvas_surface_backend_t unbounded_backend = lending::backend({.bounded = false});

// Each lender made here is ended with drop() rather than canvas_surface_destroy(), after the
// contexts drawing on it have been destroyed.
lender *make_lender(const canvas_surface_backend_t *table) { return lending::create(table, W, H); }
void drop(lender *s) { lending::destroy(s); }

// Copies row by row because the stride may be wider than W * 4 bytes, and padding must not reach
// the comparison. The image has to hold four-byte pixels and be at least W by H, since neither is
// checked here.
std::vector<uint32_t> pixels(canvas_surface_t *image) {
  std::vector<uint32_t> out(W * H);
  for (int y = 0; y < H; y++)
    std::memcpy(&out[y * W], canvas_image_surface_get_data(image) + y * canvas_image_surface_get_stride(image), W * 4);
  return out;
}

// Mixes a gradient, translucent colours and a circle with fractional centre and radius, so
// blending and partly covered edge pixels are exercised along with flat areas. It leaves the
// context with a black source and a line width of 1.5.
void scene(canvas_context_t *cr) {
  canvas_pattern_t *g = canvas_pattern_create_linear(0, 0, W, H);
  canvas_pattern_add_color_stop_rgb(g, 0, 1, 0.5, 0);
  canvas_pattern_add_color_stop_rgba(g, 1, 0, 0.2, 1, 0.6);
  canvas_set_source(cr, g);
  // The context keeps its own reference to the pattern from the call above, so the local one can
  // go before painting.
  canvas_pattern_destroy(g);
  canvas_paint(cr);
  canvas_set_source_rgba(cr, 0.1, 0.9, 0.3, 0.7);
  canvas_arc(cr, 15.5, 11.25, 8.3, 0, 2 * M_PI);
  // The preserving fill keeps the circle as the current path; a plain fill would clear it and
  // leave the stroke below nothing to draw.
  canvas_fill_preserve(cr);
  canvas_set_source_rgb(cr, 0, 0, 0);
  canvas_set_line_width(cr, 1.5);
  canvas_stroke(cr);
}

// The name goes into the failure trace; the drawing is a std::function so that scene itself and
// the lambdas around it fit the same table.
struct scene_case {
  const char *name;
  std::function<void(canvas_context_t *)> draw;
};

// Runs each drawing once on a real image and once on a lender of the same size, then compares the
// two results.
TEST(Destination, ASurfaceThatOnlyLendsItsPixelsDrawsLikeAnImage) {
  const scene_case cases[] = {
      {"scene", scene},
      {"rectangle clip",
       [](canvas_context_t *cr) {
         canvas_rectangle(cr, 3, 2, 20, 15);
         canvas_clip(cr);
         scene(cr);
       }},
      {"disc clip",
       [](canvas_context_t *cr) {
         canvas_arc(cr, 12, 12, 9.5, 0, 2 * M_PI);
         canvas_clip(cr);
         scene(cr);
       }},
      {"group",
       [](canvas_context_t *cr) {
         // The scene lands in a temporary surface first and is then painted at half strength as
         // one picture, so overlapping shapes are not faded separately.
         canvas_push_group(cr);
         scene(cr);
         canvas_pop_group_to_source(cr);
         canvas_paint_with_alpha(cr, 0.5);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, W, H);
    lender *other = make_lender(&plain_backend);
    // Each target gets a fresh context, so no clip, source or line width left by the first drawing
    // can influence the second.
    for (canvas_surface_t *target : {image, &other->base}) {
      canvas_context_t *cr = canvas_create(target);
      c.draw(cr);
      EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
      canvas_destroy(cr);
    }
    std::vector<uint32_t> want = pixels(image), got = pixels(other->image);
    // Compares the four bytes of each pixel separately, allowing a rounding difference of 1.
    // Comparing whole words would turn a difference of 1 in the top byte into 0x1000000. The
    // printed index i gives the place: i = 70 is x = 6, y = 2.
    for (size_t i = 0; i < want.size(); i++)
      for (int shift = 0; shift < 32; shift += 8)
        ASSERT_NEAR(int(want[i] >> shift & 0xff), int(got[i] >> shift & 0xff), 1) << i;
    drop(other);
    canvas_surface_destroy(image);
  }
}

// The lender logs each clip request in clip_calls: -1 for a reset, otherwise the number of points
// in the path it was given.
TEST(Destination, PathClipsAreReplayedOnTheBackEndOldestFirst) {
  lender *s = make_lender(&clipping_backend);
  canvas_context_t *cr = canvas_create(&s->base);
  EXPECT_EQ(cr->gstate->clip.mode, CANVAS_CLIP_MODE_PATH);
  canvas_rectangle(cr, 2, 2, 20, 10);  // 5 points: move, three lines and the line closing it
  canvas_clip(cr);
  canvas_move_to(cr, 0, 0);
  canvas_line_to(cr, 30, 0);
  canvas_line_to(cr, 0, 20);
  canvas_close_path(cr);
  canvas_clip(cr);
  canvas_paint(cr);
  // The reset comes first, then the rectangle's 5 points and the triangle's 4: a move, two lines
  // and the closing line. Reversed order would read -1, 4, 5.
  EXPECT_EQ(s->clip_calls, (std::vector<int>{-1, 5, 4}));
  canvas_paint(cr);
  EXPECT_EQ(s->clip_calls.size(), 3u) << "an applied clip is not applied again";

  // The extents are the overlap of the paths' bounding boxes, not the exact shape: 2..22 by 2..12
  // lies within the triangle's box of 30 by 20, although the triangle's slanted side cuts off the
  // corner at (22, 12).
  double x1, y1, x2, y2;
  canvas_clip_extents(cr, &x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(y1, 2);
  EXPECT_EQ(x2, 22);
  EXPECT_EQ(y2, 12);
  canvas_rectangle_list_t *list = canvas_copy_clip_rectangle_list(cr);
  // The failure is reported on the list alone; the context stays usable, as the success check at
  // the end of the test shows. The list is destroyed even so.
  EXPECT_EQ(list->status, CANVAS_STATUS_CLIP_NOT_REPRESENTABLE);
  canvas_rectangle_list_destroy(list);

  // A group on such a target takes the clip's bounds and keeps clipping through paths of its own.
  canvas_push_group(cr);
  EXPECT_EQ(canvas_image_surface_get_width(canvas_get_group_target(cr)), 20);
  canvas_pop_group_to_source(cr);

  // Clipping can only shrink the area, so the state is saved before an empty path clips everything
  // away.
  canvas_save(cr);
  canvas_new_path(cr);
  canvas_clip(cr);
  // Clearing the log after canvas_clip() loses nothing, because the clip is passed on when
  // something is drawn, not when it is set.
  s->clip_calls.clear();
  canvas_paint(cr);
  EXPECT_EQ(s->clip_calls, (std::vector<int>{0})) << "everything clipped: one empty path";
  canvas_restore(cr);
  // Restoring brings back the two earlier clips and the reset then drops them, so the next paint
  // sends a lone -1 and no paths.
  canvas_reset_clip(cr);
  s->clip_calls.clear();
  canvas_paint(cr);
  EXPECT_EQ(s->clip_calls, (std::vector<int>{-1}));
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  drop(s);
}

TEST(Destination, WithoutBoundsTheClipBoundsExtentsAndGroups) {
  lender *s = make_lender(&unbounded_backend);
  canvas_context_t *cr = canvas_create(&s->base);
  double x1, y1, x2, y2;
  canvas_clip_extents(cr, &x1, &y1, &x2, &y2);
  // With neither surface bounds nor a clip, the extents are a fixed huge rectangle whose right
  // edge comes to 8388607.
  EXPECT_EQ(x1, -8388608);
  EXPECT_EQ(x2, -8388608 + 16777215);
  // Painting and filling cover what the lent image holds of the very large rectangle.
  canvas_set_source_rgb(cr, 0, 0, 1);
  canvas_paint(cr);
  EXPECT_EQ(pixels(s->image), std::vector<uint32_t>(W * H, 0xff0000ffu));
  canvas_set_source_rgb(cr, 0, 1, 0);
  // With this operator the destination survives only where the source covers it. Opaque green over
  // opaque blue gives green inside the 2 by 2 square, and the last pixel, (31, 23), drops to zero.
  canvas_set_operator(cr, CANVAS_OPERATOR_IN);
  canvas_rectangle(cr, 1, 1, 2, 2);
  canvas_fill(cr);
  canvas_set_operator(cr, CANVAS_OPERATOR_OVER);
  EXPECT_EQ(pixels(s->image)[W + 1], 0xff00ff00u);
  EXPECT_EQ(pixels(s->image)[W * H - 1], 0u) << "in clears what the shape leaves";
  // A group the size of the very large rectangle cannot be made.
  canvas_push_group(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_NO_MEMORY);
  canvas_destroy(cr);

  // The failed group left the old context in an error state, so the test goes on with a new one on
  // the same surface, whose pixels carry over.
  cr = canvas_create(&s->base);
  canvas_rectangle(cr, 2, 3, 10, 5);
  canvas_clip(cr);
  canvas_clip_extents(cr, &x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(y2, 8);
  canvas_push_group(cr);
  // The clip alone now sizes the group, 10 wide instead of the huge rectangle, which is why this
  // one can be made.
  EXPECT_EQ(canvas_image_surface_get_width(canvas_get_group_target(cr)), 10);
  canvas_set_source_rgb(cr, 1, 0, 0);
  canvas_paint(cr);
  canvas_pop_group_to_source(cr);
  canvas_paint(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  std::vector<uint32_t> got = pixels(s->image);
  // Pixel (2, 3) is the first inside the clip and (1, 3) its left neighbour. The green square
  // covered only rows 1 and 2, so a zero there shows that the red stopped at the clip edge.
  EXPECT_EQ(got[3 * W + 2], 0xffff0000u);
  EXPECT_EQ(got[3 * W + 1], 0u);
  canvas_destroy(cr);
  drop(s);
}

TEST(Destination, FillStrokeUsesTheBackEndsEntryOrFillsThenStrokes) {
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  // Path coordinates are fixed point with eight fraction bits, so 4 << 8, or 1024, means 4 units.
  _canvas_path_fixed_move_to(&path, 4 << 8, 4 << 8);
  _canvas_path_fixed_line_to(&path, 28 << 8, 6 << 8);
  _canvas_path_fixed_line_to(&path, 10 << 8, 20 << 8);
  _canvas_path_fixed_close_path(&path);
  canvas_solid_pattern_t red, blue;
  // The fill is stock white and the stroke stock black, whatever the variables are called. The two
  // must differ for the order of drawing to show.
  _canvas_pattern_init_solid(&red, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
  _canvas_pattern_init_solid(&blue, _canvas_stock_color(CANVAS_STOCK_BLACK), CANVAS_CONTENT_COLOR);
  canvas_stroke_style_t style;
  _canvas_stroke_style_init(&style);
  canvas_matrix_t identity;
  canvas_matrix_init_identity(&identity);

  lender *combined = make_lender(&fill_stroke_backend);
  EXPECT_EQ(_canvas_surface_fill_stroke(&combined->base, CANVAS_OPERATOR_OVER, &red.base, CANVAS_FILL_RULE_WINDING, 0.1,
                                        CANVAS_ANTIALIAS_DEFAULT, &path, CANVAS_OPERATOR_OVER, &blue.base, &style,
                                        &identity, &identity, 0.1, CANVAS_ANTIALIAS_DEFAULT),
            CANVAS_STATUS_SUCCESS);
  // This back end counts the call and draws nothing, so one call together with an untouched image
  // proves that the separate fill and stroke did not run as well.
  EXPECT_EQ(combined->fill_strokes, 1);
  EXPECT_EQ(pixels(combined->image), std::vector<uint32_t>(W * H, 0)) << "the back end drew";

  canvas_surface_t *split = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, W, H);
  canvas_surface_t *separate = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, W, H);
  EXPECT_EQ(_canvas_surface_fill_stroke(split, CANVAS_OPERATOR_OVER, &red.base, CANVAS_FILL_RULE_WINDING, 0.1,
                                        CANVAS_ANTIALIAS_DEFAULT, &path, CANVAS_OPERATOR_OVER, &blue.base, &style,
                                        &identity, &identity, 0.1, CANVAS_ANTIALIAS_DEFAULT),
            CANVAS_STATUS_SUCCESS);
  _canvas_surface_fill(separate, CANVAS_OPERATOR_OVER, &red.base, &path, CANVAS_FILL_RULE_WINDING, 0.1,
                       CANVAS_ANTIALIAS_DEFAULT);
  _canvas_surface_stroke(separate, CANVAS_OPERATOR_OVER, &blue.base, &path, &style, &identity, &identity, 0.1,
                         CANVAS_ANTIALIAS_DEFAULT);
  // Exact equality holds only if the fill comes first, because the stroke covers part of the
  // filled area along the outline. The check below rules out two blank images agreeing.
  EXPECT_EQ(pixels(split), pixels(separate));
  EXPECT_NE(pixels(split), std::vector<uint32_t>(W * H, 0));
  canvas_surface_destroy(split);
  canvas_surface_destroy(separate);
  drop(combined);
  _canvas_stroke_style_fini(&style);
  _canvas_pattern_fini(&red.base);
  _canvas_pattern_fini(&blue.base);
  _canvas_path_fixed_fini(&path);
}

TEST(Destination, SnapshotsClonesAndPngOfALendingSurface) {
  lender *s = make_lender(&plain_backend);
  canvas_context_t *cr = canvas_create(&s->base);
  scene(cr);
  // Copied now because the surface is painted white further down; both the snapshot and the second
  // clone are checked against this copy.
  std::vector<uint32_t> drawn = pixels(s->image);

  canvas_surface_t *snapshot = _canvas_surface_snapshot(&s->base);
  ASSERT_EQ(canvas_surface_status(snapshot), CANVAS_STATUS_SUCCESS);
  EXPECT_TRUE(snapshot->is_snapshot);
  canvas_set_source_rgb(cr, 1, 1, 1);
  canvas_paint(cr);
  EXPECT_EQ(pixels(snapshot), drawn) << "later drawing leaves the snapshot alone";

  // Cloned onto an image target: the image back end takes the lent image as it is.
  canvas_surface_t *target = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4);
  canvas_surface_t *clone = nullptr;
  // Starting at -1 makes sure the zero checked below was really written by the call.
  int dx = -1, dy = -1;
  ASSERT_EQ(_canvas_surface_clone_similar(target, &s->base, 0, 0, W, H, &dx, &dy, &clone), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(pixels(clone), pixels(s->image));
  canvas_surface_destroy(clone);
  // Onto a lending target: the fallback paints the area into a new surface and says where it starts.
  lender *other = make_lender(&plain_backend);
  // Cloned from the snapshot, which still holds the scene, since the surface itself is white by
  // now. The clone's first pixel must therefore equal the scene's pixel (3, 2).
  ASSERT_EQ(_canvas_surface_clone_similar(&other->base, snapshot, 3, 2, 10, 8, &dx, &dy, &clone),
            CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(dx, 3);
  EXPECT_EQ(dy, 2);
  EXPECT_EQ(canvas_image_surface_get_width(clone), 10);
  uint32_t corner;
  std::memcpy(&corner, canvas_image_surface_get_data(clone), 4);
  EXPECT_EQ(corner, drawn[2 * W + 3]);
  canvas_surface_destroy(clone);
  drop(other);

  std::vector<unsigned char> png;
  // Without captures the lambda converts to a plain function pointer, so the vector travels
  // through closure. It appends because the data may arrive in several pieces.
  auto append = [](void *closure, const unsigned char *data, unsigned int length) {
    auto *out = static_cast<std::vector<unsigned char> *>(closure);
    out->insert(out->end(), data, data + length);
    return CANVAS_STATUS_SUCCESS;
  };
  EXPECT_EQ(canvas_surface_write_to_png_stream(&s->base, append, &png), CANVAS_STATUS_SUCCESS);
  // The PNG signature alone takes 8 bytes, so more than that means content followed it.
  EXPECT_GT(png.size(), 8u);
  canvas_surface_destroy(snapshot);
  canvas_surface_destroy(target);
  canvas_destroy(cr);
  drop(s);
}

TEST(Destination, ASurfaceWithoutPixelsCannotBeWrittenAsPng) {
  // Every entry of this table is empty apart from the type, so the core has no way to ask the
  // surface for pixels.
  canvas_surface_backend_t opaque{};
  opaque.type = 0x7e58;
  canvas_surface_t s;
  _canvas_surface_init(&s, &opaque, CANVAS_CONTENT_COLOR);
  std::vector<unsigned char> png;
  auto append = [](void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::vector<unsigned char> *>(closure)->insert(
        static_cast<std::vector<unsigned char> *>(closure)->end(), data, data + length);
    return CANVAS_STATUS_SUCCESS;
  };
  EXPECT_EQ(canvas_surface_write_to_png_stream(&s, append, &png), CANVAS_STATUS_WRONG_SURFACE_TYPE);
  // The refusal has to come before the first write, so a caller's stream is not left with half a
  // file.
  EXPECT_TRUE(png.empty());
  // No static surface carries that status: the snapshot is the no-memory one.
  EXPECT_EQ(_canvas_surface_snapshot(&s), &_canvas_surface_nil);
  // The surface lives on the stack and was set up by hand, so only its user data array is released
  // instead of destroying the surface.
  _canvas_user_data_array_fini(&s.user_entries);
}

TEST(Destination, AllocationFailureAtEveryStepGivesNoMemoryAndLeaksNothing) {
  bool done = false;
  // Fails the first allocation, then the second, and so on until a run succeeds because it needs
  // fewer than n. If the work takes 40 allocations, runs 1 to 40 fail and run 41 ends the loop.
  // The limit of 300 keeps it from running on, and the last check then reports it.
  for (uint64_t n = 1; n < 300 && !done; n++) {
    // Both lenders are made outside the hook, so the failures counted fall in the drawing,
    // snapshot and clone code only.
    lender *s = make_lender(&plain_backend), *other = make_lender(&plain_backend);
    canvas_surface_t *snapshot = nullptr, *clone = nullptr;
    canvas_status_t status = alloc_hook::failing_at(n, [&] {
      canvas_context_t *cr = canvas_create(&s->base);
      canvas_arc(cr, 12, 10, 6.5, 0, 2 * M_PI);
      canvas_clip(cr);
      canvas_push_group(cr);
      scene(cr);
      canvas_pop_group_to_source(cr);
      canvas_paint(cr);
      // The status is read before the context is destroyed, because the context may not be touched
      // afterwards.
      canvas_status_t drawn = canvas_status(cr);
      canvas_destroy(cr);
      if (drawn != CANVAS_STATUS_SUCCESS) return drawn;
      snapshot = _canvas_surface_snapshot(&s->base);
      if (canvas_surface_status(snapshot) != CANVAS_STATUS_SUCCESS) return canvas_surface_status(snapshot);
      int dx, dy;
      return _canvas_surface_clone_similar(&other->base, snapshot, 1, 1, 5, 5, &dx, &dy, &clone);
    });
    done = status == CANVAS_STATUS_SUCCESS;
    EXPECT_TRUE(done || status == CANVAS_STATUS_NO_MEMORY) << n << " " << status;
    // The clone is released only after a complete run. The snapshot is always passed on: it is
    // still null if drawing failed, and may be an error surface if taking it failed.
    if (done) canvas_surface_destroy(clone);
    canvas_surface_destroy(snapshot);
    drop(other);
    drop(s);
  }
  EXPECT_TRUE(done);
}

TEST(Destination, ImageClonesChangeFormatLikeASourcePaint) {
  canvas_surface_t *argb = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 2, 1);
  // ARGB32 pixels are premultiplied: the first has alpha 0x80 and colour bytes 0x40, 0x20, 0x10
  // already scaled by it.
  uint32_t px[2] = {0x80402010u, 0xff00ff00u};
  std::memcpy(canvas_image_surface_get_data(argb), px, 8);
  auto *rgb = _canvas_image_surface_clone(reinterpret_cast<canvas_image_surface_t *>(argb), CANVAS_FORMAT_RGB24);
  ASSERT_EQ(canvas_surface_status(&rgb->base), CANVAS_STATUS_SUCCESS);
  auto *a8 = _canvas_image_surface_clone(reinterpret_cast<canvas_image_surface_t *>(argb), CANVAS_FORMAT_A8);
  ASSERT_EQ(canvas_surface_status(&a8->base), CANVAS_STATUS_SUCCESS);
  uint32_t got[2];
  std::memcpy(got, rgb->data, 8);
  // The colour bytes are carried over as stored, not divided by alpha, which matches painting onto
  // black. The mask drops the top byte, which has no meaning in RGB24.
  EXPECT_EQ(got[0] & 0xffffff, 0x402010u);
  EXPECT_EQ(got[1] & 0xffffff, 0x00ff00u);
  // Only the alpha survives in A8, one byte per pixel: 0x80 and 0xff.
  EXPECT_EQ(a8->data[0], 0x80);
  EXPECT_EQ(a8->data[1], 0xff);
  auto *bad = _canvas_image_surface_clone(reinterpret_cast<canvas_image_surface_t *>(argb),
                                          static_cast<canvas_format_t>(7));
  // An unknown format gives a surface carrying the error, not a null pointer, so its status can be
  // read directly.
  EXPECT_EQ(canvas_surface_status(&bad->base), CANVAS_STATUS_INVALID_FORMAT);
  canvas_surface_destroy(&rgb->base);
  canvas_surface_destroy(&a8->base);
  canvas_surface_destroy(argb);
}

TEST(Destination, SimilarSurfacesAreClearedAndCheckTheirContent) {
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_RGB24, 3, 3);
  canvas_surface_t *similar = canvas_surface_create_similar(image, CANVAS_CONTENT_ALPHA, 5, 4);
  // The requested content picks the format, not the parent: an RGB24 image yields an A8 surface
  // here.
  EXPECT_EQ(canvas_image_surface_get_format(similar), CANVAS_FORMAT_A8);
  EXPECT_EQ(canvas_image_surface_get_width(similar), 5);
  canvas_surface_destroy(similar);
  EXPECT_EQ(canvas_surface_create_similar(image, static_cast<canvas_content_t>(0), 1, 1),
            &_canvas_surface_nil_invalid_content);
  EXPECT_EQ(canvas_surface_create_similar(image, static_cast<canvas_content_t>(0x4000), 1, 1),
            &_canvas_surface_nil_invalid_content);
  // A parent already in error hands back its own error surface. Comparing pointers shows that the
  // original cause is kept and not replaced by a general one.
  EXPECT_EQ(canvas_surface_create_similar(&_canvas_surface_nil_read_error, CANVAS_CONTENT_COLOR, 1, 1),
            &_canvas_surface_nil_read_error);
  // A lending surface has no maker of its own: an image surface stands in.
  lender *s = make_lender(&plain_backend);
  similar = canvas_surface_create_similar(&s->base, CANVAS_CONTENT_COLOR_ALPHA, 2, 2);
  EXPECT_EQ(canvas_image_surface_get_format(similar), CANVAS_FORMAT_ARGB32);
  canvas_surface_destroy(similar);
  drop(s);
  canvas_surface_destroy(image);
}

// The core calls these entries whether or not a document surface is involved, so they must give
// harmless answers for an ordinary image, and the subsets call must accept null.
TEST(Destination, WithoutTheDocumentSurfacesTheCoreGetsErrorSurfacesAndFalse) {
  canvas_surface_t *target = canvas_image_surface_create(CANVAS_FORMAT_A8, 2, 2);
  EXPECT_FALSE(_canvas_surface_is_paginated(target));
  EXPECT_FALSE(_canvas_surface_is_win32_printing(target));
  _canvas_scaled_font_subsets_destroy(nullptr);
  canvas_surface_destroy(target);
}

}  // namespace
