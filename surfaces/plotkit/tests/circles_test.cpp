// Circles, arcs, pies and ellipses: the shapes the midpoint and fixed-point stepping give.
#include <gtest/gtest.h>

#include <cmath>

#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;
using Points = std::set<std::pair<int, int>>;

// Draws each shape on a fresh or cleared surface and judges it by the set of positions that are no
// longer 0. Exact sets are used for tiny or degenerate shapes, while larger ones are held to
// geometry: distance from the curve, symmetry and area. Half-transparent colours reveal how often
// a pixel was blended, since a second blend changes its value. Negative radii must return -1, and
// very large ones must still return 0.
TEST(Circles, RadiusOneAndZero) {
  Surface s = make_surface(Format::kArgb32, 10, 10);
  EXPECT_EQ(circleColor(s.get(), 5, 5, 1, 0xFFFFFFFF), 0);
  EXPECT_EQ(drawn(s.get(), 0), (Points{{5, 4}, {5, 6}, {4, 5}, {6, 5}}));
  fill(s.get(), 0);
  EXPECT_EQ(circleColor(s.get(), 3, 3, 0, 0xFFFFFFFF), 0);
  EXPECT_EQ(drawn(s.get(), 0), (Points{{3, 3}}));
  EXPECT_EQ(circleColor(s.get(), 3, 3, -1, 0xFFFFFFFF), -1);
  EXPECT_EQ(filledCircleColor(s.get(), 3, 3, -1, 0xFFFFFFFF), -1);
  EXPECT_EQ(arcColor(s.get(), 3, 3, -1, 0, 90, 0xFFFFFFFF), -1);
  EXPECT_EQ(pieColor(s.get(), 3, 3, -1, 0, 90, 0xFFFFFFFF), -1);
}

TEST(Circles, OutlineIsNearTheRadiusAndEightFoldSymmetric) {
  for (int r : {2, 5, 13, 40}) {
    Surface s = make_surface(Format::kArgb32, 100, 100);
    circleColor(s.get(), 50, 50, Sint16(r), 0xFFFFFFFF);
    const Points p = drawn(s.get(), 0);
    // Without this an empty outline would pass, because the loop below would have nothing to
    // check.
    ASSERT_FALSE(p.empty());
    for (const auto &[x, y] : p) {
      const int dx = x - 50, dy = y - 50;
      EXPECT_LE(std::fabs(std::hypot(dx, dy) - r), 1.0) << r << ": " << dx << "," << dy;
      // Mirrors across the vertical, the horizontal and both diagonals. Every drawn point is
      // tested, so the rotations follow as two mirrors in a row.
      for (const auto &[mx, my] : {std::pair{-dx, dy}, {dx, -dy}, {dy, dx}, {-dy, -dx}})
        EXPECT_TRUE(p.count({50 + mx, 50 + my})) << r << ": " << dx << "," << dy;
    }
  }
}

TEST(Circles, FilledCircleRowsOnceWithNarrowEnds) {
  Surface s = make_surface(Format::kArgb32, 30, 30);
  filledCircleColor(s.get(), 15, 15, 10, 0xFFFFFF80);
  const Uint32 once = get(s.get(), 15, 15);
  // Both start outside what the circle can reach, so they fail the checks below if nothing was
  // drawn.
  int top = 30, bottom = -1;
  for (const auto &[x, y] : drawn(s.get(), 0)) {
    // Each row must be blended once: a pixel covered by two rows would differ from the centre.
    EXPECT_EQ(get(s.get(), x, y), once);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  EXPECT_EQ(top, 5);
  EXPECT_EQ(bottom, 25);
  EXPECT_EQ(drawn(s.get(), 0).count({14, 5}) + drawn(s.get(), 0).count({16, 5}), 0u);
  EXPECT_TRUE(drawn(s.get(), 0).count({15, 5}));
}

// Uses the same centre, radius and surface size as circle_points, so that the two sets can be
// compared point by point.
Points arc_points(int start, int end) {
  Surface s = make_surface(Format::kArgb32, 50, 50);
  EXPECT_EQ(arcColor(s.get(), 25, 25, 20, Sint16(start), Sint16(end), 0xFFFFFFFF), 0);
  return drawn(s.get(), 0);
}

Points circle_points() {
  Surface s = make_surface(Format::kArgb32, 50, 50);
  circleColor(s.get(), 25, 25, 20, 0xFFFFFFFF);
  return drawn(s.get(), 0);
}

TEST(Circles, ArcQuartersAndWrapping) {
  // An end below the start wraps: 90 to 0 runs through 180 and 270 and covers the other three
  // quarters.
  const Points quarter = arc_points(0, 90), rest = arc_points(90, 0), all = circle_points();
  for (const auto &[x, y] : quarter) {
    EXPECT_GE(x, 25);
    EXPECT_GE(y, 25);  // downward on screen
  }
  EXPECT_GT(quarter.size(), 20u);
  for (const auto &p : rest) EXPECT_TRUE(all.count(p));
  // The two arcs together must leave no gap where they meet, so each circle point has to be in at
  // least one.
  for (const auto &p : all) EXPECT_TRUE(quarter.count(p) || rest.count(p)) << p.first << "," << p.second;
  EXPECT_EQ(arc_points(-90, 0), arc_points(270, 0));
  // Same octant, start after end: everything but the short piece between them.
  const Points almost = arc_points(30, 20);
  EXPECT_LT(almost.size(), all.size());
  // The arc spans 350 of 360 degrees, about 97% of the circle. Swapped ends would draw only the 10
  // degree piece and fail here.
  EXPECT_GT(almost.size(), all.size() * 9 / 10);
}

TEST(Circles, PieShapes) {
  Surface s = make_surface(Format::kArgb32, 50, 50);
  EXPECT_EQ(pieColor(s.get(), 25, 25, 10, 40, 40, 0xFFFFFFFF), 0);
  Surface l = make_surface(Format::kArgb32, 50, 50);
  // The pie with equal angles is compared with a line from the centre. Its end offsets 7.66 and
  // 6.43 are cut to 7 and 6, giving (32, 31).
  lineColor(l.get(), 25, 25, Sint16(25 + int(10 * std::cos(40 * 0.017453292519943295))),
            Sint16(25 + int(10 * std::sin(40 * 0.017453292519943295))), 0xFFFFFFFF);
  EXPECT_EQ(drawn(s.get(), 0).size(), drawn(l.get(), 0).size());
  fill(s.get(), 0);
  // Radius 1: steps of 3 radians, so a quarter pie has the centre and two arc points.
  EXPECT_EQ(filledPieColor(s.get(), 25, 25, 1, 0, 90, 0xFFFFFFFF), 0);
  // One pixel right and down of the centre is a 2 x 2 block, hence at most four.
  EXPECT_LE(drawn(s.get(), 0).size(), 4u);
  fill(s.get(), 0);
  filledPieColor(s.get(), 25, 25, 20, 0, 90, 0xFFFFFFFF);
  for (const auto &[x, y] : drawn(s.get(), 0)) {
    EXPECT_GE(x, 25);
    EXPECT_GE(y, 25);
  }
  // The full quarter is about 314 pixels. The lower bound allows for straight chords that cut
  // inside the arc.
  EXPECT_GT(drawn(s.get(), 0).size(), 250u);  // about a quarter of 400 pi
}

TEST(Ellipses, DegenerateRadiiAreLines) {
  Surface s = make_surface(Format::kArgb32, 20, 20);
  EXPECT_EQ(ellipseColor(s.get(), 10, 10, 3, 0, 0xFFFFFFFF), 0);
  Points row;
  for (int x = 7; x <= 13; ++x) row.insert({x, 10});
  EXPECT_EQ(drawn(s.get(), 0), row);
  EXPECT_EQ(ellipseColor(s.get(), 10, 10, -1, 3, 0xFFFFFFFF), -1);
  EXPECT_EQ(aaellipseColor(s.get(), 10, 10, 2, -3, 0xFFFFFFFF), -1);
}

TEST(Ellipses, OutlineNearTheCurveAndSymmetric) {
  // Wide, tall, round and nearly flat, so that each axis is the longer one at least once.
  for (auto [rx, ry] : {std::pair{20, 8}, {8, 20}, {15, 15}, {3, 1}}) {
    Surface s = make_surface(Format::kArgb32, 60, 60);
    ellipseColor(s.get(), 30, 30, Sint16(rx), Sint16(ry), 0xFFFFFFFF);
    const Points p = drawn(s.get(), 0);
    for (const auto &[x, y] : p) {
      // Doubles, because integer division in the formula below would cut the fractions to 0 or 1.
      const double dx = x - 30, dy = y - 30;
      // Distance to the curve along the ray through the point, in pixels.
      const double k = 1.0 / std::sqrt(dx * dx / (rx * rx) + dy * dy / (ry * ry));
      // For 20 x 8 a point at dx 21, dy 0 has k = 20/21, and 21 * (1 - 20/21) is 1 pixel off the
      // curve.
      EXPECT_LE(std::hypot(dx, dy) * std::fabs(1 - k), 1.5) << rx << "x" << ry << " " << dx << "," << dy;
      EXPECT_TRUE(p.count({30 - int(dx), y}) && p.count({x, 30 - int(dy)}));
    }
  }
}

TEST(Ellipses, FilledEllipseBlendsRowsOnceAndCoversTheArea) {
  Surface s = make_surface(Format::kArgb32, 80, 60);
  filledEllipseColor(s.get(), 40, 30, 30, 20, 0xFFFFFF80);
  const Points p = drawn(s.get(), 0);
  for (const auto &[x, y] : p) EXPECT_EQ(get(s.get(), x, y), get(s.get(), 40, 30));
  // The area is about 1885 pixels, so the count may be off by some 94.
  EXPECT_NEAR(double(p.size()), 3.141592653589793 * 30 * 20, 0.05 * 3.141592653589793 * 30 * 20);
}

TEST(Ellipses, AntiAliasedCircleBlendsTopAndBottomTwice) {
  Surface s = make_surface(Format::kArgb32, 40, 40);
  EXPECT_EQ(aacircleColor(s.get(), 20, 20, 10, 0xFFFFFF80), 0);
  // The expected value feeds the result of one blend into the next, as two plots of the same pixel
  // do.
  const Uint32 twice = Uint32(blend_channel(blend_channel(0, 255, 128), 255, 128));
  EXPECT_EQ(get(s.get(), 20, 10) & 0xFF, twice);
  EXPECT_EQ(get(s.get(), 20, 30) & 0xFF, twice);
}

TEST(Ellipses, LargeRadiiStayDefined) {
  Surface s = make_surface(Format::kArgb32, 64, 64);
  EXPECT_EQ(aaellipseColor(s.get(), 32, 32, 3000, 2900, 0xFFFFFFFF), 0);
  // 32767 is the largest Sint16. Centre plus radius is 32799, which no longer fits in 16 bits, and
  // the squared radius is already about half the signed 32-bit range. Only the return value is
  // checked.
  EXPECT_EQ(aacircleColor(s.get(), 32, 32, 32767, 0xFFFFFFFF), 0);
  EXPECT_EQ(ellipseColor(s.get(), 32, 32, 32767, 30000, 0xFFFFFFFF), 0);
}

}  // namespace
