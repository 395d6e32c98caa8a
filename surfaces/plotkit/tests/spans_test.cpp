// Horizontal and vertical lines, rectangles and boxes: clipping, ordering and blending each pixel once.
#include <gtest/gtest.h>

#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;

using Points = std::set<std::pair<int, int>>;

// Both ends are included, so span(11, 11, 5) holds one point, and x1 > x2 gives an empty set.
Points span(int x1, int x2, int y) {
  Points p;
  for (int x = x1; x <= x2; ++x) p.insert({x, y});
  return p;
}

TEST(Spans, HlineAndVlineInEitherOrderAndCutAtTheClip) {
  Surface s = make_surface(Format::kArgb32, 20, 10);
  // The clip covers columns 2 to 11 and rows 1 to 5. The cases reach past both sides, miss it on
  // the left and below, and touch its last column and row.
  SDL_Rect clip{2, 1, 10, 5};
  SDL_SetClipRect(s.get(), &clip);
  struct Case {
    int x1, x2, y;
    Points want;
  } cases[] = {
      {3, 7, 2, span(3, 7, 2)},    {7, 3, 2, span(3, 7, 2)}, {-5, 30, 1, span(2, 11, 1)}, {0, 1, 2, {}}, {3, 7, 6, {}},
      {11, 11, 5, span(11, 11, 5)}};
  for (const Case &c : cases) {
    fill(s.get(), 0);
    EXPECT_EQ(hlineColor(s.get(), Sint16(c.x1), Sint16(c.x2), Sint16(c.y), 0xFFFFFFFF), 0);
    EXPECT_EQ(drawn(s.get(), 0), c.want) << c.x1 << ".." << c.x2 << " @" << c.y;
  }
  fill(s.get(), 0);
  // The ends come reversed and lie beyond the clip, so they have to be ordered first and then cut
  // to rows 1 to 5.
  EXPECT_EQ(vlineColor(s.get(), 4, 9, -3, 0xFFFFFFFF), 0);
  Points column;
  for (int y = 1; y <= 5; ++y) column.insert({4, y});
  EXPECT_EQ(drawn(s.get(), 0), column);
}

TEST(Spans, RectangleShapes) {
  Surface s = make_surface(Format::kArgb32, 20, 20);
  fill(s.get(), 0);
  EXPECT_EQ(rectangleColor(s.get(), 5, 5, 5, 5, 0xFFFFFFFF), 0);
  EXPECT_EQ(drawn(s.get(), 0), (Points{{5, 5}}));
  fill(s.get(), 0);
  // Equal x values turn the rectangle into a vertical line; rows 4 to 8 give five pixels, though y
  // comes in descending order.
  rectangleColor(s.get(), 3, 8, 3, 4, 0xFFFFFFFF);
  EXPECT_EQ(drawn(s.get(), 0).size(), 5u);
  fill(s.get(), 0);
  rectangleColor(s.get(), 2, 3, 6, 4, 0xFFFFFFFF);  // height 2: the two rows only
  Points two = span(2, 6, 3);
  two.merge(span(2, 6, 4));
  EXPECT_EQ(drawn(s.get(), 0), two);
  fill(s.get(), 0);
  EXPECT_EQ(rectangleColor(s.get(), -20000, 2, 20000, 8, 0xFFFFFFFF), 0);  // too wide for 16 bits
  EXPECT_TRUE(drawn(s.get(), 0).empty());
}

// A corner belongs to a row and to a column. Blended once it reads 127, but drawing both sides
// over it would give 191.
TEST(Spans, TranslucentRectangleBlendsCornersOnce) {
  Surface s = make_surface(Format::kArgb32, 12, 12);
  rectangleColor(s.get(), 1, 1, 10, 10, 0xFFFFFF80);
  const Uint32 once = get(s.get(), 1, 1);
  EXPECT_EQ(once & 0xFF, Uint32(blend_channel(0, 255, 128)));
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(get(s.get(), i, 1), once);
    EXPECT_EQ(get(s.get(), i, 10), once);
    EXPECT_EQ(get(s.get(), 1, i), once);
    EXPECT_EQ(get(s.get(), 10, i), once);
  }
}

TEST(Spans, BoxIsTheUnionOfItsHlines) {
  struct Case {
    int x1, y1, x2, y2;
    Uint32 color;
  } cases[] = {{2, 3, 9, 7, 0xFF00FFFF}, {9, 7, 2, 3, 0x00FF0080},   {-4, -4, 30, 2, 0x123456FF},
               {5, 5, 5, 9, 0xABCDEF40}, {-9, 1, -2, 8, 0xFFFFFFFF}, {3, 4, 3, 4, 0x77777777}};
  for (Format f : {Format::kArgb32, Format::kRgb24, Format::kRgb565, Format::kPalette8}) {
    for (const Case &c : cases) {
      Surface a = make_surface(f, 16, 12), b = make_surface(f, 16, 12);
      SDL_Rect clip{1, 1, 13, 9};
      SDL_SetClipRect(a.get(), &clip);
      SDL_SetClipRect(b.get(), &clip);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
          set(a.get(), x, y, Uint32(x * 7 + y * 3)), set(b.get(), x, y, Uint32(x * 7 + y * 3));
      EXPECT_EQ(boxColor(a.get(), Sint16(c.x1), Sint16(c.y1), Sint16(c.x2), Sint16(c.y2), c.color), 0);
      // The rows run from the smaller to the larger y, both included; with reversed corners a
      // plain y1 to y2 loop would draw nothing.
      for (int y = std::min(c.y1, c.y2); y <= std::max(c.y1, c.y2); ++y)
        hlineColor(b.get(), Sint16(c.x1), Sint16(c.x2), Sint16(y), c.color);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(get(a.get(), x, y), get(b.get(), x, y)) << x << "," << y;
    }
  }
}

// Every pixel of a translucent box is blended exactly once: the result is one application of the rule.
TEST(Spans, TranslucentBoxBlendsEachPixelOnce) {
  Surface s = make_surface(Format::kRgb565, 10, 10);
  fill(s.get(), 0x0841);  // r 1, g 2, b 1
  boxColor(s.get(), 0, 0, 9, 9, 0xFFFFFFA0);
  const Uint32 m = SDL_MapRGB(s->format, 255, 255, 255);
  // Alpha 0xA0 is 160: red and blue go from 1 to 1 + floor(30 * 160 / 256) = 19 and green from 2
  // to 2 + floor(61 * 160 / 256) = 40, or 0x9D13 as a pixel.
  const Uint32 want = Uint32(blend_channel(1, int(m >> 11), 0xA0) << 11 |
                             blend_channel(2, int(m >> 5 & 63), 0xA0) << 5 | blend_channel(1, int(m & 31), 0xA0));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(get(s.get(), x, y), want);

  Surface p = make_surface(Format::kPalette8, 6, 6);
  fill(p.get(), 0);
  boxColor(p.get(), 0, 0, 5, 5, 0xFFFFFF80);
  // A new surface is cleared to index 0, the same start as the box, so one pixelColor call yields
  // the reference value.
  Surface q = make_surface(Format::kPalette8, 1, 1);
  pixelColor(q.get(), 0, 0, 0xFFFFFF80);  // a single blend of the same colour
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(get(p.get(), x, y), get(q.get(), 0, 0));
}

TEST(Spans, OpaqueBoxStoresTheMappedValue) {
  Surface s = make_surface(Format::kArgb32, 8, 8);
  boxRGBA(s.get(), 1, 1, 6, 6, 1, 2, 3, 255);
  EXPECT_EQ(get(s.get(), 3, 3), 0xFF010203u);
  EXPECT_EQ(get(s.get(), 0, 0), 0u);
  // Corners 1 and 6 are both included, so the box is 6 by 6 pixels.
  EXPECT_EQ(drawn(s.get(), 0).size(), 36u);
}

}  // namespace
