// Status texts, the error funnel's merge order, rounding, the allocation limits and the locks' lifecycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "alloc_hook.h"
#include "status.h"

namespace {

// Each check pairs a status with its exact text, and a value with no text of its own gets one
// shared fallback string, never null.
TEST(Status, TextsAtTheEdgesOfTheTable) {
  EXPECT_STREQ(canvas_status_to_string(CANVAS_STATUS_SUCCESS), "success");
  EXPECT_STREQ(canvas_status_to_string(CANVAS_STATUS_NO_MEMORY), "out of memory");
  EXPECT_STREQ(canvas_status_to_string(CANVAS_STATUS_INVALID_UTF8), "input string not valid UTF-8");
  EXPECT_STREQ(canvas_status_to_string(CANVAS_STATUS_INVALID_WEIGHT), "input value for an input #canvas_font_weight_t");
  // Values on both sides of the table, 32 above and -1 below, must fall back instead of indexing
  // outside it.
  EXPECT_STREQ(canvas_status_to_string(static_cast<canvas_status_t>(32)), "<unknown error status>");
  EXPECT_STREQ(canvas_status_to_string(static_cast<canvas_status_t>(-1)), "<unknown error status>");
  // Internal statuses have no public text, so one cast to the public type reads as unknown.
  EXPECT_STREQ(canvas_status_to_string(static_cast<canvas_status_t>(CANVAS_INT_STATUS_UNSUPPORTED)),
               "<unknown error status>");
}

TEST(Status, ErrorFunnelReturnsItsArgument) {
  // Walks the enum by number, so the error statuses must stay contiguous from NO_MEMORY to
  // INVALID_WEIGHT.
  for (int s = CANVAS_STATUS_NO_MEMORY; s <= CANVAS_STATUS_INVALID_WEIGHT; s++)
    EXPECT_EQ(_canvas_error(static_cast<canvas_status_t>(s)), s);
}

// Precedence rises from 0 through FLATTEN_TRANSPARENCY, ANALYZE_META_PATTERN and IMAGE_FALLBACK to
// UNSUPPORTED, and the higher answer wins. The rows pair neighbours in that order, plus
// UNSUPPORTED with 0.
TEST(Status, AnalysisAnswersMergeByPrecedence) {
  struct row {
    int a, b, merged;
  } rows[] = {
      {0, 0, 0},
      {0, CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY, CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY},
      {CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY, CANVAS_INT_STATUS_ANALYZE_META_PATTERN,
       CANVAS_INT_STATUS_ANALYZE_META_PATTERN},
      {CANVAS_INT_STATUS_ANALYZE_META_PATTERN, CANVAS_INT_STATUS_IMAGE_FALLBACK, CANVAS_INT_STATUS_IMAGE_FALLBACK},
      {CANVAS_INT_STATUS_IMAGE_FALLBACK, CANVAS_INT_STATUS_UNSUPPORTED, CANVAS_INT_STATUS_UNSUPPORTED},
      {CANVAS_INT_STATUS_UNSUPPORTED, 0, CANVAS_INT_STATUS_UNSUPPORTED},
  };
  for (const row &r : rows) {
    EXPECT_EQ(_canvas_int_status_merge(r.a, r.b), r.merged) << r.a << " " << r.b;
    // The swapped call shows that the result does not depend on which answer came first.
    EXPECT_EQ(_canvas_int_status_merge(r.b, r.a), r.merged) << r.b << " " << r.a;
  }
}

TEST(Status, OperatorBoundedness) {
  // Bounded means: unchanged wherever the source (or mask) is zero. With a zero source, Porter-Duff gives
  // CLEAR 0, SOURCE 0, IN 0, OUT 0, DEST_IN 0 and DEST_ATOP 0 in place of the destination.
  const bool by_source[] = {false, false, true, false, false, true, true, true, false, true, false, true, true, true};
  // Only the first two entries, CLEAR and SOURCE, differ from by_source: a zero mask leaves the
  // destination alone for them, while IN, OUT, DEST_IN and DEST_ATOP still change it.
  const bool by_mask[] = {true, true, true, false, false, true, true, true, false, true, false, true, true, true};
  // The operator's value is the index into both 14-entry arrays, so a new or reordered operator
  // needs both arrays changed with it.
  for (int op = CANVAS_OPERATOR_CLEAR; op <= CANVAS_OPERATOR_SATURATE; op++) {
    EXPECT_EQ(_canvas_operator_bounded_by_source(static_cast<canvas_operator_t>(op)), by_source[op]) << op;
    EXPECT_EQ(_canvas_operator_bounded_by_mask(static_cast<canvas_operator_t>(op)), by_mask[op]) << op;
  }
}

TEST(Status, LroundRoundsHalvesUpWithoutWrapping) {
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    double x;
    int32_t expected;
  } rows[] = {
      {2.5, 3},
      {-2.5, -2},
      {0.5, 1},
      {-0.5, 0},
      {-0.51, -1},
      {-1.5, -1},
      {0.49999999999999994, 0},
      {2147483646.5, 2147483647},
      {2147483647.4, 2147483647},
      {2147483647.5, INT32_MAX},  // would wrap to -2^31
      {2147483647.9999998, INT32_MAX},
      {2147483648.0, 0},
      {-2147483648.0, INT32_MIN},
      {-2147483648.5, INT32_MIN},
      {-2147483649.0, 0},
      {inf, 0},
      {-inf, 0},
      {std::nan(""), 0},
  };
  for (const row &r : rows) EXPECT_EQ(_canvas_lround(r.x), r.expected) << r.x;
}

TEST(Status, RestrictValueKeepsNaN) {
  double v = -3;
  // Passing v as its own upper limit leaves only the lower one in force: -3 is raised to 0.1
  // although the upper limit is then -3.
  _canvas_restrict_value(&v, 0.1, v);
  EXPECT_EQ(v, 0.1);
  v = 5;
  _canvas_restrict_value(&v, 0.1, v);
  EXPECT_EQ(v, 5);
  v = std::nan("");
  // NaN compares false with both limits and so passes through; isnan is needed because NaN never
  // equals itself.
  _canvas_restrict_value(&v, 0.1, 1);
  EXPECT_TRUE(std::isnan(v));
}

TEST(Status, GlyphAndClusterAllocationLimits) {
  EXPECT_EQ(canvas_glyph_allocate(0), nullptr);
  EXPECT_EQ(canvas_glyph_allocate(-1), nullptr);
  uint64_t before = alloc_hook::allocations();
  // 89478485 is INT_MAX / 24 rounded down. Its product, 2147483640, would still fit an int, so the
  // limit itself is already refused; 268435455 is the same bound for 8-byte clusters.
  EXPECT_EQ(canvas_glyph_allocate(89478485), nullptr);
  EXPECT_EQ(canvas_text_cluster_allocate(268435455), nullptr);
  EXPECT_EQ(canvas_text_cluster_allocate(0), nullptr);
  EXPECT_EQ(alloc_hook::allocations(), before) << "refused sizes never reach the heap";
  EXPECT_EQ(alloc_hook::failing_at(1, [] { return canvas_glyph_allocate(3); }), nullptr);

  canvas_glyph_t *glyphs = canvas_glyph_allocate(3);
  ASSERT_NE(glyphs, nullptr);
  glyphs[2] = {7, 1.5, 2.5};
  canvas_glyph_free(glyphs);
  canvas_glyph_free(nullptr);
  canvas_text_cluster_t *clusters = canvas_text_cluster_allocate(2);
  ASSERT_NE(clusters, nullptr);
  clusters[1] = {3, 1};
  canvas_text_cluster_free(clusters);
  canvas_text_cluster_free(nullptr);
  // The two refused counts above are derived from these sizes; if a struct grows, they must be
  // worked out again.
  static_assert(sizeof(canvas_glyph_t) == 24 && sizeof(canvas_text_cluster_t) == 8);
}

TEST(Status, Version) {
  // The number packs as major * 10000 + minor * 100 + micro: 10000 + 800 + 8.
  EXPECT_EQ(canvas_version(), 10808);
  EXPECT_STREQ(canvas_version_string(), "1.8.8");
}

TEST(Status, LocksAreRecursiveAndComeBackAfterTheReset) {
  ASSERT_TRUE(_canvas_mutex_is_initialized());
  canvas_debug_reset_static_data();
  EXPECT_FALSE(_canvas_mutex_is_initialized());
  // After the reset the locks must be set up again before any is taken, here and in later tests of
  // the same process.
  _canvas_mutex_initialize();
  ASSERT_TRUE(_canvas_mutex_is_initialized());
  _canvas_mutex_lock(&_canvas_scaled_font_map_mutex);
  // A trylock reports a non-recursive mutex as busy, where a second plain lock could hang the
  // test. Success adds a second hold, hence the two unlocks.
  EXPECT_EQ(pthread_mutex_trylock(&_canvas_scaled_font_map_mutex), 0) << "recursive";
  _canvas_mutex_unlock(&_canvas_scaled_font_map_mutex);
  _canvas_mutex_unlock(&_canvas_scaled_font_map_mutex);
}

TEST(Status, TemporaryFileReadsBackWhatWasWritten) {
  FILE *f = _canvas_win32_tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_GE(std::fputs("page body", f), 0);
  // C requires a repositioning call between writing and reading on one stream; it also takes the
  // read back to the first byte.
  std::rewind(f);
  char buf[16] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "page body");
  std::fclose(f);
}

}  // namespace
