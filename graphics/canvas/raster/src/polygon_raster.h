// A polygon's coverage straight from its edges, without trapezoids: every sample point of mondrel's 8-bit grid
// (15 rows by 17 columns per pixel, at the positions and with the edge stepping of its trapezoid rasteriser)
// counts when it lies inside under the fill rule.
#pragma once

#include <cstdint>

#include "traps.h"

// Writes the coverage of rect (device pixels) into an 8-bit buffer whose first byte is rect's top left pixel.
// The buffer starts cleared; only covered pixels are written.
canvas_status_t _canvas_polygon_rasterize_a8(const canvas_polygon_t *polygon, int fill_rule,
                                             const canvas_rectangle_int_t &rect, uint8_t *data, int stride);
