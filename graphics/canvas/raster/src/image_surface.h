// Image surfaces: a surface header over a mondrel image in one of the four public formats (or any mondrel
// format when an image is adopted).
#pragma once

#include "mondrel.h"
#include "region.h"
#include "surface.h"
#include "traps.h"

enum canvas_image_transparency_t {
  CANVAS_IMAGE_IS_OPAQUE = 0,
  CANVAS_IMAGE_HAS_BILEVEL_ALPHA = 1,
  CANVAS_IMAGE_HAS_ALPHA = 2,
  CANVAS_IMAGE_UNKNOWN = 3,
};

struct canvas_image_surface_t {
  canvas_surface_t base;
  mondrel_format_code_t mondrel_format;
  canvas_format_t format;  // -1 when the mondrel format is none of the four
  unsigned char *data;  // the first row
  bool owns_data;  // finishing frees data with free()
  bool has_clip;
  canvas_image_transparency_t transparency;
  int width, height;
  int stride;  // bytes between row starts
  int depth;
  mondrel_image_t *mondrel_image;  // one reference, owned
};

constexpr int CANVAS_FORMAT_INVALID = -1;

// The largest width or height an image surface accepts: mondrel draws with 16-bit coordinates.
constexpr int CANVAS_IMAGE_MAX_SIDE = 32767;

extern const canvas_surface_backend_t _canvas_image_surface_backend;

inline bool _canvas_surface_is_image(const canvas_surface_t *surface) {
  return surface->backend == &_canvas_image_surface_backend;
}

struct canvas_image_masks_t {
  int bpp;
  unsigned long alpha_mask, red_mask, green_mask, blue_mask;
};

canvas_surface_t *_canvas_image_surface_create_with_mondrel_format(unsigned char *data,
                                                                   mondrel_format_code_t mondrel_format, int width,
                                                                   int height, int stride);
canvas_surface_t *_canvas_image_surface_create_for_mondrel_image(mondrel_image_t *mondrel_image,
                                                                 mondrel_format_code_t mondrel_format);
canvas_surface_t *_canvas_image_surface_create_with_masks(unsigned char *data, const canvas_image_masks_t *masks,
                                                          int width, int height, int stride);
canvas_surface_t *_canvas_image_surface_create_with_content(canvas_content_t content, int width, int height);
canvas_surface_t *_canvas_image_surface_create_for_data_with_content(unsigned char *data, canvas_content_t content,
                                                                     int width, int height, int stride);
void _canvas_image_surface_assume_ownership_of_data(canvas_image_surface_t *surface);
canvas_image_transparency_t _canvas_image_analyze_transparency(canvas_image_surface_t *image);

bool _canvas_format_is_valid(int format);
int _canvas_format_bits_per_pixel(canvas_format_t format);
canvas_content_t _canvas_content_from_format(canvas_format_t format);
canvas_format_t _canvas_format_from_content(canvas_content_t content);
canvas_content_t _canvas_content_from_mondrel_format(mondrel_format_code_t mondrel_format);
mondrel_op_t _canvas_operator_to_mondrel(canvas_operator_t op);

// Composites the pattern onto rect of dst through the coverage of the polygon under the fill rule, on the
// antialiasing grid of composite_trapezoids.
canvas_int_status_t _canvas_image_surface_composite_polygon(canvas_operator_t op, const canvas_pattern_t *pattern,
                                                            canvas_image_surface_t *dst,
                                                            const canvas_polygon_t *polygon, int fill_rule,
                                                            const canvas_rectangle_int_t &rect);
// The same through the union of pixel boxes, each covering its pixels wholly.
canvas_int_status_t _canvas_image_surface_composite_boxes(canvas_operator_t op, const canvas_pattern_t *pattern,
                                                          canvas_image_surface_t *dst, const canvas_box_int_t *boxes,
                                                          size_t count, const canvas_rectangle_int_t &rect);
