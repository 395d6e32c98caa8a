/*
 * Checks a surface that records drawing commands and plays them back onto another surface. Scene
 * functions are drawn once directly and once into a recording, and the replayed pixels must be
 * identical. Where order, pairing or clipping matters, the replay goes to a journal surface
 * instead, which logs the calls it receives as lines of text. recording_of and image_with run a
 * scene in a short-lived context and return a surface that the caller must destroy. The remaining
 * tests cover snapshots, text, extents and latched errors, and the last one repeats the scenes
 * with an allocation failing at successive points.
 */
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "canvas.h"
#include "font.h"
#include "image_surface.h"
#include "meta_surface.h"
#include "support/journal_surface.h"
#include "surface_ops.h"

namespace {

using canvas_test::journal_surface_t;

// Shared by images, recordings and journals, so a replay meets the same bounds as the direct
// drawing.
constexpr int size = 64;

// A plain function pointer, so lambdas can serve as scenes as long as they capture nothing.
typedef void (*scene_t)(canvas_context_t *cr);

void filled_rectangle(canvas_context_t *cr) {
  canvas_set_source_rgb(cr, 0.8, 0.1, 0.2);
  // The fractional origin leaves partly covered edge pixels, which would give away a replay that
  // rounds coordinates.
  canvas_rectangle(cr, 5.5, 7.25, 40, 30);
  canvas_fill(cr);
}

void stroked_curve(canvas_context_t *cr) {
  canvas_set_source_rgba(cr, 0.1, 0.3, 0.9, 0.7);
  canvas_set_line_width(cr, 3.5);
  double dashes[] = {4, 2};
  // Dashes of 4 with gaps of 2, started 1 unit in, so the first dash is 3 long. The replay must
  // keep the offset as well as the lengths.
  canvas_set_dash(cr, dashes, 2, 1);
  canvas_move_to(cr, 4, 60);
  canvas_curve_to(cr, 10, 0, 50, 70, 60, 5);
  canvas_stroke(cr);
}

void clipped_gradient(canvas_context_t *cr) {
  // A full circle of radius 20, used as a clip and not drawn. The paint afterwards has no shape of
  // its own, so a clip lost in recording would colour the whole surface.
  canvas_arc(cr, 32, 32, 20, 0, 6.283185307179586);
  canvas_clip(cr);
  canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, 64, 64);
  canvas_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1);
  canvas_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 0.5);
  canvas_set_source(cr, gradient);
  canvas_paint(cr);
  // The scene drops its reference here, long before a recording is replayed, so the recorded
  // command has to keep what it needs of the pattern.
  canvas_pattern_destroy(gradient);
}

void masked_paint(canvas_context_t *cr) {
  // Opaque inside radius 2 and fading to nothing at radius 30; only the mask's alpha matters, not
  // its black colour.
  canvas_pattern_t *mask = canvas_pattern_create_radial(32, 32, 2, 32, 32, 30);
  canvas_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 1);
  canvas_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 0);
  canvas_set_source_rgb(cr, 0.2, 0.7, 0.3);
  canvas_mask(cr, mask);
  canvas_pattern_destroy(mask);
}

void fill_then_stroke(canvas_context_t *cr) {
  canvas_rectangle(cr, 10, 10, 30, 20);
  canvas_set_source_rgb(cr, 1, 1, 0);
  // Preserving the path makes the stroke use exactly the path of the fill, which is what allows a
  // replay to join the two.
  canvas_fill_preserve(cr);
  canvas_set_source_rgb(cr, 0, 0, 0);
  canvas_set_line_width(cr, 2);
  canvas_stroke(cr);
}

void clear_then_draw(canvas_context_t *cr) {
  filled_rectangle(cr);
  // The clear has no clip and wipes the whole surface, so nothing drawn before it can show. The
  // operator is set back afterwards, or the last rectangle would clear too.
  canvas_set_operator(cr, CANVAS_OPERATOR_CLEAR);
  canvas_paint(cr);
  canvas_set_operator(cr, CANVAS_OPERATOR_OVER);
  canvas_set_source_rgb(cr, 0, 0, 1);
  canvas_rectangle(cr, 20, 20, 10, 10);
  canvas_fill(cr);
}

void clip_reset_between(canvas_context_t *cr) {
  canvas_rectangle(cr, 0, 0, 20, 20);
  canvas_clip(cr);
  canvas_set_source_rgb(cr, 1, 0, 0);
  canvas_paint(cr);
  // The second rectangle reaches to 50, beyond the 20 by 20 clip, so a replay that kept the old
  // clip would cut it off.
  canvas_reset_clip(cr);
  canvas_set_source_rgba(cr, 0, 1, 0, 0.5);
  canvas_rectangle(cr, 10, 10, 40, 40);
  canvas_fill(cr);
}

// Used by the pixel comparison, where each scene gets a fresh context, and by
// record_and_replay_everything, where they share one.
const struct {
  const char *name;
  scene_t draw;
} scenes[] = {
    {"filled rectangle", filled_rectangle},     {"stroked curve", stroked_curve},
    {"clipped gradient", clipped_gradient},     {"masked paint", masked_paint},
    {"fill then stroke", fill_then_stroke},     {"clear then draw", clear_then_draw},
    {"clip reset between", clip_reset_between},
};

// With a null scene this returns an untouched image, which the tests use as a replay target.
canvas_surface_t *image_with(scene_t draw) {
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, size, size);
  if (draw != nullptr) {
    canvas_context_t *cr = canvas_create(image);
    draw(cr);
    // Drawing errors collect in the context, so the status has to be read before the context is
    // destroyed.
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
    canvas_destroy(cr);
  }
  return image;
}

// A width and height of -1 make a recording without bounds; the extents tests below rely on that.
canvas_surface_t *recording_of(scene_t draw, int width = size, int height = size) {
  canvas_surface_t *meta = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, width, height);
  canvas_context_t *cr = canvas_create(meta);
  draw(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  return meta;
}

std::vector<unsigned char> pixels(canvas_surface_t *image) {
  // Pending drawing has to reach the memory before the bytes are read.
  canvas_surface_flush(image);
  const unsigned char *data = canvas_image_surface_get_data(image);
  // Copies stride times height bytes. At 64 ARGB32 pixels a row is 256 bytes, so 16384 bytes are
  // compared.
  return {data, data + canvas_image_surface_get_stride(image) * canvas_image_surface_get_height(image)};
}

// Compares three routes to the same picture: direct drawing, a replay, and the recording used as a
// source pattern.
TEST(MetaSurface, ReplayDrawsWhatDrawingDirectlyDraws) {
  for (const auto &scene : scenes) {
    canvas_surface_t *direct = image_with(scene.draw);
    canvas_surface_t *meta = recording_of(scene.draw);
    canvas_surface_t *replayed = image_with(nullptr);
    EXPECT_EQ(_canvas_meta_surface_replay(meta, replayed), CANVAS_STATUS_SUCCESS) << scene.name;
    EXPECT_EQ(pixels(replayed), pixels(direct)) << scene.name;
    // The recording as a pattern source gives the same pixels through its own image.
    canvas_surface_t *painted = image_with(nullptr);
    canvas_context_t *cr = canvas_create(painted);
    canvas_set_source_surface(cr, meta, 0, 0);
    canvas_paint(cr);
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS) << scene.name;
    canvas_destroy(cr);
    EXPECT_EQ(pixels(painted), pixels(direct)) << scene.name;
    for (canvas_surface_t *s : {direct, meta, replayed, painted}) canvas_surface_destroy(s);
  }
}

TEST(MetaSurface, UnclippedClearStartsTheReplayAfterIt) {
  std::vector<std::string> log;
  journal_surface_t *journal = canvas_test::journal_surface_create(&log, size, size);
  canvas_surface_t *meta = recording_of(clear_then_draw);
  EXPECT_EQ(_canvas_meta_surface_replay(meta, &journal->base), CANVAS_STATUS_SUCCESS);
  // The first rectangle and the clear itself are both gone. Log lines give corners, not sizes: the
  // 10 by 10 rectangle at 20,20 ends at 30,30.
  EXPECT_EQ(log, (std::vector<std::string>{"native fill 20,20,30,30"}));
  canvas_surface_destroy(meta);

  // Under a clip, the clear is replayed like any paint.
  log.clear();
  // This clear reaches only the 10 by 10 corner, so most of the earlier rectangle stays visible
  // and its fill must be replayed as well.
  meta = recording_of([](canvas_context_t *cr) {
    filled_rectangle(cr);
    canvas_rectangle(cr, 0, 0, 10, 10);
    canvas_clip(cr);
    canvas_set_operator(cr, CANVAS_OPERATOR_CLEAR);
    canvas_paint(cr);
  });
  EXPECT_EQ(_canvas_meta_surface_replay(meta, &journal->base), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(canvas_test::lines_starting(log, "native paint").size(), 1u);
  EXPECT_EQ(canvas_test::lines_starting(log, "native fill").size(), 1u);
  canvas_surface_destroy(meta);
  canvas_surface_destroy(&journal->base);
}

// A target may take a fill and the stroke after it as one call. That is right only when both use
// the same path and nothing is drawn in between; the rows try one case that qualifies and two that
// do not.
TEST(MetaSurface, FillAndStrokeOfOnePathPairOnlyWhenAdjacentAndDrawing) {
  struct row {
    const char *name;
    scene_t draw;
    std::vector<std::string> expected;
  } rows[] = {
      {"same path", fill_then_stroke, {"native fill_stroke 10,10,40,30"}},
      {"other path",
       [](canvas_context_t *cr) {
         canvas_rectangle(cr, 10, 10, 30, 20);
         canvas_fill(cr);
         // One unit taller than the filled rectangle, which is enough to make it another path, so
         // two calls are expected.
         canvas_rectangle(cr, 10, 10, 30, 21);
         canvas_stroke(cr);
       },
       {"native fill 10,10,40,30", "native stroke 10,10,40,31"}},
      {"paint between",
       [](canvas_context_t *cr) {
         canvas_rectangle(cr, 10, 10, 30, 20);
         canvas_fill_preserve(cr);
         // Both neighbours still use one path, but joining them would move the stroke beneath this
         // paint.
         canvas_paint(cr);
         canvas_stroke(cr);
       },
       {"native fill 10,10,40,30", "native paint op=2 solid", "native stroke 10,10,40,30"}},
  };
  for (const row &r : rows) {
    std::vector<std::string> log;
    journal_surface_t *journal = canvas_test::journal_surface_create(&log, size, size);
    canvas_surface_t *meta = recording_of(r.draw);
    EXPECT_EQ(_canvas_meta_surface_replay(meta, &journal->base), CANVAS_STATUS_SUCCESS);
    EXPECT_EQ(log, r.expected) << r.name;
    canvas_surface_destroy(meta);
    canvas_surface_destroy(&journal->base);
  }
}

// Classifies the commands once through an analysis surface, then replays them by region. The clip
// has to be set up again in each replay, whichever commands are picked.
TEST(MetaSurface, RegionReplaysDrawTheirCommandsUnderEveryClip) {
  std::vector<std::string> log;
  journal_surface_t *journal = canvas_test::journal_surface_create(&log, size, size);
  // The target declines strokes, so the analysis assigns the stroke to the fallback region and
  // leaves the fill native.
  journal->answers[canvas_test::JOURNAL_STROKE] = CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_surface_t *meta = recording_of([](canvas_context_t *cr) {
    canvas_rectangle(cr, 0, 0, 30, 30);
    canvas_clip(cr);
    canvas_rectangle(cr, 1, 1, 5, 5);
    canvas_fill(cr);
    canvas_rectangle(cr, 2, 2, 5, 5);
    canvas_stroke(cr);
  });
  canvas_surface_t *analysis = _canvas_analysis_surface_create(&journal->base, size, size);
  // The journal classifies only while the regions are being created. It goes back to native mode
  // before the replays, whose calls are the ones examined.
  journal->mode = CANVAS_PAGINATED_MODE_CLASSIFY;
  ASSERT_EQ(_canvas_meta_surface_replay_and_create_regions(meta, analysis), CANVAS_STATUS_SUCCESS);
  canvas_surface_destroy(analysis);
  journal->mode = CANVAS_PAGINATED_MODE_NATIVE;
  // Native and fallback split the two commands between them, and the whole region gives both
  // again.
  const struct {
    canvas_replay_region_t region;
    std::vector<std::string> drawn;
  } rows[] = {
      {CANVAS_REPLAY_REGION_NATIVE, {"native fill 1,1,6,6"}},
      {CANVAS_REPLAY_REGION_FALLBACK, {"native stroke 2,2,7,7"}},
      {CANVAS_REPLAY_REGION_ALL, {"native fill 1,1,6,6", "native stroke 2,2,7,7"}},
  };
  for (const auto &r : rows) {
    log.clear();
    EXPECT_EQ(_canvas_meta_surface_replay_region(meta, &journal->base, r.region), CANVAS_STATUS_SUCCESS);
    // Lines are gathered by kind, fills before strokes, so the comparison leaves out clip lines
    // and does not check the order between the two kinds.
    std::vector<std::string> drawn = canvas_test::lines_starting(log, "native fill");
    for (const std::string &line : canvas_test::lines_starting(log, "native stroke")) drawn.push_back(line);
    EXPECT_EQ(drawn, r.drawn) << r.region;
    EXPECT_EQ(canvas_test::lines_starting(log, "native clip 0,0,30,30").size(), 1u) << r.region;
  }
  canvas_surface_destroy(meta);
  canvas_surface_destroy(&journal->base);
}

TEST(MetaSurface, SnapshotReplaysWhatWasRecordedBeforeItAndOutlivesItsSource) {
  canvas_surface_t *meta = recording_of(filled_rectangle);
  // Taken after one command. The stroke added next must appear in the recording, which then counts
  // 2, but not in the snapshot, which stays at 1.
  canvas_surface_t *snapshot = _canvas_surface_snapshot(meta);
  ASSERT_EQ(canvas_surface_status(snapshot), CANVAS_STATUS_SUCCESS);
  canvas_context_t *cr = canvas_create(meta);
  stroked_curve(cr);
  canvas_destroy(cr);
  EXPECT_EQ(_canvas_meta_surface_num_commands(meta), 2);
  EXPECT_EQ(_canvas_meta_surface_num_commands(snapshot), 1);
  // The recording is finished and gone; the snapshot still reads the commands it shares.
  canvas_surface_finish(meta);
  canvas_surface_destroy(meta);
  canvas_surface_t *direct = image_with(filled_rectangle);
  canvas_surface_t *replayed = image_with(nullptr);
  EXPECT_EQ(_canvas_meta_surface_replay(snapshot, replayed), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(pixels(replayed), pixels(direct));
  for (canvas_surface_t *s : {snapshot, direct, replayed}) canvas_surface_destroy(s);
}

TEST(MetaSurface, TargetWithDeviceOffsetGetsTranslatedGeometry) {
  std::vector<std::string> log;
  journal_surface_t *journal = canvas_test::journal_surface_create(&log, size, size);
  // The offset is added to recorded coordinates during replay: the clip from 1,2 to 4,6 becomes
  // 101,-3 to 104,1, and the fill from 10,10 to 15,15 becomes 110,5 to 115,10.
  canvas_surface_set_device_offset(&journal->base, 100, -5);
  canvas_surface_t *meta = recording_of([](canvas_context_t *cr) {
    canvas_rectangle(cr, 1, 2, 3, 4);
    canvas_clip(cr);
    canvas_rectangle(cr, 10, 10, 5, 5);
    canvas_fill(cr);
  });
  EXPECT_EQ(_canvas_meta_surface_replay(meta, &journal->base), CANVAS_STATUS_SUCCESS);
  // The longer prefix picks out the translated clip and passes over other clip lines in the log.
  EXPECT_EQ(canvas_test::lines_starting(log, "native clip 101"),
            (std::vector<std::string>{"native clip 101,-3,104,1"}));
  EXPECT_EQ(canvas_test::lines_starting(log, "native fill"), (std::vector<std::string>{"native fill 110,5,115,10"}));
  // The recording itself is unchanged.
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  // Reads the fill's path back from the recording. Its bounds must still be the original 10 and
  // 15, which shows that the replay translated a copy.
  const canvas_meta_command_t *last = _canvas_meta_surface_command(meta, _canvas_meta_surface_num_commands(meta) - 1);
  ASSERT_EQ(_canvas_command_get_path(last, &path), CANVAS_STATUS_SUCCESS);
  double x1, y1, x2, y2;
  _canvas_path_fixed_bounds(&path, &x1, &y1, &x2, &y2, 0.1);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y2, 15);
  _canvas_path_fixed_fini(&path);
  canvas_surface_destroy(meta);
  canvas_surface_destroy(&journal->base);
}

TEST(MetaSurface, ReplayIntoItselfDrawsItsCommandsOnceMore) {
  canvas_surface_t *meta = recording_of(filled_rectangle);
  const int before = _canvas_meta_surface_num_commands(meta);
  // The replay appends to the very list it is reading, so a walk that followed the growing list
  // would not end.
  EXPECT_EQ(_canvas_meta_surface_replay(meta, meta), CANVAS_STATUS_SUCCESS);
  EXPECT_GE(_canvas_meta_surface_num_commands(meta), 2 * before - 1);
  canvas_surface_destroy(meta);
}

TEST(MetaSurface, TextCopiesAndCountsHold) {
  canvas_surface_t *meta = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, size, size);
  canvas_context_t *cr = canvas_create(meta);
  canvas_font_face_t *face = canvas_test::box_font_face_create();
  canvas_set_font_face(cr, face);
  // The context holds its own reference to the face, so ours can go at once.
  canvas_font_face_destroy(face);
  canvas_set_font_size(cr, 12);
  canvas_glyph_t glyphs[] = {{'A', 5, 20}, {'B', 14, 20}};
  // Records glyphs without text; the call after it records the same glyphs with text and clusters.
  // The two commands must stay distinguishable.
  canvas_show_glyphs(cr, glyphs, 2);
  canvas_text_cluster_t clusters[] = {{1, 1}, {1, 1}};
  canvas_show_text_glyphs(cr, "AB", 2, glyphs, 2, clusters, 2, canvas_text_cluster_flags_t{});
  ASSERT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  // Borrowed from the context, not owned, so the context has to live until the last use of font
  // below.
  canvas_scaled_font_t *font = canvas_get_scaled_font(cr);
  ASSERT_EQ(_canvas_meta_surface_num_commands(meta), 2);
  // A reference into the recording's own command, valid as long as the recording is.
  const canvas_command_show_text_glyphs_t &plain = _canvas_meta_surface_command(meta, 0)->show_text_glyphs;
  EXPECT_EQ(plain.header.type, CANVAS_COMMAND_SHOW_TEXT_GLYPHS);
  EXPECT_EQ(plain.clusters, nullptr);
  EXPECT_EQ(plain.utf8, nullptr);
  EXPECT_EQ(plain.num_glyphs, 2);
  const canvas_command_show_text_glyphs_t &text = _canvas_meta_surface_command(meta, 1)->show_text_glyphs;
  // The string is built with the recorded length, so the check does not rely on a terminating NUL.
  EXPECT_EQ(std::string(text.utf8, text.utf8_len), "AB");
  EXPECT_EQ(text.num_clusters, 2);
  // The command must hold its own copy, since the caller's array may be gone by the time of a
  // replay.
  EXPECT_NE(text.glyphs, glyphs);

  // A negative count is refused as a failed copy, and the list stays as it was.
  canvas_solid_pattern_t black;
  _canvas_pattern_init_solid(&black, _canvas_stock_color(CANVAS_STOCK_BLACK), CANVAS_CONTENT_COLOR);
  // INT_MIN joins -1 because it cannot be negated and would overflow when multiplied into a byte
  // size. The first call has a bad glyph count, the second good glyphs and a bad cluster count.
  for (int count : {-1, INT_MIN}) {
    EXPECT_EQ(_canvas_meta_surface_show_text_glyphs(meta, CANVAS_OPERATOR_OVER, &black.base, nullptr, 0, glyphs, count,
                                                    nullptr, 0, canvas_text_cluster_flags_t{}, font),
              CANVAS_STATUS_NO_MEMORY);
    EXPECT_EQ(_canvas_meta_surface_show_text_glyphs(meta, CANVAS_OPERATOR_OVER, &black.base, "AB", 2, glyphs, 2,
                                                    clusters, count, canvas_text_cluster_flags_t{}, font),
              CANVAS_STATUS_NO_MEMORY);
  }
  // Still the two commands from above: a refused call must not leave a half-built entry in the
  // list.
  EXPECT_EQ(_canvas_meta_surface_num_commands(meta), 2);
  _canvas_pattern_fini(&black.base);

  // Replayed text lands where it was drawn, and without clusters when it had none.
  std::vector<std::string> log;
  journal_surface_t *journal = canvas_test::journal_surface_create(&log, size, size);
  // Moves the first glyph from x 5 to 15 in the log. The missing cluster array is logged as -1,
  // which keeps it apart from an empty one.
  canvas_surface_set_device_offset(&journal->base, 10, 0);
  EXPECT_EQ(_canvas_meta_surface_replay(meta, &journal->base), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(canvas_test::lines_starting(log, "native glyphs"),
            (std::vector<std::string>{"native glyphs 2 at 15,20 text= clusters=-1",
                                      "native glyphs 2 at 15,20 text=AB clusters=2"}));
  canvas_destroy(cr);
  canvas_surface_destroy(&journal->base);
  canvas_surface_destroy(meta);
}

TEST(MetaSurface, UserFontGlyphsAreRecordedInTheirDeviceSpace) {
  canvas_font_face_t *face = canvas_test::box_font_face_create();
  canvas_matrix_t font_matrix, ctm;
  // The font matrix scales by 10 across and 20 up and the context matrix by 2 and 1, so both
  // directions come out at 20 device units per em.
  canvas_matrix_init_scale(&font_matrix, 10, 20);
  canvas_matrix_init_scale(&ctm, 2, 1);
  canvas_font_options_t *options = canvas_font_options_create();
  canvas_scaled_font_t *font = canvas_scaled_font_create(face, &font_matrix, &ctm, options);
  // The cache stays frozen while glyph is in use, so the entry cannot be evicted before its last
  // read; the thaw comes after the extents are checked.
  _canvas_scaled_font_freeze_cache(font);
  canvas_scaled_glyph_t *glyph = nullptr;
  // Recordings of glyphs are made on request, so the lookup has to ask for the meta surface before
  // the field can be read.
  ASSERT_EQ(_canvas_scaled_glyph_lookup(font, 7, CANVAS_SCALED_GLYPH_INFO_META_SURFACE, &glyph), CANVAS_STATUS_SUCCESS);
  ASSERT_NE(glyph->meta_surface, nullptr);
  canvas_box_t ink;
  EXPECT_EQ(_canvas_meta_surface_get_ink_extents(glyph->meta_surface, &ink), CANVAS_STATUS_SUCCESS);
  // The box font's glyph spans 0.1..0.6 em across and 0.7 em up, here 20 units per em across and 20 up.
  EXPECT_EQ(_canvas_fixed_to_double(ink.p1.x), 2);
  // Up is negative in device space: 0.7 em at 20 units gives -14. Across, 0.1 and 0.6 em give 2
  // and 12.
  EXPECT_EQ(_canvas_fixed_to_double(ink.p1.y), -14);
  EXPECT_EQ(_canvas_fixed_to_double(ink.p2.x), 12);
  EXPECT_EQ(_canvas_fixed_to_double(ink.p2.y), 0);
  _canvas_scaled_font_thaw_cache(font);
  canvas_scaled_font_destroy(font);
  canvas_font_options_destroy(options);
  canvas_font_face_destroy(face);
}

TEST(MetaSurface, ExtentsAndPath) {
  canvas_rectangle_int_t rect;
  // Without bounds there is no rectangle to report, which is answered with unsupported and not
  // with an empty one.
  canvas_surface_t *unbounded = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, -1, -1);
  EXPECT_EQ(_canvas_surface_get_extents(unbounded, &rect), CANVAS_INT_STATUS_UNSUPPORTED);
  canvas_surface_destroy(unbounded);

  // The drawing reaches beyond a width of 30, yet the extents below are 30 by 40: they come from
  // the given size, not from the content.
  canvas_surface_t *meta = recording_of(fill_then_stroke, 30, 40);
  EXPECT_EQ(_canvas_surface_get_extents(meta, &rect), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(rect.width, 30u);
  EXPECT_EQ(rect.height, 40u);
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  // Collects the outlines of the fill and the stroke in one path. The right edge at 41 shows that
  // it is not cut to the recording's width of 30.
  EXPECT_EQ(_canvas_meta_surface_get_path(meta, &path), CANVAS_STATUS_SUCCESS);
  double x1, y1, x2, y2;
  _canvas_path_fixed_bounds(&path, &x1, &y1, &x2, &y2, 0.1);
  // The stroke's outline reaches a line width's half beyond the filled rectangle.
  EXPECT_EQ(x1, 9);
  // The line width is 2, so the edges move out by 1: 10 becomes 9, 40 becomes 41 and 30 becomes
  // 31.
  EXPECT_EQ(y1, 9);
  EXPECT_EQ(x2, 41);
  EXPECT_EQ(y2, 31);
  _canvas_path_fixed_fini(&path);
  canvas_surface_destroy(meta);

  meta = recording_of(masked_paint);
  _canvas_path_fixed_init(&path);
  // A mask has no outline to add to a path. Unsupported is an answer and not an error, so the
  // recording's own status must stay at success.
  EXPECT_EQ(_canvas_meta_surface_get_path(meta, &path), CANVAS_INT_STATUS_UNSUPPORTED);
  EXPECT_EQ(canvas_surface_status(meta), CANVAS_STATUS_SUCCESS);
  _canvas_path_fixed_fini(&path);
  canvas_surface_destroy(meta);
}

TEST(MetaSurface, InkExtentsCoverWhatIsDrawnWhereverItIs) {
  struct row {
    const char *name;
    scene_t draw;
    // Expected corners of the ink box, rounded outwards to whole units. A recording with no
    // commands gives four zeros.
    double x1, y1, x2, y2;
  } rows[] = {
      {"nothing", [](canvas_context_t *) {}, 0, 0, 0, 0},
      {"a fill off the origin",
       [](canvas_context_t *cr) {
         // Spans -50.5 to -40.5 across, which rounds outwards to -51 and -40. Both corners are
         // negative, so a box that started out from the origin would come out too large.
         canvas_rectangle(cr, -50.5, -20, 10, 5);
         canvas_fill(cr);
       },
       -51, -20, -40, -15},
      {"a stroke and a fill",
       [](canvas_context_t *cr) {
         // The stroke covers 0 to 100 across and -1 to 1 down, the fill 10 to 20 both ways; the
         // union is 0,-1 to 100,20.
         canvas_set_line_width(cr, 2);
         canvas_move_to(cr, 0, 0);
         canvas_line_to(cr, 100, 0);
         canvas_stroke(cr);
         canvas_rectangle(cr, 10, 10, 10, 10);
         canvas_fill(cr);
       },
       0, -1, 100, 20},
      {"a clip narrowing a paint",
       [](canvas_context_t *cr) {
         // The paint has no limits of its own on an unbounded recording, so the box is that of the
         // clip: 3 + 5 = 8 and 4 + 6 = 10.
         canvas_rectangle(cr, 3, 4, 5, 6);
         canvas_clip(cr);
         canvas_paint(cr);
       },
       3, 4, 8, 10},
  };
  for (const row &r : rows) {
    // Recorded without bounds, so that ink at negative coordinates or beyond the usual size is not
    // cut off.
    canvas_surface_t *meta = recording_of(r.draw, -1, -1);
    canvas_box_t ink;
    EXPECT_EQ(_canvas_meta_surface_get_ink_extents(meta, &ink), CANVAS_STATUS_SUCCESS) << r.name;
    EXPECT_EQ(_canvas_fixed_to_double(ink.p1.x), r.x1) << r.name;
    EXPECT_EQ(_canvas_fixed_to_double(ink.p1.y), r.y1) << r.name;
    EXPECT_EQ(_canvas_fixed_to_double(ink.p2.x), r.x2) << r.name;
    EXPECT_EQ(_canvas_fixed_to_double(ink.p2.y), r.y2) << r.name;
    canvas_surface_destroy(meta);
  }
}

TEST(MetaSurface, ErrorsOfTheTargetAreLatchedIntoTheRecording) {
  canvas_surface_t *meta = recording_of(filled_rectangle);
  // The target is a static surface already in error. Its status must be returned and also stay on
  // the recording.
  EXPECT_EQ(_canvas_meta_surface_replay(meta, &_canvas_surface_nil_write_error), CANVAS_STATUS_WRITE_ERROR);
  EXPECT_EQ(canvas_surface_status(meta), CANVAS_STATUS_WRITE_ERROR);
  canvas_surface_t *image = image_with(nullptr);
  // The image is healthy, so the write error can only come from the recording, which refuses
  // further replays.
  EXPECT_EQ(_canvas_meta_surface_replay(meta, image), CANVAS_STATUS_WRITE_ERROR);
  canvas_surface_destroy(image);
  canvas_surface_destroy(meta);
}

// Runs recording, snapshot and replay in one go for the allocation test and returns the first
// error met. The scenes share one context, so clips and operators carry over from one to the next.
canvas_status_t record_and_replay_everything() {
  canvas_surface_t *meta = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, size, size);
  canvas_context_t *cr = canvas_create(meta);
  for (const auto &scene : scenes) scene.draw(cr);
  // Read before the context is destroyed, as its error goes away with it.
  canvas_status_t result = canvas_status(cr);
  canvas_destroy(cr);
  canvas_surface_t *snapshot = _canvas_surface_snapshot(meta);
  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, size, size);
  if (result == CANVAS_STATUS_SUCCESS) result = _canvas_meta_surface_replay(snapshot, image);
  if (result == CANVAS_STATUS_SUCCESS) result = canvas_surface_status(image);
  if (result == CANVAS_STATUS_SUCCESS) result = canvas_surface_status(meta);
  // Cleanup does not depend on result, so a run that failed half way still gives back its
  // surfaces.
  for (canvas_surface_t *s : {image, snapshot, meta}) canvas_surface_destroy(s);
  return result;
}

TEST(MetaSurface, AllocationFailureAnywhereIsNoMemory) {
  // A first run without failures counts the allocations, which sets how many failure points the
  // loop has to visit.
  const uint64_t before = alloc_hook::allocations();
  ASSERT_EQ(record_and_replay_everything(), CANVAS_STATUS_SUCCESS);
  const uint64_t total = alloc_hook::allocations() - before;
  for (uint64_t n = 1; n <= total; n++) {
    canvas_status_t status = alloc_hook::failing_at(n, record_and_replay_everything);
    // Success is accepted because a run may get by without the allocation that failed, or may
    // allocate less than the counted one and not reach number n. Any other status would mean that
    // the real cause was lost on the way.
    EXPECT_TRUE(status == CANVAS_STATUS_NO_MEMORY || status == CANVAS_STATUS_SUCCESS) << "allocation " << n;
  }
}

}  // namespace
