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

// The crossing of row y with an edge whose ends are ordered y1 < y2, in 16.16. 64-bit: the product overflows
// 32 bits for vertices far off the surface, the sum lies between the ends.
inline int crossing(int y, int y1, int y2, int x1, int x2) {
  return int((int64_t(65536) * (y - y1)) / (y2 - y1) * (x2 - x1) + int64_t(65536) * x1);
}

// Row by row, in increasing order, the sorted 16.16 crossings of the polygon's edges. An edge crosses row y
// when y1 <= y < y2, or y1 < y <= y2 on the bottom row; horizontal edges never do. Polygons of up to
// kSortedEdges edges keep their edges sorted by top row and only test those spanning the row; larger ones
// test every edge on every row. Both give the same crossings.
class EdgeScanner {
 public:
  EdgeScanner(const Sint16 *vx, const Sint16 *vy, int n) : vx_(vx), vy_(vy), n_(n), sorted_(n <= kSortedEdges) {
    if (!sorted_) return;
    for (int i = 0; i < n; ++i) {
      const int prev = i == 0 ? n - 1 : i - 1;
      if (vy[prev] == vy[i]) continue;
      edges_[count_++] = vy[prev] < vy[i] ? Edge{vy[prev], vy[i], vx[prev], vx[i]}
                                          : Edge{vy[i], vy[prev], vx[i], vx[prev]};
    }
    std::sort(edges_, edges_ + count_, [](const Edge &a, const Edge &b) { return a.y1 < b.y1; });
  }

  int row(int y, int maxy, int *ints) {
    int count = 0;
    auto take = [&](int y1, int y2, int x1, int x2) {
      if ((y >= y1 && y < y2) || (y == maxy && y > y1 && y <= y2)) ints[count++] = crossing(y, y1, y2, x1, x2);
    };
    if (sorted_) {
      while (next_ < count_ && edges_[next_].y1 <= y) active_[active_count_++] = next_++;
      int kept = 0;
      for (int k = 0; k < active_count_; ++k) {
        const Edge &e = edges_[active_[k]];
        take(e.y1, e.y2, e.x1, e.x2);
        if (e.y2 > y) active_[kept++] = active_[k];  // an edge ending at this row serves no later one
      }
      active_count_ = kept;
    } else {
      for (int i = 0; i < n_; ++i) {
        const int prev = i == 0 ? n_ - 1 : i - 1;
        const int ya = vy_[prev], yb = vy_[i];
        if (ya < yb) take(ya, yb, vx_[prev], vx_[i]);
        else if (ya > yb) take(yb, ya, vx_[i], vx_[prev]);
      }
    }
    std::sort(ints, ints + count);
    return count;
  }

 private:
  static constexpr int kSortedEdges = 1024;
  struct Edge {
    int y1, y2, x1, x2;
  };
  const Sint16 *vx_, *vy_;
  int n_;
  bool sorted_;
  Edge edges_[kSortedEdges];
  int active_[kSortedEdges];
  int count_ = 0, next_ = 0, active_count_ = 0;
};

int fill_polygon(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color, PolyCache cache) {
  if (!reserve_crossings(cache, n)) return -1;
  int *ints = *cache.ints;
  const auto [miny, maxy] = std::minmax_element(vy, vy + n);
  const Clip c = clip_of(dst);
  int result = 0;
  SpanPainter painter(dst, color);
  EdgeScanner edges(vx, vy, n);
  // Rows outside the clip rectangle would draw nothing.
  for (int y = std::max<int>(*miny, c.top); y <= std::min<int>(*maxy, c.bottom); ++y) {
    const int count = edges.row(y, *maxy, ints);
    for (int i = 0; i + 1 < count; i += 2)
      result |= painter.span(Sint16(near_int(int64_t(ints[i]) + 1)), Sint16(near_int(int64_t(ints[i + 1]) - 1)),
                             Sint16(y));
  }
  return result;
}

// One textured span: x2 itself is left out, and the two texture offsets have opposite signs. 0, or -1 when a
// blit failed.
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
  int result = SDL_UpperBlit(texture, &src, dst, &to) == 0 ? 0 : -1;
  int done = src.w;
  while (done < w) {
    src = SDL_Rect{0, Sint16(ty), Uint16(std::min(w - done, texture->w)), 1};
    to = SDL_Rect{Sint16(x1 + done), y, src.w, 1};
    if (SDL_UpperBlit(texture, &src, dst, &to) != 0) result = -1;
    done += src.w;
  }
  return result;
}

int fill_textured(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SDL_Surface *texture, int tdx, int tdy,
                  PolyCache cache) {
  if (!reserve_crossings(cache, n)) return -1;
  int *ints = *cache.ints;
  const auto [minx, maxx] = std::minmax_element(vx, vx + n);
  const auto [miny, maxy] = std::minmax_element(vy, vy + n);
  if (*maxx < 0 || *minx > dst->w || *maxy < 0 || *miny > dst->h) return -1;
  const Clip c = clip_of(dst);
  int result = 0;
  EdgeScanner edges(vx, vy, n);
  for (int y = std::max<int>(*miny, c.top); y <= std::min<int>(*maxy, c.bottom); ++y) {
    const int count = edges.row(y, *maxy, ints);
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
