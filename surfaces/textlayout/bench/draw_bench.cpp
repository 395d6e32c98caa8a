// SDLTextLayout_Draw of a 2,000-run markup paragraph beside Pango's own render of the same layout, and the
// coverage copy's speed.
#include <algorithm>
#include <string>

#include "coverage.h"
#include "pango_abi.h"
#include "suite_bench.h"

int main() {
  SDLTextLayout_Context *c = SDLTextLayout_CreateContext();
  std::string markup;
  const char *colours[] = {"#C00000", "#00A000", "#0000C0", "#808000"};
  // Each pass adds two runs, a coloured word and a joining word, which is underlined in every
  // third pass.
  for (int i = 0; i < 1000; ++i) {
    markup += "<span foreground=\"" + std::string(colours[i % 4]) + "\">word" + std::to_string(i) + "</span>";
    markup += i % 3 == 0 ? "<u> and </u>" : " then ";
  }
  // The width makes the text wrap at 1000 pixels; without it the layout would be one very long
  // line.
  SDLTextLayout_SetMinimumSize(c, 1000, 0);
  SDLTextLayout_SetMarkup(c, markup.c_str(), -1);
  const int w = SDLTextLayout_GetLayoutWidth(c), h = SDLTextLayout_GetLayoutHeight(c);
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
  SDLTextLayout_Bitmap *b = textlayout::bitmap_new(w, h);
  const auto pango_render = [&] {
    // Pango adds its ink to what the buffer holds, so the bitmap is cleared each time. Draw clears
    // its rectangle as well, which keeps the comparison even.
    memset(b->buffer, 0, size_t(b->pitch) * b->rows);
    pango_ft2_render_layout(b, c->layout, 0, 0);
  };
  // The two alternate in short rounds, so that a loaded machine slows both alike.
  double draw = 1e300, pango = 1e300;
  for (int round = 0; round < 20; ++round) {
    // The fastest round is kept, as other load on the machine can only make a round slower.
    draw = std::min(draw, suite_bench::seconds_per_call([&] { SDLTextLayout_Draw(c, s, 0, 0); }, 0.02, 1));
    pango = std::min(pango, suite_bench::seconds_per_call(pango_render, 0.02, 1));
  }
  suite_bench::report("textlayout Draw, 2000-run paragraph", draw * 1e3, "ms");
  suite_bench::report("textlayout pango_ft2_render_layout, same layout", pango * 1e3, "ms");
  // Below 1 means Draw is faster than Pango's render alone.
  suite_bench::report("textlayout Draw / Pango's render", draw / pango, "ratio");
  SDL_Rect r = {0, 0, Uint16(w), Uint16(h)};
  // The bitmap still holds the last Pango render, so the copy works on real glyph coverage.
  const double copy = suite_bench::seconds_per_call(
      [&] { SDLTextLayout_CopyGYBitmapToSurface(b, s, MATRIX_TRANSPARENT_BACK_BLACK_LETTER, &r); });
  suite_bench::report("textlayout CopyGYBitmapToSurface 32-bit", double(w) * h / copy / 1e6, "Mpixel/s");
  textlayout::bitmap_free(b);
  SDL_FreeSurface(s);
  SDLTextLayout_FreeContext(c);
  return 0;
}
