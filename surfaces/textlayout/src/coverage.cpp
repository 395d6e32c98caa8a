// Coverage to pixels: c = (m0 (256 - v) + m1 v) >> 8 per channel, mapped into the surface's format as
// SDL_MapRGBA maps; the 256 levels are mapped once into a table, since a call per pixel would bound drawing.
#include "coverage.h"

#include <glib.h>
#include <string.h>

#include <algorithm>

namespace textlayout {
namespace {

// Converts 8-bit coverage levels into pixels of 16- and 32-bit SDL surfaces. A caller cuts its
// area with cut, builds a CoverageColours from the matrix and the surface's format, then calls
// copy_coverage or take_coverage. Both go through copy_levels, which checks the pixel size, holds
// the lock and picks the pixel type for copy_rows. The table holds pixels already packed for one
// format, so it must not be used with a surface of another. Solid lines go through span, which
// packs a single colour and needs no table.
constexpr unsigned char kPixelModeGray = 2;

// The surface format's packing of one colour, as SDL_MapRGBA does it.
struct Packer {
  explicit Packer(const SDL_PixelFormat *f) : f_(f) {}
  Uint32 operator()(unsigned r, unsigned g, unsigned b, unsigned a) const {
    // Each channel drops its low bits and moves into place: with a loss of 3 and a shift of 11,
    // red 200 becomes 25 << 11 = 0xC800. The shift binds tighter than the mask, so an Amask of 0
    // makes alpha contribute nothing.
    return (r >> f_->Rloss) << f_->Rshift | (g >> f_->Gloss) << f_->Gshift | (b >> f_->Bloss) << f_->Bshift |
           ((a >> f_->Aloss) << f_->Ashift & f_->Amask);
  }
  const SDL_PixelFormat *f_;
};

bool has_true_colour(const SDL_Surface *s) {
  if (s->format->BytesPerPixel == 2 || s->format->BytesPerPixel == 4) return true;
  SDL_SetError("surface->format->BytesPerPixel is invalid value");
  return false;
}

class SurfaceLock {
 public:
  // ok_ is also true when the surface needs no lock. The pixels pointer may be read only after
  // this has succeeded.
  explicit SurfaceLock(SDL_Surface *s) : s_(s), ok_(!SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0) {
    if (!ok_) SDL_SetError("surface lock failed");
  }
  ~SurfaceLock() {
    if (ok_ && SDL_MUSTLOCK(s_)) SDL_UnlockSurface(s_);
  }
  // A copy would unlock the same surface a second time.
  SurfaceLock(const SurfaceLock &) = delete;
  SurfaceLock &operator=(const SurfaceLock &) = delete;
  bool ok() const { return ok_; }

 private:
  SDL_Surface *s_;
  bool ok_;
};

// With Take, the levels read are zeroed as they go, which leaves the bitmap clear for the next use without a
// second pass over it.
template <class Pixel, bool Take> void copy_rows(const SDLTextLayout_Bitmap &bitmap, int bx, int by,
                                                 SDL_Surface *surface, const Uint32 (&lookup)[256], int x, int y, int w,
                                                 int h) {
  for (int i = 0; i < h; ++i) {
    unsigned char *from = bitmap.buffer + size_t(by + i) * size_t(bitmap.pitch) + bx;
    // The pitch counts bytes, so the row is found through a byte pointer; x is added after the
    // cast and counts pixels.
    auto *to = reinterpret_cast<Pixel *>(static_cast<Uint8 *>(surface->pixels) + (y + i) * surface->pitch) + x;
    int k = 0;
    // Most of a text's coverage is empty: eight empty levels at a time become background pixels.
    for (uint64_t eight; k + 8 <= w; k += 8) {
      // memcpy because from + k need not be aligned for a 64-bit read.
      memcpy(&eight, from + k, 8);
      if (eight == 0) {
        std::fill_n(to + k, 8, Pixel(lookup[0]));
      } else {
        for (int j = k; j < k + 8; ++j) to[j] = Pixel(lookup[from[j]]);
        // Only after the eight levels have been looked up; a group that was already empty needs no
        // write.
        if constexpr (Take) memset(from + k, 0, 8);
      }
    }
    for (; k < w; ++k) to[k] = Pixel(lookup[from[k]]);
    // With w = 21 the groups cover levels 0 to 15, and this clears the 5 left from level 16 on.
    if constexpr (Take) memset(from + (w & ~7), 0, size_t(w & 7));
  }
}

template <bool Take> bool copy_levels(const SDLTextLayout_Bitmap &bitmap, int bx, int by, SDL_Surface *surface,
                                      const CoverageColours &colours, int x, int y, int w, int h) {
  // Both refusals come before copy_rows, so a failed take has zeroed nothing.
  if (!has_true_colour(surface)) return false;
  const SurfaceLock lock(surface);
  if (!lock.ok()) return false;
  if (surface->format->BytesPerPixel == 2) copy_rows<Uint16, Take>(bitmap, bx, by, surface, colours.pixel, x, y, w, h);
  else copy_rows<Uint32, Take>(bitmap, bx, by, surface, colours.pixel, x, y, w, h);
  return true;
}

}  // namespace

SDLTextLayout_Bitmap *bitmap_new(int width, int height) {
  auto *b = g_new0(SDLTextLayout_Bitmap, 1);
  b->rows = unsigned(height);
  b->width = unsigned(width);
  b->pitch = (width + 3) & ~3;
  b->num_grays = 256;
  b->pixel_mode = kPixelModeGray;
  b->buffer = static_cast<unsigned char *>(g_malloc0(size_t(b->pitch) * size_t(height)));
  return b;
}

void bitmap_free(SDLTextLayout_Bitmap *bitmap) {
  // Null is accepted, so a caller can replace a bitmap it has not yet allocated without a test of
  // its own.
  if (bitmap == nullptr) return;
  g_free(bitmap->buffer);
  g_free(bitmap);
}

bool cut(int &x, int &y, int &w, int &h, int left, int top, int right, int bottom) {
  const long x0 = std::max<long>(x, left), y0 = std::max<long>(y, top);
  const long x1 = std::min<long>(long(x) + w, right), y1 = std::min<long>(long(y) + h, bottom);
  // Also catches a zero or negative w or h. The arguments are written only past this point, so a
  // false result leaves them unchanged.
  if (x1 <= x0 || y1 <= y0) return false;
  x = int(x0), y = int(y0), w = int(x1 - x0), h = int(y1 - y0);
  return true;
}

CoverageColours::CoverageColours(const SDLTextLayout_Matrix &matrix, const SDL_PixelFormat *format) {
  const Packer pack(format);
  for (unsigned v = 0; v < 256; ++v) {
    unsigned c[4];
    // The weights add up to 256, so equal ends give that value at every level. As v stops at 255,
    // the letter colour is not quite reached: from 0 to 255, level 255 gives 65025 >> 8 = 254.
    for (int n = 0; n < 4; ++n) c[n] = (matrix.m[n][0] * (256 - v) + matrix.m[n][1] * v) >> 8;
    pixel[v] = pack(c[0], c[1], c[2], c[3]);
  }
}

bool copy_coverage(const SDLTextLayout_Bitmap &bitmap, int bx, int by, SDL_Surface *surface,
                   const CoverageColours &colours, int x, int y, int w, int h) {
  return copy_levels<false>(bitmap, bx, by, surface, colours, x, y, w, h);
}

bool take_coverage(SDLTextLayout_Bitmap &bitmap, SDL_Surface *surface, const CoverageColours &colours, int x, int y,
                   int w, int h) {
  return copy_levels<true>(bitmap, 0, 0, surface, colours, x, y, w, h);
}

void span(SDL_Surface *surface, const SDLTextLayout_Matrix &matrix, int y, int x0, int x1) {
  if (y < 0 || y >= surface->h || x1 <= 0 || x0 >= surface->w) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, surface->w);
  if (!has_true_colour(surface)) return;
  // Takes the letter column directly, not level 255 of a table, so a channel of 255 stays 255
  // here.
  const Uint32 pixel = Packer(surface->format)(matrix.m[0][1], matrix.m[1][1], matrix.m[2][1], matrix.m[3][1]);
  const SurfaceLock lock(surface);
  if (!lock.ok()) return;
  Uint8 *row = static_cast<Uint8 *>(surface->pixels) + y * surface->pitch;
  if (surface->format->BytesPerPixel == 2)
    std::fill(reinterpret_cast<Uint16 *>(row) + x0, reinterpret_cast<Uint16 *>(row) + x1, Uint16(pixel));
  else std::fill(reinterpret_cast<Uint32 *>(row) + x0, reinterpret_cast<Uint32 *>(row) + x1, pixel);
}

}  // namespace textlayout

using namespace textlayout;

extern "C" void SDLTextLayout_CopyGYBitmapToSurface(const SDLTextLayout_Bitmap *bitmap, SDL_Surface *surface,
                                                    const SDLTextLayout_Matrix *matrix, SDL_Rect *rect) {
  if (bitmap == nullptr || bitmap->buffer == nullptr || bitmap->pitch < int(bitmap->width) || surface == nullptr ||
      matrix == nullptr || rect == nullptr)
    return;
  // The bitmap shares the surface's coordinates: the area is cut to both.
  int x = rect->x, y = rect->y, w = rect->w, h = rect->h;
  // Both cuts start at (0, 0), so a negative x moves the area in bitmap and surface alike: x = -3,
  // w = 10 becomes x = 0, w = 7.
  if (!cut(x, y, w, h, 0, 0, surface->w, surface->h)) return;
  if (!cut(x, y, w, h, 0, 0, int(bitmap->width), int(bitmap->rows))) return;
  copy_coverage(*bitmap, x, y, surface, CoverageColours(*matrix, surface->format), x, y, w, h);
}
