// What the core calls of the document surfaces (recording, analysis, null, paginated and printing
// surfaces, font subsets), which share this library.
#pragma once

#include "path_fixed.h"
#include "surface.h"

struct canvas_scaled_font_subsets_t;

// A surface that records drawing for replay (width and height -1: unbounded); an error surface on failure.
canvas_surface_t *_canvas_meta_surface_create(canvas_content_t content, int width, int height);
canvas_status_t _canvas_meta_surface_replay(canvas_surface_t *recording, canvas_surface_t *target);
// Appends the geometry of what was recorded to the path; CANVAS_INT_STATUS_UNSUPPORTED for a paint, mask or
// clip, which have no outline.
canvas_int_status_t _canvas_meta_surface_get_path(canvas_surface_t *recording, canvas_path_fixed_t *path);
// The box of everything the recording draws, measured by an unbounded analysis in front of a null surface;
// an empty box when it draws nothing. It writes nothing into the recording: threads may measure one at once.
canvas_status_t _canvas_meta_surface_get_ink_extents(canvas_surface_t *surface, canvas_box_t *ink);

// A surface whose drawing succeeds and draws nothing.
canvas_surface_t *_canvas_null_surface_create(canvas_content_t content);

// A surface that measures what is drawn on it for the target (-1 x -1: unbounded).
canvas_surface_t *_canvas_analysis_surface_create(canvas_surface_t *target, int width, int height);
void _canvas_analysis_surface_set_ctm(canvas_surface_t *surface, const canvas_matrix_t *ctm);
void _canvas_analysis_surface_get_bounding_box(canvas_surface_t *surface, canvas_box_t *bbox);

bool _canvas_surface_is_paginated(const canvas_surface_t *surface);
// The document surface a paginated surface wraps, without a new reference.
canvas_surface_t *_canvas_paginated_surface_get_target(canvas_surface_t *surface);
bool _canvas_surface_is_win32_printing(const canvas_surface_t *surface);

void _canvas_scaled_font_subsets_destroy(canvas_scaled_font_subsets_t *subsets);
