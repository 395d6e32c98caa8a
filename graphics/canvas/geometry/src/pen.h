// The pen: the circle of half the line width in user space, taken to device space by the CTM and drawn as a
// convex polygon whose chords stay within the tolerance of the ellipse. Round joins, round caps and curves
// are stroked with it; each vertex carries the slopes of its two sides, so that the vertex the outline runs
// through for a direction of travel (the active one) is found by comparing slopes.
#pragma once

#include "matrix.h"
#include "spline.h"
#include "traps.h"

struct canvas_pen_vertex_t {
  canvas_point_t point;  // offset from the pen's centre, device space
  canvas_slope_t slope_ccw;  // to the next vertex
  canvas_slope_t slope_cw;  // from the previous vertex
};

constexpr int CANVAS_PEN_EMBEDDED_VERTICES = 32;

struct canvas_pen_t {
  double radius;  // user space
  double tolerance;  // device units
  int num_vertices;
  canvas_pen_vertex_t *vertices;  // vertices_embedded, or the heap beyond 32
  canvas_pen_vertex_t vertices_embedded[CANVAS_PEN_EMBEDDED_VERTICES];
};

// How far from the origin a stroke's pieces may reach, in 24.8 units (2^21 device units, an eighth of the
// range): beyond it the sweep's differences could overflow, and no surface is that large. Pieces are cut to
// the square of this half-size.
constexpr canvas_fixed_t CANVAS_STROKE_REACH = canvas_fixed_t{1} << 29;
// The longest semi-axis a pen's vertices span, in device units: the stroke's reach, so that the difference
// of any two of its points, a slope of the hull or the sweep, fits 32 bits.
constexpr double CANVAS_PEN_REACH = double{CANVAS_STROKE_REACH} / CANVAS_FIXED_ONE;

struct canvas_point_double_t {
  double x, y;
};

// Adds a closed contour of device-space points to the polygon, cut to the stroke's reach and wound
// counter-clockwise (positive area), so that the stroke's overlapping pieces add up under the winding rule.
canvas_status_t _canvas_stroke_add_contour(canvas_polygon_t *polygon, const canvas_point_double_t *points,
                                           size_t count);
// True when a point lies beyond the reach, where the contour is cut: the cut rounds the corners it makes,
// so that a piece sharing an edge with another no longer meets it exactly.
bool _canvas_stroke_beyond_reach(const canvas_point_double_t *points, size_t count);

// The vertex count for a circle of this radius under ctm: 4 when the tolerance reaches the major axis M,
// else ceil(π / acos(1 - tolerance / M)) made even. A pen whose major axis passes CANVAS_PEN_REACH is
// counted at that size.
int _canvas_pen_vertices_needed(double tolerance, double radius, const canvas_matrix_t *ctm);
// How many times smaller than the ellipse of this radius its pen is made: 1 up to CANVAS_PEN_REACH, beyond
// it the factor that brings the major axis back to that size. The pen keeps the ellipse's shape, so its
// offsets times this factor point where the full ellipse's do.
double _canvas_pen_scale(double radius, const canvas_matrix_t *ctm);

// The pen's vertices are rounded to the 24.8 grid; where that leaves a vertex that is no corner (a pen
// thinner than the grid, whose points fall on a few lines), the pen is the hull of the rounded points, so
// that it never holds more vertices than the device can tell apart.
canvas_status_t _canvas_pen_init(canvas_pen_t *pen, double radius, double tolerance, const canvas_matrix_t *ctm);
canvas_status_t _canvas_pen_init_copy(canvas_pen_t *pen, const canvas_pen_t *other);
void _canvas_pen_fini(canvas_pen_t *pen);
// Adds the points as vertices and keeps their convex hull; on failure the pen is unchanged.
canvas_status_t _canvas_pen_add_points(canvas_pen_t *pen, const canvas_point_t *points, int count);
// The vertex on the clockwise (right) side of travel in direction slope; 0 for a degenerate pen.
void _canvas_pen_find_active_cw_vertex_index(const canvas_pen_t *pen, const canvas_slope_t *slope, int *index);
// The vertex on the counter-clockwise (left) side; the last one for a degenerate pen.
void _canvas_pen_find_active_ccw_vertex_index(const canvas_pen_t *pen, const canvas_slope_t *slope, int *index);
// Sweeps the pen along the flattened spline, its offsets times scale, and adds what it covers to the
// polygon, wound like the stroker's other pieces (positive area): as one outline, or, where the width
// passes a bend's radius and the outline would fold over itself, as pieces whose union the winding rule
// fills (at each point the turn of the active vertices on both sides as a fan, along each line between
// points the band between the two active vertices). The ends are cut straight across at the pen's active
// vertices.
canvas_status_t _canvas_pen_stroke_spline(canvas_pen_t *pen, canvas_spline_t *spline, double tolerance,
                                          canvas_polygon_t *polygon, double scale = 1);

// Replaces the points of vertices[0..count) by their convex hull, counter-clockwise from the lowest point;
// only the points are written.
canvas_status_t _canvas_hull_compute(canvas_pen_vertex_t *vertices, int *count);
