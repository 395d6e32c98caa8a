// The monochrome rasteriser. The outline is flattened into edges (curves to within 1/16 pixel, everything
// clipped to a margin around the bitmap); each row then sets the pixels whose centres lie inside by the
// fill rule, from the edges' crossings of the row's centre line. Dropout control looks at the spans between
// entering and leaving crossings, along rows and along columns: one that no pixel centre falls in sets the
// pixel nearest its middle.
#include <algorithm>
#include <cstring>

#include "gy_base.h"
#include "mono.h"

namespace gy_mono {
namespace {

struct Edge {
  int32_t x0, y0, x1, y1;  // 26.6, y0 != y1 or x0 != x1
};

struct Crossing {
  int32_t pos;
  int32_t dir;
};

constexpr int64_t kFlatness = 16;
constexpr int kMaxDepth = 24;

struct Builder {
  GY_Memory *memory;
  Edge *edges;
  long count, capacity;
  bool owned;  // edges came from memory, not the pool
  GY_Error error;
  int64_t px, py;
  int64_t lo_x, hi_x, lo_y, hi_y;  // the clip margin, 26.6

  void push(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (error) return;
    // Outside the margin only the side matters: edges reaching the bitmap were split at the margin first.
    auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    if (count == capacity) {
      long grown = capacity * 2;
      Edge *fresh = static_cast<Edge *>(gy_mem_qalloc(memory, grown * static_cast<long>(sizeof(Edge)), &error));
      if (error) return;
      std::memcpy(fresh, edges, sizeof(Edge) * count);
      if (owned) gy_mem_free(memory, edges);
      edges = fresh;
      capacity = grown;
      owned = true;
    }
    edges[count++] = Edge{static_cast<int32_t>(clamp(x0, lo_x, hi_x)), static_cast<int32_t>(clamp(y0, lo_y, hi_y)),
                          static_cast<int32_t>(clamp(x1, lo_x, hi_x)), static_cast<int32_t>(clamp(y1, lo_y, hi_y))};
  }

  void line(int64_t x, int64_t y) {
    // split at the margin so the part inside keeps its exact slope
    int64_t ax = px, ay = py;
    bool inside = ax >= lo_x && ax <= hi_x && x >= lo_x && x <= hi_x && ay >= lo_y && ay <= hi_y && y >= lo_y &&
                  y <= hi_y;
    if (inside || (ax == x && ay == y)) {
      if (ax != x || ay != y) push(ax, ay, x, y);
    } else {
      // parameter cuts along the segment at each margin line it crosses
      long double ts[4];
      int m = 0;
      auto cut = [&](int64_t a0, int64_t a1, int64_t edge) {
        if ((a0 < edge) != (a1 < edge)) ts[m++] = static_cast<long double>(edge - a0) / (a1 - a0);
      };
      cut(ax, x, lo_x);
      cut(ax, x, hi_x);
      cut(ay, y, lo_y);
      cut(ay, y, hi_y);
      for (int i = 1; i < m; ++i)  // at most four cuts: insertion order
        for (int k = i; k > 0 && ts[k] < ts[k - 1]; --k) std::swap(ts[k], ts[k - 1]);
      int64_t sx = ax, sy = ay;
      for (int i = 0; i < m; ++i) {
        int64_t cx = ax + static_cast<int64_t>((x - ax) * ts[i]);
        int64_t cy = ay + static_cast<int64_t>((y - ay) * ts[i]);
        if (cx != sx || cy != sy) push(sx, sy, cx, cy);
        sx = cx;
        sy = cy;
      }
      if (x != sx || y != sy) push(sx, sy, x, y);
    }
    px = x;
    py = y;
  }
};

struct Pt {
  int64_t x, y;
};

inline int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

void conic(Builder &b, Pt p0, Pt p1, Pt p2, int depth) {
  if (depth >= kMaxDepth ||
      (abs64(p0.x - 2 * p1.x + p2.x) <= kFlatness && abs64(p0.y - 2 * p1.y + p2.y) <= kFlatness)) {
    b.line(p2.x, p2.y);
    return;
  }
  Pt a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, c{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  Pt m{(a.x + c.x) / 2, (a.y + c.y) / 2};
  conic(b, p0, a, m, depth + 1);
  conic(b, m, c, p2, depth + 1);
}

void cubic(Builder &b, Pt p0, Pt p1, Pt p2, Pt p3, int depth) {
  if (depth >= kMaxDepth ||
      (abs64(p0.x - 2 * p1.x + p2.x) <= kFlatness && abs64(p0.y - 2 * p1.y + p2.y) <= kFlatness &&
       abs64(p1.x - 2 * p2.x + p3.x) <= kFlatness && abs64(p1.y - 2 * p2.y + p3.y) <= kFlatness)) {
    b.line(p3.x, p3.y);
    return;
  }
  Pt a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, m{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
  Pt c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
  Pt ab{(a.x + m.x) / 2, (a.y + m.y) / 2}, bc{(m.x + c.x) / 2, (m.y + c.y) / 2};
  Pt mid{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
  cubic(b, p0, a, ab, mid, depth + 1);
  cubic(b, mid, bc, c, p3, depth + 1);
}

int cb_move(const GY_Vector *to, void *user) {
  auto &b = *static_cast<Builder *>(user);
  b.px = to->x;
  b.py = to->y;
  return b.error;
}
int cb_line(const GY_Vector *to, void *user) {
  auto &b = *static_cast<Builder *>(user);
  b.line(to->x, to->y);
  return b.error;
}
int cb_conic(const GY_Vector *c, const GY_Vector *to, void *user) {
  auto &b = *static_cast<Builder *>(user);
  conic(b, Pt{b.px, b.py}, Pt{c->x, c->y}, Pt{to->x, to->y}, 0);
  return b.error;
}
int cb_cubic(const GY_Vector *c1, const GY_Vector *c2, const GY_Vector *to, void *user) {
  auto &b = *static_cast<Builder *>(user);
  cubic(b, Pt{b.px, b.py}, Pt{c1->x, c1->y}, Pt{c2->x, c2->y}, Pt{to->x, to->y}, 0);
  return b.error;
}
const GY_Outline_Funcs kWalk = {cb_move, cb_line, cb_conic, cb_cubic, 0, 0};

struct Target {
  uint8_t *origin;  // row y = 0
  int32_t pitch;
  int32_t width, rows;
  void set(int32_t x, int32_t y) {
    if (x < 0 || x >= width || y < 0 || y >= rows) return;
    origin[-static_cast<long>(y) * pitch + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  bool get(int32_t x, int32_t y) const { return origin[-static_cast<long>(y) * pitch + (x >> 3)] & (0x80 >> (x & 7)); }
};

// Crossings of the line where the other coordinate equals `at`, over every edge.
// axis 0: rows (crossing x at y = at); axis 1: columns (crossing y at x = at).
int collect(const Edge *edges, long count, int axis, int64_t at, Crossing *out, int capacity) {
  int n = 0;
  for (long i = 0; i < count && n < capacity; ++i) {
    const Edge &e = edges[i];
    int64_t a0 = axis == 0 ? e.y0 : e.x0, a1 = axis == 0 ? e.y1 : e.x1;
    int64_t b0 = axis == 0 ? e.x0 : e.y0, b1 = axis == 0 ? e.x1 : e.y1;
    if (a0 == a1) continue;
    int dir = a1 > a0 ? 1 : -1;
    int64_t lo = a0 < a1 ? a0 : a1, hi = a0 < a1 ? a1 : a0;
    if (at < lo || at >= hi) continue;
    int64_t pos = b0 + (b1 - b0) * (at - a0) / (a1 - a0);
    out[n++] = Crossing{static_cast<int32_t>(pos), dir};
  }
  std::sort(out, out + n, [](const Crossing &a, const Crossing &b) { return a.pos < b.pos; });
  return n;
}

template <class F> void for_each_inside_span(const Crossing *c, int n, bool even_odd, F &&f) {
  int winding = 0;
  for (int i = 0; i < n; ++i) {
    int before = winding;
    winding += c[i].dir;
    bool was_in = even_odd ? (before & 1) : before != 0;
    bool is_in = even_odd ? (winding & 1) : winding != 0;
    if (!was_in && is_in) {
      // find where it leaves
      int w = winding;
      for (int j = i + 1; j < n; ++j) {
        w += c[j].dir;
        bool in = even_odd ? (w & 1) : w != 0;
        if (!in) {
          f(c[i].pos, c[j].pos);
          break;
        }
      }
    }
  }
}

}  // namespace

GY_Error render(const GY_Outline *outline, const GY_Bitmap *bitmap, GY_Memory *memory, void *pool,
                unsigned long pool_size) {
  if (GY_Outline_Check(outline)) return GY_Err_Invalid_Argument;
  if (outline->n_points == 0 || bitmap->rows == 0 || bitmap->width == 0) return GY_Err_Ok;
  if (!bitmap->buffer || bitmap->width > 0x7FFF || bitmap->rows > 0x7FFF) return GY_Err_Invalid_Argument;
  Target t{bitmap->pitch > 0 ? bitmap->buffer + static_cast<long>(bitmap->rows - 1) * bitmap->pitch : bitmap->buffer,
           bitmap->pitch, static_cast<int32_t>(bitmap->width), static_cast<int32_t>(bitmap->rows)};
  Builder b{};
  b.memory = memory;
  b.edges = static_cast<Edge *>(pool);
  b.capacity = static_cast<long>(pool_size / sizeof(Edge));
  b.lo_x = -2 * 64;
  b.hi_x = (int64_t(t.width) + 2) * 64;
  b.lo_y = -2 * 64;
  b.hi_y = (int64_t(t.rows) + 2) * 64;
  if (b.capacity < 16) return GY_Err_Invalid_Argument;
  GY_Error error = GY_Outline_Decompose(outline, &kWalk, &b);
  if (!error) error = b.error;
  bool even_odd = (outline->flags & GY_OUTLINE_EVEN_ODD_FILL) != 0;
  bool dropouts = !(outline->flags & GY_OUTLINE_IGNORE_DROPOUTS);
  if (!error) {
    // crossings per line are bounded by the edge count; they go behind the edges when the pool has room
    long cap = b.count;
    unsigned long used = b.owned ? 0 : static_cast<unsigned long>(b.count) * sizeof(Edge);
    bool pooled = !b.owned && pool_size - used >= static_cast<unsigned long>(cap + 1) * sizeof(Crossing);
    Crossing *crossings = pooled ? reinterpret_cast<Crossing *>(static_cast<uint8_t *>(pool) + used)
                                 : static_cast<Crossing *>(
                                       gy_mem_qalloc(memory, (cap + 1) * static_cast<long>(sizeof(Crossing)), &error));
    if (!error) {
      for (int32_t y = 0; y < t.rows; ++y) {
        int n = collect(b.edges, b.count, 0, int64_t(y) * 64 + 32, crossings, static_cast<int>(cap));
        for_each_inside_span(crossings, n, even_odd, [&](int32_t xa, int32_t xb) {
          int32_t first = (xa - 32 + 63) >> 6;  // first centre at or right of xa
          int32_t last = ((xb - 32 + 63) >> 6) - 1;
          if (first <= last) {
            for (int32_t x = first < 0 ? 0 : first; x <= last && x < t.width; ++x) t.set(x, y);
          } else if (dropouts) {
            t.set(static_cast<int32_t>((int64_t(xa) + xb) / 2 >> 6), y);
          }
        });
      }
      if (dropouts) {
        for (int32_t x = 0; x < t.width; ++x) {
          int n = collect(b.edges, b.count, 1, int64_t(x) * 64 + 32, crossings, static_cast<int>(cap));
          for_each_inside_span(crossings, n, even_odd, [&](int32_t ya, int32_t yb) {
            int32_t first = (ya - 32 + 63) >> 6;
            int32_t last = ((yb - 32 + 63) >> 6) - 1;
            if (first > last) t.set(x, static_cast<int32_t>((int64_t(ya) + yb) / 2 >> 6));
          });
        }
      }
      if (!pooled) gy_mem_free(memory, crossings);
    }
  }
  if (b.owned) gy_mem_free(memory, b.edges);
  return error;
}

}  // namespace gy_mono
