// Clips: intersection with paths as regions where the shape is pixel-aligned and the target takes regions,
// as alpha masks otherwise; copies share the mask surface by reference.
#include "canvas-clip.h"

#include "canvas-bentley-ottmann.h"
#include "canvas-image-surface.h"
#include "canvas-pattern.h"
#include "canvas-traps.h"

void _canvas_clip_init(canvas_clip_t *clip, canvas_surface_t *target) {
  // Without a target there is no back end to ask, so the clip is kept as a mask.
  clip->mode = target != nullptr ? _canvas_surface_get_clip_mode(target) : CANVAS_CLIP_MODE_MASK;
  // Path mode needs a back end that clips to paths itself; none does so far, so such clips are masks too.
  if (clip->mode == CANVAS_CLIP_MODE_PATH) clip->mode = CANVAS_CLIP_MODE_MASK;
  clip->all_clipped = false;
  clip->surface = nullptr;
  clip->surface_rect = {0, 0, 0, 0};
  // Serial 0 stands for no clipping; _canvas_surface_set_clip treats such a clip like a null one.
  clip->serial = 0;
  _canvas_region_init(&clip->region);
  clip->has_region = false;
}

canvas_status_t _canvas_clip_init_copy(canvas_clip_t *clip, const canvas_clip_t *other) {
  *clip = *other;
  // The assignment above also copied the region's contents, so the region is started afresh before
  // the real copy.
  _canvas_region_init(&clip->region);
  if (other->has_region) {
    canvas_status_t status = _canvas_region_copy(&clip->region, &other->region);
    if (status != CANVAS_STATUS_SUCCESS) {
      _canvas_region_fini(&clip->region);
      clip->has_region = false;
      // No reference has been taken yet, so the pointer must go; otherwise a later reset would
      // release a reference that belongs to `other`.
      clip->surface = nullptr;
      return status;
    }
  }
  // Taken last, when nothing can fail any more, so the error path has no reference to give back.
  canvas_surface_reference(clip->surface);
  return CANVAS_STATUS_SUCCESS;
}

// Back to no clipping. `mode` is kept, since it was chosen for the target, and the region is
// initialised again so that the clip can be used at once.
void _canvas_clip_reset(canvas_clip_t *clip) {
  clip->all_clipped = false;
  canvas_surface_destroy(clip->surface);
  clip->surface = nullptr;
  clip->serial = 0;
  _canvas_region_fini(&clip->region);
  _canvas_region_init(&clip->region);
  clip->has_region = false;
}

namespace {

void set_all_clipped(canvas_clip_t *clip, canvas_surface_t *target) {
  // The reset comes first because it clears both the flag and the serial set below.
  _canvas_clip_reset(clip);
  clip->all_clipped = true;
  clip->serial = _canvas_surface_allocate_clip_serial(target);
}

// Unsupported when the trapezoids are not whole-pixel rectangles.
canvas_int_status_t intersect_region(canvas_clip_t *clip, const canvas_traps_t *traps, canvas_surface_t *target) {
  canvas_region_t region;
  canvas_int_status_t status = _canvas_traps_extract_region(traps, &region);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Without has_region the clip's region is empty but means unclipped, so the first shape is
  // copied; intersecting with it would leave nothing.
  if (!clip->has_region) {
    status = _canvas_region_copy(&clip->region, &region);
    if (status == CANVAS_STATUS_SUCCESS) clip->has_region = true;
  } else {
    status = _canvas_region_intersect(&clip->region, &clip->region, &region);
  }
  _canvas_region_fini(&region);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  clip->serial = _canvas_surface_allocate_clip_serial(target);
  // An empty region is turned into the all-clipped state, which later calls test first. This drops
  // the region and takes another serial.
  if (!_canvas_region_not_empty(&clip->region)) set_all_clipped(clip, target);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t intersect_mask(canvas_clip_t *clip, canvas_traps_t *traps, canvas_antialias_t antialias,
                               canvas_surface_t *target) {
  canvas_box_t box;
  _canvas_traps_extents(traps, &box);
  canvas_rectangle_int_t rect;
  _canvas_box_round_to_rectangle(&box, &rect);
  bool empty = traps->num_traps == 0;
  // The new mask can only matter inside the old one, so its bounds shrink to the overlap. The
  // target's extents, when it has them, cut them further.
  if (!empty && clip->surface != nullptr) empty = !_canvas_rectangle_intersect(&rect, &clip->surface_rect);
  canvas_rectangle_int_t extents;
  if (!empty && _canvas_surface_get_extents(target, &extents) == CANVAS_STATUS_SUCCESS)
    empty = !_canvas_rectangle_intersect(&rect, &extents);
  // Decided before any image is made: nothing left to draw on means everything is clipped, which
  // is a success.
  if (empty || rect.width == 0 || rect.height == 0) {
    set_all_clipped(clip, target);
    return CANVAS_STATUS_SUCCESS;
  }

  // The shape's coverage on an alpha image the size of its bounds, multiplied by the old mask.
  canvas_surface_t *mask = canvas_image_surface_create(CANVAS_FORMAT_A8, static_cast<int>(rect.width),
                                                       static_cast<int>(rect.height));
  canvas_status_t status = canvas_surface_status(mask);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Moves the shape so that the corner of rect falls on the mask's pixel (0, 0): with rect at (10,
  // 20), device pixel (12, 25) is mask pixel (2, 5). The caller's trapezoids are changed by this,
  // so they cannot be used for the device afterwards.
  _canvas_traps_translate(traps, -rect.x, -rect.y);
  canvas_solid_pattern_t white;
  _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
  status = static_cast<canvas_status_t>(
      _canvas_image_surface_backend.composite_trapezoids(CANVAS_OPERATOR_ADD, &white.base, mask, antialias, 0, 0, 0, 0,
                                                         rect.width, rect.height, traps->traps, traps->num_traps));
  _canvas_pattern_fini(&white.base);
  if (status == CANVAS_STATUS_SUCCESS && clip->surface != nullptr) {
    // IN multiplies the old mask by the new coverage: half and half leave a quarter. The source
    // offset finds the old pixel for the same device pixel: with rect.x = 10 and the old mask at
    // 4, reading starts at column 6. It is not negative, because rect was cut to the old bounds.
    canvas_pattern_t *old = canvas_pattern_create_for_surface(clip->surface);
    status = canvas_pattern_status(old);
    if (status == CANVAS_STATUS_SUCCESS)
      status = static_cast<canvas_status_t>(
          _canvas_image_surface_backend.composite(CANVAS_OPERATOR_IN, old, nullptr, mask, rect.x - clip->surface_rect.x,
                                                  rect.y - clip->surface_rect.y, 0, 0, 0, 0, rect.width, rect.height));
    canvas_pattern_destroy(old);
  }
  // On failure only the new mask is released; the clip keeps its old mask, bounds and serial.
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(mask);
    return status;
  }
  // The old mask could not go earlier, as the step above reads from it. A region set before stays
  // in place, and both then limit the clip.
  canvas_surface_destroy(clip->surface);
  clip->surface = mask;
  clip->surface_rect = rect;
  clip->serial = _canvas_surface_allocate_clip_serial(target);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_status_t _canvas_clip_clip(canvas_clip_t *clip, const canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule,
                                  double tolerance, canvas_antialias_t antialias, canvas_surface_t *target) {
  // Further shapes cannot shrink an empty clip, and keeping the serial shows that nothing changed.
  if (clip->all_clipped) return CANVAS_STATUS_SUCCESS;
  // An empty path encloses nothing, so clipping to it hides everything.
  if (!path->has_current_point && _canvas_path_fixed_is_empty(path)) {
    set_all_clipped(clip, target);
    return CANVAS_STATUS_SUCCESS;
  }
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  canvas_rectangle_int_t extents;
  // Trapezoids are limited to the target where its size is known; a target without extents leaves
  // them unlimited.
  if (_canvas_surface_get_extents(target, &extents) == CANVAS_STATUS_SUCCESS) {
    canvas_box_t limits;
    _canvas_box_from_rectangle(&limits, &extents);
    _canvas_traps_limit(&traps, &limits);
  }
  // Kept in an internal status: the region step may answer unsupported, which no canvas_status_t holds.
  canvas_int_status_t status = _canvas_path_fixed_fill_to_traps(path, fill_rule, tolerance, &traps);
  if (status == CANVAS_STATUS_SUCCESS) {
    // A region cannot hold a mask's partial coverage: once there is a mask the clip stays one.
    status = CANVAS_INT_STATUS_UNSUPPORTED;
    if (clip->mode == CANVAS_CLIP_MODE_REGION && clip->surface == nullptr)
      status = intersect_region(clip, &traps, target);
    // Taken in mask mode, when a mask already exists, or when the shape is not made of whole
    // pixels. In that last case intersect_region returned before touching the clip, so the mask
    // step starts from the same state.
    if (status == CANVAS_INT_STATUS_UNSUPPORTED) status = intersect_mask(clip, &traps, antialias, target);
  }
  _canvas_traps_fini(&traps);
  return static_cast<canvas_status_t>(status);
}

// Only shrinks the rectangle the caller passes in, and a null clip leaves it as it is. The result
// is a bound: a mask may still hide pixels inside it.
void _canvas_clip_intersect_to_rectangle(const canvas_clip_t *clip, canvas_rectangle_int_t *rectangle) {
  if (clip == nullptr) return;
  if (clip->all_clipped) {
    *rectangle = {0, 0, 0, 0};
    return;
  }
  if (clip->has_region) {
    canvas_rectangle_int_t extents;
    _canvas_region_get_extents(&clip->region, &extents);
    _canvas_rectangle_intersect(rectangle, &extents);
  }
  if (clip->surface != nullptr) _canvas_rectangle_intersect(rectangle, &clip->surface_rect);
}

// The surface keeps the caller's pointer, not a copy, so the clip must stay alive while it is set.
canvas_status_t _canvas_surface_set_clip(canvas_surface_t *surface, canvas_clip_t *clip) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->finished)
    return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, CANVAS_STATUS_SURFACE_FINISHED));
  surface->clip = clip != nullptr && clip->serial != 0 ? clip : nullptr;
  if (surface->clip == nullptr) {
    // Both sides are unclipped already, so the back end is not called.
    if (_canvas_surface_get_current_clip_serial(surface) == 0) return CANVAS_STATUS_SUCCESS;
    return _canvas_surface_reset_clip(surface);
  }
  // Equal serials mean this clip is already in place. This works because each change to a clip
  // takes a new serial from the surface.
  if (clip->serial == _canvas_surface_get_current_clip_serial(surface)) return CANVAS_STATUS_SUCCESS;
  if (clip->mode == CANVAS_CLIP_MODE_REGION && surface->backend->set_clip_region != nullptr) {
    if (clip->has_region) return _canvas_surface_set_clip_region(surface, &clip->region, clip->serial);
    // A mask or all-clipped: the fallback bounds the drawing; the back end keeps no region.
    return _canvas_surface_reset_clip(surface);
  }
  // Mask clips, and back ends that take no regions, need no call here; surface->clip alone carries
  // the clip to the drawing code.
  return CANVAS_STATUS_SUCCESS;
}
