/*
 * Records small drawing scenes, replays them through an analysis surface whose target gives preset
 * answers, and checks how the commands are classified and which areas they cover. The helper
 * struct runs that path in its constructor: draw into a recording, then replay, which marks the
 * recorded commands as native or fallback and gathers the supported and unsupported regions. The
 * tests then read the marks from the recording and the areas from the analysis surface, so both
 * must outlive the checks. Scenes are plain function pointers, and values they need from a test
 * travel through static variables.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis_surface.h"
#include "canvas.h"
#include "meta_surface.h"
#include "pattern.h"
#include "support/journal_surface.h"

namespace {

using canvas_test::journal_surface_t;

struct rect {
  int x, y, width, height;
  bool operator==(const rect &) const = default;
};

// GoogleTest picks this up when a comparison fails; without it a rectangle would be printed as raw
// bytes.
std::ostream &operator<<(std::ostream &out, const rect &r) {
  return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// Reduces a region to its bounding rectangle, so gaps between separate areas do not show in a
// comparison.
rect extents_of(const canvas_region_t *region) {
  canvas_rectangle_int_t r;
  _canvas_region_get_extents(region, &r);
  return {r.x, r.y, static_cast<int>(r.width), static_cast<int>(r.height)};
}

// The box may have fractional edges, so it is rounded to whole pixels before it is compared.
rect bbox_of(canvas_surface_t *analysis) {
  canvas_box_t box;
  _canvas_analysis_surface_get_bounding_box(analysis, &box);
  canvas_rectangle_int_t r;
  _canvas_box_round_to_rectangle(&box, &r);
  return {r.x, r.y, static_cast<int>(r.width), static_cast<int>(r.height)};
}

// Only a lambda that captures nothing converts to this type, which is why some tests keep their
// inputs in static variables.
typedef void (*scene_t)(canvas_context_t *cr);

// A page classified against a journal target that answers as given.
struct classified {
  // The target is given a pointer to this. As a member it is destroyed after the destructor's
  // body, so it is still there while the surfaces are released.
  std::vector<std::string> log;
  journal_surface_t *target;
  canvas_surface_t *meta;
  canvas_surface_t *analysis;

  // Nothing is classified while the scene is drawn: the answers must be in place before the replay
  // at the end, which is when the analysis surface consults the target. An operation listed twice
  // keeps its last answer.
  classified(scene_t draw, std::initializer_list<std::pair<canvas_test::journal_op, canvas_int_status_t>> answers) {
    target = canvas_test::journal_surface_create(&log, 595, 842);
    target->mode = CANVAS_PAGINATED_MODE_CLASSIFY;
    for (const auto &[op, answer] : answers) target->answers[op] = answer;
    meta = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, 595, 842);
    canvas_context_t *cr = canvas_create(meta);
    draw(cr);
    // Checked before the context goes away, so that a scene that failed to record is not mistaken
    // for a wrong classification.
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
    canvas_destroy(cr);
    analysis = _canvas_analysis_surface_create(&target->base, 595, 842);
    // Besides filling the analysis surface's regions, this stores the outcome in the header of the
    // recorded commands, where regions() finds it.
    EXPECT_EQ(_canvas_meta_surface_replay_and_create_regions(meta, analysis), CANVAS_STATUS_SUCCESS);
  }
  ~classified() {
    // Released in the reverse order of creation, the analysis surface before the recording and the
    // target it worked with.
    canvas_surface_destroy(analysis);
    canvas_surface_destroy(meta);
    canvas_surface_destroy(&target->base);
  }
  // The regions of the drawing commands, clips left out.
  std::vector<canvas_replay_region_t> regions() {
    std::vector<canvas_replay_region_t> out;
    for (int i = 0; i < _canvas_meta_surface_num_commands(meta); i++) {
      canvas_meta_command_t *command = _canvas_meta_surface_command(meta, i);
      // Skipping clips keeps the result in step with the drawing calls of a scene: entry 0 is the
      // first paint, fill or stroke even when a clip was recorded before it.
      if (command->header.type != CANVAS_COMMAND_INTERSECT_CLIP_PATH) out.push_back(command->header.region);
    }
    return out;
  }
  rect supported() { return extents_of(_canvas_analysis_surface_get_supported(analysis)); }
  rect unsupported() { return extents_of(_canvas_analysis_surface_get_unsupported(analysis)); }
};

constexpr canvas_replay_region_t NATIVE = CANVAS_REPLAY_REGION_NATIVE, FALLBACK = CANVAS_REPLAY_REGION_FALLBACK;

TEST(AnalysisSurface, UnboundedPaintCoversThePage) {
  // A paint has no shape of its own, so without a clip its extent is the full 595 x 842 page.
  classified page([](canvas_context_t *cr) { canvas_paint(cr); }, {});
  EXPECT_EQ(page.regions(), std::vector{NATIVE});
  EXPECT_EQ(page.supported(), (rect{0, 0, 595, 842}));
  EXPECT_EQ(bbox_of(page.analysis), (rect{0, 0, 595, 842}));
  EXPECT_TRUE(_canvas_analysis_surface_has_supported(page.analysis));
  EXPECT_FALSE(_canvas_analysis_surface_has_unsupported(page.analysis));
}

TEST(AnalysisSurface, UnsupportedOutsideTheClipIsAnImageThatAddsNothing) {
  classified page(
      [](canvas_context_t *cr) {
        // The clip spans 0 to 10 on both axes and the fill 100 to 110, so they share no pixel. The
        // command is still marked as fallback, but the empty area must not set the unsupported
        // flag or grow the bounding box.
        canvas_rectangle(cr, 0, 0, 10, 10);
        canvas_clip(cr);
        canvas_rectangle(cr, 100, 100, 10, 10);
        canvas_fill(cr);
      },
      {{canvas_test::JOURNAL_FILL, CANVAS_INT_STATUS_UNSUPPORTED}});
  EXPECT_EQ(page.regions(), std::vector{FALLBACK});
  EXPECT_FALSE(_canvas_analysis_surface_has_unsupported(page.analysis));
  EXPECT_FALSE(_canvas_region_not_empty(_canvas_analysis_surface_get_unsupported(page.analysis)));
  EXPECT_EQ(bbox_of(page.analysis), (rect{0, 0, 0, 0}));
}

TEST(AnalysisSurface, ShapesAreMeasuredByTheirCoverage) {
  classified page(
      [](canvas_context_t *cr) {
        // The fill runs from x = 10.5 to 40.5 and so touches pixels 10 to 40, which gives a width
        // of 31 rather than 30.
        canvas_rectangle(cr, 10.5, 20, 30, 40);
        canvas_fill(cr);
        // Half the width lies on each side of the line at y = 300, giving 298 to 302. The ends add
        // nothing, so x stays 200 to 250.
        canvas_set_line_width(cr, 4);
        canvas_move_to(cr, 200, 300);
        canvas_line_to(cr, 250, 300);
        canvas_stroke(cr);
      },
      {{canvas_test::JOURNAL_STROKE, CANVAS_INT_STATUS_UNSUPPORTED}});
  EXPECT_EQ(page.regions(), (std::vector{NATIVE, FALLBACK}));
  EXPECT_EQ(page.supported(), (rect{10, 20, 31, 40}));
  EXPECT_EQ(page.unsupported(), (rect{200, 298, 50, 4}));
  // The box joins native and fallback areas: x from 10 to 250 and y from 20 to 302, hence 240 x
  // 282.
  EXPECT_EQ(bbox_of(page.analysis), (rect{10, 20, 240, 282}));
}

TEST(AnalysisSurface, FillsAreMeasuredByTheBoxOfTheirOutline) {
  struct row {
    const char *name;
    scene_t draw;
    rect area;  // 0 x 0: invisible
  } rows[] = {
      {"a curve bulging past its ends",
       [](canvas_context_t *cr) {
         canvas_move_to(cr, 10, 10);
         // The control points reach y = 50, but the curve peaks halfway at 10 + 3/4 * 40 = 40. The
         // area is therefore 30 high, where a box around the control points would be 40.
         canvas_curve_to(cr, 10, 50, 50, 50, 50, 10);
         canvas_fill(cr);
       },
       {10, 10, 40, 30}},
      {"an S curve",
       [](canvas_context_t *cr) {
         canvas_move_to(cr, 100, 100);
         // It starts and ends at one point, so only its interior extremes give the area. Across,
         // it swings about 28.9 to either side of 100, so 71.1 to 128.9 rounds out to 71 to 129;
         // its top is at 100 - 3/4 * 100 = 25.
         canvas_curve_to(cr, 200, 0, 0, 0, 100, 100);
         canvas_fill(cr);
       },
       {71, 25, 58, 75}},
      {"a move that draws nothing",
       [](canvas_context_t *cr) {
         canvas_rectangle(cr, 5, 5, 10, 10);
         // The trailing move starts a subpath without segments; counting its point would stretch
         // the area to 500.
         canvas_move_to(cr, 500, 500);
         canvas_fill(cr);
       },
       {5, 5, 10, 10}},
      {"a line of no area",
       [](canvas_context_t *cr) {
         canvas_move_to(cr, 5, 5);
         canvas_line_to(cr, 50, 5);
         canvas_fill(cr);
       },
       {0, 0, 0, 0}},
  };
  for (const row &r : rows) {
    classified page(r.draw, {});
    // An invisible fill has to leave no supported area at all, so the flag is tested instead of an
    // empty rectangle.
    if (r.area.width == 0) {
      EXPECT_FALSE(_canvas_analysis_surface_has_supported(page.analysis)) << r.name;
    } else {
      EXPECT_EQ(page.supported(), r.area) << r.name;
    }
  }
}

// Each expected area is the stroke's outline rounded out to whole pixels, so measuring too much
// fails as surely as measuring too little.
TEST(AnalysisSurface, StrokesReachTheirMiterTipsAndCapsButNoFurther) {
  struct row {
    const char *name;
    scene_t draw;
    rect area;
  } rows[] = {
      {"a rectangle's miters",
       [](canvas_context_t *cr) {
         canvas_set_line_width(cr, 4);
         // Half the width of 4 is added on all sides, mitered corners included: 10 to 30 becomes 8
         // to 32.
         canvas_rectangle(cr, 10, 10, 20, 20);
         canvas_stroke(cr);
       },
       {8, 8, 24, 24}},
      {"a sharp miter within the limit",
       [](canvas_context_t *cr) {
         // The half width is 1, so the tip is at about 10 - 4.6 = 5.4 and rounds to 5. At the
         // bottom the slanted butt ends reach y = 100.2, which rounds to 101 and makes the height
         // 96.
         canvas_set_line_width(cr, 2);
         canvas_move_to(cr, 10, 100);
         canvas_line_to(cr, 30, 10);
         canvas_line_to(cr, 50, 100);
         canvas_stroke(cr);
       },
       // The tip lies 1 / sin(half the angle) half widths above the corner: 4.6 units.
       {9, 5, 42, 96}},
      {"a miter past the limit is a bevel",
       [](canvas_context_t *cr) {
         canvas_set_line_width(cr, 2);
         // The corner needs a ratio of about 4.6, above this limit of 2, so the join is cut off.
         // Its top is then the slanted leg's edge at about 9.8, which rounds to 9 instead of 5.
         canvas_set_miter_limit(cr, 2);
         canvas_move_to(cr, 10, 100);
         canvas_line_to(cr, 30, 10);
         canvas_line_to(cr, 50, 100);
         canvas_stroke(cr);
       },
       {9, 9, 42, 92}},
      {"round joins",
       [](canvas_context_t *cr) {
         canvas_set_line_width(cr, 2);
         // The round join reaches one half width above the corner, to y = 9, which happens to give
         // the same area as the bevel.
         canvas_set_line_join(cr, CANVAS_LINE_JOIN_ROUND);
         canvas_move_to(cr, 10, 100);
         canvas_line_to(cr, 30, 10);
         canvas_line_to(cr, 50, 100);
         canvas_stroke(cr);
       },
       {9, 9, 42, 92}},
      {"square caps under a scale",
       [](canvas_context_t *cr) {
         canvas_scale(cr, 2, 1);
         canvas_set_line_width(cr, 2);
         canvas_set_line_cap(cr, CANVAS_LINE_CAP_SQUARE);
         canvas_move_to(cr, 10, 50);
         canvas_line_to(cr, 40, 50);
         canvas_stroke(cr);
       },
       // Half the width beyond each end along the line: 2 units across under the scale, 1 up and down.
       {18, 49, 64, 2}},
  };
  for (const row &r : rows) {
    classified page(r.draw, {});
    EXPECT_EQ(page.supported(), r.area) << r.name;
  }
}

TEST(AnalysisSurface, AShapesAreaHoldsEveryPixelItDraws) {
  // Random strokes of lines and curves under every cap, join, dash and a skewing transform, and fills of
  // the same paths: the measured area must hold all the ink the image surface draws for them.
  static uint32_t seed;
  // The seed is both the loop counter and the state of the random generator, so drawing changes it
  // and it has to be put back before the loop moves on.
  for (seed = 1; seed <= 300; seed++) {
    // Steps the shared seed, where unsigned overflow simply wraps, and returns a value from 0 up
    // to but not including the scale. The low eight bits are dropped because they are the least
    // random ones of such a generator.
    static auto next = [](double scale) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % 10000 / 10000.0 * scale;
    };
    scene_t draw = [](canvas_context_t *cr) {
      canvas_matrix_t m;
      // The diagonal entries are at least 0.5 and the others at most 0.3 in size, so the
      // determinant stays at or above 0.25 - 0.09 = 0.16 and the matrix can be inverted.
      canvas_matrix_init(&m, 0.5 + next(1), next(0.6) - 0.3, next(0.6) - 0.3, 0.5 + next(1), 60, 60);
      canvas_set_matrix(cr, &m);
      canvas_set_line_width(cr, 1 + next(12));
      // The enumerators are picked by remainders of the current seed, which relies on caps and
      // joins having the values 0 to 2.
      canvas_set_line_cap(cr, static_cast<canvas_line_cap_t>(seed % 3));
      canvas_set_line_join(cr, static_cast<canvas_line_join_t>(seed / 3 % 3));
      canvas_set_miter_limit(cr, 1 + next(12));
      if (seed % 5 == 0) {
        // The dash is at least 1 long while the gap may be 0, so the pattern never has a total
        // length of zero.
        double dashes[] = {1 + next(8), next(6)};
        canvas_set_dash(cr, dashes, 2, next(5));
      }
      canvas_move_to(cr, next(80), next(80));
      for (int i = 0; i < 3; i++) {
        // The seed has moved on since the previous segment, so the choice is made anew and one
        // path can mix lines and curves.
        if (seed / 9 % 2) canvas_curve_to(cr, next(80), next(80), next(80), next(80), next(80), next(80));
        else canvas_line_to(cr, next(80), next(80));
      }
      if (seed / 18 % 2) canvas_close_path(cr);
      if (seed % 4 == 3) canvas_fill(cr);
      else canvas_stroke(cr);
    };
    const uint32_t start = seed;
    classified page(draw, {});
    const rect area = page.supported();
    // Recording the scene advanced the seed. Rewinding it makes the second drawing repeat the same
    // random choices, without which the ink and the area would belong to different shapes.
    seed = start;
    canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_A8, 200, 200);
    canvas_context_t *cr = canvas_create(image);
    draw(cr);
    canvas_destroy(cr);
    // Pending drawing must reach the pixels before the data is read directly.
    canvas_surface_flush(image);
    const unsigned char *data = canvas_image_surface_get_data(image);
    const int stride = canvas_image_surface_get_stride(image);
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 200; x++)
        if (data[y * stride + x] != 0) {
          ASSERT_TRUE(x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
              << "shape " << start << " inks " << x << "," << y << " outside " << area;
        }
    canvas_surface_destroy(image);
    // Gives the loop its counter back, so it goes through 1 to 300.
    seed = start;
  }
}

TEST(AnalysisSurface, OutsizedPensCoverThePageWithoutOverflow) {
  // Infinity and NaN are included because they break ordinary range checks: a comparison of order
  // with NaN is always false.
  for (double limit : {1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
    static double miter_limit;
    miter_limit = limit;
    classified page(
        [](canvas_context_t *cr) {
          canvas_set_miter_limit(cr, miter_limit);
          // The pen is far wider than the page, so the only sensible area is the whole page, with
          // both corners limited to its edges.
          canvas_set_line_width(cr, 1e30);
          canvas_move_to(cr, 10, 100);
          canvas_line_to(cr, 30, 10);
          canvas_line_to(cr, 30.0001, 100);
          canvas_stroke(cr);
        },
        {});
    EXPECT_EQ(page.supported(), (rect{0, 0, 595, 842})) << limit;
  }
}

TEST(AnalysisSurface, AFillAndAStrokeOfOnePathAreClassifiedApart) {
  classified page(
      [](canvas_context_t *cr) {
        canvas_rectangle(cr, 10, 10, 20, 20);
        // Preserving the path lets the stroke use the very same outline, so the two commands can
        // differ only by their own answers: the fill is accepted, the stroke refused.
        canvas_fill_preserve(cr);
        canvas_stroke(cr);
      },
      {{canvas_test::JOURNAL_STROKE, CANVAS_INT_STATUS_UNSUPPORTED}});
  EXPECT_EQ(page.regions(), (std::vector{NATIVE, FALLBACK}));
}

TEST(AnalysisSurface, SupportedInsideAnEarlierFallbackIsAnImage) {
  classified page(
      [](canvas_context_t *cr) {
        // The stroke inks just the outline, yet its fallback area counts as a full rectangle. The
        // fill from 10 to 30 lies inside it and becomes an image too, although the target accepts
        // fills.
        canvas_rectangle(cr, 0, 0, 100, 100);
        canvas_stroke(cr);
        canvas_rectangle(cr, 10, 10, 20, 20);
        canvas_fill(cr);
      },
      {{canvas_test::JOURNAL_STROKE, CANVAS_INT_STATUS_UNSUPPORTED}});
  EXPECT_EQ(page.regions(), (std::vector{FALLBACK, FALLBACK}));
  EXPECT_FALSE(_canvas_analysis_surface_has_supported(page.analysis));
}

// The target asks for fills to be flattened against what lies below. Over blank page that can stay
// native, but over native output it needs a fallback.
TEST(AnalysisSurface, BlankBackdropIsNativeOnlyOverNothingNative) {
  struct row {
    const char *name;
    scene_t draw;
    std::vector<canvas_replay_region_t> regions;
  } rows[] = {
      {"alone",
       [](canvas_context_t *cr) {
         canvas_rectangle(cr, 10, 10, 20, 20);
         canvas_fill(cr);
       },
       {NATIVE}},
      {"beside native",
       [](canvas_context_t *cr) {
         // The earlier stroke surrounds 100 to 120, well clear of the fill at 10 to 30, so the
         // backdrop of the fill is still blank.
         canvas_rectangle(cr, 100, 100, 20, 20);
         canvas_stroke(cr);
         canvas_rectangle(cr, 10, 10, 20, 20);
         canvas_fill(cr);
       },
       {NATIVE, NATIVE}},
      {"partly over native",
       [](canvas_context_t *cr) {
         // This one begins near 25 and the fill ends at 30. That partial overlap is enough to turn
         // the whole fill into a fallback.
         canvas_rectangle(cr, 25, 25, 20, 20);
         canvas_stroke(cr);
         canvas_rectangle(cr, 10, 10, 20, 20);
         canvas_fill(cr);
       },
       {NATIVE, FALLBACK}},
  };
  for (const row &r : rows) {
    classified page(r.draw, {{canvas_test::JOURNAL_FILL, CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY}});
    EXPECT_EQ(page.regions(), r.regions) << r.name;
  }
}

TEST(AnalysisSurface, RecordingPatternsAreClassifiedCommandByCommandInPageSpace) {
  canvas_surface_t *inner = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, 20, 20);
  canvas_context_t *cr = canvas_create(inner);
  canvas_rectangle(cr, 2, 3, 4, 5);
  canvas_fill(cr);
  canvas_destroy(cr);
  static canvas_surface_t *pattern_surface;
  pattern_surface = inner;
  classified page(
      [](canvas_context_t *cr) {
        // The offset places the recording on the page: its fill at 2,3 has to be reported at
        // 102,203, and the recording's 20 x 20 area at 100,200.
        canvas_set_source_surface(cr, pattern_surface, 100, 200);
        canvas_paint(cr);
      },
      {{canvas_test::JOURNAL_PAINT, CANVAS_INT_STATUS_ANALYZE_META_PATTERN},
       {canvas_test::JOURNAL_FILL, CANVAS_INT_STATUS_UNSUPPORTED}});
  EXPECT_EQ(page.regions(), std::vector{NATIVE});
  EXPECT_EQ(page.unsupported(), (rect{102, 203, 4, 5}));
  // The painted recording's own area is native; the fill inside it was found already in the fallback.
  EXPECT_EQ(page.supported(), (rect{100, 200, 20, 20}));
  canvas_rectangle_int_t inner_region;
  _canvas_region_get_extents(_canvas_analysis_surface_get_unsupported(page.analysis), &inner_region);
  // The mark is found on the inner recording's own command, while the paint that used it stays
  // native in the outer one.
  EXPECT_EQ(_canvas_meta_surface_command(inner, 0)->header.region, FALLBACK);
  canvas_surface_destroy(inner);
}

TEST(AnalysisSurface, UnboundedMeasuresEverythingAfterAClipReset) {
  canvas_surface_t *null_surface = _canvas_null_surface_create(CANVAS_CONTENT_COLOR_ALPHA);
  // A size of -1 means no bounds, so nothing is cut to a page.
  canvas_surface_t *analysis = _canvas_analysis_surface_create(null_surface, -1, -1);
  canvas_surface_t *meta = _canvas_meta_surface_create(CANVAS_CONTENT_COLOR_ALPHA, -1, -1);
  canvas_context_t *cr = canvas_create(meta);
  canvas_rectangle(cr, 0, 0, 1, 1);
  canvas_clip(cr);
  // If the reset were lost in the replay, the 1 x 1 clip would still hold and the distant fill
  // would measure as empty.
  canvas_reset_clip(cr);
  canvas_rectangle(cr, -3000, 1000, 10, 10);
  canvas_fill(cr);
  canvas_destroy(cr);
  EXPECT_EQ(_canvas_meta_surface_replay_and_create_regions(meta, analysis), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(bbox_of(analysis), (rect{-3000, 1000, 10, 10}));
  // A CTM maps what is measured into page space.
  canvas_matrix_t scale;
  canvas_matrix_init_scale(&scale, 2, 0.5);
  _canvas_analysis_surface_set_ctm(analysis, &scale);
  canvas_matrix_t ctm;
  _canvas_analysis_surface_get_ctm(analysis, &ctm);
  EXPECT_EQ(ctm.xx, 2);
  // Boxes accumulate over a replay, so the scaled run gets a fresh analysis surface. Its matrix is
  // set before the replay and maps x = -3000 to -6000, y = 1000 to 500, and the 10 x 10 size to 20
  // x 5.
  canvas_surface_t *replay = _canvas_analysis_surface_create(null_surface, -1, -1);
  _canvas_analysis_surface_set_ctm(replay, &scale);
  EXPECT_EQ(_canvas_meta_surface_replay_and_create_regions(meta, replay), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(bbox_of(replay), (rect{-6000, 500, 20, 5}));
  for (canvas_surface_t *s : {replay, meta, analysis, null_surface}) canvas_surface_destroy(s);
}

// Calls the backend directly, without a context or a recording, so the empty path is sure to reach
// the analysis surface. The call must succeed and still leave the regions and the box empty.
TEST(AnalysisSurface, EmptyStrokeAddsNothing) {
  std::vector<std::string> log;
  journal_surface_t *target = canvas_test::journal_surface_create(&log, 100, 100);
  canvas_surface_t *analysis = _canvas_analysis_surface_create(&target->base, 100, 100);
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  canvas_stroke_style_t style;
  _canvas_stroke_style_init(&style);
  canvas_matrix_t identity;
  canvas_matrix_init_identity(&identity);
  canvas_solid_pattern_t black;
  _canvas_pattern_init_solid(&black, _canvas_stock_color(CANVAS_STOCK_BLACK), CANVAS_CONTENT_COLOR);
  EXPECT_EQ(analysis->backend->stroke(analysis, CANVAS_OPERATOR_OVER, &black.base, &path, &style, &identity, &identity,
                                      0.1, CANVAS_ANTIALIAS_DEFAULT),
            CANVAS_STATUS_SUCCESS);
  EXPECT_FALSE(_canvas_analysis_surface_has_supported(analysis));
  EXPECT_EQ(bbox_of(analysis), (rect{0, 0, 0, 0}));
  _canvas_pattern_fini(&black.base);
  _canvas_stroke_style_fini(&style);
  _canvas_path_fixed_fini(&path);
  canvas_surface_destroy(analysis);
  canvas_surface_destroy(&target->base);
}

TEST(AnalysisSurface, MergeKeepsTheMoreImportantAnswer) {
  // Listed from most to least important; the loops depend on this order.
  const canvas_int_status_t order[] = {CANVAS_INT_STATUS_UNSUPPORTED, CANVAS_INT_STATUS_IMAGE_FALLBACK,
                                       CANVAS_INT_STATUS_ANALYZE_META_PATTERN, CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY,
                                       CANVAS_STATUS_SUCCESS};
  for (size_t i = 0; i < std::size(order); i++)
    for (size_t j = i; j < std::size(order); j++) {
      EXPECT_EQ(_canvas_analysis_surface_merge_status(order[i], order[j]), order[i]);
      EXPECT_EQ(_canvas_analysis_surface_merge_status(order[j], order[i]), order[i]);
    }
}

TEST(AnalysisSurface, ErrorTargetsGiveErrorSurfacesAndTheNullSurfaceTakesAnything) {
  // Creation reports failure through the returned surface's status, which carries the target's own
  // error, here a write error.
  EXPECT_EQ(canvas_surface_status(_canvas_analysis_surface_create(&_canvas_surface_nil_write_error, 5, 5)),
            CANVAS_STATUS_WRITE_ERROR);
  canvas_surface_t *null_surface = _canvas_null_surface_create(CANVAS_CONTENT_COLOR);
  EXPECT_EQ(canvas_surface_get_content(null_surface), CANVAS_CONTENT_COLOR);
  canvas_context_t *cr = canvas_create(null_surface);
  canvas_rectangle(cr, 0, 0, 5, 5);
  canvas_clip(cr);
  canvas_paint(cr);
  canvas_mask(cr, canvas_get_source(cr));
  canvas_rectangle(cr, 1, 1, 2, 2);
  // The path is kept so that the fill after it has something to draw.
  canvas_stroke_preserve(cr);
  canvas_fill(cr);
  EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS);
  canvas_destroy(cr);
  canvas_surface_destroy(null_surface);
}

}  // namespace
