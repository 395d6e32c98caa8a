// The scan converter: edges are stepped from sample row to sample row exactly as mondrel steps a trapezoid's
// sides, kept sorted by x, and the spans inside under the fill rule are added to a pixel row's cells as
// differences, so that a sample row costs its edges, not its width. Set-up is 64-bit, so every 24.8
// coordinate is exact; the stepping runs on 32-bit edges when the numbers fit, which keeps the active edges
// of a row in the first-level cache.
#include "polygon_raster.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int64_t one = 65536;  // 16.16, mondrel's unit

// mondrel's sample grid of a mask depth: rows and columns per pixel, and what one sample adds to a pixel.
struct grid {
  int rows, columns, weight;
  int64_t step_y, y_first, step_y_big, step_x, x_first;
};

constexpr grid grid_of(int rows, int columns, int weight) {
  return {rows,          columns,          weight, one / rows, one / 2 / rows, one - (rows - 1) * (one / rows),
          one / columns, one / columns / 2};
}

constexpr grid grey_grid = grid_of(15, 17, 1);  // 8-bit masks
constexpr grid bilevel_grid = grid_of(1, 1, 255);  // 1-bit masks: the pixel's centre

// Sample rows are numbered from the buffer's top, rows per pixel row.
template <const grid &G> int64_t ceil_row(int64_t y) {
  return (y >> 16) * G.rows + ((y & 0xffff) + G.y_first) / G.step_y;
}
template <const grid &G> int64_t floor_row(int64_t y) {
  int64_t f = (y & 0xffff) - G.y_first;
  return (y >> 16) * G.rows + (f < 0 ? -1 : f / G.step_y);
}
template <const grid &G> int64_t row_y(int64_t row) {
  return (row / G.rows) * one + G.y_first + (row % G.rows) * G.step_y;
}

// What the converter reads of an edge: the line through top and bottom (top the higher), counted over the
// sample rows from y from to y to. A polygon's edge is its own line over its own height; a trapezoid's side
// is a line through any two points, over the trapezoid's band.
struct edge_line {
  canvas_point_t top, bottom;
  canvas_fixed_t from, to;
  int winding;
};

template <class T> struct edge {
  T x, error, dy;
  T step[2], delta[2];  // to the next sample row in the same pixel row, and to the next pixel row
  T sign;
  int32_t first_row, last_row;
  int32_t winding;
};

// mondrel's edge set-up: x starts at the line's top and moves by whole steps plus an error term, which makes
// x at a sample row depend on the line and the row alone. A band may start above the line's top point: the
// steps back are taken as mondrel takes them.
template <class T, const grid &G>
void edge_init(edge<T> *e, int64_t x_top, int64_t y_top, int64_t x_bot, int64_t y_bot) {
  const int64_t dy = y_bot - y_top, dx = x_bot - x_top;
  const int64_t step = dx / dy, delta_x = (dx < 0 ? -dx : dx) % dy, sign = dx >= 0 ? 1 : -1;
  e->dy = static_cast<T>(dy);
  e->sign = static_cast<T>(sign);
  auto derive = [&](int64_t s, T &x_step, T &delta) {
    int64_t xs = step * s, d = s * delta_x;
    if (d > 0) {
      xs += (d / dy) * sign;
      d %= dy;
    }
    x_step = static_cast<T>(xs);
    delta = static_cast<T>(d);
  };
  derive(G.step_y, e->step[0], e->delta[0]);
  derive(G.step_y_big, e->step[1], e->delta[1]);
  const __int128 n = row_y<G>(e->first_row) - y_top;
  __int128 x = x_top + n * step;
  __int128 error = (dx >= 0 ? -dy : 0) + n * delta_x;
  if (error > 0) {
    __int128 c = (error + dy - 1) / dy;
    error -= c * dy;
    x += c * sign;
  } else if (n < 0 && error <= -dy) {
    __int128 c = -error / dy;
    error += c * dy;
    x -= c * sign;
  }
  e->x = static_cast<T>(x);
  e->error = static_cast<T>(error);
}

template <class T> void edge_step(edge<T> *e, int big) {
  e->x += e->step[big];
  e->error += e->delta[big];
  // All ones when the error term went positive; without a branch, as the carry is unpredictable.
  const T carry = static_cast<T>(-e->error >> (sizeof(T) * 8 - 1));
  e->error -= e->dy & carry;
  e->x += e->sign & carry;
}

// One pixel row's coverage: cover[p] accumulates whole-sample-column differences, area[p] the partial columns.
template <const grid &G> struct row_cells {
  int32_t *cover, *area;
  int64_t limit;  // the last 16.16 x inside
  int32_t min, max;

  static int32_t samples(int64_t x) { return static_cast<int32_t>(((x & 0xffff) + G.x_first) / G.step_x); }

  void add_span(int64_t xa, int64_t xb) {
    xa = std::clamp<int64_t>(xa, 0, limit);
    xb = std::clamp<int64_t>(xb, 0, limit);
    if (xb <= xa) return;
    const auto pa = static_cast<int32_t>(xa >> 16), pb = static_cast<int32_t>(xb >> 16);
    cover[pa] += G.columns;
    cover[pb] -= G.columns;
    area[pa] -= samples(xa);
    area[pb] += samples(xb);
    min = std::min(min, pa);
    max = std::max(max, pb);
  }

  void flush(uint8_t *out) {
    int32_t sum = 0;
    for (int32_t p = min; p <= max; p++) {
      sum += cover[p];
      out[p] = static_cast<uint8_t>(std::clamp(out[p] + (sum + area[p]) * G.weight, 0, 255));
      cover[p] = area[p] = 0;
    }
    min = INT32_MAX;
    max = -1;
  }
};

// Inside under a polygon's fill rule, or, for trapezoids, where more left sides than right ones have been
// passed: a trapezoid whose sides cross covers nothing past the crossing, as in mondrel.
enum class rule { winding, even_odd, positive };

template <rule R> bool inside(int wind) {
  if constexpr (R == rule::winding) return wind != 0;
  if constexpr (R == rule::even_odd) return (wind & 1) != 0;
  return wind > 0;
}

template <class T, const grid &G, rule R, class Source>
canvas_status_t rasterize(const Source &source, const canvas_rectangle_int_t &rect, uint8_t *data, int stride) {
  using edge = ::edge<T>;
  const size_t n = source.size(), width = rect.width;
  // One block: the active edges in x order and the ones joining them on a row (pointers, which move cheaply),
  // the edges by first row, the cells.
  void *block = std::malloc(n * (2 * sizeof(edge *) + sizeof(edge)) + 2 * width * sizeof(int32_t));
  if (block == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto **active = static_cast<edge **>(block);
  edge **joining = active + n;
  auto *pending = reinterpret_cast<edge *>(joining + n);
  row_cells<G> cells = {reinterpret_cast<int32_t *>(pending + n), nullptr, int64_t{rect.width} * one - 1, INT32_MAX,
                        -1};
  cells.area = cells.cover + width;
  std::fill(cells.cover, cells.cover + 2 * width, 0);

  const int64_t x0 = int64_t{rect.x} * one, y0 = int64_t{rect.y} * one;
  const int64_t bottom_y = int64_t{rect.height} * one - 1, last = floor_row<G>(bottom_y);
  int kept = 0;
  for (size_t i = 0; i < n; i++) {
    const edge_line s = source[i];
    const int64_t y_from = int64_t{s.from} * 256 - y0, y_to = int64_t{s.to} * 256 - y0;
    if (y_to <= y_from || y_to < 0) continue;
    edge *e = &pending[kept];
    e->first_row = static_cast<int32_t>(ceil_row<G>(std::max<int64_t>(y_from, 0)));
    e->last_row = static_cast<int32_t>(floor_row<G>(std::min(y_to, bottom_y)));
    if (e->last_row < e->first_row) continue;
    edge_init<T, G>(e, int64_t{s.top.x} * 256 - x0, int64_t{s.top.y} * 256 - y0, int64_t{s.bottom.x} * 256 - x0,
                    int64_t{s.bottom.y} * 256 - y0);
    e->winding = s.winding;
    kept++;
  }
  std::sort(pending, pending + kept, [](const edge &a, const edge &b) { return a.first_row < b.first_row; });

  int next = 0, num_active = 0;
  int64_t row = 0;
  while (num_active > 0 || next < kept) {
    if (num_active == 0) row = std::max<int64_t>(row, pending[next].first_row - pending[next].first_row % G.rows);
    if (row > last) break;
    const int64_t row_end = row + G.rows;
    for (; row < row_end; row++) {
      // Edges starting on this row, sorted by x, are merged in from the right in one pass.
      int count = 0;
      for (; next < kept && pending[next].first_row == row; next++) joining[count++] = &pending[next];
      if (count > 0) {
        std::sort(joining, joining + count, [](const edge *a, const edge *b) { return a->x < b->x; });
        int i = num_active - 1, j = count - 1;
        num_active += count;
        for (int k = num_active - 1; j >= 0; k--)
          active[k] = i >= 0 && active[i]->x > joining[j]->x ? active[i--] : joining[j--];
      }
      // One pass: the spans inside at this row, then each edge steps on or leaves, and is sorted into place
      // again (crossings only swap neighbours, so this is short).
      const int big = row % G.rows == G.rows - 1;
      int wind = 0, kept_active = 0;
      int64_t start = 0;
      T last_x = 0;  // the largest x placed so far: most edges go after it without a search
      for (int i = 0; i < num_active; i++) {
        edge &e = *active[i];
        const bool was_inside = inside<R>(wind);
        wind += e.winding;
        const bool now_inside = inside<R>(wind);
        if (now_inside != was_inside) {
          if (now_inside) start = e.x;
          else cells.add_span(start, e.x);
        }
        if (e.last_row == row) continue;
        edge_step(&e, big);
        if (kept_active == 0 || e.x >= last_x) {
          active[kept_active++] = &e;
          last_x = e.x;
          continue;
        }
        int j = kept_active++;
        for (; j > 0 && active[j - 1]->x > e.x; j--) active[j] = active[j - 1];
        active[j] = &e;
      }
      num_active = kept_active;
    }
    if (cells.max >= 0) cells.flush(data + (row / G.rows - 1) * int64_t{stride});
  }
  std::free(block);
  return CANVAS_STATUS_SUCCESS;
}

// True when every position, step and error term of the edges fits 32 bits, with room for the carries of a
// pixel row.
template <const grid &G, class Source> bool fits_32_bits(const Source &source, const canvas_rectangle_int_t &rect) {
  constexpr int64_t limit = int64_t{1} << 30;
  const int64_t x0 = int64_t{rect.x} * one, y0 = int64_t{rect.y} * one;
  for (size_t i = 0; i < source.size(); i++) {
    const edge_line s = source[i];
    const int64_t xt = int64_t{s.top.x} * 256 - x0, xb = int64_t{s.bottom.x} * 256 - x0;
    const int64_t yt = int64_t{s.top.y} * 256 - y0, yb = int64_t{s.bottom.y} * 256 - y0;
    const int64_t yf = int64_t{s.from} * 256 - y0, ylast = int64_t{s.to} * 256 - y0;
    const int64_t dy = yb - yt, dx = xb > xt ? xb - xt : xt - xb;
    if (std::max({xt, -xt, xb, -xb, yt, -yt, yb, -yb, yf, -yf, ylast, -ylast, dy}) >= limit) return false;
    if (dy > 0 && dx / dy * G.step_y_big + G.step_y_big >= limit) return false;
    // A band reaching past the line's ends steps x beyond them.
    if (dy > 0 && (std::min(yf, yt) < yt || std::max(ylast, yb) > yb) &&
        (dx / dy + 1) * (std::max(ylast, yb) - std::min(yf, yt)) >= limit)
      return false;
  }
  return true;
}

template <const grid &G, rule R, class Source>
canvas_status_t convert(const Source &source, const canvas_rectangle_int_t &rect, uint8_t *data, int stride) {
  if (rect.width == 0 || rect.height == 0 || source.size() == 0) return CANVAS_STATUS_SUCCESS;
  if (source.size() > (size_t{1} << 24) || rect.width > (1u << 24) || rect.height > (1u << 24))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return fits_32_bits<G>(source, rect) ? rasterize<int32_t, G, R>(source, rect, data, stride)
                                       : rasterize<int64_t, G, R>(source, rect, data, stride);
}

struct polygon_edges {
  const canvas_polygon_t *polygon;
  bool winding;
  size_t size() const { return static_cast<size_t>(polygon->num_edges); }
  edge_line operator[](size_t i) const {
    const canvas_edge_t &e = polygon->edges[i];
    return {e.edge.p1, e.edge.p2, e.edge.p1.y, e.edge.p2.y, winding ? (e.downward ? 1 : -1) : 1};
  }
};

// A trapezoid's two sides; one with a horizontal side covers nothing, as in mondrel, and is read as two
// sides of no height.
struct trapezoid_sides {
  const canvas_trapezoid_t *traps;
  int num_traps;
  size_t size() const { return 2 * static_cast<size_t>(num_traps); }
  edge_line operator[](size_t i) const {
    const canvas_trapezoid_t &t = traps[i / 2];
    const canvas_line_t &line = i % 2 == 0 ? t.left : t.right;
    if (t.left.p1.y == t.left.p2.y || t.right.p1.y == t.right.p2.y) return {line.p1, line.p2, t.top, t.top, 0};
    const bool down = line.p1.y < line.p2.y;
    return {down ? line.p1 : line.p2, down ? line.p2 : line.p1, t.top, t.bottom, i % 2 == 0 ? 1 : -1};
  }
};

}  // namespace

canvas_status_t _canvas_polygon_rasterize_a8(const canvas_polygon_t *polygon, int fill_rule,
                                             const canvas_rectangle_int_t &rect, uint8_t *data, int stride) {
  const polygon_edges edges{polygon, fill_rule == CANVAS_FILL_RULE_WINDING};
  return edges.winding ? convert<grey_grid, rule::winding>(edges, rect, data, stride)
                       : convert<grey_grid, rule::even_odd>(edges, rect, data, stride);
}

canvas_status_t _canvas_traps_rasterize_a8(const canvas_trapezoid_t *traps, int num_traps, bool bilevel,
                                           const canvas_rectangle_int_t &rect, uint8_t *data, int stride) {
  const trapezoid_sides sides{traps, num_traps};
  return bilevel ? convert<bilevel_grid, rule::positive>(sides, rect, data, stride)
                 : convert<grey_grid, rule::positive>(sides, rect, data, stride);
}
