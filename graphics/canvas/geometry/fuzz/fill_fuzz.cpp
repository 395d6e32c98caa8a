// Fills polygons and curves built from the input bytes (any coordinates, repeated points, crossings) under
// both fill rules, with and without a limit box, and reads the trapezoids back as extents, a path and a
// region; the sanitizers catch overruns, and every sweep must end.
#include <cstdint>
#include <cstring>

#include "bentley_ottmann.h"
#include "region.h"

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
    // Mostly a small grid, which brings shared vertices and collinear edges; sometimes any value.
    uint8_t kind = byte();
    if (kind < 160) return (byte() % 32) * 64;
    if (kind < 240) return static_cast<int8_t>(byte()) * 256 + byte();
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | byte();
    return static_cast<canvas_fixed_t>(v);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  const int rule = in.byte() & 1;
  const bool limited = in.byte() & 1;
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  for (int ops = 0; !in.empty() && ops < 400; ops++) {
    switch (in.byte() % 4) {
      case 0: _canvas_path_fixed_move_to(&path, in.coordinate(), in.coordinate()); break;
      case 1: _canvas_path_fixed_close_path(&path); break;
      case 2: {
        canvas_fixed_t c[6];
        for (canvas_fixed_t &v : c) v = in.coordinate();
        _canvas_path_fixed_curve_to(&path, c[0], c[1], c[2], c[3], c[4], c[5]);
        break;
      }
      default: _canvas_path_fixed_line_to(&path, in.coordinate(), in.coordinate()); break;
    }
  }
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  if (limited) {
    canvas_box_t limits = {{256, 256}, {16 * 256, 16 * 256}};
    _canvas_traps_limit(&traps, &limits);
  }
  if (_canvas_path_fixed_fill_to_traps(&path, rule, 0.25, &traps) == CANVAS_STATUS_SUCCESS) {
    canvas_box_t extents;
    _canvas_traps_extents(&traps, &extents);
    _canvas_traps_contain(&traps, 3.5, 4.5);
    canvas_path_fixed_t outline;
    _canvas_path_fixed_init(&outline);
    _canvas_traps_path(&traps, &outline);
    _canvas_path_fixed_fini(&outline);
    canvas_region_t region;
    if (_canvas_traps_extract_region(&traps, &region) == CANVAS_STATUS_SUCCESS) _canvas_region_fini(&region);
  }
  _canvas_traps_fini(&traps);
  _canvas_path_fixed_fini(&path);
  return 0;
}
