// The grey rasteriser's dense cells and the kernel that turns one row of them into bitmap bytes. The x86
// form (x86/dense_cells_avx2.h) gives the same bytes; the rasteriser picks one once at start-up.
#pragma once

#include <cstdint>

namespace gy_grays {

// A small region keeps a cell for every pixel (and one left of it), so a contribution is one addition with
// no search; cells that sum to nothing render as absent ones would.
struct DenseCell {
  int32_t cover;
  int32_t area;
};
static_assert(sizeof(DenseCell) == sizeof(uint64_t));

// One row into bitmap bytes: row[0] is the column left of the region (only its cover counts), row[1..count]
// the pixels. An empty cell is (0, 0), so each pixel is (cover so far + its cover) * 512 - its area whether
// or not anything touched it; pixels of no coverage are left as the target had them.
using SweepRow = void (*)(const DenseCell *row, int32_t count, bool even_odd, uint8_t *out);

// A row's |cover so far * 512 - area| stays below 2^31 at every pixel when the outline's segments travel less
// than this much in y in all (1/256 pixel): no cell's cover or running cover exceeds the travel, and no area
// 512 times it. Such rows may be swept in 32-bit arithmetic, to the same bytes.
constexpr int64_t kNarrowTravel = int64_t(1) << 21;

// The cells past a row's end that a narrow sweep may read: a grid swept that way keeps this many after its
// last row.
constexpr int32_t kNarrowSlack = 7;

// A pixel's coverage from its doubled area (cover * 512 - area), 0..255.
inline uint8_t dense_coverage(int64_t value, bool even_odd) {
  int64_t a = value < 0 ? -value : value;
  a >>= 9;
  if (even_odd) {
    a &= 511;
    if (a > 256) a = 512 - a;
  }
  return a >= 256 ? 255 : static_cast<uint8_t>(a);
}

// cells[0..count) from a cover of `cover` gathered left of them.
inline void sweep_cells(int64_t cover, const DenseCell *cells, int32_t count, bool even_odd, uint8_t *out) {
  for (int32_t i = 0; i < count; ++i) {
    cover += cells[i].cover;
    uint8_t coverage = dense_coverage(cover * 512 - cells[i].area, even_odd);
    if (coverage) out[i] = coverage;
  }
}

inline void sweep_row_portable(const DenseCell *row, int32_t count, bool even_odd, uint8_t *out) {
  sweep_cells(row[0].cover, row + 1, count, even_odd, out);
}

// rows rows of count pixels each, stride cells apart in the grid and step bytes apart in the target.
using SweepGrid = void (*)(const DenseCell *grid, int32_t stride, int32_t count, int32_t rows, bool even_odd,
                           uint8_t *out, long step);

inline void sweep_grid_portable(const DenseCell *grid, int32_t stride, int32_t count, int32_t rows, bool even_odd,
                                uint8_t *out, long step) {
  for (int32_t r = 0; r < rows; ++r) sweep_row_portable(grid + long(r) * stride, count, even_odd, out + r * step);
}

}  // namespace gy_grays
