// Horizontal and vertical lines, rectangle outlines and filled boxes: clipped here, stored directly when
// opaque, blended through the rectangle fill otherwise.
#include <algorithm>
#include <cstring>
#include <utility>

#include "draw.h"
#include "plotkit.h"

namespace plotkit {
namespace {

// Stores one mapped value into `count` pixels starting at p.
void store_run(const SDL_Surface *s, Uint8 *p, int count, Uint32 value) {
  switch (s->format->BytesPerPixel) {
    case 1: std::memset(p, int(value & 0xFF), size_t(count)); break;
    case 2: std::fill_n(reinterpret_cast<Uint16 *>(p), count, Uint16(value)); break;
    case 3:
      // Lowest byte first: the value 0x123456 is stored as 56, 34, 12.
      for (int i = 0; i < count; ++i, p += 3) p[0] = Uint8(value), p[1] = Uint8(value >> 8), p[2] = Uint8(value >> 16);
      break;
    case 4: std::fill_n(reinterpret_cast<Uint32 *>(p), count, value); break;
    default: break;
  }
}

}  // namespace

// Clip, mapped colour and alpha are worked out once and shared by all spans of this painter. Alpha
// is the low byte of the colour, and the blender exists only when it is not 255. The surface is
// not locked yet.
SpanPainter::SpanPainter(SDL_Surface *dst, Uint32 color)
    : dst_(dst), clip_(clip_of(dst)), mapped_(map_color(dst, color)), alpha_(Uint8(color)) {
  if (alpha_ != 255) blender_.emplace(dst, mapped_, alpha_);
}

SpanPainter::~SpanPainter() {
  // Unlocks only when span() really took the lock, so a failed or unneeded lock is left alone.
  if (lock_ == Lock::kHeld) SDL_UnlockSurface(dst_);
}

// Both ends are inclusive and may come in either order. Returns 0 when drawn or entirely clipped
// away, and -1 when the surface cannot be locked.
int SpanPainter::span(Sint16 x1, Sint16 x2, Sint16 y) {
  const Clip &c = clip_;
  if (c.empty) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (x2 < c.left || x1 > c.right || y < c.top || y > c.bottom) return 0;
  x1 = std::max(x1, c.left);
  x2 = std::min(x2, c.right);
  // The first visible span takes the lock and later ones reuse it until the destructor runs. A
  // failure is remembered too and not retried.
  if (lock_ == Lock::kNone)
    lock_ = !SDL_MUSTLOCK(dst_) ? Lock::kNotNeeded : SDL_LockSurface(dst_) < 0 ? Lock::kFailed : Lock::kHeld;
  if (lock_ == Lock::kFailed) return -1;
  if (alpha_ == 255) store_run(dst_, pixel_at(dst_, x1, y), x2 - x1 + 1, mapped_);
  else blender_->blend_span(pixel_at(dst_, x1, y), x2 - x1 + 1);
  return 0;
}

}  // namespace plotkit

using namespace plotkit;

extern "C" int hlineColor(SDL_Surface *dst, Sint16 x1, Sint16 x2, Sint16 y, Uint32 color) {
  // The temporary painter lives until the end of this statement, so a lock it took is released
  // before the caller continues.
  return SpanPainter(dst, color).span(x1, x2, y);
}

extern "C" int vlineColor(SDL_Surface *dst, Sint16 x, Sint16 y1, Sint16 y2, Uint32 color) {
  const Clip c = clip_of(dst);
  if (c.empty) return 0;
  if (y1 > y2) std::swap(y1, y2);
  if (x < c.left || x > c.right || y2 < c.top || y1 > c.bottom) return 0;
  y1 = std::max(y1, c.top);
  y2 = std::min(y2, c.bottom);
  // A translucent line becomes a rectangle one column wide, handed over before this function takes
  // its own lock.
  if ((color & 0xFF) != 0xFF) return filledRectAlpha(dst, x, y1, x, y2, color);
  const Uint32 mapped = map_color(dst, color);
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  // The counter is an int because a Sint16 could never pass a y2 of 32767.
  for (int y = y1; y <= y2; ++y) store_pixel(dst, pixel_at(dst, x, y), mapped);
  return 0;
}

extern "C" int rectangleColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  if (clip_of(dst).empty) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A side longer than 32767 does not fit the 16-bit coordinates.
  if (Sint16(x2 - x1) < 0 || Sint16(y2 - y1) < 0) return 0;
  if (x1 == x2) return y1 == y2 ? pixelColor(dst, x1, y1, color) : vlineColor(dst, x1, y1, y2, color);
  if (y1 == y2) return hlineColor(dst, x1, x2, y1, color);
  // The horizontal sides own the corners and the vertical ones start a row further in; otherwise
  // translucent corners would be blended twice. A rectangle two rows high has no vertical part.
  // Combining with | keeps a -1 from any side.
  int result = hlineColor(dst, x1, x2, y1, color) | hlineColor(dst, x1, x2, y2, color);
  if (y1 + 1 <= y2 - 1)
    result |= vlineColor(dst, x1, Sint16(y1 + 1), Sint16(y2 - 1), color) |
              vlineColor(dst, x2, Sint16(y1 + 1), Sint16(y2 - 1), color);
  return result;
}

extern "C" int boxColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  const Clip c = clip_of(dst);
  if (c.empty) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 < c.left || x1 > c.right || y2 < c.top || y1 > c.bottom) return 0;
  x1 = std::max(x1, c.left), x2 = std::min(x2, c.right);
  y1 = std::max(y1, c.top), y2 = std::min(y2, c.bottom);
  // These tests see the clipped box, so a wide box with one visible column is drawn as a vertical
  // line.
  if (x1 == x2) return y1 == y2 ? pixelColor(dst, x1, y1, color) : vlineColor(dst, x1, y1, y2, color);
  if (y1 == y2) return hlineColor(dst, x1, x2, y1, color);
  if ((color & 0xFF) != 0xFF) return filledRectAlpha(dst, x1, y1, x2, y2, color);
  const Uint32 mapped = map_color(dst, color);
  const SurfaceLock lock(dst);
  if (lock.failed()) return -1;
  for (int y = y1; y <= y2; ++y) store_run(dst, pixel_at(dst, x1, y), x2 - x1 + 1, mapped);
  return 0;
}

// Packs the components into one colour and forwards, as the RGBA variants below do, so clipping
// and return values are those of the Color functions.
extern "C" int hlineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 x2, Sint16 y, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return hlineColor(dst, x1, x2, y, pack(r, g, b, a));
}
extern "C" int vlineRGBA(SDL_Surface *dst, Sint16 x, Sint16 y1, Sint16 y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return vlineColor(dst, x, y1, y2, pack(r, g, b, a));
}
extern "C" int rectangleRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b,
                             Uint8 a) {
  return rectangleColor(dst, x1, y1, x2, y2, pack(r, g, b, a));
}
extern "C" int boxRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b,
                       Uint8 a) {
  return boxColor(dst, x1, y1, x2, y2, pack(r, g, b, a));
}
