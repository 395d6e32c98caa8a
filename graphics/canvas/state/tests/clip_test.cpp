// Clipping through the context: pixel-aligned clips kept as regions, other shapes as alpha masks, their
// intersections, every operator staying inside the clip, save and restore, and the clip extents.
#include <gtest/gtest.h>

#include <cmath>

#include "context.h"

namespace {

// Draws under a clip, then reads back both the pixels and the clip record the context holds, so
// the way a clip is stored is checked along with what it lets through. A scene owns an image
// surface and a context on it; a test adds a path, turns it into a clip and paints. For round
// clips, classify sorts pixels by distance from the centre, and those across the edge are left
// unchecked because their coverage is partial.
struct scene {
  canvas_surface_t *s;
  canvas_context_t *cr;
  scene(int w, int h, uint32_t background = 0) : s(canvas_image_surface_create(CANVAS_FORMAT_ARGB32, w, h)) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) pixel(x, y) = background;
    cr = canvas_create(s);
  }
  ~scene() {
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
  // The stride is in bytes, so the row offset is added before the cast; x then counts whole 32-bit
  // pixels.
  uint32_t &pixel(int x, int y) const {
    return reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(s) + y * canvas_image_surface_get_stride(s))[x];
  }
  // Looked up through gstate on each call, because save and restore change the current state; a
  // reference kept across them could describe another one.
  const canvas_clip_t &clip() const { return cr->gstate->clip; }
};

void disc(canvas_context_t *cr, double cx, double cy, double r) {
  const double k = 0.5522847498 * r;
  canvas_move_to(cr, cx + r, cy);
  canvas_curve_to(cr, cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  canvas_curve_to(cr, cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  canvas_curve_to(cr, cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  canvas_curve_to(cr, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  canvas_close_path(cr);
}

// Whether the pixel lies wholly inside (1), wholly outside (-1) or across (0) the circle.
int classify(int x, int y, double cx, double cy, double r) {
  // Distance from the centre to the closest point of the pixel square, zero along an axis where
  // the centre falls within the pixel. For x = 10 and cx = 16 the horizontal part is max(5, 0, -6)
  // = 5, while the farthest side below gives 6.
  double nearest = std::hypot(std::max({cx - x - 1, 0.0, x - cx}), std::max({cy - y - 1, 0.0, y - cy}));
  double farthest = std::hypot(std::max(std::fabs(x - cx), std::fabs(x + 1 - cx)),
                               std::max(std::fabs(y - cy), std::fabs(y + 1 - cy)));
  return farthest < r - 0.01 ? 1 : nearest > r + 0.01 ? -1 : 0;
}

TEST(Clip, PixelAlignedRectanglesStayRegions) {
  scene sc(10, 10);
  canvas_rectangle(sc.cr, 2, 3, 5, 4);
  canvas_clip(sc.cr);
  EXPECT_TRUE(sc.clip().has_region);
  EXPECT_EQ(sc.clip().surface, nullptr);
  canvas_set_source_rgb(sc.cr, 0, 0, 1);
  canvas_paint(sc.cr);
  ASSERT_EQ(canvas_status(sc.cr), CANVAS_STATUS_SUCCESS);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++)
      EXPECT_EQ(sc.pixel(x, y), x >= 2 && x < 7 && y >= 3 && y < 7 ? 0xff0000ffu : 0u) << x << "," << y;
  double x1, y1, x2, y2;
  canvas_clip_extents(sc.cr, &x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(y1, 3);
  EXPECT_EQ(x2, 7);
  EXPECT_EQ(y2, 7);
}

TEST(Clip, DisjointClipsClipEverything) {
  scene sc(10, 10);
  canvas_rectangle(sc.cr, 0, 0, 3, 3);
  canvas_clip(sc.cr);
  // The two squares cover 0 to 3 and 5 to 8 and share no pixel. This relies on canvas_clip having
  // emptied the path: a leftover first square would still overlap the first clip.
  canvas_rectangle(sc.cr, 5, 5, 3, 3);
  canvas_clip(sc.cr);
  EXPECT_TRUE(sc.clip().all_clipped);
  canvas_paint(sc.cr);
  canvas_rectangle(sc.cr, 0, 0, 10, 10);
  canvas_fill(sc.cr);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) EXPECT_EQ(sc.pixel(x, y), 0u);
  double x1 = -1, y1 = -1, x2 = -1, y2 = -1;
  canvas_clip_extents(sc.cr, &x1, &y1, &x2, &y2);
  EXPECT_EQ(x2 - x1, 0);
  EXPECT_EQ(y2 - y1, 0);

  // An empty path clips everything too.
  scene empty(4, 4);
  canvas_clip(empty.cr);
  EXPECT_TRUE(empty.clip().all_clipped);
  canvas_paint(empty.cr);
  EXPECT_EQ(empty.pixel(1, 1), 0u);
}

TEST(Clip, CurvedClipsBecomeMasksTheSizeOfTheirBounds) {
  scene sc(32, 32);
  disc(sc.cr, 16, 16, 10);
  canvas_clip(sc.cr);
  ASSERT_NE(sc.clip().surface, nullptr);
  // The disc spans 16 - 10 = 6 to 16 + 10 = 26, hence a mask starting at 6 and 20 wide.
  EXPECT_EQ(sc.clip().surface_rect.x, 6);
  EXPECT_EQ(sc.clip().surface_rect.width, 20u);
  canvas_set_source_rgb(sc.cr, 1, 0, 0);
  canvas_paint(sc.cr);
  ASSERT_EQ(canvas_status(sc.cr), CANVAS_STATUS_SUCCESS);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      int where = classify(x, y, 16, 16, 10);
      if (where != 0) {
        EXPECT_EQ(sc.pixel(x, y), where == 1 ? 0xffff0000u : 0u) << x << "," << y;
      }
    }

  // A second clip intersects: the mask shrinks to the common bounds.
  canvas_rectangle(sc.cr, 0, 0, 16.5, 32);
  canvas_clip(sc.cr);
  // The rectangle ends at 16.5, which rounds out to 17, so the common bounds run from 6 to 17, 11
  // pixels.
  EXPECT_EQ(sc.clip().surface_rect.x, 6);
  EXPECT_EQ(sc.clip().surface_rect.width, 11u);
  canvas_set_source_rgb(sc.cr, 0, 1, 0);
  canvas_paint(sc.cr);
  EXPECT_EQ(sc.pixel(10, 16), 0xff00ff00u);
  // Still red from the first paint: x = 20 is inside the disc but right of the second clip.
  EXPECT_EQ(sc.pixel(20, 16), 0xffff0000u);
}

TEST(Clip, EveryOperatorStaysInsideAMaskClip) {
  const uint32_t background = 0x80402010u;
  for (int op = CANVAS_OPERATOR_CLEAR; op <= CANVAS_OPERATOR_SATURATE; op++) {
    scene sc(24, 24, background);
    disc(sc.cr, 12, 12, 8);
    canvas_clip(sc.cr);
    canvas_set_operator(sc.cr, static_cast<canvas_operator_t>(op));
    canvas_set_source_rgba(sc.cr, 0, 1, 0, 0.75);
    // The bar runs the full height while the disc spans 4 to 20, so the fill also reaches past the
    // clip; the paint after it covers the whole surface.
    canvas_rectangle(sc.cr, 10, 0, 4, 24);  // a bar across the disc
    canvas_fill(sc.cr);
    canvas_paint(sc.cr);
    ASSERT_EQ(canvas_status(sc.cr), CANVAS_STATUS_SUCCESS) << op;
    for (int y = 0; y < 24; y++)
      for (int x = 0; x < 24; x++)
        if (classify(x, y, 12, 12, 8) == -1) {
          EXPECT_EQ(sc.pixel(x, y), background) << op << ": " << x << "," << y;
        }
  }
}

TEST(Clip, UnboundedOperatorsClearOnlyInsideTheClip) {
  // IN with a bar: inside the clip but off the bar the destination goes; outside the clip it stays.
  const uint32_t background = 0xff204060u;
  struct row {
    bool curved;
    uint32_t corner;  // (4, 4): inside the square clip, outside the disc yet inside the disc's bounds
  } rows[] = {{false, 0u}, {true, background}};
  for (const row &r : rows) {
    scene sc(24, 24, background);
    // Both clips have the same bounds, 3 to 21. The nearest corner of pixel (4, 4) to the disc's
    // centre is (5, 5), about 9.9 away and beyond the radius of 9, so a clip applied by its bounds
    // alone would wrongly clear it.
    if (r.curved) disc(sc.cr, 12, 12, 9);
    else canvas_rectangle(sc.cr, 3, 3, 18, 18);
    canvas_clip(sc.cr);
    canvas_set_operator(sc.cr, CANVAS_OPERATOR_IN);
    canvas_set_source_rgb(sc.cr, 1, 1, 1);
    canvas_rectangle(sc.cr, 10, 0, 4, 24);
    canvas_fill(sc.cr);
    EXPECT_EQ(sc.pixel(11, 12), 0xffffffffu) << r.curved;
    EXPECT_EQ(sc.pixel(6, 12), 0u) << r.curved;
    EXPECT_EQ(sc.pixel(0, 0), background) << r.curved;
    EXPECT_EQ(sc.pixel(23, 12), background) << r.curved;
    EXPECT_EQ(sc.pixel(4, 4), r.corner) << r.curved;
  }
}

TEST(Clip, RestoreBringsBackTheOuterClip) {
  scene sc(8, 8);
  canvas_save(sc.cr);
  canvas_rectangle(sc.cr, 0, 0, 2, 2);
  canvas_clip(sc.cr);
  canvas_save(sc.cr);
  disc(sc.cr, 1, 1, 1);
  canvas_clip(sc.cr);
  // Drops the disc mask and returns to the 2 by 2 region saved before it; the second restore
  // returns to no clip at all.
  canvas_restore(sc.cr);
  EXPECT_EQ(sc.clip().surface, nullptr);
  EXPECT_TRUE(sc.clip().has_region);
  canvas_restore(sc.cr);
  EXPECT_FALSE(sc.clip().has_region);
  canvas_paint(sc.cr);
  EXPECT_EQ(sc.pixel(7, 7), 0xff000000u);

  canvas_rectangle(sc.cr, 0, 0, 1, 1);
  canvas_clip(sc.cr);
  // Removes the clip without a matching save, so the white paint reaches (5, 5), outside the
  // one-pixel clip.
  canvas_reset_clip(sc.cr);
  canvas_set_source_rgb(sc.cr, 1, 1, 1);
  canvas_paint(sc.cr);
  EXPECT_EQ(sc.pixel(5, 5), 0xffffffffu);
  EXPECT_EQ(canvas_status(sc.cr), CANVAS_STATUS_SUCCESS);
}

}  // namespace
