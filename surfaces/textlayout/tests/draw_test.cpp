// Drawing against Pango's own rendering of the same layout (pango_ft2_render_layout), the colours and
// decorations of markup at their rows, and drawing at any offset into new and existing surfaces.
#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <vector>

#include "coverage.h"
#include "pango_abi.h"

namespace textlayout {
namespace {

constexpr Uint32 kR = 0xFF000000, kG = 0x00FF0000, kB = 0x0000FF00, kA = 0x000000FF;

struct Surface {
  SDL_Surface *s;
  Surface(int w, int h, Uint32 fill = 0) : s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, kR, kG, kB, kA)) {
    SDL_FillRect(s, nullptr, fill);
  }
  ~Surface() { SDL_FreeSurface(s); }
  Uint32 at(int x, int y) const { return static_cast<const Uint32 *>(s->pixels)[y * (s->pitch / 4) + x]; }
  Uint8 alpha(int x, int y) const { return Uint8(at(x, y) & kA); }
};

struct Context {
  SDLTextLayout_Context *c = SDLTextLayout_CreateContext();
  ~Context() { SDLTextLayout_FreeContext(c); }
};

// Pango's coverage of the whole layout rendered at (x, y) into a w x h bitmap.
std::vector<Uint8> reference(SDLTextLayout_Context *c, int w, int h, int x = 0, int y = 0) {
  SDLTextLayout_Bitmap *b = bitmap_new(w, h);
  pango_ft2_render_layout(b, c->layout, x, y);
  std::vector<Uint8> out(size_t(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out[size_t(j) * w + i] = b->buffer[j * b->pitch + i];
  bitmap_free(b);
  return out;
}

// The pixels whose alpha is not (255 v) >> 8 of the reference coverage.
int differences(const Surface &s, const std::vector<Uint8> &coverage, int w, int h) {
  int wrong = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) wrong += s.alpha(i, j) != (255 * coverage[size_t(j) * w + i]) >> 8;
  return wrong;
}

TEST(Draw, MatchesPangosOwnRendering) {
  const struct {
    const char *text;
    bool markup;
    int wrap;
  } cases[] = {
      {"Hello, World", false, 0},
      {"Two lines\nof text, the second longer", false, 0},
      {"A paragraph long enough to wrap at a hundred and twenty pixels, several times over.", false, 120},
      {"plain <b>bold</b> plain <span size=\"x-large\">large</span> <tt>mono</tt>", true, 0},
      {"<span font=\"Sans 30\">Big</span> and small", true, 0},
      // Attribute kinds the drawing does not use (letter spacing, font features, fallback, scale, gravity,
      // hyphens, line height) are passed over.
      {"a <span letter_spacing=\"4096\">spaced</span> word", true, 0},
      {"an <span font_features=\"liga=0\">office</span>", true, 0},
      {"<span fallback=\"false\">no fallback</span>", true, 0},
      {"<span size=\"smaller\">small</span>", true, 0},
      {"<span gravity=\"east\">east</span>", true, 0},
      {"<span insert_hyphens=\"false\">hyphens</span>", true, 0},
      {"<span line_height=\"2\">tall</span>", true, 0},
      {"<span allow_breaks=\"false\">unbroken</span>", true, 0},
  };
  for (const auto &k : cases) {
    Context ctx;
    if (k.wrap) SDLTextLayout_SetMinimumSize(ctx.c, k.wrap, 0);
    if (k.markup) SDLTextLayout_SetMarkup(ctx.c, k.text, -1);
    else SDLTextLayout_SetText(ctx.c, k.text, -1);
    const int w = SDLTextLayout_GetLayoutWidth(ctx.c), h = SDLTextLayout_GetLayoutHeight(ctx.c);
    ASSERT_GT(w, 0);
    Surface s(w, h);
    SDLTextLayout_Draw(ctx.c, s.s, 0, 0);
    EXPECT_EQ(0, differences(s, reference(ctx.c, w, h), w, h)) << k.text;
  }
}

TEST(Draw, AnyOffsetWritesOnlyTheSurfacesPart) {
  Context ctx;
  SDLTextLayout_SetText(ctx.c, "Offsets at every side", -1);
  const int w = SDLTextLayout_GetLayoutWidth(ctx.c), h = SDLTextLayout_GetLayoutHeight(ctx.c);
  const std::vector<Uint8> full = reference(ctx.c, w, h);
  const int offsets[][2] = {{-5, -3}, {7, 4}, {-w + 3, 2}, {w / 2, h / 2}};
  for (const auto &o : offsets) {
    Surface s(w, h, 0x11223344);
    SDLTextLayout_Draw(ctx.c, s.s, o[0], o[1]);
    int wrong = 0;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const int lx = i - o[0], ly = j - o[1];
        const bool inside = lx >= 0 && ly >= 0 && lx < w && ly < h;
        if (!inside) wrong += s.at(i, j) != 0x11223344;
        else wrong += s.alpha(i, j) != (255 * full[size_t(ly) * w + lx]) >> 8;
      }
    }
    EXPECT_EQ(0, wrong) << o[0] << "," << o[1];
  }
  // Wholly outside, however far: nothing changes.
  for (const auto &o : {std::pair{INT_MAX - 5, 0}, {INT_MIN, INT_MIN}, {30000, 30000}, {-40000, 10}, {0, w * 4}}) {
    Surface s(w, h, 0x11223344);
    SDLTextLayout_Draw(ctx.c, s.s, o.first, o.second);
    int changed = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) changed += s.at(i, j) != 0x11223344;
    EXPECT_EQ(0, changed) << o.first << "," << o.second;
  }
}

TEST(Draw, ClearsOnlyTheLayoutsRectangle) {
  Context ctx;
  SDLTextLayout_SetDefaultColor(ctx.c, MATRIX_WHITE_BACK);
  SDLTextLayout_SetText(ctx.c, "box", -1);
  const int w = SDLTextLayout_GetLayoutWidth(ctx.c), h = SDLTextLayout_GetLayoutHeight(ctx.c);
  Surface s(w + 20, h + 20, 0x11223344);
  SDLTextLayout_Draw(ctx.c, s.s, 10, 10);
  for (int j = 0; j < h + 20; ++j) {
    for (int i = 0; i < w + 20; ++i) {
      const bool inside = i >= 10 && j >= 10 && i < 10 + w && j < 10 + h;
      if (!inside) {
        ASSERT_EQ(0x11223344u, s.at(i, j)) << i << "," << j;
      } else {
        // Inside: the run's box is opaque white and black, the rest transparent black.
        ASSERT_TRUE(s.alpha(i, j) == 255 || s.at(i, j) == 0) << i << "," << j;
      }
    }
  }
}

// The baseline of the layout's first line, in pixels from its top.
int first_baseline(SDLTextLayout_Context *c) {
  PangoLayoutIter *iter = pango_layout_get_iter(c->layout);
  const int base = pango_pixels(pango_layout_iter_get_baseline(iter));
  pango_layout_iter_free(iter);
  return base;
}

// Which rows of the column band [x0, x1) are wholly opaque black.
std::vector<int> solid_rows(const Surface &s, int x0, int x1) {
  std::vector<int> rows;
  for (int j = 0; j < s.s->h; ++j) {
    bool all = true;
    for (int i = x0; i < x1 && all; ++i) all = s.at(i, j) == kA;
    if (all) rows.push_back(j);
  }
  return rows;
}

TEST(Draw, DecorationsAtTheirRows) {
  // 'm' has no descender: below the baseline only decorations draw.
  const struct {
    const char *markup;
    std::vector<int> below;  // rows relative to the baseline
    int rise;
  } cases[] = {
      {"<u>mmmm</u>", {2}, 0},
      {"<span underline=\"double\">mmmm</span>", {2, 4}, 0},
      {"<span rise=\"5120\"><u>mmmm</u></span>", {-3}, 5},
  };
  for (const auto &k : cases) {
    Context ctx;
    SDLTextLayout_SetMarkup(ctx.c, k.markup, -1);
    const int w = SDLTextLayout_GetLayoutWidth(ctx.c), h = SDLTextLayout_GetLayoutHeight(ctx.c);
    Surface s(w, h + 10);
    SDLTextLayout_Draw(ctx.c, s.s, 0, 0);
    const int base = first_baseline(ctx.c);
    std::vector<int> found;
    for (int row : solid_rows(s, w / 4, w * 3 / 4))
      if (row >= base - k.rise + 1) found.push_back(row - base);
    EXPECT_EQ(k.below, found) << k.markup;
  }
  // Strike-through: one solid row more than the plain text has, above the baseline.
  Context ctx;
  SDLTextLayout_SetMarkup(ctx.c, "<s>mmmm</s>", -1);
  const int w = SDLTextLayout_GetLayoutWidth(ctx.c), h = SDLTextLayout_GetLayoutHeight(ctx.c);
  Surface plain(w, h), struck(w, h);
  SDLTextLayout_Draw(ctx.c, struck.s, 0, 0);
  SDLTextLayout_SetText(ctx.c, "mmmm", -1);
  SDLTextLayout_Draw(ctx.c, plain.s, 0, 0);
  const std::vector<int> before = solid_rows(plain, w / 4, w * 3 / 4);
  std::vector<int> added;
  for (int row : solid_rows(struck, w / 4, w * 3 / 4))
    if (std::find(before.begin(), before.end(), row) == before.end()) added.push_back(row);
  ASSERT_EQ(1u, added.size());
  EXPECT_LT(added[0], first_baseline(ctx.c));
  EXPECT_GT(added[0], first_baseline(ctx.c) - 12);
}

TEST(Draw, LowAndErrorUnderlines) {
  Context ctx;
  SDLTextLayout_SetText(ctx.c, "mmmmmmmm", -1);
  const int w = SDLTextLayout_GetLayoutWidth(ctx.c), h = SDLTextLayout_GetLayoutHeight(ctx.c);
  const int base = first_baseline(ctx.c);
  Surface plain(w, h + 10);
  SDLTextLayout_Draw(ctx.c, plain.s, 0, 0);
  // Error: two-pixel dashes alternating between the rows 3 and 2 below the baseline, never both in a column.
  SDLTextLayout_SetMarkup(ctx.c, "<span underline=\"error\">mmmmmmmm</span>", -1);
  Surface error(w, h + 10);
  SDLTextLayout_Draw(ctx.c, error.s, 0, 0);
  int lower = 0, upper = 0, both = 0;
  for (int i = w / 4; i < w * 3 / 4; ++i) {
    const bool a = error.at(i, base + 3) == kA, b = error.at(i, base + 2) == kA;
    lower += a;
    upper += b;
    both += a && b;
  }
  // One-pixel dashes every second column: each row takes about a quarter of the columns.
  EXPECT_GT(lower, w / 10);
  EXPECT_GT(upper, w / 10);
  EXPECT_EQ(0, both);
  // Low: one solid row at the bottom of the ink, which the plain text does not have.
  SDLTextLayout_SetMarkup(ctx.c, "<span underline=\"low\">mmmmmmmm</span>", -1);
  Surface low(w, h + 10);
  SDLTextLayout_Draw(ctx.c, low.s, 0, 0);
  const std::vector<int> before = solid_rows(plain, w / 4, w * 3 / 4);
  std::vector<int> added;
  for (int row : solid_rows(low, w / 4, w * 3 / 4))
    if (std::find(before.begin(), before.end(), row) == before.end()) added.push_back(row);
  ASSERT_EQ(1u, added.size());
  EXPECT_GE(added[0], base - 1);
  EXPECT_LE(added[0], base + 2);
}

TEST(Draw, MarkupColours) {
  Context ctx;
  SDLTextLayout_SetMarkup(ctx.c, "<span foreground=\"#FF0000\">red</span><span background=\"#00FF00\">green</span>",
                          -1);
  const int w = SDLTextLayout_GetLayoutWidth(ctx.c), h = SDLTextLayout_GetLayoutHeight(ctx.c);
  Surface s(w, h);
  SDLTextLayout_Draw(ctx.c, s.s, 0, 0);
  const std::vector<Uint8> cov = reference(ctx.c, w, h);
  int red_letters = 0, green_box = 0, wrong = 0;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const Uint32 p = s.at(i, j);
      const Uint8 v = cov[size_t(j) * w + i];
      if ((p & kA) == 255 && (p & kG) == kG) ++green_box;  // opaque green background
      else if (v > 0 && (p & (kG | kB)) == 0 && (p & kR) == kR) ++red_letters;
      else if (p == kR) continue;  // red at alpha 0: the transparent background took the letters' colour
      else if (p != 0 && v == 0) ++wrong;
    }
  }
  EXPECT_GT(red_letters, 20);
  EXPECT_GT(green_box, 100);
  EXPECT_EQ(0, wrong);
}

TEST(Draw, CreateSurfaceDrawKeepsTheMinimumSize) {
  Context ctx;
  SDLTextLayout_SetText(ctx.c, "short", -1);
  SDLTextLayout_SetMinimumSize(ctx.c, 300, 40);
  SDL_Surface *s = SDLTextLayout_CreateSurfaceDraw(ctx.c);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(300, s->w);
  EXPECT_EQ(40, s->h);
  SDL_FreeSurface(s);
  SDLTextLayout_SetMinimumSize(ctx.c, 0, 0);
  s = SDLTextLayout_CreateSurfaceDraw(ctx.c);
  EXPECT_EQ(SDLTextLayout_GetLayoutWidth(ctx.c), s->w);
  EXPECT_EQ(SDLTextLayout_GetLayoutHeight(ctx.c), s->h);
  SDL_FreeSurface(s);
  // Sizes SDL 1.2 cannot hold are refused, not cut short.
  SDLTextLayout_SetMinimumSize(ctx.c, 20000, 10);
  EXPECT_EQ(nullptr, SDLTextLayout_CreateSurfaceDraw(ctx.c));
  EXPECT_STREQ("surface is NULL", SDL_GetError());
}

TEST(Draw, NullSurface) {
  Context ctx;
  SDL_SetError("none");
  SDLTextLayout_Draw(ctx.c, nullptr, 0, 0);
  EXPECT_STREQ("surface is NULL", SDL_GetError());
}

}  // namespace
}  // namespace textlayout
