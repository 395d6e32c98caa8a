// The drawing core: the clip rectangle, storing and the blending rule for every pixel size.
#include <gtest/gtest.h>

#include "draw.h"
#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;

// The clip covers columns 5 to 8 and rows 6 to 8: its left and top edges are inside, while x + w =
// 9 and y + h = 9 are already outside. The cases sit on both sides of those edges.
TEST(Pixel, ClipRectangleEdges) {
  Surface s = make_surface(Format::kArgb32, 20, 20);
  SDL_Rect clip{5, 6, 4, 3};
  SDL_SetClipRect(s.get(), &clip);
  struct Case {
    int x, y;
    bool drawn;
  } cases[] = {{5, 6, true}, {8, 8, true}, {9, 6, false}, {5, 9, false}, {4, 6, false}, {5, 5, false}};
  for (const Case &c : cases) {
    fill(s.get(), 0);
    // A pixel outside the clip is no error: the call still returns 0, so only reading the pixel
    // back tells the cases apart.
    EXPECT_EQ(pixelColor(s.get(), Sint16(c.x), Sint16(c.y), 0xFFFFFFFF), 0);
    EXPECT_EQ(get(s.get(), c.x, c.y) != 0, c.drawn) << c.x << "," << c.y;
  }
  SDL_Rect empty{5, 5, 0, 4};
  SDL_SetClipRect(s.get(), &empty);
  fill(s.get(), 0);
  EXPECT_EQ(pixelColor(s.get(), 5, 5, 0xFFFFFFFF), 0);
  EXPECT_EQ(get(s.get(), 5, 5), 0u);
}

TEST(Pixel, AlphaZeroKeepsAndOpaqueStoresInEveryPixelSize) {
  for (Format f : {Format::kArgb32, Format::kRgba32, Format::kRgb24, Format::kRgb565, Format::kPalette8}) {
    Surface s = make_surface(f, 4, 4);
    // The pattern is cut to the width of the pixel: 0x78 for the palette, 0x5678 for 565 and
    // 0x345678 for the others.
    fill(s.get(), 0x12345678 & (f == Format::kPalette8 ? 0xFF : f == Format::kRgb565 ? 0xFFFF : 0xFFFFFF));
    const Uint32 before = get(s.get(), 1, 1);
    EXPECT_EQ(pixelColor(s.get(), 1, 1, 0xC0408000), 0);
    EXPECT_EQ(get(s.get(), 1, 1), before);
    EXPECT_EQ(pixelColor(s.get(), 1, 1, 0xC04080FF), 0);
    EXPECT_EQ(get(s.get(), 1, 1), SDL_MapRGBA(s->format, 0xC0, 0x40, 0x80, 0xFF));
  }
}

// The colour's own alpha is the source value of the alpha channel as well as the blend factor.
// From 255 it gives 255 + floor((128 - 255) * 128 / 256) = 255 - 64 = 191, and from 0 it gives 64.
TEST(Pixel, AlphaChannelBlendsLikeTheOthers) {
  Surface s = make_surface(Format::kArgb32, 2, 1);
  set(s.get(), 0, 0, 0xFF000000);
  set(s.get(), 1, 0, 0x00000000);
  pixelColor(s.get(), 0, 0, 0x00000080);
  pixelColor(s.get(), 1, 0, 0x00000080);
  EXPECT_EQ(get(s.get(), 0, 0) >> 24, 191u);
  EXPECT_EQ(get(s.get(), 1, 0) >> 24, 64u);
}

// Blending happens on the 5 and 6 bit values, not on channels widened to 8 bits. With start 0x1234
// (2, 17, 20), colour (30, 34, 6) and alpha 128 the result is (16, 25, 13).
TEST(Pixel, Rgb565FollowsTheRuleInChannelUnits) {
  Surface s = make_surface(Format::kRgb565, 1, 1);
  for (Uint32 a : {1u, 77u, 128u, 200u, 254u}) {
    for (Uint32 start : {0x0000u, 0xFFFFu, 0x8410u, 0x1234u}) {
      set(s.get(), 0, 0, start);
      const Uint32 color = 0xF0883000 | a;
      pixelColor(s.get(), 0, 0, color);
      const Uint32 m = SDL_MapRGB(s->format, 0xF0, 0x88, 0x30);
      const int r = blend_channel(int(start >> 11), int(m >> 11), int(a));
      const int g = blend_channel(int(start >> 5 & 63), int(m >> 5 & 63), int(a));
      const int b = blend_channel(int(start & 31), int(m & 31), int(a));
      EXPECT_EQ(get(s.get(), 0, 0), Uint32(r << 11 | g << 5 | b)) << a << " " << start;
    }
  }
}

// Alpha 0x64 is 100, so red goes from 32 to 32 + floor(223 * 100 / 256) = 119; green ends at 89
// and blue at 133.
TEST(Pixel, ThreeBytePixelsBlendPerByte) {
  Surface s = make_surface(Format::kRgb24, 1, 1);
  set(s.get(), 0, 0, 0x204060);
  pixelColor(s.get(), 0, 0, 0xFF80C064);
  const Uint32 v = get(s.get(), 0, 0);
  EXPECT_EQ(int(v >> 16), blend_channel(0x20, 0xFF, 0x64));
  EXPECT_EQ(int(v >> 8 & 0xFF), blend_channel(0x40, 0x80, 0x64));
  EXPECT_EQ(int(v & 0xFF), blend_channel(0x60, 0xC0, 0x64));
}

TEST(Pixel, PaletteBlendsEntriesAndMapsBack) {
  Surface s = make_surface(Format::kPalette8, 1, 1);
  set(s.get(), 0, 0, 0);  // black
  pixelColor(s.get(), 0, 0, 0xFFFFFF80);
  const SDL_Color c = s->format->palette->colors[get(s.get(), 0, 0)];
  // 127 per channel; the nearest cube or grey entry.
  EXPECT_NEAR(c.r, 127, 30);
  // The grey ramp holds 126 at index 237, closer to 127 than the cube's 102 or 153, so the
  // channels must come out equal.
  EXPECT_EQ(c.r, c.g);
  EXPECT_EQ(c.g, c.b);
}

TEST(Pixel, FilledRectAlphaAlwaysBlends) {
  Surface s = make_surface(Format::kArgb32, 3, 1);
  set(s.get(), 0, 0, 0x00000000);
  set(s.get(), 1, 0, 0xFFFFFFFF);
  EXPECT_EQ(plotkit::filledRectAlpha(s.get(), 0, 0, 0, 0, 0xFFFFFFFF), 0);
  EXPECT_EQ(plotkit::filledRectAlpha(s.get(), 1, 0, 1, 0, 0x000000FF), 0);
  // Even alpha 255 goes through the blend here: 0 + floor(255 * 255 / 256) = 254 in each channel,
  // alpha included.
  EXPECT_EQ(get(s.get(), 0, 0), 0xFEFEFEFEu);
  // Going down, the floor completes the step: 255 + floor(-255 * 255 / 256) = 0. Alpha stays at
  // 255 because source and destination agree.
  EXPECT_EQ(get(s.get(), 1, 0), 0x00000000u | 0xFF000000u);
  EXPECT_EQ(plotkit::filledRectAlpha(s.get(), 2, 0, 1, 0, 0xFFFFFFFF), 0);  // x2 < x1: nothing
  EXPECT_EQ(get(s.get(), 2, 0), 0u);
}

TEST(Pixel, WeightScalesAlpha) {
  Surface s = make_surface(Format::kArgb32, 2, 1);
  plotkit::pixelColorWeight(s.get(), 0, 0, 0xFFFFFFFF, 0);
  EXPECT_EQ(get(s.get(), 0, 0), 0u);
  // Alpha 254: blended, not stored; the mapped colour carries alpha 254 too.
  plotkit::pixelColorWeight(s.get(), 1, 0, 0xFFFFFFFF, 255);
  // Colour channels give floor(255 * 254 / 256) = 253, and alpha gives floor(254 * 254 / 256) =
  // 252.
  EXPECT_EQ(get(s.get(), 1, 0), 0xFCFDFDFDu);
}

TEST(Pixel, RgbaTwinPacksItsBytes) {
  Surface a = make_surface(Format::kArgb32, 1, 1), b = make_surface(Format::kArgb32, 1, 1);
  pixelRGBA(a.get(), 0, 0, 0x11, 0x22, 0x33, 0x99);
  pixelColor(b.get(), 0, 0, 0x11223399);
  EXPECT_EQ(get(a.get(), 0, 0), get(b.get(), 0, 0));
  // An opaque colour replaces the blended pixel left by the first call, so the earlier contents
  // must not show.
  pixelRGBA(a.get(), 0, 0, 0x11, 0x22, 0x33, 0xFF);
  EXPECT_EQ(get(a.get(), 0, 0), 0xFF112233u);
}

}  // namespace
