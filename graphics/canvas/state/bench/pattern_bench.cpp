// Surface patterns painted OVER a 512x512 ARGB32 image under the default filter: placed by a whole-pixel
// translation, mirrored (pixel exact, no smoothing needed) and placed half a pixel off under nearest, in
// Mpixel/s.
#include <cmath>

#include "canvas.h"
#include "suite_bench.h"

namespace {

constexpr int side = 512;

double mpixels_per_second(canvas_context_t *cr, canvas_pattern_t *pattern) {
  canvas_set_source(cr, pattern);
  double seconds = suite_bench::seconds_per_call([&] { canvas_paint(cr); });
  return side * side / seconds / 1e6;
}

}  // namespace

int main() {
  canvas_surface_t *dst = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, side, side);
  canvas_surface_t *src = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, side, side);
  canvas_context_t *fill = canvas_create(src);
  canvas_set_source_rgba(fill, 0.2, 0.6, 0.3, 0.7);
  canvas_paint(fill);
  canvas_destroy(fill);
  canvas_context_t *cr = canvas_create(dst);
  canvas_pattern_t *pattern = canvas_pattern_create_for_surface(src);

  canvas_matrix_t m;
  canvas_matrix_init_translate(&m, 3, 0);
  canvas_pattern_set_matrix(pattern, &m);
  suite_bench::report("canvas paint surface pattern, whole-pixel offset", mpixels_per_second(cr, pattern), "Mpixel/s");
  canvas_matrix_init(&m, -1, 0, 0, 1, side, 0);
  canvas_pattern_set_matrix(pattern, &m);
  suite_bench::report("canvas paint surface pattern, mirrored", mpixels_per_second(cr, pattern), "Mpixel/s");
  canvas_matrix_init_translate(&m, 0.5, 0);
  canvas_pattern_set_matrix(pattern, &m);
  canvas_pattern_set_filter(pattern, CANVAS_FILTER_NEAREST);
  suite_bench::report("canvas paint surface pattern, half-pixel offset, nearest", mpixels_per_second(cr, pattern),
                      "Mpixel/s");
  canvas_pattern_destroy(pattern);
  canvas_destroy(cr);
  canvas_surface_destroy(src);
  canvas_surface_destroy(dst);
  return 0;
}
