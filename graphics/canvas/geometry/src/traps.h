// Trapezoid lists, the direct cuts of rectangles, triangles and convex quadrilaterals, and polygons: the
// non-horizontal edges the sweep-line tessellator turns into trapezoids.
#pragma once

#include "fixed.h"
#include "path_fixed.h"
#include "status.h"

struct canvas_region_t;

// The part of the band top <= y <= bottom between two infinite lines.
struct canvas_trapezoid_t {
  canvas_fixed_t top, bottom;
  canvas_line_t left, right;
};

struct canvas_traps_t {
  canvas_status_t status;  // the first memory failure, sticky until cleared
  canvas_box_t extents;
  int num_traps;
  int traps_size;
  canvas_trapezoid_t *traps;  // traps_embedded until the first growth
  canvas_trapezoid_t traps_embedded[1];
  bool has_limits;
  canvas_box_t limits;  // added trapezoids are clipped to it
};

void _canvas_traps_init(canvas_traps_t *traps);
void _canvas_traps_init_box(canvas_traps_t *traps, const canvas_box_t *box);
void _canvas_traps_limit(canvas_traps_t *traps, const canvas_box_t *limits);
bool _canvas_traps_get_limit(const canvas_traps_t *traps, canvas_box_t *limits);
void _canvas_traps_clear(canvas_traps_t *traps);
void _canvas_traps_fini(canvas_traps_t *traps);
void _canvas_traps_add_trap(canvas_traps_t *traps, canvas_fixed_t top, canvas_fixed_t bottom, canvas_line_t *left,
                            canvas_line_t *right);
canvas_status_t _canvas_traps_tessellate_rectangle(canvas_traps_t *traps, const canvas_point_t *top_left,
                                                   const canvas_point_t *bottom_right);
canvas_status_t _canvas_traps_tessellate_triangle(canvas_traps_t *traps, const canvas_point_t t[3]);
canvas_status_t _canvas_traps_tessellate_convex_quad(canvas_traps_t *traps, const canvas_point_t q[4]);
void _canvas_traps_extents(const canvas_traps_t *traps, canvas_box_t *extents);
bool _canvas_traps_contain(const canvas_traps_t *traps, double x, double y);
void _canvas_traps_translate(canvas_traps_t *traps, int x, int y);
void _canvas_trapezoid_array_translate_and_scale(canvas_trapezoid_t *offset_traps, const canvas_trapezoid_t *src_traps,
                                                 int num_traps, double tx, double ty, double sx, double sy);
canvas_status_t _canvas_traps_path(const canvas_traps_t *traps, canvas_path_fixed_t *path);
canvas_int_status_t _canvas_traps_extract_region(const canvas_traps_t *traps, canvas_region_t *region);

struct canvas_edge_t {
  canvas_line_t edge;  // from the upper end p1 to the lower end p2
  int downward;  // 1 when given running downwards, 0 when it was turned round
};

constexpr int CANVAS_POLYGON_EMBEDDED_EDGES = 32;

struct canvas_polygon_t {
  canvas_status_t status;
  canvas_point_t first_point;
  canvas_point_t current_point;
  bool has_current_point;
  int num_edges;
  int edges_size;
  canvas_edge_t *edges;  // edges_embedded until the first growth
  canvas_edge_t edges_embedded[CANVAS_POLYGON_EMBEDDED_EDGES];
};

void _canvas_polygon_init(canvas_polygon_t *polygon);
void _canvas_polygon_fini(canvas_polygon_t *polygon);
void _canvas_polygon_move_to(canvas_polygon_t *polygon, const canvas_point_t *point);
void _canvas_polygon_line_to(canvas_polygon_t *polygon, const canvas_point_t *point);
void _canvas_polygon_close(canvas_polygon_t *polygon);
