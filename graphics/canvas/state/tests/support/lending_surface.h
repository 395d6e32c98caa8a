// A test back end of our own: a surface over an ARGB32 image it keeps, drawing nothing itself, so that every
// drawing goes through the image fallback. Variants clip to paths themselves (recording each call), fill and
// stroke at once (counting the calls, drawing nothing) or report no bounds.
#pragma once

#include <vector>

#include "image_surface.h"
#include "path_fixed.h"
#include "surface.h"

namespace lending {

struct surface {
  canvas_surface_t base;
  canvas_surface_t *image;
  int width, height;
  std::vector<int> clip_calls;  // per intersect_clip_path call: -1 for none (reset), else the path's point count
  int fill_strokes = 0;
};

inline surface *of(void *s) { return static_cast<surface *>(s); }
inline canvas_image_surface_t *image_of(void *s) { return reinterpret_cast<canvas_image_surface_t *>(of(s)->image); }

inline canvas_status_t finish(void *s) {
  canvas_surface_destroy(of(s)->image);
  of(s)->image = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

inline canvas_status_t acquire_source(void *s, canvas_image_surface_t **image, void **extra) {
  *image = image_of(s);
  *extra = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

inline void release_source(void *, canvas_image_surface_t *, void *) {}

inline canvas_status_t acquire_dest(void *s, canvas_rectangle_int_t *, canvas_image_surface_t **image,
                                    canvas_rectangle_int_t *image_rect, void **extra) {
  *image = image_of(s);
  *image_rect = {0, 0, static_cast<uint32_t>(of(s)->width), static_cast<uint32_t>(of(s)->height)};
  *extra = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

inline void release_dest(void *, canvas_rectangle_int_t *, canvas_image_surface_t *, canvas_rectangle_int_t *, void *) {
}

inline canvas_int_status_t extents(void *s, canvas_rectangle_int_t *rect) {
  *rect = {0, 0, static_cast<uint32_t>(of(s)->width), static_cast<uint32_t>(of(s)->height)};
  return CANVAS_STATUS_SUCCESS;
}

inline canvas_status_t count_point(void *closure, const canvas_point_t *) {
  ++*static_cast<int *>(closure);
  return CANVAS_STATUS_SUCCESS;
}
inline canvas_status_t count_curve(void *closure, const canvas_point_t *, const canvas_point_t *,
                                   const canvas_point_t *) {
  *static_cast<int *>(closure) += 3;
  return CANVAS_STATUS_SUCCESS;
}
inline canvas_status_t count_close(void *) { return CANVAS_STATUS_SUCCESS; }

inline canvas_int_status_t clip_path(void *s, canvas_path_fixed_t *path, canvas_fill_rule_t, double,
                                     canvas_antialias_t) {
  int points = 0;
  if (path != nullptr)
    _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, count_point, count_point, count_curve, count_close,
                                 &points);
  of(s)->clip_calls.push_back(path == nullptr ? -1 : points);
  return CANVAS_STATUS_SUCCESS;
}

inline canvas_int_status_t fill_stroke(void *s, canvas_operator_t, const canvas_pattern_t *, canvas_fill_rule_t, double,
                                       canvas_antialias_t, canvas_path_fixed_t *, canvas_operator_t,
                                       const canvas_pattern_t *, canvas_stroke_style_t *, canvas_matrix_t *,
                                       canvas_matrix_t *, double, canvas_antialias_t) {
  of(s)->fill_strokes++;
  return CANVAS_STATUS_SUCCESS;
}

struct kind {
  bool clips_paths = false, fills_and_strokes = false, bounded = true;
};

inline canvas_surface_backend_t backend(kind k) {
  canvas_surface_backend_t b{};
  b.type = 0x7e57;
  b.finish = finish;
  b.acquire_source_image = acquire_source;
  b.release_source_image = release_source;
  b.acquire_dest_image = acquire_dest;
  b.release_dest_image = release_dest;
  if (k.bounded) b.get_extents = extents;
  if (k.clips_paths) b.intersect_clip_path = clip_path;
  if (k.fills_and_strokes) b.fill_stroke = fill_stroke;
  return b;
}

// The table must outlive the surface.
inline surface *create(const canvas_surface_backend_t *table, int width, int height) {
  auto *s = new surface;
  _canvas_surface_init(&s->base, table, CANVAS_CONTENT_COLOR_ALPHA);
  s->image = canvas_image_surface_create(CANVAS_FORMAT_ARGB32, width, height);
  s->width = width;
  s->height = height;
  return s;
}

// The surface has no reference count of its own to drop: finished and freed here, when no context holds it.
inline void destroy(surface *s) {
  canvas_surface_finish(&s->base);
  _canvas_user_data_array_fini(&s->base.user_entries);
  delete s;
}

}  // namespace lending
