// Trapezoid lists, the direct cuts and polygons, and the skip list under the sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "alloc_hook.h"
#include "region.h"
#include "skiplist.h"
#include "traps.h"

namespace {

// Checks trapezoid lists, polygon edge lists and the skip list through their internal functions
// and fields. Coordinates are fixed point with 256 steps to the pixel, which this helper produces
// from whole pixels: pt(10, 0).x is 2560. Shape tests feed small figures whose cuts can be worked
// out by hand and compare the stored sides. The skip list tests compare the bottom chain with a
// simple model, and an allocation hook makes chosen allocations fail or counts them.
canvas_point_t pt(int x, int y) { return {x * 256, y * 256}; }

// Ties the list to a scope, so it is released even when a failed ASSERT returns from the test
// early.
struct traps_holder {
  canvas_traps_t traps;
  traps_holder() { _canvas_traps_init(&traps); }
  ~traps_holder() { _canvas_traps_fini(&traps); }
};

TEST(Traps, QuadsAndTrianglesCutIntoBands) {
  traps_holder h;
  canvas_point_t square[4] = {pt(0, 0), pt(10, 0), pt(10, 10), pt(0, 10)};
  ASSERT_EQ(_canvas_traps_tessellate_convex_quad(&h.traps, square), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(h.traps.num_traps, 1);
  const canvas_trapezoid_t &t = h.traps.traps[0];
  EXPECT_EQ(t.top, 0);
  EXPECT_EQ(t.bottom, 2560);
  EXPECT_EQ(t.left.p1.x, 0);
  EXPECT_EQ(t.left.p2.x, 0);
  EXPECT_EQ(t.right.p1.x, 2560);
  EXPECT_EQ(t.right.p2.x, 2560);

  traps_holder tri;
  // The bottom corners are given right before left, so the checks below show that the cut sorts
  // out the sides itself.
  canvas_point_t triangle[3] = {pt(0, 0), pt(10, 10), pt(-10, 10)};
  ASSERT_EQ(_canvas_traps_tessellate_triangle(&tri.traps, triangle), CANVAS_STATUS_SUCCESS);
  ASSERT_EQ(tri.traps.num_traps, 1);
  // Both sides start at the apex, which makes the top edge zero wide.
  EXPECT_EQ(tri.traps.traps[0].left.p1, pt(0, 0));
  EXPECT_EQ(tri.traps.traps[0].right.p1, pt(0, 0));
  EXPECT_EQ(tri.traps.traps[0].left.p2, pt(-10, 10));
  EXPECT_EQ(tri.traps.traps[0].right.p2, pt(10, 10));

  // A diamond: two bands, both orientations give the same pieces.
  for (bool reverse : {false, true}) {
    traps_holder d;
    // The corners lie at y 0, 5 and 10, hence two bands. Points inside satisfy |x - 5| + |y - 5|
    // <= 5: (2.6, 5) gives 2.4, while (1, 1) and (9, 9) give 8.
    canvas_point_t diamond[4] = {pt(5, 0), pt(10, 5), pt(5, 10), pt(0, 5)};
    if (reverse) std::reverse(diamond, diamond + 4);
    ASSERT_EQ(_canvas_traps_tessellate_convex_quad(&d.traps, diamond), CANVAS_STATUS_SUCCESS);
    ASSERT_EQ(d.traps.num_traps, 2);
    EXPECT_TRUE(_canvas_traps_contain(&d.traps, 5, 5));
    EXPECT_TRUE(_canvas_traps_contain(&d.traps, 2.6, 5));
    EXPECT_FALSE(_canvas_traps_contain(&d.traps, 1, 1));
    EXPECT_FALSE(_canvas_traps_contain(&d.traps, 9, 9));
  }
}

TEST(Traps, LimitsExtentsAndContainment) {
  traps_holder h;
  canvas_box_t limits = {pt(0, 0), pt(10, 10)};
  _canvas_traps_limit(&h.traps, &limits);
  canvas_box_t ext;
  _canvas_traps_extents(&h.traps, &ext);
  EXPECT_EQ(ext.p1, pt(0, 0));
  EXPECT_EQ(ext.p2, pt(0, 0));
  // Spans x from -20 to -5, entirely left of the limit at 0. The call still reports success
  // although nothing is stored.
  canvas_point_t a = pt(-20, 2), b = pt(-5, 4);
  ASSERT_EQ(_canvas_traps_tessellate_rectangle(&h.traps, &a, &b), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(h.traps.num_traps, 0) << "wholly left of the limits";
  // The right side has x = 5 + y / 2, so it meets the limit x = 10 at y = 10.
  canvas_line_t left = {pt(2, 0), pt(2, 20)}, right = {pt(5, 0), pt(15, 20)};  // crosses the right limit
  // Top -5 and bottom 20 are cut to the limits, 0 and 10 pixels, while the side lines keep their
  // own end points.
  _canvas_traps_add_trap(&h.traps, pt(0, -5).y, pt(0, 20).y, &left, &right);
  ASSERT_EQ(h.traps.num_traps, 1);
  EXPECT_EQ(h.traps.traps[0].top, 0);
  EXPECT_EQ(h.traps.traps[0].bottom, 2560);
  EXPECT_EQ(h.traps.traps[0].right.p2, pt(15, 20)) << "a crossing side is kept";
  _canvas_traps_extents(&h.traps, &ext);
  EXPECT_EQ(ext.p2.x, 2560) << "extents lowered to the limits";

  traps_holder r;
  canvas_point_t tl = pt(1, 1), br = pt(4, 3);
  ASSERT_EQ(_canvas_traps_tessellate_rectangle(&r.traps, &tl, &br), CANVAS_STATUS_SUCCESS);
  EXPECT_TRUE(_canvas_traps_contain(&r.traps, 1, 2));
  EXPECT_TRUE(_canvas_traps_contain(&r.traps, 4, 1)) << "top-right corner";
  // One fixed-point step above the top edge, the smallest distance that can count as outside.
  EXPECT_FALSE(_canvas_traps_contain(&r.traps, 2, 1 - 1.0 / 256));
  EXPECT_FALSE(_canvas_traps_contain(&r.traps, 1, 1)) << "the first point of the left side";
}

TEST(Traps, GrowthRegionsPathsAndTranslation) {
  traps_holder h;
  for (int i = 0; i < 40; i++) {
    canvas_point_t tl = pt(i, 0), br = pt(i + 1, 2);
    ASSERT_EQ(_canvas_traps_tessellate_rectangle(&h.traps, &tl, &br), CANVAS_STATUS_SUCCESS);
  }
  EXPECT_EQ(h.traps.num_traps, 40);
  // This is capacity, not the count; changing how the list grows changes the number.
  EXPECT_EQ(h.traps.traps_size, 64);
  canvas_region_t region;
  // Whole-pixel rectangles can become a region; the 40 columns, each 1 by 2, cover 40 by 2.
  ASSERT_EQ(_canvas_traps_extract_region(&h.traps, &region), CANVAS_STATUS_SUCCESS);
  canvas_rectangle_int_t e;
  _canvas_region_get_extents(&region, &e);
  EXPECT_EQ(e.width, 40u);
  EXPECT_EQ(e.height, 2u);
  _canvas_region_fini(&region);

  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  ASSERT_EQ(_canvas_traps_path(&h.traps, &path), CANVAS_STATUS_SUCCESS);
  double x1, y1, x2, y2;
  _canvas_path_fixed_bounds(&path, &x1, &y1, &x2, &y2, 0.1);
  EXPECT_EQ(x2, 40);
  EXPECT_EQ(y2, 2);
  _canvas_path_fixed_fini(&path);

  // Offsets are in whole pixels: 3 becomes 768 and -1 becomes -256 in fixed point.
  _canvas_traps_translate(&h.traps, 3, -1);
  EXPECT_EQ(h.traps.traps[0].top, -256);
  EXPECT_EQ(h.traps.traps[0].left.p1.x, 768);

  traps_holder half;
  // 128 is half a pixel, which a region of integer rectangles cannot hold.
  canvas_point_t tl = {0, 128}, br = pt(2, 2);
  ASSERT_EQ(_canvas_traps_tessellate_rectangle(&half.traps, &tl, &br), CANVAS_STATUS_SUCCESS);
  EXPECT_EQ(_canvas_traps_extract_region(&half.traps, &region), CANVAS_INT_STATUS_UNSUPPORTED);

  traps_holder failing;
  canvas_point_t a = pt(0, 0), b = pt(1, 1), c = pt(2, 0), d = pt(3, 1);
  ASSERT_EQ(_canvas_traps_tessellate_rectangle(&failing.traps, &a, &b), CANVAS_STATUS_SUCCESS);
  // The second rectangle needs an allocation; when that fails the list must keep the first one
  // intact.
  EXPECT_EQ(alloc_hook::failing_at(1, [&] { return _canvas_traps_tessellate_rectangle(&failing.traps, &c, &d); }),
            CANVAS_STATUS_NO_MEMORY);
  EXPECT_EQ(failing.traps.num_traps, 1);
  // Clearing also resets the latched error, so the list can be used again.
  _canvas_traps_clear(&failing.traps);
  EXPECT_EQ(failing.traps.status, CANVAS_STATUS_SUCCESS);

  canvas_trapezoid_t scaled[1];
  // The offset is applied before the scale: the bottom is 512 - 256 = 256 after the earlier move,
  // then (256 + 256) * 2 = 1024. Scaling first would give 768.
  _canvas_trapezoid_array_translate_and_scale(scaled, h.traps.traps, 1, 1, 1, 2, 2);
  EXPECT_EQ(scaled[0].bottom, (256 + 256) * 2) << "the bottom was moved to 1 above";
}

TEST(Polygon, EdgesAreStoredTopDownAndGrowByFour) {
  canvas_polygon_t p;
  _canvas_polygon_init(&p);
  canvas_point_t a = pt(0, 0), b = pt(10, 0), c = pt(10, 10);
  _canvas_polygon_move_to(&p, &a);
  _canvas_polygon_line_to(&p, &b);
  _canvas_polygon_line_to(&p, &c);
  _canvas_polygon_close(&p);
  // The horizontal edge from a to b is dropped. The closing edge from c up to a is stored from a
  // to c with downward 0, which keeps its original direction.
  ASSERT_EQ(p.num_edges, 2);
  EXPECT_EQ(p.edges[0].edge.p1, b);
  EXPECT_EQ(p.edges[0].downward, 1);
  EXPECT_EQ(p.edges[1].edge.p1, a);
  EXPECT_EQ(p.edges[1].edge.p2, c);
  EXPECT_EQ(p.edges[1].downward, 0);
  // The y values alternate between -5 and 5, so no step is horizontal: 31 new edges plus the 2
  // from the triangle make 33.
  for (int i = 0; i < 32; i++) {  // the first only moves: the contour was closed
    canvas_point_t q = pt(i, i % 2 ? 5 : -5);
    _canvas_polygon_line_to(&p, &q);
  }
  EXPECT_EQ(p.num_edges, 33);
  EXPECT_EQ(p.edges_size, 128);
  _canvas_polygon_fini(&p);
}

// ---- skip list ----

struct number_elt {
  int value;
  // Not looked at by the comparison, so it tells equal values apart and shows which was inserted
  // first.
  int tag;
  // The links the list threads through its stored element; ELT_DATA and DATA_ELT convert between
  // this member and the enclosing struct.
  canvas_skip_elt_t elt;
};

// Subtraction is enough because the values used here are small and their difference cannot
// overflow.
int compare_numbers(canvas_skip_list_t *, const void *a, const void *b) {
  return static_cast<const number_elt *>(a)->value - static_cast<const number_elt *>(b)->value;
}

// The level 0 chain links the whole list in order, so walking it gives the full contents.
std::vector<std::pair<int, int>> contents(canvas_skip_list_t *list) {
  std::vector<std::pair<int, int>> out;
  for (canvas_skip_elt_t *e = list->chains[0]; e != nullptr; e = e->next[0]) {
    auto *n = static_cast<number_elt *>(ELT_DATA(list, e));
    out.push_back({n->value, n->tag});
  }
  return out;
}

TEST(SkipList, OrdersUniqueInsertionAndRemoval) {
  canvas_skip_list_t list;
  _canvas_skip_list_init(&list, compare_numbers, sizeof(number_elt));
  for (int v : {1, 3, 2}) {
    number_elt e = {v, 0, {}};
    ASSERT_NE(_canvas_skip_list_insert(&list, &e, false), nullptr);
  }
  number_elt two = {2, 1, {}};
  // With the unique flag an equal element is not added; the stored one comes back, recognisable by
  // tag 0.
  auto *stored = static_cast<number_elt *>(_canvas_skip_list_insert(&list, &two, true));
  EXPECT_EQ(stored->tag, 0) << "the one already there";
  EXPECT_EQ(contents(&list), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}}));
  // Without the flag the equal element goes in after the one already there.
  ASSERT_NE(_canvas_skip_list_insert(&list, &two, false), nullptr);
  EXPECT_EQ(contents(&list), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {3, 0}}));
  number_elt key = {3, 0, {}};
  EXPECT_NE(_canvas_skip_list_find(&list, &key), nullptr);
  _canvas_skip_list_delete(&list, &key);
  key.value = 2;
  // Deleting by key takes the first of the equal elements, so tag 1 remains.
  _canvas_skip_list_delete(&list, &key);
  EXPECT_EQ(contents(&list), (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}));
  number_elt missing = {7, 0, {}};
  EXPECT_EQ(_canvas_skip_list_find(&list, &missing), nullptr);
  _canvas_skip_list_fini(&list);
}

TEST(SkipList, RandomWorkloadAgainstASortedVector) {
  canvas_skip_list_t list;
  _canvas_skip_list_init(&list, compare_numbers, sizeof(number_elt));
  std::vector<int> model;
  std::vector<number_elt *> held;
  uint32_t s = 99;
  for (int step = 0; step < 5000; step++) {
    s = s * 1103515245u + 12345u;
    int v = static_cast<int>((s >> 8) % 500);
    // Inserts about two times in three, and whenever the model is empty, so the removal branch has
    // a node to take.
    if ((s >> 4) % 3 != 0 || model.empty()) {
      number_elt e = {v, 0, {}};
      auto *p = static_cast<number_elt *>(_canvas_skip_list_insert(&list, &e, false));
      ASSERT_NE(p, nullptr);
      model.insert(std::upper_bound(model.begin(), model.end(), v), v);
    } else {
      // Remove a held node directly, as the sweep does.
      canvas_skip_elt_t *e = list.chains[0];
      // k is below the element count, so the walk below ends on a real node.
      size_t k = (s >> 12) % model.size();
      for (size_t i = 0; i < k; i++) e = e->next[0];
      // Read before the deletion, after which the node may be handed out again.
      int value = static_cast<number_elt *>(ELT_DATA(&list, e))->value;
      _canvas_skip_list_delete_given(&list, e);
      model.erase(std::find(model.begin(), model.end(), value));
    }
  }
  std::vector<int> got;
  for (auto &[v, t] : contents(&list)) got.push_back(v);
  EXPECT_EQ(got, model);
  while (list.chains[0] != nullptr) _canvas_skip_list_delete_given(&list, list.chains[0]);
  // Once the list is empty its levels must have shrunk back as well.
  EXPECT_EQ(list.max_level, 0);
  uint64_t before = alloc_hook::allocations();
  for (int i = 0; i < 20; i++) {
    number_elt e = {i, 0, {}};
    ASSERT_NE(_canvas_skip_list_insert(&list, &e, false), nullptr);
  }
  EXPECT_EQ(alloc_hook::allocations(), before) << "freed nodes are reused";
  _canvas_skip_list_fini(&list);

  canvas_skip_list_t failing;
  _canvas_skip_list_init(&failing, compare_numbers, sizeof(number_elt));
  number_elt e = {1, 0, {}};
  // A failed insertion returns null and must leave the list empty, without a raised level.
  EXPECT_EQ(alloc_hook::failing_at(1, [&] { return _canvas_skip_list_insert(&failing, &e, false); }), nullptr);
  EXPECT_EQ(failing.max_level, 0);
  _canvas_skip_list_fini(&failing);
}

}  // namespace
namespace {
// Shared by the comparison and the test loop, so each comparison also changes later steps. The
// fixed seed repeats the same sequence.
uint32_t chaos = 1;
// Ignores its operands and returns -1, 0 or 1 from the generator.
int chaotic_compare(canvas_skip_list_t *, const void *, const void *) {
  chaos = chaos * 1103515245u + 12345u;
  return static_cast<int>((chaos >> 16) % 3) - 1;
}
TEST(SkipList, StructureSurvivesAnInconsistentOrder) {
  canvas_skip_list_t list;
  _canvas_skip_list_init(&list, chaotic_compare, sizeof(number_elt));
  std::vector<canvas_skip_elt_t *> held;
  int count = 0;
  for (int step = 0; step < 20000; step++) {
    chaos = chaos * 1103515245u + 12345u;
    if ((chaos >> 20) % 3 != 0 || held.empty()) {
      number_elt e = {step, 0, {}};
      auto *p = static_cast<number_elt *>(_canvas_skip_list_insert(&list, &e, false));
      held.push_back(DATA_ELT(&list, p));
      count++;
    } else {
      size_t k = (chaos >> 8) % held.size();
      // Removal goes by node, since a search by key has no meaning under this comparison.
      _canvas_skip_list_delete_given(&list, held[k]);
      held.erase(held.begin() + k);
      count--;
    }
    // Recounting after each step catches a lost node at the step that lost it.
    int n = 0;
    for (canvas_skip_elt_t *e = list.chains[0]; e != nullptr; e = e->next[0]) n++;
    ASSERT_EQ(n, count) << "step " << step;
  }
  _canvas_skip_list_fini(&list);
}
}  // namespace
