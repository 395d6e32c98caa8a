// The public drawing calls: each returns at once on a context in error, checks its own arguments, builds the
// path in backend space or forwards to the top graphics state, and latches the first error that comes back.
#include "context.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// atomic_ref needs a non-const object, hence the cast, though nothing is written. The acquire load
// pairs with the exchange in _canvas_set_error, so a thread that sees an error also sees what was
// written before it.
canvas_status_t load_status(const canvas_context_t *cr) {
  return std::atomic_ref<canvas_status_t>(const_cast<canvas_status_t &>(cr->status)).load(std::memory_order_acquire);
}

// The test that makes errors sticky. It has to come before any use of cr->gstate, which is null in
// the static context.
bool in_error(const canvas_context_t *cr) { return load_status(cr) != CANVAS_STATUS_SUCCESS; }

// The count is a plain int in the struct, so that it can live in malloc'd memory; all access to it
// goes through this view.
std::atomic_ref<int> count_of(canvas_context_t *cr) { return std::atomic_ref<int>(cr->ref_count); }

// Read atomically: references may be taken and dropped on other threads meanwhile.
bool is_static(canvas_context_t *cr) { return count_of(cr).load(std::memory_order_relaxed) == -1; }

// Never written: its status is set and its count is -1.
canvas_context_t nil_context() {
  // Value initialisation zeroes every other field, so gstate is null and the path and user data
  // are empty. Functions that skip the error test must not follow gstate.
  canvas_context_t cr{};
  cr.ref_count = -1;
  cr.status = CANVAS_STATUS_NO_MEMORY;
  return cr;
}

// Shared by all failed creations. Callers get a usable pointer instead of null, and its status
// tells them what happened.
canvas_context_t _canvas_nil = nil_context();

// Latches the refusal of an enumerated value no enumerator names, before it is stored; false when the setter
// must not go on.
bool accepts(canvas_context_t *cr, bool valid) {
  // Setters test in_error first and call this second, so a bad value given to a failed context
  // neither is examined nor replaces the first error.
  if (!valid) _canvas_set_error(cr, CANVAS_STATUS_INVALID_STATUS);
  return valid;
}

// Into 24.8 fixed point, 256 units to the pixel: 1.5 becomes 384.
canvas_fixed_t to_fixed(double v) { return _canvas_fixed_from_double(v); }

// User-space distances through the CTM alone (relative path steps ignore the device offset).
void user_to_device_distance(const canvas_context_t *cr, double *dx, double *dy) {
  // A distance transform leaves out the matrix's translation, which is right for a step: under a
  // scale of 2 and any translation, (3, 1) becomes (6, 2).
  canvas_matrix_transform_distance(&cr->gstate->ctm, dx, dy);
}

}  // namespace

// Only a context still at success takes the new status, so the first error wins: after NO_MEMORY,
// a later NULL_POINTER leaves NO_MEMORY in place. The exchange also fails on the static context,
// whose status is already set, and so never writes to it. The value returned stems from the status
// passed in, not from the latched one, which lets callers such as canvas_in_fill see whether their
// own step failed.
canvas_status_t _canvas_set_error(canvas_context_t *cr, canvas_status_t status) {
  if (status == CANVAS_STATUS_SUCCESS) return status;
  canvas_status_t expected = CANVAS_STATUS_SUCCESS;
  std::atomic_ref<canvas_status_t>(cr->status).compare_exchange_strong(expected, status, std::memory_order_acq_rel);
  return _canvas_error(status);
}

// ---- lifecycle ----

extern "C" canvas_context_t *canvas_create(canvas_surface_t *target) {
  // Only an out-of-memory target leads straight to the static context. A null target or one with
  // another error goes on to _canvas_gstate_init, and the status that returns is latched below.
  if (target != nullptr && canvas_surface_status(target) == CANVAS_STATUS_NO_MEMORY) return &_canvas_nil;
  // No constructor runs on this memory, so each field has to be set by hand before use; a field
  // added to the struct needs its line here.
  auto *cr = static_cast<canvas_context_t *>(std::malloc(sizeof(canvas_context_t)));
  if (cr == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_nil;
  }
  cr->ref_count = 1;
  cr->status = CANVAS_STATUS_SUCCESS;
  _canvas_user_data_array_init(&cr->user_entries);
  _canvas_path_fixed_init(&cr->path);
  cr->gstate_free_list = nullptr;
  // The bottom state is embedded in the context and saves stack further ones above it. That is why
  // canvas_destroy finishes this one without freeing it separately.
  cr->gstate = &cr->base_gstate;
  // A failure here still returns the new context, in error, and the caller must destroy it like
  // any other.
  _canvas_set_error(cr, _canvas_gstate_init(cr->gstate, target));
  return cr;
}

// Returns its argument, so that a call can be used in an assignment. Relaxed order is enough for
// the increment, because the caller already holds a reference that keeps the context alive.
extern "C" canvas_context_t *canvas_reference(canvas_context_t *cr) {
  if (cr == nullptr || is_static(cr)) return cr;
  assert(count_of(cr).load(std::memory_order_relaxed) > 0);
  count_of(cr).fetch_add(1, std::memory_order_relaxed);
  return cr;
}

extern "C" void canvas_destroy(canvas_context_t *cr) {
  if (cr == nullptr || is_static(cr)) return;
  assert(count_of(cr).load(std::memory_order_relaxed) > 0);
  // fetch_sub returns the count before the drop, so 1 means this was the last reference. Acquire
  // and release order make the writes of threads that dropped theirs earlier visible before the
  // teardown starts.
  if (count_of(cr).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Undoes saves that were never restored, until the embedded state is on top. The break keeps a
  // failing restore from looping for ever. Restores are given the free list, so that list is
  // released only after this loop.
  while (cr->gstate != &cr->base_gstate)
    if (_canvas_gstate_restore(&cr->gstate, &cr->gstate_free_list) != CANVAS_STATUS_SUCCESS) break;
  _canvas_gstate_fini(cr->gstate);
  while (cr->gstate_free_list != nullptr) {
    // The link is read before its record is freed.
    canvas_gstate_t *next = cr->gstate_free_list->next;
    std::free(cr->gstate_free_list);
    cr->gstate_free_list = next;
  }
  _canvas_path_fixed_fini(&cr->path);
  _canvas_user_data_array_fini(&cr->user_entries);
  std::free(cr);
}

// A snapshot only: other threads may change the count at once. Null and the static context report
// 0, so the internal -1 never shows as a huge unsigned number.
extern "C" unsigned int canvas_get_reference_count(canvas_context_t *cr) {
  if (cr == nullptr || is_static(cr)) return 0;
  return static_cast<unsigned int>(count_of(cr).load(std::memory_order_relaxed));
}

extern "C" canvas_status_t canvas_status(canvas_context_t *cr) { return load_status(cr); }

extern "C" canvas_status_t canvas_set_user_data(canvas_context_t *cr, const canvas_user_data_key_t *key,
                                                void *user_data, canvas_destroy_func_t destroy) {
  // The shared static context must not collect data from unrelated callers. They get its NO_MEMORY
  // status back, and the data is not stored, so it stays with the caller.
  if (is_static(cr)) return load_status(cr);
  return _canvas_user_data_array_set_data(&cr->user_entries, key, user_data, destroy);
}

extern "C" void *canvas_get_user_data(canvas_context_t *cr, const canvas_user_data_key_t *key) {
  // There is no error test, so entries remain readable after the context has failed; the static
  // context just has an empty array.
  return _canvas_user_data_array_get_data(&cr->user_entries, key);
}

extern "C" void canvas_save(canvas_context_t *cr) {
  if (in_error(cr)) return;
  // The address of the gstate pointer is passed because a save changes which state is on top.
  // Pointers to the old top state must not be kept across this call.
  _canvas_set_error(cr, _canvas_gstate_save(&cr->gstate, &cr->gstate_free_list));
}

extern "C" void canvas_restore(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_restore(&cr->gstate, &cr->gstate_free_list));
}

extern "C" canvas_surface_t *canvas_get_target(canvas_context_t *cr) {
  // The caller gets a surface carrying the context's error instead of null, so it can go on making
  // calls on it.
  if (in_error(cr)) return _canvas_surface_create_in_error(load_status(cr));
  // Returned without taking a reference: the caller must not destroy it, and has to reference it
  // to keep it beyond the context.
  return cr->gstate->creation_target;
}

// ---- state ----

extern "C" void canvas_set_operator(canvas_context_t *cr, canvas_operator_t op) {
  // The order of the two tests matters: in_error comes first, so accepts only latches on a context
  // that was still good. The same holds for the other enumeration setters.
  if (in_error(cr) || !accepts(cr, _canvas_enum_in_range(op, CANVAS_OPERATOR_CLEAR, CANVAS_OPERATOR_SATURATE))) return;
  cr->gstate->op = op;
}

extern "C" canvas_operator_t canvas_get_operator(canvas_context_t *cr) {
  // In error the getters answer with a fixed value instead of reading the state, since the static
  // context has none.
  return in_error(cr) ? CANVAS_OPERATOR_OVER : cr->gstate->op;
}

extern "C" void canvas_set_source(canvas_context_t *cr, canvas_pattern_t *source) {
  if (in_error(cr)) return;
  if (source == nullptr) {
    _canvas_set_error(cr, CANVAS_STATUS_NULL_POINTER);
    return;
  }
  _canvas_set_error(cr, _canvas_gstate_set_source(cr->gstate, source));
}

namespace {

// Drops the old source before the new one is made, then installs it and gives up the local reference.
void replace_source(canvas_context_t *cr, canvas_pattern_t *(*make)(void *), void *closure) {
  // Tested before make runs, so no pattern is built for a context in error. The closure points
  // into the caller's stack frame, which is fine as make is called and done before this returns.
  if (in_error(cr)) return;
  canvas_set_source(cr, &_canvas_pattern_none.base);
  canvas_pattern_t *pattern = make(closure);
  canvas_set_source(cr, pattern);
  canvas_pattern_destroy(pattern);
}

}  // namespace

extern "C" void canvas_set_source_rgb(canvas_context_t *cr, double red, double green, double blue) {
  double rgb[3] = {red, green, blue};
  replace_source(
      cr,
      [](void *c) {
        // The lambdas capture nothing, which is what lets them convert to the plain function
        // pointer replace_source takes; their values travel through the closure instead.
        auto *v = static_cast<double *>(c);
        return canvas_pattern_create_rgb(v[0], v[1], v[2]);
      },
      rgb);
}

extern "C" void canvas_set_source_rgba(canvas_context_t *cr, double red, double green, double blue, double alpha) {
  double rgba[4] = {red, green, blue, alpha};
  replace_source(
      cr,
      [](void *c) {
        auto *v = static_cast<double *>(c);
        return canvas_pattern_create_rgba(v[0], v[1], v[2], v[3]);
      },
      rgba);
}

extern "C" void canvas_set_source_surface(canvas_context_t *cr, canvas_surface_t *surface, double x, double y) {
  struct args {
    canvas_surface_t *surface;
    double x, y;
  } a = {surface, x, y};
  replace_source(
      cr,
      [](void *c) {
        auto *v = static_cast<args *>(c);
        canvas_pattern_t *pattern = canvas_pattern_create_for_surface(v->surface);
        canvas_matrix_t matrix;
        // A pattern matrix maps user space to pattern space, so the offset is negated: with the
        // surface placed at (10, 20), the user point (10, 20) has to read its pixel origin (0, 0).
        canvas_matrix_init_translate(&matrix, -v->x, -v->y);
        canvas_pattern_set_matrix(pattern, &matrix);
        return pattern;
      },
      &a);
}

extern "C" canvas_pattern_t *canvas_get_source(canvas_context_t *cr) {
  // Borrowed, like the target: no reference is added, and the pattern may go away when the source
  // is next replaced.
  return in_error(cr) ? &_canvas_pattern_nil.base : cr->gstate->source;
}

extern "C" void canvas_set_tolerance(canvas_context_t *cr, double tolerance) {
  if (in_error(cr)) return;
  // 1/256, the smallest step of the 24.8 grid. A finer tolerance would ask for curve pieces the
  // path cannot represent; 0 and negative values are raised to it.
  constexpr double one_fixed_unit = 0.00390625;
  if (tolerance < one_fixed_unit) tolerance = one_fixed_unit;
  cr->gstate->tolerance = tolerance;
}

extern "C" double canvas_get_tolerance(canvas_context_t *cr) { return in_error(cr) ? 0.1 : cr->gstate->tolerance; }

extern "C" void canvas_set_fill_rule(canvas_context_t *cr, canvas_fill_rule_t fill_rule) {
  if (in_error(cr) ||
      !accepts(cr, _canvas_enum_in_range(fill_rule, CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD)))
    return;
  cr->gstate->fill_rule = fill_rule;
}

extern "C" canvas_fill_rule_t canvas_get_fill_rule(canvas_context_t *cr) {
  return in_error(cr) ? CANVAS_FILL_RULE_WINDING : cr->gstate->fill_rule;
}

extern "C" void canvas_set_antialias(canvas_context_t *cr, canvas_antialias_t antialias) {
  if (in_error(cr) ||
      !accepts(cr, _canvas_enum_in_range(antialias, CANVAS_ANTIALIAS_DEFAULT, CANVAS_ANTIALIAS_SUBPIXEL)))
    return;
  cr->gstate->antialias = antialias;
}

extern "C" canvas_antialias_t canvas_get_antialias(canvas_context_t *cr) {
  return in_error(cr) ? CANVAS_ANTIALIAS_DEFAULT : cr->gstate->antialias;
}

// A negative width becomes 0. The order of arguments below matters: std::max and std::min return
// the first one when the comparison is false, as it is for a NaN. With 0.0 first, a NaN would turn
// into 0.
extern "C" void canvas_set_line_width(canvas_context_t *cr, double width) {
  if (in_error(cr)) return;
  // An infinite width is the widest finite one, so that every surface draws it as it draws any width
  // wider than the page; a NaN stays and draws nothing.
  width = std::min(std::max(width, 0.0), std::numeric_limits<double>::max());
  cr->gstate->stroke_style.line_width = width;
}

extern "C" double canvas_get_line_width(canvas_context_t *cr) {
  return in_error(cr) ? 2.0 : cr->gstate->stroke_style.line_width;
}

extern "C" void canvas_set_line_cap(canvas_context_t *cr, canvas_line_cap_t line_cap) {
  if (in_error(cr) || !accepts(cr, _canvas_enum_in_range(line_cap, CANVAS_LINE_CAP_BUTT, CANVAS_LINE_CAP_SQUARE)))
    return;
  cr->gstate->stroke_style.line_cap = line_cap;
}

extern "C" canvas_line_cap_t canvas_get_line_cap(canvas_context_t *cr) {
  return in_error(cr) ? CANVAS_LINE_CAP_BUTT : cr->gstate->stroke_style.line_cap;
}

extern "C" void canvas_set_line_join(canvas_context_t *cr, canvas_line_join_t line_join) {
  if (in_error(cr) || !accepts(cr, _canvas_enum_in_range(line_join, CANVAS_LINE_JOIN_MITER, CANVAS_LINE_JOIN_BEVEL)))
    return;
  cr->gstate->stroke_style.line_join = line_join;
}

extern "C" canvas_line_join_t canvas_get_line_join(canvas_context_t *cr) {
  return in_error(cr) ? CANVAS_LINE_JOIN_MITER : cr->gstate->stroke_style.line_join;
}

extern "C" void canvas_set_miter_limit(canvas_context_t *cr, double limit) {
  if (in_error(cr)) return;
  cr->gstate->stroke_style.miter_limit = limit;
}

extern "C" double canvas_get_miter_limit(canvas_context_t *cr) {
  return in_error(cr) ? 10.0 : cr->gstate->stroke_style.miter_limit;
}

extern "C" void canvas_set_dash(canvas_context_t *cr, const double *dashes, int num_dashes, double offset) {
  if (in_error(cr)) return;
  // A null array is refused only together with a positive count, so null with a count of 0 is
  // passed on as an empty dash list.
  if (num_dashes > 0 && dashes == nullptr) {
    _canvas_set_error(cr, CANVAS_STATUS_NULL_POINTER);
    return;
  }
  _canvas_set_error(cr, _canvas_gstate_set_dash(cr->gstate, dashes, num_dashes, offset));
}

extern "C" int canvas_get_dash_count(canvas_context_t *cr) {
  return in_error(cr) ? 0 : static_cast<int>(cr->gstate->stroke_style.num_dashes);
}

// Writes as many doubles as canvas_get_dash_count reports, so the caller sizes the array by that
// first. Either pointer may be null. In error nothing is written, which agrees with the count of 0
// reported then.
extern "C" void canvas_get_dash(canvas_context_t *cr, double *dashes, double *offset) {
  if (in_error(cr)) return;
  const canvas_stroke_style_t &style = cr->gstate->stroke_style;
  if (dashes != nullptr && style.num_dashes > 0) std::memcpy(dashes, style.dash, style.num_dashes * sizeof(double));
  if (offset != nullptr) *offset = style.dash_offset;
}

// ---- transforms ----

extern "C" void canvas_translate(canvas_context_t *cr, double tx, double ty) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_translate(cr->gstate, tx, ty));
}

extern "C" void canvas_scale(canvas_context_t *cr, double sx, double sy) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_scale(cr->gstate, sx, sy));
}

extern "C" void canvas_rotate(canvas_context_t *cr, double angle) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_rotate(cr->gstate, angle));
}

extern "C" void canvas_transform(canvas_context_t *cr, const canvas_matrix_t *matrix) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_transform(cr->gstate, matrix));
}

extern "C" void canvas_set_matrix(canvas_context_t *cr, const canvas_matrix_t *matrix) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_set_matrix(cr->gstate, matrix));
}

extern "C" void canvas_get_matrix(canvas_context_t *cr, canvas_matrix_t *matrix) {
  // The caller's matrix is filled in error too, so it never reads an uninitialised one.
  if (in_error(cr)) {
    canvas_matrix_init_identity(matrix);
    return;
  }
  *matrix = cr->gstate->ctm;
}

extern "C" void canvas_identity_matrix(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_gstate_identity_matrix(cr->gstate);
}

extern "C" void canvas_user_to_device(canvas_context_t *cr, double *x, double *y) {
  if (in_error(cr)) return;
  // The CTM alone, while path points go through _canvas_gstate_user_to_backend. In error the
  // coordinates are left as they came.
  canvas_matrix_transform_point(&cr->gstate->ctm, x, y);
}

extern "C" void canvas_device_to_user(canvas_context_t *cr, double *x, double *y) {
  if (in_error(cr)) return;
  // Relies on ctm_inverse being kept in step with ctm; code that changes one must change the
  // other.
  canvas_matrix_transform_point(&cr->gstate->ctm_inverse, x, y);
}

extern "C" void canvas_user_to_device_distance(canvas_context_t *cr, double *dx, double *dy) {
  if (in_error(cr)) return;
  user_to_device_distance(cr, dx, dy);
}

extern "C" void canvas_device_to_user_distance(canvas_context_t *cr, double *dx, double *dy) {
  if (in_error(cr)) return;
  canvas_matrix_transform_distance(&cr->gstate->ctm_inverse, dx, dy);
}

// ---- path building ----

extern "C" void canvas_new_path(canvas_context_t *cr) {
  if (in_error(cr)) return;
  // Finishing releases what the path holds, and the init makes it an empty path that can be built
  // on again.
  _canvas_path_fixed_fini(&cr->path);
  _canvas_path_fixed_init(&cr->path);
}

extern "C" void canvas_new_sub_path(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_path_fixed_new_sub_path(&cr->path);
}

extern "C" void canvas_move_to(canvas_context_t *cr, double x, double y) {
  if (in_error(cr)) return;
  // Points are transformed as they are added. A later change of the CTM does not move them, so a
  // shape can be built under one transform and stroked under another.
  _canvas_gstate_user_to_backend(cr->gstate, &x, &y);
  _canvas_set_error(cr, _canvas_path_fixed_move_to(&cr->path, to_fixed(x), to_fixed(y)));
}

extern "C" void canvas_line_to(canvas_context_t *cr, double x, double y) {
  if (in_error(cr)) return;
  _canvas_gstate_user_to_backend(cr->gstate, &x, &y);
  _canvas_set_error(cr, _canvas_path_fixed_line_to(&cr->path, to_fixed(x), to_fixed(y)));
}

extern "C" void canvas_curve_to(canvas_context_t *cr, double x1, double y1, double x2, double y2, double x3,
                                double y3) {
  if (in_error(cr)) return;
  _canvas_gstate_user_to_backend(cr->gstate, &x1, &y1);
  _canvas_gstate_user_to_backend(cr->gstate, &x2, &y2);
  _canvas_gstate_user_to_backend(cr->gstate, &x3, &y3);
  _canvas_set_error(cr, _canvas_path_fixed_curve_to(&cr->path, to_fixed(x1), to_fixed(y1), to_fixed(x2), to_fixed(y2),
                                                    to_fixed(x3), to_fixed(y3)));
}

extern "C" void canvas_rel_move_to(canvas_context_t *cr, double dx, double dy) {
  if (in_error(cr)) return;
  // Only the step is converted; it is added to a current point that is already in backend space.
  user_to_device_distance(cr, &dx, &dy);
  _canvas_set_error(cr, _canvas_path_fixed_rel_move_to(&cr->path, to_fixed(dx), to_fixed(dy)));
}

extern "C" void canvas_rel_line_to(canvas_context_t *cr, double dx, double dy) {
  if (in_error(cr)) return;
  user_to_device_distance(cr, &dx, &dy);
  _canvas_set_error(cr, _canvas_path_fixed_rel_line_to(&cr->path, to_fixed(dx), to_fixed(dy)));
}

extern "C" void canvas_rel_curve_to(canvas_context_t *cr, double dx1, double dy1, double dx2, double dy2, double dx3,
                                    double dy3) {
  if (in_error(cr)) return;
  user_to_device_distance(cr, &dx1, &dy1);
  user_to_device_distance(cr, &dx2, &dy2);
  user_to_device_distance(cr, &dx3, &dy3);
  _canvas_set_error(cr, _canvas_path_fixed_rel_curve_to(&cr->path, to_fixed(dx1), to_fixed(dy1), to_fixed(dx2),
                                                        to_fixed(dy2), to_fixed(dx3), to_fixed(dy3)));
}

extern "C" void canvas_rectangle(canvas_context_t *cr, double x, double y, double width, double height) {
  if (in_error(cr)) return;
  // Corners by absolute coordinates: relative 24.8 steps would wrap a huge rectangle to the far side, while
  // absolute ones saturate so that it still covers everything.
  canvas_move_to(cr, x, y);
  // For (2, 3, 10, 5) the corners are (2, 3), (12, 3), (12, 8) and (2, 8). Each call tests for an
  // error itself, so after a failure the rest do nothing.
  canvas_line_to(cr, x + width, y);
  canvas_line_to(cr, x + width, y + height);
  canvas_line_to(cr, x, y + height);
  canvas_close_path(cr);
}

namespace {

// How far a cubic through the ends of an arc of the given angle strays from the unit circle, at most.
double arc_error(double angle) {
  // A quarter turn gives about 0.000545 and an eighth about 0.0000085. Halving the angle cuts the
  // error some 64 times, so the search in arc_segments needs few rounds.
  double s = std::sin(angle / 4), c = std::cos(angle / 4);
  return 4.0 / 27.0 * std::pow(s, 6) / (c * c);
}

// Appends the arc from angle1 sweeping by sweep (either sign) as cubic curves in user space, each short
// enough that it departs from the circle by at most the tolerance on the device.
void arc_segments(canvas_context_t *cr, double xc, double yc, double radius, double angle1, double sweep) {
  // The circle may become an ellipse on the device, and its longer axis is where the error shows
  // most. Dividing the tolerance by it gives the limit for a unit circle: tolerance 0.1 at device
  // radius 100 is 0.001, so quarter turns do and a full circle takes 4 curves. At radius 1000 the
  // limit is 0.0001, which takes eighths and 8 curves.
  double device_radius = _canvas_matrix_transformed_circle_major_axis(&cr->gstate->ctm, radius);
  double tolerance = cr->gstate->tolerance / device_radius;
  // π/1024 departs by under 1e-16 of the radius, finer than 24.8 can hold anywhere in its range: the floor
  // keeps a huge radius from asking for millions of curves.
  double step = M_PI / 2;
  while (step > M_PI / 1024 && !(arc_error(step) <= tolerance)) step /= 2;
  // At least one curve even for a tiny sweep. Sweeps stay below two turns and steps do not go
  // under π/1024, so the count is at most 4096 and fits an int.
  int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / step)));
  double delta = sweep / segments;
  // Length of the control handles on a unit circle, about 0.5523 for a quarter turn. With a
  // negative sweep it is negative as well, which turns the handles round without a separate case.
  double h = 4.0 / 3.0 * std::tan(delta / 4);
  double a = angle1;
  for (int i = 0; i < segments; i++) {
    // Each end is computed from angle1 and not from the previous end, so rounding does not add up
    // along the arc.
    double b = angle1 + sweep * (i + 1) / segments;
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // The first control point lies along the tangent at a, the second back along the tangent at b,
    // so neighbouring curves join smoothly. The start point is not added here: arc has already
    // drawn to it.
    canvas_curve_to(cr, xc + radius * (ca - h * sa), yc + radius * (sa + h * ca), xc + radius * (cb + h * sb),
                    yc + radius * (sb - h * cb), xc + radius * cb, yc + radius * sb);
    a = b;
  }
}

// The sweep from angle1 to angle2 in the given direction, in [0, 2π) as the angles are moved by whole
// turns, except that a sweep beyond one turn keeps one turn plus its remainder. Computed, not looped, so
// that huge angles end at once.
double arc_sweep(double angle1, double angle2, bool negative) {
  double sweep = negative ? angle1 - angle2 : angle2 - angle1;
  // From 0 to 5π gives 2π + π = 3π. A sweep of exactly 2π is not caught here and is returned as it
  // is, a full circle.
  if (sweep > 2 * M_PI) return 2 * M_PI + std::fmod(sweep, 2 * M_PI);
  if (sweep < 0) {
    // From 0 to -π/2 in the positive direction gives -π/2 + 2π = 3π/2. A whole number of turns
    // backwards leaves a remainder of zero, and so an arc of only its start point.
    sweep = std::fmod(sweep, 2 * M_PI);
    if (sweep < 0) sweep += 2 * M_PI;
  }
  return sweep;
}

void arc(canvas_context_t *cr, double xc, double yc, double radius, double angle1, double angle2, bool negative) {
  if (in_error(cr)) return;
  // A radius that is not positive draws nothing; nor do angles or a radius that are not finite, which have
  // no end point.
  if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(angle1) || !std::isfinite(angle2)) return;
  double sweep = arc_sweep(angle1, angle2, negative);
  // Two finite angles can still differ by more than a double holds: 1e308 minus -1e308 is
  // infinite, and fmod then gives a NaN.
  if (!std::isfinite(sweep)) return;
  // Joins the arc to the current point with a straight line. When the sweep is 0 this is all that
  // is drawn.
  canvas_line_to(cr, xc + radius * std::cos(angle1), yc + radius * std::sin(angle1));
  // arc_sweep returns a size without direction, so the sign is put back here.
  if (sweep > 0) arc_segments(cr, xc, yc, radius, angle1, negative ? -sweep : sweep);
}

}  // namespace

extern "C" void canvas_arc(canvas_context_t *cr, double xc, double yc, double radius, double angle1, double angle2) {
  arc(cr, xc, yc, radius, angle1, angle2, false);
}

extern "C" void canvas_arc_negative(canvas_context_t *cr, double xc, double yc, double radius, double angle1,
                                    double angle2) {
  arc(cr, xc, yc, radius, angle1, angle2, true);
}

extern "C" void canvas_close_path(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_path_fixed_close_path(&cr->path));
}

extern "C" canvas_bool_t canvas_has_current_point(canvas_context_t *cr) {
  return !in_error(cr) && cr->path.has_current_point;
}

extern "C" void canvas_get_current_point(canvas_context_t *cr, double *x_out, double *y_out) {
  // (0, 0) is the answer both in error and when the path has no current point;
  // canvas_has_current_point tells that apart from a real origin.
  double x = 0, y = 0;
  canvas_fixed_t fx, fy;
  if (!in_error(cr) && _canvas_path_fixed_get_current_point(&cr->path, &fx, &fy)) {
    // The point is stored in 24.8 backend units, so what comes back can differ slightly from what
    // was passed to canvas_move_to.
    x = _canvas_fixed_to_double(fx);
    y = _canvas_fixed_to_double(fy);
    _canvas_gstate_backend_to_user(cr->gstate, &x, &y);
  }
  if (x_out != nullptr) *x_out = x;
  if (y_out != nullptr) *y_out = y;
}

extern "C" void canvas_path_extents(canvas_context_t *cr, double *x1, double *y1, double *x2, double *y2) {
  if (in_error(cr)) {
    for (double *v : {x1, y1, x2, y2})
      if (v != nullptr) *v = 0;
    return;
  }
  _canvas_gstate_path_extents(cr->gstate, &cr->path, x1, y1, x2, y2);
}

// ---- path copies ----

namespace {

// Two walks over the path: the first counts the data elements, the second fills them in user space.
struct path_copy {
  canvas_context_t *cr;
  canvas_path_data_t *data;  // none while counting
  int count;
  bool overflow;

  // Used by both walks, so the count and the filling cannot disagree. An entry is a header
  // followed by its n points: a line takes 2 elements, a curve 4, a close 1.
  void add(canvas_path_data_type_t type, const canvas_point_t *points, int n) {
    // An entry takes at most 4 elements, so below this limit the sum still fits an int. The flag
    // is checked after the counting walk, before anything is allocated.
    if (count > INT32_MAX - 4) {
      overflow = true;
      return;
    }
    if (data != nullptr) {
      data[count].header.type = type;
      // The length includes the header itself; canvas_append_path steps from entry to entry by it.
      data[count].header.length = n + 1;
      for (int i = 0; i < n; i++) {
        double x = _canvas_fixed_to_double(points[i].x), y = _canvas_fixed_to_double(points[i].y);
        // Uses the CTM in force at the time of the copy, not the one the path was built under: a
        // path built at scale 1 and copied at scale 2 comes back with halved coordinates.
        _canvas_gstate_backend_to_user(cr->gstate, &x, &y);
        data[count + 1 + i].point.x = x;
        data[count + 1 + i].point.y = y;
      }
    }
    count += n + 1;
  }
};

canvas_status_t copy_move_to(void *closure, const canvas_point_t *p) {
  static_cast<path_copy *>(closure)->add(CANVAS_PATH_MOVE_TO, p, 1);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t copy_line_to(void *closure, const canvas_point_t *p) {
  static_cast<path_copy *>(closure)->add(CANVAS_PATH_LINE_TO, p, 1);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t copy_curve_to(void *closure, const canvas_point_t *p0, const canvas_point_t *p1,
                              const canvas_point_t *p2) {
  // add reads its points from one array, while the three arrive by separate pointers.
  const canvas_point_t points[3] = {*p0, *p1, *p2};
  static_cast<path_copy *>(closure)->add(CANVAS_PATH_CURVE_TO, points, 3);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t copy_close_path(void *closure) {
  static_cast<path_copy *>(closure)->add(CANVAS_PATH_CLOSE_PATH, nullptr, 0);
  return CANVAS_STATUS_SUCCESS;
}

canvas_path_t *copy_path(canvas_context_t *cr, bool flat) {
  // Failures are reported in the returned path's status, not by null, and are not latched on the
  // context.
  if (in_error(cr)) return _canvas_path_create_in_error(load_status(cr));
  path_copy copy = {cr, nullptr, 0, false};
  auto walk = [&] {
    // The flat walk takes no curve callback: curves arrive as line segments, split to the current
    // tolerance.
    return flat ? _canvas_path_fixed_interpret_flat(&cr->path, CANVAS_DIRECTION_FORWARD, copy_move_to, copy_line_to,
                                                    copy_close_path, &copy, cr->gstate->tolerance)
                : _canvas_path_fixed_interpret(&cr->path, CANVAS_DIRECTION_FORWARD, copy_move_to, copy_line_to,
                                               copy_curve_to, copy_close_path, &copy);
  };
  canvas_status_t status = walk();
  if (status == CANVAS_STATUS_SUCCESS && copy.overflow) status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_path_create_in_error(status);
  auto *path = static_cast<canvas_path_t *>(std::malloc(sizeof(canvas_path_t)));
  if (path == nullptr) return _canvas_path_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  path->status = CANVAS_STATUS_SUCCESS;
  path->num_data = copy.count;
  path->data = nullptr;
  // An empty path needs no array: it is returned with null data and a count of 0, which
  // canvas_append_path accepts.
  if (copy.count > 0) {
    path->data = static_cast<canvas_path_data_t *>(std::malloc(size_t(copy.count) * sizeof(canvas_path_data_t)));
    if (path->data == nullptr) {
      std::free(path);
      return _canvas_path_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
    }
    // From here on add writes as well, and the count restarts at 0 because it now serves as the
    // write index.
    copy.data = path->data;
    copy.count = 0;
    // The path, the matrix and the tolerance are the same as in the first walk, so it produces
    // exactly the elements that were counted.
    walk();
  }
  return path;
}

}  // namespace

extern "C" canvas_path_t *canvas_copy_path(canvas_context_t *cr) { return copy_path(cr, false); }

extern "C" canvas_path_t *canvas_copy_path_flat(canvas_context_t *cr) { return copy_path(cr, true); }

extern "C" void canvas_append_path(canvas_context_t *cr, const canvas_path_t *path) {
  if (in_error(cr)) return;
  if (path == nullptr) {
    _canvas_set_error(cr, CANVAS_STATUS_NULL_POINTER);
    return;
  }
  // The status and types are read as plain ints: a forged record may hold any value in them.
  int path_status;
  std::memcpy(&path_status, &path->status, sizeof path_status);
  if (path_status != CANVAS_STATUS_SUCCESS) {
    // A status no enumerator names is not latched as it is but replaced, so the context only ever
    // holds a status that can be reported.
    bool known = _canvas_status_is_error(path_status);
    _canvas_set_error(cr, known ? static_cast<canvas_status_t>(path_status) : CANVAS_STATUS_INVALID_STATUS);
    return;
  }
  // Comes before the test for null data, because the copy of an empty path has none.
  if (path->num_data == 0) return;
  if (path->data == nullptr || path->num_data < 0) {
    _canvas_set_error(cr, CANVAS_STATUS_NULL_POINTER);
    return;
  }
  // Every element is checked before it is read: its length must hold its points and stay in the array.
  for (int i = 0; i < path->num_data;) {
    const canvas_path_data_t *d = &path->data[i];
    int length = d->header.length, type;
    std::memcpy(&type, &d->header.type, sizeof type);
    int needed = type == CANVAS_PATH_MOVE_TO || type == CANVAS_PATH_LINE_TO ? 2
                 : type == CANVAS_PATH_CURVE_TO                             ? 4
                 : type == CANVAS_PATH_CLOSE_PATH                           ? 1
                                                                            : 0;
    // Compares with what is left instead of adding length to i, which could overflow. With 5
    // elements and i at 3, a curve of length 4 exceeds the 2 left and is refused. A length of at
    // least 1 also makes sure that the loop moves on.
    if (needed == 0 || length < needed || length > path->num_data - i) {
      // Entries before the bad one have already been added and stay in the path.
      _canvas_set_error(cr, CANVAS_STATUS_INVALID_PATH_DATA);
      return;
    }
    const canvas_path_data_t *p = d + 1;
    switch (type) {
      // Goes through the public calls, so the points are taken as user space under the current
      // CTM.
      case CANVAS_PATH_MOVE_TO: canvas_move_to(cr, p[0].point.x, p[0].point.y); break;
      case CANVAS_PATH_LINE_TO: canvas_line_to(cr, p[0].point.x, p[0].point.y); break;
      case CANVAS_PATH_CURVE_TO:
        canvas_curve_to(cr, p[0].point.x, p[0].point.y, p[1].point.x, p[1].point.y, p[2].point.x, p[2].point.y);
        break;
      default: canvas_close_path(cr); break;
    }
    // Stops at the first failed step; the remaining entries could add nothing to a context in
    // error.
    if (in_error(cr)) return;
    // Steps by the stated length, not by the points used, so an entry may carry extra elements,
    // which are skipped.
    i += length;
  }
}

// ---- drawing and queries ----

extern "C" void canvas_paint(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_paint(cr->gstate));
}

extern "C" void canvas_mask(canvas_context_t *cr, canvas_pattern_t *pattern) {
  if (in_error(cr)) return;
  if (pattern == nullptr) {
    _canvas_set_error(cr, CANVAS_STATUS_NULL_POINTER);
    return;
  }
  _canvas_set_error(cr, _canvas_gstate_mask(cr->gstate, pattern));
}

extern "C" void canvas_mask_surface(canvas_context_t *cr, canvas_surface_t *surface, double x, double y) {
  if (in_error(cr)) return;
  canvas_pattern_t *pattern = canvas_pattern_create_for_surface(surface);
  canvas_matrix_t matrix;
  // Negated for the same reason as in canvas_set_source_surface: user (x, y) has to fall on the
  // mask's origin.
  canvas_matrix_init_translate(&matrix, -x, -y);
  canvas_pattern_set_matrix(pattern, &matrix);
  canvas_mask(cr, pattern);
  canvas_pattern_destroy(pattern);
}

extern "C" void canvas_paint_with_alpha(canvas_context_t *cr, double alpha) {
  if (in_error(cr)) return;
  // Alphas that are opaque in 16 bits paint plainly; 0 and below paint nothing; NaN masks.
  if (alpha >= 65280.0 / 65535.0) {
    // 65280 is 0xFF00, the smallest 16-bit alpha whose upper byte is 255; the limit is about
    // 0.9961. Painting directly spares the mask.
    canvas_paint(cr);
    return;
  }
  if (alpha <= 0) return;
  canvas_color_t color;
  _canvas_color_init_rgba(&color, 1, 1, 1, alpha);
  // Lives on the stack, so no allocation can fail here. It is finished by hand below and must not
  // be referred to after this call.
  canvas_solid_pattern_t mask;
  _canvas_pattern_init_solid(&mask, &color, CANVAS_CONTENT_ALPHA);
  _canvas_set_error(cr, _canvas_gstate_mask(cr->gstate, &mask.base));
  _canvas_pattern_fini(&mask.base);
}

extern "C" void canvas_fill_preserve(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_fill(cr->gstate, &cr->path));
}

extern "C" void canvas_fill(canvas_context_t *cr) {
  // When the fill fails, canvas_new_path sees the error and returns at once, so the path is
  // cleared only after success. The stroke and clip pairs work the same way.
  canvas_fill_preserve(cr);
  canvas_new_path(cr);
}

extern "C" canvas_bool_t canvas_in_fill(canvas_context_t *cr, double x, double y) {
  if (in_error(cr)) return false;
  bool inside = false;
  // The returned status decides, so inside is only trusted when the test itself succeeded.
  if (_canvas_set_error(cr, _canvas_gstate_in_fill(cr->gstate, &cr->path, x, y, &inside)) != CANVAS_STATUS_SUCCESS)
    return false;
  return inside;
}

extern "C" void canvas_fill_extents(canvas_context_t *cr, double *x1, double *y1, double *x2, double *y2) {
  if (in_error(cr)) {
    // Callers read zeros rather than uninitialised values, and may pass null for a bound they do
    // not need.
    for (double *v : {x1, y1, x2, y2})
      if (v != nullptr) *v = 0;
    return;
  }
  _canvas_set_error(cr, _canvas_gstate_fill_extents(cr->gstate, &cr->path, x1, y1, x2, y2));
}

extern "C" void canvas_stroke_preserve(canvas_context_t *cr) {
  if (in_error(cr)) return;
  // The path is handed over in backend space, while the line width in the state is still the
  // number the caller set.
  _canvas_set_error(cr, _canvas_gstate_stroke(cr->gstate, &cr->path));
}

extern "C" void canvas_stroke(canvas_context_t *cr) {
  canvas_stroke_preserve(cr);
  canvas_new_path(cr);
}

extern "C" canvas_bool_t canvas_in_stroke(canvas_context_t *cr, double x, double y) {
  if (in_error(cr)) return false;
  bool inside = false;
  if (_canvas_set_error(cr, _canvas_gstate_in_stroke(cr->gstate, &cr->path, x, y, &inside)) != CANVAS_STATUS_SUCCESS)
    return false;
  return inside;
}

extern "C" void canvas_stroke_extents(canvas_context_t *cr, double *x1, double *y1, double *x2, double *y2) {
  if (in_error(cr)) {
    for (double *v : {x1, y1, x2, y2})
      if (v != nullptr) *v = 0;
    return;
  }
  _canvas_set_error(cr, _canvas_gstate_stroke_extents(cr->gstate, &cr->path, x1, y1, x2, y2));
}

extern "C" void canvas_clip_preserve(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_clip(cr->gstate, &cr->path));
}

extern "C" void canvas_clip(canvas_context_t *cr) {
  canvas_clip_preserve(cr);
  // The path has been made part of the clip by now; clearing it keeps the next shape from being
  // added to it.
  canvas_new_path(cr);
}

extern "C" void canvas_reset_clip(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_gstate_reset_clip(cr->gstate);
}

extern "C" void canvas_clip_extents(canvas_context_t *cr, double *x1, double *y1, double *x2, double *y2) {
  // Zeros are written before the error test, so one loop serves both a context already in error
  // and a query that fails without storing anything.
  for (double *v : {x1, y1, x2, y2})
    if (v != nullptr) *v = 0;
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_clip_extents(cr->gstate, x1, y1, x2, y2));
}

// ---- pages ----

extern "C" void canvas_copy_page(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_copy_page(cr->gstate));
}

extern "C" void canvas_show_page(canvas_context_t *cr) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_show_page(cr->gstate));
}
