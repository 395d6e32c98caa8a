// Surfaces made after other surfaces (similar, scratch, solid, clones, snapshots) and the generic
// compositing entry, each through the back end when it can and through images otherwise.
#pragma once

#include "color.h"
#include "path_fixed.h"
#include "stroke.h"
#include "surface.h"

// A surface of the other's kind with its font options and fallback resolution; contents undefined.
// canvas_surface_create_similar with the content as the int a caller passed, for the calls that hand theirs on.
canvas_surface_t *_canvas_surface_create_similar(canvas_surface_t *other, int content_value, int width, int height);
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
// The back end's combined fill and stroke when it has one, else the fill and then the stroke.
canvas_status_t _canvas_surface_fill_stroke(canvas_surface_t *surface, canvas_operator_t fill_op,
                                            const canvas_pattern_t *fill_source, canvas_fill_rule_t fill_rule,
                                            double fill_tolerance, canvas_antialias_t fill_antialias,
                                            canvas_path_fixed_t *path, canvas_operator_t stroke_op,
                                            const canvas_pattern_t *stroke_source, canvas_stroke_style_t *stroke_style,
                                            canvas_matrix_t *stroke_ctm, canvas_matrix_t *stroke_ctm_inverse,
                                            double stroke_tolerance, canvas_antialias_t stroke_antialias);
// A copy of the image in another format, painted with the source operator; check its status.
canvas_image_surface_t *_canvas_image_surface_clone(canvas_image_surface_t *surface, canvas_format_t format);
