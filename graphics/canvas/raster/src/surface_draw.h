// The drawing operations of the generic surface layer: each asks the back end first and, when it has no such
// operation or answers unsupported, draws through the image fallback (trapezoids and compositing on the
// surface's image).
#pragma once

#include "path_fixed.h"
#include "stroke.h"
#include "surface.h"

canvas_status_t _canvas_surface_paint(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source);
canvas_status_t _canvas_surface_mask(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                     const canvas_pattern_t *mask);
canvas_status_t _canvas_surface_fill(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                     canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double tolerance,
                                     canvas_antialias_t antialias);
canvas_status_t _canvas_surface_stroke(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                       canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                       canvas_matrix_t *ctm_inverse, double tolerance, canvas_antialias_t antialias);
