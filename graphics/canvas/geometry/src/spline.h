// One cubic Bezier segment in 24.8 fixed point, flattened into a polyline within a tolerance of its chord.
#pragma once

#include "fixed.h"
#include "status.h"

struct canvas_spline_knots_t {
  canvas_point_t a, b, c, d;
};

struct canvas_spline_t {
  canvas_spline_knots_t knots;
  canvas_slope_t initial_slope;
  canvas_slope_t final_slope;
  int num_points;
  int points_size;
  canvas_point_t *points;  // points_embedded until the first growth
  canvas_point_t points_embedded[64];
};

// CANVAS_INT_STATUS_DEGENERATE when all four points coincide; such a spline must not be decomposed.
canvas_int_status_t _canvas_spline_init(canvas_spline_t *spline, const canvas_point_t *a, const canvas_point_t *b,
                                        const canvas_point_t *c, const canvas_point_t *d);
canvas_status_t _canvas_spline_decompose(canvas_spline_t *spline, double tolerance);
void _canvas_spline_fini(canvas_spline_t *spline);

// The smallest tolerance the flattening accepts: one 24.8 unit. A NaN, zero or smaller tolerance is raised to
// it, so that the subdivision always ends.
constexpr double CANVAS_SPLINE_MIN_TOLERANCE = 1.0 / 256.0;
