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

struct canvas_point_double_t {
  double x, y;
};

// Adds a closed contour of device-space points to the polygon, cut to the stroke's reach and wound
// counter-clockwise (positive area), so that the stroke's overlapping pieces add up under the winding rule.
canvas_status_t _canvas_stroke_add_contour(canvas_polygon_t *polygon, const canvas_point_double_t *points,
                                           size_t count);

// The vertex count for a circle of this radius under ctm: 4 when the tolerance reaches the major axis M,
// else ceil(π / acos(1 - tolerance / M)) made even. A pen reaching farther than three times the stroke's
// reach is counted at that size and cut to the square of that half-size, which still holds every point of
// the reach within the pen of a centre inside it.
int _canvas_pen_vertices_needed(double tolerance, double radius, const canvas_matrix_t *ctm);

canvas_status_t _canvas_pen_init(canvas_pen_t *pen, double radius, double tolerance, const canvas_matrix_t *ctm);
canvas_status_t _canvas_pen_init_copy(canvas_pen_t *pen, const canvas_pen_t *other);
void _canvas_pen_fini(canvas_pen_t *pen);
// Adds the points as vertices and keeps their convex hull; on failure the pen is unchanged.
canvas_status_t _canvas_pen_add_points(canvas_pen_t *pen, const canvas_point_t *points, int count);
// The vertex on the clockwise (right) side of travel in direction slope; 0 for a degenerate pen.
void _canvas_pen_find_active_cw_vertex_index(const canvas_pen_t *pen, const canvas_slope_t *slope, int *index);
// The vertex on the counter-clockwise (left) side; the last one for a degenerate pen.
void _canvas_pen_find_active_ccw_vertex_index(const canvas_pen_t *pen, const canvas_slope_t *slope, int *index);
// Sweeps the pen along the flattened spline and adds the outline to the polygon as one contour, wound like
// the stroker's other pieces (positive area), its ends cut straight across at the pen's active vertices.
canvas_status_t _canvas_pen_stroke_spline(canvas_pen_t *pen, canvas_spline_t *spline, double tolerance,
                                          canvas_polygon_t *polygon);

// Replaces the points of vertices[0..count) by their convex hull, counter-clockwise from the lowest point;
// only the points are written.
canvas_status_t _canvas_hull_compute(canvas_pen_vertex_t *vertices, int *count);
