// Fuzz target: rotation, zoom, shrink and quarter turns of small surfaces of every depth, with angles,
// factors and smoothing from the input (any double, NaN and infinities included), and the RGBA blit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plotkit.h"

namespace {

template <class T> T take(const uint8_t *&p, size_t &n) {
  T v{};
  const size_t k = n < sizeof v ? n : sizeof v;
  std::memcpy(&v, p, k);
  p += k, n -= k;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t kind = take<uint8_t>(data, size);
  const int w = 1 + take<uint8_t>(data, size) % 24, h = 1 + take<uint8_t>(data, size) % 24;
  static const int depths[] = {32, 8, 24, 16};
  const int depth = depths[kind % 4];
  SDL_Surface *s = depth == 32 ? SDL_CreateRGBSurface(0, w, h, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)
                               : SDL_CreateRGBSurface(0, w, h, depth, 0, 0, 0, 0);
  if (s == nullptr) return 0;
  for (int y = 0; y < h; ++y)
    std::memset(static_cast<uint8_t *>(s->pixels) + y * s->pitch, take<uint8_t>(data, size), size_t(s->pitch));
  if (kind & 4) SDL_SetColorKey(s, SDL_SRCCOLORKEY, take<uint8_t>(data, size));
  const int smooth = (kind >> 3) & 1;
  double angle = take<double>(data, size), zx = take<double>(data, size), zy = take<double>(data, size);
  // Keep most inputs' results small: factors are clamped, the refusals above the limit still get their turn.
  if (kind & 0x20) zx = zx > 40 ? 40 : zx < -40 ? -40 : zx, zy = zy > 40 ? 40 : zy < -40 ? -40 : zy;
  SDL_Surface *results[5] = {
      rotozoomSurfaceXY(s, angle, zx, zy, smooth),
      zoomSurface(s, zx, zy, smooth),
      shrinkSurface(s, 1 + take<uint8_t>(data, size) % 8, 1 + take<uint8_t>(data, size) % 8),
      rotateSurface90Degrees(s, take<int8_t>(data, size)),
      nullptr,
  };
  int rw, rh;
  rotozoomSurfaceSizeXY(w, h, angle, zx, zy, &rw, &rh);
  zoomSurfaceSize(w, h, zx, zy, &rw, &rh);
  SDL_Surface *target = SDL_CreateRGBSurface(0, 16, 16, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  if (target != nullptr) {
    SDL_Rect from{Sint16(take<int8_t>(data, size)), Sint16(take<int8_t>(data, size)), Uint16(take<uint8_t>(data, size)),
                  Uint16(take<uint8_t>(data, size))};
    SDL_Rect to{Sint16(take<int8_t>(data, size)), Sint16(take<int8_t>(data, size)), 0, 0};
    SDL_plotBlitRGBA(s, &from, target, &to);
    SDL_plotSetAlpha(target, take<uint8_t>(data, size));
    results[4] = target;
  }
  for (SDL_Surface *r : results) SDL_FreeSurface(r);
  SDL_FreeSurface(s);
  return 0;
}
