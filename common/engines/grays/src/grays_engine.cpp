// The anti-aliased rasteriser: exact area coverage by cells. Each line segment adds, to every pixel cell it
// crosses, its height within the cell (cover) and twice the area between it and the cell's left edge
// (area); sweeping a row's cells from left to right then gives each pixel's covered area. Cells live in
// the caller's pool: when a band of rows does not fit it is halved (down to one row, then the row is cut
// in columns), so any pool of 4 KiB or more renders any outline, and renders it the same: a region only picks
// which rows and cells of the one walk of the outline it keeps. Geometry is clipped to the whole render in
// 26.6 with wide arithmetic before cells are touched, so coordinates anywhere in the 32-bit range cannot
// overflow the cell arithmetic.
#include <cstring>
#include <initializer_list>

#include "dense_cells.h"
#include "grays.h"
#include "outline_basics.h"
#include "suite/cpu.h"
#if SUITE_X86_SIMD
#include "x86/dense_cells_avx2.h"
#endif

namespace gy_grays {
namespace {

constexpr int kPixelBits = 8;  // cells work in 1/256 pixel
constexpr int32_t kOne = 1 << kPixelBits;
constexpr int kMaxSpans = 32;
constexpr int64_t kFlatness = 16;  // |p0 - 2p1 + p2| in 26.6 below which a curve piece is a line (1/16 pixel)
constexpr int kMaxSubdivision = 32;  // curve pieces on the subdivision stack
constexpr int32_t kClipLimit = 1 << 22;  // clip boxes are kept within this many pixels of the origin

constexpr int64_t kMaxDenseCells = 1 << 15;  // beyond this clearing the grid costs more than it saves

struct Cell {
  int32_t x;
  int32_t cover;
  int32_t area;
  int32_t next;  // index of the next cell of the row, -1 at the end
};

// Additions wrap rather than overflow: hostile outlines may pile up more area in one cell than 32 bits hold.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

struct Region {
  int32_t x0, x1, y0, y1;  // pixels, exclusive ends
};

// Where a walk's contributions go: the list of cells, the dense grid, or the dense grid of a region holding the
// whole outline inside the clip (a glyph's own bitmap), where nothing needs testing against the region.
enum class Cells { kList, kDense, kWhole };

struct WholeGrid {
  DenseCell *cells;  // column 0 of row 0
  int32_t width;
  int32_t left, bottom;  // the region's corner, 1/256 pixel
  int64_t travel;  // the segments' y travel so far, 1/256 pixel
};

struct Worker {
  // the region being rendered (one band, or part of a row) and the clip of the whole render
  Region r;
  int64_t clip_left, clip_right, clip_bottom, clip_top;  // 1/256 pixel
  // cells
  Cell *cells;
  int32_t max_cells, num_cells;
  int32_t *rows;  // first cell of each row of the region
  DenseCell *grid;  // the dense cells, row by row from column x0 - 1 to a spare one right of x1 - 1, or null
  int32_t grid_width;
  WholeGrid whole;  // the grid from column x0 of row y0, when the region holds the outline inside the clip
  bool overflow;
  GY_BBox cbox;  // the outline's control box, 26.6
  bool holds_outline;  // the region holds the whole control box
  bool inside_clip;  // the control box lies inside the clip
  int32_t cur_ex, cur_ey, cur_cover, cur_area;
  bool cur_used;
  // pen, 26.6, and what every point of the outline is moved by
  int64_t px, py;
  uint32_t offset_x, offset_y;
  // output
  bool even_odd;
  uint8_t *origin;  // bitmap row 0 (y = 0), or null in direct mode
  bool clear_target;  // the bitmap holds only zeros
  int32_t pitch;
  GY_SpanFunc span_func;
  void *user;
  GY_Span spans[kMaxSpans];
  int num_spans;
  int span_y;
};

void record_cell(Worker &w) {
  if (!w.cur_used || (w.cur_cover == 0 && w.cur_area == 0)) return;
  int32_t ey = w.cur_ey, ex = w.cur_ex;
  if (ey < w.r.y0 || ey >= w.r.y1 || ex >= w.r.x1) return;
  if (ex < w.r.x0) ex = w.r.x0 - 1;  // only its cover matters to the region
  int32_t *link = &w.rows[ey - w.r.y0];
  while (*link >= 0 && w.cells[*link].x < ex) link = &w.cells[*link].next;
  if (*link >= 0 && w.cells[*link].x == ex) {
    Cell &c = w.cells[*link];
    c.cover = wrap_add(c.cover, w.cur_cover);
    c.area = wrap_add(c.area, w.cur_area);
    return;
  }
  if (w.num_cells >= w.max_cells) {
    w.overflow = true;
    return;
  }
  Cell &c = w.cells[w.num_cells];
  c.x = ex;
  c.cover = w.cur_cover;
  c.area = w.cur_area;
  c.next = *link;
  *link = w.num_cells++;
}

inline void add_to_cell(Worker &w, int32_t ex, int32_t ey, int32_t cover, int32_t area) {
  if (!w.cur_used || ex != w.cur_ex || ey != w.cur_ey) {
    record_cell(w);
    w.cur_ex = ex;
    w.cur_ey = ey;
    w.cur_cover = 0;
    w.cur_area = 0;
    w.cur_used = true;
  }
  w.cur_cover = wrap_add(w.cur_cover, cover);
  w.cur_area = wrap_add(w.cur_area, area);
}

inline int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// floor((n0 + k * step) / d) for k = 0, 1, 2, ... (d > 0): one division to start, then additions, giving
// exactly what a division at every step would. Both divisions wait for their first use: most pieces end
// before the first edge or just after it.
class FloorSteps {
 public:
  FloorSteps(int64_t n0, int64_t step, int64_t divisor) : n0_(n0), step_(step), d_(divisor) {}
  void next() { ++pending_; }
  int64_t value() {
    if (!started_) {
      value_ = floor_div(n0_, d_);
      rest_ = n0_ - value_ * d_;
      started_ = true;
    }
    for (; pending_ > 0; --pending_) {
      if (!stepping_) {
        step_value_ = floor_div(step_, d_);
        step_rest_ = step_ - step_value_ * d_;
        stepping_ = true;
      }
      value_ += step_value_;
      rest_ += step_rest_;
      if (rest_ >= d_) {
        rest_ -= d_;
        ++value_;
      }
    }
    return value_;
  }

 private:
  int64_t n0_, step_, d_;
  int64_t value_ = 0, rest_ = 0, step_value_ = 0, step_rest_ = 0;
  int pending_ = 0;
  bool started_ = false, stepping_ = false;
};

// One row ey, from (x1, fy1) to (x2, fy2), x in 1/256 pixel, fy in 0..256 within the row. Every crossing of a
// cell edge is floor(fy1 + dy * (edge - x1) / dx) from the piece's own ends, so skipping the cells outside
// the region (left of it only their cover counts, right of it nothing) leaves the cells inside exactly as a
// wider region would have them.
template <Cells kCells> __attribute__((always_inline)) inline void render_scanline(Worker &w, int32_t ey, int32_t x1,
                                                                                   int32_t fy1, int32_t x2,
                                                                                   int32_t fy2) {
  if (fy1 == fy2) return;
  const Region r = w.r;  // held in locals: the cell stores could alias the worker's fields
  if (ey < r.y0 || ey >= r.y1) return;
  // dense: the region's cells are the dense grid, this row's from column x0 - 1
  DenseCell *const row = kCells != Cells::kList ? w.grid + (ey - r.y0) * w.grid_width : nullptr;
  auto add = [&](int32_t ex, int32_t cover, int32_t area) {
    if constexpr (kCells != Cells::kList) {
      if (ex >= r.x1) return;
      if (ex < r.x0) ex = r.x0 - 1;
      DenseCell &c = row[ex - r.x0 + 1];
      c.cover = wrap_add(c.cover, cover);
      c.area = wrap_add(c.area, area);
    } else {
      add_to_cell(w, ex, ey, cover, area);
    }
  };
  int32_t ex1 = x1 >> kPixelBits, ex2 = x2 >> kPixelBits;
  int32_t fx1 = x1 & (kOne - 1), fx2 = x2 & (kOne - 1);
  if (ex1 == ex2) {
    int32_t dy = fy2 - fy1;
    add(ex1, dy, (fx1 + fx2) * dy);
    return;
  }
  const int64_t dx = int64_t(x2) - x1, dy = fy2 - fy1;
  const int32_t left = r.x0 - 1;  // the cell that gathers the cover of everything left of the region
  if (dx > 0) {
    // cells ex1 .. ex2 from left to right; the crossing of each cell's right edge
    if (ex1 >= r.x1) return;
    int32_t y = fy1, fx = fx1, ex = ex1;
    if (ex1 < left) {
      if (ex2 <= left) {
        add(left, static_cast<int32_t>(dy), 0);
        return;
      }
      ex = r.x0 - 1;
    }
    FloorSteps cross(dy * ((int64_t(ex + 1) << kPixelBits) - x1), dy * kOne, dx);
    if (ex != ex1) {
      y = static_cast<int32_t>(fy1 + cross.value());
      add(left, y - fy1, 0);
      cross.next();
      ex = r.x0;
      fx = 0;
    }
    for (; ex < ex2; ++ex, cross.next()) {
      if (ex >= r.x1) return;
      int32_t yb = static_cast<int32_t>(fy1 + cross.value());
      add(ex, yb - y, (fx + kOne) * (yb - y));
      y = yb;
      fx = 0;
    }
    add(ex2, fy2 - y, fx2 * (fy2 - y));
  } else {
    // right to left; the crossing of each cell's left edge
    if (ex2 >= r.x1) return;
    int32_t y = fy1, fx = fx1, ex = ex1;
    if (ex1 >= r.x1) {
      ex = r.x1;
      fx = kOne;
    }
    // floor(dy * (edge - x1) / dx) with dx < 0, as floor(dy * (x1 - edge) / -dx)
    FloorSteps cross(dy * (int64_t(x1) - (int64_t(ex) << kPixelBits)), dy * kOne, -dx);
    if (ex != ex1) {
      y = static_cast<int32_t>(fy1 + cross.value());
      cross.next();
      --ex;
    }
    for (; ex > ex2; --ex, cross.next()) {
      if (ex <= left) {
        add(left, fy2 - y, 0);
        return;
      }
      int32_t yb = static_cast<int32_t>(fy1 + cross.value());
      add(ex, yb - y, fx * (yb - y));
      y = yb;
      fx = kOne;
    }
    add(ex2, fy2 - y, (fx2 + kOne) * (fy2 - y));
  }
}

// A segment already inside the render's clip, in 1/256 pixel. Only the rows of the region are walked; each
// row boundary's x is floor(x1 + dx * (boundary - y1) / dy) from the segment's own ends, so a band sees
// exactly the cells a taller one would.
template <Cells kCells> void render_line(Worker &w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  if (dy == 0) return;
  if constexpr (kCells != Cells::kList) {
    if (dx == 0) {
      // A vertical line (a stem) stays in one column: each row takes its share of the height, as the row
      // walk would give it.
      const Region r = w.r;
      int32_t ex = x1 >> kPixelBits;
      if (ex >= r.x1) return;
      if (ex < r.x0) ex = r.x0 - 1;
      const int32_t twice_fx = 2 * (x1 & (kOne - 1)), sign = dy > 0 ? 1 : -1;
      const int32_t lo = dy > 0 ? y1 : y2, hi = dy > 0 ? y2 : y1;
      const int32_t first = (lo >> kPixelBits) > r.y0 ? lo >> kPixelBits : r.y0;
      const int32_t last = ((hi - 1) >> kPixelBits) < r.y1 - 1 ? (hi - 1) >> kPixelBits : r.y1 - 1;
      DenseCell *cell = w.grid + (ex - r.x0 + 1);
      for (int32_t row = first; row <= last; ++row) {
        const int32_t from = lo > (row << kPixelBits) ? lo : row << kPixelBits;
        const int32_t to = hi < ((row + 1) << kPixelBits) ? hi : (row + 1) << kPixelBits;
        const int32_t cover = sign * (to - from);
        DenseCell &c = cell[(row - r.y0) * w.grid_width];
        c.cover = wrap_add(c.cover, cover);
        c.area = wrap_add(c.area, twice_fx * cover);
      }
      return;
    }
  }
  const int64_t bottom = int64_t(w.r.y0) << kPixelBits, top = int64_t(w.r.y1) << kPixelBits;
  if (dy > 0) {
    if (y2 <= bottom || y1 >= top) return;
    int32_t row = y1 >> kPixelBits;
    int32_t x = x1, fy = y1 - (row << kPixelBits);
    if (row < w.r.y0) {
      row = w.r.y0 - 1;  // the first boundary crossed is the region's bottom
      fy = 0;
    }
    FloorSteps cross(dx * ((int64_t(row + 1) << kPixelBits) - y1), dx * kOne, dy);
    if (row < w.r.y0) {
      x = static_cast<int32_t>(x1 + cross.value());
      cross.next();
      ++row;
    }
    for (; row < w.r.y1; ++row, cross.next()) {
      int64_t boundary = int64_t(row + 1) << kPixelBits;
      if (y2 <= boundary) {
        render_scanline<kCells>(w, row, x, fy, x2, y2 - (row << kPixelBits));
        return;
      }
      int32_t xb = static_cast<int32_t>(x1 + cross.value());
      render_scanline<kCells>(w, row, x, fy, xb, kOne);
      x = xb;
      fy = 0;
    }
    return;
  }
  if (y1 <= bottom || y2 >= top) return;
  int32_t row = (y1 - 1) >> kPixelBits;
  int32_t x = x1, fy = y1 - (row << kPixelBits);
  if (row >= w.r.y1) {
    row = w.r.y1;  // the first boundary crossed is the region's top
    fy = kOne;
  }
  // floor(dx * (boundary - y1) / dy) with dy < 0, as floor(dx * (y1 - boundary) / -dy)
  FloorSteps cross(dx * (int64_t(y1) - (int64_t(row) << kPixelBits)), dx * kOne, -dy);
  if (row >= w.r.y1) {
    x = static_cast<int32_t>(x1 + cross.value());
    cross.next();
    --row;
  }
  for (; row >= w.r.y0; --row, cross.next()) {
    int64_t boundary = int64_t(row) << kPixelBits;
    if (y2 >= boundary) {
      render_scanline<kCells>(w, row, x, fy, x2, y2 - (row << kPixelBits));
      return;
    }
    int32_t xb = static_cast<int32_t>(x1 + cross.value());
    render_scanline<kCells>(w, row, x, fy, xb, 0);
    x = xb;
    fy = kOne;
  }
}

template <class Int> inline Int floor_div_positive(Int a, Int b) {
  // b > 0
  Int q = a / b;
  return a - q * b < 0 ? q - 1 : q;
}

__attribute__((always_inline)) inline void whole_add(DenseCell &c, int32_t cover, int32_t area) {
  c.cover = wrap_add(c.cover, cover);
  c.area = wrap_add(c.area, area);
}

// The row walk and cell walk of render_line and render_scanline for a region that holds the outline whole
// inside the clip: the same crossings from the same ends, with no test against the region (a cell on the
// region's right edge lands in the grid's spare column, which is never swept). Every crossing after the first
// follows from the previous one by additions, as FloorSteps gives them.

// One row's piece, x in 1/256 pixel from the region's left edge, fy in 0..256. With |dy| at most 256 every
// product and crossing fits 32 bits, whose division is the quicker.
__attribute__((always_inline)) inline void whole_row(DenseCell *row, int32_t x1, int32_t fy1, int32_t x2, int32_t fy2) {
  if (fy1 == fy2) return;
  const int32_t ex1 = x1 >> kPixelBits, ex2 = x2 >> kPixelBits;
  const int32_t fx1 = x1 & (kOne - 1), fx2 = x2 & (kOne - 1);
  const int32_t dy = fy2 - fy1;
  if (ex1 == ex2) {
    whole_add(row[ex1], dy, (fx1 + fx2) * dy);
    return;
  }
  const int32_t dx = x2 - x1;
  if (dx > 0) {
    // the crossing of each cell's right edge
    int32_t n = dy * (kOne - fx1);
    int32_t q = floor_div_positive(n, dx), rest = n - q * dx;
    int32_t y = fy1 + q;
    whole_add(row[ex1], y - fy1, (fx1 + kOne) * (y - fy1));
    if (ex1 + 1 < ex2) {
      const int32_t step = dy * kOne, step_q = floor_div_positive(step, dx), step_rest = step - step_q * dx;
      for (int32_t ex = ex1 + 1; ex < ex2; ++ex) {
        q += step_q;
        rest += step_rest;
        if (rest >= dx) {
          rest -= dx;
          ++q;
        }
        const int32_t yb = fy1 + q;
        whole_add(row[ex], yb - y, kOne * (yb - y));
        y = yb;
      }
    }
    whole_add(row[ex2], fy2 - y, fx2 * (fy2 - y));
  } else {
    // the crossing of each cell's left edge
    const int32_t d = -dx;
    int32_t n = dy * fx1;
    int32_t q = floor_div_positive(n, d), rest = n - q * d;
    int32_t y = fy1 + q;
    whole_add(row[ex1], y - fy1, fx1 * (y - fy1));
    if (ex1 - 1 > ex2) {
      const int32_t step = dy * kOne, step_q = floor_div_positive(step, d), step_rest = step - step_q * d;
      for (int32_t ex = ex1 - 1; ex > ex2; --ex) {
        q += step_q;
        rest += step_rest;
        if (rest >= d) {
          rest -= d;
          ++q;
        }
        const int32_t yb = fy1 + q;
        whole_add(row[ex], yb - y, kOne * (yb - y));
        y = yb;
      }
    }
    whole_add(row[ex2], fy2 - y, (fx2 + kOne) * (fy2 - y));
  }
}

// A segment in 1/256 pixel from the region's bottom left corner, not level; its y travel is summed for the
// sweep.
void whole_line(WholeGrid &g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  g.travel += dy > 0 ? dy : -dy;
  if (dx == 0) {
    // a stem: each row takes its share of the height in one column
    DenseCell *cell = g.cells + (x1 >> kPixelBits);
    const int32_t twice_fx = 2 * (x1 & (kOne - 1)), sign = dy > 0 ? 1 : -1;
    const int32_t lo = dy > 0 ? y1 : y2, hi = dy > 0 ? y2 : y1;
    const int32_t first = lo >> kPixelBits, last = (hi - 1) >> kPixelBits;
    cell += ptrdiff_t(first) * g.width;
    if (first == last) {
      const int32_t cover = sign * (hi - lo);
      whole_add(*cell, cover, twice_fx * cover);
      return;
    }
    // a part row at each end, whole rows between
    int32_t cover = sign * (((first + 1) << kPixelBits) - lo);
    whole_add(*cell, cover, twice_fx * cover);
    const int32_t whole_cover = sign * kOne, whole_area = twice_fx * whole_cover;
    for (int32_t row = first + 1; row < last; ++row) {
      cell += g.width;
      whole_add(*cell, whole_cover, whole_area);
    }
    cell += g.width;
    cover = sign * (hi - (last << kPixelBits));
    whole_add(*cell, cover, twice_fx * cover);
    return;
  }
  if (dy > 0) {
    int32_t row = y1 >> kPixelBits;
    const int32_t fy = y1 & (kOne - 1);
    if (y2 <= (row + 1) << kPixelBits) {
      whole_row(g.cells + row * g.width, x1, fy, x2, y2 - (row << kPixelBits));
      return;
    }
    // the x of each row's top edge
    int64_t n = dx * (kOne - fy);
    int64_t q = floor_div_positive(n, dy), rest = n - q * dy;
    int32_t x = static_cast<int32_t>(x1 + q);
    whole_row(g.cells + row * g.width, x1, fy, x, kOne);
    ++row;
    if (y2 > (row + 1) << kPixelBits) {
      const int64_t step = dx * kOne, step_q = floor_div_positive(step, dy), step_rest = step - step_q * dy;
      do {
        q += step_q;
        rest += step_rest;
        if (rest >= dy) {
          rest -= dy;
          ++q;
        }
        const int32_t xb = static_cast<int32_t>(x1 + q);
        whole_row(g.cells + row * g.width, x, 0, xb, kOne);
        x = xb;
        ++row;
      } while (y2 > (row + 1) << kPixelBits);
    }
    whole_row(g.cells + row * g.width, x, 0, x2, y2 - (row << kPixelBits));
    return;
  }
  // downwards: the x of each row's bottom edge
  int32_t row = (y1 - 1) >> kPixelBits;
  const int32_t fy = y1 - (row << kPixelBits);
  if (y2 >= row << kPixelBits) {
    whole_row(g.cells + row * g.width, x1, fy, x2, y2 - (row << kPixelBits));
    return;
  }
  const int64_t d = -dy;
  int64_t n = dx * fy;
  int64_t q = floor_div_positive(n, d), rest = n - q * d;
  int32_t x = static_cast<int32_t>(x1 + q);
  whole_row(g.cells + row * g.width, x1, fy, x, 0);
  --row;
  if (y2 < row << kPixelBits) {
    const int64_t step = dx * kOne, step_q = floor_div_positive(step, d), step_rest = step - step_q * d;
    do {
      q += step_q;
      rest += step_rest;
      if (rest >= d) {
        rest -= d;
        ++q;
      }
      const int32_t xb = static_cast<int32_t>(x1 + q);
      whole_row(g.cells + row * g.width, x, kOne, xb, 0);
      x = xb;
      --row;
    } while (y2 < row << kPixelBits);
  }
  whole_row(g.cells + row * g.width, x, kOne, x2, y2 - (row << kPixelBits));
}

inline int64_t cross_at(int64_t a0, int64_t b0, int64_t a1, int64_t b1, int64_t at) {
  // b on the segment (a0, b0)-(a1, b1) where a = at; a0 != a1
  return b0 + static_cast<int64_t>(static_cast<__int128>(b1 - b0) * (at - a0) / (a1 - a0));
}

template <Cells kCells> void clipped_x_piece(Worker &w, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  // x outside [clip_left, clip_right] collapses onto the edge: left of the region only cover counts, right of
  // it nothing does.
  auto clamp = [&](int64_t x) { return x < w.clip_left ? w.clip_left : x > w.clip_right ? w.clip_right : x; };
  render_line<kCells>(w, static_cast<int32_t>(clamp(x1)), static_cast<int32_t>(y1), static_cast<int32_t>(clamp(x2)),
                      static_cast<int32_t>(y2));
}

// A segment in 26.6, cut to the render's clip in 1/256 pixel, so a cut moves the segment by less than a
// cell's own resolution.
template <Cells kCells> void clipped_line(Worker &w, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  x1 *= 4;
  y1 *= 4;
  x2 *= 4;
  y2 *= 4;
  if ((y1 <= w.clip_bottom && y2 <= w.clip_bottom) || (y1 >= w.clip_top && y2 >= w.clip_top)) return;
  if (x1 >= w.clip_right && x2 >= w.clip_right) return;
  // a glyph's own render clips nothing
  if (x1 >= w.clip_left && x2 >= w.clip_left && x1 <= w.clip_right && x2 <= w.clip_right && y1 >= w.clip_bottom &&
      y2 >= w.clip_bottom && y1 <= w.clip_top && y2 <= w.clip_top) {
    render_line<kCells>(w, static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2),
                        static_cast<int32_t>(y2));
    return;
  }
  // y into [bottom, top]
  const int64_t ox1 = x1, oy1 = y1, ox2 = x2, oy2 = y2;
  auto cut = [&](int64_t at) {
    return oy1 < oy2 ? cross_at(oy1, ox1, oy2, ox2, at) : cross_at(oy2, ox2, oy1, ox1, at);
  };
  if (oy1 < w.clip_bottom) {
    x1 = cut(w.clip_bottom);
    y1 = w.clip_bottom;
  } else if (oy1 > w.clip_top) {
    x1 = cut(w.clip_top);
    y1 = w.clip_top;
  }
  if (oy2 < w.clip_bottom) {
    x2 = cut(w.clip_bottom);
    y2 = w.clip_bottom;
  } else if (oy2 > w.clip_top) {
    x2 = cut(w.clip_top);
    y2 = w.clip_top;
  }
  // split where x crosses the left and right clip edges, so each piece lies on one side of each
  int64_t cuts[2];
  int n = 0;
  for (int64_t edge : {w.clip_left, w.clip_right})
    if ((x1 < edge) != (x2 < edge) && x1 != edge && x2 != edge) cuts[n++] = edge;
  if (n == 2 && ((x2 > x1) != (cuts[1] > cuts[0]))) {
    int64_t t = cuts[0];
    cuts[0] = cuts[1];
    cuts[1] = t;
  }
  int64_t ax = x1, ay = y1;
  for (int i = 0; i < n; ++i) {
    int64_t by = cross_at(x1, y1, x2, y2, cuts[i]);
    clipped_x_piece<kCells>(w, ax, ay, cuts[i], by);
    ax = cuts[i];
    ay = by;
  }
  clipped_x_piece<kCells>(w, ax, ay, x2, y2);
}

template <Cells kCells> inline void line_to(Worker &w, int64_t x, int64_t y) {
  // Every segment, curve pieces included, lies within the control box: inside the clip nothing is cut.
  if constexpr (kCells == Cells::kWhole) {
    WholeGrid &g = w.whole;
    const int32_t y1 = static_cast<int32_t>(w.py * 4) - g.bottom, y2 = static_cast<int32_t>(y * 4) - g.bottom;
    // a level segment adds nothing, and is common enough to skip before the call
    if (y1 != y2) whole_line(g, static_cast<int32_t>(w.px * 4) - g.left, y1, static_cast<int32_t>(x * 4) - g.left, y2);
  } else if (w.overflow) {
    // the region is given up; only the pen moves
  } else if (w.inside_clip) {
    render_line<kCells>(w, static_cast<int32_t>(w.px * 4), static_cast<int32_t>(w.py * 4), static_cast<int32_t>(x * 4),
                        static_cast<int32_t>(y * 4));
  } else {
    clipped_line<kCells>(w, w.px, w.py, x, y);
  }
  w.px = x;
  w.py = y;
}

struct P {
  int64_t x, y;
};

// A sum halved toward zero, as the outline walk and curve splitting halve; in a whole region at or right of and
// above the origin every coordinate is at least 0, where that is a shift.
template <Cells kCells> inline int64_t half(int64_t sum) {
  if constexpr (kCells == Cells::kWhole) return static_cast<int64_t>(static_cast<uint64_t>(sum) >> 1);
  return sum / 2;
}

// |v| <= kFlatness, as one comparison
inline bool flat_enough(int64_t v) { return static_cast<uint64_t>(v + kFlatness) <= 2 * kFlatness; }

// Where a curve piece's control box lies: 0 inside or across the region, 1 it only moves the pen.
inline bool piece_outside(const Worker &w, const P *p, int n) {
  // A region holding the whole outline can only have a piece on its very edge, whose chord and halves add
  // nothing there or the same cover: it is split as though it were inside.
  if (w.holds_outline) return false;
  int64_t min_x = p[0].x, max_x = p[0].x, min_y = p[0].y, max_y = p[0].y;
  for (int i = 1; i < n; ++i) {
    min_x = p[i].x < min_x ? p[i].x : min_x;
    max_x = p[i].x > max_x ? p[i].x : max_x;
    min_y = p[i].y < min_y ? p[i].y : min_y;
    max_y = p[i].y > max_y ? p[i].y : max_y;
  }
  // Wholly left of the region a curve adds the same cover to each row as its chord.
  return max_y <= int64_t(w.r.y0) * 64 || min_y >= int64_t(w.r.y1) * 64 || min_x >= int64_t(w.r.x1) * 64 ||
         max_x <= int64_t(w.r.x0) * 64;
}

template <Cells kCells> void split_conic(Worker &w, int64_t cx, int64_t cy, int64_t x, int64_t y) {
  P stack[kMaxSubdivision * 2 + 3];
  P *arc = stack;
  arc[0] = {x, y};
  arc[1] = {cx, cy};
  arc[2] = {w.px, w.py};
  int depth = 0;
  int depths[kMaxSubdivision + 1];
  depths[0] = 0;
  int top = 0;
  for (;;) {
    bool flat = flat_enough(arc[2].x - 2 * arc[1].x + arc[0].x) && flat_enough(arc[2].y - 2 * arc[1].y + arc[0].y);
    depth = depths[top];
    if (flat || depth >= kMaxSubdivision || piece_outside(w, arc, 3)) {
      line_to<kCells>(w, arc[0].x, arc[0].y);
      if (top == 0) return;
      --top;
      arc -= 2;
      continue;
    }
    // split: arc[0..2] becomes arc[0..4], the half near the pen on top
    arc[4] = arc[2];
    int64_t ax = arc[1].x, ay = arc[1].y;
    arc[3] = {half<kCells>(arc[4].x + ax), half<kCells>(arc[4].y + ay)};
    arc[1] = {half<kCells>(arc[0].x + ax), half<kCells>(arc[0].y + ay)};
    arc[2] = {half<kCells>(arc[1].x + arc[3].x), half<kCells>(arc[1].y + arc[3].y)};
    depths[top] = depth + 1;
    depths[top + 1] = depth + 1;
    ++top;
    arc += 2;
  }
}

// Many conics are flat as they stand: those go straight to the line walk, without the split's set-up.
template <Cells kCells> inline void conic_to(Worker &w, int64_t cx, int64_t cy, int64_t x, int64_t y) {
  if (flat_enough(w.px - 2 * cx + x) && flat_enough(w.py - 2 * cy + y)) line_to<kCells>(w, x, y);
  else split_conic<kCells>(w, cx, cy, x, y);
}

template <Cells kCells>
void cubic_to(Worker &w, int64_t c1x, int64_t c1y, int64_t c2x, int64_t c2y, int64_t x, int64_t y) {
  P stack[kMaxSubdivision * 3 + 4];
  P *arc = stack;
  arc[0] = {x, y};
  arc[1] = {c2x, c2y};
  arc[2] = {c1x, c1y};
  arc[3] = {w.px, w.py};
  int depths[kMaxSubdivision + 1];
  depths[0] = 0;
  int top = 0;
  for (;;) {
    int depth = depths[top];
    bool flat = flat_enough(arc[3].x - 2 * arc[2].x + arc[1].x) && flat_enough(arc[3].y - 2 * arc[2].y + arc[1].y) &&
                flat_enough(arc[2].x - 2 * arc[1].x + arc[0].x) && flat_enough(arc[2].y - 2 * arc[1].y + arc[0].y);
    if (flat || depth >= kMaxSubdivision || piece_outside(w, arc, 4)) {
      line_to<kCells>(w, arc[0].x, arc[0].y);
      if (top == 0) return;
      --top;
      arc -= 3;
      continue;
    }
    arc[6] = arc[3];
    int64_t c = arc[1].x, d = arc[2].x;
    arc[1].x = half<kCells>(arc[0].x + c);
    arc[5].x = half<kCells>(arc[3].x + d);
    c = half<kCells>(c + d);
    arc[2].x = half<kCells>(arc[1].x + c);
    arc[4].x = half<kCells>(arc[5].x + c);
    arc[3].x = half<kCells>(arc[2].x + arc[4].x);
    c = arc[1].y;
    d = arc[2].y;
    int64_t y0 = arc[0].y, y3 = arc[6].y;
    arc[1].y = half<kCells>(y0 + c);
    arc[5].y = half<kCells>(y3 + d);
    c = half<kCells>(c + d);
    arc[2].y = half<kCells>(arc[1].y + c);
    arc[4].y = half<kCells>(arc[5].y + c);
    arc[3].y = half<kCells>(arc[2].y + arc[4].y);
    depths[top] = depth + 1;
    depths[top + 1] = depth + 1;
    ++top;
    arc += 3;
  }
}

// The outline's contours as GY_Outline_Decompose walks them, stopping at the same malformed tags, with no
// call per piece; each point is moved by the render's offset as it is read, so the caller's outline is
// never moved. The walk ends early once the region has overflowed.
template <Cells kCells> void walk_outline(Worker &w, const GY_Outline *outline) {
  const GY_Vector *pts = outline->points;
  const uint8_t *tags = outline->tags;
  const uint32_t dx = w.offset_x, dy = w.offset_y;
  auto at = [&](int i) {
    return P{static_cast<int32_t>(static_cast<uint32_t>(pts[i].x) + dx),
             static_cast<int32_t>(static_cast<uint32_t>(pts[i].y) + dy)};
  };
  auto midpoint = [](const P &a, const P &b) { return P{half<kCells>(a.x + b.x), half<kCells>(a.y + b.y)}; };
  int first = 0;
  for (int c = 0; c < outline->n_contours && !w.overflow; ++c) {
    const int last = outline->contours[c];
    P start = at(first);
    int tag = GY_CURVE_TAG(tags[first]);
    if (tag == GY_CURVE_TAG_CUBIC) return;
    int point = first, limit = last;
    if (tag == GY_CURVE_TAG_CONIC) {
      // start on the last point when it is on the curve, else midway between first and last
      if (GY_CURVE_TAG(tags[last]) == GY_CURVE_TAG_ON) {
        start = at(last);
        --limit;
      } else {
        start = midpoint(start, at(last));
      }
      --point;  // the first point is handled as a control point below
    }
    w.px = start.x;
    w.py = start.y;
    bool closed = false;
    while (point < limit && !closed) {
      ++point;
      tag = GY_CURVE_TAG(tags[point]);
      if (tag == GY_CURVE_TAG_ON) {
        const P v = at(point);
        line_to<kCells>(w, v.x, v.y);
        continue;
      }
      if (tag == GY_CURVE_TAG_CONIC) {
        P control = at(point);
        for (;;) {
          if (point >= limit) {
            conic_to<kCells>(w, control.x, control.y, start.x, start.y);
            closed = true;
            break;
          }
          ++point;
          const P v = at(point);
          tag = GY_CURVE_TAG(tags[point]);
          if (tag == GY_CURVE_TAG_ON) {
            conic_to<kCells>(w, control.x, control.y, v.x, v.y);
            break;
          }
          if (tag != GY_CURVE_TAG_CONIC) return;
          const P middle = midpoint(control, v);
          conic_to<kCells>(w, control.x, control.y, middle.x, middle.y);
          control = v;
        }
        continue;
      }
      // cubic: two control points and an end point
      if (point + 1 > limit || GY_CURVE_TAG(tags[point + 1]) != GY_CURVE_TAG_CUBIC) return;
      const P c1 = at(point), c2 = at(point + 1);
      point += 2;
      const P end = point <= limit ? at(point) : start;
      cubic_to<kCells>(w, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
      closed = point > limit;
    }
    if (!closed) line_to<kCells>(w, start.x, start.y);
    first = last + 1;
  }
}

inline int coverage_of(const Worker &w, int64_t value) {
  int64_t a = value < 0 ? -value : value;
  a >>= kPixelBits * 2 + 1 - 8;
  if (w.even_odd) {
    a &= 511;
    if (a > 256) a = 512 - a;
  }
  return a >= 256 ? 255 : static_cast<int>(a);
}

void flush_spans(Worker &w) {
  if (w.num_spans) w.span_func(w.span_y, w.num_spans, w.spans, w.user);
  w.num_spans = 0;
}

void emit(Worker &w, int y, int32_t x, int32_t len, int coverage) {
  if (coverage == 0 || len <= 0) return;
  if (w.origin) {
    uint8_t *row = w.origin - static_cast<long>(y) * w.pitch + x;
    if (len == 1) *row = static_cast<uint8_t>(coverage);
    else std::memset(row, coverage, static_cast<size_t>(len));
    return;
  }
  if (w.num_spans && w.span_y == y) {
    GY_Span &last = w.spans[w.num_spans - 1];
    if (last.coverage == coverage && last.x + last.len == x && last.len + len <= 0xFFFF) {
      last.len = static_cast<uint16_t>(last.len + len);
      return;
    }
  }
  if (w.num_spans == kMaxSpans || (w.num_spans && w.span_y != y)) flush_spans(w);
  w.span_y = y;
  w.spans[w.num_spans++] = GY_Span{static_cast<int16_t>(x), static_cast<uint16_t>(len), static_cast<uint8_t>(coverage)};
}

void sweep_dense(Worker &w) {
  // the region's bounds held in locals: the bitmap writes could alias the worker's own fields
  const int32_t x0 = w.r.x0, x1 = w.r.x1, y0 = w.r.y0, y1 = w.r.y1, width = w.grid_width;
  for (int32_t y = y0; y < y1; ++y) {
    const DenseCell *row = w.grid + (y - y0) * width + 1;  // row[x - x0] is column x
    int64_t cover = row[-1].cover;
    int32_t x = x0;
    for (int32_t cx = x0; cx < x1; ++cx) {
      const DenseCell &c = row[cx - x0];
      uint64_t both;  // cover and area tested at once: most cells of a row are empty
      std::memcpy(&both, &c, sizeof both);
      if (both == 0) continue;
      if (cx > x && cover) emit(w, y, x, cx - x, coverage_of(w, cover * (2 * kOne)));
      int64_t value = (cover + c.cover) * (2 * kOne) - c.area;
      emit(w, y, cx, 1, coverage_of(w, value));
      x = cx + 1;
      cover += c.cover;
    }
    if (cover && x < x1) emit(w, y, x, x1 - x, coverage_of(w, cover * (2 * kOne)));
    if (!w.origin && w.num_spans) flush_spans(w);
  }
}

// The sweeps of a bitmap's grid, chosen once: the exact one, and one for grids within kNarrowTravel onto a
// clear bitmap.
struct GridSweeps {
  SweepRow exact_row;
  SweepGrid narrow;
};

GridSweeps choose_sweeps() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::avx2)) return GridSweeps{sweep_row_avx2, sweep_grid_narrow_avx2};
#endif
  return GridSweeps{sweep_row_portable, sweep_grid_portable};
}

const GridSweeps sweeps = choose_sweeps();

// A bitmap render sweeps every pixel of the grid, a row at a time.
void sweep_dense_bitmap(const Worker &w, bool narrow) {
  uint8_t *const bottom = w.origin - static_cast<long>(w.r.y0) * w.pitch + w.r.x0;
  if (narrow) {
    sweeps.narrow(w.grid, w.grid_width, w.r.x1 - w.r.x0, w.r.y1 - w.r.y0, w.even_odd, bottom, -long(w.pitch));
    return;
  }
  for (int32_t y = w.r.y0; y < w.r.y1; ++y)
    sweeps.exact_row(w.grid + (y - w.r.y0) * w.grid_width, w.r.x1 - w.r.x0, w.even_odd,
                     w.origin - static_cast<long>(y) * w.pitch + w.r.x0);
}

void sweep(Worker &w) {
  for (int32_t y = w.r.y0; y < w.r.y1; ++y) {
    int64_t cover = 0;
    int32_t x = w.r.x0;
    for (int32_t i = w.rows[y - w.r.y0]; i >= 0; i = w.cells[i].next) {
      const Cell &c = w.cells[i];
      if (c.x >= x) {
        if (c.x > x && cover) emit(w, y, x, c.x - x, coverage_of(w, cover * (2 * kOne)));
        int64_t value = (cover + c.cover) * (2 * kOne) - c.area;
        emit(w, y, c.x, 1, coverage_of(w, value));
        x = c.x + 1;
      }
      cover += c.cover;
    }
    if (cover && x < w.r.x1) emit(w, y, x, w.r.x1 - x, coverage_of(w, cover * (2 * kOne)));
    if (!w.origin && w.num_spans) flush_spans(w);
  }
}

// Renders one region; false when its cells did not fit.
bool render_region(Worker &w, const GY_Outline *outline, unsigned char *pool, unsigned long pool_size) {
  w.holds_outline = int64_t(w.r.x0) * 64 <= w.cbox.xMin && int64_t(w.r.x1) * 64 >= w.cbox.xMax &&
                    int64_t(w.r.y0) * 64 <= w.cbox.yMin && int64_t(w.r.y1) * 64 >= w.cbox.yMax;
  int32_t height = w.r.y1 - w.r.y0;
  unsigned long heads = static_cast<unsigned long>(height) * sizeof(int32_t);
  heads = (heads + 15) & ~15ul;
  if (heads + sizeof(Cell) * 4 > pool_size) return false;
  // Dense cells when they fit; spans come in calls per region, so a direct render takes them only where
  // the list of cells could not have overflowed either, leaving its regions as they are.
  const int64_t grid_cells = (int64_t(w.r.x1) - w.r.x0 + 2) * height + kNarrowSlack;
  const int64_t room = w.origin ? int64_t(pool_size / sizeof(DenseCell)) : int64_t((pool_size - heads) / sizeof(Cell));
  if (grid_cells <= room && grid_cells <= kMaxDenseCells) {
    w.grid = reinterpret_cast<DenseCell *>(pool);
    w.grid_width = w.r.x1 - w.r.x0 + 2;
    std::memset(static_cast<void *>(w.grid), 0, static_cast<size_t>(grid_cells) * sizeof(DenseCell));
    w.overflow = false;
    bool narrow = false;
    if (w.holds_outline && w.inside_clip && w.r.x0 >= 0 && w.r.y0 >= 0) {
      w.whole = WholeGrid{w.grid + 1, w.grid_width, w.r.x0 * kOne, w.r.y0 * kOne, 0};
      walk_outline<Cells::kWhole>(w, outline);
      narrow = w.clear_target && w.whole.travel < kNarrowTravel;
    } else {
      walk_outline<Cells::kDense>(w, outline);
    }
    if (w.origin) sweep_dense_bitmap(w, narrow);
    else sweep_dense(w);
    w.grid = nullptr;
    return true;
  }
  w.rows = reinterpret_cast<int32_t *>(pool);
  for (int32_t i = 0; i < height; ++i) w.rows[i] = -1;
  w.cells = reinterpret_cast<Cell *>(pool + heads);
  w.max_cells = static_cast<int32_t>((pool_size - heads) / sizeof(Cell));
  w.num_cells = 0;
  w.overflow = false;
  w.cur_used = false;
  walk_outline<Cells::kList>(w, outline);
  if (!w.overflow) record_cell(w);
  if (w.overflow) return false;
  sweep(w);
  return true;
}

}  // namespace

namespace {

// Bitmap output: origin is row 0 (the bottom one), the first in memory when the pitch is negative.
void aim_at_bitmap(Worker &w, const GY_Bitmap *target) {
  w.pitch = target->pitch;
  w.origin = target->pitch > 0 ? target->buffer + static_cast<long>(target->rows - 1) * target->pitch : target->buffer;
}

// The shared part of every render: the worker holds the output, the offset and the fill rule; clip is in
// pixels and cbox is the (moved) outline's control box.
int render_outline(Worker &w, const GY_Outline *outline, GY_BBox clip, const GY_BBox &cbox, void *pool_base,
                   unsigned long pool_size, long band_limit) {
  w.cbox = cbox;
  // Spans carry 16-bit x; rows are kept to a range whose 26.6 form cannot overflow.
  auto clamp = [](GY_Pos v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  clip.xMin = clamp(clip.xMin, -32768, 32767);
  clip.xMax = clamp(clip.xMax, -32768, 32767);
  clip.yMin = clamp(clip.yMin, -kClipLimit, kClipLimit);
  clip.yMax = clamp(clip.yMax, -kClipLimit, kClipLimit);
  Region all{static_cast<int32_t>(cbox.xMin >> 6), static_cast<int32_t>((int64_t(cbox.xMax) + 63) >> 6) + 1,
             static_cast<int32_t>(cbox.yMin >> 6), static_cast<int32_t>((int64_t(cbox.yMax) + 63) >> 6)};
  if (all.x0 < clip.xMin) all.x0 = clip.xMin;
  if (all.x1 > clip.xMax) all.x1 = clip.xMax;
  if (all.y0 < clip.yMin) all.y0 = clip.yMin;
  if (all.y1 > clip.yMax) all.y1 = clip.yMax;
  if (all.x0 >= all.x1 || all.y0 >= all.y1) return 0;

  // The geometry is clipped to the whole render, never to a band, so bands of any height see the same
  // segments; two pixels of margin keep the cells next to the left edge exact.
  w.clip_left = (int64_t(all.x0) - 2) * kOne;
  w.clip_right = (int64_t(all.x1) + 2) * kOne;
  w.clip_bottom = int64_t(all.y0) * kOne;
  w.clip_top = int64_t(all.y1) * kOne;
  w.inside_clip = int64_t(cbox.xMin) * 4 >= w.clip_left && int64_t(cbox.xMax) * 4 <= w.clip_right &&
                  int64_t(cbox.yMin) * 4 >= w.clip_bottom && int64_t(cbox.yMax) * 4 <= w.clip_top;

  auto *pool = static_cast<unsigned char *>(pool_base);
  pool = reinterpret_cast<unsigned char *>((reinterpret_cast<uintptr_t>(pool) + 15) & ~uintptr_t(15));
  pool_size -= static_cast<unsigned long>(pool - static_cast<unsigned char *>(pool_base));
  pool_size &= ~15ul;
  // Row heads take at most an eighth of the pool.
  long band = static_cast<long>(pool_size / (8 * sizeof(int32_t)));
  if (band_limit > 0 && band > band_limit) band = band_limit;
  if (band < 1) band = 1;

  constexpr int kMaxRegions = 64;
  Region stack[kMaxRegions];
  for (int32_t y0 = all.y0; y0 < all.y1; y0 = static_cast<int32_t>(y0 + band)) {
    int32_t y1 = static_cast<int32_t>(all.y1 - y0 > band ? y0 + band : all.y1);
    int top = 0;
    stack[top++] = Region{all.x0, all.x1, y0, y1};
    while (top > 0) {
      w.r = stack[--top];
      w.num_spans = 0;
      if (render_region(w, outline, pool, pool_size)) continue;
      if (top + 2 > kMaxRegions) return -1;
      Region r = w.r;
      if (r.y1 - r.y0 > 1) {
        int32_t mid = r.y0 + (r.y1 - r.y0) / 2;
        stack[top++] = Region{r.x0, r.x1, mid, r.y1};
        stack[top++] = Region{r.x0, r.x1, r.y0, mid};
      } else if (r.x1 - r.x0 > 1) {
        int32_t mid = r.x0 + (r.x1 - r.x0) / 2;
        stack[top++] = Region{mid, r.x1, r.y0, r.y1};
        stack[top++] = Region{r.x0, mid, r.y0, r.y1};
      } else {
        return -1;
      }
    }
  }
  return 0;
}

}  // namespace

int render(const GY_Raster_Params *params, void *pool_base, unsigned long pool_size, long band_limit) {
  if (!params) return -1;
  auto *outline = static_cast<const GY_Outline *>(params->source);
  if (!outline) return -1;
  if (outline->n_points == 0 || outline->n_contours <= 0) return 0;
  if (!outline->points || !outline->contours || !outline->tags) return -1;
  if (gy_outline::check(outline)) return -1;
  if (!(params->flags & GY_RASTER_FLAG_AA)) return -2;
  bool direct = (params->flags & GY_RASTER_FLAG_DIRECT) != 0;
  if (!pool_base || pool_size < kMinPool) return -1;
  Worker w;
  std::memset(static_cast<void *>(&w), 0, sizeof w);
  w.even_odd = (outline->flags & GY_OUTLINE_EVEN_ODD_FILL) != 0;
  GY_BBox clip;
  if (direct) {
    if (!params->gray_spans) return -1;
    w.span_func = params->gray_spans;
    w.user = params->user;
    clip = (params->flags & GY_RASTER_FLAG_CLIP) ? params->clip_box : GY_BBox{-32768, -32768, 32767, 32767};
  } else {
    const GY_Bitmap *target = params->target;
    if (!target || (!target->buffer && target->rows && target->width)) return -1;
    if (target->width > 0x7FFF || target->rows > 0x7FFFFF) return -1;
    clip = GY_BBox{0, 0, static_cast<GY_Pos>(target->width), static_cast<GY_Pos>(target->rows)};
    if (params->flags & GY_RASTER_FLAG_CLIP) {
      const GY_BBox &c = params->clip_box;
      clip = GY_BBox{c.xMin > clip.xMin ? c.xMin : clip.xMin, c.yMin > clip.yMin ? c.yMin : clip.yMin,
                     c.xMax < clip.xMax ? c.xMax : clip.xMax, c.yMax < clip.yMax ? c.yMax : clip.yMax};
    }
    aim_at_bitmap(w, target);
  }
  return render_outline(w, outline, clip, gy_outline::control_box(outline), pool_base, pool_size, band_limit);
}

int render_glyph(const GY_Outline *outline, GY_Pos dx, GY_Pos dy, const GY_BBox &cbox, const GY_Bitmap *target,
                 void *pool, unsigned long pool_size) {
  if (outline->n_points == 0 || outline->n_contours <= 0) return 0;
  if (!target->buffer || target->width > 0x7FFF || target->rows > 0x7FFF) return -1;
  if (pool_size < kMinPool) return -1;
  Worker w;
  std::memset(static_cast<void *>(&w), 0, sizeof w);
  w.even_odd = (outline->flags & GY_OUTLINE_EVEN_ODD_FILL) != 0;
  w.offset_x = static_cast<uint32_t>(dx);
  w.offset_y = static_cast<uint32_t>(dy);
  w.clear_target = true;
  aim_at_bitmap(w, target);
  const GY_BBox clip{0, 0, static_cast<GY_Pos>(target->width), static_cast<GY_Pos>(target->rows)};
  return render_outline(w, outline, clip, cbox, pool, pool_size, 0);
}

}  // namespace gy_grays
