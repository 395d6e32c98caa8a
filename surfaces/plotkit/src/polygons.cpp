// Scanline fills of polygons with a colour or with rows of a texture surface. Crossings are 16.16 fixed
// point, held in a cache that only grows: the process-wide one (behind a lock) or the caller's.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "draw.h"
#include "plotkit.h"
#include "suite/mutex.h"

extern "C" {
int *plotPrimitivesPolyIntsGlobal = nullptr;
int plotPrimitivesPolyAllocatedGlobal = 0;
}

namespace plotkit {
namespace {

suite::static_mutex global_cache_lock;

// The nearest integer of a 16.16 value, halves going up; 64-bit so that the end a crossing of -32768 moves
// by one cannot overflow.
inline int near_int(int64_t v) { return int((v >> 16) + ((v & 32768) >> 15)); }

// Collects the 16.16 crossings of row y with the polygon's edges; returns their count, sorted.
int row_crossings(const Sint16 *vx, const Sint16 *vy, int n, int y, int maxy, int *ints) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const int prev = i == 0 ? n - 1 : i - 1;
    int y1 = vy[prev], y2 = vy[i], x1, x2;
    if (y1 == y2) continue;
    if (y1 < y2) {
      x1 = vx[prev], x2 = vx[i];
    } else {
      std::swap(y1, y2);
      x1 = vx[i], x2 = vx[prev];
    }
    if ((y >= y1 && y < y2) || (y == maxy && y > y1 && y <= y2)) {
      // 64-bit: the product overflows 32 bits for vertices far off the surface, the sum lies between the ends.
      const int64_t crossing = (int64_t(65536) * (y - y1)) / (y2 - y1) * (x2 - x1) + int64_t(65536) * x1;
      ints[count++] = int(crossing);
    }
  }
  std::sort(ints, ints + count);
  return count;
}

int fill_polygon(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color, PolyCache cache) {
  if (!reserve_crossings(cache, n)) return -1;
  int *ints = *cache.ints;
  const auto [miny, maxy] = std::minmax_element(vy, vy + n);
  int result = 0;
  SpanPainter painter(dst, color);
  for (int y = *miny; y <= *maxy; ++y) {
    const int count = row_crossings(vx, vy, n, y, *maxy, ints);
    for (int i = 0; i + 1 < count; i += 2)
      result |= painter.span(Sint16(near_int(int64_t(ints[i]) + 1)), Sint16(near_int(int64_t(ints[i + 1]) - 1)),
                             Sint16(y));
  }
  return result;
}

// One textured span: x2 itself is left out, and the two texture offsets have opposite signs.
int texturedHLine(SDL_Surface *dst, Sint16 x1, Sint16 x2, Sint16 y, SDL_Surface *texture, int tdx, int tdy) {
  const Clip c = clip_of(dst);
  if (c.empty) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (x2 < c.left || x1 > c.right || y < c.top || y > c.bottom) return 0;
  x1 = std::max(x1, c.left), x2 = std::min(x2, c.right);
  int w = x2 - x1;
  int tx = (x1 - tdx) % texture->w, ty = (y + tdy) % texture->h;
  if (tx < 0) tx += texture->w;
  if (ty < 0) ty += texture->h;
  SDL_Rect src{Sint16(tx), Sint16(ty), Uint16(std::min(w, texture->w - tx)), 1};
  SDL_Rect to{x1, y, src.w, 1};
  int ok = SDL_UpperBlit(texture, &src, dst, &to) == 0;
  int done = src.w;
  while (done < w) {
    src = SDL_Rect{0, Sint16(ty), Uint16(std::min(w - done, texture->w)), 1};
    to = SDL_Rect{Sint16(x1 + done), y, src.w, 1};
    ok = SDL_UpperBlit(texture, &src, dst, &to) == 0;
    done += src.w;
  }
  return ok;
}

int fill_textured(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SDL_Surface *texture, int tdx, int tdy,
                  PolyCache cache) {
  if (!reserve_crossings(cache, n)) return -1;
  int *ints = *cache.ints;
  const auto [minx, maxx] = std::minmax_element(vx, vx + n);
  const auto [miny, maxy] = std::minmax_element(vy, vy + n);
  if (*maxx < 0 || *minx > dst->w || *maxy < 0 || *miny > dst->h) return -1;
  int result = 0;
  for (int y = *miny; y <= *maxy; ++y) {
    const int count = row_crossings(vx, vy, n, y, *maxy, ints);
    for (int i = 0; i + 1 < count; i += 2)
      result |= texturedHLine(dst, Sint16(near_int(int64_t(ints[i]) + 1)), Sint16(near_int(int64_t(ints[i + 1]) - 1)),
                              Sint16(y), texture, tdx, tdy);
  }
  return result;
}

bool valid_polygon(const Sint16 *vx, const Sint16 *vy, int n) { return vx != nullptr && vy != nullptr && n >= 3; }

}  // namespace

bool reserve_crossings(PolyCache cache, int n) {
  if (*cache.allocated >= n && *cache.ints != nullptr) return true;
  void *grown = std::realloc(*cache.ints, sizeof(int) * size_t(n));
  if (grown == nullptr) return false;  // the old array stays the cache's
  *cache.ints = static_cast<int *>(grown);
  *cache.allocated = n;
  return true;
}

}  // namespace plotkit

using namespace plotkit;

extern "C" int filledPolygonColorMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color,
                                    int **polyInts, int *polyAllocated) {
  if (clip_of(dst).empty) return 0;
  if (!valid_polygon(vx, vy, n)) return -1;
  if (polyInts != nullptr && polyAllocated != nullptr)
    return fill_polygon(dst, vx, vy, n, color, PolyCache{polyInts, polyAllocated});
  const suite::scoped_lock hold(global_cache_lock);
  return fill_polygon(dst, vx, vy, n, color,
                      PolyCache{&plotPrimitivesPolyIntsGlobal, &plotPrimitivesPolyAllocatedGlobal});
}

extern "C" int texturedPolygonMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SDL_Surface *texture,
                                 int texture_dx, int texture_dy, int **polyInts, int *polyAllocated) {
  if (clip_of(dst).empty) return 0;
  if (!valid_polygon(vx, vy, n) || texture == nullptr || texture->w <= 0 || texture->h <= 0) return -1;
  if (polyInts != nullptr && polyAllocated != nullptr)
    return fill_textured(dst, vx, vy, n, texture, texture_dx, texture_dy, PolyCache{polyInts, polyAllocated});
  const suite::scoped_lock hold(global_cache_lock);
  return fill_textured(dst, vx, vy, n, texture, texture_dx, texture_dy,
                       PolyCache{&plotPrimitivesPolyIntsGlobal, &plotPrimitivesPolyAllocatedGlobal});
}

extern "C" int filledPolygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color) {
  return filledPolygonColorMT(dst, vx, vy, n, color, nullptr, nullptr);
}

extern "C" int texturedPolygon(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SDL_Surface *texture,
                               int texture_dx, int texture_dy) {
  return texturedPolygonMT(dst, vx, vy, n, texture, texture_dx, texture_dy, nullptr, nullptr);
}

extern "C" int filledPolygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g, Uint8 b,
                                 Uint8 a) {
  return filledPolygonColor(dst, vx, vy, n, pack(r, g, b, a));
}
extern "C" int filledPolygonRGBAMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g,
                                   Uint8 b, Uint8 a, int **polyInts, int *polyAllocated) {
  return filledPolygonColorMT(dst, vx, vy, n, pack(r, g, b, a), polyInts, polyAllocated);
}
extern "C" int filledTrigonColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                                 Uint32 color) {
  const Sint16 vx[3] = {x1, x2, x3}, vy[3] = {y1, y2, y3};
  return filledPolygonColor(dst, vx, vy, 3, color);
}
extern "C" int filledTrigonRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3, Sint16 y3,
                                Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return filledTrigonColor(dst, x1, y1, x2, y2, x3, y3, pack(r, g, b, a));
}
