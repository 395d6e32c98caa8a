// The 16-bit region family as a program clipping an image uses it, the composite region it yields, the
// out-of-bounds switch, and component-alpha compositing into a wide destination against the formula.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mondrel.h"

namespace {

struct box {
  int x1, y1, x2, y2;
  bool operator==(const box &) const = default;
};

std::vector<box> boxes_of(const mondrel_region16_t *r) {
  int n = 0;
  const mondrel_box16_t *b = mondrel_region_rectangles(r, &n);
  std::vector<box> out;
  for (int i = 0; i < n; i++) out.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  return out;
}

std::string printed(const mondrel_region16_t *r, int *result) {
  testing::internal::CaptureStderr();
  *result = mondrel_region_print(r);
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Region16, ExtentsUnionResetAndTheDump) {
  const mondrel_box16_t start = {1, 2, 5, 6};
  mondrel_region16_t r;
  mondrel_region_init_with_extents(&r, &start);
  EXPECT_EQ((std::vector<box>{{1, 2, 5, 6}}), boxes_of(&r));
  int count = -1;
  EXPECT_EQ("num: 1 size: 0\nextents: 1 2 5 6\n1 2 5 6 \n\n", printed(&r, &count));
  EXPECT_EQ(1, count);

  // A second box in the same band, then one below it.
  ASSERT_TRUE(mondrel_region_union_rect(&r, &r, 10, 2, 3, 4));
  ASSERT_TRUE(mondrel_region_union_rect(&r, &r, 1, 6, 12, 2));
  EXPECT_EQ((std::vector<box>{{1, 2, 5, 6}, {10, 2, 13, 6}, {1, 6, 13, 8}}), boxes_of(&r));
  const mondrel_box16_t *e = mondrel_region_extents(&r);
  EXPECT_EQ((box{1, 2, 13, 8}), (box{e->x1, e->y1, e->x2, e->y2}));
  const std::string dump = printed(&r, &count);
  EXPECT_EQ(3, count);
  EXPECT_EQ(0u, dump.rfind("num: 3 size: ", 0)) << dump;
  EXPECT_NE(std::string::npos, dump.find("\nextents: 1 2 13 8\n1 2 5 6 \n10 2 13 6 \n1 6 13 8 \n\n")) << dump;

  // A bad rectangle leaves the region as it was.
  testing::internal::CaptureStderr();
  mondrel_region16_t same;
  mondrel_region_init(&same);
  EXPECT_TRUE(mondrel_region_union_rect(&same, &r, 4, 4, 0, 3));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes_of(&r), boxes_of(&same));
  mondrel_region_fini(&same);

  const mondrel_box16_t one = {0, 0, 3, 3};
  mondrel_region_reset(&r, &one);
  EXPECT_EQ((std::vector<box>{{0, 0, 3, 3}}), boxes_of(&r));
  e = mondrel_region_extents(&r);
  EXPECT_EQ((box{0, 0, 3, 3}), (box{e->x1, e->y1, e->x2, e->y2}));
  mondrel_region_fini(&r);

  mondrel_region16_t empty;
  mondrel_region_init(&empty);
  EXPECT_EQ("num: 0 size: 0\nextents: 0 0 0 0\n\n", printed(&empty, &count));
  EXPECT_EQ(0, count);
  mondrel_region_fini(&empty);
}

TEST(CompositeRegion, TheDestinationAndItsClipBoundTheRegion) {
  std::vector<uint32_t> dst_bits(20 * 10), src_bits(30 * 30);
  mondrel_image_t *dst = mondrel_image_create_bits(MONDREL_a8r8g8b8, 20, 10, dst_bits.data(), 20 * 4);
  mondrel_image_t *src = mondrel_image_create_bits(MONDREL_a8r8g8b8, 30, 30, src_bits.data(), 30 * 4);
  struct region_case {
    const char *name;
    bool clip;
    int dest_x, dest_y, width, height;
    std::vector<box> want;  // empty: no region
  };
  const region_case cases[] = {
      {"inside", false, 3, 4, 5, 2, {{3, 4, 8, 6}}},
      {"over the top-left edge", false, -5, 2, 10, 20, {{0, 2, 5, 10}}},
      {"clipped", true, -5, 2, 10, 20, {{2, 2, 4, 8}}},
      {"outside the clip", true, 10, 0, 5, 5, {}},
      {"outside the image", false, 25, 0, 5, 5, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mondrel_region16_t clip;
    const mondrel_box16_t clip_box = {2, 0, 4, 8};
    mondrel_region_init_with_extents(&clip, &clip_box);
    ASSERT_TRUE(mondrel_image_set_clip_region(dst, c.clip ? &clip : nullptr));
    mondrel_region_fini(&clip);  // the image keeps its own copy

    mondrel_region16_t region;
    mondrel_region_init(&region);
    const bool found = mondrel_compute_composite_region(
        &region, src, nullptr, dst, 0, 0, 0, 0, static_cast<int16_t>(c.dest_x), static_cast<int16_t>(c.dest_y),
        static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
    EXPECT_EQ(!c.want.empty(), found);
    if (found) {
      EXPECT_EQ(c.want, boxes_of(&region));
    }
    mondrel_region_fini(&region);
  }
  mondrel_image_unref(src);
  mondrel_image_unref(dst);
}

namespace {

uint32_t wide(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 30 | static_cast<uint32_t>(r) << 20 | static_cast<uint32_t>(g) << 10 |
         static_cast<uint32_t>(b);
}

}  // namespace

TEST(WideComposite, ComponentAlphaOverFollowsThePerChannelFormula) {
  // Without the out-of-bounds workaround (switched off for the whole process) results stay the same.
  mondrel_disable_out_of_bounds_workaround();
  const mondrel_color_t colour = {0xffff, 0x8000, 0x0000, 0xffff};  // opaque
  mondrel_image_t *src = mondrel_image_create_solid_fill(&colour);
  const uint8_t mr = 0x80, mg = 0xff, mb = 0x40;
  std::vector<uint32_t> mask_bits(8, 0xffu << 24 | mr << 16 | mg << 8 | mb);
  mondrel_image_t *mask = mondrel_image_create_bits(MONDREL_a8r8g8b8, 8, 1, mask_bits.data(), 8 * 4);
  mondrel_image_set_component_alpha(mask, true);
  std::vector<uint32_t> dst_bits(8, wide(3, 0, 1023, 512));
  mondrel_image_t *dst = mondrel_image_create_bits(MONDREL_a2r10g10b10, 8, 1, dst_bits.data(), 8 * 4);
  mondrel_image_composite(MONDREL_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, 8, 1);

  // OVER with a component mask: d = s * m + d * (1 - sa * m), channel by channel (sa = 1 here).
  auto over = [](double s, double m, double d) { return s * m + d * (1 - m); };
  // A solid fill has only an 8-bit fetcher, which the wide path widens: its green arrives as 0x80 / 255.
  const double want_r = over(1.0, mr / 255.0, 0), want_g = over((0x8000 >> 8) / 255.0, mg / 255.0, 1.0),
               want_b = over(0, mb / 255.0, 512 / 1023.0);
  for (uint32_t p : dst_bits) {
    EXPECT_EQ(3u, p >> 30);
    EXPECT_NEAR(want_r * 1023, (p >> 20) & 1023, 2.0);
    EXPECT_NEAR(want_g * 1023, (p >> 10) & 1023, 2.0);
    EXPECT_NEAR(want_b * 1023, p & 1023, 2.0);
  }
  mondrel_image_unref(dst);
  mondrel_image_unref(mask);
  mondrel_image_unref(src);
}
