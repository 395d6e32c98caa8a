// The clip of a graphics state: a pixel-aligned region the back end applies (region mode), or an 8-bit
// alpha mask surface the fallback multiplies in (mask mode, for other shapes or targets without regions).
#pragma once

#include "path_fixed.h"
#include "region.h"
#include "surface.h"

// One path of a path-mode clip, shared by reference between copies of the clip; newest first.
struct canvas_clip_path_t {
  int ref_count;  // changed atomically
  canvas_path_fixed_t path;
  canvas_fill_rule_t fill_rule;
  double tolerance;
  canvas_antialias_t antialias;
  canvas_clip_path_t *prev;  // one reference, or null
};

struct canvas_clip_t {
  canvas_clip_mode_t mode;
  bool all_clipped;  // nothing can be drawn
  canvas_surface_t *surface;  // the mask, alpha content, one reference; or none
  canvas_rectangle_int_t surface_rect;  // where the mask lies in device space; also kept while all-clipped
  uint32_t serial;  // identifies the contents for the back end; 0 for no clip
  canvas_region_t region;
  bool has_region;
  canvas_clip_path_t *path;  // path mode: the chain the back end applies, one reference; or none
};

void _canvas_clip_init(canvas_clip_t *clip, canvas_surface_t *target);
canvas_status_t _canvas_clip_init_copy(canvas_clip_t *clip, const canvas_clip_t *other);
// A copy that owns what it holds, for another target (a group surface); stays empty when the two targets
// clip in different modes. The clip is initialised whatever the result.
canvas_status_t _canvas_clip_init_deep_copy(canvas_clip_t *clip, const canvas_clip_t *other, canvas_surface_t *target);
// Moves the clip by whole pixels (the integer parts of the 24.8 offsets, rounded down).
void _canvas_clip_translate(canvas_clip_t *clip, canvas_fixed_t tx, canvas_fixed_t ty);
void _canvas_clip_reset(canvas_clip_t *clip);
// Narrows the clip to the inside of the path under the fill rule.
canvas_status_t _canvas_clip_clip(canvas_clip_t *clip, const canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule,
                                  double tolerance, canvas_antialias_t antialias, canvas_surface_t *target);
// Narrows a device rectangle to the clip's bounds.
canvas_status_t _canvas_clip_intersect_to_rectangle(const canvas_clip_t *clip, canvas_rectangle_int_t *rectangle);

// The back end's own clip narrowed by the path (null: the back end's clip removed), latched on failure.
canvas_status_t _canvas_surface_intersect_clip_path(canvas_surface_t *surface, canvas_path_fixed_t *path,
                                                    canvas_fill_rule_t fill_rule, double tolerance,
                                                    canvas_antialias_t antialias);
// Installs the clip on the surface: its region in region mode, the clip itself for the fallback's mask.
canvas_status_t _canvas_surface_set_clip(canvas_surface_t *surface, canvas_clip_t *clip);
