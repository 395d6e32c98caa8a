// Solid and surface patterns: the public calls, copies, the opacity tests and acquisition as an image surface.
#include "canvas-pattern.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <new>

#include "canvas-matrix.h"

namespace {

// Builds and manages solid and surface patterns, and turns either kind into an image with sampling
// attributes that a compositor can read. Creation yields a counted heap object or, when that
// fails, a static one whose count of -1 makes reference, destroy and error setting leave it alone.
// The status field keeps the first error, after which the setters do nothing. Drawing code takes a
// stack copy with init_copy, transforms it, acquires an image, applies the attributes, then
// releases the image with the same attributes before calling fini on the copy.
constexpr canvas_solid_pattern_t nil_pattern(canvas_status_t status) {
  return {{CANVAS_PATTERN_TYPE_SOLID,
           -1,
           status,
           {0, 0, 0, nullptr, 0},
           {1, 0, 0, 1, 0, 0},
           CANVAS_FILTER_GOOD,
           CANVAS_EXTEND_PAD},
          {0, 0, 0, 0, 0, 0, 0, 0},
          static_cast<canvas_content_t>(0)};
}

bool is_static(const canvas_pattern_t *pattern) { return pattern->ref_count == -1; }

std::atomic_ref<int> count_of(canvas_pattern_t *pattern) { return std::atomic_ref<int>(pattern->ref_count); }

// The const_cast is there only because atomic_ref needs a non-const object; nothing is written.
// The acquire load pairs with the compare-exchange in _canvas_pattern_set_error, which may run on
// another thread.
canvas_status_t load_status(const canvas_pattern_t *pattern) {
  return std::atomic_ref<canvas_status_t>(const_cast<canvas_status_t &>(pattern->status))
      .load(std::memory_order_acquire);
}

// Fills in the base fields only, so the caller must still set the colour and content, or the
// surface. The count of 1 belongs to whoever asked for the pattern.
void init_common(canvas_pattern_t *pattern, canvas_pattern_type_t type) {
  pattern->type = type;
  pattern->ref_count = 1;
  pattern->status = CANVAS_STATUS_SUCCESS;
  _canvas_user_data_array_init(&pattern->user_data);
  canvas_matrix_init_identity(&pattern->matrix);
  pattern->filter = CANVAS_FILTER_GOOD;
  pattern->extend = type == CANVAS_PATTERN_TYPE_SURFACE ? CANVAS_EXTEND_NONE : CANVAS_EXTEND_PAD;
}

// Components are clamped before the colour is built, so (1.5, -0.2, 0.5, 1) becomes (1, 0, 0.5, 1)
// rather than an error.
canvas_pattern_t *create_solid_rgba(double red, double green, double blue, double alpha, canvas_content_t content) {
  _canvas_restrict_value(&red, 0, 1);
  _canvas_restrict_value(&green, 0, 1);
  _canvas_restrict_value(&blue, 0, 1);
  _canvas_restrict_value(&alpha, 0, 1);
  canvas_color_t color;
  _canvas_color_init_rgba(&color, red, green, blue, alpha);
  return _canvas_pattern_create_solid(&color, content);
}

}  // namespace

// Returned in place of a null pointer when allocation fails, so callers can go on using the result
// and find the error in its status.
canvas_solid_pattern_t _canvas_pattern_nil = nil_pattern(CANVAS_STATUS_NO_MEMORY);
canvas_solid_pattern_t _canvas_pattern_nil_null_pointer = nil_pattern(CANVAS_STATUS_NULL_POINTER);
// Holds a success status, so it passes the status checks, and its zero alpha keeps it from
// counting as opaque.
canvas_solid_pattern_t _canvas_pattern_none = nil_pattern(CANVAS_STATUS_SUCCESS);

void _canvas_pattern_init_solid(canvas_solid_pattern_t *pattern, const canvas_color_t *color,
                                canvas_content_t content) {
  // An opaque colour needs no alpha channel wherever it is painted.
  if (content == CANVAS_CONTENT_COLOR_ALPHA && color->alpha_short >= 0xff00) content = CANVAS_CONTENT_COLOR;
  // The 0xff00 limit above matches the 8-bit pixels made in _canvas_pattern_acquire_surface:
  // 0xff00 >> 8 is 255, while 0xfeff >> 8 is only 254. The two must change together.
  init_common(&pattern->base, CANVAS_PATTERN_TYPE_SOLID);
  pattern->color = *color;
  pattern->content = content;
}

// Does not return null: failure shows only in the status of the static pattern. The heap block is
// later freed through its base pointer, which works because base is the first member.
canvas_pattern_t *_canvas_pattern_create_solid(const canvas_color_t *color, canvas_content_t content) {
  auto *pattern = static_cast<canvas_solid_pattern_t *>(std::malloc(sizeof(canvas_solid_pattern_t)));
  if (pattern == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_pattern_nil.base;
  }
  _canvas_pattern_init_solid(pattern, color, content);
  return &pattern->base;
}

// Latches the first error. If the status is already NO_MEMORY, a later error fails the exchange
// and is not stored, yet it is still the value returned to the caller. Static patterns are shared,
// so their status is not written.
canvas_status_t _canvas_pattern_set_error(canvas_pattern_t *pattern, canvas_status_t status) {
  if (status == CANVAS_STATUS_SUCCESS) return status;
  if (!is_static(pattern)) {
    canvas_status_t expected = CANVAS_STATUS_SUCCESS;
    std::atomic_ref<canvas_status_t>(pattern->status)
        .compare_exchange_strong(expected, status, std::memory_order_acq_rel);
  }
  return _canvas_error(status);
}

// Treats dst as raw storage: whatever it held is overwritten without being released. It must have
// room for the source's concrete type, and is to be ended with _canvas_pattern_fini, not destroy.
canvas_status_t _canvas_pattern_init_copy(canvas_pattern_t *dst, const canvas_pattern_t *src) {
  canvas_status_t status = load_status(src);
  if (status != CANVAS_STATUS_SUCCESS) {
    // Only the status travels; the destination is a black solid that holds nothing.
    _canvas_pattern_init_solid(reinterpret_cast<canvas_solid_pattern_t *>(dst), _canvas_stock_color(CANVAS_STOCK_BLACK),
                               CANVAS_CONTENT_COLOR);
    dst->status = status;
    return status;
  }
  // The type decides how much is copied, since the two structs extend the base differently.
  if (src->type == CANVAS_PATTERN_TYPE_SURFACE) {
    auto *copy = reinterpret_cast<canvas_surface_pattern_t *>(dst);
    *copy = *reinterpret_cast<const canvas_surface_pattern_t *>(src);
    // The struct copy duplicated the pointer only; this reference is the one that
    // _canvas_pattern_fini drops for the copy.
    canvas_surface_reference(copy->surface);
  } else {
    *reinterpret_cast<canvas_solid_pattern_t *>(dst) = *reinterpret_cast<const canvas_solid_pattern_t *>(src);
  }
  // Zero marks a copy that is not counted, since its storage belongs to the caller; reference and
  // destroy assert a count above zero.
  dst->ref_count = 0;
  dst->status = CANVAS_STATUS_SUCCESS;
  // Starts an empty array, because the struct copy left dst pointing at the source's user data and
  // both would otherwise release it.
  _canvas_user_data_array_init(&dst->user_data);
  return CANVAS_STATUS_SUCCESS;
}

// Releases what the pattern holds but not its memory, so it serves stack patterns as well as the
// last step of destroy.
void _canvas_pattern_fini(canvas_pattern_t *pattern) {
  _canvas_user_data_array_fini(&pattern->user_data);
  if (pattern->type == CANVAS_PATTERN_TYPE_SURFACE) {
    auto *surface_pattern = reinterpret_cast<canvas_surface_pattern_t *>(pattern);
    canvas_surface_destroy(surface_pattern->surface);
    surface_pattern->surface = nullptr;
  }
}

// Changes the matrix in place and accumulates: a second call applies the inverse again. Run it on
// a private copy, not on a pattern that the user still holds.
void _canvas_pattern_transform(canvas_pattern_t *pattern, const canvas_matrix_t *ctm_inverse) {
  if (pattern->status != CANVAS_STATUS_SUCCESS) return;
  canvas_matrix_multiply(&pattern->matrix, ctm_inverse, &pattern->matrix);
}

bool _canvas_pattern_is_opaque_solid(const canvas_pattern_t *pattern) {
  return pattern->type == CANVAS_PATTERN_TYPE_SOLID &&
         reinterpret_cast<const canvas_solid_pattern_t *>(pattern)->color.alpha_short >= 0xff00;
}

// Answers conservatively: false may only mean unproven. A surface with an alpha channel counts as
// not opaque even when its pixels happen to be.
bool _canvas_pattern_is_opaque(const canvas_pattern_t *pattern) {
  if (pattern->type == CANVAS_PATTERN_TYPE_SOLID) return _canvas_pattern_is_opaque_solid(pattern);
  // A surface pattern can sample outside its surface unless it repeats; only colour content is opaque.
  const auto *surface_pattern = reinterpret_cast<const canvas_surface_pattern_t *>(pattern);
  return pattern->extend != CANVAS_EXTEND_NONE && surface_pattern->surface->content == CANVAS_CONTENT_COLOR;
}

// Sets the transform, repeat and filter on the image itself. The x and y offsets are not read
// here, so the caller has to add them to its source coordinates.
canvas_status_t _canvas_image_surface_set_attributes(canvas_image_surface_t *image,
                                                     const canvas_surface_attributes_t *attributes) {
  mondrel_transform transform;
  _canvas_matrix_to_mondrel_matrix(&attributes->matrix, &transform);
  if (!mondrel_image_set_transform(image->mondrel_image, &transform)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  switch (attributes->extend) {
    case CANVAS_EXTEND_NONE: mondrel_image_set_repeat(image->mondrel_image, MONDREL_REPEAT_NONE); break;
    case CANVAS_EXTEND_REPEAT: mondrel_image_set_repeat(image->mondrel_image, MONDREL_REPEAT_NORMAL); break;
    case CANVAS_EXTEND_REFLECT: mondrel_image_set_repeat(image->mondrel_image, MONDREL_REPEAT_REFLECT); break;
    case CANVAS_EXTEND_PAD: mondrel_image_set_repeat(image->mondrel_image, MONDREL_REPEAT_PAD); break;
    default: break;
  }
  // The cast relies on both enums giving the filters from FAST to BILINEAR the same numbers; a
  // value outside that range falls back to BEST.
  mondrel_filter_t filter = attributes->filter >= CANVAS_FILTER_FAST && attributes->filter <= CANVAS_FILTER_BILINEAR
                                ? static_cast<mondrel_filter_t>(attributes->filter)
                                : MONDREL_FILTER_BEST;
  if (!mondrel_image_set_filter(image->mondrel_image, filter, nullptr, 0))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return CANVAS_STATUS_SUCCESS;
}

// Hands out an image and the attributes to sample it with. The destination and area arguments are
// unused, so the result does not depend on where the drawing goes.
canvas_int_status_t _canvas_pattern_acquire_surface(const canvas_pattern_t *pattern, canvas_surface_t *, int, int,
                                                    unsigned int, unsigned int, canvas_image_surface_t **image_out,
                                                    canvas_surface_attributes_t *attributes) {
  *image_out = nullptr;
  // The outputs are reset before anything can fail, so releasing after an early error finds a null
  // image and returns at once.
  attributes->acquired = false;
  attributes->extra = nullptr;
  attributes->x_offset = attributes->y_offset = 0;
  canvas_status_t status = load_status(pattern);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  if (pattern->type == CANVAS_PATTERN_TYPE_SOLID) {
    // A 1x1 image of the premultiplied colour, repeated over the whole area.
    const auto *solid = reinterpret_cast<const canvas_solid_pattern_t *>(pattern);
    canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 1, 1);
    if (surface->status != CANVAS_STATUS_SUCCESS) return surface->status;
    auto *image = reinterpret_cast<canvas_image_surface_t *>(surface);
    const canvas_color_t &c = solid->color;
    // Keeps the high eight bits of each 16-bit component. Half-transparent red with alpha and
    // premultiplied red both 0x8000 gives 0x80 for each, so the pixel is 0x80800000.
    auto byte = [](uint16_t component) { return static_cast<uint32_t>(component) >> 8; };
    *reinterpret_cast<uint32_t *>(image->data) = byte(c.alpha_short) << 24 | byte(c.red_short) << 16 |
                                                 byte(c.green_short) << 8 | byte(c.blue_short);
    // With a single repeated pixel, each coordinate reads the same value, so the pattern's own
    // matrix, extend and filter are not needed.
    canvas_matrix_init_identity(&attributes->matrix);
    attributes->extend = CANVAS_EXTEND_REPEAT;
    attributes->filter = CANVAS_FILTER_NEAREST;
    *image_out = image;
    return CANVAS_STATUS_SUCCESS;
  }

  const auto *surface_pattern = reinterpret_cast<const canvas_surface_pattern_t *>(pattern);
  canvas_int_status_t acquired = _canvas_surface_acquire_source_image(surface_pattern->surface, image_out,
                                                                      &attributes->extra);
  if (acquired != CANVAS_STATUS_SUCCESS) return acquired;
  // Set only once the source image is really held; release uses it to choose between handing the
  // image back to the surface and destroying it.
  attributes->acquired = true;
  attributes->matrix = pattern->matrix;
  attributes->extend = pattern->extend;
  attributes->filter = pattern->filter;
  // An integer translation samples the image exactly with offsets and no transform.
  int tx, ty;
  // A translation by (10, -3) becomes an identity matrix with offsets 10 and -3. Extend and filter
  // stay as the pattern has them.
  if (_canvas_matrix_is_integer_translation(&pattern->matrix, &tx, &ty)) {
    canvas_matrix_init_identity(&attributes->matrix);
    attributes->x_offset = tx;
    attributes->y_offset = ty;
  }
  return CANVAS_STATUS_SUCCESS;
}

void _canvas_pattern_release_surface(const canvas_pattern_t *pattern, canvas_image_surface_t *image,
                                     canvas_surface_attributes_t *attributes) {
  if (image == nullptr) return;
  // A solid's 1x1 image was created by acquire and leaves the flag false, so dropping its
  // reference is enough. A surface pattern's image goes back with the extra value that acquire
  // stored.
  if (attributes->acquired) {
    _canvas_surface_release_source_image(reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface, image,
                                         attributes->extra);
  } else {
    canvas_surface_destroy(&image->base);
  }
}

// ---- public calls ----

extern "C" canvas_pattern_t *canvas_pattern_create_rgb(double red, double green, double blue) {
  return create_solid_rgba(red, green, blue, 1.0, CANVAS_CONTENT_COLOR);
}

extern "C" canvas_pattern_t *canvas_pattern_create_rgba(double red, double green, double blue, double alpha) {
  return create_solid_rgba(red, green, blue, alpha, CANVAS_CONTENT_COLOR_ALPHA);
}

extern "C" canvas_pattern_t *canvas_pattern_create_for_surface(canvas_surface_t *surface) {
  if (surface == nullptr) {
    _canvas_error(CANVAS_STATUS_NULL_POINTER);
    return &_canvas_pattern_nil_null_pointer.base;
  }
  canvas_status_t status = canvas_surface_status(surface);
  // Out of memory is answered without another allocation; other surface errors get a heap pattern
  // that carries the surface's own status.
  if (status == CANVAS_STATUS_NO_MEMORY) return &_canvas_pattern_nil.base;
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_pattern_t *pattern = _canvas_pattern_create_solid(_canvas_stock_color(CANVAS_STOCK_BLACK),
                                                             CANVAS_CONTENT_COLOR);
    // If the solid could not be allocated either, pattern is the static nil, and this call leaves
    // its NO_MEMORY status in place.
    _canvas_pattern_set_error(pattern, status);
    return pattern;
  }
  auto *pattern = static_cast<canvas_surface_pattern_t *>(std::malloc(sizeof(canvas_surface_pattern_t)));
  if (pattern == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_pattern_nil.base;
  }
  init_common(&pattern->base, CANVAS_PATTERN_TYPE_SURFACE);
  // The pattern takes its own reference, so the caller may destroy its surface handle right after
  // this call.
  pattern->surface = canvas_surface_reference(surface);
  return &pattern->base;
}

extern "C" canvas_pattern_t *canvas_pattern_reference(canvas_pattern_t *pattern) {
  if (pattern == nullptr || is_static(pattern)) return pattern;
  assert(count_of(pattern).load(std::memory_order_relaxed) > 0);
  // Relaxed order is enough, because the caller already holds a reference that keeps the pattern
  // alive.
  count_of(pattern).fetch_add(1, std::memory_order_relaxed);
  return pattern;
}

extern "C" void canvas_pattern_destroy(canvas_pattern_t *pattern) {
  if (pattern == nullptr || is_static(pattern)) return;
  assert(count_of(pattern).load(std::memory_order_relaxed) > 0);
  // fetch_sub gives the count before the decrement, so 1 means this was the last reference.
  // Acquire-release order makes writes by earlier holders visible before the pattern is torn down.
  if (count_of(pattern).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  _canvas_pattern_fini(pattern);
  std::free(pattern);
}

// The value may be out of date as soon as it is read when other threads hold references. Null and
// static patterns report 0.
extern "C" unsigned int canvas_pattern_get_reference_count(canvas_pattern_t *pattern) {
  if (pattern == nullptr || is_static(pattern)) return 0;
  return static_cast<unsigned int>(count_of(pattern).load(std::memory_order_relaxed));
}

extern "C" canvas_status_t canvas_pattern_status(canvas_pattern_t *pattern) { return load_status(pattern); }

extern "C" canvas_pattern_type_t canvas_pattern_get_type(canvas_pattern_t *pattern) {
  return static_cast<canvas_pattern_type_t>(pattern->type);
}

extern "C" canvas_status_t canvas_pattern_set_user_data(canvas_pattern_t *pattern, const canvas_user_data_key_t *key,
                                                        void *user_data, canvas_destroy_func_t destroy) {
  // Static patterns are shared by the whole process, so nothing is attached to them.
  if (is_static(pattern)) return load_status(pattern);
  return _canvas_user_data_array_set_data(&pattern->user_data, key, user_data, destroy);
}

extern "C" void *canvas_pattern_get_user_data(canvas_pattern_t *pattern, const canvas_user_data_key_t *key) {
  return _canvas_user_data_array_get_data(&pattern->user_data, key);
}

extern "C" void canvas_pattern_set_matrix(canvas_pattern_t *pattern, const canvas_matrix_t *matrix) {
  if (load_status(pattern) != CANVAS_STATUS_SUCCESS) return;
  pattern->matrix = *matrix;
  canvas_matrix_t inverse = *matrix;
  // The inverse is computed only to test the matrix and is then dropped. A singular matrix, such
  // as one with both scales 0, is already stored by now, but the latched error makes later setters
  // return early.
  _canvas_pattern_set_error(pattern, canvas_matrix_invert(&inverse));
}

extern "C" void canvas_pattern_get_matrix(canvas_pattern_t *pattern, canvas_matrix_t *matrix) {
  *matrix = pattern->matrix;
}

extern "C" void canvas_pattern_set_filter(canvas_pattern_t *pattern, canvas_filter_t filter) {
  // Besides freezing a pattern in error, this check keeps the shared nil patterns from being
  // written, since their status is not success.
  if (load_status(pattern) != CANVAS_STATUS_SUCCESS) return;
  pattern->filter = filter;
}

extern "C" canvas_filter_t canvas_pattern_get_filter(canvas_pattern_t *pattern) {
  return static_cast<canvas_filter_t>(pattern->filter);
}

extern "C" void canvas_pattern_set_extend(canvas_pattern_t *pattern, canvas_extend_t extend) {
  if (load_status(pattern) != CANVAS_STATUS_SUCCESS) return;
  pattern->extend = extend;
}

extern "C" canvas_extend_t canvas_pattern_get_extend(canvas_pattern_t *pattern) {
  return static_cast<canvas_extend_t>(pattern->extend);
}

extern "C" canvas_status_t canvas_pattern_get_rgba(canvas_pattern_t *pattern, double *red, double *green, double *blue,
                                                   double *alpha) {
  if (pattern->type != CANVAS_PATTERN_TYPE_SOLID) return _canvas_error(CANVAS_STATUS_WRONG_PATTERN_TYPE);
  // Read into locals first, so a caller may pass null for components it does not want.
  double r, g, b, a;
  _canvas_color_get_rgba(&reinterpret_cast<canvas_solid_pattern_t *>(pattern)->color, &r, &g, &b, &a);
  if (red != nullptr) *red = r;
  if (green != nullptr) *green = g;
  if (blue != nullptr) *blue = b;
  if (alpha != nullptr) *alpha = a;
  return CANVAS_STATUS_SUCCESS;
}

extern "C" canvas_status_t canvas_pattern_get_surface(canvas_pattern_t *pattern, canvas_surface_t **surface) {
  if (pattern->type != CANVAS_PATTERN_TYPE_SURFACE) return _canvas_error(CANVAS_STATUS_WRONG_PATTERN_TYPE);
  // The surface is lent without a new reference; a caller that needs it beyond the pattern's life
  // must reference it.
  if (surface != nullptr) *surface = reinterpret_cast<canvas_surface_pattern_t *>(pattern)->surface;
  return CANVAS_STATUS_SUCCESS;
}
