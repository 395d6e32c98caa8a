// Every primitive's RGBA form takes its colour as four components: it draws, pixel for pixel, what the packed
// 0xRRGGBBAA form draws, opaque and blended over a background, and draws something inside the shape's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;

// The components are kept apart so that one value can feed both colour forms, which rules out a
// mismatch between the two calls being compared.
struct Rgba {
  Uint8 r, g, b, a;
  // The casts come before the shifts because a Uint8 promotes to int, where a red of 128 or more
  // shifted by 24 would reach the sign bit. {0xE0, 0x30, 0x10, 0xFF} packs to 0xE03010FF.
  Uint32 packed() const { return Uint32(r) << 24 | Uint32(g) << 16 | Uint32(b) << 8 | a; }
};

const Sint16 kVx[] = {4, 30, 34, 10, 2}, kVy[] = {3, 6, 28, 34, 18};

// Both callables fix the geometry and leave only the surface and the colour open, so functions
// with different parameter lists can go through one test body. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct Primitive {
  const char *name;
  std::function<int(SDL_Surface *, Rgba)> rgba;
  std::function<int(SDL_Surface *, Uint32)> packed;
};

// Both lambdas of a row must repeat the same geometry, since a difference there would look like a
// colour error. A new row also has to draw at least one pixel and stay below 36 in x and y: the
// ellipses, centred on 18 with x radius 14, reach 32.
const Primitive kPrimitives[] = {
    {"hline", [](SDL_Surface *s, Rgba c) { return hlineRGBA(s, 2, 30, 9, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return hlineColor(s, 2, 30, 9, c); }},
    {"vline", [](SDL_Surface *s, Rgba c) { return vlineRGBA(s, 9, 2, 30, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return vlineColor(s, 9, 2, 30, c); }},
    {"rectangle", [](SDL_Surface *s, Rgba c) { return rectangleRGBA(s, 3, 4, 30, 25, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return rectangleColor(s, 3, 4, 30, 25, c); }},
    {"line", [](SDL_Surface *s, Rgba c) { return lineRGBA(s, 1, 2, 33, 20, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return lineColor(s, 1, 2, 33, 20, c); }},
    {"aaline", [](SDL_Surface *s, Rgba c) { return aalineRGBA(s, 1, 2, 33, 20, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return aalineColor(s, 1, 2, 33, 20, c); }},
    {"polygon", [](SDL_Surface *s, Rgba c) { return polygonRGBA(s, kVx, kVy, 5, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return polygonColor(s, kVx, kVy, 5, c); }},
    {"aapolygon", [](SDL_Surface *s, Rgba c) { return aapolygonRGBA(s, kVx, kVy, 5, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return aapolygonColor(s, kVx, kVy, 5, c); }},
    {"filled_polygon", [](SDL_Surface *s, Rgba c) { return filledPolygonRGBA(s, kVx, kVy, 5, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return filledPolygonColor(s, kVx, kVy, 5, c); }},
    {"filled_polygon_mt",
     [](SDL_Surface *s, Rgba c) {
       // A null pointer and a zero count are the valid starting state of the caller's cache. The
       // reference beside it is the plain packed fill, so this row also compares the two ways of
       // holding the cache.
       int *ints = nullptr, allocated = 0;
       // The result is kept in a variable so that the array can be freed before returning;
       // otherwise each colour would leak one.
       const int r = filledPolygonRGBAMT(s, kVx, kVy, 5, c.r, c.g, c.b, c.a, &ints, &allocated);
       std::free(ints);
       return r;
     },
     [](SDL_Surface *s, Uint32 c) { return filledPolygonColor(s, kVx, kVy, 5, c); }},
    {"trigon", [](SDL_Surface *s, Rgba c) { return trigonRGBA(s, 2, 2, 33, 10, 12, 33, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return trigonColor(s, 2, 2, 33, 10, 12, 33, c); }},
    {"aatrigon", [](SDL_Surface *s, Rgba c) { return aatrigonRGBA(s, 2, 2, 33, 10, 12, 33, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return aatrigonColor(s, 2, 2, 33, 10, 12, 33, c); }},
    {"filled_trigon",
     [](SDL_Surface *s, Rgba c) { return filledTrigonRGBA(s, 2, 2, 33, 10, 12, 33, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return filledTrigonColor(s, 2, 2, 33, 10, 12, 33, c); }},
    {"bezier", [](SDL_Surface *s, Rgba c) { return bezierRGBA(s, kVx, kVy, 5, 20, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return bezierColor(s, kVx, kVy, 5, 20, c); }},
    {"circle", [](SDL_Surface *s, Rgba c) { return circleRGBA(s, 18, 18, 12, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return circleColor(s, 18, 18, 12, c); }},
    {"filled_circle", [](SDL_Surface *s, Rgba c) { return filledCircleRGBA(s, 18, 18, 12, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return filledCircleColor(s, 18, 18, 12, c); }},
    {"aacircle", [](SDL_Surface *s, Rgba c) { return aacircleRGBA(s, 18, 18, 12, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return aacircleColor(s, 18, 18, 12, c); }},
    {"arc", [](SDL_Surface *s, Rgba c) { return arcRGBA(s, 18, 18, 12, 10, 200, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return arcColor(s, 18, 18, 12, 10, 200, c); }},
    {"pie", [](SDL_Surface *s, Rgba c) { return pieRGBA(s, 18, 18, 12, 10, 200, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return pieColor(s, 18, 18, 12, 10, 200, c); }},
    {"filled_pie", [](SDL_Surface *s, Rgba c) { return filledPieRGBA(s, 18, 18, 12, 10, 200, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return filledPieColor(s, 18, 18, 12, 10, 200, c); }},
    {"ellipse", [](SDL_Surface *s, Rgba c) { return ellipseRGBA(s, 18, 18, 14, 8, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return ellipseColor(s, 18, 18, 14, 8, c); }},
    {"filled_ellipse", [](SDL_Surface *s, Rgba c) { return filledEllipseRGBA(s, 18, 18, 14, 8, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return filledEllipseColor(s, 18, 18, 14, 8, c); }},
    {"aaellipse", [](SDL_Surface *s, Rgba c) { return aaellipseRGBA(s, 18, 18, 14, 8, c.r, c.g, c.b, c.a); },
     [](SDL_Surface *s, Uint32 c) { return aaellipseColor(s, 18, 18, 14, 8, c); }},
};

// The fixture holds no state; it only binds the table's row type as the test parameter.
class RgbaForms : public ::testing::TestWithParam<Primitive> {};

TEST_P(RgbaForms, DrawAsThePackedColour) {
  const Rgba colours[] = {{0xE0, 0x30, 0x10, 0xFF}, {0x20, 0xA0, 0xF0, 0x70}};
  for (const Rgba &c : colours) {
    Surface a = make_surface(Format::kArgb32, 40, 40), b = make_surface(Format::kArgb32, 40, 40);
    // Both surfaces need the same non-zero background, because a translucent result depends on
    // what lies below. Where the second colour covers a pixel fully, blue goes from 48 to 48 + 192
    // * 112 / 256 = 132.
    fill(a.get(), 0xFF303030);
    fill(b.get(), 0xFF303030);
    EXPECT_EQ(GetParam().rgba(a.get(), c), 0);
    EXPECT_EQ(GetParam().packed(b.get(), c.packed()), 0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(get(a.get(), x, y), get(b.get(), x, y)) << x << "," << y;
    // Equal surfaces prove nothing if both calls drew nothing, so the test also asks for pixels
    // that differ from the background.
    const auto ink = drawn(a.get(), 0xFF303030);
    EXPECT_FALSE(ink.empty());
    for (const auto &[x, y] : ink) {
      // The surface is 40 wide and high, which leaves four columns and rows where stray pixels
      // past the shape's box would show up.
      EXPECT_LT(x, 36);
      EXPECT_LT(y, 36);
    }
  }
}

// The generator replaces the numeric suffix with the row's name, so a failure reads
// Primitives/RgbaForms.DrawAsThePackedColour/hline and not an index.
INSTANTIATE_TEST_SUITE_P(Primitives, RgbaForms, ::testing::ValuesIn(kPrimitives),
                         [](const auto &info) { return std::string(info.param.name); });

// The stack calls of the filter set are kept for old callers and change nothing: a filter gives the same
// bytes between them.
TEST(FilterStack, AlignAndRestoreChangeNothing) {
  unsigned char a[33], b[33], plain[33], framed[33];
  // The inputs cover both outcomes of the addition: at i = 1 the sum 9 + 249 = 258 saturates to
  // 255, while at i = 29 the product 261 wraps to 5 and 5 + 221 = 226 does not.
  for (int i = 0; i < 33; ++i) a[i] = static_cast<unsigned char>(i * 9), b[i] = static_cast<unsigned char>(250 - i);
  ASSERT_EQ(SDL_imageFilterAdd(a, b, plain, 33), 0);
  SDL_imageFilterAlignStack();
  // The same filter runs between the two stack calls, with separate output so that the first
  // result stays available for comparison.
  ASSERT_EQ(SDL_imageFilterAdd(a, b, framed, 33), 0);
  SDL_imageFilterRestoreStack();
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(framed[i], plain[i]);
    // The bytes promote to int, so the expected sum can exceed 255 before it is clamped.
    EXPECT_EQ(plain[i], std::min(255, a[i] + b[i])) << "saturating add";
  }
}

}  // namespace
