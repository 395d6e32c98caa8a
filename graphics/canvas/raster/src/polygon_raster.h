// A polygon's or trapezoids' coverage straight from their edges: every sample point of mondrel's 8-bit grid
// (15 rows by 17 columns per pixel, at the positions and with the edge stepping of its trapezoid rasteriser)
// counts when it lies inside under the fill rule.
#pragma once

#include <cstdint>

#include "traps.h"

// Adds the coverage of rect (device pixels) to an 8-bit buffer whose first byte is rect's top left pixel,
// saturating at 255; pixels outside the shape are left as they are.
canvas_status_t _canvas_polygon_rasterize_a8(const canvas_polygon_t *polygon, int fill_rule,
                                             const canvas_rectangle_int_t &rect, uint8_t *data, int stride);
// The same for trapezoids, on the 8-bit grid or, bilevel, mondrel's 1-bit one (a pixel is in when its centre
// is), as 0 or 255: the pixels mondrel gives a trapezoid within its 16.16 range, and the exact ones beyond it.
canvas_status_t _canvas_traps_rasterize_a8(const canvas_trapezoid_t *traps, int num_traps, bool bilevel,
                                           const canvas_rectangle_int_t &rect, uint8_t *data, int stride);
