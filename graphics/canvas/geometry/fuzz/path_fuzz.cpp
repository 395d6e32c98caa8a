// Builds paths from the input bytes (absolute and relative operations with any double, NaN and infinities
// included, new sub-paths, closes), then copies, compares, appends, transforms, measures and flattens them at
// any tolerance; the sanitizers catch overruns and undefined arithmetic, and every walk must end.
#include <cstdint>
#include <cstring>

#include "path_fixed.h"

namespace {

// Turns the input into values from front to back. Reading past the end is allowed and yields
// zeros, so an operation cut short by the end of the input still gets all its arguments.
struct reader {
  const uint8_t *data;
  size_t size;
  bool empty() const { return size == 0; }
  uint8_t byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
  double number() {
    // Mostly small coordinates; sometimes any bit pattern, which brings NaN, infinities and huge values.
    uint8_t kind = byte();
    // A signed high byte and a low byte in sixteenths span -2048 to 2047.9375, with fractions that
    // fall between whole pixels.
    if (kind < 200) return (static_cast<int8_t>(byte()) * 256 + byte()) / 16.0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++) bits = (bits << 8) | byte();
    double d;
    // Copying the bytes keeps the exact bit pattern, where a numeric conversion would lose the
    // NaNs.
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Huge and non-finite values go through the conversion too, which makes it part of what is
  // tested.
  canvas_fixed_t fixed() { return _canvas_fixed_from_double(number()); }
};

// The closure must point to a uint64_t. Returning success each time lets the walk run to its end.
canvas_status_t count_point(void *closure, const canvas_point_t *) {
  ++*static_cast<uint64_t *>(closure);
  return CANVAS_STATUS_SUCCESS;
}
canvas_status_t count_curve(void *closure, const canvas_point_t *, const canvas_point_t *, const canvas_point_t *) {
  ++*static_cast<uint64_t *>(closure);
  return CANVAS_STATUS_SUCCESS;
}
canvas_status_t count_close(void *closure) {
  ++*static_cast<uint64_t *>(closure);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader in{data, size};
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  // Each turn consumes at least the operation byte, so the loop ends; the cap bounds the time
  // spent on long inputs.
  for (int ops = 0; !in.empty() && ops < 2000; ops++) {
    switch (in.byte() % 9) {
      case 0: _canvas_path_fixed_move_to(&path, in.fixed(), in.fixed()); break;
      case 1: _canvas_path_fixed_line_to(&path, in.fixed(), in.fixed()); break;
      case 2: {
        canvas_fixed_t c[6];
        for (canvas_fixed_t &v : c) v = in.fixed();
        _canvas_path_fixed_curve_to(&path, c[0], c[1], c[2], c[3], c[4], c[5]);
        break;
      }
      case 3: _canvas_path_fixed_close_path(&path); break;
      case 4: _canvas_path_fixed_rel_move_to(&path, in.fixed(), in.fixed()); break;
      case 5: _canvas_path_fixed_rel_line_to(&path, in.fixed(), in.fixed()); break;
      case 6: {
        canvas_fixed_t c[6];
        for (canvas_fixed_t &v : c) v = in.fixed();
        _canvas_path_fixed_rel_curve_to(&path, c[0], c[1], c[2], c[3], c[4], c[5]);
        break;
      }
      case 7: _canvas_path_fixed_new_sub_path(&path); break;
      default: {
        canvas_matrix_t m;
        // Any six doubles are accepted, so the matrix may be singular or not finite. It changes
        // the points added so far; later operations add theirs untransformed.
        canvas_matrix_init(&m, in.number(), in.number(), in.number(), in.number(), in.number(), in.number());
        _canvas_path_fixed_transform(&path, &m);
        break;
      }
    }
  }

  canvas_path_fixed_t copy;
  // The copy is released only if it was made.
  if (_canvas_path_fixed_init_copy(&copy, &path) == CANVAS_STATUS_SUCCESS) {
    _canvas_path_fixed_is_equal(&copy, &path);
    // Appending goes to the copy, so the path itself stays as built for the checks that follow.
    _canvas_path_fixed_append(&copy, &path, CANVAS_DIRECTION_REVERSE);
    _canvas_path_fixed_fini(&copy);
  }
  canvas_box_t box;
  _canvas_path_fixed_is_box(&path, &box);
  _canvas_path_fixed_is_rectangle(&path, &box);
  double tolerance = in.number();
  double x1, y1, x2, y2;
  _canvas_path_fixed_bounds(&path, &x1, &y1, &x2, &y2, tolerance);
  uint64_t count = 0;
  // The flat walk takes no curve callback, because curves arrive as line points; moves and lines
  // share one counter.
  _canvas_path_fixed_interpret_flat(&path, CANVAS_DIRECTION_FORWARD, count_point, count_point, count_close, &count,
                                    tolerance);
  // Walks the same path backwards with its curves kept whole, adding to the same count.
  _canvas_path_fixed_interpret(&path, CANVAS_DIRECTION_REVERSE, count_point, count_point, count_curve, count_close,
                               &count);
  _canvas_path_fixed_fini(&path);
  return 0;
}
