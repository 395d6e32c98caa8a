// Characters and strings in a fixed-cell bitmap font. Each character code keeps one 32-bit glyph surface
// with per-pixel alpha, rendered again only when its colour changes; drawing it is one SDL blit.
#include "draw.h"
#include "font.h"
#include "plotkit.h"

namespace plotkit {
namespace {

// The current font and the glyph cache; process-wide, used by one thread at a time.
struct FontState {
  Uint32 width = 8, height = 8;
  const unsigned char *data = builtin_font();
  Uint32 pitch = 1, size = 8;
  SDL_Surface *glyph[256] = {};
  Uint32 glyph_color[256] = {};
};
FontState font;

// Glyph pixels are 0xRRGGBBAA exactly: the colour where the font has ink, transparent black elsewhere.
bool render_glyph(SDL_Surface *surface, unsigned code, Uint32 color) {
  SDL_SetAlpha(surface, SDL_SRCALPHA, 255);
  font.glyph_color[code] = color;
  if (SDL_LockSurface(surface) < 0) return false;
  const unsigned char *bits = font.data + size_t(code) * font.size;
  for (Uint32 y = 0; y < font.height; ++y, bits += font.pitch) {
    Uint32 *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(surface->pixels) + y * surface->pitch);
    for (Uint32 x = 0; x < font.width; ++x) row[x] = (bits[x / 8] & (0x80u >> (x % 8))) != 0 ? color : 0;
  }
  SDL_UnlockSurface(surface);
  return true;
}

}  // namespace
}  // namespace plotkit

using namespace plotkit;

extern "C" int characterColor(SDL_Surface *dst, Sint16 x, Sint16 y, char c, Uint32 color) {
  const Clip clip = clip_of(dst);
  if (clip.empty) return 0;
  if (Sint16(x + Sint16(font.width)) < clip.left || x > clip.right || Sint16(y + Sint16(font.height)) < clip.top ||
      y > clip.bottom)
    return 0;
  const unsigned code = static_cast<unsigned char>(c);
  SDL_Surface *&glyph = font.glyph[code];
  if (glyph == nullptr) {
    glyph = SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_HWSURFACE | SDL_SRCALPHA, int(font.width), int(font.height), 32,
                                 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF);
    if (glyph == nullptr || !render_glyph(glyph, code, color)) return -1;
  } else if (font.glyph_color[code] != color && !render_glyph(glyph, code, color)) {
    return -1;
  }
  SDL_Rect src{0, 0, Uint16(font.width), Uint16(font.height)};
  SDL_Rect to{x, y, Uint16(font.width), Uint16(font.height)};
  return SDL_UpperBlit(glyph, &src, dst, &to);
}

extern "C" int characterRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, char c, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return characterColor(dst, x, y, c, pack(r, g, b, a));
}

extern "C" int stringColor(SDL_Surface *dst, Sint16 x, Sint16 y, const char *s, Uint32 color) {
  int result = 0;
  for (; *s != 0; ++s, x = Sint16(x + Sint16(font.width))) result |= characterColor(dst, x, y, *s, color);
  return result;
}

extern "C" int stringRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, const char *s, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return stringColor(dst, x, y, s, pack(r, g, b, a));
}

extern "C" void plotPrimitivesSetFont(const void *fontdata, Uint32 cw, Uint32 ch) {
  if (fontdata != nullptr) {
    font.data = static_cast<const unsigned char *>(fontdata);
    font.width = cw, font.height = ch;
  } else {
    font.data = builtin_font();
    font.width = 8, font.height = 8;
  }
  font.pitch = (font.width + 7) / 8;
  font.size = font.pitch * font.height;
  for (SDL_Surface *&glyph : font.glyph) {
    SDL_FreeSurface(glyph);
    glyph = nullptr;
  }
}
