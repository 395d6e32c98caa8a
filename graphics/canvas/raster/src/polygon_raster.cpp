// The scan converter: edges are stepped from sample row to sample row exactly as mondrel steps a trapezoid's
// sides, kept sorted by x, and the spans inside under the fill rule are added to a pixel row's cells as
// differences, so that a sample row costs its edges, not its width. Set-up is 64-bit, so every 24.8
// coordinate is exact; the stepping runs on 32-bit edges when the polygon's numbers fit, which keeps the
// active edges of a row in the first-level cache.
#include "polygon_raster.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int64_t one = 65536;  // 16.16, mondrel's unit
constexpr int rows = 15, columns = 17;  // per pixel
constexpr int64_t step_y = one / rows, y_first = one / 2 / rows, step_y_big = one - (rows - 1) * step_y;
constexpr int64_t step_x = one / columns, x_first = step_x / 2;

// Sample rows are numbered from the buffer's top, rows per pixel row.
int64_t ceil_row(int64_t y) { return (y >> 16) * rows + ((y & 0xffff) + y_first) / step_y; }
int64_t floor_row(int64_t y) {
  int64_t f = (y & 0xffff) - y_first;
  return (y >> 16) * rows + (f < 0 ? -1 : f / step_y);
}
int64_t row_y(int64_t row) { return (row / rows) * one + y_first + (row % rows) * step_y; }

template <class T> struct edge {
  T x, error, dy;
  T step[2], delta[2];  // to the next sample row in the same pixel row, and to the next pixel row
  T sign;
  int32_t first_row, last_row;
  int32_t winding;
};

// mondrel's edge set-up: x starts at the top and moves by whole steps plus an error term, which makes x at a
// sample row depend on the line and the row alone.
template <class T> void edge_init(edge<T> *e, int64_t x_top, int64_t y_top, int64_t x_bot, int64_t y_bot) {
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
  derive(step_y, e->step[0], e->delta[0]);
  derive(step_y_big, e->step[1], e->delta[1]);
  const __int128 n = row_y(e->first_row) - y_top;
  __int128 x = x_top + n * step;
  __int128 error = (dx >= 0 ? -dy : 0) + n * delta_x;
  if (error > 0) {
    __int128 c = (error + dy - 1) / dy;
    error -= c * dy;
    x += c * sign;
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
struct row_cells {
  int32_t *cover, *area;
  int64_t limit;  // the last 16.16 x inside
  int32_t min, max;

  void add_span(int64_t xa, int64_t xb) {
    xa = std::clamp<int64_t>(xa, 0, limit);
    xb = std::clamp<int64_t>(xb, 0, limit);
    if (xb <= xa) return;
    const auto pa = static_cast<int32_t>(xa >> 16), pb = static_cast<int32_t>(xb >> 16);
    cover[pa] += columns;
    cover[pb] -= columns;
    area[pa] -= static_cast<int32_t>(((xa & 0xffff) + x_first) / step_x);
    area[pb] += static_cast<int32_t>(((xb & 0xffff) + x_first) / step_x);
    min = std::min(min, pa);
    max = std::max(max, pb);
  }

  void flush(uint8_t *out) {
    int32_t sum = 0;
    for (int32_t p = min; p <= max; p++) {
      sum += cover[p];
      out[p] = static_cast<uint8_t>(std::clamp(sum + area[p], 0, 255));
      cover[p] = area[p] = 0;
    }
    min = INT32_MAX;
    max = -1;
  }
};

template <class T> canvas_status_t rasterize(const canvas_polygon_t *polygon, int fill_rule,
                                             const canvas_rectangle_int_t &rect, uint8_t *data, int stride) {
  using edge = ::edge<T>;
  const int num_edges = polygon->num_edges;
  const size_t n = static_cast<size_t>(num_edges), width = rect.width;
  // One block: the active edges in x order and the ones joining them on a row (pointers, which move cheaply),
  // the edges by first row, the cells.
  void *block = std::malloc(n * (2 * sizeof(edge *) + sizeof(edge)) + 2 * width * sizeof(int32_t));
  if (block == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto **active = static_cast<edge **>(block);
  edge **joining = active + n;
  auto *pending = reinterpret_cast<edge *>(joining + n);
  row_cells cells = {reinterpret_cast<int32_t *>(pending + n), nullptr, int64_t{rect.width} * one - 1, INT32_MAX, -1};
  cells.area = cells.cover + width;
  std::fill(cells.cover, cells.cover + 2 * width, 0);

  const int64_t x0 = int64_t{rect.x} * one, y0 = int64_t{rect.y} * one;
  const int64_t bottom_y = int64_t{rect.height} * one - 1, last = floor_row(bottom_y);
  int kept = 0;
  for (int i = 0; i < num_edges; i++) {
    const canvas_edge_t &pe = polygon->edges[i];
    const int64_t y_top = int64_t{pe.edge.p1.y} * 256 - y0, y_bot = int64_t{pe.edge.p2.y} * 256 - y0;
    if (y_bot <= y_top || y_bot < 0) continue;
    edge *e = &pending[kept];
    e->first_row = static_cast<int32_t>(ceil_row(std::max<int64_t>(y_top, 0)));
    e->last_row = static_cast<int32_t>(floor_row(std::min(y_bot, bottom_y)));
    if (e->last_row < e->first_row) continue;
    edge_init(e, int64_t{pe.edge.p1.x} * 256 - x0, y_top, int64_t{pe.edge.p2.x} * 256 - x0, y_bot);
    e->winding = fill_rule == CANVAS_FILL_RULE_WINDING ? (pe.downward ? 1 : -1) : 1;
    kept++;
  }
  std::sort(pending, pending + kept, [](const edge &a, const edge &b) { return a.first_row < b.first_row; });

  int next = 0, num_active = 0;
  int64_t row = 0;
  const bool winding = fill_rule == CANVAS_FILL_RULE_WINDING;
  while (num_active > 0 || next < kept) {
    if (num_active == 0) row = std::max<int64_t>(row, pending[next].first_row - pending[next].first_row % rows);
    if (row > last) break;
    const int64_t row_end = row + rows;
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
      const int big = row % rows == rows - 1;
      int wind = 0, kept_active = 0;
      int64_t start = 0;
      T last_x = 0;  // the largest x placed so far: most edges go after it without a search
      for (int i = 0; i < num_active; i++) {
        edge &e = *active[i];
        const bool was_inside = winding ? wind != 0 : (wind & 1) != 0;
        wind += e.winding;
        const bool inside = winding ? wind != 0 : (wind & 1) != 0;
        if (inside != was_inside) {
          if (inside) start = e.x;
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
    if (cells.max >= 0) cells.flush(data + (row / rows - 1) * int64_t{stride});
  }
  std::free(block);
  return CANVAS_STATUS_SUCCESS;
}

// True when every position, step and error term of the polygon's edges fits 32 bits, with room for the
// carries of a pixel row.
bool fits_32_bits(const canvas_polygon_t *polygon, const canvas_rectangle_int_t &rect) {
  constexpr int64_t limit = int64_t{1} << 30;
  const int64_t x0 = int64_t{rect.x} * one, y0 = int64_t{rect.y} * one;
  for (int i = 0; i < polygon->num_edges; i++) {
    const canvas_line_t &l = polygon->edges[i].edge;
    const int64_t xt = int64_t{l.p1.x} * 256 - x0, xb = int64_t{l.p2.x} * 256 - x0;
    const int64_t yt = int64_t{l.p1.y} * 256 - y0, yb = int64_t{l.p2.y} * 256 - y0;
    const int64_t dy = yb - yt, dx = xb > xt ? xb - xt : xt - xb;
    if (std::max({xt, -xt, xb, -xb, yt, -yt, yb, -yb, dy}) >= limit) return false;
    if (dy > 0 && dx / dy * step_y_big + step_y_big >= limit) return false;
  }
  return true;
}

}  // namespace

canvas_status_t _canvas_polygon_rasterize_a8(const canvas_polygon_t *polygon, int fill_rule,
                                             const canvas_rectangle_int_t &rect, uint8_t *data, int stride) {
  if (rect.width == 0 || rect.height == 0 || polygon->num_edges == 0) return CANVAS_STATUS_SUCCESS;
  if (polygon->num_edges > (1 << 24) || rect.width > (1u << 24) || rect.height > (1u << 24))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return fits_32_bits(polygon, rect) ? rasterize<int32_t>(polygon, fill_rule, rect, data, stride)
                                     : rasterize<int64_t>(polygon, fill_rule, rect, data, stride);
}
