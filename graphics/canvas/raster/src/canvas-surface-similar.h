// Surfaces made after other surfaces (similar, scratch, solid, clones, snapshots) and the generic
// compositing entry, each through the back end when it can and through images otherwise.
#pragma once

#include "canvas-color.h"
#include "canvas-pattern.h"
#include "canvas-surface.h"

// A surface of the other's kind with its font options and fallback resolution; contents undefined.
canvas_surface_t *_canvas_surface_create_similar_scratch(canvas_surface_t *other, canvas_content_t content, int width,
                                                         int height);
// As scratch, painted all over with the colour.
canvas_surface_t *_canvas_surface_create_similar_solid(canvas_surface_t *other, canvas_content_t content, int width,
                                                       int height, const canvas_color_t *color);
// A surface the destination can draw from holding src's area (x, y, width, height); the offset says where
// that area starts in the clone. Not latched into either surface.
canvas_status_t _canvas_surface_clone_similar(canvas_surface_t *surface, canvas_surface_t *src, int src_x, int src_y,
                                              int width, int height, int *clone_offset_x, int *clone_offset_y,
                                              canvas_surface_t **clone_out);
// An immutable copy; an error surface when the surface is in error or finished.
canvas_surface_t *_canvas_surface_snapshot(canvas_surface_t *surface);
canvas_status_t _canvas_surface_composite(canvas_operator_t op, const canvas_pattern_t *src,
                                          const canvas_pattern_t *mask, canvas_surface_t *dst, int src_x, int src_y,
                                          int mask_x, int mask_y, int dst_x, int dst_y, unsigned int width,
                                          unsigned int height);
