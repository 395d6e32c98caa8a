// Drawing through the context onto a 512x512 ARGB32 image, for the fill, stroke and paint goals: 100 random
// ellipses from cubic curves, a 1,000-edge random polygon, a 200-point star under both rules, a 1,000-segment
// polyline of width 3 with round joins (solid and dashed 4, 2), 100 random cubic curves of width 6 with round
// caps and joins, the extents and a hit test of 1,000 random segments of width 10^7, a dashed stroke under a
// nearly singular matrix (dashes the device cannot show), 1-pixel axis-aligned rectangles, an opaque solid paint, OVER
// of a surface pattern and a linear gradient over the whole image; and the heap allocations of a solid rectangle fill
// and of a balanced save and restore.
#include <cmath>
#include <random>

#include "alloc_hook.h"
#include "canvas.h"
#include "suite_bench.h"

namespace {

// Times drawing operations on one shared context and reports each as a rate, then counts heap
// allocations over fixed loops. The inputs are generated once, outside the timed closures;
// per_second turns a closure's time into calls per second, scaled where one call draws several
// shapes or many pixels. Source, fill rule, width, dash, caps and joins carry over from one case
// to the next, so moving a case can change what it measures. A timed closure must also end with
// the path empty and the matrix as it found it, or later calls would do different work.
constexpr int side = 512;

// The context is created from the surface, so s must stay declared before cr; the destructor
// releases them in the reverse order.
struct scene {
  canvas_surface_t *s = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, side, side);
  canvas_context_t *cr = canvas_create(s);
  ~scene() {
    canvas_destroy(cr);
    canvas_surface_destroy(s);
  }
};

// Appends one closed subpath of four quarter arcs, with control points k radii along the tangents:
// with ry = 20 the first lies about 11.05 past cy. Nothing is drawn here, so many ellipses can
// gather in one path before a fill.
void ellipse(canvas_context_t *cr, double cx, double cy, double rx, double ry) {
  const double k = 0.5522847498307936;
  canvas_move_to(cr, cx + rx, cy);
  canvas_curve_to(cr, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  canvas_curve_to(cr, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  canvas_curve_to(cr, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  canvas_curve_to(cr, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  canvas_close_path(cr);
}

template <class F> double per_second(F &&call) { return 1 / suite_bench::seconds_per_call(call); }

}  // namespace

int main() {
  // The fixed seed repeats the same shapes from run to run; adding a draw in the middle shifts
  // every later shape and makes results incomparable.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, side), radius(5, 60);
  scene sc;
  canvas_context_t *cr = sc.cr;
  canvas_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.7);

  double e[100][4];
  for (auto &v : e) v[0] = pos(rng), v[1] = pos(rng), v[2] = radius(rng), v[3] = radius(rng);
  const double ellipse_fills = per_second([&] {
    for (auto &v : e) ellipse(cr, v[0], v[1], v[2], v[3]);
    canvas_fill(cr);
  });
  suite_bench::report("canvas fill 100 ellipses", ellipse_fills, "fills/s");
  suite_bench::report("canvas fill 100 ellipses, per ellipse", 100 * ellipse_fills, "ellipses/s");

  double poly[1000][2];
  for (auto &v : poly) v[0] = pos(rng), v[1] = pos(rng);
  suite_bench::report("canvas fill 1000-edge random polygon", per_second([&] {
                        canvas_move_to(cr, poly[0][0], poly[0][1]);
                        for (auto &v : poly) canvas_line_to(cr, v[0], v[1]);
                        canvas_fill(cr);
                      }),
                      "fills/s");

  for (canvas_fill_rule_t rule : {CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD}) {
    canvas_set_fill_rule(cr, rule);
    suite_bench::report(rule == CANVAS_FILL_RULE_WINDING ? "canvas fill 200-point star, winding"
                                                         : "canvas fill 200-point star, even-odd",
                        per_second([&] {
                          for (int i = 0; i < 200; i++) {
                            // 97 shares no factor with 200, so the indices 0, 97, 194, 91 and so
                            // on reach each point once. Each edge spans 97/200 of a turn, nearly a
                            // diameter, so the edges cross heavily near the centre.
                            double a = 2 * M_PI * (i * 97 % 200) / 200;
                            canvas_line_to(cr, 256 + 250 * std::cos(a), 256 + 250 * std::sin(a));
                          }
                          canvas_fill(cr);
                        }),
                        "fills/s");
  }

  double line[1001][2];
  // 1001 points bound 1000 segments, with x rising by 0.512 from 0 to 512 (i = 500 gives 256).
  for (int i = 0; i <= 1000; i++) line[i][0] = i * side / 1000.0, line[i][1] = pos(rng);
  canvas_set_line_width(cr, 3);
  canvas_set_line_join(cr, CANVAS_LINE_JOIN_ROUND);
  auto polyline = [&] {
    canvas_move_to(cr, line[0][0], line[0][1]);
    for (auto &v : line) canvas_line_to(cr, v[0], v[1]);
    canvas_stroke(cr);
  };
  suite_bench::report("canvas stroke 1000-segment polyline, width 3, round joins", per_second(polyline), "strokes/s");
  const double dashes[] = {4, 2};
  canvas_set_dash(cr, dashes, 2, 0);
  suite_bench::report("canvas stroke the same dashed (4, 2)", per_second(polyline), "strokes/s");
  // Without this the curves below would be dashed too.
  canvas_set_dash(cr, nullptr, 0, 0);
  double curves[100][8];
  for (auto &c : curves)
    for (double &v : c) v = pos(rng);
  canvas_set_line_width(cr, 6);
  canvas_set_line_cap(cr, CANVAS_LINE_CAP_ROUND);
  suite_bench::report("canvas stroke 100 random cubic curves, width 6, round caps and joins", per_second([&] {
                        canvas_move_to(cr, curves[0][0], curves[0][1]);
                        // Each curve starts where the previous one ended, so this is one connected
                        // stroke with joins between the curves and caps only at its two ends.
                        for (auto &c : curves) canvas_curve_to(cr, c[2], c[3], c[4], c[5], c[6], c[7]);
                        canvas_stroke(cr);
                      }),
                      "strokes/s");
  auto wide_path = [&] {
    canvas_move_to(cr, line[0][1], line[1][1]);
    // Points pair neighbouring random heights from line; i stops at 999 because i + 1 = 1000 is
    // the last element.
    for (int i = 1; i < 1000; i++) canvas_line_to(cr, line[i][1], line[i + 1][1]);
  };
  canvas_set_line_width(cr, 1e7);
  double x1, y1, x2, y2;
  suite_bench::report("canvas stroke extents of 1000 random segments, width 1e7, round caps and joins", per_second([&] {
                        wide_path();
                        canvas_stroke_extents(cr, &x1, &y1, &x2, &y2);
                        // The extents query does not consume the path as a stroke does, so it is
                        // cleared here; otherwise each call would measure a longer path than the
                        // last.
                        canvas_new_path(cr);
                      }),
                      "calls/s");
  suite_bench::report("canvas in_stroke of the same", per_second([&] {
                        wide_path();
                        suite_bench::keep(canvas_in_stroke(cr, 256, 256));
                        canvas_new_path(cr);
                      }),
                      "calls/s");
  // Under {1, 1, 1, 1 + 2^-16} a few device units of path are 2^16 times as long in user space.
  canvas_set_line_width(cr, 15);
  canvas_set_line_cap(cr, CANVAS_LINE_CAP_BUTT);
  canvas_set_line_join(cr, CANVAS_LINE_JOIN_BEVEL);
  // Entries alternate on and off with a period of 5.5. The offset of 4 passes the first two (3.5)
  // and starts 0.5 into the third, an on dash with 1.25 left.
  const double fine[] = {1.75, 1.75, 1.75, 0.25};
  canvas_set_dash(cr, fine, 4, 4);
  const canvas_matrix_t near_singular = {1, 1, 1, 1 + 1.0 / 65536, 0, 0};
  suite_bench::report("canvas stroke a curve and a line dashed (1.75, 1.75, 1.75, 0.25) under a nearly singular matrix",
                      per_second([&] {
                        canvas_move_to(cr, 20, 100);
                        canvas_curve_to(cr, 0, 1, 0.15625, -1, 20, 40);
                        canvas_line_to(cr, 0.703125, -1);
                        // Set after the path is built, so the points stay in device units while
                        // pen and dashes are taken through the matrix. Its determinant is 2^-16,
                        // hence the long user-space lengths.
                        canvas_set_matrix(cr, &near_singular);
                        canvas_stroke(cr);
                        // The next call must build its path under the identity again.
                        canvas_identity_matrix(cr);
                      }),
                      "strokes/s");
  canvas_set_dash(cr, nullptr, 0, 0);
  canvas_set_line_width(cr, 1);
  canvas_set_line_join(cr, CANVAS_LINE_JOIN_MITER);
  suite_bench::report("canvas stroke axis-aligned 1-pixel rectangles",
                      100 * per_second([&] {
                        // Half-pixel coordinates make the 1-pixel stroke cover whole pixels: the
                        // edge at 10.5 spans 10 to 11.
                        for (int i = 0; i < 100; i++) canvas_rectangle(cr, 10.5 + i, 20.5 + i, 40, 30);
                        canvas_stroke(cr);
                      }),
                      "rectangles/s");

  const double mpixels = side * side / 1e6;
  canvas_set_source_rgb(cr, 0.3, 0.6, 0.9);
  double paint = per_second([&] { canvas_paint(cr); });
  // 1000 paints a second would give 1048.576 MB/s, at 4 bytes a pixel.
  suite_bench::report("canvas paint opaque solid", paint * side * side * 4 / 1e6, "MB/s");

  canvas_surface_t *image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, side, side);
  auto *px = reinterpret_cast<uint32_t *>(canvas_image_surface_get_data(image));
  // Indexing the image as one run needs rows of exactly side * 4 = 2048 bytes. Opaque and
  // half-transparent pixels alternate, so OVER meets both; the colour bytes of 0x80402010 stay
  // below its alpha, as premultiplied data requires.
  for (int i = 0; i < side * side; i++) px[i] = (i & 1) ? 0x80402010u : 0xff8090a0u;
  canvas_set_source_surface(cr, image, 0, 0);
  suite_bench::report("canvas paint OVER of an ARGB32 surface pattern",
                      per_second([&] { canvas_paint(cr); }) * side * side * 4 / 1e6, "MB/s");
  canvas_surface_destroy(image);

  canvas_pattern_t *gradient = canvas_pattern_create_linear(0, 0, side, side);
  canvas_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
  canvas_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
  canvas_set_source(cr, gradient);
  // The fill below still uses the gradient, so this relies on the context holding its own
  // reference.
  canvas_pattern_destroy(gradient);
  suite_bench::report("canvas fill whole image with a linear gradient", per_second([&] {
                                                                          canvas_rectangle(cr, 0, 0, side, side);
                                                                          canvas_fill(cr);
                                                                        }) * mpixels,
                      "Mpixel/s");

  canvas_set_source_rgb(cr, 0, 0, 0);
  canvas_rectangle(cr, 1, 1, 10, 10);
  // One fill before the counter is read keeps first-use allocations out of the count.
  canvas_fill(cr);
  uint64_t before = alloc_hook::allocations();
  for (int i = 0; i < 100; i++) {
    canvas_rectangle(cr, 1, 1, 10, 10);
    canvas_fill(cr);
  }
  // Dividing by 100.0 keeps fractions: 50 allocations over the loop report as 0.5.
  suite_bench::report("canvas allocations per solid rectangle fill", (alloc_hook::allocations() - before) / 100.0,
                      "allocations");
  // An unmeasured pair first, for the same reason as the fill above; each save needs its restore,
  // or saved states would pile up.
  canvas_save(cr);
  canvas_restore(cr);
  before = alloc_hook::allocations();
  for (int i = 0; i < 100; i++) {
    canvas_save(cr);
    canvas_restore(cr);
  }
  suite_bench::report("canvas allocations per balanced save and restore", (alloc_hook::allocations() - before) / 100.0,
                      "allocations");
  return 0;
}
