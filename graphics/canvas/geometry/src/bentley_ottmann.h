// Filling: paths into trapezoids under a fill rule, by the rectangle fast path or an exact Bentley-Ottmann
// sweep over the path's polygon.
#pragma once

#include "path_fixed.h"
#include "traps.h"

canvas_status_t _canvas_path_fixed_fill_to_traps(const canvas_path_fixed_t *path, int fill_rule, double tolerance,
                                                 canvas_traps_t *traps);
// Adds the non-overlapping trapezoids of the polygon's inside to traps, clipped to its limits.
canvas_status_t _canvas_bentley_ottmann_tessellate_polygon(canvas_traps_t *traps, const canvas_polygon_t *polygon,
                                                           int fill_rule);
// The polygon of a path's outline, curves flattened within the tolerance: what the sweep fills.
canvas_status_t _canvas_path_fixed_fill_to_polygon(const canvas_path_fixed_t *path, double tolerance,
                                                   canvas_polygon_t *polygon);
