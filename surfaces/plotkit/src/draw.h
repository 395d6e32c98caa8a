// The drawing core every primitive ends in: clip tests, locking, storing and blending one pixel or a
// rectangle of pixels. Colours are 0xRRGGBBAA; a "mapped" value is SDL_MapRGBA's pixel for the surface.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace plotkit {

constexpr Uint32 pack(Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return Uint32(r) << 24 | Uint32(g) << 16 | Uint32(b) << 8 | a;
}

// SDL_MapRGBA: the nearest palette entry for 1-byte pixels, otherwise each channel's top bits in place.
inline Uint32 map_color(const SDL_Surface *s, Uint32 color) {
  const SDL_PixelFormat *f = s->format;
  const Uint32 r = color >> 24, g = (color >> 16) & 0xFF, b = (color >> 8) & 0xFF, a = color & 0xFF;
  if (f->palette != nullptr) return SDL_MapRGBA(s->format, Uint8(r), Uint8(g), Uint8(b), Uint8(a));
  return (r >> f->Rloss) << f->Rshift | (g >> f->Gloss) << f->Gshift | (b >> f->Bloss) << f->Bshift |
         ((a >> f->Aloss) << f->Ashift & f->Amask);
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
  // Rebinds the colour and alpha, keeping what was worked out about the format.
  void set_color(Uint32 mapped, Uint32 alpha) { mapped_ = mapped, alpha_ = alpha; }
  // Blends the pixels x1..x2 of row y (no clipping).
  void blend_span(Uint8 *row_start, int count) const;

 private:
  const SDL_PixelFormat *format_;
  Uint32 mapped_;
  Uint32 alpha_;
  SDL_Color palette_source_{};  // the mapped colour's palette entry (1-byte pixels)
  bool byte_channels_ = false;  // 4-byte pixels whose channels are whole bytes
  Uint32 keep_ = 0;  // the bits of the channels that exist
};

// Draws many horizontal spans of one colour, each exactly as hlineColor would: the colour is mapped once
// and the surface locked once, at the first visible span, until the painter goes.
class SpanPainter {
 public:
  SpanPainter(SDL_Surface *dst, Uint32 color);
  SpanPainter(const SpanPainter &) = delete;
  SpanPainter &operator=(const SpanPainter &) = delete;
  ~SpanPainter();
  int span(Sint16 x1, Sint16 x2, Sint16 y);

 private:
  SDL_Surface *dst_;
  Clip clip_;
  Uint32 mapped_;
  Uint8 alpha_;
  std::optional<Blender> blender_;  // translucent colours only
  enum class Lock { kNone, kNotNeeded, kHeld, kFailed } lock_ = Lock::kNone;
};

// Internal calls of the core, named as the primitives refer to them.
int pixelColorNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color);
int pixelColorWeightNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color, Uint32 weight);
int pixelColorWeight(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color, Uint32 weight);
int fastPixelColorNolock(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 mapped);
int putPixelAlpha(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 mapped, Uint8 alpha);
int filledRectAlphaMapped(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 mapped, Uint8 alpha);
int filledRectAlpha(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color);

// Plots pixels of one colour with weights (the anti-aliased primitives): the alpha becomes (a * w) >> 8 and the
// colour is mapped with that alpha, as pixelColorWeightNolock does, without asking SDL for every pixel.
class WeightedPen {
 public:
  WeightedPen(SDL_Surface *dst, Uint32 color);
  int plot(int x, int y, Uint32 weight);
  int plot_full(int x, int y);  // the unweighted colour, as pixelColorNolock

 private:
  Uint32 mapped_for(Uint32 alpha) const;
  SDL_Surface *dst_;
  Uint32 color_;
  Uint32 mapped_rgb_;  // the colour mapped with alpha 0
  bool alpha_bits_;  // the format has an alpha channel that the mapping fills
  Blender blender_;
};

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

// Points of Bezier curves evaluated on this thread so far, for tests of the curves' cost.
uint64_t bezier_points_evaluated();

}  // namespace plotkit
