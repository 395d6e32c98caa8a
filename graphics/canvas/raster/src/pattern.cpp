// Solid, surface and gradient patterns: the public calls, copies, the opacity tests and acquisition as an image
// surface.
#include "pattern.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "matrix.h"
#include "surface_ops.h"

namespace {

// The reference count of -1 is the mark is_static looks for: canvas_pattern_reference and
// canvas_pattern_destroy return early on it, and _canvas_pattern_set_error leaves the status
// alone. The result is a solid with all colour components zero and an identity matrix, so code
// that paints it needs no special case.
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

// Read atomically: other threads change the count of a shared pattern meanwhile.
bool is_static(const canvas_pattern_t *pattern) {
  // Relaxed order is enough, since a -1 count is set at initialisation and the calls that change
  // counts skip such patterns; no other data is read on the strength of it.
  return std::atomic_ref<int>(const_cast<int &>(pattern->ref_count)).load(std::memory_order_relaxed) == -1;
}

// The field is a plain int, so a count that other threads may share has to be reached through this
// wrapper. Initialisation writes it directly, before the pattern is handed to anyone.
std::atomic_ref<int> count_of(canvas_pattern_t *pattern) { return std::atomic_ref<int>(pattern->ref_count); }

// The acquire load pairs with the exchange in _canvas_pattern_set_error: a thread that sees the
// error also sees what was written before it was latched.
canvas_status_t load_status(const canvas_pattern_t *pattern) {
  return std::atomic_ref<canvas_status_t>(const_cast<canvas_status_t &>(pattern->status))
      .load(std::memory_order_acquire);
}

// Sets each field of the common header, because the memory comes from malloc or a caller's struct
// with unknown contents. The count of 1 is the creator's own reference. Surfaces default to no
// extend, so they are transparent outside their pixels, while gradients carry their end colours
// outward.
void init_common(canvas_pattern_t *pattern, canvas_pattern_type_t type) {
  pattern->type = type;
  pattern->ref_count = 1;
  pattern->status = CANVAS_STATUS_SUCCESS;
  _canvas_user_data_array_init(&pattern->user_data);
  canvas_matrix_init_identity(&pattern->matrix);
  pattern->filter = CANVAS_FILTER_GOOD;
  pattern->extend = type == CANVAS_PATTERN_TYPE_SURFACE ? CANVAS_EXTEND_NONE : CANVAS_EXTEND_PAD;
}

// Out-of-range components are clamped rather than refused, so an alpha of 1.5 becomes 1 and a red
// of -0.2 becomes 0. The shorts that the opacity tests read are then derived from the clamped
// values.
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

canvas_solid_pattern_t _canvas_pattern_nil = nil_pattern(CANVAS_STATUS_NO_MEMORY);
canvas_solid_pattern_t _canvas_pattern_nil_null_pointer = nil_pattern(CANVAS_STATUS_NULL_POINTER);
// Carries the success status, unlike the two above, and so can be painted: its zero colour gives a
// transparent source.
canvas_solid_pattern_t _canvas_pattern_none = nil_pattern(CANVAS_STATUS_SUCCESS);

// Works on memory the caller provides. The pattern takes its own reference on the surface, which
// _canvas_pattern_fini drops, so each initialisation needs one matching fini.
void _canvas_pattern_init_for_surface(canvas_surface_pattern_t *pattern, canvas_surface_t *surface) {
  init_common(&pattern->base, CANVAS_PATTERN_TYPE_SURFACE);
  pattern->surface = canvas_surface_reference(surface);
}

// Opaque means a short alpha of at least 0xff00, because acquire_solid keeps just the high byte:
// 0xff00 and 0xffff both become 255, while 0xfeff becomes 254 and keeps its alpha content.
void _canvas_pattern_init_solid(canvas_solid_pattern_t *pattern, const canvas_color_t *color,
                                canvas_content_t content) {
  // An opaque colour needs no alpha channel wherever it is painted.
  if (content == CANVAS_CONTENT_COLOR_ALPHA && color->alpha_short >= 0xff00) content = CANVAS_CONTENT_COLOR;
  init_common(&pattern->base, CANVAS_PATTERN_TYPE_SOLID);
  pattern->color = *color;
  pattern->content = content;
}

// On allocation failure the result is the static no-memory pattern, not null, so a caller can go
// on to call _canvas_pattern_set_error or canvas_pattern_destroy on it without a check.
canvas_pattern_t *_canvas_pattern_create_solid(const canvas_color_t *color, canvas_content_t content) {
  auto *pattern = static_cast<canvas_solid_pattern_t *>(std::malloc(sizeof(canvas_solid_pattern_t)));
  if (pattern == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_pattern_nil.base;
  }
  _canvas_pattern_init_solid(pattern, color, content);
  return &pattern->base;
}

// Latches the first error. The exchange succeeds just when the status is still success, so a
// pattern already holding a no-memory error keeps it when a wrong-type error follows, even if two
// threads fail at once. A success status is ignored, which lets canvas_pattern_set_matrix pass on
// a result without testing it.
canvas_status_t _canvas_pattern_set_error(canvas_pattern_t *pattern, canvas_status_t status) {
  if (status == CANVAS_STATUS_SUCCESS) return status;
  // The static patterns are shared by the whole process, so one caller's error must not be written
  // into them; it is still reported through the return value.
  if (!is_static(pattern)) {
    canvas_status_t expected = CANVAS_STATUS_SUCCESS;
    std::atomic_ref<canvas_status_t>(pattern->status)
        .compare_exchange_strong(expected, status, std::memory_order_acq_rel);
  }
  return _canvas_error(status);
}

// Fills caller-provided memory, which must be large enough for the concrete type of src. The copy
// holds its own surface reference or stop array, so it outlives src, and it must be ended with
// _canvas_pattern_fini.
canvas_status_t _canvas_pattern_init_copy(canvas_pattern_t *dst, const canvas_pattern_t *src) {
  canvas_status_t status = load_status(src);
  if (status != CANVAS_STATUS_SUCCESS) {
    // Only the status travels; the destination is a black solid that holds nothing.
    _canvas_pattern_init_solid(reinterpret_cast<canvas_solid_pattern_t *>(dst), _canvas_stock_color(CANVAS_STOCK_BLACK),
                               CANVAS_CONTENT_COLOR);
    // Has to come after the initialisation above, which sets the status to success.
    dst->status = status;
    return status;
  }
  // Field by field after the header: other threads change a shared pattern's count meanwhile.
  size_t size = src->type == CANVAS_PATTERN_TYPE_SURFACE  ? sizeof(canvas_surface_pattern_t)
                : src->type == CANVAS_PATTERN_TYPE_LINEAR ? sizeof(canvas_linear_pattern_t)
                : src->type == CANVAS_PATTERN_TYPE_RADIAL ? sizeof(canvas_radial_pattern_t)
                                                          : sizeof(canvas_solid_pattern_t);
  // Copies everything behind the common header in one go, including embedded stops, but also raw
  // pointers that still belong to src. The branches below turn those into a reference or storage
  // of the copy's own; leaving one out would release the same thing twice.
  std::memcpy(reinterpret_cast<char *>(dst) + sizeof(canvas_pattern_t),
              reinterpret_cast<const char *>(src) + sizeof(canvas_pattern_t), size - sizeof(canvas_pattern_t));
  dst->type = src->type;
  // Zero, not one: a copy lives inside other storage and is not counted. canvas_pattern_destroy
  // asserts a positive count and would free the memory, so it is the wrong call for a copy.
  dst->ref_count = 0;
  dst->status = CANVAS_STATUS_SUCCESS;
  // User data stays with the original. Sharing the array would run its destroy callbacks for both
  // patterns.
  _canvas_user_data_array_init(&dst->user_data);
  dst->matrix = src->matrix;
  dst->filter = src->filter;
  dst->extend = src->extend;
  if (src->type == CANVAS_PATTERN_TYPE_SURFACE) {
    // The pointer came over with the memcpy but without a reference; this adds the one that
    // _canvas_pattern_fini will drop.
    canvas_surface_reference(reinterpret_cast<canvas_surface_pattern_t *>(dst)->surface);
  } else if (_canvas_pattern_is_gradient(src)) {
    auto *copy = reinterpret_cast<canvas_gradient_pattern_t *>(dst);
    const auto *original = reinterpret_cast<const canvas_gradient_pattern_t *>(src);
    if (original->stops == original->stops_embedded) {
      // The embedded stops themselves were already copied, but the pointer still leads into src.
      // It has to be redirected, or the copy would read src's array after src is gone and fini
      // would try to free it.
      copy->stops = copy->stops_embedded;
    } else if (original->stops != nullptr) {
      // Allocates the full capacity though fewer stops may be in use, so that stops_size stays
      // true for the copy and add_color_stop can keep filling it.
      copy->stops = static_cast<canvas_gradient_stop_t *>(
          std::malloc(size_t{original->stops_size} * sizeof(canvas_gradient_stop_t)));
      if (copy->stops == nullptr) {
        // The failed allocation has left a null stops pointer; zeroing both counts to match keeps
        // later loops from reading through it, and _canvas_pattern_fini then frees nothing.
        copy->n_stops = copy->stops_size = 0;
        return _canvas_pattern_set_error(dst, CANVAS_STATUS_NO_MEMORY);
      }
      std::memcpy(copy->stops, original->stops, size_t{original->n_stops} * sizeof(canvas_gradient_stop_t));
    }
  }
  return CANVAS_STATUS_SUCCESS;
}

// Linear and radial patterns both begin with canvas_gradient_pattern_t, so a true result is what
// permits the cast to that type.
bool _canvas_pattern_is_gradient(const canvas_pattern_t *pattern) {
  return pattern->type == CANVAS_PATTERN_TYPE_LINEAR || pattern->type == CANVAS_PATTERN_TYPE_RADIAL;
}

// Releases what the pattern holds but not its own memory, which lets it serve patterns in caller
// storage as well as those that canvas_pattern_destroy frees afterwards.
void _canvas_pattern_fini(canvas_pattern_t *pattern) {
  _canvas_user_data_array_fini(&pattern->user_data);
  if (_canvas_pattern_is_gradient(pattern)) {
    auto *gradient = reinterpret_cast<canvas_gradient_pattern_t *>(pattern);
    // Embedded stops are part of the pattern's own memory and must not be passed to free. A
    // gradient without stops has a null pointer, which free accepts.
    if (gradient->stops != gradient->stops_embedded) std::free(gradient->stops);
    gradient->stops = nullptr;
  }
  if (pattern->type == CANVAS_PATTERN_TYPE_SURFACE) {
    auto *surface_pattern = reinterpret_cast<canvas_surface_pattern_t *>(pattern);
    canvas_surface_destroy(surface_pattern->surface);
    surface_pattern->surface = nullptr;
  }
}

// Folds the inverse transformation into the pattern's matrix in place, with the pattern matrix as
// both second operand and result. Each call accumulates, so it belongs on a private copy and once
// per paint. A pattern in error keeps its matrix.
void _canvas_pattern_transform(canvas_pattern_t *pattern, const canvas_matrix_t *ctm_inverse) {
  if (pattern->status != CANVAS_STATUS_SUCCESS) return;
  canvas_matrix_multiply(&pattern->matrix, ctm_inverse, &pattern->matrix);
}

// Uses the same 0xff00 threshold as _canvas_pattern_init_solid, so the two agree on which colours
// count as opaque. It looks at the colour and not at the content field.
bool _canvas_pattern_is_opaque_solid(const canvas_pattern_t *pattern) {
  return pattern->type == CANVAS_PATTERN_TYPE_SOLID &&
         reinterpret_cast<const canvas_solid_pattern_t *>(pattern)->color.alpha_short >= 0xff00;
}

// A false answer is the cautious one: it may be given for a source that happens to cover
// everything, whereas true lets a caller ignore what lies underneath.
bool _canvas_pattern_is_opaque(const canvas_pattern_t *pattern) {
  if (pattern->type == CANVAS_PATTERN_TYPE_SOLID) return _canvas_pattern_is_opaque_solid(pattern);
  if (_canvas_pattern_is_gradient(pattern)) {
    // Beyond its ends a gradient without extend is transparent.
    const auto *gradient = reinterpret_cast<const canvas_gradient_pattern_t *>(pattern);
    // With no stops acquire_gradient paints a transparent colour, so such a gradient cannot be
    // opaque whatever its extend.
    if (pattern->extend == CANVAS_EXTEND_NONE || gradient->n_stops == 0) return false;
    // One translucent stop is enough to fail, since the colours around it are blended with its
    // alpha.
    for (unsigned i = 0; i < gradient->n_stops; i++)
      if (gradient->stops[i].color.alpha_short < 0xff00) return false;
    return true;
  }
  // A surface pattern can sample outside its surface unless it repeats; only colour content is opaque.
  const auto *surface_pattern = reinterpret_cast<const canvas_surface_pattern_t *>(pattern);
  return pattern->extend != CANVAS_EXTEND_NONE && surface_pattern->surface->content == CANVAS_CONTENT_COLOR;
}

// Writes the transform, repeat mode and filter into the mondrel image itself, so the image must be
// a private one such as _canvas_pattern_acquire_surface returns. The x_offset and y_offset are not
// applied here; the caller has to add them to the source position.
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
  // The cast relies on both enumerations numbering the filters from FAST to BILINEAR alike, so a
  // change to either order breaks it. A filter outside that range, such as CANVAS_FILTER_GAUSSIAN,
  // falls back to the best one.
  mondrel_filter_t filter = attributes->filter >= CANVAS_FILTER_FAST && attributes->filter <= CANVAS_FILTER_BILINEAR
                                ? static_cast<mondrel_filter_t>(attributes->filter)
                                : MONDREL_FILTER_BEST;
  if (!mondrel_image_set_filter(image->mondrel_image, filter, nullptr, 0))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return CANVAS_STATUS_SUCCESS;
}

namespace {

// A 1x1 image of the premultiplied colour, repeated over the whole area.
canvas_int_status_t acquire_solid(const canvas_color_t &c, canvas_image_surface_t **image_out,
                                  canvas_surface_attributes_t *attributes) {
  canvas_surface_t *surface = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, 1, 1);
  if (surface->status != CANVAS_STATUS_SUCCESS) return surface->status;
  auto *image = reinterpret_cast<canvas_image_surface_t *>(surface);
  // Keeps the high byte of a 16-bit component. The pixel is one 32-bit word with alpha on top,
  // then red, green and blue: half-transparent red with alpha and red both 0x8000 gives
  // 0x80800000.
  auto byte = [](uint16_t component) { return static_cast<uint32_t>(component) >> 8; };
  *reinterpret_cast<uint32_t *>(image->data) = byte(c.alpha_short) << 24 | byte(c.red_short) << 16 |
                                               byte(c.green_short) << 8 | byte(c.blue_short);
  canvas_matrix_init_identity(&attributes->matrix);
  // Repeating is what makes one pixel cover any area. All samples then have the same value, so
  // nearest sampling loses nothing.
  attributes->extend = CANVAS_EXTEND_REPEAT;
  attributes->filter = CANVAS_FILTER_NEAREST;
  *image_out = image;
  return CANVAS_STATUS_SUCCESS;
}

// 24.8 to 16.16, clamped where the shift would overflow.
mondrel_fixed_t fixed_to_16_16(canvas_fixed_t v) {
  // The shift by 8 leaves the whole part, which must fit the 16 signed bits of the result. A
  // coordinate of 40000 becomes INT32_MAX, just under 32768.
  if ((v >> 8) < -32768) return INT32_MIN;
  if ((v >> 8) > 32767) return INT32_MAX;
  // Going from 8 to 16 fraction bits multiplies by 256: 1.5 is 384 in 24.8 and 98304 in 16.16. The
  // shift is done unsigned so that negative values do not shift a signed number.
  return static_cast<mondrel_fixed_t>(static_cast<uint32_t>(v) << 8);
}

// Gradients of up to this many stops are converted on the stack, without an allocation.
constexpr unsigned embedded_mondrel_stops = 2;

// Turns the gradient into a mondrel gradient image wrapped in an image surface, with no pixels
// rendered here. Stops and geometry are converted to mondrel's fixed-point types first, and the
// attributes then carry the matrix and extend still to be applied.
canvas_int_status_t acquire_gradient(const canvas_gradient_pattern_t *gradient, canvas_image_surface_t **image_out,
                                     canvas_surface_attributes_t *attributes) {
  if (gradient->n_stops < 2) {
    // One stop paints its colour; none paints nothing.
    canvas_color_t color;
    if (gradient->n_stops == 1) {
      const canvas_color_t &stop = gradient->stops[0].color;
      // The colour is rebuilt instead of copied because add_color_stop stores a stop's shorts
      // without alpha multiplied in, while acquire_solid writes them out as a premultiplied pixel.
      _canvas_color_init_rgba(&color, stop.red, stop.green, stop.blue, stop.alpha);
    } else {
      color = *_canvas_stock_color(CANVAS_STOCK_TRANSPARENT);
    }
    return acquire_solid(color, image_out, attributes);
  }
  if (gradient->n_stops >= 178956970u) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  mondrel_gradient_stop_t stack_stops[embedded_mondrel_stops];
  mondrel_gradient_stop_t *stops = stack_stops;
  if (gradient->n_stops > embedded_mondrel_stops) {
    stops = static_cast<mondrel_gradient_stop_t *>(std::malloc(gradient->n_stops * sizeof(mondrel_gradient_stop_t)));
    if (stops == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  // Passes the stops on in their stored order, ascending by offset, with colour shorts that are
  // not multiplied by alpha.
  for (unsigned i = 0; i < gradient->n_stops; i++) {
    const canvas_gradient_stop_t &stop = gradient->stops[i];
    stops[i] = {_canvas_fixed_16_16_from_double(stop.offset),
                {stop.color.red_short, stop.color.green_short, stop.color.blue_short, stop.color.alpha_short}};
  }
  // A local copy, because the long-gradient case below rescales it and the pattern is const and
  // may be shared.
  canvas_matrix_t matrix = gradient->base.matrix;
  mondrel_image_t *mondrel_gradient;
  if (gradient->base.type == CANVAS_PATTERN_TYPE_LINEAR) {
    const auto *linear = reinterpret_cast<const canvas_linear_pattern_t *>(gradient);
    mondrel_point_fixed_t p1, p2;
    double xdim = _canvas_fixed_to_double(linear->p2.x) - _canvas_fixed_to_double(linear->p1.x);
    double ydim = _canvas_fixed_to_double(linear->p2.y) - _canvas_fixed_to_double(linear->p1.y);
    // mondrel's 16.16 points cannot hold so long a gradient: shrink it and scale the matrix to match, also
    // when it runs backwards.
    double extent = std::max(std::fabs(xdim), std::fabs(ydim));
    // An extent of 32766.5 rounds up to 32767 and passes, while 32767.25 rounds up to 32768 and is
    // shrunk. For an extent of 65534 the factor is 0.5, which brings it to 32767. Both end points
    // get the same factor, so the direction is kept.
    if (std::ceil(extent) > 32767) {
      double sf = 32767 / extent;
      p1 = {_canvas_fixed_16_16_from_double(_canvas_fixed_to_double(linear->p1.x) * sf),
            _canvas_fixed_16_16_from_double(_canvas_fixed_to_double(linear->p1.y) * sf)};
      p2 = {_canvas_fixed_16_16_from_double(_canvas_fixed_to_double(linear->p2.x) * sf),
            _canvas_fixed_16_16_from_double(_canvas_fixed_to_double(linear->p2.y) * sf)};
      canvas_matrix_scale(&matrix, sf, sf);
    } else {
      p1 = {fixed_to_16_16(linear->p1.x), fixed_to_16_16(linear->p1.y)};
      p2 = {fixed_to_16_16(linear->p2.x), fixed_to_16_16(linear->p2.y)};
    }
    mondrel_gradient = mondrel_image_create_linear_gradient(&p1, &p2, stops, static_cast<int>(gradient->n_stops));
  } else {
    const auto *radial = reinterpret_cast<const canvas_radial_pattern_t *>(gradient);
    // Circles are not rescaled as long linear gradients are: centres and radii beyond the 16.16
    // range are clamped by fixed_to_16_16.
    mondrel_point_fixed_t c1 = {fixed_to_16_16(radial->c1.x), fixed_to_16_16(radial->c1.y)};
    mondrel_point_fixed_t c2 = {fixed_to_16_16(radial->c2.x), fixed_to_16_16(radial->c2.y)};
    mondrel_gradient = mondrel_image_create_radial_gradient(
        &c1, &c2, fixed_to_16_16(radial->r1), fixed_to_16_16(radial->r2), stops, static_cast<int>(gradient->n_stops));
  }
  // Freed ahead of the null check so that success and failure both release the array.
  if (stops != stack_stops) std::free(stops);
  if (mondrel_gradient == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_surface_t *surface = _canvas_image_surface_create_for_mondrel_image(mondrel_gradient, 0x20028888);
  if (surface->status != CANVAS_STATUS_SUCCESS) {
    // On success the surface owns the one reference to the image. When the wrapping fails nobody
    // has taken it over, so it is dropped here.
    mondrel_image_unref(mondrel_gradient);
    return surface->status;
  }
  attributes->matrix = matrix;
  attributes->extend = gradient->base.extend;
  attributes->filter = CANVAS_FILTER_NEAREST;
  *image_out = reinterpret_cast<canvas_image_surface_t *>(surface);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// Yields an image surface and the sampling attributes for any pattern type. The area parameters
// are unnamed and unused: the whole source is prepared whatever part is painted. A successful call
// must be paired with _canvas_pattern_release_surface, given the same pattern and attributes.
canvas_int_status_t _canvas_pattern_acquire_surface(const canvas_pattern_t *pattern, canvas_surface_t *, int, int,
                                                    unsigned int, unsigned int, canvas_image_surface_t **image_out,
                                                    canvas_surface_attributes_t *attributes) {
  *image_out = nullptr;
  // Set before the first return, so that solids, gradients and failures all leave acquired false
  // and the release call does not hand back a source image that was not taken.
  attributes->acquired = false;
  attributes->extra = nullptr;
  attributes->source_image = nullptr;
  attributes->x_offset = attributes->y_offset = 0;
  canvas_status_t status = load_status(pattern);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (pattern->type == CANVAS_PATTERN_TYPE_SOLID)
    return acquire_solid(reinterpret_cast<const canvas_solid_pattern_t *>(pattern)->color, image_out, attributes);
  if (_canvas_pattern_is_gradient(pattern))
    return acquire_gradient(reinterpret_cast<const canvas_gradient_pattern_t *>(pattern), image_out, attributes);

  const auto *surface_pattern = reinterpret_cast<const canvas_surface_pattern_t *>(pattern);
  canvas_image_surface_t *source;
  canvas_int_status_t acquired = _canvas_surface_acquire_source_image(surface_pattern->surface, &source,
                                                                      &attributes->extra);
  // Nothing is held yet at this point and the output image is still null, so returning directly
  // leaves nothing to undo.
  if (acquired != CANVAS_STATUS_SUCCESS) return acquired;
  // A view of its own over the pixels: sampling settings change it while other threads read the surface.
  canvas_surface_t *view = _canvas_image_surface_create_with_mondrel_format(
      source->data, source->mondrel_format, source->width, source->height, source->stride);
  if (view->status != CANVAS_STATUS_SUCCESS) {
    // With the output still null, _canvas_pattern_release_surface would return at once, so the
    // source image has to be given back here.
    _canvas_surface_release_source_image(surface_pattern->surface, source, attributes->extra);
    return view->status;
  }
  *image_out = reinterpret_cast<canvas_image_surface_t *>(view);
  // Remembered apart from the view because the release has to return this same image, along with
  // extra, to the surface it came from.
  attributes->source_image = source;
  attributes->acquired = true;
  attributes->matrix = pattern->matrix;
  attributes->extend = pattern->extend;
  attributes->filter = pattern->filter;
  // Sampling that lands on pixel centres (whole-pixel moves, mirrors, quarter turns) needs no smoothing.
  const bool smoothing = pattern->filter == CANVAS_FILTER_GOOD || pattern->filter == CANVAS_FILTER_BEST ||
                         pattern->filter == CANVAS_FILTER_BILINEAR;
  // Changes the filter in the attributes alone; the pattern keeps the one its user set. The choice
  // also opens the nearest-sampling branch further down.
  if (smoothing && _canvas_matrix_is_pixel_exact(&pattern->matrix)) attributes->filter = CANVAS_FILTER_NEAREST;
  // An integer translation samples the image exactly with offsets and no transform.
  int tx, ty;
  // A matrix that just moves by (3, -2) becomes the identity with offsets 3 and -2.
  if (_canvas_matrix_is_integer_translation(&pattern->matrix, &tx, &ty)) {
    canvas_matrix_init_identity(&attributes->matrix);
    attributes->x_offset = tx;
    attributes->y_offset = ty;
  } else if (attributes->filter == CANVAS_FILTER_NEAREST) {
    // Nearest sampling of a whole-pixel linear part picks whole pixels: rounding the offset the way the
    // sampling rounds makes the mapping exact.
    canvas_matrix_t linear = pattern->matrix;
    // With the offset removed, the test asks about the scale and rotation part alone. A pure move
    // by 10.3 fails the integer test above but passes this one.
    linear.x0 = linear.y0 = 0;
    if (_canvas_matrix_is_pixel_exact(&linear)) {
      // Rounds to the nearest whole number with halves going down: 10.3 gives ceil(9.8) = 10, 10.5
      // gives 10 and 10.6 gives 11. A plain move is now integral and is turned into offsets below;
      // a mirror or quarter turn keeps its matrix with the rounded offset.
      attributes->matrix.x0 = std::ceil(pattern->matrix.x0 - 0.5);
      attributes->matrix.y0 = std::ceil(pattern->matrix.y0 - 0.5);
      if (_canvas_matrix_is_integer_translation(&attributes->matrix, &tx, &ty)) {
        canvas_matrix_init_identity(&attributes->matrix);
        attributes->x_offset = tx;
        attributes->y_offset = ty;
      }
    }
  }
  return CANVAS_STATUS_SUCCESS;
}

// Ends what _canvas_pattern_acquire_surface began. A null image, as a failed acquisition leaves
// it, is accepted and does nothing.
void _canvas_pattern_release_surface(const canvas_pattern_t *pattern, canvas_image_surface_t *image,
                                     canvas_surface_attributes_t *attributes) {
  if (image == nullptr) return;
  // The view goes first because it points at the source image's pixels, which may disappear once
  // the source is released.
  canvas_surface_destroy(&image->base);
  if (attributes->acquired)
    _canvas_surface_release_source_image(reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface,
                                         attributes->source_image, attributes->extra);
}

// ---- public calls ----

extern "C" canvas_pattern_t *canvas_pattern_create_rgb(double red, double green, double blue) {
  return create_solid_rgba(red, green, blue, 1.0, CANVAS_CONTENT_COLOR);
}

// A colour that turns out opaque is narrowed to plain colour content by
// _canvas_pattern_init_solid, so an alpha of 1 gives the same content as
// canvas_pattern_create_rgb.
extern "C" canvas_pattern_t *canvas_pattern_create_rgba(double red, double green, double blue, double alpha) {
  return create_solid_rgba(red, green, blue, alpha, CANVAS_CONTENT_COLOR_ALPHA);
}

// Like _canvas_pattern_init_copy, but a surface pattern ends up on a snapshot, so drawing to the
// original surface afterwards does not change what the copy paints. Solids and gradients hold
// their data by value and need no more than the copy.
canvas_status_t _canvas_pattern_init_snapshot(canvas_pattern_t *dst, const canvas_pattern_t *src) {
  canvas_status_t status = _canvas_pattern_init_copy(dst, src);
  if (status != CANVAS_STATUS_SUCCESS || dst->type != CANVAS_PATTERN_TYPE_SURFACE) return status;
  auto *surface_pattern = reinterpret_cast<canvas_surface_pattern_t *>(dst);
  canvas_surface_t *live = surface_pattern->surface;
  // The snapshot is taken before the reference from the copy is dropped, since that reference
  // keeps the live surface in existence meanwhile. The snapshot's own reference is then the one
  // _canvas_pattern_fini releases.
  surface_pattern->surface = _canvas_surface_snapshot(live);
  canvas_surface_destroy(live);
  // A failed snapshot is reported through the return value; the status field of dst still says
  // success.
  return canvas_surface_status(surface_pattern->surface);
}

// Gives the area the pattern can affect, in the space its matrix maps from. It starts with the
// widest box, -8388608 to 8388607 on each axis, which are the whole numbers 24.8 can hold, and
// narrows it just for a surface without extend.
canvas_status_t _canvas_pattern_get_extents(const canvas_pattern_t *pattern, canvas_rectangle_int_t *extents) {
  constexpr int lowest = -(1 << 23), highest = (1 << 23) - 1;
  *extents = {lowest, lowest, (1u << 24) - 1, (1u << 24) - 1};
  if (pattern->type != CANVAS_PATTERN_TYPE_SURFACE || pattern->extend != CANVAS_EXTEND_NONE)
    return CANVAS_STATUS_SUCCESS;
  canvas_rectangle_int_t surface_extents;
  canvas_int_status_t status = _canvas_surface_get_extents(
      reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface, &surface_extents);
  // A surface that cannot tell its size is treated as unbounded, not as an error.
  if (status == CANVAS_INT_STATUS_UNSUPPORTED) return CANVAS_STATUS_SUCCESS;
  if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);
  // Smoothing filters reach half a pixel past the surface unless the sampling is pixel exact.
  double pad = 0;
  if ((pattern->filter == CANVAS_FILTER_GOOD || pattern->filter == CANVAS_FILTER_BEST ||
       pattern->filter == CANVAS_FILTER_BILINEAR) &&
      !_canvas_matrix_is_pixel_exact(&pattern->matrix))
    pad = 0.5;
  double x1 = surface_extents.x - pad, y1 = surface_extents.y - pad;
  double x2 = surface_extents.x + surface_extents.width + pad, y2 = surface_extents.y + surface_extents.height + pad;
  // The pattern matrix leads from the painted space into the surface, so the surface's box needs
  // the inverse to come back. If there is none, the widest box stands.
  canvas_matrix_t inverse = pattern->matrix;
  if (canvas_matrix_invert(&inverse) != CANVAS_STATUS_SUCCESS) return CANVAS_STATUS_SUCCESS;
  // For a 10 by 10 surface at the origin, enlarged twice by a matrix scale of 0.5 with a smoothing
  // filter, the padded box -0.5 to 10.5 becomes -1 to 21, hence a width of 22.
  _canvas_matrix_transform_bounding_box(&inverse, &x1, &y1, &x2, &y2, nullptr);
  // Clamped on both sides: a surface wholly past one edge of the range is an empty box at that edge.
  auto low = [](double v) { return !(v > lowest) ? lowest : v >= highest ? highest : static_cast<int>(std::floor(v)); };
  auto high = [](double v) { return !(v < highest) ? highest : v <= lowest ? lowest : static_cast<int>(std::ceil(v)); };
  // Low edges round down and high edges up, so no partly covered pixel is lost. Clamping precedes
  // the conversion to int, which is undefined for doubles out of range. The negated comparisons
  // send a NaN to the outer limits, giving the widest box.
  int ix1 = low(x1), iy1 = low(y1), ix2 = high(x2), iy2 = high(y2);
  *extents = {ix1, iy1, static_cast<uint32_t>(ix2 - ix1), static_cast<uint32_t>(iy2 - iy1)};
  return CANVAS_STATUS_SUCCESS;
}

// Does not return null: each failure yields a pattern whose status tells what went wrong.
extern "C" canvas_pattern_t *canvas_pattern_create_for_surface(canvas_surface_t *surface) {
  if (surface == nullptr) {
    _canvas_error(CANVAS_STATUS_NULL_POINTER);
    return &_canvas_pattern_nil_null_pointer.base;
  }
  canvas_status_t status = canvas_surface_status(surface);
  // Answered with the static pattern, since building one to carry the error would need another
  // allocation.
  if (status == CANVAS_STATUS_NO_MEMORY) return &_canvas_pattern_nil.base;
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_pattern_t *pattern = _canvas_pattern_create_solid(_canvas_stock_color(CANVAS_STOCK_BLACK),
                                                             CANVAS_CONTENT_COLOR);
    // The surface's error moves to a black solid that holds no reference to the surface. If even
    // that allocation failed, the pattern is the static one, which set_error leaves at its
    // no-memory status.
    _canvas_pattern_set_error(pattern, status);
    return pattern;
  }
  auto *pattern = static_cast<canvas_surface_pattern_t *>(std::malloc(sizeof(canvas_surface_pattern_t)));
  if (pattern == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_pattern_nil.base;
  }
  init_common(&pattern->base, CANVAS_PATTERN_TYPE_SURFACE);
  pattern->surface = canvas_surface_reference(surface);
  return &pattern->base;
}

// Returns its argument, null and static patterns included, so it can be used inside an assignment.
extern "C" canvas_pattern_t *canvas_pattern_reference(canvas_pattern_t *pattern) {
  if (pattern == nullptr || is_static(pattern)) return pattern;
  assert(count_of(pattern).load(std::memory_order_relaxed) > 0);
  // Relaxed order suffices for taking a reference: the caller already holds one, so the pattern
  // cannot go away meanwhile.
  count_of(pattern).fetch_add(1, std::memory_order_relaxed);
  return pattern;
}

extern "C" void canvas_pattern_destroy(canvas_pattern_t *pattern) {
  if (pattern == nullptr || is_static(pattern)) return;
  assert(count_of(pattern).load(std::memory_order_relaxed) > 0);
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire and release order makes the other threads' earlier writes visible before the contents
  // are torn down.
  if (count_of(pattern).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  _canvas_pattern_fini(pattern);
  std::free(pattern);
}

// Zero stands for a null or static pattern, and also for a copy made by _canvas_pattern_init_copy.
// With other threads at work the number may be out of date on return.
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
  // A static pattern is shared by unrelated callers and not finished, so data attached to it would
  // collide and its destroy callback would not run.
  if (is_static(pattern)) return load_status(pattern);
  return _canvas_user_data_array_set_data(&pattern->user_data, key, user_data, destroy);
}

extern "C" void *canvas_pattern_get_user_data(canvas_pattern_t *pattern, const canvas_user_data_key_t *key) {
  return _canvas_user_data_array_get_data(&pattern->user_data, key);
}

// The matrix is stored first and tested afterwards, so one without an inverse remains in the
// pattern along with the error. That error is permanent: later calls to this setter return at the
// first line.
extern "C" void canvas_pattern_set_matrix(canvas_pattern_t *pattern, const canvas_matrix_t *matrix) {
  if (load_status(pattern) != CANVAS_STATUS_SUCCESS) return;
  pattern->matrix = *matrix;
  // The inversion works in place, so a scratch copy takes it; just its status is of interest.
  canvas_matrix_t inverse = *matrix;
  _canvas_pattern_set_error(pattern, canvas_matrix_invert(&inverse));
}

extern "C" void canvas_pattern_get_matrix(canvas_pattern_t *pattern, canvas_matrix_t *matrix) {
  *matrix = pattern->matrix;
}

// A filter or extend no enumerator names is refused, as the context's setters refuse theirs: the pattern
// latches the error and keeps what it had.
extern "C" void canvas_pattern_set_filter(canvas_pattern_t *pattern, canvas_filter_t filter) {
  if (load_status(pattern) != CANVAS_STATUS_SUCCESS) return;
  if (!_canvas_enum_in_range(filter, CANVAS_FILTER_FAST, CANVAS_FILTER_GAUSSIAN)) {
    _canvas_pattern_set_error(pattern, CANVAS_STATUS_INVALID_STATUS);
    return;
  }
  pattern->filter = filter;
}

extern "C" canvas_filter_t canvas_pattern_get_filter(canvas_pattern_t *pattern) {
  return static_cast<canvas_filter_t>(pattern->filter);
}

extern "C" void canvas_pattern_set_extend(canvas_pattern_t *pattern, canvas_extend_t extend) {
  if (load_status(pattern) != CANVAS_STATUS_SUCCESS) return;
  // Leaving the old value in place on refusal keeps extend within the values that
  // _canvas_image_surface_set_attributes switches on.
  if (!_canvas_enum_in_range(extend, CANVAS_EXTEND_NONE, CANVAS_EXTEND_PAD)) {
    _canvas_pattern_set_error(pattern, CANVAS_STATUS_INVALID_STATUS);
    return;
  }
  pattern->extend = extend;
}

extern "C" canvas_extend_t canvas_pattern_get_extend(canvas_pattern_t *pattern) {
  return static_cast<canvas_extend_t>(pattern->extend);
}

// The type is tested, not the status, so a pattern in error that is a solid still answers with its
// colour. Any output pointer may be null when that component is not wanted.
extern "C" canvas_status_t canvas_pattern_get_rgba(canvas_pattern_t *pattern, double *red, double *green, double *blue,
                                                   double *alpha) {
  if (pattern->type != CANVAS_PATTERN_TYPE_SOLID) return _canvas_error(CANVAS_STATUS_WRONG_PATTERN_TYPE);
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
  // Lends the pattern's surface without adding a reference. A caller that keeps it beyond the
  // pattern's life must take its own, and must not destroy the one it was lent.
  if (surface != nullptr) *surface = reinterpret_cast<canvas_surface_pattern_t *>(pattern)->surface;
  return CANVAS_STATUS_SUCCESS;
}

namespace {

// Returns null for solids and surfaces; the callers turn that into a wrong-type error.
canvas_gradient_pattern_t *gradient_of(canvas_pattern_t *pattern) {
  return _canvas_pattern_is_gradient(pattern) ? reinterpret_cast<canvas_gradient_pattern_t *>(pattern) : nullptr;
}

// Starts with no stops and no storage. The stops pointer is set by the first add_color_stop, so it
// must not be read while n_stops is zero.
void init_gradient(canvas_gradient_pattern_t *gradient, canvas_pattern_type_t type) {
  init_common(&gradient->base, type);
  gradient->n_stops = gradient->stops_size = 0;
  gradient->stops = nullptr;
}

// Inserts one stop and keeps the array sorted by offset. Storage grows before anything is moved,
// so a failed allocation latches the error and leaves the existing stops as they were.
void add_color_stop(canvas_gradient_pattern_t *gradient, double offset, const canvas_color_t &color) {
  if (gradient->n_stops == gradient->stops_size) {
    if (gradient->stops_size < 2) {
      gradient->stops = gradient->stops_embedded;
      gradient->stops_size = 2;
    } else {
      // Capacity goes from 0 to the 2 embedded places, then to 8 on the heap, then 16, 32 and so
      // on. The floor of 4 makes the first heap block worth its allocation.
      unsigned int size = 2 * std::max(gradient->stops_size, 4u);
      if (size_t{size} * sizeof(canvas_gradient_stop_t) > INT32_MAX) {
        _canvas_pattern_set_error(&gradient->base, CANVAS_STATUS_NO_MEMORY);
        return;
      }
      canvas_gradient_stop_t *stops;
      if (gradient->stops == gradient->stops_embedded) {
        // The embedded array lies inside the pattern and cannot be given to realloc, so the first
        // move to the heap allocates and copies by hand.
        stops = static_cast<canvas_gradient_stop_t *>(std::malloc(size * sizeof(canvas_gradient_stop_t)));
        if (stops != nullptr) std::memcpy(stops, gradient->stops, gradient->n_stops * sizeof(canvas_gradient_stop_t));
      } else {
        stops = static_cast<canvas_gradient_stop_t *>(
            std::realloc(gradient->stops, size * sizeof(canvas_gradient_stop_t)));
      }
      if (stops == nullptr) {
        // A failed realloc leaves the old block valid, and gradient->stops still points to it, so
        // _canvas_pattern_fini can free it. This is why the result goes through a local first.
        _canvas_pattern_set_error(&gradient->base, CANVAS_STATUS_NO_MEMORY);
        return;
      }
      gradient->stops = stops;
      gradient->stops_size = size;
    }
  }
  // After every stop of an equal offset, so that stops added at one offset keep their order.
  unsigned int at = 0;
  while (at < gradient->n_stops && gradient->stops[at].offset <= offset) at++;
  // Opens a gap by shifting the later stops one place up; memmove is needed since the ranges
  // overlap. With offsets 0, 0.5 and 1, a new 0.5 goes to index 2 and just the last stop moves.
  // The growth above guarantees the extra place.
  std::memmove(gradient->stops + at + 1, gradient->stops + at,
               (gradient->n_stops - at) * sizeof(canvas_gradient_stop_t));
  canvas_gradient_stop_t &stop = gradient->stops[at];
  stop.offset = offset;
  stop.color = color;
  // Replaces the premultiplied shorts that came with the colour by ones taken straight from the
  // components, the form acquire_gradient passes to mondrel.
  stop.color.red_short = _canvas_color_double_to_short(color.red);
  stop.color.green_short = _canvas_color_double_to_short(color.green);
  stop.color.blue_short = _canvas_color_double_to_short(color.blue);
  stop.color.alpha_short = _canvas_color_double_to_short(color.alpha);
  gradient->n_stops++;
}

}  // namespace

// The gradient has no stops yet and paints nothing until one is added. The end points are kept in
// 24.8 fixed point, that is in steps of 1/256.
extern "C" canvas_pattern_t *canvas_pattern_create_linear(double x0, double y0, double x1, double y1) {
  auto *pattern = static_cast<canvas_linear_pattern_t *>(std::malloc(sizeof(canvas_linear_pattern_t)));
  if (pattern == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_pattern_nil.base;
  }
  init_gradient(&pattern->base, CANVAS_PATTERN_TYPE_LINEAR);
  pattern->p1 = {_canvas_fixed_from_double(x0), _canvas_fixed_from_double(y0)};
  pattern->p2 = {_canvas_fixed_from_double(x1), _canvas_fixed_from_double(y1)};
  return &pattern->base.base;
}

extern "C" canvas_pattern_t *canvas_pattern_create_radial(double cx0, double cy0, double radius0, double cx1,
                                                          double cy1, double radius1) {
  auto *pattern = static_cast<canvas_radial_pattern_t *>(std::malloc(sizeof(canvas_radial_pattern_t)));
  if (pattern == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_pattern_nil.base;
  }
  init_gradient(&pattern->base, CANVAS_PATTERN_TYPE_RADIAL);
  pattern->c1 = {_canvas_fixed_from_double(cx0), _canvas_fixed_from_double(cy0)};
  // The sign of a radius is dropped, so -5 and 5 describe the same circle and the stored radii are
  // not negative.
  pattern->r1 = _canvas_fixed_from_double(std::fabs(radius0));
  pattern->c2 = {_canvas_fixed_from_double(cx1), _canvas_fixed_from_double(cy1)};
  pattern->r2 = _canvas_fixed_from_double(std::fabs(radius1));
  return &pattern->base.base;
}

extern "C" void canvas_pattern_add_color_stop_rgba(canvas_pattern_t *pattern, double offset, double red, double green,
                                                   double blue, double alpha) {
  if (load_status(pattern) != CANVAS_STATUS_SUCCESS) return;
  canvas_gradient_pattern_t *gradient = gradient_of(pattern);
  // Adding a stop to a solid or surface pattern puts that pattern into error for good, unlike the
  // getters below, which report a wrong type without marking the pattern.
  if (gradient == nullptr) {
    _canvas_pattern_set_error(pattern, CANVAS_STATUS_WRONG_PATTERN_TYPE);
    return;
  }
  // An offset of 1.2 lands on 1 and one of -0.5 on 0, so stops given beyond the ends gather there
  // in the order they were added.
  for (double *v : {&offset, &red, &green, &blue, &alpha}) _canvas_restrict_value(v, 0, 1);
  // A NaN offset would break the order the stops are kept in.
  if (offset != offset) offset = 0;
  canvas_color_t color;
  _canvas_color_init_rgba(&color, red, green, blue, alpha);
  add_color_stop(gradient, offset, color);
}

extern "C" void canvas_pattern_add_color_stop_rgb(canvas_pattern_t *pattern, double offset, double red, double green,
                                                  double blue) {
  canvas_pattern_add_color_stop_rgba(pattern, offset, red, green, blue, 1.0);
}

extern "C" canvas_status_t canvas_pattern_get_color_stop_count(canvas_pattern_t *pattern, int *count) {
  canvas_gradient_pattern_t *gradient = gradient_of(pattern);
  if (gradient == nullptr) return _canvas_error(CANVAS_STATUS_WRONG_PATTERN_TYPE);
  if (count != nullptr) *count = static_cast<int>(gradient->n_stops);
  return CANVAS_STATUS_SUCCESS;
}

// The index follows ascending offsets, not the order of the calls: after adding a stop at 1 and
// then one at 0, index 0 is the stop at 0. Adding another stop may therefore shift the indices.
extern "C" canvas_status_t canvas_pattern_get_color_stop_rgba(canvas_pattern_t *pattern, int index, double *offset,
                                                              double *red, double *green, double *blue, double *alpha) {
  canvas_gradient_pattern_t *gradient = gradient_of(pattern);
  if (gradient == nullptr) return _canvas_error(CANVAS_STATUS_WRONG_PATTERN_TYPE);
  // The negative test comes first, since the cast would turn -1 into a huge unsigned number. An
  // empty gradient refuses every index.
  if (index < 0 || static_cast<unsigned>(index) >= gradient->n_stops) return _canvas_error(CANVAS_STATUS_INVALID_INDEX);
  const canvas_gradient_stop_t &stop = gradient->stops[index];
  if (offset != nullptr) *offset = stop.offset;
  if (red != nullptr) *red = stop.color.red;
  if (green != nullptr) *green = stop.color.green;
  if (blue != nullptr) *blue = stop.color.blue;
  if (alpha != nullptr) *alpha = stop.color.alpha;
  return CANVAS_STATUS_SUCCESS;
}

// The points come back from their 24.8 form, so a coordinate that is no multiple of 1/256, such as
// 0.3, returns slightly changed.
extern "C" canvas_status_t canvas_pattern_get_linear_points(canvas_pattern_t *pattern, double *x0, double *y0,
                                                            double *x1, double *y1) {
  if (pattern->type != CANVAS_PATTERN_TYPE_LINEAR) return _canvas_error(CANVAS_STATUS_WRONG_PATTERN_TYPE);
  const auto *linear = reinterpret_cast<canvas_linear_pattern_t *>(pattern);
  if (x0 != nullptr) *x0 = _canvas_fixed_to_double(linear->p1.x);
  if (y0 != nullptr) *y0 = _canvas_fixed_to_double(linear->p1.y);
  if (x1 != nullptr) *x1 = _canvas_fixed_to_double(linear->p2.x);
  if (y1 != nullptr) *y1 = _canvas_fixed_to_double(linear->p2.y);
  return CANVAS_STATUS_SUCCESS;
}

// Radii are returned without the sign they may have been given, and all values are multiples of
// 1/256 as stored.
extern "C" canvas_status_t canvas_pattern_get_radial_circles(canvas_pattern_t *pattern, double *x0, double *y0,
                                                             double *r0, double *x1, double *y1, double *r1) {
  if (pattern->type != CANVAS_PATTERN_TYPE_RADIAL) return _canvas_error(CANVAS_STATUS_WRONG_PATTERN_TYPE);
  const auto *radial = reinterpret_cast<canvas_radial_pattern_t *>(pattern);
  if (x0 != nullptr) *x0 = _canvas_fixed_to_double(radial->c1.x);
  if (y0 != nullptr) *y0 = _canvas_fixed_to_double(radial->c1.y);
  if (r0 != nullptr) *r0 = _canvas_fixed_to_double(radial->r1);
  if (x1 != nullptr) *x1 = _canvas_fixed_to_double(radial->c2.x);
  if (y1 != nullptr) *y1 = _canvas_fixed_to_double(radial->c2.y);
  if (r1 != nullptr) *r1 = _canvas_fixed_to_double(radial->r2);
  return CANVAS_STATUS_SUCCESS;
}
