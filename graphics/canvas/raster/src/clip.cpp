// Clips: intersection with paths as regions where the shape is pixel-aligned and the target takes regions,
// as alpha masks otherwise; copies share the mask surface by reference.
#include "clip.h"

#include <atomic>
#include <cassert>
#include <cstdlib>

#include "bentley_ottmann.h"
#include "image_surface.h"
#include "pattern.h"
#include "surface_ops.h"
#include "traps.h"

// Keeps a clip in up to three forms, chosen by the target's clip mode: a chain of paths, a pixel
// region, or an alpha mask placed by surface_rect. Each clip call narrows the stored form and
// takes a new serial from the target. _canvas_surface_set_clip compares that serial with the one
// last applied to the surface and updates the back end only when they differ; serial 0 means no
// clip. Plain copies share the mask and path nodes by reference, while deep copies rebuild them
// for another target.
void _canvas_clip_init(canvas_clip_t *clip, canvas_surface_t *target) {
  clip->mode = target != nullptr ? _canvas_surface_get_clip_mode(target) : CANVAS_CLIP_MODE_MASK;
  clip->all_clipped = false;
  clip->surface = nullptr;
  clip->surface_rect = {0, 0, 0, 0};
  clip->serial = 0;
  _canvas_region_init(&clip->region);
  clip->has_region = false;
  clip->path = nullptr;
}

canvas_status_t _canvas_clip_init_copy(canvas_clip_t *clip, const canvas_clip_t *other) {
  *clip = *other;
  // The assignment above copied the region's internals, so both clips would own the same storage;
  // the region is started afresh and copied properly.
  _canvas_region_init(&clip->region);
  if (other->has_region) {
    canvas_status_t status = _canvas_region_copy(&clip->region, &other->region);
    if (status != CANVAS_STATUS_SUCCESS) {
      _canvas_region_fini(&clip->region);
      clip->has_region = false;
      // Nothing of the other's is held.
      clip->surface = nullptr;
      clip->path = nullptr;
      return status;
    }
  }
  // References are taken only after the region copy, the one step here that can fail, so the error
  // path has no counts to undo.
  canvas_surface_reference(clip->surface);
  if (clip->path != nullptr) {
    assert(clip->path->ref_count > 0);
    std::atomic_ref<int>(clip->path->ref_count).fetch_add(1, std::memory_order_relaxed);
  }
  return CANVAS_STATUS_SUCCESS;
}

namespace {

// Each node owns one reference to its prev, so the walk goes on only while nodes are really freed.
// With a chain C, B, A and a copy holding B, releasing C frees it, lowers B from 2 to 1 and stops.
void release_path(canvas_clip_path_t *clip_path) {
  while (clip_path != nullptr) {
    assert(clip_path->ref_count > 0);
    if (std::atomic_ref<int>(clip_path->ref_count).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Read before the node is freed; its reference to prev then passes to the next turn of the
    // loop.
    canvas_clip_path_t *prev = clip_path->prev;
    _canvas_path_fixed_fini(&clip_path->path);
    std::free(clip_path);
    clip_path = prev;
  }
}

// Puts a private copy of the path at the head of the chain. Failure leaves the clip unchanged. The
// target is used only to allocate the serial.
canvas_status_t intersect_path(canvas_clip_t *clip, const canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule,
                               double tolerance, canvas_antialias_t antialias, canvas_surface_t *target) {
  auto *clip_path = static_cast<canvas_clip_path_t *>(std::malloc(sizeof(canvas_clip_path_t)));
  if (clip_path == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_status_t status = _canvas_path_fixed_init_copy(&clip_path->path, path);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(clip_path);
    return status;
  }
  clip_path->ref_count = 1;
  clip_path->fill_rule = fill_rule;
  clip_path->tolerance = tolerance;
  clip_path->antialias = antialias;
  // The clip's reference to the old head moves into the new node, so no count changes.
  clip_path->prev = clip->path;
  clip->path = clip_path;
  clip->serial = _canvas_surface_allocate_clip_serial(target);
  return CANVAS_STATUS_SUCCESS;
}

// Re-applies a chain oldest first.
canvas_status_t reapply_paths(canvas_clip_t *clip, const canvas_clip_path_t *clip_path, canvas_surface_t *target) {
  if (clip_path == nullptr) return CANVAS_STATUS_SUCCESS;
  // Going down to prev first makes the oldest path be pushed first, so the new chain ends up in
  // the same order. The recursion is as deep as the chain is long.
  canvas_status_t status = reapply_paths(clip, clip_path->prev, target);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return intersect_path(clip, &clip_path->path, clip_path->fill_rule, clip_path->tolerance, clip_path->antialias,
                        target);
}

}  // namespace

canvas_status_t _canvas_clip_init_deep_copy(canvas_clip_t *clip, const canvas_clip_t *other, canvas_surface_t *target) {
  _canvas_clip_init(clip, target);
  if (clip->mode != other->mode) return CANVAS_STATUS_SUCCESS;
  if (other->has_region) {
    canvas_status_t status = _canvas_region_copy(&clip->region, &other->region);
    if (status != CANVAS_STATUS_SUCCESS) {
      _canvas_region_fini(&clip->region);
      // Leaves an empty but valid region, so the clip can still be reset after the failure.
      _canvas_region_init(&clip->region);
      return status;
    }
    clip->has_region = true;
  }
  if (other->surface != nullptr) {
    int dx, dy;
    // The mask is cloned for the new target, because a surface made for the other one may not be
    // usable there.
    canvas_status_t status = _canvas_surface_clone_similar(
        target, other->surface, 0, 0, static_cast<int>(other->surface_rect.width),
        static_cast<int>(other->surface_rect.height), &dx, &dy, &clip->surface);
    if (status != CANVAS_STATUS_SUCCESS) {
      _canvas_clip_reset(clip);
      return status;
    }
    // surface_rect is copied over unchanged below, which is right only if the clone begins at the
    // mask's own origin.
    assert(dx == 0 && dy == 0);
  }
  canvas_status_t status = reapply_paths(clip, other->path, target);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_clip_reset(clip);
    return status;
  }
  clip->all_clipped = other->all_clipped;
  clip->surface_rect = other->surface_rect;
  // Serials are handed out by a surface, so the other clip's number means nothing to this target.
  // Zero is kept, as it stands for no clip.
  clip->serial = other->serial != 0 ? _canvas_surface_allocate_clip_serial(target) : 0;
  return CANVAS_STATUS_SUCCESS;
}

void _canvas_clip_translate(canvas_clip_t *clip, canvas_fixed_t tx, canvas_fixed_t ty) {
  if (clip->all_clipped) return;
  // The shift drops the fraction, so the region and mask move by whole pixels, while the paths
  // below move by the full fixed-point amount.
  const int dx = tx >> CANVAS_FIXED_FRAC_BITS, dy = ty >> CANVAS_FIXED_FRAC_BITS;
  if (clip->has_region) _canvas_region_translate(&clip->region, dx, dy);
  if (clip->surface != nullptr) {
    // Only the rectangle moves. The mask's pixels may be shared with other clips and do not know
    // their position.
    clip->surface_rect.x += dx;
    clip->surface_rect.y += dy;
  }
  // In place: the chain is shared with the copies of this clip, so only deep copies are moved.
  canvas_matrix_t shift;
  canvas_matrix_init_translate(&shift, _canvas_fixed_to_double(tx), _canvas_fixed_to_double(ty));
  for (canvas_clip_path_t *p = clip->path; p != nullptr; p = p->prev) _canvas_path_fixed_transform(&p->path, &shift);
}

// Returns the clip to the state left by init, except that mode is kept, so the clip goes on in the
// form its target wants.
void _canvas_clip_reset(canvas_clip_t *clip) {
  clip->all_clipped = false;
  canvas_surface_destroy(clip->surface);
  clip->surface = nullptr;
  clip->serial = 0;
  _canvas_region_fini(&clip->region);
  _canvas_region_init(&clip->region);
  clip->has_region = false;
  release_path(clip->path);
  clip->path = nullptr;
}

namespace {

void set_all_clipped(canvas_clip_t *clip, canvas_surface_t *target) {
  _canvas_clip_reset(clip);
  // Must follow the reset, which clears this flag and the serial. The zero rectangle is what
  // _canvas_clip_intersect_to_rectangle reports for such a clip.
  clip->all_clipped = true;
  clip->surface_rect = {0, 0, 0, 0};
  clip->serial = _canvas_surface_allocate_clip_serial(target);
}

// Unsupported when the trapezoids are not whole-pixel rectangles.
canvas_int_status_t intersect_region(canvas_clip_t *clip, const canvas_traps_t *traps, canvas_surface_t *target) {
  canvas_region_t region;
  canvas_int_status_t status = _canvas_traps_extract_region(traps, &region);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // A clip without a region is unbounded, but its region object is empty; intersecting with that
  // would clip everything, so the first shape is copied instead.
  if (!clip->has_region) {
    status = _canvas_region_copy(&clip->region, &region);
    if (status == CANVAS_STATUS_SUCCESS) clip->has_region = true;
  } else {
    status = _canvas_region_intersect(&clip->region, &clip->region, &region);
  }
  _canvas_region_fini(&region);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  clip->serial = _canvas_surface_allocate_clip_serial(target);
  // An empty intersection can't grow again, so it turns into the all-clipped state and later clip
  // calls return at once.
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
  // The rectangle shrinks to the part both shapes cover: a shape spanning x 0 to 100 and an old
  // mask spanning 50 to 150 leave x 50 with width 50.
  if (!empty && clip->surface != nullptr) empty = !_canvas_rectangle_intersect(&rect, &clip->surface_rect);
  canvas_rectangle_int_t extents;
  // A target that reports no extents sets no further limit, so the bounds found so far are kept.
  if (!empty && _canvas_surface_get_extents(target, &extents) == CANVAS_STATUS_SUCCESS)
    empty = !_canvas_rectangle_intersect(&rect, &extents);
  if (empty || rect.width == 0 || rect.height == 0) {
    set_all_clipped(clip, target);
    return CANVAS_STATUS_SUCCESS;
  }

  // The shape's coverage on an alpha image the size of its bounds, multiplied by the old mask.
  canvas_surface_t *mask = canvas_image_surface_create(CANVAS_FORMAT_A8, static_cast<int>(rect.width),
                                                       static_cast<int>(rect.height));
  canvas_status_t status = canvas_surface_status(mask);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Moves the shape so that the rectangle's corner falls on the mask's pixel (0, 0). The caller's
  // trapezoids are changed, so they must not be used afterwards as target coordinates.
  _canvas_traps_translate(traps, -rect.x, -rect.y);
  canvas_solid_pattern_t white;
  _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
  // The mask is an image surface, so the image back end is called directly, whatever back end the
  // target has.
  status = static_cast<canvas_status_t>(
      _canvas_image_surface_backend.composite_trapezoids(CANVAS_OPERATOR_ADD, &white.base, mask, antialias, 0, 0, 0, 0,
                                                         rect.width, rect.height, traps->traps, traps->num_traps));
  _canvas_pattern_fini(&white.base);
  if (status == CANVAS_STATUS_SUCCESS && clip->surface != nullptr) {
    // IN multiplies the new coverage by the old: 0.5 under 0.5 leaves 0.25. The source offset
    // lines the two masks up, so with rect.x 50 and surface_rect.x 40, reading starts at column 10
    // of the old mask.
    canvas_pattern_t *old = canvas_pattern_create_for_surface(clip->surface);
    status = canvas_pattern_status(old);
    if (status == CANVAS_STATUS_SUCCESS)
      status = static_cast<canvas_status_t>(
          _canvas_image_surface_backend.composite(CANVAS_OPERATOR_IN, old, nullptr, mask, rect.x - clip->surface_rect.x,
                                                  rect.y - clip->surface_rect.y, 0, 0, 0, 0, rect.width, rect.height));
    canvas_pattern_destroy(old);
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(mask);
    return status;
  }
  // The clip is touched only after the drawing has succeeded. Building a new mask instead of
  // drawing into the old one keeps copies that share the old one intact.
  canvas_surface_destroy(clip->surface);
  clip->surface = mask;
  clip->surface_rect = rect;
  clip->serial = _canvas_surface_allocate_clip_serial(target);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_status_t _canvas_clip_clip(canvas_clip_t *clip, const canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule,
                                  double tolerance, canvas_antialias_t antialias, canvas_surface_t *target) {
  // Nothing can be removed from a clip that already excludes everything, so the serial stays and
  // the back end needs no update.
  if (clip->all_clipped) return CANVAS_STATUS_SUCCESS;
  if (!path->has_current_point && _canvas_path_fixed_is_empty(path)) {
    set_all_clipped(clip, target);
    return CANVAS_STATUS_SUCCESS;
  }
  // Path mode keeps the curve with its own tolerance and fill rule, and leaves the geometry to the
  // back end.
  if (clip->mode == CANVAS_CLIP_MODE_PATH) return intersect_path(clip, path, fill_rule, tolerance, antialias, target);
  canvas_traps_t traps;
  _canvas_traps_init(&traps);
  canvas_rectangle_int_t extents;
  // Trapezoids outside the target could not affect the drawing, so they are bounded up front. A
  // target without extents goes unbounded.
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
    // A region gathered by earlier calls stays in the clip beside the new mask, so users of the
    // clip must honour both.
    if (status == CANVAS_INT_STATUS_UNSUPPORTED) status = intersect_mask(clip, &traps, antialias, target);
  }
  _canvas_traps_fini(&traps);
  return static_cast<canvas_status_t>(status);
}

// Narrows the rectangle to bounds of the clip, not to its exact shape. It is read as well as
// written, so the caller must fill it in first; a null clip leaves it as it is.
canvas_status_t _canvas_clip_intersect_to_rectangle(const canvas_clip_t *clip, canvas_rectangle_int_t *rectangle) {
  if (clip == nullptr) return CANVAS_STATUS_SUCCESS;
  if (clip->all_clipped) {
    *rectangle = clip->surface_rect;
    return CANVAS_STATUS_SUCCESS;
  }
  for (const canvas_clip_path_t *p = clip->path; p != nullptr; p = p->prev) {
    canvas_traps_t traps;
    _canvas_traps_init(&traps);
    canvas_box_t limits;
    // Takes the rectangle as narrowed by the paths before, so each path in the chain is cut to
    // what is still left.
    _canvas_box_from_rectangle(&limits, rectangle);
    _canvas_traps_limit(&traps, &limits);
    canvas_status_t status = _canvas_path_fixed_fill_to_traps(&p->path, p->fill_rule, p->tolerance, &traps);
    canvas_box_t box;
    _canvas_traps_extents(&traps, &box);
    _canvas_traps_fini(&traps);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    canvas_rectangle_int_t bounds;
    _canvas_box_round_to_rectangle(&box, &bounds);
    if (!_canvas_rectangle_intersect(rectangle, &bounds) || traps.num_traps == 0) {
      *rectangle = {rectangle->x, rectangle->y, 0, 0};
      return CANVAS_STATUS_SUCCESS;
    }
  }
  if (clip->has_region) {
    canvas_rectangle_int_t extents;
    // Only the outer bounds count: a region with pieces at x 0 to 10 and 40 to 50 limits the
    // rectangle to 0 to 50.
    _canvas_region_get_extents(&clip->region, &extents);
    _canvas_rectangle_intersect(rectangle, &extents);
  }
  if (clip->surface != nullptr) _canvas_rectangle_intersect(rectangle, &clip->surface_rect);
  return CANVAS_STATUS_SUCCESS;
}

namespace {

canvas_status_t set_clip_path_recursive(canvas_surface_t *surface, const canvas_clip_path_t *clip_path) {
  if (clip_path == nullptr) return CANVAS_STATUS_SUCCESS;
  // The older paths go to the back end first, and an error there stops the newer ones from being
  // sent. The const_cast further down only fits the callee's signature.
  canvas_status_t status = set_clip_path_recursive(surface, clip_path->prev);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return _canvas_surface_intersect_clip_path(surface, const_cast<canvas_path_fixed_t *>(&clip_path->path),
                                             clip_path->fill_rule, clip_path->tolerance, clip_path->antialias);
}

}  // namespace

canvas_status_t _canvas_surface_intersect_clip_path(canvas_surface_t *surface, canvas_path_fixed_t *path,
                                                    canvas_fill_rule_t fill_rule, double tolerance,
                                                    canvas_antialias_t antialias) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->finished)
    return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, CANVAS_STATUS_SURFACE_FINISHED));
  // Callers have to know that the back end takes paths; _canvas_surface_set_clip checks this
  // before it sends any.
  assert(surface->backend->intersect_clip_path != nullptr);
  return static_cast<canvas_status_t>(_canvas_surface_set_error(
      surface, surface->backend->intersect_clip_path(surface, path, fill_rule, tolerance, antialias)));
}

canvas_status_t _canvas_surface_set_clip(canvas_surface_t *surface, canvas_clip_t *clip) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->finished)
    return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, CANVAS_STATUS_SURFACE_FINISHED));
  // The surface stores the caller's pointer without copying the clip, so the clip must outlive its
  // use there. A clip with serial 0 is treated like a null one.
  surface->clip = clip != nullptr && clip->serial != 0 ? clip : nullptr;
  if (surface->clip == nullptr) {
    if (_canvas_surface_get_current_clip_serial(surface) == 0) return CANVAS_STATUS_SUCCESS;
    return _canvas_surface_reset_clip(surface);
  }
  // Equal serials mean the back end already has this clip. This is why a change to a clip has to
  // come with a new serial.
  if (clip->serial == _canvas_surface_get_current_clip_serial(surface)) return CANVAS_STATUS_SUCCESS;
  const bool paths = surface->backend->intersect_clip_path != nullptr;
  if (clip->all_clipped) {
    if (paths) {
      // An empty path clips everything away.
      canvas_path_fixed_t empty;
      _canvas_path_fixed_init(&empty);
      status = _canvas_surface_intersect_clip_path(surface, &empty, CANVAS_FILL_RULE_WINDING, 0,
                                                   CANVAS_ANTIALIAS_DEFAULT);
      _canvas_path_fixed_fini(&empty);
      if (status == CANVAS_STATUS_SUCCESS) surface->applied_clip_serial = clip->serial;
      return status;
    }
    // Becoming all-clipped reset the region, so the region passed here is the empty one.
    if (surface->backend->set_clip_region != nullptr)
      return _canvas_surface_set_clip_region(surface, &clip->region, clip->serial);
    return _canvas_surface_reset_clip(surface);
  }
  if (clip->path != nullptr) {
    assert(paths);
    // A null path comes ahead of the full chain, which is then sent from its oldest member. It is
    // not the same as the empty path above, which excludes everything.
    status = _canvas_surface_intersect_clip_path(surface, nullptr, CANVAS_FILL_RULE_WINDING, 0,
                                                 CANVAS_ANTIALIAS_DEFAULT);
    if (status == CANVAS_STATUS_SUCCESS) status = set_clip_path_recursive(surface, clip->path);
    // Recorded only when the whole chain got through, so after a failure the serials still differ
    // and a later call sends the clip again.
    if (status == CANVAS_STATUS_SUCCESS) surface->applied_clip_serial = clip->serial;
    return status;
  }
  if (clip->has_region && surface->backend->set_clip_region != nullptr)
    return _canvas_surface_set_clip_region(surface, &clip->region, clip->serial);
  // A mask: the fallback bounds the drawing; the back end keeps no clip.
  return _canvas_surface_reset_clip(surface);
}
