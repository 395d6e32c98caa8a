// Spline flattening by de Casteljau halving in exact fixed point: equal inputs always give the same polyline.
#include "spline.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// At 8 bytes a point this stays below 2 GiB. Sizes double from the embedded 64, so growth ends at
// 2^27 points, which is already more than half the limit.
constexpr int max_spline_points = 268435454;

canvas_status_t spline_grow(canvas_spline_t *spline) {
  int old_size = spline->points_size;
  if (old_size > max_spline_points / 2) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  int new_size = 2 * (old_size > 16 ? old_size : 16);
  assert(spline->num_points <= spline->points_size);
  canvas_point_t *grown;
  // The embedded array is part of the spline and cannot be passed to realloc, so the first growth
  // copies it to the heap.
  if (spline->points == spline->points_embedded) {
    grown = static_cast<canvas_point_t *>(std::malloc(static_cast<size_t>(new_size) * sizeof(canvas_point_t)));
    if (grown != nullptr) std::memcpy(grown, spline->points, static_cast<size_t>(old_size) * sizeof(canvas_point_t));
  } else {
    grown = static_cast<canvas_point_t *>(
        std::realloc(spline->points, static_cast<size_t>(new_size) * sizeof(canvas_point_t)));
  }
  // A failed realloc keeps the old block, and spline->points still refers to it, so
  // _canvas_spline_fini can release it.
  if (grown == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  spline->points = grown;
  spline->points_size = new_size;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t spline_add_point(canvas_spline_t *spline, const canvas_point_t *point) {
  // Consecutive equal points are merged, so the polyline has no line of zero length.
  if (spline->num_points > 0 && spline->points[spline->num_points - 1] == *point) return CANVAS_STATUS_SUCCESS;
  if (spline->num_points >= spline->points_size) {
    canvas_status_t status = spline_grow(spline);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  spline->points[spline->num_points++] = *point;
  return CANVAS_STATUS_SUCCESS;
}

// p + (q - p) / 2 with an arithmetic shift; the difference is taken in 64 bits so that it cannot overflow.
canvas_point_t lerp_half(const canvas_point_t &p, const canvas_point_t &q) {
  // This is the floor of (p + q) / 2 whichever point comes first: 3 and 6 give 4, and so do 6 and
  // 3.
  return {static_cast<canvas_fixed_t>(p.x + ((int64_t{q.x} - p.x) >> 1)),
          static_cast<canvas_fixed_t>(p.y + ((int64_t{q.y} - p.y) >> 1))};
}

// Splits the curve at its middle parameter. Both halves hold the same rounded abcd, so they meet
// without a gap.
void de_casteljau(const canvas_spline_knots_t &s1, canvas_spline_knots_t *first, canvas_spline_knots_t *second) {
  canvas_point_t ab = lerp_half(s1.a, s1.b);
  canvas_point_t bc = lerp_half(s1.b, s1.c);
  canvas_point_t cd = lerp_half(s1.c, s1.d);
  canvas_point_t abc = lerp_half(ab, bc);
  canvas_point_t bcd = lerp_half(bc, cd);
  canvas_point_t abcd = lerp_half(abc, bcd);
  *first = {s1.a, ab, abc, abcd};
  *second = {abcd, bcd, cd, s1.d};
}

// The squared distance of the control points from the chord a-d, in device units.
double spline_error_squared(const canvas_spline_knots_t &knots) {
  // Offsets from a, converted to double before subtracting so that far-apart points cannot
  // overflow; 256 units make one device unit.
  double bx = (static_cast<double>(knots.b.x) - knots.a.x) / 256.0;
  double by = (static_cast<double>(knots.b.y) - knots.a.y) / 256.0;
  double cx = (static_cast<double>(knots.c.x) - knots.a.x) / 256.0;
  double cy = (static_cast<double>(knots.c.y) - knots.a.y) / 256.0;
  // When the ends coincide there is no chord to project on, and the distances from a itself are
  // used.
  if (knots.a != knots.d) {
    double dx = (static_cast<double>(knots.d.x) - knots.a.x) / 256.0;
    double dy = (static_cast<double>(knots.d.y) - knots.a.y) / 256.0;
    double v = dx * dx + dy * dy;
    // Turns an offset from a into the offset from the nearest point of the chord. For a chord (4,
    // 0), the point (1, 3) has u = 4 and v = 16 and becomes (0, 3); (6, 3) has u = 24, lies past d
    // and becomes (2, 3).
    auto to_segment = [&](double &x, double &y) {
      double u = x * dx + y * dy;
      if (u <= 0) return;
      if (u >= v) {
        x -= dx;
        y -= dy;
      } else {
        x -= u / v * dx;
        y -= u / v * dy;
      }
    };
    to_segment(bx, by);
    to_segment(cx, cy);
  }
  double berr = bx * bx + by * by;
  double cerr = cx * cx + cy * cy;
  // The curve stays within the hull of its control points, so it is no farther from the chord than
  // the farther of b and c.
  return berr > cerr ? berr : cerr;
}

// Halving the 32-bit coordinate range reaches single units in 32 levels; past that, rounded midpoints can
// reproduce a piece within one unit of itself, so such pieces are accepted as they are.
constexpr int max_depth = 40;

canvas_status_t spline_decompose_into(const canvas_spline_knots_t &knots, double tolerance_squared,
                                      canvas_spline_t *result, int depth) {
  // A piece adds only its start; its end is the start of the next piece, and the last end is added
  // by _canvas_spline_decompose.
  if (depth >= max_depth || spline_error_squared(knots) < tolerance_squared) return spline_add_point(result, &knots.a);
  canvas_spline_knots_t first, second;
  de_casteljau(knots, &first, &second);
  canvas_status_t status = spline_decompose_into(first, tolerance_squared, result, depth + 1);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return spline_decompose_into(second, tolerance_squared, result, depth + 1);
}

}  // namespace

// In the degenerate case the point array is not set up, so _canvas_spline_fini must not be called
// either.
canvas_int_status_t _canvas_spline_init(canvas_spline_t *spline, const canvas_point_t *a, const canvas_point_t *b,
                                        const canvas_point_t *c, const canvas_point_t *d) {
  spline->knots = {*a, *b, *c, *d};
  // Coinciding points have no direction, so the tangent is taken towards the first control point
  // that differs from a.
  if (*a != *b) _canvas_slope_init(&spline->initial_slope, a, b);
  else if (*a != *c) _canvas_slope_init(&spline->initial_slope, a, c);
  else if (*a != *d) _canvas_slope_init(&spline->initial_slope, a, d);
  else return CANVAS_INT_STATUS_DEGENERATE;

  // The same from the other end. If b and c both equal d, then a differs from it, or the function
  // would have returned above.
  if (*c != *d) _canvas_slope_init(&spline->final_slope, c, d);
  else if (*b != *d) _canvas_slope_init(&spline->final_slope, b, d);
  else _canvas_slope_init(&spline->final_slope, a, d);

  spline->points = spline->points_embedded;
  spline->points_size = sizeof spline->points_embedded / sizeof spline->points_embedded[0];
  spline->num_points = 0;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_spline_decompose(canvas_spline_t *spline, double tolerance) {
  // Negated so that a NaN, which fails every comparison, is replaced too.
  if (!(tolerance >= CANVAS_SPLINE_MIN_TOLERANCE)) tolerance = CANVAS_SPLINE_MIN_TOLERANCE;
  // The knots are left alone, so a spline can be flattened again, say with another tolerance,
  // reusing the array it has.
  spline->num_points = 0;
  canvas_status_t status = spline_decompose_into(spline->knots, tolerance * tolerance, spline, 0);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // For a loop smaller than the tolerance d equals the a already stored, and the result is a
  // single point.
  return spline_add_point(spline, &spline->knots.d);
}

void _canvas_spline_fini(canvas_spline_t *spline) {
  if (spline->points != spline->points_embedded) std::free(spline->points);
  // Back to the embedded array, so that a second call frees nothing.
  spline->points = spline->points_embedded;
  spline->points_size = sizeof spline->points_embedded / sizeof spline->points_embedded[0];
  spline->num_points = 0;
}
