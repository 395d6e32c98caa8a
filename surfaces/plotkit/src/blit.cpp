// The RGBA blit (source alpha through a square-root curve, destination alpha ORed) and the alpha-byte setter.
#include <array>
#include <cstring>

#include "plotkit.h"

namespace {

// Floor of the square root, by counting up while the next square still fits. The linear search
// costs nothing at run time because the table is a constant; the largest input, 255 * 255, stops
// at 255.
constexpr unsigned isqrt(unsigned v) {
  unsigned r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// The curve keeps 0 and 255 fixed and raises everything between: 64 gives the root of 16320,
// floored to 127.
constexpr std::array<Uint32, 256> alpha_curve() {
  std::array<Uint32, 256> t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = isqrt(255 * i);
  return t;
}

constexpr std::array<Uint32, 256> kAlphaCurve = alpha_curve();
static_assert(kAlphaCurve[1] == 15 && kAlphaCurve[64] == 127 && kAlphaCurve[255] == 255);

// The blit record of one clipped rectangle: first pixels, sizes, and the bytes skipped after each row.
struct BlitInfo {
  Uint8 *s_pixels;
  // s_skip is the pitch minus the bytes of the copied pixels, so it covers row padding and the
  // columns outside the rectangle.
  int s_width, s_height, s_skip;
  Uint8 *d_pixels;
  int d_width, d_height, d_skip;
  void *aux_data;
  SDL_PixelFormat *src;
  Uint8 *table;
  SDL_PixelFormat *dst;
};

// Signed, because the blend subtracts channels and the difference can be negative.
struct Channels {
  int r, g, b, a;
};

// Scales each channel to 8 bits: a 5-bit 31 with a loss of 3 becomes 248. A format without an
// alpha mask yields alpha 0, hence weight 0, so such a source leaves the destination colours
// unchanged.
inline Channels unpack(Uint32 p, const SDL_PixelFormat *f) {
  return Channels{int(((p & f->Rmask) >> f->Rshift) << f->Rloss), int(((p & f->Gmask) >> f->Gshift) << f->Gloss),
                  int(((p & f->Bmask) >> f->Bshift) << f->Bloss), int(((p & f->Amask) >> f->Ashift) << f->Aloss)};
}

// Channels must be within 0 to 255, since nothing is masked here and a larger value would spill
// into its neighbour.
inline Uint32 repack(const Channels &c, const SDL_PixelFormat *f) {
  return (Uint32(c.r) >> f->Rloss << f->Rshift) | (Uint32(c.g) >> f->Gloss << f->Gshift) |
         (Uint32(c.b) >> f->Bloss << f->Bshift) | (Uint32(c.a) >> f->Aloss << f->Ashift);
}

void blit_rgba(const BlitInfo &info) {
  Uint8 *src = info.s_pixels, *dst = info.d_pixels;
  for (int y = 0; y < info.s_height; ++y) {
    for (int x = 0; x < info.s_width; ++x, src += 4, dst += 4) {
      Uint32 sp, dp;
      // memcpy reads the word without alignment or aliasing assumptions about the byte buffer.
      std::memcpy(&sp, src, 4);
      std::memcpy(&dp, dst, 4);
      const Channels s = unpack(sp, info.src);
      Channels d = unpack(dp, info.dst);
      const int a = int(kAlphaCurve[unsigned(s.a) & 255]);
      // Moves the destination towards the source by a/255. Source 200 over 100 with alpha 64 has
      // weight 127: 100 * 127 / 255 is 49, giving 149. Division truncates towards zero, so the
      // result never passes the source value.
      d.r += (s.r - d.r) * a / 255;
      d.g += (s.g - d.g) * a / 255;
      d.b += (s.b - d.b) * a / 255;
      // ORs in the curve weight, not the raw source alpha, so existing alpha bits are never
      // cleared: 128 with weight 127 gives 255.
      d.a |= a;
      dp = repack(d, info.dst);
      std::memcpy(dst, &dp, 4);
    }
    src += info.s_skip;
    dst += info.d_skip;
  }
}

}  // namespace

extern "C" {
// A plain array for C callers, filled from the same constant the blit uses, so the two cannot
// drift apart.
const Uint32 PLOT_ALPHA_ADJUST[256] = {
#define PLOT_ROW(i)                                                                                                   \
  kAlphaCurve[i], kAlphaCurve[i + 1], kAlphaCurve[i + 2], kAlphaCurve[i + 3], kAlphaCurve[i + 4], kAlphaCurve[i + 5], \
      kAlphaCurve[i + 6], kAlphaCurve[i + 7]
    PLOT_ROW(0),   PLOT_ROW(8),   PLOT_ROW(16),  PLOT_ROW(24),  PLOT_ROW(32),  PLOT_ROW(40),  PLOT_ROW(48),
    PLOT_ROW(56),  PLOT_ROW(64),  PLOT_ROW(72),  PLOT_ROW(80),  PLOT_ROW(88),  PLOT_ROW(96),  PLOT_ROW(104),
    PLOT_ROW(112), PLOT_ROW(120), PLOT_ROW(128), PLOT_ROW(136), PLOT_ROW(144), PLOT_ROW(152), PLOT_ROW(160),
    PLOT_ROW(168), PLOT_ROW(176), PLOT_ROW(184), PLOT_ROW(192), PLOT_ROW(200), PLOT_ROW(208), PLOT_ROW(216),
    PLOT_ROW(224), PLOT_ROW(232), PLOT_ROW(240), PLOT_ROW(248),
#undef PLOT_ROW
};
}

extern "C" int SDL_plotBlitRGBA(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect) {
  if (src == nullptr || dst == nullptr) {
    SDL_SetError("SDL_UpperBlit: passed a NULL surface");
    return -1;
  }
  if (src->locked != 0 || dst->locked != 0) {
    SDL_SetError("Surfaces must not be locked during blit");
    return -1;
  }
  // The blitter reads and writes whole 32-bit words per pixel.
  if (src->format->BytesPerPixel != 4 || dst->format->BytesPerPixel != 4) {
    SDL_SetError("SDL_plotBlitRGBA: surfaces must have 4 bytes per pixel");
    return -1;
  }
  // Clipping is done in int, so sums of 16-bit rectangle fields cannot wrap.
  int dx = dstrect != nullptr ? dstrect->x : 0, dy = dstrect != nullptr ? dstrect->y : 0;
  int sx = 0, sy = 0, w = src->w, h = src->h;
  if (srcrect != nullptr) {
    sx = srcrect->x, w = srcrect->w;
    // A negative source x drops the missing columns and shifts the target by as many: x -3 with
    // width 10 becomes x 0, width 7, dx + 3.
    if (sx < 0) w += sx, dx -= sx, sx = 0;
    w = std::min(w, src->w - sx);
    sy = srcrect->y, h = srcrect->h;
    if (sy < 0) h += sy, dy -= sy, sy = 0;
    h = std::min(h, src->h - sy);
  }
  const SDL_Rect &clip = dst->clip_rect;
  int d = clip.x - dx;
  // The left edge goes first because the right edge test uses the updated dx and w. With a clip
  // from 10 to 30, dx 5 and w 40 become dx 10 and w 35; the overhang of 15 then leaves 20.
  if (d > 0) w -= d, dx += d, sx += d;
  d = dx + w - clip.x - clip.w;
  if (d > 0) w -= d;
  d = clip.y - dy;
  if (d > 0) h -= d, dy += d, sy += d;
  d = dy + h - clip.y - clip.h;
  if (d > 0) h -= d;
  // Catches every empty case at once, including sizes driven negative by the steps above. Nothing
  // visible counts as success.
  if (w <= 0 || h <= 0) return 0;

  BlitInfo info{};
  info.s_pixels = static_cast<Uint8 *>(src->pixels) + src->offset + sy * src->pitch + sx * 4;
  info.s_width = w, info.s_height = h, info.s_skip = src->pitch - w * 4;
  info.d_pixels = static_cast<Uint8 *>(dst->pixels) + dst->offset + dy * dst->pitch + dx * 4;
  info.d_width = w, info.d_height = h, info.d_skip = dst->pitch - w * 4;
  info.src = src->format, info.dst = dst->format;
  blit_rgba(info);
  return 0;
}

extern "C" int SDL_plotSetAlpha(SDL_Surface *src, Uint8 a) {
  if (src == nullptr || src->format->BytesPerPixel != 4) return 0;
  // pixels is read only after the lock, since SDL may not provide a usable pointer before it.
  if (SDL_LockSurface(src) == 0) {
    for (int y = 0; y < src->h; ++y) {
      // Addresses the fourth byte in memory without consulting the format's masks; on a
      // little-endian machine that is the alpha of a 0xFF000000 mask.
      Uint8 *p = static_cast<Uint8 *>(src->pixels) + y * src->pitch + 3;
      for (int x = 0; x < src->w; ++x, p += 4) *p = a;
    }
    SDL_UnlockSurface(src);
  }
  return 1;
}
