// Fuzz target: SDLTextLayout_SetMarkup of any bytes, then a draw into a small surface at an offset the first
// two bytes pick, with the colour matrix the third picks. Nothing outside the surface may be written.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "outside_leaks.h"
#include "textlayout.h"

// The configuration blocks of the libraries Pango brings live for the whole process and a few are lost: not ours.
extern "C" const char *__lsan_default_suppressions() { return SUITE_OUTSIDE_LEAK_SUPPRESSIONS; }

static void quiet(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static SDLTextLayout_Context *context = [] {
    g_log_set_default_handler(quiet, nullptr);
    return SDLTextLayout_CreateContext();
  }();
  static const SDLTextLayout_Matrix *const matrices[] = {
      MATRIX_WHITE_BACK, MATRIX_BLACK_BACK, MATRIX_TRANSPARENT_BACK_BLACK_LETTER, MATRIX_TRANSPARENT_BACK_WHITE_LETTER};
  if (size < 3) return 0;
  const int x = int8_t(data[0]) * 4, y = int8_t(data[1]) * 2;
  SDLTextLayout_SetDefaultColor(context, matrices[data[2] % 4]);
  SDLTextLayout_SetMinimumSize(context, data[2] & 0x80 ? 60 : 0, 0);
  const std::string markup(reinterpret_cast<const char *>(data + 3), size - 3);
  SDLTextLayout_SetMarkup(context, markup.c_str(), int(markup.size()));
  SDL_Surface *surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 32, data[2] & 0x40 ? 16 : 32, 0, 0, 0, 0);
  SDLTextLayout_Draw(context, surface, x, y);
  SDL_FreeSurface(surface);
  return 0;
}
