/*
 * Builds small SDL surfaces in several pixel layouts and reads or writes their raw pixel values
 * without going through the library under test. A surface starts zeroed and is owned by the
 * returned handle. The get and set functions share one byte layout per pixel size, and fill and
 * drawn are built on them, so a change to that layout must be made in both.
 */
#include "surfaces.h"

#include <cstring>

namespace plottest {

Surface make_surface(Format f, int w, int h) {
  SDL_Surface *s = nullptr;
  switch (f) {
    case Format::kArgb32: s = SDL_CreateRGBSurface(0, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000); break;
    case Format::kRgba32: s = SDL_CreateRGBSurface(0, w, h, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF); break;
    case Format::kRgb24: s = SDL_CreateRGBSurface(0, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0); break;
    case Format::kRgb565: s = SDL_CreateRGBSurface(0, w, h, 16, 0xF800, 0x07E0, 0x001F, 0); break;
    case Format::kPalette8: {
      s = SDL_CreateRGBSurface(0, w, h, 8, 0, 0, 0, 0);
      SDL_Color colors[256];
      // Index 36 * r + 6 * g + b holds levels in steps of 51; index 51 is (1, 2, 3), or the colour
      // (51, 102, 153).
      for (int i = 0; i < 216; ++i)
        colors[i] = SDL_Color{Uint8(i / 36 * 51), Uint8(i / 6 % 6 * 51), Uint8(i % 6 * 51), 0};
      for (int i = 216; i < 256; ++i)
        colors[i] = SDL_Color{Uint8((i - 216) * 6), Uint8((i - 216) * 6), Uint8((i - 216) * 6), 0};
      SDL_SetColors(s, colors, 0, 256);
      break;
    }
  }
  // The pitch covers any padding at the end of a row, so the whole buffer is cleared.
  if (s != nullptr) std::memset(s->pixels, 0, size_t(s->pitch) * size_t(s->h));
  return Surface(s);
}

Uint32 get(const SDL_Surface *s, int x, int y) {
  const Uint8 *p = static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: return *p;
    case 2: {
      Uint16 v;
      std::memcpy(&v, p, 2);
      return v;
    }
    // The lowest byte comes first: 0x204060 is stored as 60 40 20.
    case 3: return Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
    default: {
      Uint32 v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void set(SDL_Surface *s, int x, int y, Uint32 value) {
  Uint8 *p = static_cast<Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: *p = Uint8(value); break;
    case 2: {
      const Uint16 v = Uint16(value);
      std::memcpy(p, &v, 2);
      break;
    }
    case 3: p[0] = Uint8(value), p[1] = Uint8(value >> 8), p[2] = Uint8(value >> 16); break;
    default: std::memcpy(p, &value, 4); break;
  }
}

void fill(SDL_Surface *s, Uint32 value) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) set(s, x, y, value);
}

// Raw values are compared, so a pixel painted in the background's value is not reported, while a
// change in alpha alone is.
std::set<std::pair<int, int>> drawn(const SDL_Surface *s, Uint32 background) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (get(s, x, y) != background) out.insert({x, y});
  return out;
}

}  // namespace plottest
