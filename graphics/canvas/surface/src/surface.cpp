// The generic surface layer: reference counting, the latched status, finishing, device transforms, user
// data, clip serials, extents and the low-level calls that reach a back end's table.
#include "surface.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "matrix.h"

// The image back end's table, which the static surfaces carry.
extern const canvas_surface_backend_t _canvas_image_surface_backend;

namespace {

// Used for both the transform and its inverse, in the static surfaces and in _canvas_surface_init,
// so the pair starts out as true inverses of each other.
constexpr canvas_matrix_t identity_matrix = {1, 0, 0, 1, 0, 0};

// Being constexpr, this fills the static surfaces at compile time, so a creator that fails during
// another file's static initialisation can already hand one out. The count of -1 makes is_static
// true, and the status that is already set makes in_error true, which together keep the later
// calls from writing to the record.
constexpr canvas_surface_t nil_surface(canvas_status_t status) {
  // The values are positional and follow the field order of _canvas_surface. A field inserted or
  // moved there has to be inserted or moved here too.
  return {&_canvas_image_surface_backend,
          CANVAS_SURFACE_TYPE_IMAGE,
          CANVAS_CONTENT_COLOR,
          -1,
          status,
          false,
          {0, 0, 0, nullptr, false},
          identity_matrix,
          identity_matrix,
          0.0,
          0.0,
          0.0,
          0.0,
          nullptr,
          0,
          0,
          false,
          false,
          {0, 0, 0, 0}};
}

// The count and the status change atomically while other threads may read them.
int load_count(canvas_surface_t *surface) {
  // Relaxed order is enough because the value is only compared or reported. The ordering that
  // freeing needs comes from the decrement in canvas_surface_destroy.
  return std::atomic_ref<int>(surface->ref_count).load(std::memory_order_relaxed);
}

// The acquire load pairs with the exchange in _canvas_surface_set_error: a thread that sees an
// error here also sees what the failing thread wrote before latching it.
canvas_status_t load_status(canvas_surface_t *surface) {
  return std::atomic_ref<canvas_status_t>(surface->status).load(std::memory_order_acquire);
}

// An ordinary surface starts at 1 and is freed when its count drops to 0, so -1 cannot be mistaken
// for a live count.
bool is_static(canvas_surface_t *surface) { return load_count(surface) == -1; }

// Entry checks: in error (S), and finished (F), which is latched.
bool in_error(canvas_surface_t *surface) { return load_status(surface) != CANVAS_STATUS_SUCCESS; }

// Latching means that the first call on a finished surface puts it in error, and later calls stop
// at in_error.
canvas_status_t finished_error(canvas_surface_t *surface) {
  return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, CANVAS_STATUS_SURFACE_FINISHED));
}

}  // namespace

// This one doubles as the general failure surface: _canvas_surface_create_in_error returns it for
// a status that has no static surface of its own.
canvas_surface_t _canvas_surface_nil = nil_surface(CANVAS_STATUS_NO_MEMORY);
canvas_surface_t _canvas_surface_nil_read_error = nil_surface(CANVAS_STATUS_READ_ERROR);
canvas_surface_t _canvas_surface_nil_write_error = nil_surface(CANVAS_STATUS_WRITE_ERROR);
canvas_surface_t _canvas_surface_nil_invalid_content = nil_surface(CANVAS_STATUS_INVALID_CONTENT);
canvas_surface_t _canvas_surface_nil_invalid_format = nil_surface(CANVAS_STATUS_INVALID_FORMAT);
canvas_surface_t _canvas_surface_nil_invalid_visual = nil_surface(CANVAS_STATUS_INVALID_VISUAL);
canvas_surface_t _canvas_surface_nil_file_not_found = nil_surface(CANVAS_STATUS_FILE_NOT_FOUND);
canvas_surface_t _canvas_surface_nil_temp_file_error = nil_surface(CANVAS_STATUS_TEMP_FILE_ERROR);
canvas_surface_t _canvas_surface_nil_invalid_stride = nil_surface(CANVAS_STATUS_INVALID_STRIDE);

// Fills only the common header; what follows it in a back end's record is left alone. Old values
// are overwritten without being released, which is why _canvas_surface_reset ends the user entries
// before it calls this on a used record.
void _canvas_surface_init(canvas_surface_t *surface, const canvas_surface_backend_t *backend,
                          canvas_content_t content) {
  _canvas_mutex_initialize();
  surface->backend = backend;
  surface->type = backend->type;
  surface->content = content;
  surface->ref_count = 1;
  surface->status = CANVAS_STATUS_SUCCESS;
  surface->finished = false;
  _canvas_user_data_array_init(&surface->user_entries);
  surface->device_transform = identity_matrix;
  surface->device_transform_inverse = identity_matrix;
  surface->x_resolution = surface->y_resolution = 72.0;
  surface->x_fallback_resolution = surface->y_fallback_resolution = 300.0;
  surface->clip = nullptr;
  surface->next_clip_serial = 0;
  // 0 says that the back end has no clip, which is true of a surface just set up. The first serial
  // handed out is 1, so the first clip never looks already applied.
  surface->applied_clip_serial = 0;
  surface->is_snapshot = false;
  surface->has_font_options = false;
  surface->font_options = {0, 0, 0, 0};
}

// Wraps the result of almost any back-end call: success and internal statuses pass through, real
// errors are latched. The return value reports this call's status, not the latched one. If
// NO_MEMORY is latched and INVALID_MATRIX arrives, the surface keeps NO_MEMORY and the
// INVALID_MATRIX goes to the caller.
canvas_int_status_t _canvas_surface_set_error(canvas_surface_t *surface, canvas_int_status_t status) {
  // An internal status such as CANVAS_INT_STATUS_UNSUPPORTED asks the caller to try another way.
  // Latching it would put the surface in error and block the very fallback it asks for.
  if (status == CANVAS_STATUS_SUCCESS || status >= CANVAS_INT_STATUS_UNSUPPORTED) return status;
  // The first error wins; a surface already in error (the static ones among them) is not written.
  std::atomic_ref<canvas_status_t> latched(surface->status);
  // Two threads may both load success and both try to write; the exchange lets just one of them
  // through. The loser gets the winner's status in expected, which is ignored.
  canvas_status_t expected = CANVAS_STATUS_SUCCESS;
  if (latched.load(std::memory_order_relaxed) == CANVAS_STATUS_SUCCESS)
    latched.compare_exchange_strong(expected, static_cast<canvas_status_t>(status), std::memory_order_acq_rel);
  return _canvas_error(static_cast<canvas_status_t>(status));
}

// The result is shared and needs no release: reference and destroy leave it alone, so callers can
// treat it like any other surface.
canvas_surface_t *_canvas_surface_create_in_error(canvas_status_t status) {
  switch (status) {
    case CANVAS_STATUS_NO_MEMORY: return &_canvas_surface_nil;
    case CANVAS_STATUS_READ_ERROR: return &_canvas_surface_nil_read_error;
    case CANVAS_STATUS_WRITE_ERROR: return &_canvas_surface_nil_write_error;
    case CANVAS_STATUS_INVALID_CONTENT: return &_canvas_surface_nil_invalid_content;
    case CANVAS_STATUS_INVALID_FORMAT: return &_canvas_surface_nil_invalid_format;
    case CANVAS_STATUS_INVALID_VISUAL: return &_canvas_surface_nil_invalid_visual;
    case CANVAS_STATUS_FILE_NOT_FOUND: return &_canvas_surface_nil_file_not_found;
    case CANVAS_STATUS_TEMP_FILE_ERROR: return &_canvas_surface_nil_temp_file_error;
    case CANVAS_STATUS_INVALID_STRIDE: return &_canvas_surface_nil_invalid_stride;
    case CANVAS_STATUS_SUCCESS: assert(!"a surface in error needs an error"); [[fallthrough]];
    // A status without its own surface is reported as no memory: INVALID_MATRIX, for example,
    // gives a surface whose status reads NO_MEMORY. With assertions compiled out, SUCCESS also
    // lands here, so the caller still gets a surface in error.
    default: _canvas_error(CANVAS_STATUS_NO_MEMORY); return &_canvas_surface_nil;
  }
}

// Null and static surfaces come back unchanged, so the result can be stored without a check.
extern "C" canvas_surface_t *canvas_surface_reference(canvas_surface_t *surface) {
  if (surface == nullptr || is_static(surface)) return surface;
  assert(load_count(surface) > 0);
  // Relaxed order suffices: the caller already holds a reference, so the record cannot be freed
  // while the count goes up.
  std::atomic_ref<int>(surface->ref_count).fetch_add(1, std::memory_order_relaxed);
  return surface;
}

extern "C" void canvas_surface_destroy(canvas_surface_t *surface) {
  if (surface == nullptr || is_static(surface)) return;
  assert(load_count(surface) > 0);
  // fetch_sub returns the count before the subtraction, so 1 marks the last reference. The acquire
  // and release order makes the writes of threads that dropped their references earlier visible to
  // the one that now frees the record.
  if (std::atomic_ref<int>(surface->ref_count).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The count is already 0 here, so a back end must not take a new reference to the surface while
  // it flushes or finishes; canvas_surface_reference asserts a positive count. The user entries
  // still exist during that time and are ended afterwards.
  if (!surface->finished) canvas_surface_finish(surface);
  _canvas_user_data_array_fini(&surface->user_entries);
  // The record has to come from malloc or a relative of it, and the common header has to be its
  // first member, as this pointer is the one given to free.
  std::free(surface);
}

// 0 means null or static, not a surface about to be freed. For a shared surface the number may be
// out of date as soon as it is returned.
extern "C" unsigned int canvas_surface_get_reference_count(canvas_surface_t *surface) {
  if (surface == nullptr || is_static(surface)) return 0;
  return static_cast<unsigned int>(load_count(surface));
}

extern "C" canvas_status_t canvas_surface_status(canvas_surface_t *surface) { return load_status(surface); }

// The type field is an int because internal kinds are stored in it too; the cast passes such a
// value through as it is.
extern "C" canvas_surface_type_t canvas_surface_get_type(canvas_surface_t *surface) {
  return static_cast<canvas_surface_type_t>(surface->type);
}

extern "C" canvas_content_t canvas_surface_get_content(canvas_surface_t *surface) { return surface->content; }

// Safe to repeat: a second call returns at once. Only the drawing ends here, the record itself
// lives until its last reference goes.
extern "C" void canvas_surface_finish(canvas_surface_t *surface) {
  if (surface == nullptr || is_static(surface) || surface->finished) return;
  // Flushing has to come first, because canvas_surface_flush does nothing once finished is set. It
  // is also skipped for a surface in error, which then gets only the back end's finish.
  canvas_surface_flush(surface);
  // The back end releases what it holds even when the surface is already in error.
  if (surface->backend->finish != nullptr) _canvas_surface_set_error(surface, surface->backend->finish(surface));
  // Set last, so that the back end can still use the generic calls while it finishes; these would
  // otherwise answer CANVAS_STATUS_SURFACE_FINISHED or assert. It is set even if the back end's
  // finish failed.
  surface->finished = true;
}

// Unlike the setters, a flush after finishing is ignored without latching an error.
extern "C" void canvas_surface_flush(canvas_surface_t *surface) {
  if (in_error(surface) || surface->finished) return;
  if (surface->backend->flush != nullptr) _canvas_surface_set_error(surface, surface->backend->flush(surface));
}

extern "C" void canvas_surface_mark_dirty(canvas_surface_t *surface) {
  // The sizes of -1 reach the back end unchanged, since the rectangle call adjusts only x and y.
  canvas_surface_mark_dirty_rectangle(surface, 0, 0, -1, -1);
}

extern "C" void canvas_surface_mark_dirty_rectangle(canvas_surface_t *surface, int x, int y, int width, int height) {
  if (in_error(surface)) return;
  assert(!surface->is_snapshot);
  if (surface->finished) {
    finished_error(surface);
    return;
  }
  // The pixels changed behind the back end's back: the next drawing call applies its clip again.
  surface->applied_clip_serial = UINT32_MAX;
  // This return comes after the serial was changed, so back ends without the slot get their clip
  // applied again as well.
  if (surface->backend->mark_dirty_rectangle == nullptr) return;
  // The offset is truncated toward zero; the sum saturates rather than overflowing.
  auto shifted = [](int v, double offset) {
    // Examples: 10 with an offset of 2.7 gives 12.7 and then 12; -3 with 0.5 gives -2.5 and then
    // -2.
    double moved = std::trunc(v + offset);
    // Only NaN differs from itself. Converting it to int would be undefined, so the coordinate is
    // then kept unshifted. An out-of-range sum is clamped below: 2147483647 with an offset of 5
    // stays 2147483647.
    if (!(moved == moved)) return v;
    return static_cast<int>(std::clamp(moved, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
  };
  _canvas_surface_set_error(
      surface, surface->backend->mark_dirty_rectangle(surface, shifted(x, surface->device_transform.x0),
                                                      shifted(y, surface->device_transform.y0), width, height));
}

namespace {

// Offsets that are not finite would make the device transform singular; such calls latch an invalid matrix
// and leave the transform as it was, so that it stays invertible.
bool set_device_transform(canvas_surface_t *surface, const canvas_matrix_t &transform) {
  // Inverted in place, so it starts as a copy. The surface is written only after the inversion has
  // succeeded, and both matrices change together, so they stay inverses of each other.
  canvas_matrix_t inverse = transform;
  if (!std::isfinite(transform.x0) || !std::isfinite(transform.y0) ||
      canvas_matrix_invert(&inverse) != CANVAS_STATUS_SUCCESS) {
    _canvas_surface_set_error(surface, CANVAS_STATUS_INVALID_MATRIX);
    return false;
  }
  surface->device_transform = transform;
  surface->device_transform_inverse = inverse;
  return true;
}

// The checks S, N and F of the setters.
bool setter_allowed(canvas_surface_t *surface) {
  // The error check comes first, so the static surfaces leave here before anything could write to
  // them. Changing a snapshot is a caller's mistake and asserts; using a finished surface is an
  // ordinary error and is latched.
  if (in_error(surface)) return false;
  assert(!surface->is_snapshot);
  if (surface->finished) {
    finished_error(surface);
    return false;
  }
  return true;
}

}  // namespace

// Only the translation is replaced, a scale set earlier stays. The offset is in backend units, as
// it is added after scaling: with a scale of 2 and an x offset of 10, device x 5 maps to 2 * 5 +
// 10 = 20.
extern "C" void canvas_surface_set_device_offset(canvas_surface_t *surface, double x_offset, double y_offset) {
  if (!setter_allowed(surface)) return;
  canvas_matrix_t transform = surface->device_transform;
  transform.x0 = x_offset;
  transform.y0 = y_offset;
  set_device_transform(surface, transform);
}

extern "C" void canvas_surface_get_device_offset(canvas_surface_t *surface, double *x_offset, double *y_offset) {
  if (x_offset != nullptr) *x_offset = surface->device_transform.x0;
  if (y_offset != nullptr) *y_offset = surface->device_transform.y0;
}

// Replaces the scale and keeps the offset, so offset and scale can be set in either order with the
// same result. A factor of 0 cannot be inverted: it latches CANVAS_STATUS_INVALID_MATRIX and the
// old transform stays.
void _canvas_surface_set_device_scale(canvas_surface_t *surface, double sx, double sy) {
  if (!setter_allowed(surface)) return;
  canvas_matrix_t transform = {sx, 0, 0, sy, surface->device_transform.x0, surface->device_transform.y0};
  set_device_transform(surface, transform);
}

// An offset alone counts as a transform, not just a scale.
bool _canvas_surface_has_device_transform(const canvas_surface_t *surface) {
  return !_canvas_matrix_is_identity(&surface->device_transform);
}

extern "C" void canvas_surface_set_fallback_resolution(canvas_surface_t *surface, double x_pixels_per_inch,
                                                       double y_pixels_per_inch) {
  if (!setter_allowed(surface)) return;
  // The resolutions become the scale of the fallback images' device transform, which must be invertible
  // and keep the page's orientation.
  const auto usable = [](double ppi) { return ppi > 0 && std::isfinite(ppi); };
  // The comparison with 0 is false for NaN, so NaN is refused along with zero and negative values;
  // isfinite refuses infinity. One bad axis leaves both resolutions as they were.
  if (!usable(x_pixels_per_inch) || !usable(y_pixels_per_inch)) {
    _canvas_surface_set_error(surface, CANVAS_STATUS_INVALID_MATRIX);
    return;
  }
  surface->x_fallback_resolution = x_pixels_per_inch;
  surface->y_fallback_resolution = y_pixels_per_inch;
}

extern "C" void canvas_surface_get_fallback_resolution(canvas_surface_t *surface, double *x_pixels_per_inch,
                                                       double *y_pixels_per_inch) {
  if (x_pixels_per_inch != nullptr) *x_pixels_per_inch = surface->x_fallback_resolution;
  if (y_pixels_per_inch != nullptr) *y_pixels_per_inch = surface->y_fallback_resolution;
}

void _canvas_surface_set_resolution(canvas_surface_t *surface, double x_res, double y_res) {
  if (in_error(surface)) return;
  surface->x_resolution = x_res;
  surface->y_resolution = y_res;
}

// The options are copied, so the caller's record need not outlive the call. Null clears them to
// four zeros and drops the flag.
void _canvas_surface_set_font_options(canvas_surface_t *surface, const canvas_font_options_t *options) {
  if (!setter_allowed(surface)) return;
  surface->has_font_options = options != nullptr;
  surface->font_options = options != nullptr ? *options : canvas_font_options_t{0, 0, 0, 0};
}

extern "C" canvas_status_t canvas_surface_set_user_data(canvas_surface_t *surface, const canvas_user_data_key_t *key,
                                                        void *user_data, canvas_destroy_func_t destroy) {
  // A static surface is shared by all who hold it, so it takes no data. The call returns its error
  // without running destroy, and the caller still owns user_data. Surfaces that are merely in
  // error or finished do accept data.
  if (is_static(surface)) return load_status(surface);
  return _canvas_user_data_array_set_data(&surface->user_entries, key, user_data, destroy);
}

extern "C" void *canvas_surface_get_user_data(canvas_surface_t *surface, const canvas_user_data_key_t *key) {
  // Needs no check for static surfaces: their entry array is empty.
  return _canvas_user_data_array_get_data(&surface->user_entries, key);
}

extern "C" void canvas_surface_copy_page(canvas_surface_t *surface) {
  if (!setter_allowed(surface)) return;
  // A back end without the slot treats this as a success that does nothing; an unsupported answer
  // is dropped without being latched.
  if (surface->backend->copy_page != nullptr) _canvas_surface_set_error(surface, surface->backend->copy_page(surface));
}

extern "C" void canvas_surface_show_page(canvas_surface_t *surface) {
  if (!setter_allowed(surface)) return;
  if (surface->backend->show_page != nullptr) _canvas_surface_set_error(surface, surface->backend->show_page(surface));
}

extern "C" canvas_bool_t canvas_surface_has_show_text_glyphs(canvas_surface_t *surface) {
  if (in_error(surface)) return false;
  if (surface->finished) {
    finished_error(surface);
    return false;
  }
  // The back end is asked first, so it can fill show_text_glyphs and still say no for a particular
  // surface. Without this slot, the presence of show_text_glyphs decides.
  if (surface->backend->has_show_text_glyphs != nullptr) return surface->backend->has_show_text_glyphs(surface);
  return surface->backend->show_text_glyphs != nullptr;
}

// Makes a used record ready for another use in place of freeing it. The caller must hold the only
// reference, since anyone else would see the surface change under them.
canvas_status_t _canvas_surface_reset(canvas_surface_t *surface) {
  if (surface == nullptr || is_static(surface)) return CANVAS_STATUS_SUCCESS;
  assert(load_count(surface) == 1);
  _canvas_user_data_array_fini(&surface->user_entries);
  if (surface->backend->reset != nullptr) {
    // On failure the user entries are already gone and the surface is left in error.
    canvas_status_t status = surface->backend->reset(surface);
    if (status != CANVAS_STATUS_SUCCESS)
      return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, status));
  }
  // Also clears the status and the finished flag, so a surface that was in error becomes usable
  // again. Only the back end and the content carry over; clip serials start again, so those
  // obtained before the reset must not be compared with new ones.
  _canvas_surface_init(surface, surface->backend, surface->content);
  return CANVAS_STATUS_SUCCESS;
}

bool _canvas_surface_is_similar(canvas_surface_t *surface, canvas_surface_t *other, canvas_content_t content) {
  // Surfaces with different tables are never similar. With the same table, the back end may be
  // stricter; without its own test they count as similar.
  if (surface->backend != other->backend) return false;
  if (surface->backend->is_similar != nullptr) return surface->backend->is_similar(surface, other, content);
  return true;
}

canvas_int_status_t _canvas_surface_get_extents(canvas_surface_t *surface, canvas_rectangle_int_t *rectangle) {
  if (in_error(surface)) return load_status(surface);
  if (surface->finished) return finished_error(surface);
  if (surface->backend->get_extents != nullptr) {
    canvas_int_status_t status = surface->backend->get_extents(surface, rectangle);
    if (status != CANVAS_INT_STATUS_UNSUPPORTED) return _canvas_surface_set_error(surface, status);
  }
  *rectangle = {-(1 << 23), -(1 << 23), (1u << 24) - 1, (1u << 24) - 1};
  // The rectangle just written runs from -8388608 to -8388608 + 16777215 = 8388607, so both edges
  // fit a signed 24-bit integer. It can be used as it is by a caller that accepts the unsupported
  // answer.
  return CANVAS_INT_STATUS_UNSUPPORTED;
}

canvas_int_status_t _canvas_surface_acquire_source_image(canvas_surface_t *surface, canvas_image_surface_t **image_out,
                                                         void **image_extra) {
  if (in_error(surface)) return load_status(surface);
  // Callers must rule out a finished surface beforehand: image access asserts where the drawing
  // calls latch an error.
  assert(!surface->finished);
  // Not latched, so the caller can obtain the pixels another way and go on using the surface.
  if (surface->backend->acquire_source_image == nullptr) return CANVAS_INT_STATUS_UNSUPPORTED;
  return _canvas_surface_set_error(surface, surface->backend->acquire_source_image(surface, image_out, image_extra));
}

// Takes the image and extra pointer from the matching acquire. There is no error check, so an
// image acquired before the surface fell into error is still given back.
void _canvas_surface_release_source_image(canvas_surface_t *surface, canvas_image_surface_t *image, void *image_extra) {
  assert(!surface->finished);
  if (surface->backend->release_source_image != nullptr)
    surface->backend->release_source_image(surface, image, image_extra);
}

canvas_int_status_t _canvas_surface_acquire_dest_image(canvas_surface_t *surface, canvas_rectangle_int_t *interest_rect,
                                                       canvas_image_surface_t **image_out,
                                                       canvas_rectangle_int_t *image_rect, void **image_extra) {
  if (in_error(surface)) return load_status(surface);
  assert(!surface->finished);
  if (surface->backend->acquire_dest_image == nullptr) return CANVAS_INT_STATUS_UNSUPPORTED;
  return _canvas_surface_set_error(
      surface, surface->backend->acquire_dest_image(surface, interest_rect, image_out, image_rect, image_extra));
}

// interest_rect, image_rect and image_extra must be those of the acquire, so the back end can tell
// what to put back.
void _canvas_surface_release_dest_image(canvas_surface_t *surface, canvas_rectangle_int_t *interest_rect,
                                        canvas_image_surface_t *image, canvas_rectangle_int_t *image_rect,
                                        void *image_extra) {
  assert(!surface->finished);
  if (surface->backend->release_dest_image != nullptr)
    surface->backend->release_dest_image(surface, interest_rect, image, image_rect, image_extra);
}

canvas_int_status_t _canvas_surface_fill_rectangle(canvas_surface_t *surface, canvas_operator_t op,
                                                   const canvas_color_t *color, int x, int y, int width, int height) {
  // Has to precede the casts: a width of -1 would turn into 4294967295. Zero sizes are passed on.
  if (width < 0 || height < 0) return CANVAS_STATUS_SUCCESS;
  canvas_rectangle_int_t rect = {x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  return _canvas_surface_fill_rectangles(surface, op, color, &rect, 1);
}

canvas_int_status_t _canvas_surface_fill_rectangles(canvas_surface_t *surface, canvas_operator_t op,
                                                    const canvas_color_t *color, canvas_rectangle_int_t *rects,
                                                    int num_rects) {
  if (in_error(surface)) return load_status(surface);
  assert(!surface->is_snapshot);
  if (surface->finished) return finished_error(surface);
  // Comes after the state checks, so even an empty call on a finished surface latches the error.
  if (num_rects <= 0) return CANVAS_STATUS_SUCCESS;
  // Starting as unsupported sends a missing slot and a back end that declines down the same path,
  // to the image fallback. Any other back-end error skips the fallback and is latched.
  canvas_int_status_t status = CANVAS_INT_STATUS_UNSUPPORTED;
  if (surface->backend->fill_rectangles != nullptr)
    status = surface->backend->fill_rectangles(surface, op, color, rects, num_rects);
  if (status == CANVAS_INT_STATUS_UNSUPPORTED)
    status = _canvas_surface_fallback_fill_rectangles(surface, op, color, rects, num_rects);
  return _canvas_surface_set_error(surface, status);
}

canvas_clip_mode_t _canvas_surface_get_clip_mode(const canvas_surface_t *surface) {
  // A path slot wins when a back end fills both. With neither, the back end cannot clip by itself.
  if (surface->backend->intersect_clip_path != nullptr) return CANVAS_CLIP_MODE_PATH;
  if (surface->backend->set_clip_region != nullptr) return CANVAS_CLIP_MODE_REGION;
  return CANVAS_CLIP_MODE_MASK;
}

uint32_t _canvas_surface_allocate_clip_serial(canvas_surface_t *surface) {
  if (in_error(surface)) return 0;
  // Serial 0 means no clip, so it is never handed out.
  if (++surface->next_clip_serial == 0) ++surface->next_clip_serial;
  // The counter wraps: after 4294967295 it becomes 0, is raised once more, and 1 is returned. A
  // surface in error returned 0 above.
  return surface->next_clip_serial;
}

uint32_t _canvas_surface_get_current_clip_serial(const canvas_surface_t *surface) {
  return surface->applied_clip_serial;
}

canvas_clip_t *_canvas_surface_get_clip(const canvas_surface_t *surface) { return surface->clip; }

canvas_status_t _canvas_surface_reset_clip(canvas_surface_t *surface) {
  if (in_error(surface)) return load_status(surface);
  if (surface->finished) return finished_error(surface);
  // Recorded before the back end is called. If the call then fails with a real error, the surface
  // is in error and is not drawn on with a stale clip.
  surface->applied_clip_serial = 0;
  // A null path takes the clip away; the other arguments are fillers. A back end with both slots
  // gets both calls, since either may hold a clip.
  if (surface->backend->intersect_clip_path != nullptr) {
    canvas_int_status_t status = surface->backend->intersect_clip_path(surface, nullptr, CANVAS_FILL_RULE_WINDING, 0,
                                                                       CANVAS_ANTIALIAS_DEFAULT);
    if (status != CANVAS_STATUS_SUCCESS)
      return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, status));
  }
  if (surface->backend->set_clip_region != nullptr) {
    canvas_int_status_t status = surface->backend->set_clip_region(surface, nullptr);
    if (status != CANVAS_STATUS_SUCCESS)
      return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, status));
  }
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_surface_set_clip_region(canvas_surface_t *surface, canvas_region_t *region, uint32_t serial) {
  if (in_error(surface)) return load_status(surface);
  // Callers must know that the slot exists, for example from CANVAS_CLIP_MODE_REGION.
  assert(surface->backend->set_clip_region != nullptr);
  // The caller passes the serial of the clip that the region came from, so a later comparison can
  // tell that it is applied. Passing 0 would make the surface look unclipped.
  surface->applied_clip_serial = serial;
  return static_cast<canvas_status_t>(
      _canvas_surface_set_error(surface, surface->backend->set_clip_region(surface, region)));
}
