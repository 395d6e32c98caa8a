// Paint and fill on any surface: the back end's own operation when it has one, else the image fallback,
// which composites onto the surface's image over the smallest rectangle the operator can change.
#include "surface_draw.h"

#include <algorithm>

#include "bentley_ottmann.h"
#include "clip.h"
#include "image_surface.h"
#include "pattern.h"
#include "polygon_raster.h"
#include "region.h"
#include "surface_ops.h"
#include "traps.h"

namespace {

// Runs first in paint, mask, fill and stroke, before any pattern is copied, so their early returns
// have nothing to release. An error already on the surface is handed back as it is; drawing on a
// finished surface becomes an error of its own, reported through the surface.
canvas_status_t usable(canvas_surface_t *surface) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->finished)
    return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, CANVAS_STATUS_SURFACE_FINISHED));
  return CANVAS_STATUS_SUCCESS;
}

// The source in backend space: patterns arrive in device space, paths are in backend space.
void source_in_backend_space(canvas_surface_t *surface, const canvas_pattern_t *source, canvas_pattern_union_t *copy) {
  // The copy is made even when there is no device transform, so each caller can work on it and end
  // with one _canvas_pattern_fini. The caller's pattern is const and keeps its device-space
  // matrix.
  _canvas_pattern_init_copy(&copy->base, source);
  // A pattern's matrix leads towards pattern space, so the inverse is what goes in: a backend
  // point is first taken back to device space, then through the old matrix. With a device
  // transform that scales by 2, backend x 10 samples what device x 5 stood for.
  if (_canvas_surface_has_device_transform(surface))
    _canvas_pattern_transform(&copy->base, &surface->device_transform_inverse);
}

// A surface without bounds reports the very large rectangle with unsupported: drawing covers that rectangle,
// narrowed by the clip and the image it draws on.
canvas_int_status_t unbounded_as_success(canvas_int_status_t status) {
  // Other statuses pass through unchanged, so a real failure to get the extents still stops the
  // drawing.
  return status == CANVAS_INT_STATUS_UNSUPPORTED ? CANVAS_STATUS_SUCCESS : status;
}

canvas_status_t finish(canvas_surface_t *surface, canvas_int_status_t status) {
  // Codes from unsupported upwards are internal and have no public counterpart, so they end as
  // success; the ones below it go to _canvas_surface_set_error, which gives the status the caller
  // sees.
  if (status >= CANVAS_INT_STATUS_UNSUPPORTED) status = CANVAS_STATUS_SUCCESS;
  return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, status));
}

// Composites the trapezoids onto the surface, on its image when it cannot do so itself.
canvas_int_status_t composite_trapezoids(canvas_surface_t *surface, canvas_operator_t op,
                                         const canvas_pattern_t *source, canvas_antialias_t antialias,
                                         const canvas_rectangle_int_t &rect, canvas_traps_t *traps) {
  // Only unsupported falls through to the image. Another answer, success or error, is final:
  // compositing again after a success would apply a translucent source twice.
  if (surface->backend->composite_trapezoids != nullptr) {
    // rect.x, rect.y is passed both as the source origin and as the destination origin, since the
    // source is already in backend space and shares the surface's coordinates.
    canvas_int_status_t status = surface->backend->composite_trapezoids(op, source, surface, antialias, rect.x, rect.y,
                                                                        rect.x, rect.y, rect.width, rect.height,
                                                                        traps->traps, traps->num_traps);
    if (status != CANVAS_INT_STATUS_UNSUPPORTED) return status;
  }
  // A copy, because the acquire step takes it by pointer and the release step wants the same
  // rectangle, while rect must stay the area that is composited.
  canvas_rectangle_int_t interest = rect, image_rect;
  canvas_image_surface_t *image;
  void *extra;
  canvas_int_status_t status = _canvas_surface_acquire_dest_image(surface, &interest, &image, &image_rect, &extra);
  // Nothing is undone here: no image was handed out and the trapezoids have not been moved yet.
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The trapezoids are moved in place into the image's coordinates. With image_rect at (100, 50)
  // and rect at (130, 60), the destination origin becomes (30, 10) and the shape moves by the same
  // amount, while the source origin stays (130, 60), so the source does not slide with the image.
  _canvas_traps_translate(traps, -image_rect.x, -image_rect.y);
  status = _canvas_image_surface_backend.composite_trapezoids(op, source, image, antialias, rect.x, rect.y,
                                                              rect.x - image_rect.x, rect.y - image_rect.y, rect.width,
                                                              rect.height, traps->traps, traps->num_traps);
  _canvas_surface_release_dest_image(surface, &interest, image, &image_rect, extra);
  // Moved back on failure too: composite_shape may pass the same trapezoids in again for its
  // second pass, which would otherwise draw them shifted.
  _canvas_traps_translate(traps, image_rect.x, image_rect.y);
  return status;
}

// Compositing through a mask multiplies the whole result by it, so clear and source, which ignore the
// destination, would wipe the rectangle around the shape. Clear becomes dest-out of opaque white; source
// becomes that followed by adding the source through the same shape, which mixes source and destination by
// the coverage.
canvas_int_status_t composite_shape(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                    canvas_antialias_t antialias, const canvas_rectangle_int_t &rect,
                                    canvas_traps_t *traps) {
  if (op != CANVAS_OPERATOR_CLEAR && op != CANVAS_OPERATOR_SOURCE)
    return composite_trapezoids(surface, op, source, antialias, rect, traps);
  // The white is opaque so that dest-out removes exactly the coverage. With coverage 25%, a
  // destination value of 200 and a source value of 100, dest-out leaves 150, and the add brings
  // 25, giving 175, a quarter of the way from 200 to 100.
  canvas_solid_pattern_t white;
  _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
  canvas_int_status_t status = composite_trapezoids(surface, CANVAS_OPERATOR_DEST_OUT, &white.base, antialias, rect,
                                                    traps);
  _canvas_pattern_fini(&white.base);
  // For clear the first pass is the whole job. For source the order of the passes matters: added
  // first, the source would itself be thinned by the dest-out.
  if (status != CANVAS_STATUS_SUCCESS || op == CANVAS_OPERATOR_CLEAR) return status;
  return composite_trapezoids(surface, CANVAS_OPERATOR_ADD, source, antialias, rect, traps);
}

// ---- drawing under a mask clip ----

canvas_int_status_t composite_onto(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                   const canvas_pattern_t *mask, int mask_x, int mask_y,
                                   const canvas_rectangle_int_t &rect) {
  // Goes to the surface's image without asking the back end. The mask has its own origin, which is
  // why mask_x and mask_y are separate from rect: the source is read at rect's coordinates, the
  // mask at its own, and the destination relative to image_rect.
  canvas_rectangle_int_t interest = rect, image_rect;
  canvas_image_surface_t *image;
  void *extra;
  canvas_int_status_t status = _canvas_surface_acquire_dest_image(surface, &interest, &image, &image_rect, &extra);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = _canvas_image_surface_backend.composite(op, source, mask, image, rect.x, rect.y, mask_x, mask_y,
                                                   rect.x - image_rect.x, rect.y - image_rect.y, rect.width,
                                                   rect.height);
  // Released whatever the compositing answered, so that an acquired image is never left with the
  // surface; the compositing's status is the one returned.
  _canvas_surface_release_dest_image(surface, &interest, image, &image_rect, extra);
  return status;
}

// Composites the source onto rect of the surface through the shape (an alpha image over rect; none for
// full coverage) and the clip's mask. Operators bounded by the shape go through shape IN clip; the others
// compose into a copy of the destination, which then replaces it in proportion to the clip.
canvas_int_status_t composite_through_clip_mask(canvas_surface_t *surface, canvas_operator_t op,
                                                const canvas_pattern_t *source, canvas_surface_t *shape,
                                                const canvas_clip_t *clip, const canvas_rectangle_int_t &rect) {
  // The clip's mask image starts at surface_rect, not at the surface's origin. With rect.x 120 and
  // a mask starting at 100, sampling begins at column 20 of the mask. The callers have already
  // narrowed rect to the clip.
  const int clip_x = rect.x - clip->surface_rect.x, clip_y = rect.y - clip->surface_rect.y;
  canvas_pattern_t *clip_pattern = canvas_pattern_create_for_surface(clip->surface);
  // From here on failures travel in status instead of returning early, so that the patterns
  // released at the end are released on every path.
  canvas_int_status_t status = canvas_pattern_status(clip_pattern);
  canvas_pattern_t *shape_pattern = nullptr;
  canvas_solid_pattern_t white;
  _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);

  // Where the mask is zero these operators leave the destination alone, so shape and clip can be
  // folded into a single mask and no copy of the destination is needed.
  if (status == CANVAS_STATUS_SUCCESS && _canvas_operator_bounded_by_mask(op)) {
    const canvas_pattern_t *mask = clip_pattern;
    int mask_x = clip_x, mask_y = clip_y;
    if (shape != nullptr) {
      // Multiplies the clip's alpha into the shape in place: 50% coverage under a 50% clip becomes
      // 25%. The caller's shape image no longer holds the plain coverage afterwards; the callers
      // destroy it right after this call.
      status = _canvas_image_surface_backend.composite(CANVAS_OPERATOR_IN, clip_pattern, nullptr, shape, clip_x, clip_y,
                                                       0, 0, 0, 0, rect.width, rect.height);
      shape_pattern = canvas_pattern_create_for_surface(shape);
      mask = shape_pattern;
      // The shape image covers rect from its own top left pixel, so the clip's offsets no longer
      // apply.
      mask_x = mask_y = 0;
    }
    // The same two passes as in composite_shape, here with the combined mask in place of the
    // trapezoids. The check also catches a failure of the step that folded the clip into the
    // shape.
    if (status == CANVAS_STATUS_SUCCESS && (op == CANVAS_OPERATOR_CLEAR || op == CANVAS_OPERATOR_SOURCE)) {
      status = composite_onto(surface, CANVAS_OPERATOR_DEST_OUT, &white.base, mask, mask_x, mask_y, rect);
      if (status == CANVAS_STATUS_SUCCESS && op == CANVAS_OPERATOR_SOURCE)
        status = composite_onto(surface, CANVAS_OPERATOR_ADD, source, mask, mask_x, mask_y, rect);
    } else if (status == CANVAS_STATUS_SUCCESS) {
      status = composite_onto(surface, op, source, mask, mask_x, mask_y, rect);
    }
  } else if (status == CANVAS_STATUS_SUCCESS) {
    // The operator can change pixels outside the shape, so shape times clip would confuse "outside
    // the shape", where it must act, with "outside the clip", where it must not. It therefore runs
    // on a private copy with the shape alone as its mask, and the clip decides afterwards how much
    // of the copy is used.
    canvas_surface_t *result = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, static_cast<int>(rect.width),
                                                           static_cast<int>(rect.height));
    status = canvas_surface_status(result);
    // This pattern reads the surface that is drawn on, so the copy has to be complete before the
    // dest-out below starts to change that surface.
    canvas_pattern_t *destination = canvas_pattern_create_for_surface(surface);
    canvas_pattern_t *result_pattern = canvas_pattern_create_for_surface(result);
    if (status == CANVAS_STATUS_SUCCESS) status = canvas_pattern_status(destination);
    if (status == CANVAS_STATUS_SUCCESS) status = canvas_pattern_status(result_pattern);
    // The destination's copy, then the operator over the whole rectangle of it.
    if (status == CANVAS_STATUS_SUCCESS)
      status = _canvas_image_surface_backend.composite(CANVAS_OPERATOR_SOURCE, destination, nullptr, result, rect.x,
                                                       rect.y, 0, 0, 0, 0, rect.width, rect.height);
    if (status == CANVAS_STATUS_SUCCESS) {
      // Without a shape the mask stays null and the operator acts on the whole rectangle at full
      // coverage, which is what paint asks for.
      shape_pattern = shape != nullptr ? canvas_pattern_create_for_surface(shape) : nullptr;
      status = _canvas_image_surface_backend.composite(op, source, shape_pattern, result, rect.x, rect.y, 0, 0, 0, 0,
                                                       rect.width, rect.height);
    }
    if (status == CANVAS_STATUS_SUCCESS)
      status = composite_onto(surface, CANVAS_OPERATOR_DEST_OUT, &white.base, clip_pattern, clip_x, clip_y, rect);
    // Completes the mix begun by the dest-out: under a clip of 25% the surface keeps 75% of its
    // old value and gains 25% of the result. Where the clip is zero, nothing is removed and
    // nothing is added.
    if (status == CANVAS_STATUS_SUCCESS) {
      canvas_matrix_t to_result;
      // composite_onto samples its source at rect's coordinates, but the result image starts at
      // (0, 0). The translation takes x 120 back to column 0 when rect.x is 120.
      canvas_matrix_init_translate(&to_result, -rect.x, -rect.y);
      canvas_pattern_set_matrix(result_pattern, &to_result);
      status = composite_onto(surface, CANVAS_OPERATOR_ADD, result_pattern, clip_pattern, clip_x, clip_y, rect);
    }
    canvas_pattern_destroy(result_pattern);
    canvas_pattern_destroy(destination);
    canvas_surface_destroy(result);
  }
  canvas_pattern_destroy(shape_pattern);
  canvas_pattern_destroy(clip_pattern);
  _canvas_pattern_fini(&white.base);
  return status;
}

// The trapezoids' coverage on an alpha image over rect.
canvas_int_status_t shape_of(canvas_traps_t *traps, canvas_antialias_t antialias, const canvas_rectangle_int_t &rect,
                             canvas_surface_t **shape_out) {
  // On success the new image belongs to the caller; on failure it is destroyed here and shape_out
  // is not written.
  canvas_surface_t *shape = canvas_image_surface_create(CANVAS_FORMAT_A8, static_cast<int>(rect.width),
                                                        static_cast<int>(rect.height));
  canvas_int_status_t status = canvas_surface_status(shape);
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_solid_pattern_t white;
    // White at full alpha makes what is added to each pixel the coverage itself. Adding lets
    // neighbouring trapezoids that share a pixel sum their parts, and relies on the image starting
    // out at zero.
    _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
    // The image starts at rect's corner, so the shape is shifted there for the call and shifted
    // back right after it, before the status is looked at; the caller gets its trapezoids unmoved
    // even on an error.
    _canvas_traps_translate(traps, -rect.x, -rect.y);
    status = _canvas_image_surface_backend.composite_trapezoids(CANVAS_OPERATOR_ADD, &white.base, shape, antialias, 0,
                                                                0, 0, 0, rect.width, rect.height, traps->traps,
                                                                traps->num_traps);
    _canvas_traps_translate(traps, rect.x, rect.y);
    _canvas_pattern_fini(&white.base);
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(shape);
    return status;
  }
  *shape_out = shape;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// Works without a mask unless the clip has one: the back end is tried first, then the area left by
// the surface's bounds and the clip is filled or composited directly. The outcome is gathered in
// one status, so the pattern copy is released at a single place.
canvas_status_t _canvas_surface_paint(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source) {
  canvas_status_t status = usable(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pattern_union_t copy;
  source_in_backend_space(surface, source, &copy);
  // Starting at unsupported makes a back end without this operation and one that declines the call
  // take the same road below.
  canvas_int_status_t result = CANVAS_INT_STATUS_UNSUPPORTED;
  if (surface->backend->paint != nullptr) result = surface->backend->paint(surface, op, &copy.base);
  const canvas_clip_t *clip = surface->clip;
  // Applies to the fallback only; a back end that handled the call has already answered for the
  // clip. When everything is clipped away, nothing is drawn and that counts as success.
  if (result == CANVAS_INT_STATUS_UNSUPPORTED && clip != nullptr && clip->all_clipped) {
    result = CANVAS_STATUS_SUCCESS;
  } else if (result == CANVAS_INT_STATUS_UNSUPPORTED) {
    canvas_rectangle_int_t extents;
    // The extents start as the surface's bounds, or the very large rectangle for a surface without
    // them, and the clip then narrows them.
    result = unbounded_as_success(_canvas_surface_get_extents(surface, &extents));
    _canvas_clip_intersect_to_rectangle(clip, &extents);
    if (result == CANVAS_STATUS_SUCCESS && (extents.width == 0 || extents.height == 0)) {
      // Nothing inside the clip.
    } else if (result == CANVAS_STATUS_SUCCESS && clip != nullptr && clip->surface != nullptr) {
      result = composite_through_clip_mask(surface, op, &copy.base, nullptr, clip, extents);
    } else if (result == CANVAS_STATUS_SUCCESS) {
      // A plain colour over a rectangle needs no sampling. Neither this branch nor the next has
      // partial coverage, so clear and source can be applied as they are, without the dest-out and
      // add pair.
      if (copy.base.type == CANVAS_PATTERN_TYPE_SOLID) {
        result = _canvas_surface_fill_rectangles(surface, op, &copy.solid.color, &extents, 1);
      } else {
        result = _canvas_surface_composite(op, &copy.base, nullptr, surface, extents.x, extents.y, 0, 0, extents.x,
                                           extents.y, extents.width, extents.height);
      }
    }
  }
  _canvas_pattern_fini(&copy.base);
  return finish(surface, result);
}

// Draws the source through a second pattern's alpha. It follows the same order as paint, but its
// fallback needs a mask in both branches: the mask pattern directly, or, under a clip with a mask
// of its own, an alpha image rendered from it.
canvas_status_t _canvas_surface_mask(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                     const canvas_pattern_t *mask) {
  canvas_status_t status = usable(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pattern_union_t copy, mask_copy;
  source_in_backend_space(surface, source, &copy);
  // The mask arrives in device space just as the source does, and has to be converted too, or it
  // would be scaled or shifted against the source on a surface with a device transform.
  source_in_backend_space(surface, mask, &mask_copy);
  canvas_int_status_t result = CANVAS_INT_STATUS_UNSUPPORTED;
  if (surface->backend->mask != nullptr) result = surface->backend->mask(surface, op, &copy.base, &mask_copy.base);
  const canvas_clip_t *clip = surface->clip;
  if (result == CANVAS_INT_STATUS_UNSUPPORTED && clip != nullptr && clip->all_clipped) {
    result = CANVAS_STATUS_SUCCESS;
  } else if (result == CANVAS_INT_STATUS_UNSUPPORTED) {
    canvas_rectangle_int_t extents;
    result = unbounded_as_success(_canvas_surface_get_extents(surface, &extents));
    _canvas_clip_intersect_to_rectangle(clip, &extents);
    if (result == CANVAS_STATUS_SUCCESS && extents.width > 0 && extents.height > 0) {
      // Only one mask fits into a compositing step, so with two of them the pattern is first
      // rendered to an alpha image over extents, the form composite_through_clip_mask expects.
      if (clip != nullptr && clip->surface != nullptr) {
        // The mask's alpha as the shape, then through the clip's mask.
        canvas_surface_t *shape = canvas_image_surface_create(CANVAS_FORMAT_A8, static_cast<int>(extents.width),
                                                              static_cast<int>(extents.height));
        result = canvas_surface_status(shape);
        if (result == CANVAS_STATUS_SUCCESS)
          result = _canvas_image_surface_backend.composite(CANVAS_OPERATOR_SOURCE, &mask_copy.base, nullptr, shape,
                                                           extents.x, extents.y, 0, 0, 0, 0, extents.width,
                                                           extents.height);
        if (result == CANVAS_STATUS_SUCCESS)
          result = composite_through_clip_mask(surface, op, &copy.base, shape, clip, extents);
        canvas_surface_destroy(shape);
      } else {
        // Source and mask are both in backend space, so the mask is sampled from the same corner
        // of extents as the source.
        result = composite_onto(surface, op, &copy.base, &mask_copy.base, extents.x, extents.y, extents);
      }
    }
  }
  _canvas_pattern_fini(&mask_copy.base);
  _canvas_pattern_fini(&copy.base);
  return finish(surface, result);
}

namespace {

// Pixel-aligned rectangles need no mask: a solid colour is a rectangle fill, another source on an image is
// composited rectangle by rectangle within bounds (source and clear keep the mask, which they need to mix
// by coverage). True when the trapezoids were drawn so.
bool fill_as_rectangles(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                        const canvas_traps_t *traps, const canvas_rectangle_int_t &bounds,
                        canvas_int_status_t *status) {
  // Bounds the array on the stack; a shape of more trapezoids goes through the mask.
  constexpr int most = 64;
  const bool solid = source->type == CANVAS_PATTERN_TYPE_SOLID;
  if (traps->num_traps > most) return false;
  if (!solid && (op == CANVAS_OPERATOR_SOURCE || op == CANVAS_OPERATOR_CLEAR || !_canvas_surface_is_image(surface)))
    return false;
  canvas_rectangle_int_t rects[most];
  for (int i = 0; i < traps->num_traps; i++) {
    const canvas_trapezoid_t &t = traps->traps[i];
    // Coordinates are 24.8 fixed point, so a whole pixel is a multiple of 256: a left side at 2560
    // is x 10, while 2624 is 10.25 and needs a mask for its partial column. Both sides must be
    // vertical, and the order checks matter because a negative width or height would turn into a
    // huge one in the unsigned fields.
    if (t.left.p1.x != t.left.p2.x || t.right.p1.x != t.right.p2.x || !_canvas_fixed_is_integer(t.top) ||
        !_canvas_fixed_is_integer(t.bottom) || !_canvas_fixed_is_integer(t.left.p1.x) ||
        !_canvas_fixed_is_integer(t.right.p1.x) || t.right.p1.x < t.left.p1.x || t.bottom < t.top)
      return false;
    // The shift loses nothing, as every value was just found to be whole: sides at 2560 and 5120
    // give x 10 and width 10.
    rects[i] = {t.left.p1.x >> 8, t.top >> 8, static_cast<uint32_t>((t.right.p1.x - t.left.p1.x) >> 8),
                static_cast<uint32_t>((t.bottom - t.top) >> 8)};
  }
  if (solid) {
    const auto *color = &reinterpret_cast<const canvas_solid_pattern_t *>(source)->color;
    *status = _canvas_surface_fill_rectangles(surface, op, color, rects, traps->num_traps);
    // True means that the shape has been dealt with, not that it succeeded. A failed fill also
    // returns true, with the error in status, so that the caller does not draw the shape again by
    // another road.
    return true;
  }
  *status = CANVAS_STATUS_SUCCESS;
  for (int i = 0; i < traps->num_traps && *status == CANVAS_STATUS_SUCCESS; i++) {
    // The intersection narrows its first argument in place, hence the copy. A rectangle with
    // nothing inside bounds is skipped and is no error.
    canvas_rectangle_int_t r = rects[i];
    if (_canvas_rectangle_intersect(&r, &bounds) && r.width > 0 && r.height > 0)
      *status = _canvas_image_surface_backend.composite(op, source, nullptr, surface, r.x, r.y, 0, 0, r.x, r.y, r.width,
                                                        r.height);
  }
  return true;
}

// A shape the fallback draws: as trapezoids within the given limits, or, where it has one, as a polygon to be
// scan-converted straight onto an image (false from to_polygon sends it down the trapezoid road).
struct shape_t {
  // draw_shape sets the limits on the trapezoids before this call.
  canvas_status_t (*to_traps)(const void *closure, canvas_traps_t *traps);
  // When it returns false, the fill rule and the status may be left unset and must not be read.
  bool (*to_polygon)(const void *closure, canvas_polygon_t *polygon, int *fill_rule, canvas_status_t *status);
  // Overlapping boxes whose union is the shape, or unsupported; none for shapes without such a form.
  canvas_int_status_t (*to_boxes)(const void *closure, suite::growable<canvas_box_t> *boxes);
  // Borrowed: it points at an argument struct on the stack of the fill or stroke call and is valid
  // only while draw_shape runs. The functions are plain pointers and cannot capture, so their
  // arguments travel through here.
  const void *closure;
};

// A solid colour over the union of pixel-aligned boxes, without a polygon: through a mask of the boxes where
// they are dense, as a rectangle fill of their union where they are sparse. False when a box is not on
// whole pixels.
bool fill_boxes(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                const suite::growable<canvas_box_t> &boxes, const canvas_rectangle_int_t &extents,
                canvas_int_status_t *status) {
  suite::growable<canvas_box_int_t> pixels;
  // Room for all boxes is reserved at once, which is why the result of each push_back below can be
  // ignored.
  if (!pixels.reserve(boxes.size())) {
    *status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return true;
  }
  for (const canvas_box_t &b : boxes) {
    // One box off the pixel grid rejects the whole set before anything has been drawn, so the
    // caller can still take the polygon road for the complete shape.
    if (!_canvas_fixed_is_integer(b.p1.x) || !_canvas_fixed_is_integer(b.p1.y) || !_canvas_fixed_is_integer(b.p2.x) ||
        !_canvas_fixed_is_integer(b.p2.y))
      return false;
    canvas_box_int_t box = {{b.p1.x >> 8, b.p1.y >> 8}, {b.p2.x >> 8, b.p2.y >> 8}};
    (void)pixels.push_back(box);
  }
  // The region set-up takes its count as an int.
  if (pixels.size() > INT32_MAX) return false;
  // Where the boxes fill much of their bounds, marking them in a mask and compositing once beats building
  // their union as a region; both cover the same pixels.
  int64_t x1 = INT64_MAX, y1 = INT64_MAX, x2 = INT64_MIN, y2 = INT64_MIN, inked = 0;
  // Computed in 64 bits, since the position plus the width of a very large rectangle could pass
  // the 32-bit range.
  const int64_t right = int64_t{extents.x} + extents.width, bottom = int64_t{extents.y} + extents.height;
  for (const canvas_box_int_t &b : pixels) {
    // Each box is cut to the extents first, so that parts outside the drawable area influence
    // neither the bounds nor the density estimate.
    const int64_t bx1 = std::max<int64_t>(b.p1.x, extents.x), bx2 = std::min<int64_t>(b.p2.x, right);
    const int64_t by1 = std::max<int64_t>(b.p1.y, extents.y), by2 = std::min<int64_t>(b.p2.y, bottom);
    if (bx1 >= bx2 || by1 >= by2) continue;
    x1 = std::min(x1, bx1), y1 = std::min(y1, by1), x2 = std::max(x2, bx2), y2 = std::max(y2, by2);
    // Overlapping boxes are counted more than once, so this can exceed the area really covered. It
    // only steers the choice of method, not which pixels are painted.
    inked += (bx2 - bx1) * (by2 - by1);
  }
  // All boxes lie outside the extents. The caller only comes here with operators bounded by the
  // shape, so there is nothing to change.
  if (inked == 0) {
    *status = CANVAS_STATUS_SUCCESS;
    return true;
  }
  // Two 10 by 10 boxes have 200 inked pixels, so the limit is 4 * 200 + 16384 = 17184. In opposite
  // corners of a 100 by 100 area (10000) they go through the mask; in those of a 1000 by 1000 area
  // (1000000) they go to the region. Source and clear skip the mask, through which they would need
  // two passes, and are filled as rectangles.
  if (op != CANVAS_OPERATOR_SOURCE && op != CANVAS_OPERATOR_CLEAR && (x2 - x1) * (y2 - y1) <= 4 * inked + 16384) {
    const canvas_rectangle_int_t rect = {static_cast<int32_t>(x1), static_cast<int32_t>(y1),
                                         static_cast<uint32_t>(x2 - x1), static_cast<uint32_t>(y2 - y1)};
    *status = _canvas_image_surface_composite_boxes(op, source, reinterpret_cast<canvas_image_surface_t *>(surface),
                                                    pixels.data(), pixels.size(), rect);
    return true;
  }
  const canvas_color_t *color = &reinterpret_cast<const canvas_solid_pattern_t *>(source)->color;
  // The union matters for more than speed: filled box by box, a pixel under two boxes would get
  // the colour twice, and 50% alpha laid over itself comes out as 75%.
  canvas_region_t region, bounds, clipped;
  _canvas_region_init_rect(&bounds, &extents);
  _canvas_region_init(&clipped);
  _canvas_region_init(&region);  // so that it can be released whatever the set-up below answers
  *status = _canvas_region_init_boxes(&region, pixels.data(), static_cast<int>(pixels.size()));
  // The fill below takes whole rectangles, so the union is cut to the extents here.
  if (*status == CANVAS_STATUS_SUCCESS) *status = _canvas_region_intersect(&clipped, &region, &bounds);
  int count = 0;
  canvas_box_int_t *parts = nullptr;
  if (*status == CANVAS_STATUS_SUCCESS) *status = _canvas_region_get_boxes(&clipped, &count, &parts);
  suite::growable<canvas_rectangle_int_t> rects;
  if (*status == CANVAS_STATUS_SUCCESS && !rects.reserve(static_cast<size_t>(count)))
    *status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (*status == CANVAS_STATUS_SUCCESS && count > 0) {
    for (int i = 0; i < count; i++)
      (void)rects.push_back({parts[i].p1.x, parts[i].p1.y, static_cast<uint32_t>(parts[i].p2.x - parts[i].p1.x),
                             static_cast<uint32_t>(parts[i].p2.y - parts[i].p1.y)});
    *status = _canvas_surface_fill_rectangles(surface, op, color, rects.data(), count);
  }
  // The box list was obtained from clipped and is given back before that region is released.
  if (parts != nullptr) _canvas_region_boxes_fini(&clipped, parts);
  _canvas_region_fini(&clipped);
  _canvas_region_fini(&bounds);
  _canvas_region_fini(&region);
  return true;
}

// The polygon's coverage composited onto an image surface over the smallest rectangle the operator can
// change, through the clip: the trapezoid road's pixels, but exact where that road rounds a crossing.
canvas_int_status_t draw_polygon(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                 const canvas_polygon_t *polygon, int fill_rule,
                                 const canvas_rectangle_int_t &extents) {
  const canvas_clip_t *clip = surface->clip;
  canvas_rectangle_int_t rect = extents;
  // For operators not bounded by the shape, rect stays the full extents, and even a polygon
  // without edges is composited, because the area around the shape changes.
  if (_canvas_operator_bounded_by_mask(op)) {
    // Also guards the read of the first edge just below.
    if (polygon->num_edges == 0) return CANVAS_STATUS_SUCCESS;
    // Seeded with a real edge rather than with zero, which would stretch the box to the origin. An
    // edge's p1 is its upper end, so one comparison per side is enough for y, but an edge may lean
    // either way, so both ends count for x: from (300, 0) to (100, 512) it spans x 100 to 300.
    canvas_box_t box = {polygon->edges[0].edge.p1, polygon->edges[0].edge.p2};
    for (int i = 0; i < polygon->num_edges; i++) {
      const canvas_line_t &e = polygon->edges[i].edge;
      box.p1 = {std::min({box.p1.x, e.p1.x, e.p2.x}), std::min(box.p1.y, e.p1.y)};
      box.p2 = {std::max({box.p2.x, e.p1.x, e.p2.x}), std::max(box.p2.y, e.p2.y)};
    }
    _canvas_box_round_to_rectangle(&box, &rect);
    if (!_canvas_rectangle_intersect(&rect, &extents)) return CANVAS_STATUS_SUCCESS;
  }
  if (rect.width == 0 || rect.height == 0) return CANVAS_STATUS_SUCCESS;
  if (clip != nullptr && clip->surface != nullptr) {
    canvas_surface_t *shape = canvas_image_surface_create(CANVAS_FORMAT_A8, static_cast<int>(rect.width),
                                                          static_cast<int>(rect.height));
    canvas_int_status_t status = canvas_surface_status(shape);
    if (status == CANVAS_STATUS_SUCCESS) {
      auto *image = reinterpret_cast<canvas_image_surface_t *>(shape);
      // The rasteriser treats the buffer's first byte as rect's top left pixel and adds to what is
      // there, which suits an image made just for rect. The image's fields are read only once its
      // status is known to be good.
      status = _canvas_polygon_rasterize_a8(polygon, fill_rule, rect, image->data, image->stride);
    }
    if (status == CANVAS_STATUS_SUCCESS) status = composite_through_clip_mask(surface, op, source, shape, clip, rect);
    canvas_surface_destroy(shape);
    return status;
  }
  // The cast holds because draw_shape takes the polygon road only for image surfaces.
  auto *image = reinterpret_cast<canvas_image_surface_t *>(surface);
  if (op != CANVAS_OPERATOR_CLEAR && op != CANVAS_OPERATOR_SOURCE)
    return _canvas_image_surface_composite_polygon(op, source, image, polygon, fill_rule, rect);
  // As composite_shape does for trapezoids.
  canvas_solid_pattern_t white;
  _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
  canvas_int_status_t status = _canvas_image_surface_composite_polygon(CANVAS_OPERATOR_DEST_OUT, &white.base, image,
                                                                       polygon, fill_rule, rect);
  _canvas_pattern_fini(&white.base);
  if (status != CANVAS_STATUS_SUCCESS || op == CANVAS_OPERATOR_CLEAR) return status;
  return _canvas_image_surface_composite_polygon(CANVAS_OPERATOR_ADD, source, image, polygon, fill_rule, rect);
}

// The fallback of fill and stroke: the shape's trapezoids, composited over the smallest rectangle the
// operator can change, through the clip; on an image with antialiasing, the shape's polygon instead.
canvas_int_status_t draw_shape(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                               canvas_antialias_t antialias, const shape_t &shape) {
  const canvas_clip_t *clip = surface->clip;
  // Checked before any geometry is built, so a fully clipped shape costs nothing.
  if (clip != nullptr && clip->all_clipped) return CANVAS_STATUS_SUCCESS;
  canvas_rectangle_int_t extents;
  canvas_int_status_t result = unbounded_as_success(_canvas_surface_get_extents(surface, &extents));
  _canvas_clip_intersect_to_rectangle(clip, &extents);
  if (result != CANVAS_STATUS_SUCCESS || extents.width == 0 || extents.height == 0) return result;
  // fill_boxes relies on each of these: it casts the surface to an image and the source to a solid
  // colour, changes nothing outside the boxes, and does not look at a clip mask.
  if (shape.to_boxes != nullptr && _canvas_surface_is_image(surface) && source->type == CANVAS_PATTERN_TYPE_SOLID &&
      _canvas_operator_bounded_by_mask(op) && (clip == nullptr || clip->surface == nullptr)) {
    suite::growable<canvas_box_t> boxes;
    canvas_int_status_t status = shape.to_boxes(shape.closure, &boxes);
    // Two answers lead on to the next road with nothing drawn: unsupported, when the shape has no
    // box form, and false from fill_boxes, when a box is off the pixel grid.
    if (status != CANVAS_INT_STATUS_UNSUPPORTED) {
      if (status != CANVAS_STATUS_SUCCESS) return status;
      if (fill_boxes(surface, op, source, boxes, extents, &result)) return result;
    }
  }
  // The polygon rasteriser has only the grey sample grid, so drawing without antialiasing goes by
  // trapezoids, which also have the bilevel one.
  if (_canvas_surface_is_image(surface) && antialias != CANVAS_ANTIALIAS_NONE) {
    canvas_polygon_t polygon;
    _canvas_polygon_init(&polygon);
    int fill_rule;
    canvas_status_t status;
    bool drawn = shape.to_polygon(shape.closure, &polygon, &fill_rule, &status);
    // The status is meaningful only when the shape gave a polygon. An error while building it ends
    // the drawing instead of trying trapezoids.
    if (drawn)
      result = status == CANVAS_STATUS_SUCCESS ? draw_polygon(surface, op, source, &polygon, fill_rule, extents)
                                               : status;
    _canvas_polygon_fini(&polygon);
    if (drawn) return result;
  }
  canvas_traps_t traps;
  canvas_box_t limits;
  _canvas_box_from_rectangle(&limits, &extents);
  _canvas_traps_init(&traps);
  // Has to come before to_traps, which adds trapezoids under these limits.
  _canvas_traps_limit(&traps, &limits);
  result = shape.to_traps(shape.closure, &traps);
  // Operators bounded by the shape change only what it covers; the others change the whole area.
  bool bounded = _canvas_operator_bounded_by_mask(op);
  canvas_rectangle_int_t rect = extents;
  if (result == CANVAS_STATUS_SUCCESS && bounded) {
    canvas_box_t box;
    _canvas_traps_extents(&traps, &box);
    _canvas_box_round_to_rectangle(&box, &rect);
    // Without an overlap the rectangle is emptied, which makes the test below skip all compositing
    // and keeps the result a success.
    if (!_canvas_rectangle_intersect(&rect, &extents)) rect.width = rect.height = 0;
  }
  // An unbounded operator goes ahead even with no trapezoids at all: an empty shape still means
  // that the surrounding area has to be changed.
  if (result == CANVAS_STATUS_SUCCESS && (traps.num_traps > 0 || !bounded) && rect.width > 0 && rect.height > 0) {
    // Rectangles paint only their own pixels and carry no clip mask, so this shortcut is limited
    // to bounded operators without one. When it declines, it has drawn nothing and the other
    // branches remain open.
    if (bounded && (clip == nullptr || clip->surface == nullptr) &&
        fill_as_rectangles(surface, op, source, &traps, rect, &result)) {
      // Done without a mask.
    } else if (clip != nullptr && clip->surface != nullptr) {
      canvas_surface_t *shape_image = nullptr;
      result = shape_of(&traps, antialias, rect, &shape_image);
      if (result == CANVAS_STATUS_SUCCESS)
        result = composite_through_clip_mask(surface, op, source, shape_image, clip, rect);
      canvas_surface_destroy(shape_image);
    } else {
      result = composite_shape(surface, op, source, antialias, rect, &traps);
    }
  }
  _canvas_traps_fini(&traps);
  return result;
}

// Arguments of the fill's shape functions, handed over as an untyped closure; the path is borrowed
// from the caller.
struct fill_args {
  const canvas_path_fixed_t *path;
  canvas_fill_rule_t fill_rule;
  double tolerance;
};

// The stroke's counterpart. It carries the surface's device transform beside the ctm, as the pen's
// outline depends on both while the path is already in backend space.
struct stroke_args {
  const canvas_path_fixed_t *path;
  const canvas_stroke_style_t *style;
  const canvas_matrix_t *ctm;
  const canvas_matrix_t *device;
  double tolerance;
};

}  // namespace

// Tries the back end with the whole path, and otherwise describes the path as a shape_t and leaves
// the choice between polygon and trapezoids to draw_shape. It offers no box form.
canvas_status_t _canvas_surface_fill(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                     canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double tolerance,
                                     canvas_antialias_t antialias) {
  canvas_status_t status = usable(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pattern_union_t copy;
  source_in_backend_space(surface, source, &copy);
  canvas_int_status_t result = CANVAS_INT_STATUS_UNSUPPORTED;
  if (surface->backend->fill != nullptr)
    result = surface->backend->fill(surface, op, &copy.base, path, fill_rule, tolerance, antialias);
  if (result == CANVAS_INT_STATUS_UNSUPPORTED) {
    fill_args args = {path, fill_rule, tolerance};
    shape_t shape = {[](const void *closure, canvas_traps_t *traps) {
                       auto *a = static_cast<const fill_args *>(closure);
                       return _canvas_path_fixed_fill_to_traps(a->path, a->fill_rule, a->tolerance, traps);
                     },
                     // A box fills as a rectangle, without a mask.
                     [](const void *closure, canvas_polygon_t *polygon, int *rule, canvas_status_t *status) {
                       auto *a = static_cast<const fill_args *>(closure);
                       canvas_box_t box;
                       // Returning false sends a box to the trapezoid road, where
                       // fill_as_rectangles can take it if its sides lie on whole pixels; a box at
                       // fractional positions still gets its mask there.
                       if (_canvas_path_fixed_is_box(a->path, &box)) return false;
                       *rule = a->fill_rule;
                       *status = _canvas_path_fixed_fill_to_polygon(a->path, a->tolerance, polygon);
                       return true;
                     },
                     nullptr, &args};
    result = draw_shape(surface, op, &copy.base, antialias, shape);
  }
  _canvas_pattern_fini(&copy.base);
  return finish(surface, result);
}

// Differs from fill in the shape it describes: it can offer boxes, which draw_shape tries first,
// and its polygon is never refused.
canvas_status_t _canvas_surface_stroke(canvas_surface_t *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                       canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                       canvas_matrix_t *ctm_inverse, double tolerance, canvas_antialias_t antialias) {
  canvas_status_t status = usable(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pattern_union_t copy;
  source_in_backend_space(surface, source, &copy);
  canvas_int_status_t result = CANVAS_INT_STATUS_UNSUPPORTED;
  if (surface->backend->stroke != nullptr)
    result = surface->backend->stroke(surface, op, &copy.base, path, style, ctm, ctm_inverse, tolerance, antialias);
  if (result == CANVAS_INT_STATUS_UNSUPPORTED) {
    stroke_args args = {path, style, ctm, &surface->device_transform, tolerance};
    shape_t shape = {
        [](const void *closure, canvas_traps_t *traps) {
          auto *a = static_cast<const stroke_args *>(closure);
          return _canvas_path_fixed_stroke_to_traps(a->path, a->style, a->ctm, a->device, a->tolerance, traps);
        },
        [](const void *closure, canvas_polygon_t *polygon, int *rule, canvas_status_t *status) {
          // The winding rule is fixed here, as a stroke's outline may overlap itself at joins and
          // crossings; under even-odd, areas covered twice would drop out as holes.
          auto *a = static_cast<const stroke_args *>(closure);
          *rule = CANVAS_FILL_RULE_WINDING;
          *status = _canvas_path_fixed_stroke_to_polygon(a->path, a->style, a->ctm, a->device, a->tolerance, polygon);
          return true;
        },
        [](const void *closure, suite::growable<canvas_box_t> *boxes) {
          auto *a = static_cast<const stroke_args *>(closure);
          // Answers unsupported for a stroke without a box form, and draw_shape then asks for the
          // polygon.
          return _canvas_path_fixed_stroke_rectilinear_to_boxes(a->path, a->style, a->ctm, a->device, boxes);
        },
        &args};
    result = draw_shape(surface, op, &copy.base, antialias, shape);
  }
  // Reached after success and failure alike, since nothing after the copy was made returns early.
  _canvas_pattern_fini(&copy.base);
  return finish(surface, result);
}
