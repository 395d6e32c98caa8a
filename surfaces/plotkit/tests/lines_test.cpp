// Lines: clipping, the opaque and translucent paths, Wu's line, outlines and Bezier curves.
#include <gtest/gtest.h>

#include <climits>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "draw.h"
#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;
using Points = std::set<std::pair<int, int>>;

TEST(Lines, OpaqueLineExample) {
  Surface s = make_surface(Format::kArgb32, 16, 8);
  EXPECT_EQ(lineColor(s.get(), 0, 0, 10, 3, 0xFFFFFFFF), 0);
  Points want;
  for (int x = 0; x <= 10; ++x) want.insert({x, x <= 2 ? 0 : x <= 5 ? 1 : x <= 8 ? 2 : 3});
  EXPECT_EQ(drawn(s.get(), 0), want);
}

TEST(Lines, ClippingAndSpecialCases) {
  Surface s = make_surface(Format::kArgb32, 20, 20);
  SDL_Rect clip{5, 5, 10, 10};
  SDL_SetClipRect(s.get(), &clip);
  EXPECT_EQ(lineColor(s.get(), 0, 0, 4, 19, 0xFFFFFFFF), 0);  // wholly left
  EXPECT_TRUE(drawn(s.get(), 0).empty());
  lineColor(s.get(), 0, 10, 19, 10, 0xFFFFFFFF);
  Points row;
  for (int x = 5; x <= 14; ++x) row.insert({x, 10});
  EXPECT_EQ(drawn(s.get(), 0), row);
  fill(s.get(), 0);
  lineColor(s.get(), 7, 7, 7, 7, 0xFFFFFFFF);
  EXPECT_EQ(drawn(s.get(), 0), (Points{{7, 7}}));
  fill(s.get(), 0);
  lineColor(s.get(), 0, 0, 19, 19, 0xFFFFFFFF);  // cut at the clip's corners
  const Points diag = drawn(s.get(), 0);
  EXPECT_EQ(diag.size(), 10u);
  EXPECT_EQ(*diag.begin(), std::make_pair(5, 5));
  EXPECT_EQ(*diag.rbegin(), std::make_pair(14, 14));
}

TEST(Lines, FarEndsDoNotOverflowOrHang) {
  Surface s = make_surface(Format::kArgb32, 64, 64);
  const Sint16 far[][4] = {{-32768, -32768, 32767, 32767}, {-32768, 32767, 32767, -32768}, {-30000, 5, 32767, 6},
                           {10, -32768, 11, 32767},        {32767, 32767, 32767, -32768},  {-32768, 0, -32767, 32767}};
  for (const auto &l : far) {
    EXPECT_EQ(lineColor(s.get(), l[0], l[1], l[2], l[3], 0xFFFFFFFF), 0);
    EXPECT_EQ(lineColor(s.get(), l[0], l[1], l[2], l[3], 0xFFFFFF80), 0);
    EXPECT_EQ(aalineColor(s.get(), l[0], l[1], l[2], l[3], 0xFFFFFFFF), 0);
  }
}

TEST(Lines, TranslucentDiagonalPlotsItsEndOnce) {
  Surface s = make_surface(Format::kArgb32, 10, 10);
  lineColor(s.get(), 1, 1, 6, 6, 0xFFFFFF80);
  Points want;
  for (int i = 1; i <= 6; ++i) want.insert({i, i});
  EXPECT_EQ(drawn(s.get(), 0), want);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(get(s.get(), i, i) & 0xFF, Uint32(blend_channel(0, 255, 128)));
}

// Opaque white over black: a weight w blends to floor(255 * ((255 w) >> 8) / 256).
int shade(int w) { return blend_channel(0, 255, (255 * w) >> 8); }

TEST(Lines, WuWeightsOfEachStepSumTo255) {
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {{2, 3, 40, 17}, {40, 3, 2, 17}, {5, 2, 14, 40}, {20, 40, 3, 1}, {1, 1, 45, 2}};
  for (const Case &c : cases) {
    Surface s = make_surface(Format::kArgb32, 48, 48);
    EXPECT_EQ(aalineColor(s.get(), Sint16(c.x1), Sint16(c.y1), Sint16(c.x2), Sint16(c.y2), 0xFFFFFFFF), 0);
    const bool x_major = std::abs(c.x2 - c.x1) > std::abs(c.y2 - c.y1);
    const int steps = x_major ? std::abs(c.x2 - c.x1) : std::abs(c.y2 - c.y1);
    for (int i = 1; i < steps; ++i) {
      // The two pixels of step i lie on one column (x major) or one row (y major).
      std::vector<int> values;
      for (int k = 0; k < 48; ++k) {
        const int top = std::min(c.y1, c.y2), left = c.y1 <= c.y2 ? c.x1 : c.x2,
                  dir = (c.y1 <= c.y2 ? c.x2 - c.x1 : c.x1 - c.x2) > 0 ? 1 : -1;
        const Uint32 v = x_major ? get(s.get(), left + dir * i, k) : get(s.get(), k, top + i);
        if (v != 0) values.push_back(int(v & 0xFF));
      }
      bool found = false;
      for (int w = 0; w <= 255 && !found; ++w) {
        std::multiset<int> want{shade(w), shade(255 - w)};
        want.erase(0);
        found = std::multiset<int>(values.begin(), values.end()) == want;
      }
      EXPECT_TRUE(found) << "step " << i << " of " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
  }
}

TEST(Lines, WuSpecialCasesAreThePlainLines) {
  for (const auto &l : {std::array<int, 4>{2, 2, 12, 12}, {2, 5, 20, 5}, {4, 1, 4, 9}}) {
    Surface a = make_surface(Format::kArgb32, 24, 24), b = make_surface(Format::kArgb32, 24, 24);
    aalineColor(a.get(), Sint16(l[0]), Sint16(l[1]), Sint16(l[2]), Sint16(l[3]), 0xFFFFFFFF);
    lineColor(b.get(), Sint16(l[0]), Sint16(l[1]), Sint16(l[2]), Sint16(l[3]), 0xFFFFFFFF);
    EXPECT_EQ(drawn(a.get(), 0), drawn(b.get(), 0));
    EXPECT_EQ(get(a.get(), l[0], l[1]), 0xFFFFFFFFu);
  }
}

TEST(Lines, PolygonOutlinesPlotVerticesTwiceOrOnce) {
  // No edge is horizontal, vertical or diagonal: those are drawn as plain lines with both ends.
  const Sint16 vx[] = {2, 20, 9}, vy[] = {2, 6, 18};
  Surface s = make_surface(Format::kArgb32, 24, 24);
  EXPECT_EQ(polygonColor(s.get(), vx, vy, 3, 0xFFFFFF80), 0);
  const Uint32 twice = Uint32(blend_channel(blend_channel(0, 255, 128), 255, 128));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(s.get(), vx[i], vy[i]) & 0xFF, twice);
  Surface a = make_surface(Format::kArgb32, 24, 24);
  EXPECT_EQ(aapolygonColor(a.get(), vx, vy, 3, 0xFFFFFF80), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(a.get(), vx[i], vy[i]) & 0xFF, Uint32(blend_channel(0, 255, 128)));
  EXPECT_EQ(polygonColor(s.get(), vx, vy, 2, 0xFFFFFFFF), -1);
  EXPECT_EQ(aapolygonColor(s.get(), vx, vy, 2, 0xFFFFFFFF), -1);
  Surface t = make_surface(Format::kArgb32, 24, 24);
  trigonColor(t.get(), vx[0], vy[0], vx[1], vy[1], vx[2], vy[2], 0xFFFFFF80);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) EXPECT_EQ(get(t.get(), x, y), get(s.get(), x, y));
}

TEST(Lines, BezierRefusesAndEndsOnTheLastPoint) {
  Surface s = make_surface(Format::kArgb32, 40, 40);
  const Sint16 vx[] = {2, 20, 37}, vy[] = {30, 2, 30};
  EXPECT_EQ(bezierColor(s.get(), vx, vy, 3, 1, 0xFFFFFFFF), -1);
  EXPECT_EQ(bezierColor(s.get(), vx, vy, 2, 5, 0xFFFFFFFF), -1);
  EXPECT_EQ(bezierColor(s.get(), vx, vy, 3, 10, 0xFFFFFFFF), 0);
  EXPECT_NE(get(s.get(), 2, 30), 0u);
  EXPECT_NE(get(s.get(), 37, 30), 0u);
  // The curve bends towards the middle control point but never reaches it.
  EXPECT_EQ(get(s.get(), 20, 2), 0u);
  int highest = 40;
  for (const auto &p : drawn(s.get(), 0)) highest = std::min(highest, p.second);
  EXPECT_GT(highest, 2);
  EXPECT_LT(highest, 20);
}

// Steps finer than a pixel of the curve show nothing more: from a count the curve's size already fills, any
// larger one (up to INT_MAX) draws the same pixels, at every depth.
TEST(Lines, BezierStepsBeyondThePixelsChangeNothing) {
  const Sint16 vx[] = {2, 20, 37, 5}, vy[] = {30, 2, 30, 12};
  for (Format f : {Format::kArgb32, Format::kPalette8}) {
    Surface base = make_surface(f, 40, 40);
    ASSERT_EQ(bezierColor(base.get(), vx, vy, 4, 200, 0xFFFFFFFF), 0);
    for (int s : {1000, 1000000, INT_MAX}) {
      Surface fine = make_surface(f, 40, 40);
      ASSERT_EQ(bezierColor(fine.get(), vx, vy, 4, s, 0xFFFFFFFF), 0) << s;
      EXPECT_EQ(drawn(fine.get(), 0), drawn(base.get(), 0)) << s << " steps";
    }
  }
}

// FNV-1a over the drawn positions in order, so a table can pin a curve's pixels in one number.
uint64_t pixels_hash(const Points &points) {
  uint64_t h = 14695981039346656037ull;
  for (const auto &[x, y] : points)
    for (int v : {x, y}) h = (h ^ uint64_t(uint32_t(v))) * 1099511628211ull;
  return h;
}

// Curves that fit their surface draw the pixels they always drew, whatever the evaluation inside.
TEST(Lines, BezierOrdinaryCurvesKeepTheirPixels) {
  struct Case {
    const char *name;
    Format format;
    int w, h, steps;
    size_t count;  // pixels drawn, and their hash
    uint64_t hash;
    std::vector<Sint16> vx, vy;
  };
  const Case cases[] = {
      {"arch", Format::kArgb32, 40, 40, 10, 43, 0xb4b37a15c925f4e3ull, {2, 20, 37}, {30, 2, 30}},
      {"loop", Format::kArgb32, 40, 40, 200, 52, 0x76a03d7a3ae8ae44ull, {2, 20, 37, 5}, {30, 2, 30, 12}},
      {"coarse", Format::kRgb565, 64, 48, 3, 63, 0x4127b8b8fddd1001ull, {3, 60, 10, 55, 30}, {45, 40, 2, 5, 24}},
      {"wave",
       Format::kPalette8,
       80,
       50,
       50,
       102,
       0xde740211c843c1ceull,
       {0, 10, 20, 30, 40, 50, 60, 70, 79},
       {25, 0, 49, 0, 49, 0, 49, 0, 25}},
      {"twelve",
       Format::kRgb24,
       100,
       100,
       1000,
       142,
       0xb7016279f3db42d4ull,
       {5, 90, 10, 95, 20, 80, 50, 15, 85, 30, 60, 50},
       {5, 10, 95, 90, 20, 70, 5, 50, 40, 99, 60, 50}},
      {"straight", Format::kArgb32, 30, 30, 30, 28, 0x9d6605ef738f680dull, {1, 10, 20, 28}, {1, 10, 20, 28}},
      {"clipped", Format::kArgb32, 50, 50, 40, 85, 0xcd0033d75d4d1baeull, {-20, 25, 70, 25}, {25, -30, 25, 80}},
  };
  for (const Case &c : cases) {
    Surface s = make_surface(c.format, c.w, c.h);
    ASSERT_EQ(bezierColor(s.get(), c.vx.data(), c.vy.data(), int(c.vx.size()), c.steps, 0xFFFFFFFF), 0) << c.name;
    const Points p = drawn(s.get(), 0);
    EXPECT_EQ(p.size(), c.count) << c.name;
    EXPECT_EQ(pixels_hash(p), c.hash) << c.name;
  }
}

// Control points far off the surface cost what the surface can show: points going round the corners of the
// 16-bit range over a 97 x 61 surface take steps that grow with their number alone, not with the distance
// between them, and a far-off straight curve still crosses the surface whole.
TEST(Lines, BezierFarPointsStepByTheSurface) {
  constexpr int kW = 97, kH = 61;
  uint64_t previous = 0;
  for (int n : {10, 20, 40, 80}) {
    Surface s = make_surface(Format::kArgb32, kW, kH);
    std::vector<Sint16> vx(static_cast<size_t>(n)), vy(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      vx[size_t(i)] = (i + 1) % 4 < 2 ? -32768 : 32767;
      vy[size_t(i)] = i % 4 < 2 ? -32768 : 32767;
    }
    const uint64_t before = plotkit::bezier_points_evaluated();
    ASSERT_EQ(bezierColor(s.get(), vx.data(), vy.data(), n, INT_MAX, 0xFFFFFFFF), 0);
    const uint64_t points = plotkit::bezier_points_evaluated() - before;
    EXPECT_LE(points, uint64_t(n) * (kW + kH + 2)) << n << " points";
    if (previous != 0) {
      EXPECT_GT(points, previous * 3 / 2) << n << " points";
      EXPECT_LT(points, previous * 5 / 2) << n << " points";
    }
    previous = points;
  }
  Surface s = make_surface(Format::kArgb32, kW, kH);
  const Sint16 vx[] = {-32768, 48, 32767}, vy[] = {30, 30, 30};
  ASSERT_EQ(bezierColor(s.get(), vx, vy, 3, INT_MAX, 0xFFFFFFFF), 0);
  Points row;
  for (int x = 0; x < kW; ++x) row.insert({x, 30});
  EXPECT_EQ(drawn(s.get(), 0), row);
}

}  // namespace
