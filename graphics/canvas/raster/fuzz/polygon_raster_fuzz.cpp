// Scan-converts polygons built from the input bytes (any 24.8 coordinates, shared vertices, crossings,
// horizontal edges) under both fill rules, or trapezoids (any bands and sides, crossed and horizontal ones
// among them) on the 8-bit or the 1-bit grid, into a window of the device; a second, smaller window must
// read as the same pixels of the first. The sanitizers catch overruns of the mask and the cells.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "polygon_raster.h"

namespace {

struct reader {
  const uint8_t *data;
  size_t size;
  bool empty() const { return size == 0; }
  uint8_t byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
  canvas_fixed_t coordinate() {
    // Mostly near the window, sometimes any value.
    uint8_t kind = byte();
    if (kind < 200) return static_cast<int8_t>(byte()) * 64 + byte();
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | byte();
    return static_cast<canvas_fixed_t>(v);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  const uint8_t mode = in.byte();
  const int rule = mode & 1;
  const bool trapezoids = mode & 2, bilevel = mode & 4;
  const canvas_rectangle_int_t whole = {static_cast<int8_t>(in.byte()) / 4, static_cast<int8_t>(in.byte()) / 4,
                                        1u + in.byte() % 64, 1u + in.byte() % 64};
  canvas_rectangle_int_t part = {whole.x + in.byte() % 64, whole.y + in.byte() % 64, 1, 1};
  part.width = 1 + in.byte() % 64;
  part.height = 1 + in.byte() % 64;
  if (int64_t{part.x} + part.width > int64_t{whole.x} + whole.width ||
      int64_t{part.y} + part.height > int64_t{whole.y} + whole.height)
    part = whole;

  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  canvas_trapezoid_t traps[64];
  int num_traps = 0;
  if (trapezoids) {
    while (!in.empty() && num_traps < 64) {
      canvas_trapezoid_t &t = traps[num_traps++];
      t.top = in.coordinate();
      t.bottom = in.coordinate();
      t.left = {{in.coordinate(), in.coordinate()}, {in.coordinate(), in.coordinate()}};
      t.right = {{in.coordinate(), in.coordinate()}, {in.coordinate(), in.coordinate()}};
    }
  } else {
    for (int points = 0; !in.empty() && points < 300; points++) {
      canvas_point_t p = {in.coordinate(), in.coordinate()};
      if (in.byte() % 8 == 0) _canvas_polygon_close(&polygon);
      _canvas_polygon_line_to(&polygon, &p);
    }
    _canvas_polygon_close(&polygon);
  }
  auto rasterize = [&](const canvas_rectangle_int_t &rect, uint8_t *mask) {
    return trapezoids ? _canvas_traps_rasterize_a8(traps, num_traps, bilevel, rect, mask, static_cast<int>(rect.width))
                      : _canvas_polygon_rasterize_a8(&polygon, rule, rect, mask, static_cast<int>(rect.width));
  };

  auto *all = static_cast<uint8_t *>(std::calloc(size_t{whole.width} * whole.height, 1));
  auto *window = static_cast<uint8_t *>(std::calloc(size_t{part.width} * part.height, 1));
  if (rasterize(whole, all) == CANVAS_STATUS_SUCCESS && rasterize(part, window) == CANVAS_STATUS_SUCCESS) {
    for (uint32_t y = 0; y < part.height; y++)
      for (uint32_t x = 0; x < part.width; x++)
        if (window[y * part.width + x] != all[(y + part.y - whole.y) * whole.width + (x + part.x - whole.x)])
          std::abort();
  }
  std::free(window);
  std::free(all);
  _canvas_polygon_fini(&polygon);
  return 0;
}
