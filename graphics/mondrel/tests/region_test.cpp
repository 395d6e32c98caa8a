// Region operations of both families against a bitmap oracle on a small grid, plus the documented edge cases,
// the error reports and the broken-region rules.
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cstdio>
#include <string>
#include <vector>

#include "mondrel.h"

namespace {

// Draws random box lists, builds regions from them through one set of templates run for both the
// 32-bit and 16-bit families, and compares each result with the same boxes painted into a bitset.
// A result must both cover the right pixels and equal the region rebuilt from those pixels, so
// badly split or unmerged boxes are caught too. Fixed cases after that pin what a bitmap cannot
// show: single-box storage, clamping, growth, error text and broken regions. The last test swaps
// library-wide pointers, which stay in force once it returns.
constexpr int kGrid = 16;  // oracle pixels 0..15 in x and y
// Top-left corners run from -2 to 19 and sides from 0 to 7, so boxes can straddle an edge of the
// grid or miss it altogether.
constexpr int kSpread = 20;  // random boxes reach a little outside the grid
using bitmap = std::bitset<kGrid * kGrid>;

// Gives the 32-bit functions the short names the templates call as F::name. An operation added to
// the templates needs an entry here and in fam16.
struct fam32 {
  using R = mondrel_region32_t;
  using B = mondrel_box32_t;
  static constexpr auto init = mondrel_region32_init;
  static constexpr auto init_rect = mondrel_region32_init_rect;
  static constexpr auto init_rects = mondrel_region32_init_rects;
  static constexpr auto fini = mondrel_region32_fini;
  static constexpr auto copy = mondrel_region32_copy;
  static constexpr auto unite = mondrel_region32_union;
  static constexpr auto intersect = mondrel_region32_intersect;
  static constexpr auto subtract = mondrel_region32_subtract;
  static constexpr auto inverse = mondrel_region32_inverse;
  static constexpr auto translate = mondrel_region32_translate;
  static constexpr auto contains_point = mondrel_region32_contains_point;
  static constexpr auto contains_rectangle = mondrel_region32_contains_rectangle;
  static constexpr auto not_empty = mondrel_region32_not_empty;
  static constexpr auto rectangles = mondrel_region32_rectangles;
  static constexpr auto equal = mondrel_region32_equal;
  static constexpr auto selfcheck = mondrel_region32_selfcheck;
};

struct fam16 {
  using R = mondrel_region16_t;
  using B = mondrel_box16_t;
  static constexpr auto init = mondrel_region_init;
  static constexpr auto init_rect = mondrel_region_init_rect;
  static constexpr auto init_rects = mondrel_region_init_rects;
  static constexpr auto fini = mondrel_region_fini;
  static constexpr auto copy = mondrel_region_copy;
  static constexpr auto unite = mondrel_region_union;
  static constexpr auto intersect = mondrel_region_intersect;
  static constexpr auto subtract = mondrel_region_subtract;
  static constexpr auto inverse = mondrel_region_inverse;
  static constexpr auto translate = mondrel_region_translate;
  static constexpr auto contains_point = mondrel_region_contains_point;
  static constexpr auto contains_rectangle = mondrel_region_contains_rectangle;
  static constexpr auto not_empty = mondrel_region_not_empty;
  static constexpr auto rectangles = mondrel_region_rectangles;
  static constexpr auto equal = mondrel_region_equal;
  static constexpr auto selfcheck = mondrel_region_selfcheck;
};

// Linear congruential generator whose state wraps modulo 2^32. The low bits of such a state repeat
// quickly, so next() drops the lowest eight.
struct rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // Half-open: range(0, 9) gives 0 to 8. hi must be above lo, since equal bounds would divide by
  // zero.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo)); }
};

// Sets bit y * 16 + x for each pixel of the half-open boxes, cut to the grid. {-2, 0, 2, 1} sets
// bits 0 and 1; a box with zero width or height sets none, and overlaps do no harm.
template <class F> bitmap paint(const std::vector<typename F::B> &boxes) {
  bitmap m;
  for (const auto &b : boxes)
    for (int y = std::max<int>(b.y1, 0); y < std::min<int>(b.y2, kGrid); ++y)
      for (int x = std::max<int>(b.x1, 0); x < std::min<int>(b.x2, kGrid); ++x) m.set(y * kGrid + x);
  return m;
}

// Paints the region's own rectangle list, so it can be compared with the bitmap painted from the
// input. An empty region returns before the rectangle pointer is read.
template <class F> bitmap to_bitmap(const typename F::R &r) {
  int n = 0;
  const typename F::B *b = F::rectangles(&r, &n);
  if (!F::not_empty(&r)) return {};
  return paint<F>(std::vector<typename F::B>(b, b + n));
}

// The coalesced banded form is unique, so the region built from the oracle's pixels is the expected one.
template <class F> void expect_canonical(const typename F::R &r, const bitmap &want) {
  // A failed ASSERT leaves only this helper, so oracle_run carries on with its next check.
  ASSERT_TRUE(F::selfcheck(&r));
  ASSERT_EQ(to_bitmap<F>(r), want);
  // One 1x1 box for each set pixel, in row order: bit 35 is x 3, y 2 and becomes {3, 2, 4, 3}.
  // init_rects then has to merge them into the banded form.
  std::vector<typename F::B> pixels;
  for (int i = 0; i < kGrid * kGrid; ++i)
    if (want[i])
      pixels.push_back({int16_t(i % kGrid), int16_t(i / kGrid), int16_t(i % kGrid + 1), int16_t(i / kGrid + 1)});
  typename F::R canon;
  F::init_rects(&canon, pixels.data(), static_cast<int>(pixels.size()));
  // With no pixels there is no shape to compare, so the region only has to report itself empty.
  if (want.any()) EXPECT_TRUE(F::equal(&r, &canon));
  else EXPECT_FALSE(F::not_empty(&r));
  F::fini(&canon);
}

template <class F> std::vector<typename F::B> random_boxes(rng &g, int count) {
  std::vector<typename F::B> v;
  for (int i = 0; i < count; ++i) {
    // The draws happen in a fixed order, x1, y1, width, height, so a seed always gives the same
    // boxes. Zero sides are wanted: init_rects must ignore such boxes just as paint does.
    int x1 = g.range(-2, kSpread), y1 = g.range(-2, kSpread);
    v.push_back({int16_t(x1), int16_t(y1), int16_t(x1 + g.range(0, 8)), int16_t(y1 + g.range(0, 8))});
  }
  return v;
}

template <class F> void oracle_run() {
  rng g{12345};
  for (int iter = 0; iter < 600; ++iter) {
    // Each list holds 0 to 8 boxes, so empty operands come up as well.
    auto ba = random_boxes<F>(g, g.range(0, 9)), bb = random_boxes<F>(g, g.range(0, 9));
    // Only the grid is compared, so both operands are clipped to it first.
    typename F::R grid, a, b, raw;
    F::init_rect(&grid, 0, 0, kGrid, kGrid);
    F::init_rects(&raw, ba.data(), static_cast<int>(ba.size()));
    // The destination of an operation must already be an initialised region, whereas init_rects
    // sets up raw itself. That is why raw is finished before each reuse.
    F::init(&a);
    F::intersect(&a, &raw, &grid);
    F::fini(&raw);
    F::init_rects(&raw, bb.data(), static_cast<int>(bb.size()));
    F::init(&b);
    F::intersect(&b, &raw, &grid);
    F::fini(&raw);
    // The unclipped lists serve here because paint cuts to the grid itself, matching the
    // intersection with grid above.
    bitmap ma = paint<F>(ba), mb = paint<F>(bb);
    expect_canonical<F>(a, ma);

    typename F::R out;
    // out is reused for all four operations, so each one must also fully replace the previous
    // result.
    F::init(&out);
    ASSERT_TRUE(F::unite(&out, &a, &b));
    expect_canonical<F>(out, ma | mb);
    ASSERT_TRUE(F::intersect(&out, &a, &b));
    expect_canonical<F>(out, ma & mb);
    ASSERT_TRUE(F::subtract(&out, &a, &b));
    expect_canonical<F>(out, ma & ~mb);
    // The first corner lies in 0..7 and the second in 8..16, so the box is never empty and never
    // leaves the grid.
    typename F::B inv = {int16_t(g.range(0, 8)), int16_t(g.range(0, 8)), int16_t(g.range(8, 17)),
                         int16_t(g.range(8, 17))};
    // The inverse is the part of inv that a does not cover, hence the painted box with ma's pixels
    // removed.
    ASSERT_TRUE(F::inverse(&out, &a, &inv));
    expect_canonical<F>(out, paint<F>({inv}) & ~ma);

    // Destinations that alias a source.
    typename F::R alias;
    F::init(&alias);
    F::copy(&alias, &a);
    // Here the destination is the first source; in the subtraction and intersection below it is
    // the second. Subtraction depends on operand order, so overwriting b too early would show up
    // there.
    ASSERT_TRUE(F::unite(&alias, &alias, &b));
    expect_canonical<F>(alias, ma | mb);
    F::copy(&alias, &b);
    ASSERT_TRUE(F::subtract(&alias, &a, &alias));
    expect_canonical<F>(alias, ma & ~mb);
    F::copy(&alias, &a);
    ASSERT_TRUE(F::intersect(&alias, &b, &alias));
    expect_canonical<F>(alias, ma & mb);

    // Translation inside the 16-bit range, and back.
    F::copy(&alias, &a);
    // The shift takes boxes off the grid, up to y = -2 and x = 19, but nowhere near the 16-bit
    // limits, so nothing is clamped and the way back restores every pixel.
    F::translate(&alias, 3, -2);
    F::translate(&alias, -3, 2);
    expect_canonical<F>(alias, ma);

    // Point and rectangle queries against the oracle.
    for (int k = 0; k < 8; ++k) {
      // Points from -1 to 16 include one step beyond each edge.
      int x = g.range(-1, kGrid + 1), y = g.range(-1, kGrid + 1);
      // The bounds must be tested before the lookup: x = 16, y = 0 would otherwise read bit 16,
      // which is the pixel (0, 1).
      bool inside = x >= 0 && y >= 0 && x < kGrid && y < kGrid && ma[y * kGrid + x];
      EXPECT_EQ(F::contains_point(&a, x, y, nullptr) != 0, inside);
      typename F::B rect = {int16_t(g.range(0, 12)), int16_t(g.range(0, 12)), 0, 0};
      // Sides of 1 to 4 from a corner of at most 11 end at 15 or less, so mr holds the whole
      // rectangle and is never empty. An empty mr would count as IN for any region.
      rect.x2 = int16_t(rect.x1 + g.range(1, 5));
      rect.y2 = int16_t(rect.y1 + g.range(1, 5));
      bitmap mr = paint<F>({rect});
      int want = (ma & mr) == mr ? MONDREL_REGION_IN : (ma & mr).any() ? MONDREL_REGION_PART : MONDREL_REGION_OUT;
      EXPECT_EQ(F::contains_rectangle(&a, &rect), want);
    }
    F::fini(&alias);
    F::fini(&out);
    F::fini(&a);
    F::fini(&b);
    F::fini(&grid);
  }
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and must declare their
// regions inside. fn must not start a stderr capture of its own, as gtest allows one at a time.
std::string captured_stderr(void (*fn)()) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

// Both runs start from the same seed and so test the two families on the same boxes.
TEST(Region, Oracle32) { oracle_run<fam32>(); }
TEST(Region, Oracle16) { oracle_run<fam16>(); }

TEST(Region, DocumentedShapes) {
  mondrel_region32_t r;
  mondrel_box32_t side[] = {{0, 0, 10, 10}, {10, 0, 20, 10}};
  ASSERT_TRUE(mondrel_region32_init_rects(&r, side, 2));
  // A null data pointer means the region is the single box in extents, so the two side-by-side
  // boxes have merged into one.
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.extents.x2, 20);
  mondrel_region32_fini(&r);

  mondrel_box32_t stacked[] = {{0, 0, 10, 5}, {0, 5, 10, 10}};
  ASSERT_TRUE(mondrel_region32_init_rects(&r, stacked, 2));
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.extents.y2, 10);
  mondrel_region32_fini(&r);

  mondrel_region32_t a, b, u;
  mondrel_region32_init_rect(&a, 0, 0, 10, 10);
  // The last two arguments are width and height, so b covers (5, 5) to (15, 15).
  mondrel_region32_init_rect(&b, 5, 5, 10, 10);
  mondrel_region32_init(&u);
  ASSERT_TRUE(mondrel_region32_union(&u, &a, &b));
  int n = 0;
  mondrel_box32_t *boxes = mondrel_region32_rectangles(&u, &n);
  ASSERT_EQ(n, 3);
  // The overlap splits the union into three bands: rows 0 to 5 from a alone, 5 to 10 from both
  // joined across x 0 to 15, and 10 to 15 from b alone.
  const mondrel_box32_t want[] = {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes[i].x1, want[i].x1);
    EXPECT_EQ(boxes[i].y1, want[i].y1);
    EXPECT_EQ(boxes[i].x2, want[i].x2);
    EXPECT_EQ(boxes[i].y2, want[i].y2);
  }
  EXPECT_EQ(u.extents.x2, 15);

  // Extents that only touch: empty, collapsed at the destination's previous (x1, y1).
  mondrel_region32_t c;
  // c starts at x = 10, exactly where a ends. The right edge is exclusive, so they share no pixel.
  mondrel_region32_init_rect(&c, 10, 0, 5, 5);
  ASSERT_TRUE(mondrel_region32_intersect(&u, &a, &c));
  EXPECT_FALSE(mondrel_region32_not_empty(&u));
  EXPECT_EQ(u.extents.x1, 0);
  EXPECT_EQ(u.extents.x2, 0);
  mondrel_region32_fini(&u);
  mondrel_region32_fini(&a);
  mondrel_region32_fini(&b);
  mondrel_region32_fini(&c);
}

TEST(Region, ContainsRectangleCases) {
  mondrel_region32_t r;
  mondrel_box32_t gap[] = {{0, 0, 4, 4}, {6, 0, 10, 4}};
  mondrel_region32_init_rects(&r, gap, 2);
  // Spans the gap between x 4 and 6, so it is only partly covered although both of its ends lie in
  // a box.
  mondrel_box32_t across = {2, 1, 8, 3};
  EXPECT_EQ(mondrel_region32_contains_rectangle(&r, &across), MONDREL_REGION_PART);
  mondrel_region32_fini(&r);
  mondrel_box32_t bands[] = {{0, 0, 10, 5}, {2, 5, 12, 10}};
  mondrel_region32_init_rects(&r, bands, 2);
  // Neither box holds this rectangle alone: rows 2 to 5 lie in the first band and rows 5 to 8 in
  // the second, and x 3 to 9 fits both.
  mondrel_box32_t inside = {3, 2, 9, 8};
  EXPECT_EQ(mondrel_region32_contains_rectangle(&r, &inside), MONDREL_REGION_IN);
  mondrel_region32_fini(&r);
}

TEST(Region, TranslateClamps) {
  // Only x is shifted and compared; out is not read when empty is set.
  struct Case {
    mondrel_box32_t in;
    int dx;
    mondrel_box32_t out;
    bool empty;
  };
  const Case cases[] = {
      {{-40000, 0, -30000, 10}, 0, {-32768, 0, -30000, 10}, false},
      {{0, 0, 10, 10}, -32778, {}, true},  // x2 lands on -32768
      // A 32-bit box over both limits keeps its x2: only x1 is raised.
      {{-40000, 0, 40000, 10}, 0, {-32768, 0, 40000, 10}, false},
  };
  for (const Case &c : cases) {
    mondrel_region32_t r;
    mondrel_region32_init_with_extents(&r, &c.in);
    testing::internal::CaptureStderr();
    mondrel_region32_translate(&r, c.dx, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(mondrel_region32_not_empty(&r) == 0, c.empty);
    if (!c.empty) {
      EXPECT_EQ(r.extents.x1, c.out.x1);
      EXPECT_EQ(r.extents.x2, c.out.x2);
    }
    mondrel_region32_fini(&r);
  }
  mondrel_region32_t two;
  // One box ends left of -32768 and the other starts right of 32767. Even a translation by zero
  // applies the limits, so both are dropped.
  mondrel_box32_t outside[] = {{-50000, 0, -40000, 5}, {40000, 0, 50000, 5}};
  mondrel_region32_init_rects(&two, outside, 2);
  mondrel_region32_translate(&two, 0, 0);
  EXPECT_FALSE(mondrel_region32_not_empty(&two));
  mondrel_region32_fini(&two);
}

TEST(Region, GrowthSequence) {
  mondrel_region32_t r;
  mondrel_region32_init(&r);
  std::vector<int> sizes;
  for (int i = 0; i < 700; ++i) {
    // Boxes one pixel wide at every second x never touch, so each call adds exactly one rectangle
    // to the same band. r is both source and destination.
    ASSERT_TRUE(mondrel_region32_union_rect(&r, &r, 2 * i, 0, 1, 1));
    // data is null while the region is a single box. A size is noted only when it changes, so the
    // list holds one entry for each reallocation.
    if (r.data && (sizes.empty() || sizes.back() != r.data->size)) sizes.push_back(r.data->size);
  }
  // The band operator reserves twice the larger input, then growth doubles to 500 and adds 250.
  ASSERT_GE(sizes.size(), 3u);
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_GT(sizes[i], sizes[i - 1]);
  EXPECT_EQ(mondrel_region32_n_rects(&r), 700);
  mondrel_region32_fini(&r);
}

TEST(Region, ErrorReports) {
  EXPECT_EQ(captured_stderr([] {
              mondrel_region16_t r;
              // The right edge would be 33000, above the 16-bit maximum of 32767. The region is
              // left empty and can still be finished.
              mondrel_region_init_rect(&r, 32000, 0, 1000, 10);
              EXPECT_FALSE(mondrel_region_not_empty(&r));
              mondrel_region_fini(&r);
            }),
            "*** BUG ***\nmondrel_region_init_rect: Invalid rectangle passed\n"
            "Set a breakpoint on 'log_region_error' to debug\n\n");
  EXPECT_EQ(captured_stderr([] {
              mondrel_region32_t r;
              // x1 lies right of x2. The call still returns true with an empty region, and the
              // report names init_rect although init_rects was called.
              mondrel_box32_t bad = {5, 0, 0, 5};
              EXPECT_TRUE(mondrel_region32_init_rects(&r, &bad, 1));
              EXPECT_FALSE(mondrel_region32_not_empty(&r));
              mondrel_region32_fini(&r);
            }),
            "*** BUG ***\nmondrel_region32_init_rect: Invalid rectangle passed\n"
            "Set a breakpoint on 'log_region_error' to debug\n\n");
  EXPECT_EQ(captured_stderr([] {
              mondrel_region32_t r;
              mondrel_region32_init(&r);
              EXPECT_EQ(mondrel_region32_print(&r), 0);
            }),
            "num: 0 size: 0\nextents: 0 0 0 0\n\n");
  EXPECT_EQ(captured_stderr([] {
              mondrel_region32_t r, d;
              // The copy takes the malformed extents along; both reports name their operation.
              mondrel_region32_init_rect(&r, 0, 0, 4, 4);
              mondrel_region32_init(&d);
              // r is not finished afterwards, because fini would report the malformed extents a
              // third time and change the expected text.
              r.extents.x2 = -1;  // malformed on purpose
              mondrel_region32_copy(&d, &r);
              mondrel_region32_fini(&d);
            }),
            "*** BUG ***\nmondrel_region32_copy: Malformed region src\n"
            "Set a breakpoint on 'log_region_error' to debug\n\n"
            "*** BUG ***\nmondrel_region32_fini: Malformed region region\n"
            "Set a breakpoint on 'log_region_error' to debug\n\n");
}

// A region broken by a record that would exceed the box limit; the boxes are never read.
static void make_broken(mondrel_region32_t *r) {
  static const mondrel_box32_t box = {0, 0, 1, 1};
  // 0x10000000 boxes of 16 bytes come to 2^32 bytes, one more than an unsigned 32-bit size can
  // hold. Only one box really exists, so the count must stay large enough to be refused before any
  // box is read.
  EXPECT_FALSE(mondrel_region32_init_rects(r, &box, 0x10000000));
}

TEST(Region, BrokenRegions) {
  mondrel_region32_t broken, dst, ok;
  make_broken(&broken);
  EXPECT_FALSE(mondrel_region32_not_empty(&broken));
  EXPECT_EQ(mondrel_region32_n_rects(&broken), 0);
  // A broken region answers the queries above like an empty one; selfcheck is what tells them
  // apart.
  EXPECT_FALSE(mondrel_region32_selfcheck(&broken));
  mondrel_region32_init_rect(&ok, 0, 0, 5, 5);
  mondrel_region32_init(&dst);
  testing::internal::CaptureStderr();
  // Copying from a broken region reports the failure and leaves the copy broken.
  EXPECT_FALSE(mondrel_region32_copy(&dst, &broken));
  EXPECT_FALSE(mondrel_region32_selfcheck(&dst));
  // The broken operand is tried in second and in first place, as either one must make the
  // operation fail.
  EXPECT_FALSE(mondrel_region32_union(&dst, &ok, &broken));
  EXPECT_FALSE(mondrel_region32_intersect(&dst, &broken, &ok));
  EXPECT_FALSE(mondrel_region32_subtract(&dst, &ok, &broken));
  mondrel_box32_t box = {0, 0, 3, 3};
  EXPECT_FALSE(mondrel_region32_inverse(&dst, &broken, &box));
  mondrel_region16_t r16;
  mondrel_region_init(&r16);
  EXPECT_FALSE(mondrel_region16_copy_from_region32(&r16, &broken));
  testing::internal::GetCapturedStderr();
  // A complete result mends the destination.
  EXPECT_TRUE(mondrel_region32_union(&dst, &ok, &ok));
  EXPECT_TRUE(mondrel_region32_selfcheck(&dst));
  mondrel_region_fini(&r16);
  mondrel_region32_fini(&dst);
  mondrel_region32_fini(&ok);
}

TEST(Region, WidthConversions) {
  mondrel_region16_t r16;
  mondrel_region32_t r32;
  std::vector<mondrel_box16_t> boxes;
  // Each box is two wide and two high and leaves a one-pixel gap to the next, so rows 1 to 19 each
  // hold two spans. The region therefore has 1 + 19 * 2 + 1 = 40 rectangles, not 20.
  for (int i = 0; i < 20; ++i) boxes.push_back({int16_t(3 * i - 30), int16_t(i), int16_t(3 * i - 28), int16_t(i + 2)});
  ASSERT_TRUE(mondrel_region_init_rects(&r16, boxes.data(), 20));
  mondrel_region32_init(&r32);
  ASSERT_TRUE(mondrel_region32_copy_from_region16(&r32, &r16));
  EXPECT_EQ(mondrel_region32_n_rects(&r32), mondrel_region_n_rects(&r16));
  EXPECT_EQ(r32.extents.x1, -30);
  mondrel_region16_t back;
  mondrel_region_init(&back);
  ASSERT_TRUE(mondrel_region16_copy_from_region32(&back, &r32));
  EXPECT_TRUE(mondrel_region_equal(&back, &r16));
  mondrel_region32_t empty;
  mondrel_region32_init(&empty);
  // back still holds the earlier shape, so this also checks that converting an empty region clears
  // the destination.
  ASSERT_TRUE(mondrel_region16_copy_from_region32(&back, &empty));
  EXPECT_FALSE(mondrel_region_not_empty(&back));
  mondrel_region_fini(&back);
  mondrel_region_fini(&r16);
  mondrel_region32_fini(&r32);
}

TEST(Region, StaticPointersAreReadAtUse) {
  // These must be static: the library keeps the pointers, and 16-bit regions initialised after
  // this test still use them.
  static mondrel_box16_t box = {0, 0, 0, 0};
  static mondrel_region16_data_t empty = {0, 0}, broken = {0, 0};
  mondrel_region_set_static_pointers(&box, &empty, &broken);
  mondrel_region16_t r;
  mondrel_region_init(&r);
  // Compares addresses, which shows that init stores the pointer set above and not one fixed
  // earlier.
  EXPECT_EQ(r.data, &empty);
  EXPECT_EQ(r.extents.x1, 0);
  EXPECT_TRUE(mondrel_region_selfcheck(&r));
  mondrel_region_fini(&r);
}
