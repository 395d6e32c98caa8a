// The RGBA blit through the square-root alpha curve, its clipping and refusals, and the alpha setter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "plotkit.h"
#include "support/surfaces.h"

namespace {

using namespace plottest;

// Pins the alpha table to its formula, then uses it to predict what the RGBA blit leaves in a
// destination. Single-pixel blits through a helper check the colour and alpha arithmetic, and
// larger surfaces check which pixels are reached, counted by position. The refusals come with
// their return codes and, for two of them, the SDL error text. The alpha setter closes the file
// and reports the other way round: 1 when it wrote, 0 when it refused.
TEST(Blit, AlphaCurve) {
  for (int i = 0; i < 256; ++i) EXPECT_EQ(PLOT_ALPHA_ADJUST[i], Uint32(std::floor(std::sqrt(255.0 * i)))) << i;
  EXPECT_EQ(PLOT_ALPHA_ADJUST[64], 127u);
}

// Both surfaces are new on every call, so the result depends on the two arguments alone.
Uint32 blit_one(Uint32 src_pixel, Uint32 dst_pixel) {
  Surface s = make_surface(Format::kRgba32, 1, 1), d = make_surface(Format::kRgba32, 1, 1);
  set(s.get(), 0, 0, src_pixel);
  set(d.get(), 0, 0, dst_pixel);
  EXPECT_EQ(SDL_plotBlitRGBA(s.get(), nullptr, d.get(), nullptr), 0);
  return get(d.get(), 0, 0);
}

TEST(Blit, PixelRules) {
  EXPECT_EQ(blit_one(0x102030FF, 0xF0E0D000), 0x102030FFu);  // opaque: the source colour, alpha 255
  EXPECT_EQ(blit_one(0x10203000, 0xF0E0D055), 0xF0E0D055u);  // alpha 0 changes nothing
  // Source alpha 0xE2 is 226, and sqrt(255 * 226) is 240.06, so the table gives 0xF0.
  EXPECT_EQ(blit_one(0x000000E2, 0x8080800F) & 0xFF, 0xFFu);  // 0x0F | 0xF0
  const Uint32 half = blit_one(0x00000040, 0xFE000000);  // weight 127
  // Integer division truncates towards zero: -32258 / 255 is -126, which leaves 128. Rounding down
  // would give 127.
  EXPECT_EQ(half >> 24, Uint32(254 + (0 - 254) * 127 / 255));
  EXPECT_EQ(half & 0x00FFFF00, 0u);
  // Only red differs and it has to fall, so a borrow out of its negative difference would show in
  // green or blue.
  const Uint32 darker = blit_one(0x40FFFF80, 0x80FFFF00);
  EXPECT_LT(darker >> 24, 0x80u);
  EXPECT_EQ(darker >> 8 & 0xFFFF, 0xFFFFu);
}

TEST(Blit, ClippingAsTheUpperBlit) {
  Surface s = make_surface(Format::kRgba32, 10, 10), d = make_surface(Format::kRgba32, 20, 20);
  fill(s.get(), 0x112233FF);
  SDL_Rect src{-5, 0, 10, 1}, to{3, 4, 0, 0};
  EXPECT_EQ(SDL_plotBlitRGBA(s.get(), &src, d.get(), &to), 0);
  EXPECT_EQ(src.x, -5);  // the caller's rectangles are not modified
  EXPECT_EQ(to.x, 3);
  // Five of the ten columns lie left of the source, and the destination moves right by the same
  // five: 3 + 5 = 8 up to 12.
  const auto p = drawn(d.get(), 0);
  EXPECT_EQ(p.size(), 5u);
  EXPECT_TRUE(p.count({8, 4}) && p.count({12, 4}));
  Surface e = make_surface(Format::kRgba32, 20, 20);
  SDL_Rect clip{0, 0, 6, 20}, at{2, 2, 0, 0};
  SDL_SetClipRect(e.get(), &clip);
  SDL_plotBlitRGBA(s.get(), nullptr, e.get(), &at);
  // Columns 2 to 5 are inside the clip, times all ten rows.
  EXPECT_EQ(drawn(e.get(), 0).size(), 4u * 10u);
  SDL_Rect away{40, 40, 0, 0};
  EXPECT_EQ(SDL_plotBlitRGBA(s.get(), nullptr, e.get(), &away), 0);
}

TEST(Blit, RefusalsWithTheirTexts) {
  Surface s = make_surface(Format::kRgba32, 4, 4), d = make_surface(Format::kRgba32, 4, 4);
  EXPECT_EQ(SDL_plotBlitRGBA(nullptr, nullptr, d.get(), nullptr), -1);
  EXPECT_STREQ(SDL_GetError(), "SDL_UpperBlit: passed a NULL surface");
  SDL_LockSurface(d.get());
  EXPECT_EQ(SDL_plotBlitRGBA(s.get(), nullptr, d.get(), nullptr), -1);
  EXPECT_STREQ(SDL_GetError(), "Surfaces must not be locked during blit");
  // Unlocked before the loop, so that each -1 below comes from the narrow surface and not from the
  // lock.
  SDL_UnlockSurface(d.get());
  for (Format f : {Format::kRgb24, Format::kRgb565, Format::kPalette8}) {
    Surface narrow = make_surface(f, 4, 4);
    const Uint32 before = get(narrow.get(), 3, 3);
    EXPECT_EQ(SDL_plotBlitRGBA(s.get(), nullptr, narrow.get(), nullptr), -1);
    EXPECT_EQ(SDL_plotBlitRGBA(narrow.get(), nullptr, d.get(), nullptr), -1);
    EXPECT_EQ(get(narrow.get(), 3, 3), before);
  }
}

TEST(Blit, SetAlphaWritesTheTopByte) {
  Surface s = make_surface(Format::kArgb32, 3, 3);
  fill(s.get(), 0x00123456);
  EXPECT_EQ(SDL_plotSetAlpha(s.get(), 0x80), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(get(s.get(), x, y), 0x80123456u);
  Surface p = make_surface(Format::kPalette8, 3, 3);
  EXPECT_EQ(SDL_plotSetAlpha(p.get(), 0x80), 0);
  EXPECT_TRUE(drawn(p.get(), 0).empty());
  EXPECT_EQ(SDL_plotSetAlpha(nullptr, 1), 0);
}

}  // namespace
