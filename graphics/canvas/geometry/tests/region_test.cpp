// Regions built from boxes, their set operations and read-back in band order.
#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "region.h"

namespace {

// Runs one chain of region operations in which later steps work on earlier results: 200 disjoint
// boxes are built and read back, cut by a window, inverted within it, shifted, grown by a
// rectangle and copied. The box counts expected along the way therefore depend on the order of the
// steps. An empty region and a failed allocation are checked apart from the chain, at the end.
TEST(Region, BoxesRoundTripAndSetOperations) {
  std::vector<canvas_box_int_t> boxes;
  for (int i = 0; i < 200; i++) boxes.push_back({{i * 4, 0}, {i * 4 + 2, 3}});  // past the 128 on the stack
  canvas_region_t r;
  ASSERT_EQ(_canvas_region_init_boxes(&r, boxes.data(), static_cast<int>(boxes.size())), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_region_num_boxes(&r), 200);
  int n;
  canvas_box_int_t *out;
  ASSERT_EQ(_canvas_region_get_boxes(&r, &n, &out), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(n, 200);
  EXPECT_EQ(out[199].p2.x, 798);
  _canvas_region_boxes_fini(&r, out);
  canvas_rectangle_int_t extents;
  _canvas_region_get_extents(&r, &extents);
  EXPECT_EQ(extents.width, 798u);
  EXPECT_EQ(extents.height, 3u);

  canvas_region_t window, cut;
  canvas_rectangle_int_t w = {0, 1, 10, 1};
  _canvas_region_init_rect(&window, &w);
  _canvas_region_init(&cut);
  ASSERT_EQ(_canvas_region_intersect(&cut, &r, &window), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_region_num_boxes(&cut), 3);  // [0,2) [4,6) [8,10)
  // The result is also the second operand, so the subtraction has to cope with writing over its
  // own input.
  ASSERT_EQ(_canvas_region_subtract(&cut, &window, &cut), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_region_num_boxes(&cut), 2);  // [2,4) [6,8)
  canvas_rectangle_int_t probe = {2, 1, 2, 1};
  EXPECT_EQ(_canvas_region_contains_rectangle(&cut, &probe), MONDREL_REGION_IN);
  probe = {1, 1, 2, 1};
  EXPECT_EQ(_canvas_region_contains_rectangle(&cut, &probe), MONDREL_REGION_PART);
  // The boxes move to [102,104) and [106,108), clear of a probe that ends at x = 50.
  _canvas_region_translate(&cut, 100, 0);
  probe = {0, 0, 50, 50};
  EXPECT_EQ(_canvas_region_contains_rectangle(&cut, &probe), MONDREL_REGION_OUT);
  canvas_rectangle_int_t more = {0, 0, 1, 1};
  // The added box touches neither shifted one, which gives the three boxes expected of the copy.
  ASSERT_EQ(_canvas_region_union_rect(&cut, &cut, &more), CANVAS_STATUS_SUCCESS);
  EXPECT_TRUE(_canvas_region_not_empty(&cut));
  canvas_region_t copy;
  _canvas_region_init(&copy);
  ASSERT_EQ(_canvas_region_copy(&copy, &cut), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_region_num_boxes(&copy), 3);

  canvas_region_t empty;
  _canvas_region_init(&empty);
  EXPECT_FALSE(_canvas_region_not_empty(&empty));
  // out still holds the earlier pointer here, so the null check proves it gets overwritten.
  ASSERT_EQ(_canvas_region_get_boxes(&empty, &n, &out), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, nullptr);

  canvas_region_t failing;
  EXPECT_EQ(alloc_hook::failing_at(
                1, [&] { return _canvas_region_init_boxes(&failing, boxes.data(), static_cast<int>(boxes.size())); }),
            CANVAS_STATUS_NO_MEMORY);
  for (canvas_region_t *x : {&r, &window, &cut, &copy, &empty}) _canvas_region_fini(x);
}

}  // namespace
