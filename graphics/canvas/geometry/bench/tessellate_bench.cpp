// Tessellation alone (the path to non-overlapping trapezoids, without rasterising) for the shapes the fill
// goals name, on a 512x512 scene: 100 random ellipses from cubic curves, a 1,000-edge random polygon and a
// 200-point star under both rules; and the allocations per event once the free lists are warm.
#include <cmath>
#include <random>

#include "alloc_hook.h"
#include "bentley_ottmann.h"
#include "suite_bench.h"

namespace {

canvas_fixed_t fx(double v) { return _canvas_fixed_from_double(v); }

// Four cubic quarter arcs, starting and ending at the rightmost point. Each control point lies k
// of a radius along the tangent from its end point: with rx = 10, about 5.5 units.
void ellipse(canvas_path_fixed_t *path, double cx, double cy, double rx, double ry) {
  const double k = 0.5522847498307936;
  _canvas_path_fixed_move_to(path, fx(cx + rx), fx(cy));
  _canvas_path_fixed_curve_to(path, fx(cx + rx), fx(cy + k * ry), fx(cx + k * rx), fx(cy + ry), fx(cx), fx(cy + ry));
  _canvas_path_fixed_curve_to(path, fx(cx - k * rx), fx(cy + ry), fx(cx - rx), fx(cy + k * ry), fx(cx - rx), fx(cy));
  _canvas_path_fixed_curve_to(path, fx(cx - rx), fx(cy - k * ry), fx(cx - k * rx), fx(cy - ry), fx(cx), fx(cy - ry));
  _canvas_path_fixed_curve_to(path, fx(cx + k * rx), fx(cy - ry), fx(cx + rx), fx(cy - k * ry), fx(cx + rx), fx(cy));
  _canvas_path_fixed_close_path(path);
}

// Times whole fills of one path and returns the reciprocal of the seconds per call.
double fills_per_second(const canvas_path_fixed_t *path, int rule) {
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  double s = suite_bench::seconds_per_call([&] {
    // One trapezoid array serves all calls and is emptied before each, so results don't pile up
    // from one call to the next.
    _canvas_traps_clear(&traps);
    _canvas_path_fixed_fill_to_traps(path, rule, 0.1, &traps);
    // Uses the result, so the optimiser can't drop the fill being timed.
    suite_bench::keep(traps.num_traps);
  });
  _canvas_traps_fini(&traps);
  return 1 / s;
}

}  // namespace

int main() {
  // The fixed seed repeats the same shapes on each run. The ellipses and the polygon draw from one
  // generator in turn, so changing the number of ellipses also changes the polygon and its figure.
  std::mt19937 rng(7);
  // Centres can lie on the scene's edge and radii reach 60, so some ellipses may extend outside
  // it.
  std::uniform_real_distribution<double> pos(0, 512), radius(5, 60);

  canvas_path_fixed_t ellipses;
  _canvas_path_fixed_init(&ellipses);
  for (int i = 0; i < 100; i++) ellipse(&ellipses, pos(rng), pos(rng), radius(rng), radius(rng));
  suite_bench::report("canvas tessellate 100 ellipses", fills_per_second(&ellipses, CANVAS_FILL_RULE_WINDING),
                      "fills/s");
  _canvas_path_fixed_fini(&ellipses);

  canvas_path_fixed_t polygon;
  _canvas_path_fixed_init(&polygon);
  _canvas_path_fixed_move_to(&polygon, fx(pos(rng)), fx(pos(rng)));
  // The starting point and 999 lines make 1,000 vertices; closing the path adds the last edge.
  for (int i = 1; i < 1000; i++) _canvas_path_fixed_line_to(&polygon, fx(pos(rng)), fx(pos(rng)));
  _canvas_path_fixed_close_path(&polygon);
  suite_bench::report("canvas tessellate 1000-edge random polygon",
                      fills_per_second(&polygon, CANVAS_FILL_RULE_EVEN_ODD), "fills/s");
  _canvas_path_fixed_fini(&polygon);

  canvas_path_fixed_t star;
  _canvas_path_fixed_init(&star);
  for (int i = 0; i < 200; i++) {
    // Steps 99 places round a circle of 200 points: 0, 99, 198, 97 and so on. As 99 and 200 share
    // no factor, each point is visited once, and nearly opposite neighbours make the edges cross
    // heavily.
    double a = 2 * M_PI * (i * 99 % 200) / 200;
    canvas_fixed_t x = fx(256 + 250 * std::cos(a)), y = fx(256 + 250 * std::sin(a));
    if (i == 0) _canvas_path_fixed_move_to(&star, x, y);
    else _canvas_path_fixed_line_to(&star, x, y);
  }
  _canvas_path_fixed_close_path(&star);
  suite_bench::report("canvas tessellate 200-point star, winding", fills_per_second(&star, CANVAS_FILL_RULE_WINDING),
                      "fills/s");
  suite_bench::report("canvas tessellate 200-point star, even-odd", fills_per_second(&star, CANVAS_FILL_RULE_EVEN_ODD),
                      "fills/s");

  // Allocations of one fill of the star once the trapezoid array has grown: the sweep's own set-up only.
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  _canvas_path_fixed_fill_to_traps(&star, CANVAS_FILL_RULE_WINDING, 0.1, &traps);
  _canvas_traps_clear(&traps);
  // Read after the first fill and the clear, so the growth of the array is left out of the
  // difference.
  uint64_t before = alloc_hook::allocations();
  _canvas_path_fixed_fill_to_traps(&star, CANVAS_FILL_RULE_WINDING, 0.1, &traps);
  suite_bench::report("canvas tessellate star allocations per fill",
                      static_cast<double>(alloc_hook::allocations() - before), "allocations");
  _canvas_traps_fini(&traps);
  _canvas_path_fixed_fini(&star);
  return 0;
}
