// Graphics states: saving and restoring, transforms kept with their inverses, the drawing operations, which
// hand the path and a device-space copy of the source to the surface layer, and the clip as user rectangles.
#include "gstate.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bentley_ottmann.h"
#include "surface_draw.h"
#include "traps.h"

// Keeps a chain of states linked through next: a save pushes a copy holding its own references, so
// a restore can finalise the top and leave the state below usable. Drawing calls refuse a source
// in error, hand the clip to the target, build a transformed copy of the source on the stack, call
// the surface and finalise the copy. Setting a source freezes the current inverse in
// source_ctm_inverse, so later transforms do not move it. Extents and hit tests build their
// geometry in backend space and convert points or boxes through the target's device transform and
// the ctm.
canvas_status_t _canvas_gstate_init(canvas_gstate_t *gstate, canvas_surface_t *target) {
  gstate->op = CANVAS_OPERATOR_OVER;
  gstate->tolerance = 0.1;
  gstate->antialias = CANVAS_ANTIALIAS_DEFAULT;
  _canvas_stroke_style_init(&gstate->stroke_style);
  gstate->fill_rule = CANVAS_FILL_RULE_WINDING;
  _canvas_clip_init(&gstate->clip, target);
  // Two references are taken on the same surface. A redirect later replaces target and leaves
  // creation_target alone, and _canvas_gstate_fini drops one reference for each field.
  gstate->target = canvas_surface_reference(target);
  gstate->parent_target = nullptr;
  gstate->creation_target = canvas_surface_reference(target);
  canvas_matrix_init_identity(&gstate->ctm);
  gstate->ctm_inverse = gstate->ctm;
  gstate->source_ctm_inverse = gstate->ctm;
  gstate->source = _canvas_pattern_create_solid(_canvas_stock_color(CANVAS_STOCK_BLACK), CANVAS_CONTENT_COLOR);
  gstate->font_face = nullptr;
  gstate->scaled_font = nullptr;
  canvas_matrix_init_scale(&gstate->font_matrix, 10, 10);
  gstate->font_options = {0, 0, 0, 0};
  gstate->next = nullptr;
  // The state is complete before these checks, so that it can always be finalised.
  if (target == nullptr) return _canvas_error(CANVAS_STATUS_NULL_POINTER);
  canvas_status_t status = canvas_surface_status(target);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return canvas_pattern_status(gstate->source);
}

// Releases what the state owns but not the struct itself, which may be the context's embedded
// base_gstate or a heap block about to join the free list. next is left alone, since it links the
// chain rather than owning anything.
void _canvas_gstate_fini(canvas_gstate_t *gstate) {
  _canvas_stroke_style_fini(&gstate->stroke_style);
  _canvas_clip_reset(&gstate->clip);
  _canvas_region_fini(&gstate->clip.region);
  canvas_surface_destroy(gstate->target);
  gstate->target = nullptr;
  canvas_surface_destroy(gstate->parent_target);
  gstate->parent_target = nullptr;
  canvas_surface_destroy(gstate->creation_target);
  gstate->creation_target = nullptr;
  canvas_pattern_destroy(gstate->source);
  gstate->source = nullptr;
  canvas_font_face_destroy(gstate->font_face);
  gstate->font_face = nullptr;
  canvas_scaled_font_destroy(gstate->scaled_font);
  gstate->scaled_font = nullptr;
}

// Pushes a copy of *top, reusing a released state before allocating. On failure *top is unchanged,
// and a block already obtained goes to the free list, so nothing leaks and the caller's stack is
// still valid.
canvas_status_t _canvas_gstate_save(canvas_gstate_t **top, canvas_gstate_t **free_list) {
  canvas_gstate_t *copy = *free_list;
  if (copy != nullptr) {
    *free_list = copy->next;
  } else {
    copy = static_cast<canvas_gstate_t *>(std::malloc(sizeof(canvas_gstate_t)));
    if (copy == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  *copy = **top;
  // The struct assignment above copied bare pointers, so the copy and the top now name the same
  // dash array and clip parts. These two calls give the copy its own hold on them; if the clip
  // copy fails, the finished stroke style is undone.
  canvas_status_t status = _canvas_stroke_style_init_copy(&copy->stroke_style, &(*top)->stroke_style);
  if (status == CANVAS_STATUS_SUCCESS) {
    status = _canvas_clip_init_copy(&copy->clip, &(*top)->clip);
    if (status != CANVAS_STATUS_SUCCESS) _canvas_stroke_style_fini(&copy->stroke_style);
  }
  // The pointers still in the copy are borrowed, as no references have been taken yet. It can go
  // on the free list without finalising, because the next save overwrites the whole struct.
  if (status != CANVAS_STATUS_SUCCESS) {
    copy->next = *free_list;
    *free_list = copy;
    return status;
  }
  // References are taken only after the steps that can fail, so the error path above has none to
  // drop. From here the copy matches what _canvas_gstate_fini releases.
  canvas_surface_reference(copy->target);
  // A group belongs to the state that pushed it.
  copy->parent_target = nullptr;
  canvas_surface_reference(copy->creation_target);
  canvas_pattern_reference(copy->source);
  canvas_font_face_reference(copy->font_face);
  canvas_scaled_font_reference(copy->scaled_font);
  copy->next = *top;
  *top = copy;
  return CANVAS_STATUS_SUCCESS;
}

// Pops the top state and keeps its memory for the next save. If that state was redirected to a
// group, finalising it drops its reference on the group, which is why canvas_pop_group takes its
// own reference before restoring.
canvas_status_t _canvas_gstate_restore(canvas_gstate_t **top, canvas_gstate_t **free_list) {
  canvas_gstate_t *old = *top;
  // The bottom state has no next and can't be popped, so a balanced context always keeps one
  // usable state. The test comes before any change, so a refused restore leaves the stack intact.
  if (old->next == nullptr) return _canvas_error(CANVAS_STATUS_RESTORE_WITHOUT_SAVE);
  *top = old->next;
  // next must still be read before this point and rewritten after it: the stack has already moved
  // on to the state below, and the same field now links the block into the free list.
  _canvas_gstate_fini(old);
  old->next = *free_list;
  *free_list = old;
  return CANVAS_STATUS_SUCCESS;
}

// Turns a freshly saved state into a group's state. A save must come first: the new state's clip
// is rebuilt from next, and the later restore is what brings the old target back.
canvas_status_t _canvas_gstate_redirect_target(canvas_gstate_t *gstate, canvas_surface_t *child) {
  assert(gstate->parent_target == nullptr && gstate->next != nullptr);
  // The reference target held passes to parent_target, so none is taken here; only the child gains
  // one. A non-null parent_target is also how canvas_pop_group knows that this state pushed a
  // group.
  gstate->parent_target = gstate->target;
  gstate->target = canvas_surface_reference(child);
  // The clip inherited from the save was made for the parent surface. It is emptied, then rebuilt
  // for the child from the saved state below, which still holds the parent's clip unchanged.
  _canvas_clip_reset(&gstate->clip);
  _canvas_region_fini(&gstate->clip.region);
  canvas_status_t status = _canvas_clip_init_deep_copy(&gstate->clip, &gstate->next->clip, child);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The same device area in the group's coordinates.
  const canvas_matrix_t &from = gstate->parent_target->device_transform, &to = child->device_transform;
  // With a parent offset of 0 and a group whose area starts at (30, 20),
  // canvas_push_group_with_content sets the child's offset to (-30, -20). The clip moves by the
  // same amount, so its corner at (30, 20) lands on the group's pixel (0, 0).
  _canvas_clip_translate(&gstate->clip, _canvas_fixed_from_double(to.x0 - from.x0),
                         _canvas_fixed_from_double(to.y0 - from.y0));
  return CANVAS_STATUS_SUCCESS;
}

// Installs the pattern with a reference of the state's own; the caller keeps its own. A pattern in
// error is refused before anything changes, so the previous source stays in place.
canvas_status_t _canvas_gstate_set_source(canvas_gstate_t *gstate, canvas_pattern_t *source) {
  canvas_status_t status = canvas_pattern_status(source);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Reference first: installing the current source again must not free it.
  canvas_pattern_reference(source);
  canvas_pattern_destroy(gstate->source);
  gstate->source = source;
  // Records the user space in force now. A later translate or scale changes ctm_inverse but not
  // this copy, so the source stays where it was set while new paths move.
  gstate->source_ctm_inverse = gstate->ctm_inverse;
  return CANVAS_STATUS_SUCCESS;
}

namespace {

// Any ordinary number squared is at least 0, and an infinity squared is still infinity, so NaN
// alone fails the comparison. Infinite arguments therefore pass here and are caught by usable_ctm
// in apply.
bool is_nan(double v) { return !(v * v >= 0); }

// An invertible matrix of finite entries: one with an infinite or NaN entry places nothing anywhere, and
// would carry its non-numbers into every document written under it.
bool usable_ctm(const canvas_matrix_t &m) {
  for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0})
    if (!std::isfinite(v)) return false;
  return _canvas_matrix_is_invertible(&m);
}

// ctm = step then ctm; ctm_inverse = ctm_inverse then inverse_step.
canvas_status_t apply(canvas_gstate_t *gstate, const canvas_matrix_t &step, const canvas_matrix_t &inverse_step) {
  // The new step acts on user points before the old ctm, and its inverse acts after the old
  // inverse. With a ctm that scales by 2, a translate of 5 sends x = 1 to 6 and then 12; the
  // inverse takes 12 to 6 and then 1. Both products overwrite one of their own operands, so
  // canvas_matrix_multiply must allow that.
  canvas_matrix_multiply(&gstate->ctm, &step, &gstate->ctm);
  if (!usable_ctm(gstate->ctm)) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  canvas_matrix_multiply(&gstate->ctm_inverse, &gstate->ctm_inverse, &inverse_step);
  // The inverse is tested on its own because it can overflow while the ctm stays finite.
  return usable_ctm(gstate->ctm_inverse) ? CANVAS_STATUS_SUCCESS : _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
}

}  // namespace

// The inverse step is simply the opposite shift, which avoids a general matrix inversion and its
// rounding.
canvas_status_t _canvas_gstate_translate(canvas_gstate_t *gstate, double tx, double ty) {
  if (is_nan(tx) || is_nan(ty)) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  canvas_matrix_t step, inverse;
  canvas_matrix_init_translate(&step, tx, ty);
  canvas_matrix_init_translate(&inverse, -tx, -ty);
  return apply(gstate, step, inverse);
}

canvas_status_t _canvas_gstate_scale(canvas_gstate_t *gstate, double sx, double sy) {
  // The product catches a zero in either factor, and also pairs whose product underflows: 1e-200
  // by 1e-200 gives 0 and is refused. It must come before the divisions below. A factor as small
  // as 1e-310 with the other at 1 passes, but its reciprocal overflows to infinity and apply
  // refuses it.
  if (sx * sy == 0 || is_nan(sx * sy)) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  canvas_matrix_t step, inverse;
  canvas_matrix_init_scale(&step, sx, sy);
  canvas_matrix_init_scale(&inverse, 1 / sx, 1 / sy);
  return apply(gstate, step, inverse);
}

// Turning back by the same angle is the inverse, so no inversion is needed. An infinite angle
// passes the NaN test, but its sine and cosine are NaN and apply refuses the result.
canvas_status_t _canvas_gstate_rotate(canvas_gstate_t *gstate, double angle) {
  if (angle == 0) return CANVAS_STATUS_SUCCESS;
  if (is_nan(angle)) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  canvas_matrix_t step, inverse;
  canvas_matrix_init_rotate(&step, angle);
  canvas_matrix_init_rotate(&inverse, -angle);
  return apply(gstate, step, inverse);
}

// Takes an arbitrary matrix, so the inverse has to be computed. It is computed on a copy before
// the state is touched; a singular matrix leaves both ctm and ctm_inverse as they were.
canvas_status_t _canvas_gstate_transform(canvas_gstate_t *gstate, const canvas_matrix_t *matrix) {
  if (_canvas_matrix_is_identity(matrix)) return CANVAS_STATUS_SUCCESS;
  canvas_matrix_t inverse = *matrix;
  canvas_status_t status = canvas_matrix_invert(&inverse);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return apply(gstate, *matrix, inverse);
}

// Replaces the ctm instead of composing with it. Every check comes before the two writes, so a
// refused matrix leaves the old pair in step.
canvas_status_t _canvas_gstate_set_matrix(canvas_gstate_t *gstate, const canvas_matrix_t *matrix) {
  // Compares bytes, not values: 0.0 and -0.0 count as different, which costs no more than
  // recomputing the inverse. On a match the existing inverse is kept.
  if (std::memcmp(matrix, &gstate->ctm, sizeof *matrix) == 0) return CANVAS_STATUS_SUCCESS;
  canvas_matrix_t inverse = *matrix;
  if (!usable_ctm(*matrix) || canvas_matrix_invert(&inverse) != CANVAS_STATUS_SUCCESS || !usable_ctm(inverse))
    return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  gstate->ctm = *matrix;
  gstate->ctm_inverse = inverse;
  return CANVAS_STATUS_SUCCESS;
}

// The identity is its own inverse, so neither matrix needs checking. The source is unaffected, as
// it follows source_ctm_inverse.
void _canvas_gstate_identity_matrix(canvas_gstate_t *gstate) {
  canvas_matrix_init_identity(&gstate->ctm);
  canvas_matrix_init_identity(&gstate->ctm_inverse);
}

// Applies the ctm first and the target's device transform second. With a scale of 2 and a device
// offset of (10, 10), user point (3, 4) becomes (6, 8) and then (16, 18). Inside a group the
// target is the group's surface, so its offset is the one used.
void _canvas_gstate_user_to_backend(const canvas_gstate_t *gstate, double *x, double *y) {
  canvas_matrix_transform_point(&gstate->ctm, x, y);
  canvas_matrix_transform_point(&gstate->target->device_transform, x, y);
}

// Undoes the two steps in the opposite order: (16, 18) goes back to (6, 8) and then (3, 4).
void _canvas_gstate_backend_to_user(const canvas_gstate_t *gstate, double *x, double *y) {
  canvas_matrix_transform_point(&gstate->target->device_transform_inverse, x, y);
  canvas_matrix_transform_point(&gstate->ctm_inverse, x, y);
}

// Converts a box in place. Under a rotation the image of a box is no longer upright, so the result
// is the upright box around it and can be larger than the true area. is_tight reports whether the
// two coincide; callers that don't care pass null.
void _canvas_gstate_backend_to_user_rectangle(const canvas_gstate_t *gstate, double *x1, double *y1, double *x2,
                                              double *y2, bool *is_tight) {
  canvas_matrix_t matrix;
  canvas_matrix_multiply(&matrix, &gstate->target->device_transform_inverse, &gstate->ctm_inverse);
  _canvas_matrix_transform_bounding_box(&matrix, x1, y1, x2, y2, is_tight);
}

namespace {

// The source fixed in the user space of the moment it was set, as a device-space copy on the caller's stack.
canvas_status_t transformed_source(const canvas_gstate_t *gstate, canvas_pattern_union_t *copy) {
  // Works on a copy because the pattern may be shared with the caller and other saved states,
  // whose matrix must not change. The caller finalises the copy after drawing.
  canvas_status_t status = _canvas_pattern_init_copy(&copy->base, gstate->source);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The type is tested first, since the surface member of the union has meaning for surface
  // patterns only. For a group popped and set under the same ctm, this step and the next cancel
  // the factors canvas_pop_group put into the matrix, leaving the group's own device transform.
  if (copy->base.type == CANVAS_PATTERN_TYPE_SURFACE && _canvas_surface_has_device_transform(copy->surface.surface))
    _canvas_pattern_transform(&copy->base, &copy->surface.surface->device_transform);
  _canvas_pattern_transform(&copy->base, &gstate->source_ctm_inverse);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// Both early checks come before the source copy exists, so their return has nothing to finalise.
// The clip is handed over on every call because states sharing one target can have different
// clips.
canvas_status_t _canvas_gstate_paint(canvas_gstate_t *gstate) {
  canvas_status_t status = canvas_pattern_status(gstate->source);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_surface_set_clip(gstate->target, &gstate->clip);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pattern_union_t source;
  status = transformed_source(gstate, &source);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_surface_paint(gstate->target, gstate->op, &source.base);
  _canvas_pattern_fini(&source.base);
  return status;
}

// A mask in error is reported ahead of a source in error. Once past the early return, both copies
// are made and both are finalised on the way out, whether or not the mask was drawn.
canvas_status_t _canvas_gstate_mask(canvas_gstate_t *gstate, canvas_pattern_t *mask) {
  canvas_status_t status = canvas_pattern_status(mask);
  if (status == CANVAS_STATUS_SUCCESS) status = canvas_pattern_status(gstate->source);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_surface_set_clip(gstate->target, &gstate->clip);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The source keeps the user space of its time; the mask follows the current one.
  canvas_pattern_union_t source, mask_copy;
  status = transformed_source(gstate, &source);
  _canvas_pattern_init_copy(&mask_copy.base, mask);
  if (mask_copy.base.type == CANVAS_PATTERN_TYPE_SURFACE &&
      _canvas_surface_has_device_transform(mask_copy.surface.surface))
    _canvas_pattern_transform(&mask_copy.base, &mask_copy.surface.surface->device_transform);
  _canvas_pattern_transform(&mask_copy.base, &gstate->ctm_inverse);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_surface_mask(gstate->target, gstate->op, &source.base, &mask_copy.base);
  _canvas_pattern_fini(&mask_copy.base);
  _canvas_pattern_fini(&source.base);
  return status;
}

// The path is already in backend space, so it goes to the surface untransformed; only the source
// needs converting.
canvas_status_t _canvas_gstate_fill(canvas_gstate_t *gstate, canvas_path_fixed_t *path) {
  canvas_status_t status = canvas_pattern_status(gstate->source);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_surface_set_clip(gstate->target, &gstate->clip);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pattern_union_t source;
  status = transformed_source(gstate, &source);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_surface_fill(gstate->target, gstate->op, &source.base, path, gstate->fill_rule, gstate->tolerance,
                                  gstate->antialias);
  _canvas_pattern_fini(&source.base);
  return status;
}

// Tests a user-space point against the fill. The point is moved into backend space to meet the
// path there, and the clip plays no part in the answer. On failure inside is false and the status
// is returned.
canvas_status_t _canvas_gstate_in_fill(canvas_gstate_t *gstate, canvas_path_fixed_t *path, double x, double y,
                                       bool *inside) {
  _canvas_gstate_user_to_backend(gstate, &x, &y);
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  // The fill rule is settled while the trapezoids are made, so the containment test needs just the
  // point.
  canvas_status_t status = _canvas_path_fixed_fill_to_traps(path, gstate->fill_rule, gstate->tolerance, &traps);
  *inside = status == CANVAS_STATUS_SUCCESS && _canvas_traps_contain(&traps, x, y);
  _canvas_traps_fini(&traps);
  return status;
}

namespace {

// A backend-space box in user space, into the outputs given; all zero without one.
void user_extents(canvas_gstate_t *gstate, const canvas_box_t *box, double *x1, double *y1, double *x2, double *y2) {
  double px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  // Without a box the zeros skip the conversion; otherwise an empty shape under a translated ctm
  // would report a point away from the origin.
  if (box != nullptr) {
    _canvas_box_to_doubles(box, &px1, &py1, &px2, &py2);
    _canvas_gstate_backend_to_user_rectangle(gstate, &px1, &py1, &px2, &py2, nullptr);
  }
  if (x1 != nullptr) *x1 = px1;
  if (y1 != nullptr) *y1 = py1;
  if (x2 != nullptr) *x2 = px2;
  if (y2 != nullptr) *y2 = py2;
}

// The stroke's outline as drawing fills it. The extents and hit tests read it directly: tessellating it
// would cost the square of its pieces where wide strokes overlap.
canvas_status_t stroke_to_polygon(canvas_gstate_t *gstate, canvas_path_fixed_t *path, canvas_polygon_t *polygon) {
  return _canvas_path_fixed_stroke_to_polygon(path, &gstate->stroke_style, &gstate->ctm,
                                              &gstate->target->device_transform, gstate->tolerance, polygon);
}

}  // namespace

// Measures the path's own bounds, ignoring fill rule, line width and clip. A path that encloses no
// area, such as a single line, can therefore have extents here and none in
// _canvas_gstate_fill_extents.
void _canvas_gstate_path_extents(const canvas_gstate_t *gstate, const canvas_path_fixed_t *path, double *x1, double *y1,
                                 double *x2, double *y2) {
  double px1, py1, px2, py2;
  _canvas_path_fixed_bounds(path, &px1, &py1, &px2, &py2, gstate->tolerance);
  _canvas_gstate_backend_to_user_rectangle(gstate, &px1, &py1, &px2, &py2, nullptr);
  if (x1 != nullptr) *x1 = px1;
  if (y1 != nullptr) *y1 = py1;
  if (x2 != nullptr) *x2 = px2;
  if (y2 != nullptr) *y2 = py2;
}

canvas_status_t _canvas_gstate_fill_extents(canvas_gstate_t *gstate, canvas_path_fixed_t *path, double *x1, double *y1,
                                            double *x2, double *y2) {
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  canvas_status_t status = _canvas_path_fixed_fill_to_traps(path, gstate->fill_rule, gstate->tolerance, &traps);
  canvas_box_t box;
  // box is written only when there is at least one trapezoid, and the same flag decides whether it
  // is read. An empty fill and a failed one both give zeros; the returned status tells them apart.
  const bool filled = status == CANVAS_STATUS_SUCCESS && traps.num_traps > 0;
  if (filled) _canvas_traps_extents(&traps, &box);
  _canvas_traps_fini(&traps);
  user_extents(gstate, filled ? &box : nullptr, x1, y1, x2, y2);
  return status;
}

// Follows the same pattern as the fill extents, but with the outline polygon: no edges means
// nothing was stroked, and the outputs are zero.
canvas_status_t _canvas_gstate_stroke_extents(canvas_gstate_t *gstate, canvas_path_fixed_t *path, double *x1,
                                              double *y1, double *x2, double *y2) {
  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  canvas_status_t status = stroke_to_polygon(gstate, path, &polygon);
  canvas_box_t box;
  const bool stroked = status == CANVAS_STATUS_SUCCESS && polygon.num_edges > 0;
  if (stroked) _canvas_stroke_polygon_extents(&polygon, &box);
  _canvas_polygon_fini(&polygon);
  user_extents(gstate, stroked ? &box : nullptr, x1, y1, x2, y2);
  return status;
}

// The outline is built in backend space with the line width shaped by the ctm, so the point has to
// be converted before the test.
canvas_status_t _canvas_gstate_in_stroke(canvas_gstate_t *gstate, canvas_path_fixed_t *path, double x, double y,
                                         bool *inside) {
  _canvas_gstate_user_to_backend(gstate, &x, &y);
  canvas_polygon_t polygon;
  _canvas_polygon_init(&polygon);
  canvas_status_t status = stroke_to_polygon(gstate, path, &polygon);
  *inside = status == CANVAS_STATUS_SUCCESS && _canvas_stroke_polygon_contains(&polygon, x, y);
  _canvas_polygon_fini(&polygon);
  return status;
}

canvas_status_t _canvas_gstate_stroke(canvas_gstate_t *gstate, canvas_path_fixed_t *path) {
  canvas_status_t status = canvas_pattern_status(gstate->source);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Written as a negated comparison so that a NaN width is caught along with zero and negative
  // ones. Such a stroke succeeds without touching the target, but a source in error has already
  // been reported above.
  if (!(gstate->stroke_style.line_width > 0)) return CANVAS_STATUS_SUCCESS;
  status = _canvas_surface_set_clip(gstate->target, &gstate->clip);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pattern_union_t source;
  status = transformed_source(gstate, &source);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_surface_stroke(gstate->target, gstate->op, &source.base, path, &gstate->stroke_style, &gstate->ctm,
                                    &gstate->ctm_inverse, gstate->tolerance, gstate->antialias);
  _canvas_pattern_fini(&source.base);
  return status;
}

// Copies the caller's array. The old pattern is dropped first, and a count of 0 stops there, which
// leaves a solid line. For dashes {4, 2} and offset -3 the period is 6, ceil(3 / 6 + 0.5) is 1,
// and the stored offset is 3, the same place in the pattern.
canvas_status_t _canvas_gstate_set_dash(canvas_gstate_t *gstate, const double *dashes, int num_dashes, double offset) {
  canvas_stroke_style_t &style = gstate->stroke_style;
  std::free(style.dash);
  style.dash = nullptr;
  style.num_dashes = 0;
  style.dash_offset = 0;
  if (num_dashes == 0) return CANVAS_STATUS_SUCCESS;
  if (num_dashes < 0 || num_dashes >= 268435455) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  style.dash = static_cast<double *>(std::malloc(static_cast<size_t>(num_dashes) * sizeof(double)));
  if (style.dash == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  std::memcpy(style.dash, dashes, static_cast<size_t>(num_dashes) * sizeof(double));
  style.num_dashes = static_cast<unsigned>(num_dashes);
  double period = 0;
  for (int i = 0; i < num_dashes; i++) {
    // NaN is refused with the negative values: no dash pattern can be made of it.
    if (!(dashes[i] >= 0)) return _canvas_error(CANVAS_STATUS_INVALID_DASH);
    period += dashes[i];
  }
  // All lengths are zero here, so the pattern would never advance along the path. This also keeps
  // the division by period below from dividing by zero.
  if (period == 0) return _canvas_error(CANVAS_STATUS_INVALID_DASH);
  // A single length serves as both dash and gap: {5} repeats every 10 units, so an offset of -3
  // becomes 7.
  if (num_dashes == 1) period *= 2;
  // A negative offset moves up by whole periods; one that is not finite starts the pattern at 0.
  if (!std::isfinite(offset) || !std::isfinite(period)) offset = 0;
  else if (offset < 0) offset += std::ceil(-offset / period + 0.5) * period;
  style.dash_offset = offset;
  return CANVAS_STATUS_SUCCESS;
}

// Path and clip are both in backend space, so the ctm is not needed. The fill rule, tolerance and
// antialias in force at this call are the ones used.
canvas_status_t _canvas_gstate_clip(canvas_gstate_t *gstate, canvas_path_fixed_t *path) {
  return _canvas_clip_clip(&gstate->clip, path, gstate->fill_rule, gstate->tolerance, gstate->antialias,
                           gstate->target);
}

void _canvas_gstate_reset_clip(canvas_gstate_t *gstate) { _canvas_clip_reset(&gstate->clip); }

// Gives the drawable area in user space. As the conversion returns an upright box, a rotated ctm
// yields a box larger than the area itself.
canvas_status_t _canvas_gstate_clip_extents(canvas_gstate_t *gstate, double *x1, double *y1, double *x2, double *y2) {
  canvas_rectangle_int_t extents;
  // A target without bounds reports the very large rectangle, which the clip then narrows.
  canvas_int_status_t status = _canvas_surface_get_extents(gstate->target, &extents);
  if (status == CANVAS_STATUS_SUCCESS || status == CANVAS_INT_STATUS_UNSUPPORTED)
    status = _canvas_clip_intersect_to_rectangle(&gstate->clip, &extents);
  if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);
  // The corners are added as doubles, so the very large rectangle of an unbounded target can't
  // overflow an integer.
  double px1 = extents.x, py1 = extents.y;
  double px2 = px1 + extents.width, py2 = py1 + extents.height;
  _canvas_gstate_backend_to_user_rectangle(gstate, &px1, &py1, &px2, &py2, nullptr);
  if (x1 != nullptr) *x1 = px1;
  if (y1 != nullptr) *y1 = py1;
  if (x2 != nullptr) *x2 = px2;
  if (y2 != nullptr) *y2 = py2;
  return CANVAS_STATUS_SUCCESS;
}

// Static results that report a failure without allocating. They are shared between callers, so
// canvas_rectangle_list_destroy has to recognise them by address.
canvas_rectangle_list_t _canvas_rectangles_nil = {CANVAS_STATUS_NO_MEMORY, nullptr, 0};
canvas_rectangle_list_t _canvas_rectangles_not_representable = {CANVAS_STATUS_CLIP_NOT_REPRESENTABLE, nullptr, 0};

namespace {

canvas_rectangle_list_t *not_representable() {
  _canvas_error(CANVAS_STATUS_CLIP_NOT_REPRESENTABLE);
  return &_canvas_rectangles_not_representable;
}

// The user-space rectangle of a backend box; false when it is not exactly the box's image.
bool user_rectangle(canvas_gstate_t *gstate, const canvas_box_int_t &box, canvas_rectangle_t *out) {
  // Under a scale of 2 the box (10, 20) to (30, 60) becomes x 5, y 10, width 10, height 20. A
  // rotation by 45 degrees makes the box a diamond, which no rectangle can express, and the result
  // is false.
  double x1 = box.p1.x, y1 = box.p1.y, x2 = box.p2.x, y2 = box.p2.y;
  bool is_tight;
  _canvas_gstate_backend_to_user_rectangle(gstate, &x1, &y1, &x2, &y2, &is_tight);
  *out = {x1, y1, x2 - x1, y2 - y1};
  return is_tight;
}

}  // namespace

// Returns an allocated list, or one of the two static ones on failure. A fully clipped state
// succeeds with a count of 0 and a null array, which differs from a clip that can't be written as
// rectangles.
canvas_rectangle_list_t *_canvas_clip_copy_rectangle_list(const canvas_clip_t *clip, canvas_gstate_t *gstate) {
  int count = 0;
  canvas_rectangle_t *rectangles = nullptr;
  if (!clip->all_clipped) {
    // A clip held as a surface or a path is not a set of whole-pixel boxes, so it has no rectangle
    // form. This must be ruled out before the region is read as the complete clip.
    if (clip->surface != nullptr || clip->path != nullptr) return not_representable();
    canvas_box_int_t *boxes = nullptr, whole;
    if (clip->has_region) {
      if (_canvas_region_get_boxes(&clip->region, &count, &boxes) != CANVAS_STATUS_SUCCESS)
        return &_canvas_rectangles_nil;
    } else {
      canvas_rectangle_int_t extents;
      // With no clip the whole target is the answer. An unbounded target has no such rectangle, so
      // it is reported as not representable, unlike in _canvas_gstate_clip_extents.
      if (_canvas_surface_get_extents(gstate->target, &extents) != CANVAS_STATUS_SUCCESS) return not_representable();
      whole = {{extents.x, extents.y},
               {extents.x + static_cast<int>(extents.width), extents.y + static_cast<int>(extents.height)}};
      count = 1;
    }
    if (count > 0) {
      rectangles = static_cast<canvas_rectangle_t *>(
          std::malloc(sizeof(canvas_rectangle_t) * static_cast<size_t>(count)));
      if (rectangles == nullptr) {
        _canvas_region_boxes_fini(const_cast<canvas_region_t *>(&clip->region), boxes);
        _canvas_error(CANVAS_STATUS_NO_MEMORY);
        return &_canvas_rectangles_nil;
      }
    }
    bool exact = true;
    // boxes stays null when the whole target is used, which selects the one box on the stack. The
    // loop stops at the first inexact rectangle, as one is enough to refuse the list.
    for (int i = 0; i < count && exact; i++)
      exact = user_rectangle(gstate, boxes != nullptr ? boxes[i] : whole, &rectangles[i]);
    // The boxes are given back before the result is examined, so the refusal below has just the
    // rectangle array to free.
    if (boxes != nullptr) _canvas_region_boxes_fini(const_cast<canvas_region_t *>(&clip->region), boxes);
    if (!exact) {
      std::free(rectangles);
      return not_representable();
    }
  }
  auto *list = static_cast<canvas_rectangle_list_t *>(std::malloc(sizeof(canvas_rectangle_list_t)));
  if (list == nullptr) {
    std::free(rectangles);
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_rectangles_nil;
  }
  *list = {CANVAS_STATUS_SUCCESS, rectangles, count};
  return list;
}

extern "C" void canvas_rectangle_list_destroy(canvas_rectangle_list_t *list) {
  // The static lists were never allocated and must not reach free. Lists with a null array, such
  // as those for a fully clipped state or a context in error, need no special case because freeing
  // null does nothing.
  if (list == nullptr || list == &_canvas_rectangles_nil || list == &_canvas_rectangles_not_representable) return;
  std::free(list->rectangles);
  std::free(list);
}

// The outcome is read from the surface afterwards, so an error it already carried is returned too.
canvas_status_t _canvas_gstate_show_page(canvas_gstate_t *gstate) {
  canvas_surface_show_page(gstate->target);
  return canvas_surface_status(gstate->target);
}

canvas_status_t _canvas_gstate_copy_page(canvas_gstate_t *gstate) {
  canvas_surface_copy_page(gstate->target);
  return canvas_surface_status(gstate->target);
}
