// Stroking: a path's outline under a stroke style, as the union of convex pieces (one per segment, join and
// cap, each wound the same way) that the sweep fills under the winding rule.
#pragma once

#include "matrix.h"
#include "path_fixed.h"
#include "suite/heap.h"
#include "traps.h"

struct canvas_stroke_style_t {
  double line_width;
  canvas_line_cap_t line_cap;
  canvas_line_join_t line_join;
  double miter_limit;
  double *dash;  // owned; none without dashes
  unsigned int num_dashes;
  double dash_offset;
};

void _canvas_stroke_style_init(canvas_stroke_style_t *style);
canvas_status_t _canvas_stroke_style_init_copy(canvas_stroke_style_t *style, const canvas_stroke_style_t *other);
void _canvas_stroke_style_fini(canvas_stroke_style_t *style);

// The stroke of a backend-space path whose user space maps to backend space through ctm and then device.
canvas_status_t _canvas_path_fixed_stroke_to_traps(const canvas_path_fixed_t *path, const canvas_stroke_style_t *style,
                                                   const canvas_matrix_t *ctm, const canvas_matrix_t *device,
                                                   double tolerance, canvas_traps_t *traps);
// The same outline as a polygon of pieces, all wound one way, to be filled under the winding rule.
canvas_status_t _canvas_path_fixed_stroke_to_polygon(const canvas_path_fixed_t *path,
                                                     const canvas_stroke_style_t *style, const canvas_matrix_t *ctm,
                                                     const canvas_matrix_t *device, double tolerance,
                                                     canvas_polygon_t *polygon);

// What a stroke's polygon covers, answered from its edges alone. Each piece is wound counter-clockwise with
// an area, so every edge borders the inside of a piece: the box of the edges is the box of what the stroke
// covers (all zero without edges), and a point lies on the stroke when it lies on an edge or inside under
// the winding rule. Both cost one pass over the edges, however often the pieces overlap.
void _canvas_stroke_polygon_extents(const canvas_polygon_t *polygon, canvas_box_t *extents);
bool _canvas_stroke_polygon_contains(const canvas_polygon_t *polygon, double x, double y);

// The stroke of a path of horizontal and vertical lines only, under a transform that keeps the axes, with
// miter joins, butt or square caps and no dashes: boxes in backend space, overlapping at the joins, whose
// union is what the general stroker's pieces cover. CANVAS_INT_STATUS_UNSUPPORTED for any other stroke, and
// where a piece's corners would not fall exactly on the 24.8 grid.
canvas_int_status_t _canvas_path_fixed_stroke_rectilinear_to_boxes(const canvas_path_fixed_t *path,
                                                                   const canvas_stroke_style_t *style,
                                                                   const canvas_matrix_t *ctm,
                                                                   const canvas_matrix_t *device,
                                                                   suite::growable<canvas_box_t> *boxes);
