// A gradient's stops as the PDF and PostScript back ends write them into stitched functions.
#pragma once

#include "pattern.h"

// Colour and alpha of a stop; an alpha function uses channel 3 alone.
struct canvas_color_stop_t {
  double offset;
  double color[4];
};

// A new malloc'd copy of the stops in *out (*count of them, at least the gradient's); for repeat and reflect
// they are made to span exactly 0 to 1. No memory when the copy cannot be made.
canvas_status_t _canvas_gradient_prepare_stops(const canvas_gradient_pattern_t *gradient, canvas_color_stop_t **out,
                                               unsigned int *count);
