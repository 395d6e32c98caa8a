// Filled and textured polygons: rows, crossings, the caches and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "alloc_hook.h"
#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;
using Points = std::set<std::pair<int, int>>;

// In the last row the vertical edge and the slanted edge both cross at x = 0, so the row shrinks
// to one pixel. Row 0 runs from 0 to 10 with both ends drawn.
TEST(Polygons, TriangleExample) {
  Surface s = make_surface(Format::kArgb32, 16, 16);
  EXPECT_EQ(filledTrigonColor(s.get(), 0, 0, 10, 0, 0, 10, 0xFFFFFFFF), 0);
  const Points p = drawn(s.get(), 0);
  int bottom = 0;
  for (const auto &[x, y] : p) bottom = std::max(bottom, y);
  EXPECT_EQ(bottom, 10);
  EXPECT_TRUE(p.count({0, 10}));
  EXPECT_FALSE(p.count({1, 10}));
  EXPECT_TRUE(p.count({0, 0}) && p.count({10, 0}));
}

// The fill's pixels straight from its rules: every row, every edge, 16.16 crossings, nearest-integer ends.
Points reference_fill(const std::vector<Sint16> &vx, const std::vector<Sint16> &vy, const SDL_Rect &clip) {
  const int n = int(vx.size());
  const int miny = *std::min_element(vy.begin(), vy.end()), maxy = *std::max_element(vy.begin(), vy.end());
  // Adding bit 15 to the whole part rounds to the nearest integer with halves going up: 2.5 is
  // 163840, which gives 2 + 1 = 3.
  auto near = [](int64_t v) { return int((v >> 16) + ((v & 32768) >> 15)); };
  Points out;
  for (int y = miny; y <= maxy; ++y) {
    std::vector<int64_t> c;
    for (int i = 0; i < n; ++i) {
      // Each edge runs from the previous vertex to vertex i; for i = 0 that is the last vertex,
      // which closes the outline.
      int y1 = vy[size_t((i + n - 1) % n)], y2 = vy[size_t(i)], x1 = vx[size_t((i + n - 1) % n)], x2 = vx[size_t(i)];
      // A horizontal edge has no single crossing with a row, and skipping it also keeps y2 - y1
      // from being zero in the division below.
      if (y1 == y2) continue;
      if (y1 > y2) std::swap(y1, y2), std::swap(x1, x2);
      // An edge owns its top row but not its bottom one, so a vertex where one edge ends and the
      // next begins counts once. The polygon's last row would then get no crossings at all, so
      // there the edges that end on it are taken instead. The fraction of the height is truncated
      // to 16 bits before it is multiplied by the width, and that order affects the rounding.
      if ((y >= y1 && y < y2) || (y == maxy && y > y1 && y <= y2))
        c.push_back(int64_t(65536) * (y - y1) / (y2 - y1) * (x2 - x1) + int64_t(65536) * x1);
    }
    // Edges are visited in outline order, so the crossings must be sorted before neighbours can be
    // paired into inside spans.
    std::sort(c.begin(), c.end());
    for (size_t i = 0; i + 1 < c.size(); i += 2) {
      // The nudge by 1/65536 pulls both ends inwards, which only matters at exact halves: a left
      // end at 2.5 becomes 3 and a right end at 2.5 becomes 2.
      int a = near(c[i] + 1), b = near(c[i + 1] - 1);
      // Two crossings at the same half come out reversed: both at 2.5 give a = 3 and b = 2, and
      // the swap turns that into the pixels 2 and 3.
      if (a > b) std::swap(a, b);
      for (int x = std::max(a, int(clip.x)); x <= std::min(b, clip.x + clip.w - 1); ++x)
        if (y >= clip.y && y < clip.y + clip.h) out.insert({x, y});
    }
  }
  return out;
}

TEST(Polygons, FillsFollowTheRowRuleForSmallAndLargePolygons) {
  uint32_t seed = 12345;
  // A fixed seed makes the polygons the same on each run. The unsigned arithmetic wraps by
  // definition, and the shift leaves 24 bits, so the int is not negative and neither is the
  // remainder.
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int(seed >> 8) % range;
  };
  for (int n : {3, 4, 7, 50, 1023, 1024, 1025, 3000}) {
    std::vector<Sint16> vx, vy;
    // x falls in -40 to 139 and y in -30 to 119, while the clip covers columns 5 to 84 and rows 7
    // to 76, so vertices can land beyond each of its sides.
    for (int i = 0; i < n; ++i) vx.push_back(Sint16(next(180) - 40)), vy.push_back(Sint16(next(150) - 30));
    Surface s = make_surface(Format::kArgb32, 100, 90);
    SDL_Rect clip{5, 7, 80, 70};
    SDL_SetClipRect(s.get(), &clip);
    EXPECT_EQ(filledPolygonColor(s.get(), vx.data(), vy.data(), n, 0xFFFFFFFF), 0);
    EXPECT_EQ(drawn(s.get(), 0), reference_fill(vx, vy, clip)) << n;
  }
}

// Fewer than three vertices is an error, but a flat polygon is valid input that draws nothing and
// returns 0.
TEST(Polygons, RefusedAndEmpty) {
  Surface s = make_surface(Format::kArgb32, 16, 16);
  const Sint16 vx[] = {1, 5, 9}, vy[] = {4, 4, 4};
  EXPECT_EQ(filledPolygonColor(s.get(), vx, vy, 2, 0xFFFFFFFF), -1);
  EXPECT_EQ(filledPolygonColor(s.get(), vx, vy, 3, 0xFFFFFFFF), 0);  // all edges horizontal
  EXPECT_TRUE(drawn(s.get(), 0).empty());
}

// The sum is signed by the winding direction, hence the absolute value. For (0,0), (10,0), (0,10)
// the terms are 0, 100 and 0, which gives 50. It equals the filled area only for an outline that
// does not cross itself.
double shoelace(const std::vector<Sint16> &x, const std::vector<Sint16> &y) {
  double a = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const size_t j = (i + 1) % x.size();
    a += double(x[i]) * y[j] - double(x[j]) * y[i];
  }
  return std::fabs(a) / 2;
}

// Pixels on the outline are counted whole, so the count exceeds the area by an amount that grows
// with the outline's length. The triangle (0,0), (10,0), (0,10) fills 11 + 10 + ... + 1 = 66
// pixels for an area of 50 and a perimeter of about 34.
TEST(Polygons, FilledAreaIsTheShoelaceAreaWithinThePerimeter) {
  for (int n : {3, 5, 8, 17, 40}) {
    std::vector<Sint16> vx, vy;
    for (int i = 0; i < n; ++i) {
      // The angle only increases and the radius stays between 35 and 65, so the outline goes round
      // the centre once without crossing itself.
      const double a = 6.283185307179586 * i / n, r = 50 + 15 * std::sin(3.0 * i);
      vx.push_back(Sint16(std::lround(64 + r * std::cos(a))));
      vy.push_back(Sint16(std::lround(64 + r * std::sin(a))));
    }
    Surface s = make_surface(Format::kArgb32, 128, 128);
    EXPECT_EQ(filledPolygonColor(s.get(), vx.data(), vy.data(), n, 0xFFFFFFFF), 0);
    double perimeter = 0;
    for (int i = 0; i < n; ++i)
      perimeter += std::hypot(vx[size_t((i + 1) % n)] - vx[size_t(i)], vy[size_t((i + 1) % n)] - vy[size_t(i)]);
    EXPECT_NEAR(double(drawn(s.get(), 0).size()), shoelace(vx, vy), perimeter) << n;
  }
}

TEST(Polygons, TranslucentFillBlendsOncePerCall) {
  Surface s = make_surface(Format::kArgb32, 40, 40);
  const Sint16 vx[] = {3, 30, 36, 8}, vy[] = {2, 5, 33, 25};
  filledPolygonColor(s.get(), vx, vy, 4, 0xFFFFFF80);
  const Points first = drawn(s.get(), 0);
  // One blend over 0 gives 127. A pixel covered by two spans of the same call would already read
  // 191, the value expected only after the second call.
  for (const auto &[x, y] : first) ASSERT_EQ(get(s.get(), x, y) & 0xFF, Uint32(blend_channel(0, 255, 128)));
  filledPolygonColor(s.get(), vx, vy, 4, 0xFFFFFF80);
  for (const auto &[x, y] : first)
    ASSERT_EQ(get(s.get(), x, y) & 0xFF, Uint32(blend_channel(blend_channel(0, 255, 128), 255, 128)));
}

TEST(Polygons, CallerCacheOnlyGrows) {
  Surface s = make_surface(Format::kArgb32, 40, 40);
  int *ints = nullptr, allocated = 0;
  std::vector<Sint16> vx(10), vy(10);
  for (int i = 0; i < 10; ++i)
    vx[size_t(i)] = Sint16(20 + 15 * std::cos(i * 0.628)), vy[size_t(i)] = Sint16(20 + 15 * std::sin(i * 0.628));
  EXPECT_EQ(filledPolygonColorMT(s.get(), vx.data(), vy.data(), 10, 0xFFFFFFFF, &ints, &allocated), 0);
  EXPECT_EQ(allocated, 10);
  int *kept = ints;
  // Four vertices fit in the room for ten, so neither the pointer nor the count may change.
  EXPECT_EQ(filledPolygonColorMT(s.get(), vx.data(), vy.data(), 4, 0xFFFFFFFF, &ints, &allocated), 0);
  EXPECT_EQ(allocated, 10);
  EXPECT_EQ(ints, kept);
  // A failed growth keeps the old array and count.
  std::vector<Sint16> bx(64, 5), by(64);
  for (int i = 0; i < 64; ++i) bx[size_t(i)] = Sint16(i % 2 ? 30 : 5), by[size_t(i)] = Sint16(i / 2);
  // 64 vertices do not fit in the room for ten, so this call has to allocate, and the forced
  // failure must surface as -1.
  const int r = alloc_hook::failing_at(
      1, [&] { return filledPolygonColorMT(s.get(), bx.data(), by.data(), 64, 0xFFFFFFFF, &ints, &allocated); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(allocated, 10);
  EXPECT_EQ(ints, kept);
  // The caller owns the array and releases it with free, so the library has to obtain it from the
  // malloc family.
  std::free(ints);
}

TEST(Polygons, GlobalCacheFailureKeepsItsArray) {
  Surface s = make_surface(Format::kArgb32, 40, 40);
  const Sint16 vx[] = {1, 30, 20}, vy[] = {1, 4, 30};
  ASSERT_EQ(filledPolygonColor(s.get(), vx, vy, 3, 0xFFFFFFFF), 0);
  int *before = plotPrimitivesPolyIntsGlobal;
  const int count = plotPrimitivesPolyAllocatedGlobal;
  // The global cache may already have been enlarged by earlier tests in the same process, so the
  // polygon is sized from the current count to force a growth.
  std::vector<Sint16> bx(size_t(count + 50), 3), by(size_t(count + 50));
  for (size_t i = 0; i < by.size(); ++i) by[i] = Sint16(i), bx[i] = Sint16(i % 2 ? 3 : 30);
  EXPECT_EQ(alloc_hook::failing_at(
                1, [&] { return filledPolygonColor(s.get(), bx.data(), by.data(), int(bx.size()), 0xFFFFFFFF); }),
            -1);
  EXPECT_EQ(plotPrimitivesPolyIntsGlobal, before);
  EXPECT_EQ(plotPrimitivesPolyAllocatedGlobal, count);
}

// Vertices far off the surface: the crossing product leaves 32 bits, the fill must not.
TEST(Polygons, FarVerticesFillLikeTheClippedShape) {
  Surface s = make_surface(Format::kArgb32, 32, 32);
  const Sint16 vx[] = {-30000, 30000, 30000, -30000}, vy[] = {-30000, -30000, 30000, 30000};
  EXPECT_EQ(filledPolygonColor(s.get(), vx, vy, 4, 0xFFFFFFFF), 0);
  EXPECT_EQ(drawn(s.get(), 0).size(), 32u * 32u);
  Surface t = make_surface(Format::kArgb32, 32, 32);
  // Row 0 lies halfway down this triangle, where the span runs from about -16376 to 16391, so the
  // slanted sides still cover all 32 columns.
  const Sint16 tx[] = {-32768, 32767, 16}, ty[] = {-20000, -20000, 20000};
  EXPECT_EQ(filledPolygonColor(t.get(), tx, ty, 3, 0xFFFFFFFF), 0);
  EXPECT_EQ(drawn(t.get(), 0).size(), 32u * 32u);
}

// Each texel stores its own column in blue and its row in green, so a drawn pixel reveals which
// texel it came from. Opaque alpha keeps the texel at (0, 0) different from a cleared surface.
Surface texture() {
  Surface t = make_surface(Format::kArgb32, 16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) set(t.get(), x, y, 0xFF000000 | Uint32(y) << 8 | Uint32(x));
  return t;
}

TEST(Polygons, TexturedSpansAndOffsets) {
  Surface t = texture();
  Surface s = make_surface(Format::kArgb32, 40, 40);
  const Sint16 vx[] = {3, 30, 30, 3}, vy[] = {4, 4, 20, 20};
  EXPECT_EQ(texturedPolygon(s.get(), vx, vy, 4, t.get(), 0, 0), 0);  // drawn: 0, as every drawing call
  const Uint32 base = get(s.get(), 10, 10);
  EXPECT_EQ(base & 0xFF, 10u % 16);
  EXPECT_EQ(base >> 8 & 0xFF, 10u % 16);
  Surface o = make_surface(Format::kArgb32, 40, 40);
  texturedPolygon(o.get(), vx, vy, 4, t.get(), 5, 5);
  // The x offset is subtracted, 10 - 5 = 5, while the y offset is added, 10 + 5 = 15.
  EXPECT_EQ(get(o.get(), 10, 10) & 0xFF, 5u);  // five columns earlier
  EXPECT_EQ(get(o.get(), 10, 10) >> 8 & 0xFF, 15u);  // five rows later
  EXPECT_EQ(get(s.get(), 30, 10), 0u);  // a span leaves out its right end
  // This polygon lies wholly left of the surface. Here the textured fill reports -1, unlike the
  // flat polygon of the plain fill, which returns 0.
  const Sint16 ox[] = {-50, -40, -45}, oy[] = {1, 1, 9};
  EXPECT_EQ(texturedPolygon(s.get(), ox, oy, 3, t.get(), 0, 0), -1);
  EXPECT_EQ(texturedPolygon(s.get(), vx, vy, 2, t.get(), 0, 0), -1);
  int *ints = nullptr, allocated = 0;
  EXPECT_EQ(texturedPolygonMT(s.get(), vx, vy, 4, t.get(), 0, 0, &ints, &allocated), 0);
  std::free(ints);
}

}  // namespace

// The reentrant form keeps its intersection buffer with the caller: it grows to fit, is reused by later
// calls, and every call draws what the plain form draws.
TEST(Polygons, TexturedWithTheCallersBufferDrawsAsThePlainForm) {
  Surface t = texture();
  // The star is concave: a row through its lower legs, such as y = 32, has four crossings and so
  // two separate spans.
  const Sint16 star_x[] = {20, 24, 36, 26, 30, 20, 10, 14, 4, 16}, star_y[] = {2, 14, 14, 22, 36, 28, 36, 22, 14, 14};
  const Sint16 quad_x[] = {3, 30, 30, 3}, quad_y[] = {4, 4, 20, 20};
  int *ints = nullptr, allocated = 0;
  struct Shape {
    const Sint16 *x, *y;
    // The order matters: the buffer starts empty, grows for the ten-sided star, then serves a
    // smaller shape while still holding the star's leftovers.
    int n, dx, dy;
  } shapes[] = {{quad_x, quad_y, 4, 0, 0}, {star_x, star_y, 10, 3, 7}, {quad_x, quad_y, 4, -2, 5}};
  int grown_to = 0;
  for (const Shape &sh : shapes) {
    Surface plain = make_surface(Format::kArgb32, 40, 40), reentrant = make_surface(Format::kArgb32, 40, 40);
    ASSERT_EQ(texturedPolygon(plain.get(), sh.x, sh.y, sh.n, t.get(), sh.dx, sh.dy), 0);
    ASSERT_EQ(texturedPolygonMT(reentrant.get(), sh.x, sh.y, sh.n, t.get(), sh.dx, sh.dy, &ints, &allocated), 0);
    ASSERT_NE(ints, nullptr);
    EXPECT_GE(allocated, sh.n) << "room for one crossing per edge";
    EXPECT_GE(allocated, grown_to) << "never shrinks";
    grown_to = allocated;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(get(reentrant.get(), x, y), get(plain.get(), x, y)) << x << "," << y;
  }
  std::free(ints);
}
