// Patterns, the paint source of every drawing operation: solid colours, surfaces and linear and radial
// gradients, each with a matrix from
// user space to pattern space, a filter and an extend mode; and the step that turns one into an image surface
// plus sampling attributes just before compositing.
#pragma once

#include "array.h"
#include "color.h"
#include "image_surface.h"
#include "surface.h"

struct _canvas_pattern {
  int type;
  int ref_count;  // changed atomically; -1 for the static patterns
  canvas_status_t status;  // the first error, latched atomically
  canvas_user_data_array_t user_data;
  canvas_matrix_t matrix;
  int filter;
  int extend;
};

struct canvas_solid_pattern_t {
  canvas_pattern_t base;
  canvas_color_t color;
  canvas_content_t content;
};

struct canvas_surface_pattern_t {
  canvas_pattern_t base;
  canvas_surface_t *surface;  // one reference
};

struct canvas_gradient_stop_t {
  double offset;  // 0..1
  canvas_color_t color;  // shorts straight, not premultiplied
};

struct canvas_gradient_pattern_t {
  canvas_pattern_t base;
  unsigned int n_stops;
  unsigned int stops_size;  // capacity; n_stops <= stops_size
  canvas_gradient_stop_t *stops;  // stops_embedded or the heap; kept sorted by offset
  canvas_gradient_stop_t stops_embedded[2];
};

struct canvas_linear_pattern_t {
  canvas_gradient_pattern_t base;
  canvas_point_t p1, p2;
};

struct canvas_radial_pattern_t {
  canvas_gradient_pattern_t base;
  canvas_point_t c1;
  canvas_fixed_t r1;
  canvas_point_t c2;
  canvas_fixed_t r2;
};

// Room for any kind, so that a copy on the stack can hold any pattern.
union canvas_pattern_union_t {
  canvas_pattern_t base;
  canvas_solid_pattern_t solid;
  canvas_surface_pattern_t surface;
  canvas_gradient_pattern_t gradient;
  canvas_linear_pattern_t linear;
  canvas_radial_pattern_t radial;
};

struct canvas_surface_attributes_t {
  canvas_matrix_t matrix;  // destination device space to the acquired surface's space
  int extend;
  int filter;
  int x_offset, y_offset;
  bool acquired;  // the image came from the pattern surface's acquire_source_image
  void *extra;
  // When acquired: the image the surface gave, behind the handed-out image, a private view of its pixels
  // that sampling settings may change while other threads read the same surface.
  canvas_image_surface_t *source_image;
};

extern canvas_solid_pattern_t _canvas_pattern_nil;
extern canvas_solid_pattern_t _canvas_pattern_nil_null_pointer;
extern canvas_solid_pattern_t _canvas_pattern_none;

bool _canvas_pattern_is_gradient(const canvas_pattern_t *pattern);
void _canvas_pattern_init_solid(canvas_solid_pattern_t *pattern, const canvas_color_t *color, canvas_content_t content);
// A surface pattern in the caller's storage; _canvas_pattern_fini releases it.
void _canvas_pattern_init_for_surface(canvas_surface_pattern_t *pattern, canvas_surface_t *surface);
canvas_pattern_t *_canvas_pattern_create_solid(const canvas_color_t *color, canvas_content_t content);
canvas_status_t _canvas_pattern_init_copy(canvas_pattern_t *dst, const canvas_pattern_t *src);
// A copy whose surface, for a surface pattern, is a snapshot: later drawing on the surface leaves it alone.
canvas_status_t _canvas_pattern_init_snapshot(canvas_pattern_t *dst, const canvas_pattern_t *src);
// The device area the pattern can paint: a surface pattern without extend is bounded by its surface, every
// other pattern gives the unbounded rectangle.
canvas_status_t _canvas_pattern_get_extents(const canvas_pattern_t *pattern, canvas_rectangle_int_t *extents);
void _canvas_pattern_fini(canvas_pattern_t *pattern);
canvas_status_t _canvas_pattern_set_error(canvas_pattern_t *pattern, canvas_status_t status);
void _canvas_pattern_transform(canvas_pattern_t *pattern, const canvas_matrix_t *ctm_inverse);
bool _canvas_pattern_is_opaque_solid(const canvas_pattern_t *pattern);
bool _canvas_pattern_is_opaque(const canvas_pattern_t *pattern);

// The pattern as an image surface for the destination area (x, y, width, height), with its sampling
// attributes; give it back with _canvas_pattern_release_surface.
canvas_int_status_t _canvas_pattern_acquire_surface(const canvas_pattern_t *pattern, canvas_surface_t *dst, int x,
                                                    int y, unsigned int width, unsigned int height,
                                                    canvas_image_surface_t **image_out,
                                                    canvas_surface_attributes_t *attributes);
void _canvas_pattern_release_surface(const canvas_pattern_t *pattern, canvas_image_surface_t *image,
                                     canvas_surface_attributes_t *attributes);
// Sets the attributes' transform, repeat and filter on the image for sampling.
canvas_status_t _canvas_image_surface_set_attributes(canvas_image_surface_t *image,
                                                     const canvas_surface_attributes_t *attributes);
