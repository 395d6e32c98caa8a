// The drawing core every primitive ends in: clip tests, locking, storing and blending one pixel or a
// rectangle of pixels. Colours are 0xRRGGBBAA; a "mapped" value is SDL_MapRGBA's pixel for the surface.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace plotkit {

constexpr Uint32 pack(Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return Uint32(r) << 24 | Uint32(g) << 16 | Uint32(b) << 8 | a;
}

inline Uint32 map_color(const SDL_Surface *s, Uint32 color) {
  return SDL_MapRGBA(s->format, Uint8(color >> 24), Uint8(color >> 16), Uint8(color >> 8), Uint8(color));
}

// Float-to-integer conversions that cannot overflow: truncation toward zero, saturated, NaN as 0.
inline int trunc_to_int(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int(v);
}
inline Sint16 trunc16(double v) {
  const int i = trunc_to_int(v);
  return Sint16(i < -32768 ? -32768 : i > 32767 ? 32767 : i);
}

// The clip rectangle's inclusive edges. Sums are taken in 16 bits, like SDL's own rectangle fields.
struct Clip {
  Sint16 left, right, top, bottom;
  bool empty;
};

inline Clip clip_of(const SDL_Surface *s) {
  const SDL_Rect &r = s->clip_rect;
  return Clip{r.x, Sint16(r.x + r.w - 1), r.y, Sint16(r.y + r.h - 1), r.w == 0 || r.h == 0};
}

inline bool inside_clip(const SDL_Surface *s, int x, int y) {
  const SDL_Rect &r = s->clip_rect;
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

inline Uint8 *pixel_at(const SDL_Surface *s, int x, int y) {
  return static_cast<Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

// Holds the surface's lock for a scope when SDL says it needs one.
class SurfaceLock {
 public:
  explicit SurfaceLock(SDL_Surface *s) : surface_(SDL_MUSTLOCK(s) ? s : nullptr) {
    if (surface_ != nullptr && SDL_LockSurface(surface_) < 0) failed_ = true, surface_ = nullptr;
  }
  SurfaceLock(const SurfaceLock &) = delete;
  SurfaceLock &operator=(const SurfaceLock &) = delete;
  ~SurfaceLock() {
    if (surface_ != nullptr) SDL_UnlockSurface(surface_);
  }
  bool failed() const { return failed_; }

 private:
  SDL_Surface *surface_;
  bool failed_ = false;
};

// Stores a mapped value at a pixel, whatever its size (1 to 4 bytes; other sizes write nothing).
void store_pixel(const SDL_Surface *s, Uint8 *p, Uint32 value);

// Blends one mapped colour with alpha a below 256 into pixels of one surface:
// new = d + floor((s - d) * a / 256) per channel.
class Blender {
 public:
  Blender(const SDL_Surface *s, Uint32 mapped, Uint32 alpha);
  void blend(Uint8 *p) const;
  // Blends the pixels x1..x2 of row y (no clipping).
  void blend_span(Uint8 *row_start, int count) const;

 private:
  const SDL_Surface *surface_;
  const SDL_PixelFormat *format_;
  Uint32 mapped_;
  Uint32 alpha_;
  SDL_Color palette_source_{};  // the mapped colour's palette entry (1-byte pixels)
  bool byte_channels_ = false;  // 4-byte pixels whose channels are whole bytes
  Uint32 keep_ = 0;  // the bits of the channels that exist
};

// Internal calls of the core, named as the primitives refer to them.
int pixelColorNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color);
int pixelColorWeightNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color, Uint32 weight);
int pixelColorWeight(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color, Uint32 weight);
int fastPixelColorNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 mapped);
int putPixelAlpha(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 mapped, Uint8 alpha);
int filledRectAlphaMapped(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 mapped, Uint8 alpha);
int filledRectAlpha(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color);

// Draws one pixel of an outline: opaque colours are stored (mapped once by the caller), translucent ones blended.
struct OutlinePen {
  SDL_Surface *dst;
  Uint32 color;
  Uint32 mapped;
  bool opaque;
  OutlinePen(SDL_Surface *d, Uint32 c) : dst(d), color(c), mapped(map_color(d, c)), opaque((c & 0xFF) == 0xFF) {}
  int plot(int x, int y) const {
    return opaque ? fastPixelColorNolock(dst, Sint16(x), Sint16(y), mapped)
                  : pixelColorNolock(dst, Sint16(x), Sint16(y), color);
  }
};

// The crossing buffer of the polygon fills: a cache of an array and its element count.
struct PolyCache {
  int **ints;
  int *allocated;
};
// Makes the cache hold at least n slots; false (and the old array kept) when it cannot.
bool reserve_crossings(PolyCache cache, int n);

}  // namespace plotkit
