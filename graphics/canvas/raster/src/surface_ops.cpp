// Surfaces made after other surfaces and the generic operations beside the drawing ones: the back end's
// own when it has them, image surfaces otherwise.
#include "surface_ops.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "image_surface.h"
#include "pattern.h"
#include "surface_draw.h"

namespace {

// An error already on the surface is returned before finished is looked at, so the first failure
// is the one reported. A finished surface without an error goes through _canvas_surface_set_error,
// unlike in the clone and snapshot entry points below, which return that error without passing the
// surface to it.
canvas_status_t entry_status(canvas_surface_t *surface) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->finished)
    return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, CANVAS_STATUS_SURFACE_FINISHED));
  return CANVAS_STATUS_SUCCESS;
}

// The matrix and its inverse are copied as a pair; replacing one alone would leave them
// disagreeing.
void copy_device_transform(canvas_surface_t *to, const canvas_surface_t *from) {
  to->device_transform = from->device_transform;
  to->device_transform_inverse = from->device_transform_inverse;
}

// Paints src with the source operator, moved by (-x, -y), over all of dst.
canvas_status_t paint_copy(canvas_surface_t *dst, canvas_surface_t *src, int x, int y) {
  // The steps in between are not checked one by one: a context keeps its first error, so the
  // status read at the end covers them all. It has to be read before the context is destroyed.
  canvas_context_t *cr = canvas_create(dst);
  canvas_set_operator(cr, CANVAS_OPERATOR_SOURCE);
  // With x 10 and y 5 the source is placed at (-10, -5), so its pixel (10, 5) lands on the origin
  // of dst.
  canvas_set_source_surface(cr, src, -x, -y);
  canvas_paint(cr);
  canvas_status_t status = canvas_status(cr);
  canvas_destroy(cr);
  return status;
}

// The clone's origin holds the source's point (src_x, src_y), and that point is handed back as the
// offset. The three outputs are written on success alone, and the caller then owns the clone.
canvas_status_t fallback_clone_similar(canvas_surface_t *surface, canvas_surface_t *src, int src_x, int src_y,
                                       int width, int height, int *clone_offset_x, int *clone_offset_y,
                                       canvas_surface_t **clone_out) {
  // The kind of surface follows the target, but the content follows src, so an alpha channel in
  // src is not lost in the copy.
  canvas_surface_t *clone = _canvas_surface_create_similar_scratch(surface, src->content, width, height);
  canvas_status_t status = canvas_surface_status(clone);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Set before the paint, so that source and clone have the same device transform while the copy
  // is drawn.
  copy_device_transform(clone, src);
  status = paint_copy(clone, src, src_x, src_y);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(clone);
    return status;
  }
  *clone_offset_x = src_x;
  *clone_offset_y = src_y;
  *clone_out = clone;
  return CANVAS_STATUS_SUCCESS;
}

// Copies the surface's pixels into a new image surface. Failures come back as an error surface, so
// the caller checks the result's status.
canvas_surface_t *fallback_snapshot(canvas_surface_t *surface) {
  canvas_image_surface_t *image;
  void *extra;
  canvas_int_status_t status = _canvas_surface_acquire_source_image(surface, &image, &extra);
  // Unsupported is an internal status and has no place in canvas_status_t, so it is turned into a
  // real error before the cast below.
  if (status == CANVAS_INT_STATUS_UNSUPPORTED) status = _canvas_error(CANVAS_STATUS_WRONG_SURFACE_TYPE);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_surface_create_in_error(static_cast<canvas_status_t>(status));
  // Taking the image's own pixel format lets the composite below copy without converting. No
  // buffer is handed in, so the copy does not share the source image's pixels.
  canvas_surface_t *copy = _canvas_image_surface_create_with_mondrel_format(nullptr, image->mondrel_format,
                                                                            image->width, image->height, 0);
  status = canvas_surface_status(copy);
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_surface_pattern_t pattern;
    _canvas_pattern_init_for_surface(&pattern, &image->base);
    // Goes straight to the image back end over the whole image, from (0, 0) to (0, 0), so no
    // device transform or context state comes into the copy.
    status = _canvas_image_surface_backend.composite(CANVAS_OPERATOR_SOURCE, &pattern.base, nullptr, copy, 0, 0, 0, 0,
                                                     0, 0, static_cast<unsigned>(image->width),
                                                     static_cast<unsigned>(image->height));
    _canvas_pattern_fini(&pattern.base);
  }
  // Comes before the status test, so the acquired image is given back on failure as well as on
  // success.
  _canvas_surface_release_source_image(surface, image, extra);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(copy);
    return _canvas_surface_create_in_error(static_cast<canvas_status_t>(status));
  }
  // The composite moved pixels alone; without this the snapshot would have lost the surface's
  // device transform.
  copy_device_transform(copy, surface);
  // Marked once the pixels are in place: _canvas_surface_composite asserts that its destination is
  // no snapshot.
  copy->is_snapshot = true;
  return copy;
}

}  // namespace

// Makes a surface for the caller to fill: its pixels are not cleared here. A null from the back
// end means it has nothing suitable and leads to an image surface, while an error surface from it
// is returned as it is, with no second try.
canvas_surface_t *_canvas_surface_create_similar_scratch(canvas_surface_t *other, canvas_content_t content, int width,
                                                         int height) {
  canvas_status_t status = canvas_surface_status(other);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_surface_create_in_error(status);
  canvas_surface_t *surface = nullptr;
  if (other->backend->create_similar != nullptr)
    surface = other->backend->create_similar(other, content, width, height);
  if (surface == nullptr) surface = _canvas_image_surface_create_with_content(content, width, height);
  if (canvas_surface_status(surface) != CANVAS_STATUS_SUCCESS) return surface;
  // Font options are passed on when other has its own; the fallback resolution is passed on in
  // either case.
  if (other->has_font_options) _canvas_surface_set_font_options(surface, &other->font_options);
  canvas_surface_set_fallback_resolution(surface, other->x_fallback_resolution, other->y_fallback_resolution);
  return surface;
}

// The colour is compared by address, not by value: a transparent colour stored elsewhere is
// painted with the source operator instead of cleared.
canvas_surface_t *_canvas_surface_create_similar_solid(canvas_surface_t *other, canvas_content_t content, int width,
                                                       int height, const canvas_color_t *color) {
  canvas_surface_t *surface = _canvas_surface_create_similar_scratch(other, content, width, height);
  if (canvas_surface_status(surface) != CANVAS_STATUS_SUCCESS) return surface;
  canvas_solid_pattern_t solid;
  _canvas_pattern_init_solid(&solid, color, content);
  // The transparent stock colour itself clears: nothing is left of what the scratch surface held.
  canvas_operator_t op = color == _canvas_stock_color(CANVAS_STOCK_TRANSPARENT) ? CANVAS_OPERATOR_CLEAR
                                                                                : CANVAS_OPERATOR_SOURCE;
  canvas_status_t status = _canvas_surface_paint(surface, op, &solid.base);
  _canvas_pattern_fini(&solid.base);
  if (status != CANVAS_STATUS_SUCCESS) {
    // The half-made surface is dropped and an error surface takes its place, so the caller has one
    // result to check and release.
    canvas_surface_destroy(surface);
    return _canvas_surface_create_in_error(status);
  }
  return surface;
}

extern "C" canvas_surface_t *canvas_surface_create_similar(canvas_surface_t *other, canvas_content_t content, int width,
                                                           int height) {
  return _canvas_surface_create_similar(other, _canvas_enum_value(content), width, height);
}

// The content comes as a plain integer so that a value outside the enumeration is caught before it
// is cast to canvas_content_t. Passing the stock transparent colour by its own address makes the
// new surface start out cleared.
canvas_surface_t *_canvas_surface_create_similar(canvas_surface_t *other, int content_value, int width, int height) {
  canvas_status_t status = canvas_surface_status(other);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_surface_create_in_error(status);
  if (!CANVAS_CONTENT_VALID(content_value))
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_INVALID_CONTENT));
  return _canvas_surface_create_similar_solid(other, static_cast<canvas_content_t>(content_value), width, height,
                                              _canvas_stock_color(CANVAS_STOCK_TRANSPARENT));
}

// Tries up to three ways in turn: the back end on src itself, the back end on src's image, then a
// scratch surface painted from src. Unsupported moves on to the next way; any other failure ends
// the search and is returned.
canvas_status_t _canvas_surface_clone_similar(canvas_surface_t *surface, canvas_surface_t *src, int src_x, int src_y,
                                              int width, int height, int *clone_offset_x, int *clone_offset_y,
                                              canvas_surface_t **clone_out) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->finished) return _canvas_error(CANVAS_STATUS_SURFACE_FINISHED);
  // Starting as unsupported sends a back end without clone_similar directly to the fallback.
  canvas_int_status_t cloned = CANVAS_INT_STATUS_UNSUPPORTED;
  if (surface->backend->clone_similar != nullptr) {
    cloned = surface->backend->clone_similar(surface, src, src_x, src_y, width, height, clone_offset_x, clone_offset_y,
                                             clone_out);
    // The back end may not know src's type but still be able to take an image, so it is asked
    // again with src's pixels.
    if (cloned == CANVAS_INT_STATUS_UNSUPPORTED) {
      canvas_image_surface_t *image;
      void *extra;
      canvas_int_status_t acquired = _canvas_surface_acquire_source_image(src, &image, &extra);
      if (acquired == CANVAS_STATUS_SUCCESS) {
        cloned = surface->backend->clone_similar(surface, &image->base, src_x, src_y, width, height, clone_offset_x,
                                                 clone_offset_y, clone_out);
        // Released whatever the second attempt returned, since the image is on loan from src.
        _canvas_surface_release_source_image(src, image, extra);
      } else if (acquired != CANVAS_INT_STATUS_UNSUPPORTED) {
        return static_cast<canvas_status_t>(acquired);
      }
    }
  }
  if (cloned == CANVAS_INT_STATUS_UNSUPPORTED)
    cloned = fallback_clone_similar(surface, src, src_x, src_y, width, height, clone_offset_x, clone_offset_y,
                                    clone_out);
  // The back end may hand back src itself as the clone, which needs no copying. A clone made from
  // src's image gets src's own transform here, not that of the image.
  if (cloned == CANVAS_STATUS_SUCCESS && *clone_out != src) copy_device_transform(*clone_out, src);
  return static_cast<canvas_status_t>(cloned);
}

// Errors, a finished surface included, come back as error surfaces. A back end's own snapshot is
// returned untouched: the transform and the is_snapshot mark are set in the fallback alone, so
// such a back end has to see to them itself.
canvas_surface_t *_canvas_surface_snapshot(canvas_surface_t *surface) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_surface_create_in_error(status);
  if (surface->finished) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_SURFACE_FINISHED));
  if (surface->backend->snapshot != nullptr) return surface->backend->snapshot(surface);
  return fallback_snapshot(surface);
}

canvas_status_t _canvas_surface_composite(canvas_operator_t op, const canvas_pattern_t *src,
                                          const canvas_pattern_t *mask, canvas_surface_t *dst, int src_x, int src_y,
                                          int mask_x, int mask_y, int dst_x, int dst_y, unsigned int width,
                                          unsigned int height) {
  // A snapshot's pixels must stay as they were when it was taken.
  assert(!dst->is_snapshot);
  // Callers have to express a masked source or clear in some other way before coming here.
  assert(mask == nullptr || (op != CANVAS_OPERATOR_SOURCE && op != CANVAS_OPERATOR_CLEAR));
  canvas_status_t status = entry_status(dst);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_int_status_t result = CANVAS_INT_STATUS_UNSUPPORTED;
  if (dst->backend->composite != nullptr)
    result = dst->backend->composite(op, src, mask, dst, src_x, src_y, mask_x, mask_y, dst_x, dst_y, width, height);
  if (result == CANVAS_INT_STATUS_UNSUPPORTED) {
    // On the destination's image, over the rectangle changed.
    canvas_rectangle_int_t interest = {dst_x, dst_y, width, height}, image_rect;
    canvas_image_surface_t *image;
    void *extra;
    // The image may cover a different area than the one asked for; image_rect tells where its
    // origin lies on the destination.
    result = _canvas_surface_acquire_dest_image(dst, &interest, &image, &image_rect, &extra);
    if (result == CANVAS_STATUS_SUCCESS) {
      // The destination position is moved into the image's space: with image_rect at (100, 50), a
      // dst_x of 110 becomes 10. Source and mask positions refer to their own patterns and stay
      // the same.
      result = _canvas_image_surface_backend.composite(op, src, mask, image, src_x, src_y, mask_x, mask_y,
                                                       dst_x - image_rect.x, dst_y - image_rect.y, width, height);
      _canvas_surface_release_dest_image(dst, &interest, image, &image_rect, extra);
    }
  }
  return static_cast<canvas_status_t>(_canvas_surface_set_error(dst, result));
}

// Gives the back end the chance to do both in one operation, and otherwise fills and then strokes
// the same path, so the stroke lies on top. If the fill fails, the stroke is not drawn.
canvas_status_t _canvas_surface_fill_stroke(canvas_surface_t *surface, canvas_operator_t fill_op,
                                            const canvas_pattern_t *fill_source, canvas_fill_rule_t fill_rule,
                                            double fill_tolerance, canvas_antialias_t fill_antialias,
                                            canvas_path_fixed_t *path, canvas_operator_t stroke_op,
                                            const canvas_pattern_t *stroke_source, canvas_stroke_style_t *stroke_style,
                                            canvas_matrix_t *stroke_ctm, canvas_matrix_t *stroke_ctm_inverse,
                                            double stroke_tolerance, canvas_antialias_t stroke_antialias) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->backend->fill_stroke != nullptr) {
    // Both sources as the back end sees them: in its own space.
    canvas_pattern_union_t stroke_copy, fill_copy;
    // Copies are needed because the sources are const and the transform below changes them; the
    // separate fill and stroke further down take the originals, untransformed.
    status = _canvas_pattern_init_copy(&stroke_copy.base, stroke_source);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    status = _canvas_pattern_init_copy(&fill_copy.base, fill_source);
    if (status != CANVAS_STATUS_SUCCESS) {
      _canvas_pattern_fini(&stroke_copy.base);
      return status;
    }
    // A pattern is looked up from the drawing position, so it needs the inverse: where the device
    // transform shifts by 20, back end position 25 has to read the source at 5.
    if (_canvas_surface_has_device_transform(surface)) {
      _canvas_pattern_transform(&stroke_copy.base, &surface->device_transform_inverse);
      _canvas_pattern_transform(&fill_copy.base, &surface->device_transform_inverse);
    }
    canvas_int_status_t result = surface->backend->fill_stroke(
        surface, fill_op, &fill_copy.base, fill_rule, fill_tolerance, fill_antialias, path, stroke_op,
        &stroke_copy.base, stroke_style, stroke_ctm, stroke_ctm_inverse, stroke_tolerance, stroke_antialias);
    _canvas_pattern_fini(&stroke_copy.base);
    _canvas_pattern_fini(&fill_copy.base);
    // Success and real errors both end here; drawing again after a success would apply the
    // operators twice.
    if (result != CANVAS_INT_STATUS_UNSUPPORTED)
      return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, result));
  }
  status = _canvas_surface_fill(surface, fill_op, fill_source, path, fill_rule, fill_tolerance, fill_antialias);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return _canvas_surface_stroke(surface, stroke_op, stroke_source, path, stroke_style, stroke_ctm, stroke_ctm_inverse,
                                stroke_tolerance, stroke_antialias);
}

// Painting into the new format does the conversion when the formats differ. The device transform
// is not carried over. On failure the result is an error surface behind an image pointer, so its
// status has to be checked before any image field is read.
canvas_image_surface_t *_canvas_image_surface_clone(canvas_image_surface_t *surface, canvas_format_t format) {
  canvas_surface_t *clone = canvas_image_surface_create(format, surface->width, surface->height);
  if (canvas_surface_status(clone) == CANVAS_STATUS_SUCCESS) {
    canvas_status_t status = paint_copy(clone, &surface->base, 0, 0);
    if (status != CANVAS_STATUS_SUCCESS) {
      canvas_surface_destroy(clone);
      clone = _canvas_surface_create_in_error(status);
    }
  }
  return reinterpret_cast<canvas_image_surface_t *>(clone);
}

// Fills on the destination's image by way of _canvas_surface_fill_rectangles. The status is
// returned without being set on the surface, which is left to the caller.
canvas_int_status_t _canvas_surface_fallback_fill_rectangles(canvas_surface_t *surface, canvas_operator_t op,
                                                             const canvas_color_t *color, canvas_rectangle_int_t *rects,
                                                             int num_rects) {
  // The image needed is the rectangles' bounding box.
  int64_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
  // Rectangles (10, 10, 5, 5) and (20, 0, 10, 4) give x from 10 to 30 and y from 0 to 15, an
  // interest of (10, 0, 20, 15). The sums are made in 64 bits because x 2000000000 plus width
  // 1000000000 does not fit in 32.
  for (int i = 0; i < num_rects; i++) {
    x1 = std::min<int64_t>(x1, rects[i].x);
    y1 = std::min<int64_t>(y1, rects[i].y);
    x2 = std::max<int64_t>(x2, int64_t{rects[i].x} + rects[i].width);
    y2 = std::max<int64_t>(y2, int64_t{rects[i].y} + rects[i].height);
  }
  auto clamp32 = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  canvas_rectangle_int_t interest = {clamp32(x1), clamp32(y1),
                                     static_cast<uint32_t>(std::min<int64_t>(x2 - x1, UINT32_MAX)),
                                     static_cast<uint32_t>(std::min<int64_t>(y2 - y1, UINT32_MAX))};
  canvas_rectangle_int_t image_rect;
  canvas_image_surface_t *image;
  void *extra;
  canvas_int_status_t status = _canvas_surface_acquire_dest_image(surface, &interest, &image, &image_rect, &extra);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The caller's array is used directly when the image starts at the origin; otherwise a shifted
  // copy is made, so the caller's rectangles are not changed.
  canvas_rectangle_int_t *moved = rects;
  if (image_rect.x != 0 || image_rect.y != 0) {
    // Counts from this limit up are refused as out of memory with no allocation tried.
    if (num_rects >= 178956970) {
      status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
    } else {
      moved = static_cast<canvas_rectangle_int_t *>(std::malloc(sizeof(canvas_rectangle_int_t) * num_rects));
      if (moved == nullptr) status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
    }
    // The status is part of the loop condition, so nothing is written through moved after a
    // refused or failed allocation.
    for (int i = 0; status == CANVAS_STATUS_SUCCESS && i < num_rects; i++)
      moved[i] = {rects[i].x - image_rect.x, rects[i].y - image_rect.y, rects[i].width, rects[i].height};
  }
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_surface_fill_rectangles(&image->base, op, color, moved, num_rects);
  // Frees the shifted copy but not the caller's array; after a failed allocation moved is null,
  // which free accepts.
  if (moved != rects) std::free(moved);
  // Reached on the failure paths after the acquire too, so the image is given back in each case.
  _canvas_surface_release_dest_image(surface, &interest, image, &image_rect, extra);
  return status;
}
