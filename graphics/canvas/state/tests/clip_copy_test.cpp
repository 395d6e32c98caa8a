// The clip as a rectangle list in user space, moving a clip by whole pixels, and deep copies that outlive
// the clip they came from.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_hook.h"
#include "clip.h"
#include "context.h"
#include "support/lending_surface.h"

namespace {

// Equality is exact, with no tolerance: the expected values come from whole-pixel edges under
// whole translations and power-of-two scales, which doubles hold without rounding.
struct rect {
  double x, y, w, h;
  bool operator==(const rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Copies the entries by value, so the result stays usable after the list is destroyed; a list with
// a count of zero gives an empty vector and its rectangle pointer is never read.
std::vector<rect> rects_of(const canvas_rectangle_list_t *list) {
  std::vector<rect> out;
  for (int i = 0; i < list->num_rectangles; i++) {
    const canvas_rectangle_t &r = list->rectangles[i];
    out.push_back({r.x, r.y, r.width, r.height});
  }
  return out;
}

// The status expected here is the one carried by the returned list; the context's own status is
// checked separately and must stay at success.
struct list_case {
  const char *name;
  void (*setup)(canvas_context_t *);
  canvas_status_t status;
  std::vector<rect> rects;
};

TEST(ClipRectangleList, ByKindOfClipAndTransform) {
  // Rectangles are expected in the user space in force at the time of the query, not in pixels:
  // the unclipped 40 by 20 surface under a scale of (2, 4) reads as 20 by 5.
  const list_case cases[] = {
      {"no clip", [](canvas_context_t *) {}, CANVAS_STATUS_SUCCESS, {{0, 0, 40, 20}}},
      {"no clip, scaled", [](canvas_context_t *cr) { canvas_scale(cr, 2, 4); }, CANVAS_STATUS_SUCCESS, {{0, 0, 20, 5}}},
      {"two boxes",
       [](canvas_context_t *cr) {
         // Both boxes go into one path before the clip. Clipping to them one after the other would
         // intersect two disjoint boxes and leave nothing.
         canvas_rectangle(cr, 2, 3, 5, 4);
         canvas_rectangle(cr, 20, 3, 6, 4);
         canvas_clip(cr);
       },
       CANVAS_STATUS_SUCCESS,
       {{2, 3, 5, 4}, {20, 3, 6, 4}}},
      {"box in translated space",
       [](canvas_context_t *cr) {
         canvas_rectangle(cr, 4, 4, 8, 8);
         canvas_clip(cr);
         // The translation comes after the clip, so the clip stays put on the surface while its
         // user coordinates shift: 4 - 1 = 3 and 4 - 2 = 2.
         canvas_translate(cr, 1, 2);
       },
       CANVAS_STATUS_SUCCESS,
       {{3, 2, 8, 8}}},
      {"all clipped",
       [](canvas_context_t *cr) {
         // Clipping to an empty path leaves nothing visible. That is still representable, as a
         // successful list with no rectangles, unlike the two cases that follow.
         canvas_new_path(cr);
         canvas_clip(cr);
       },
       CANVAS_STATUS_SUCCESS,
       {}},
      {"circle",
       [](canvas_context_t *cr) {
         canvas_arc(cr, 10, 10, 5, 0, 2 * M_PI);
         canvas_clip(cr);
       },
       CANVAS_STATUS_CLIP_NOT_REPRESENTABLE,
       {}},
      {"region under rotation",
       [](canvas_context_t *cr) {
         canvas_rectangle(cr, 4, 4, 8, 8);
         canvas_clip(cr);
         // The clip is still a whole-pixel box on the surface, but in user space it is turned by
         // 45 degrees, and an upright rectangle around it would cover more than the clip does.
         canvas_rotate(cr, M_PI / 4);
       },
       CANVAS_STATUS_CLIP_NOT_REPRESENTABLE,
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 40, 20);
    canvas_context_t *cr = canvas_create(s);
    c.setup(cr);
    canvas_rectangle_list_t *list = canvas_copy_clip_rectangle_list(cr);
    EXPECT_EQ(list->status, c.status);
    EXPECT_EQ(rects_of(list), c.rects);
    if (c.status == CANVAS_STATUS_CLIP_NOT_REPRESENTABLE) {
      EXPECT_EQ(list, &_canvas_rectangles_not_representable);
    }
    EXPECT_EQ(canvas_status(cr), CANVAS_STATUS_SUCCESS) << "the query latches nothing";
    // Runs for the static list as well, so callers can destroy whatever the query returned without
    // checking which kind it is.
    canvas_rectangle_list_destroy(list);
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
}

TEST(ClipRectangleList, ContextsInError) {
  canvas_surface_t *nil = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, -1, 1);
  canvas_context_t *no_memory = canvas_create(nil);
  EXPECT_EQ(canvas_copy_clip_rectangle_list(no_memory), &_canvas_rectangles_nil);

  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 4, 4);
  canvas_context_t *cr = canvas_create(s);
  // An unmatched restore puts the context in error; the query then reports that same status with
  // no rectangles.
  canvas_restore(cr);
  canvas_rectangle_list_t *list = canvas_copy_clip_rectangle_list(cr);
  EXPECT_EQ(list->status, CANVAS_STATUS_RESTORE_WITHOUT_SAVE);
  EXPECT_EQ(list->num_rectangles, 0);
  canvas_rectangle_list_destroy(list);
  // Destroying the static lists or null must do nothing; the status check below confirms that the
  // nil list is still intact.
  canvas_rectangle_list_destroy(&_canvas_rectangles_nil);
  canvas_rectangle_list_destroy(&_canvas_rectangles_not_representable);
  canvas_rectangle_list_destroy(nullptr);
  EXPECT_EQ(_canvas_rectangles_nil.status, CANVAS_STATUS_NO_MEMORY);
  canvas_destroy(cr);
  canvas_surface_destroy(s);
}

TEST(ClipRectangleList, AllocationFailureGivesTheNilList) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 40, 20);
  canvas_context_t *cr = canvas_create(s);
  canvas_rectangle(cr, 2, 3, 5, 4);
  canvas_rectangle(cr, 20, 3, 6, 4);
  canvas_clip(cr);
  bool done = false;
  // Each round moves the failing allocation one further until the query succeeds. The same context
  // serves every round, so a failure that stuck to it would keep later rounds from succeeding.
  for (uint64_t n = 1; n < 10 && !done; n++) {
    canvas_rectangle_list_t *list = alloc_hook::failing_at(n, [&] { return canvas_copy_clip_rectangle_list(cr); });
    done = list->status == CANVAS_STATUS_SUCCESS;
    if (!done) {
      EXPECT_EQ(list, &_canvas_rectangles_nil) << n;
    }
    canvas_rectangle_list_destroy(list);
  }
  EXPECT_TRUE(done);
  canvas_destroy(cr);
  canvas_surface_destroy(s);
}

TEST(ClipTranslate, MovesRegionsAndMasksByWholePixelsRoundingDown) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 40, 20);
  canvas_context_t *cr = canvas_create(s);
  canvas_rectangle(cr, 4, 4, 8, 8);
  canvas_clip(cr);
  // A reference into the current state: no save or restore happens below, so the reset and the
  // second clip act on this same object.
  canvas_clip_t &clip = cr->gstate->clip;
  _canvas_clip_translate(&clip, 384, -128);  // (1.5, -0.5) pixels
  canvas_rectangle_int_t extents;
  _canvas_region_get_extents(&clip.region, &extents);
  // Offsets are in 1/256 pixel and round down: 1.5 becomes 1 and -0.5 becomes -1, taking the
  // corner from (4, 4) to (5, 3). Truncating toward zero would leave y at 4.
  EXPECT_EQ(extents.x, 5);
  EXPECT_EQ(extents.y, 3);
  EXPECT_EQ(extents.width, 8u);

  // Without the reset the circle, spanning x 15 to 25, would be intersected with the moved box,
  // which ends at x 13, and nothing would remain.
  canvas_reset_clip(cr);
  canvas_arc(cr, 20, 10, 5, 0, 2 * M_PI);
  canvas_clip(cr);
  ASSERT_NE(clip.surface, nullptr);
  canvas_rectangle_int_t before = clip.surface_rect;
  _canvas_clip_translate(&clip, -256 * 3 - 1, 256 * 2);
  // -769 / 256 is just below -3, so rounding down gives -4, while 512 / 256 is exactly 2.
  EXPECT_EQ(clip.surface_rect.x, before.x - 4);
  EXPECT_EQ(clip.surface_rect.y, before.y + 2);
  canvas_destroy(cr);
  canvas_surface_destroy(s);
}

TEST(ClipDeepCopy, OwnsWhatItHoldsAndStaysEmptyAcrossModes) {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 40, 20);
  canvas_context_t *cr = canvas_create(s);
  canvas_rectangle(cr, 4, 4, 8, 8);
  canvas_clip(cr);
  canvas_arc(cr, 8, 8, 3.5, 0, 2 * M_PI);
  canvas_clip(cr);
  canvas_clip_t &clip = cr->gstate->clip;
  ASSERT_NE(clip.surface, nullptr);

  canvas_surface_t *other = canvas_image_surface_create(CANVAS_FORMAT_A8, 10, 10);
  canvas_clip_t copy;
  ASSERT_EQ(_canvas_clip_init_deep_copy(&copy, &clip, other), CANVAS_STATUS_SUCCESS);
  // Drops what the source clip holds, so the checks below read only what the copy keeps alive
  // itself.
  canvas_reset_clip(cr);
  ASSERT_NE(copy.surface, nullptr);
  EXPECT_EQ(canvas_surface_status(copy.surface), CANVAS_STATUS_SUCCESS);
  EXPECT_TRUE(copy.has_region);
  EXPECT_NE(copy.serial, 0u);
  _canvas_clip_reset(&copy);
  _canvas_region_fini(&copy.region);

  // A mask-mode clip (no target) does not carry over to a region-mode target.
  canvas_clip_t masked;
  _canvas_clip_init(&masked, nullptr);
  // Initialises the same variable afresh, which is why its earlier contents were released first.
  ASSERT_EQ(_canvas_clip_init_deep_copy(&copy, &masked, other), CANVAS_STATUS_SUCCESS);
  EXPECT_FALSE(copy.has_region);
  EXPECT_EQ(copy.serial, 0u);
  _canvas_clip_reset(&copy);
  _canvas_region_fini(&copy.region);
  _canvas_region_fini(&masked.region);
  canvas_surface_destroy(other);
  canvas_destroy(cr);
  canvas_surface_destroy(s);
}

TEST(ClipPaths, DeepCopiesOwnTheirChainAndMoveAlone) {
  const canvas_surface_backend_t clipping = lending::backend({.clips_paths = true});
  lending::surface *target = lending::create(&clipping, 40, 30);
  canvas_clip_t clip;
  _canvas_clip_init(&clip, &target->base);
  ASSERT_EQ(clip.mode, CANVAS_CLIP_MODE_PATH);
  canvas_path_fixed_t box;
  _canvas_path_fixed_init(&box);
  // Coordinates are fixed point with 8 fraction bits, so the box runs from (4, 5) to (14, 12), 10
  // by 7 pixels.
  _canvas_path_fixed_move_to(&box, 4 << 8, 5 << 8);
  _canvas_path_fixed_line_to(&box, 14 << 8, 5 << 8);
  _canvas_path_fixed_line_to(&box, 14 << 8, 12 << 8);
  _canvas_path_fixed_line_to(&box, 4 << 8, 12 << 8);
  _canvas_path_fixed_close_path(&box);
  ASSERT_EQ(_canvas_clip_clip(&clip, &box, CANVAS_FILL_RULE_WINDING, 0.1, CANVAS_ANTIALIAS_DEFAULT, &target->base),
            CANVAS_STATUS_SUCCESS);
  ASSERT_NE(clip.path, nullptr);

  canvas_clip_t copy;
  ASSERT_EQ(_canvas_clip_init_deep_copy(&copy, &clip, &target->base), CANVAS_STATUS_SUCCESS);
  ASSERT_NE(copy.path, nullptr);
  EXPECT_NE(copy.path, clip.path) << "a deep copy builds its own chain";
  _canvas_clip_translate(&copy, 3 << 8, -(2 << 8));

  // Both start as the whole target because the intersect call narrows the rectangle in place.
  canvas_rectangle_int_t moved = {0, 0, 40, 30}, kept = {0, 0, 40, 30};
  ASSERT_EQ(_canvas_clip_intersect_to_rectangle(&copy, &moved), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(_canvas_clip_intersect_to_rectangle(&clip, &kept), CANVAS_STATUS_SUCCESS);
  // Moved by (3, -2): 4 + 3 = 7 and 5 - 2 = 3, with the width still 14 - 4 = 10.
  EXPECT_EQ(moved.x, 7);
  EXPECT_EQ(moved.y, 3);
  EXPECT_EQ(moved.width, 10u);
  // The original must not follow the copy; had the two shared a chain, the move would show up
  // here.
  EXPECT_EQ(kept.x, 4);
  EXPECT_EQ(kept.y, 5);
  EXPECT_EQ(kept.height, 7u);

  // A shared copy (as save makes) holds the same chain; releasing both frees it once.
  canvas_clip_t shared;
  ASSERT_EQ(_canvas_clip_init_copy(&shared, &clip), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(shared.path, clip.path);
  for (canvas_clip_t *c : {&clip, &copy, &shared}) {
    _canvas_clip_reset(c);
    _canvas_region_fini(&c->region);
  }
  _canvas_path_fixed_fini(&box);
  lending::destroy(target);
}

}  // namespace
