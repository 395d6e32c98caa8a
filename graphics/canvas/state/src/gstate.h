// Graphics states: what a drawing call needs besides the path (operator, tolerance, antialiasing, fill rule,
// targets, the user-to-device transform and the source), kept by the drawing context as a stack.
#pragma once

#include "clip.h"
#include "path_fixed.h"
#include "pattern.h"
#include "stroke.h"
#include "surface.h"

struct canvas_gstate_t {
  canvas_operator_t op;
  double tolerance;
  canvas_antialias_t antialias;
  canvas_stroke_style_t stroke_style;
  canvas_fill_rule_t fill_rule;
  canvas_clip_t clip;
  canvas_surface_t *target;  // one reference; inside a group, the group surface
  canvas_surface_t *parent_target;  // one reference or null: what a state redirected to a group drew into
  canvas_surface_t *creation_target;  // one reference; never changes
  canvas_matrix_t ctm;  // user space to device space
  canvas_matrix_t ctm_inverse;
  canvas_matrix_t source_ctm_inverse;  // ctm_inverse when the source was set: the source stays put after
  canvas_pattern_t *source;  // one reference
  canvas_font_face_t *font_face;  // one reference; null until text needs the default face
  canvas_scaled_font_t *scaled_font;  // one reference; null until text needs it, dropped when its key changes
  canvas_matrix_t font_matrix;
  canvas_font_options_t font_options;
  canvas_gstate_t *next;  // the saved state below, or the next free state
};

canvas_status_t _canvas_gstate_init(canvas_gstate_t *gstate, canvas_surface_t *target);
void _canvas_gstate_fini(canvas_gstate_t *gstate);
canvas_status_t _canvas_gstate_save(canvas_gstate_t **top, canvas_gstate_t **free_list);
canvas_status_t _canvas_gstate_restore(canvas_gstate_t **top, canvas_gstate_t **free_list);

// Makes the state draw into a group surface: the clip becomes a deep copy of the saved state's, moved into
// the group's coordinates.
canvas_status_t _canvas_gstate_redirect_target(canvas_gstate_t *gstate, canvas_surface_t *child);
inline bool _canvas_gstate_is_redirected(const canvas_gstate_t *gstate) {
  return gstate->target != gstate->creation_target;
}

canvas_status_t _canvas_gstate_set_source(canvas_gstate_t *gstate, canvas_pattern_t *source);
canvas_status_t _canvas_gstate_translate(canvas_gstate_t *gstate, double tx, double ty);
canvas_status_t _canvas_gstate_scale(canvas_gstate_t *gstate, double sx, double sy);
canvas_status_t _canvas_gstate_rotate(canvas_gstate_t *gstate, double angle);
canvas_status_t _canvas_gstate_transform(canvas_gstate_t *gstate, const canvas_matrix_t *matrix);
canvas_status_t _canvas_gstate_set_matrix(canvas_gstate_t *gstate, const canvas_matrix_t *matrix);
void _canvas_gstate_identity_matrix(canvas_gstate_t *gstate);

void _canvas_gstate_user_to_backend(const canvas_gstate_t *gstate, double *x, double *y);
void _canvas_gstate_backend_to_user(const canvas_gstate_t *gstate, double *x, double *y);
// The user-space bounding box of a backend rectangle; is_tight (optional) tells whether it is the exact image.
void _canvas_gstate_backend_to_user_rectangle(const canvas_gstate_t *gstate, double *x1, double *y1, double *x2,
                                              double *y2, bool *is_tight);

canvas_status_t _canvas_gstate_set_dash(canvas_gstate_t *gstate, const double *dashes, int num_dashes, double offset);
canvas_status_t _canvas_gstate_stroke(canvas_gstate_t *gstate, canvas_path_fixed_t *path);
canvas_status_t _canvas_gstate_in_stroke(canvas_gstate_t *gstate, canvas_path_fixed_t *path, double x, double y,
                                         bool *inside);
canvas_status_t _canvas_gstate_stroke_extents(canvas_gstate_t *gstate, canvas_path_fixed_t *path, double *x1,
                                              double *y1, double *x2, double *y2);
canvas_status_t _canvas_gstate_clip(canvas_gstate_t *gstate, canvas_path_fixed_t *path);
void _canvas_gstate_reset_clip(canvas_gstate_t *gstate);
canvas_status_t _canvas_gstate_clip_extents(canvas_gstate_t *gstate, double *x1, double *y1, double *x2, double *y2);
// The clip as user-space rectangles; a mask, or a region that is not exact rectangles in user space, gives
// the static not-representable list.
canvas_rectangle_list_t *_canvas_clip_copy_rectangle_list(const canvas_clip_t *clip, canvas_gstate_t *gstate);
extern canvas_rectangle_list_t _canvas_rectangles_nil;
extern canvas_rectangle_list_t _canvas_rectangles_not_representable;
canvas_status_t _canvas_gstate_paint(canvas_gstate_t *gstate);
canvas_status_t _canvas_gstate_mask(canvas_gstate_t *gstate, canvas_pattern_t *mask);
canvas_status_t _canvas_gstate_fill(canvas_gstate_t *gstate, canvas_path_fixed_t *path);
canvas_status_t _canvas_gstate_in_fill(canvas_gstate_t *gstate, canvas_path_fixed_t *path, double x, double y,
                                       bool *inside);
void _canvas_gstate_path_extents(const canvas_gstate_t *gstate, const canvas_path_fixed_t *path, double *x1, double *y1,
                                 double *x2, double *y2);
canvas_status_t _canvas_gstate_show_page(canvas_gstate_t *gstate);
canvas_status_t _canvas_gstate_copy_page(canvas_gstate_t *gstate);
canvas_status_t _canvas_gstate_fill_extents(canvas_gstate_t *gstate, canvas_path_fixed_t *path, double *x1, double *y1,
                                            double *x2, double *y2);
