// Text in a graphics state and the surface layer's text entry.
#pragma once

#include "gstate.h"

canvas_status_t _canvas_gstate_ensure_scaled_font(canvas_gstate_t *gstate);
canvas_status_t _canvas_gstate_set_font_face(canvas_gstate_t *gstate, canvas_font_face_t *font_face);
canvas_status_t _canvas_gstate_get_font_face(canvas_gstate_t *gstate, canvas_font_face_t **font_face);
void _canvas_gstate_set_font_size(canvas_gstate_t *gstate, double size);
canvas_status_t _canvas_gstate_set_font_matrix(canvas_gstate_t *gstate, const canvas_matrix_t *matrix);
void _canvas_gstate_set_font_options(canvas_gstate_t *gstate, const canvas_font_options_t *options);

// User-space glyphs into backend space; with out_count those that cannot show inside the clip are dropped.
canvas_status_t _canvas_gstate_transform_glyphs_to_backend(canvas_gstate_t *gstate, const canvas_glyph_t *glyphs,
                                                           int num_glyphs, canvas_glyph_t *out, int *out_count);
canvas_status_t _canvas_gstate_show_text_glyphs(canvas_gstate_t *gstate, const char *utf8, int utf8_len,
                                                const canvas_glyph_t *glyphs, int num_glyphs,
                                                const canvas_text_cluster_t *clusters, int num_clusters,
                                                canvas_text_cluster_flags_t cluster_flags);
// Appends the glyphs' outlines, in backend space.
canvas_status_t _canvas_gstate_glyph_path(canvas_gstate_t *gstate, const canvas_glyph_t *glyphs, int num_glyphs,
                                          canvas_path_fixed_t *path);

// The back end's text operation when it has one, else the glyph masks composited onto the surface.
canvas_status_t _canvas_surface_show_text_glyphs(canvas_surface_t *surface, canvas_operator_t op,
                                                 const canvas_pattern_t *source, const char *utf8, int utf8_len,
                                                 canvas_glyph_t *glyphs, int num_glyphs,
                                                 const canvas_text_cluster_t *clusters, int num_clusters,
                                                 canvas_text_cluster_flags_t cluster_flags,
                                                 canvas_scaled_font_t *scaled_font);
