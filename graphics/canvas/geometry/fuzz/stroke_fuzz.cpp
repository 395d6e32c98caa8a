// Strokes paths built from the input bytes (lines and curves at any coordinates, closes) under styles and
// matrices from the input too: any width, huge and infinite ones included, every cap and join, miter limits,
// dashes, and matrices from ordinary to nearly singular. The outline is built as a polygon, whose box and a
// hit test are read from its edges, and as trapezoids with and without a limit box, and read back; the
// sanitizers catch overruns and undefined arithmetic, and every stroke must end.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "stroke.h"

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
    // Mostly near a small image, sometimes any value.
    uint8_t kind = byte();
    if (kind < 200) return static_cast<int8_t>(byte()) * 256 + byte();
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | byte();
    return static_cast<canvas_fixed_t>(v);
  }
  double number() {
    // Small numbers, powers of ten up to 1e300, or any bit pattern (NaN and infinities among them).
    uint8_t kind = byte();
    if (kind < 160) return static_cast<int8_t>(byte()) / 8.0;
    if (kind < 230) return (byte() & 1 ? -1 : 1) * std::pow(10.0, byte() % 61 * 5);
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++) bits = (bits << 8) | byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  canvas_stroke_style_t style;
  _canvas_stroke_style_init(&style);
  style.line_width = in.number();
  style.line_cap = static_cast<canvas_line_cap_t>(in.byte() % 3);
  style.line_join = static_cast<canvas_line_join_t>(in.byte() % 3);
  style.miter_limit = in.number();
  double dashes[4];
  const unsigned num_dashes = in.byte() % 5;
  bool dashes_usable = true;
  double sum = 0;
  for (unsigned i = 0; i < num_dashes; i++) {
    dashes[i] = in.number();
    dashes_usable = dashes_usable && dashes[i] >= 0;
    sum += dashes[i];
  }
  // The graphics state refuses dashes that are negative, NaN or all zero; the stroker is never given them.
  if (num_dashes > 0 && dashes_usable && sum > 0) {
    style.dash = dashes;
    style.num_dashes = num_dashes;
    style.dash_offset = in.number();
    if (!(style.dash_offset >= 0) || !(style.dash_offset < 1e9)) style.dash_offset = 0;
  }
  // Scale and shear, or a matrix next to singular.
  canvas_matrix_t ctm, device;
  if (in.byte() % 4 == 0) {
    canvas_matrix_init(&ctm, 1, 1, 1, 1 + std::ldexp(1.0, -(in.byte() % 40)), 0, 0);
  } else {
    double m[4];
    for (int i = 0; i < 4; i++) m[i] = i == 0 || i == 3 ? 1 + in.byte() / 32.0 : (in.byte() - 128) / 64.0;
    canvas_matrix_init(&ctm, m[0], m[1], m[2], m[3], 0, 0);
  }
  canvas_matrix_init_identity(&device);
  // The default tolerance, or one from 0.02 up: a stroke far wider than its curves' turns costs the square
  // of the points the tolerance flattens them to.
  const double tolerance = in.byte() % 2 ? 0.1 : 0.02 + in.byte() / 64.0;

  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  for (int ops = 0; !in.empty() && ops < 24; ops++) {
    const uint8_t op = in.byte() % 4;
    canvas_fixed_t c[6] = {};
    for (int i = 0; i < (op == 1 ? 0 : op == 2 ? 6 : 2); i++) c[i] = in.coordinate();
    if (op == 0) _canvas_path_fixed_move_to(&path, c[0], c[1]);
    else if (op == 1) _canvas_path_fixed_close_path(&path);
    else if (op == 2) _canvas_path_fixed_curve_to(&path, c[0], c[1], c[2], c[3], c[4], c[5]);
    else _canvas_path_fixed_line_to(&path, c[0], c[1]);
  }

  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  if (_canvas_path_fixed_stroke_to_polygon(&path, &style, &ctm, &device, tolerance, &polygon) ==
      CANVAS_STATUS_SUCCESS) {
    canvas_box_t extents;
    _canvas_stroke_polygon_extents(&polygon, &extents);
    _canvas_stroke_polygon_contains(&polygon, 20.5, 10.5);
  }
  _canvas_polygon_fini(&polygon);
  for (const bool limited : {false, true}) {
    canvas_traps_t traps;
    _canvas_traps_init(&traps);
    if (limited) {
      canvas_box_t limits = {{0, 0}, {64 * 256, 48 * 256}};
      _canvas_traps_limit(&traps, &limits);
    }
    if (_canvas_path_fixed_stroke_to_traps(&path, &style, &ctm, &device, tolerance, &traps) == CANVAS_STATUS_SUCCESS) {
      canvas_box_t extents;
      _canvas_traps_extents(&traps, &extents);
      _canvas_traps_contain(&traps, 20.5, 10.5);
    }
    _canvas_traps_fini(&traps);
  }
  _canvas_path_fixed_fini(&path);
  return 0;
}
