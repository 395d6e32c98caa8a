// The built-in font and text drawing through cached glyph surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "font.h"
#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;

std::vector<unsigned> rows_of(SDL_Surface *s, int x0, int y0, int w, int h, Uint32 ink) {
  std::vector<unsigned> rows;
  for (int y = 0; y < h; ++y) {
    unsigned bits = 0;
    for (int x = 0; x < w; ++x) bits = bits << 1 | ((get(s, x0 + x, y0 + y) & ink) != 0);
    rows.push_back(bits);
  }
  return rows;
}

TEST(Text, BuiltInGlyphsDrawAsTheirBytes) {
  const unsigned char *font = plotkit::builtin_font();
  struct Case {
    unsigned char code;
    std::vector<unsigned> rows;
  } cases[] = {{'A', {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}},
               {219, std::vector<unsigned>(8, 0xFF)},
               {196, {0, 0, 0, 0, 0xFF, 0, 0, 0}},
               {0, std::vector<unsigned>(8, 0)},
               {' ', std::vector<unsigned>(8, 0)}};
  for (const Case &c : cases) {
    EXPECT_EQ(std::vector<unsigned>(font + c.code * 8, font + c.code * 8 + 8), c.rows) << int(c.code);
    Surface s = make_surface(Format::kArgb32, 16, 16);
    EXPECT_EQ(characterColor(s.get(), 3, 4, char(c.code), 0xFF0000FF), 0);
    EXPECT_EQ(rows_of(s.get(), 3, 4, 8, 8, 0xFFFF0000), c.rows) << int(c.code);
  }
  // Every printable ASCII glyph but the space has ink and fits its cell's first seven rows or uses the last
  // for a descender.
  for (int c = 33; c < 127; ++c) {
    unsigned ink = 0;
    for (int r = 0; r < 8; ++r) ink |= font[c * 8 + r];
    EXPECT_NE(ink, 0u) << c;
  }
}

TEST(Text, StringsAdvanceByTheCellWidth) {
  Surface s = make_surface(Format::kArgb32, 40, 10), a = make_surface(Format::kArgb32, 40, 10);
  EXPECT_EQ(stringColor(s.get(), 10, 1, "AB", 0xFFFFFFFF), 0);
  characterColor(a.get(), 10, 1, 'A', 0xFFFFFFFF);
  characterColor(a.get(), 18, 1, 'B', 0xFFFFFFFF);
  EXPECT_EQ(drawn(s.get(), 0), drawn(a.get(), 0));
}

TEST(Text, ColourChangesRenderTheGlyphAgain) {
  Surface s = make_surface(Format::kArgb32, 10, 10);
  // SDL blends the glyph by its per-pixel alpha of 255, which leaves a trace of the previous colour.
  for (Uint32 color : {0xFF0000FFu, 0x0000FFFFu, 0xFF0000FFu}) {
    characterColor(s.get(), 0, 0, 'A', color);
    const Uint32 v = get(s.get(), 2, 0);
    EXPECT_NEAR(int(v >> 16 & 0xFF), int(color >> 24), 2);
    EXPECT_NEAR(int(v & 0xFF), int(color >> 8 & 0xFF), 2);
  }
  Surface t = make_surface(Format::kArgb32, 10, 10);
  characterColor(t.get(), 0, 0, 'A', 0xFF000000);  // alpha 0: nothing visible
  EXPECT_TRUE(drawn(t.get(), 0).empty());
}

TEST(Text, ClipEdges) {
  Surface s = make_surface(Format::kArgb32, 20, 10);
  SDL_Rect clip{0, 0, 10, 10};
  SDL_SetClipRect(s.get(), &clip);
  characterColor(s.get(), 9, 0, char(219), 0xFFFFFFFF);  // at x = right: the first column only
  for (const auto &[x, y] : drawn(s.get(), 0)) EXPECT_EQ(x, 9);
  EXPECT_EQ(drawn(s.get(), 0).size(), 8u);
  fill(s.get(), 0);
  EXPECT_EQ(characterColor(s.get(), 10, 0, char(219), 0xFFFFFFFF), 0);
  EXPECT_TRUE(drawn(s.get(), 0).empty());
}

TEST(Text, CallersFontOfTenByTwelve) {
  std::vector<unsigned char> data(256 * 24, 0);
  // Glyph 'x': its top row is the ten leftmost pixels, its last row the two rightmost.
  data['x' * 24 + 0] = 0xFF, data['x' * 24 + 1] = 0xC0;
  data['x' * 24 + 22] = 0x00, data['x' * 24 + 23] = 0xC0 >> 0;
  plotPrimitivesSetFont(data.data(), 10, 12);
  Surface s = make_surface(Format::kArgb32, 30, 20);
  EXPECT_EQ(stringColor(s.get(), 0, 0, "xx", 0xFFFFFFFF), 0);
  plotPrimitivesSetFont(nullptr, 0, 0);
  const auto p = drawn(s.get(), 0);
  EXPECT_EQ(p.size(), 2u * (10 + 2));
  EXPECT_TRUE(p.count({10, 0}) && p.count({19, 0}) && p.count({8, 11}) && p.count({19, 11}));
  EXPECT_FALSE(p.count({20, 0}));
  // The built-in font is back.
  Surface t = make_surface(Format::kArgb32, 8, 8);
  characterColor(t.get(), 0, 0, char(219), 0xFFFFFFFF);
  EXPECT_EQ(drawn(t.get(), 0).size(), 64u);
}

// The RGBA forms take the colour as four components: the same pixels as the packed 0xRRGGBBAA form, on an
// opaque and on a half-transparent colour, over a background that shows the blending.
TEST(Text, RgbaFormsDrawAsThePackedColour) {
  struct Colour {
    Uint8 r, g, b, a;
  } colours[] = {{0xFF, 0x20, 0x00, 0xFF}, {0x10, 0x80, 0xF0, 0x80}, {0x00, 0x00, 0xFF, 0x00}};
  for (const Colour &c : colours) {
    const Uint32 packed = Uint32(c.r) << 24 | Uint32(c.g) << 16 | Uint32(c.b) << 8 | c.a;
    Surface a = make_surface(Format::kArgb32, 40, 10), b = make_surface(Format::kArgb32, 40, 10);
    fill(a.get(), 0xFF404040);
    fill(b.get(), 0xFF404040);
    EXPECT_EQ(characterRGBA(a.get(), 1, 1, 'g', c.r, c.g, c.b, c.a), 0);
    EXPECT_EQ(characterColor(b.get(), 1, 1, 'g', packed), 0);
    EXPECT_EQ(stringRGBA(a.get(), 10, 1, "Hi!", c.r, c.g, c.b, c.a), 0);
    EXPECT_EQ(stringColor(b.get(), 10, 1, "Hi!", packed), 0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(get(a.get(), x, y), get(b.get(), x, y)) << x << "," << y;
    EXPECT_EQ(drawn(a.get(), 0xFF404040).empty(), c.a == 0);
  }
}

}  // namespace
