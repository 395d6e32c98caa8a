// The context's defaults and setters, and the coverage copy's matrix rule on 16- and 32-bit surfaces.
#include <gtest/gtest.h>

#include "coverage.h"
#include "pango_abi.h"

namespace textlayout {
namespace {

// Checks the context's starting state and setters, then the conversion of coverage into surface
// pixels. Each context test holds its context in this struct, whose destructor frees it even if an
// assertion leaves the test early. The coverage tests share ramp, a bitmap that contains all 256
// levels, copy it through the public C call and compare the raw pixels or the SDL error. They free
// their surfaces and the bitmap by hand.
struct Context {
  SDLTextLayout_Context *c = SDLTextLayout_CreateContext();
  ~Context() { SDLTextLayout_FreeContext(c); }
};

// The order matters: the state must read 0 before Init and -1 after it. An earlier Init in the
// same process could upset the first check.
TEST(Context, InitState) {
  EXPECT_EQ(0, SDLTextLayout_WasInit());
  EXPECT_EQ(0, SDLTextLayout_Init());
  EXPECT_EQ(-1, SDLTextLayout_WasInit());
}

TEST(Context, Defaults) {
  Context ctx;
  SDLTextLayout_Context &c = *ctx.c;
  EXPECT_EQ(Uint32(SDL_SRCALPHA), c.surface_flags);
  EXPECT_EQ(32, c.surface_depth);
  EXPECT_EQ(0xFF000000u, c.surface_rmask);
  EXPECT_EQ(0x000000FFu, c.surface_amask);
  // No bitmap yet: drawing allocates it when the first visible run is rendered.
  EXPECT_EQ(nullptr, c.bitmap);
  EXPECT_EQ(0, memcmp(&c.color_matrix, MATRIX_TRANSPARENT_BACK_BLACK_LETTER, sizeof c.color_matrix));
  EXPECT_EQ(0, c.min_width + c.min_height);
  EXPECT_EQ(PANGO_DIRECTION_LTR, pango_context_get_base_dir(c.context));
  // The locale's language, not the character set's name.
  EXPECT_EQ(pango_language_get_default(), pango_context_get_language(c.context));
  EXPECT_EQ(c.font_map, SDLTextLayout_GetPangoFontMap(&c));
  EXPECT_EQ(c.font_desc, SDLTextLayout_GetPangoFontDescription(&c));
  EXPECT_EQ(c.layout, SDLTextLayout_GetPangoLayout(&c));
}

TEST(Context, Setters) {
  Context ctx;
  SDLTextLayout_SetLanguage(ctx.c, "de-ch");
  EXPECT_STREQ("de-ch", pango_language_to_string(pango_context_get_language(ctx.c->context)));
  // The setter's numbers are not Pango's: they skip the two top-to-bottom directions, so 2 means
  // WEAK_LTR, which is 4 in PangoDirection.
  const PangoDirection directions[] = {PANGO_DIRECTION_LTR, PANGO_DIRECTION_RTL, PANGO_DIRECTION_WEAK_LTR,
                                       PANGO_DIRECTION_WEAK_RTL, PANGO_DIRECTION_NEUTRAL};
  for (int d = 0; d < 5; ++d) {
    SDLTextLayout_SetBaseDirection(ctx.c, d);
    EXPECT_EQ(directions[d], pango_context_get_base_dir(ctx.c->context));
  }
  // Sets a known direction first, so that the check after the refused value 5 shows it was left
  // alone.
  SDLTextLayout_SetBaseDirection(ctx.c, 1);
  // Replaces any older message, so the text compared below must come from the refused call.
  SDL_SetError("none");
  SDLTextLayout_SetBaseDirection(ctx.c, 5);
  EXPECT_STREQ("unknown direction value", SDL_GetError());
  EXPECT_EQ(PANGO_DIRECTION_RTL, pango_context_get_base_dir(ctx.c->context));
  SDLTextLayout_SetMinimumSize(ctx.c, 200, 30);
  // The setter takes pixels and the layout holds Pango units: 200 becomes 204800.
  EXPECT_EQ(200 * 1024, pango_layout_get_width(ctx.c->layout));
  SDLTextLayout_SetMinimumSize(ctx.c, 0, 30);
  // A minimum width of 0 has to lift the wrapping limit, which Pango writes as -1, not set a width
  // of 0.
  EXPECT_EQ(-1, pango_layout_get_width(ctx.c->layout));
  SDLTextLayout_SetSurfaceCreateArgs(ctx.c, 0, 16, 0xF800, 0x7E0, 0x1F, 0);
  EXPECT_EQ(16, ctx.c->surface_depth);
  EXPECT_EQ(0xF800u, ctx.c->surface_rmask);
  SDLTextLayout_SetDefaultColor(ctx.c, MATRIX_BLACK_BACK);
  EXPECT_EQ(0, memcmp(&ctx.c->color_matrix, &_MATRIX_BLACK_BACK, 16));
}

TEST(Context, WrappingAndResolution) {
  Context ctx;
  SDLTextLayout_SetText(ctx.c, "words that wrap at a narrow width, again and again and again", -1);
  // Measured before any width is set, so it is the height of the unwrapped text and serves as the
  // unit below.
  const int one_line = SDLTextLayout_GetLayoutHeight(ctx.c);
  SDLTextLayout_SetMinimumSize(ctx.c, 80, 0);
  EXPECT_LE(SDLTextLayout_GetLayoutWidth(ctx.c), 80);
  EXPECT_GT(SDLTextLayout_GetLayoutHeight(ctx.c), 2 * one_line);
  // Takes the limit off again, as a wrapped width would say nothing about the resolution.
  SDLTextLayout_SetMinimumSize(ctx.c, 0, 0);
  const int width = SDLTextLayout_GetLayoutWidth(ctx.c);
  SDLTextLayout_SetDpi(ctx.c, 192, 192);
  SDLTextLayout_SetText(ctx.c, "words that wrap at a narrow width, again and again and again", -1);
  // About double, within a tenth of the first width: 400 would allow 760 to 840. Glyph advances
  // need not scale exactly.
  EXPECT_NEAR(2 * width, SDLTextLayout_GetLayoutWidth(ctx.c), width / 10);
}

// A bitmap whose column k holds coverage k (rows 0..3).
SDLTextLayout_Bitmap *ramp() {
  // A width of 256 is already a multiple of 4, so the rows have no padding. The caller frees the
  // result with bitmap_free.
  SDLTextLayout_Bitmap *b = bitmap_new(256, 4);
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 256; ++k) b->buffer[j * b->pitch + k] = Uint8(k);
  return b;
}

TEST(Coverage, MatrixRuleOn16And32BitSurfaces) {
  const SDLTextLayout_Matrix *matrices[] = {MATRIX_WHITE_BACK, MATRIX_BLACK_BACK, MATRIX_TRANSPARENT_BACK_BLACK_LETTER,
                                            MATRIX_TRANSPARENT_BACK_WHITE_LETTER,
                                            MATRIX_TRANSPARENT_BACK_TRANSPARENT_LETTER};
  // Channels that rise, fall and hardly move, with ends other than 0 and 255. At level 128 red is
  // (1280 + 25600) >> 8 = 105; blue is (32768 + v) >> 8, which stays 128 at every level.
  const SDLTextLayout_Matrix odd = {{{10, 200}, {250, 3}, {128, 129}, {40, 90}}};
  SDLTextLayout_Bitmap *b = ramp();
  for (int depth : {16, 32}) {
    SDL_Surface *s = depth == 16 ? SDL_CreateRGBSurface(0, 256, 4, 16, 0xF800, 0x07E0, 0x001F, 0)
                                 : SDL_CreateRGBSurface(0, 256, 4, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    for (const SDLTextLayout_Matrix *m : {matrices[0], matrices[1], matrices[2], matrices[3], matrices[4], &odd}) {
      SDL_Rect r = {0, 0, 256, 4};
      SDLTextLayout_CopyGYBitmapToSurface(b, s, m, &r);
      for (int v = 0; v < 256; ++v) {
        Uint8 c[4];
        // The rule is worked out again here and packed by SDL_MapRGBA, so the library's own
        // packing is compared with SDL's.
        for (int n = 0; n < 4; ++n) c[n] = Uint8((m->m[n][0] * (256 - v) + m->m[n][1] * v) >> 8);
        const Uint32 expected = SDL_MapRGBA(s->format, c[0], c[1], c[2], c[3]);
        // Reads the last row, so a wrong pitch or row step in either buffer would show as well.
        const Uint8 *row = static_cast<Uint8 *>(s->pixels) + 3 * s->pitch;
        const Uint32 got = depth == 16 ? reinterpret_cast<const Uint16 *>(row)[v]
                                       : reinterpret_cast<const Uint32 *>(row)[v];
        // Stops at the first wrong level instead of reporting up to 256 of them.
        ASSERT_EQ(expected, got) << depth << " v " << v;
      }
    }
    SDL_FreeSurface(s);
  }
  bitmap_free(b);
}

TEST(Coverage, EdgeValues) {
  SDLTextLayout_Bitmap *b = ramp();
  SDL_Surface *s = SDL_CreateRGBSurface(0, 256, 4, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
  SDL_Rect r = {0, 0, 256, 4};
  SDLTextLayout_CopyGYBitmapToSurface(b, s, MATRIX_TRANSPARENT_BACK_BLACK_LETTER, &r);
  // The colour channels are 0 at both ends and alpha is the low byte, so each pixel's value is
  // simply its alpha.
  const auto *p = static_cast<const Uint32 *>(s->pixels);
  EXPECT_EQ(0u, p[0]);
  EXPECT_EQ(127u, p[128]);  // half covered: black at alpha 127
  EXPECT_EQ(254u, p[255]);  // (255 x 255) >> 8
  SDL_FreeSurface(s);
  bitmap_free(b);
}

TEST(Coverage, CutToSurfaceAndBitmap) {
  SDLTextLayout_Bitmap *b = ramp();
  const struct {
    SDL_Rect r;
    // The number of pixels expected to change. For (-3, -2, 10, 10), columns 0 to 6 and rows 0 to
    // 3 remain: 7 * 4 = 28.
    int surface_w, written;
  } cases[] = {
      {{250, 0, 20, 4}, 256, 6 * 4},  // past the right edge
      {{256, 0, 5, 4}, 256, 0},  // starting at the edge
      {{-3, -2, 10, 10}, 256, 7 * 4},  // left of and above the surface
      {{0, 0, 300, 4}, 300, 256 * 4},  // wider than the bitmap
      {{0, 3, 10, 10}, 256, 10},  // below the bitmap
  };
  for (const auto &k : cases) {
    SDL_Surface *s = SDL_CreateRGBSurface(0, k.surface_w, 4, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    // The count below relies on this filler being a value that the matrix never produces.
    SDL_FillRect(s, nullptr, 0x12345678);
    SDL_Rect r = k.r;
    SDLTextLayout_CopyGYBitmapToSurface(b, s, MATRIX_WHITE_BACK, &r);
    int written = 0;
    // One flat index covers the surface because 32-bit rows carry no padding: the pitch is exactly
    // four times the width.
    for (int i = 0; i < k.surface_w * 4; ++i) written += static_cast<const Uint32 *>(s->pixels)[i] != 0x12345678;
    EXPECT_EQ(k.written, written) << k.r.x << "," << k.r.y;
    SDL_FreeSurface(s);
  }
  bitmap_free(b);
}

TEST(Coverage, RefusesOtherPixelSizes) {
  SDLTextLayout_Bitmap *b = ramp();
  // One and three bytes per pixel, the sizes for which copy_rows has no pixel type.
  for (int depth : {8, 24}) {
    SDL_Surface *s = SDL_CreateRGBSurface(0, 16, 4, depth, 0, 0, 0, 0);
    SDL_FillRect(s, nullptr, 5);
    SDL_Rect r = {0, 0, 16, 4};
    SDL_SetError("none");
    SDLTextLayout_CopyGYBitmapToSurface(b, s, MATRIX_WHITE_BACK, &r);
    EXPECT_STREQ("surface->format->BytesPerPixel is invalid value", SDL_GetError());
    // Still the fill value, so the refusal came before anything was written.
    EXPECT_EQ(5, static_cast<const Uint8 *>(s->pixels)[0]);
    SDL_FreeSurface(s);
  }
  bitmap_free(b);
}

}  // namespace
}  // namespace textlayout
