// The paginated surface: a recording per page, and at each page's end the classifying, native and fallback
// passes over the document back end it wraps.
#include "paginated_surface.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analysis_surface.h"
#include "clip.h"
#include "font.h"
#include "gstate_text.h"
#include "image_surface.h"
#include "meta_surface.h"
#include "surface_draw.h"
#include "surface_ops.h"

namespace {

canvas_paginated_surface_t *as_paginated(void *surface) {
  assert(_canvas_surface_is_paginated(static_cast<canvas_surface_t *>(surface)));
  return static_cast<canvas_paginated_surface_t *>(surface);
}

// A new, empty recording of the page. The clip the user's graphics state applied went into the old one, so
// it must be applied again before the next drawing.
canvas_status_t new_recording(canvas_paginated_surface_t *paginated) {
  canvas_surface_destroy(paginated->meta);
  paginated->meta = _canvas_meta_surface_create(paginated->content, paginated->width, paginated->height);
  paginated->base.applied_clip_serial = 0;
  return canvas_surface_status(paginated->meta);
}

canvas_int_status_t start_page(canvas_paginated_surface_t *paginated) {
  canvas_surface_t *target = paginated->target;
  canvas_status_t status = canvas_surface_status(target);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (paginated->backend->start_page == nullptr) return CANVAS_STATUS_SUCCESS;
  return _canvas_surface_set_error(target, paginated->backend->start_page(target));
}

// The pixels and the placement of one region's fallback image: `width` x `height` pixels at `x_scale` x
// `y_scale` pixels per target unit, drawn in tiles of at most `tile_width` x `tile_height`.
struct fallback_grid {
  double x_scale, y_scale;
  int64_t width, height;
  int tile_width, tile_height;
};

// The region at the fallback resolution, lowered where the whole would pass the limits: both scales shrink
// by one factor, first until each side is within its bound, then until the region's pixels are.
fallback_grid grid_for(const canvas_paginated_surface_t *paginated, const canvas_box_int_t &box) {
  const canvas_paginated_fallback_limits_t &limits = paginated->fallback_limits;
  const double box_width = box.p2.x - box.p1.x, box_height = box.p2.y - box.p1.y;
  const double side = static_cast<double>(limits.region_side), pixels = static_cast<double>(limits.region_pixels);
  double x_scale = paginated->base.x_fallback_resolution / paginated->target->x_resolution;
  double y_scale = paginated->base.y_fallback_resolution / paginated->target->y_resolution;
  const double to_sides = std::min({1.0, side / box_width / x_scale, side / box_height / y_scale});
  x_scale *= to_sides;
  y_scale *= to_sides;
  const double w = box_width * x_scale, h = box_height * y_scale;
  // ceil(w f) * ceil(h f) <= (w f + 1) * (h f + 1): the root f of (w f + 1) * (h f + 1) = pixels is within a
  // pixel of the highest resolution that fits.
  if ((w + 1) * (h + 1) > pixels) {
    const double f = 2 * (pixels - 1) / ((w + h) + std::sqrt((w + h) * (w + h) + 4 * w * h * (pixels - 1)));
    x_scale *= f;
    y_scale *= f;
  }
  fallback_grid grid;
  grid.x_scale = x_scale;
  grid.y_scale = y_scale;
  grid.width = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(box_width * x_scale)));
  grid.height = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(box_height * y_scale)));
  // Whole rows where they fit: the tiles are then bands, one below the other.
  grid.tile_width = static_cast<int>(std::min<int64_t>({grid.width, CANVAS_IMAGE_MAX_SIDE, limits.tile_pixels}));
  grid.tile_height = static_cast<int>(
      std::min<int64_t>({grid.height, CANVAS_IMAGE_MAX_SIDE, limits.tile_pixels / grid.tile_width}));
  return grid;
}

// One tile of the region's image, its top-left pixel at (x, y) of the whole: everything recorded drawn into
// it and painted where it lies. A tile that cannot be made (no memory for it) leaves its part of the page
// with the native drawing alone: its status waits for the page's end, so that the target, and with it the
// document, stays whole.
canvas_status_t paint_fallback_tile(canvas_paginated_surface_t *paginated, const fallback_grid &grid,
                                    const canvas_box_int_t &box, int64_t x, int64_t y) {
  const int width = static_cast<int>(std::min<int64_t>(grid.tile_width, grid.width - x));
  const int height = static_cast<int>(std::min<int64_t>(grid.tile_height, grid.height - y));
  // Every tile keeps the pixel grid of the whole image, so tiles side by side draw what one image would.
  const double x0 = -box.p1.x * grid.x_scale - static_cast<double>(x);
  const double y0 = -box.p1.y * grid.y_scale - static_cast<double>(y);
  canvas_surface_t *image = _canvas_paginated_surface_create_image_surface(&paginated->base, width, height);
  _canvas_surface_set_device_scale(image, grid.x_scale, grid.y_scale);
  canvas_surface_set_device_offset(image, x0, y0);
  canvas_status_t status = canvas_surface_status(image);
  if (status != CANVAS_STATUS_SUCCESS) {
    if (paginated->lost_fallback == CANVAS_STATUS_SUCCESS) paginated->lost_fallback = status;
    canvas_surface_destroy(image);
    return CANVAS_STATUS_SUCCESS;
  }
  status = _canvas_meta_surface_replay(paginated->meta, image);
  // From here on the image is plain pixels placed by the pattern's matrix: a back end that reads it as a
  // source must not apply the drawing transform a second time.
  _canvas_surface_set_device_scale(image, 1, 1);
  canvas_surface_set_device_offset(image, 0, 0);
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_surface_pattern_t pattern;
    _canvas_pattern_init_for_surface(&pattern, image);
    canvas_matrix_init(&pattern.base.matrix, grid.x_scale, 0, 0, grid.y_scale, x0, y0);
    status = _canvas_surface_paint(paginated->target, CANVAS_OPERATOR_SOURCE, &pattern.base);
    _canvas_pattern_fini(&pattern.base);
  }
  canvas_surface_destroy(image);
  return status;
}

// Everything recorded, at the fallback resolution, painted over the box tile by tile.
canvas_status_t paint_fallback_image(canvas_paginated_surface_t *paginated, const canvas_box_int_t &box) {
  if (box.p2.x <= box.p1.x || box.p2.y <= box.p1.y) return CANVAS_STATUS_SUCCESS;
  const fallback_grid grid = grid_for(paginated, box);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  for (int64_t y = 0; y < grid.height && status == CANVAS_STATUS_SUCCESS; y += grid.tile_height)
    for (int64_t x = 0; x < grid.width && status == CANVAS_STATUS_SUCCESS; x += grid.tile_width)
      status = paint_fallback_tile(paginated, grid, box, x, y);
  return status;
}

canvas_status_t paint_fallback_boxes(canvas_paginated_surface_t *paginated, canvas_surface_t *analysis) {
  canvas_status_t status = _canvas_surface_reset_clip(paginated->target);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_region_t *region = _canvas_analysis_surface_get_unsupported(analysis);
  int num_boxes = 0;
  canvas_box_int_t *boxes = nullptr;
  status = _canvas_region_get_boxes(region, &num_boxes, &boxes);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  for (int i = 0; i < num_boxes && status == CANVAS_STATUS_SUCCESS; i++)
    status = paint_fallback_image(paginated, boxes[i]);
  _canvas_region_boxes_fini(region, boxes);
  return status;
}

canvas_int_status_t run_passes(canvas_paginated_surface_t *paginated, canvas_surface_t *analysis) {
  canvas_surface_t *target = paginated->target;
  const canvas_paginated_surface_backend_t *backend = paginated->backend;
  backend->set_paginated_mode(target, CANVAS_PAGINATED_MODE_CLASSIFY);
  canvas_int_status_t status = _canvas_meta_surface_replay_and_create_regions(paginated->meta, analysis);
  if (status == CANVAS_STATUS_SUCCESS) status = canvas_surface_status(analysis);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (backend->set_bounding_box != nullptr) {
    canvas_box_t bbox;
    _canvas_analysis_surface_get_bounding_box(analysis, &bbox);
    status = backend->set_bounding_box(target, &bbox);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  const bool has_unsupported = _canvas_analysis_surface_has_unsupported(analysis);
  if (backend->set_fallback_images_required != nullptr) {
    status = backend->set_fallback_images_required(target, has_unsupported);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  bool native, fallback_boxes = false, fallback_page = false;
  if (backend->supports_fine_grained_fallbacks != nullptr && backend->supports_fine_grained_fallbacks(target)) {
    native = _canvas_analysis_surface_has_supported(analysis);
    fallback_boxes = has_unsupported;
  } else {
    native = !has_unsupported;
    fallback_page = has_unsupported;
  }
  if (native) {
    backend->set_paginated_mode(target, CANVAS_PAGINATED_MODE_NATIVE);
    status = _canvas_meta_surface_replay_region(paginated->meta, target, CANVAS_REPLAY_REGION_NATIVE);
    assert(status != CANVAS_INT_STATUS_UNSUPPORTED);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  if (fallback_page) {
    backend->set_paginated_mode(target, CANVAS_PAGINATED_MODE_FALLBACK);
    return paint_fallback_image(paginated, {{0, 0}, {paginated->width, paginated->height}});
  }
  if (fallback_boxes) {
    backend->set_paginated_mode(target, CANVAS_PAGINATED_MODE_FALLBACK);
    return paint_fallback_boxes(paginated, analysis);
  }
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t paint_page(canvas_paginated_surface_t *paginated) {
  canvas_surface_t *target = paginated->target;
  canvas_status_t status = canvas_surface_status(target);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_surface_t *analysis = _canvas_analysis_surface_create(target, paginated->width, paginated->height);
  status = canvas_surface_status(analysis);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_surface_set_error(target, status);
  canvas_int_status_t result = run_passes(paginated, analysis);
  canvas_surface_destroy(analysis);
  return _canvas_surface_set_error(target, result);
}

// Once the page is shown, a fallback image it could not have becomes the surface's error.
canvas_status_t lost_fallback(canvas_paginated_surface_t *paginated) {
  const canvas_status_t status = paginated->lost_fallback;
  paginated->lost_fallback = CANVAS_STATUS_SUCCESS;
  return status;
}

canvas_int_status_t paginated_show_page(void *abstract_surface) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  canvas_int_status_t status = start_page(paginated);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = paint_page(paginated);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_surface_show_page(paginated->target);
  status = canvas_surface_status(paginated->target);
  if (status == CANVAS_STATUS_SUCCESS) status = canvas_surface_status(paginated->meta);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = new_recording(paginated);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  paginated->page_num++;
  paginated->page_is_blank = true;
  return lost_fallback(paginated);
}

canvas_int_status_t paginated_copy_page(void *abstract_surface) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  canvas_int_status_t status = start_page(paginated);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = paint_page(paginated);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  paginated->page_num++;
  // The back end shows the page; the recording goes on into the next one.
  canvas_surface_show_page(paginated->target);
  status = canvas_surface_status(paginated->target);
  return status != CANVAS_STATUS_SUCCESS ? status : lost_fallback(paginated);
}

canvas_status_t paginated_finish(void *abstract_surface) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  // A document has at least one page, and a last page with drawing on it is never lost.
  if (!paginated->page_is_blank || paginated->page_num == 1) {
    canvas_surface_show_page(&paginated->base);
    status = canvas_surface_status(&paginated->base);
  }
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_surface_finish(paginated->target);
    status = canvas_surface_status(paginated->target);
    if (status == CANVAS_STATUS_SUCCESS) {
      canvas_surface_finish(paginated->meta);
      status = canvas_surface_status(paginated->meta);
    }
  }
  canvas_surface_destroy(paginated->target);
  paginated->target = nullptr;
  canvas_surface_destroy(paginated->meta);
  paginated->meta = nullptr;
  return status;
}

// Drawing goes into the page's recording; a clear on a blank page changes nothing and keeps it blank.
bool records(canvas_paginated_surface_t *paginated, canvas_operator_t op) {
  if (paginated->page_is_blank && op == CANVAS_OPERATOR_CLEAR) return false;
  paginated->page_is_blank = false;
  return true;
}

canvas_int_status_t paginated_paint(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  if (!records(paginated, op)) return CANVAS_STATUS_SUCCESS;
  return _canvas_surface_paint(paginated->meta, op, source);
}

canvas_int_status_t paginated_mask(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                   const canvas_pattern_t *mask) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  if (!records(paginated, op)) return CANVAS_STATUS_SUCCESS;
  return _canvas_surface_mask(paginated->meta, op, source, mask);
}

canvas_int_status_t paginated_stroke(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                     canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                     canvas_matrix_t *ctm_inverse, double tolerance, canvas_antialias_t antialias) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  if (!records(paginated, op)) return CANVAS_STATUS_SUCCESS;
  return _canvas_surface_stroke(paginated->meta, op, source, path, style, ctm, ctm_inverse, tolerance, antialias);
}

canvas_int_status_t paginated_fill(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                   canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double tolerance,
                                   canvas_antialias_t antialias) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  if (!records(paginated, op)) return CANVAS_STATUS_SUCCESS;
  return _canvas_surface_fill(paginated->meta, op, source, path, fill_rule, tolerance, antialias);
}

canvas_int_status_t paginated_show_text_glyphs(void *abstract_surface, canvas_operator_t op,
                                               const canvas_pattern_t *source, const char *utf8, int utf8_len,
                                               canvas_glyph_t *glyphs, int num_glyphs,
                                               const canvas_text_cluster_t *clusters, int num_clusters,
                                               canvas_text_cluster_flags_t cluster_flags,
                                               canvas_scaled_font_t *scaled_font) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  if (!records(paginated, op)) return CANVAS_STATUS_SUCCESS;
  return _canvas_surface_show_text_glyphs(paginated->meta, op, source, utf8, utf8_len, glyphs, num_glyphs, clusters,
                                          num_clusters, cluster_flags, scaled_font);
}

// Glyph runs without text arrive here from the generic layer; they are recorded like text.
canvas_int_status_t paginated_show_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                          canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                          int *remaining_glyphs) {
  *remaining_glyphs = 0;
  return paginated_show_text_glyphs(abstract_surface, op, source, nullptr, 0, glyphs, num_glyphs, nullptr, 0,
                                    canvas_text_cluster_flags_t{}, scaled_font);
}

canvas_int_status_t paginated_intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path,
                                                  canvas_fill_rule_t fill_rule, double tolerance,
                                                  canvas_antialias_t antialias) {
  return _canvas_surface_intersect_clip_path(as_paginated(abstract_surface)->meta, path, fill_rule, tolerance,
                                             antialias);
}

canvas_int_status_t paginated_get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle) {
  return _canvas_surface_get_extents(as_paginated(abstract_surface)->target, rectangle);
}

void paginated_get_font_options(void *abstract_surface, canvas_font_options_t *options) {
  canvas_surface_get_font_options(as_paginated(abstract_surface)->target, options);
}

bool paginated_has_show_text_glyphs(void *abstract_surface) {
  return canvas_surface_has_show_text_glyphs(as_paginated(abstract_surface)->target);
}

canvas_surface_t *paginated_create_similar(void *abstract_surface, canvas_content_t content, int width, int height) {
  return canvas_surface_create_similar(as_paginated(abstract_surface)->target, content, width, height);
}

canvas_surface_t *paginated_snapshot(void *abstract_surface) {
  return _canvas_surface_snapshot(as_paginated(abstract_surface)->meta);
}

canvas_status_t paginated_acquire_source_image(void *abstract_surface, canvas_image_surface_t **image_out,
                                               void **image_extra) {
  canvas_paginated_surface_t *paginated = as_paginated(abstract_surface);
  canvas_rectangle_int_t extents;
  canvas_int_status_t status = _canvas_surface_get_extents(paginated->target, &extents);
  // A target without bounds gives a size no image can have, and the image reports that.
  if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_INT_STATUS_UNSUPPORTED)
    return static_cast<canvas_status_t>(status);
  canvas_surface_t *image = _canvas_paginated_surface_create_image_surface(
      &paginated->base, static_cast<int>(extents.width), static_cast<int>(extents.height));
  canvas_status_t result = canvas_surface_status(image);
  if (result == CANVAS_STATUS_SUCCESS) result = _canvas_meta_surface_replay(paginated->meta, image);
  if (result != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(image);
    return result;
  }
  *image_out = reinterpret_cast<canvas_image_surface_t *>(image);
  *image_extra = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

void paginated_release_source_image(void *, canvas_image_surface_t *image, void *) {
  canvas_surface_destroy(&image->base);
}

// Slots left out are null: the generic layer falls back for them.
constexpr canvas_surface_backend_t paginated_backend = [] {
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_PAGINATED;
  b.create_similar = paginated_create_similar;
  b.finish = paginated_finish;
  b.acquire_source_image = paginated_acquire_source_image;
  b.release_source_image = paginated_release_source_image;
  b.copy_page = paginated_copy_page;
  b.show_page = paginated_show_page;
  b.intersect_clip_path = paginated_intersect_clip_path;
  b.get_extents = paginated_get_extents;
  b.get_font_options = paginated_get_font_options;
  b.paint = paginated_paint;
  b.mask = paginated_mask;
  b.stroke = paginated_stroke;
  b.fill = paginated_fill;
  b.show_glyphs = paginated_show_glyphs;
  b.snapshot = paginated_snapshot;
  b.has_show_text_glyphs = paginated_has_show_text_glyphs;
  b.show_text_glyphs = paginated_show_text_glyphs;
  return b;
}();

}  // namespace

bool _canvas_surface_is_paginated(const canvas_surface_t *surface) {
  return _canvas_surface_has_backend(surface, &paginated_backend);
}

canvas_surface_t *_canvas_paginated_surface_get_target(canvas_surface_t *surface) {
  return as_paginated(surface)->target;
}

canvas_surface_t *_canvas_paginated_surface_create(canvas_surface_t *target, canvas_content_t content, int width,
                                                   int height, const canvas_paginated_surface_backend_t *backend) {
  assert(backend->set_paginated_mode != nullptr);
  auto *paginated = static_cast<canvas_paginated_surface_t *>(std::malloc(sizeof(canvas_paginated_surface_t)));
  if (paginated == nullptr) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  _canvas_surface_init(&paginated->base, &paginated_backend, content);
  // Users see the document's type.
  paginated->base.type = target->type;
  paginated->target = canvas_surface_reference(target);
  paginated->content = content;
  paginated->width = width;
  paginated->height = height;
  paginated->backend = backend;
  paginated->meta = _canvas_meta_surface_create(content, width, height);
  paginated->page_num = 1;
  paginated->page_is_blank = true;
  paginated->lost_fallback = CANVAS_STATUS_SUCCESS;
  paginated->fallback_limits = _canvas_paginated_fallback_limits;
  canvas_status_t status = canvas_surface_status(paginated->meta);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(paginated->target);
    std::free(paginated);
    return _canvas_surface_create_in_error(status);
  }
  return &paginated->base;
}

void _canvas_paginated_surface_set_fallback_limits(canvas_surface_t *surface,
                                                   const canvas_paginated_fallback_limits_t &limits) {
  as_paginated(surface)->fallback_limits = limits;
}

canvas_status_t _canvas_paginated_surface_set_size(canvas_surface_t *surface, int width, int height) {
  canvas_paginated_surface_t *paginated = as_paginated(surface);
  paginated->width = width;
  paginated->height = height;
  return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, new_recording(paginated)));
}

canvas_surface_t *_canvas_paginated_surface_create_image_surface(canvas_surface_t *surface, int width, int height) {
  canvas_paginated_surface_t *paginated = as_paginated(surface);
  canvas_surface_t *image = _canvas_image_surface_create_with_content(paginated->content, width, height);
  canvas_font_options_t options;
  _canvas_font_options_init_default(&options);
  canvas_surface_get_font_options(surface, &options);
  _canvas_surface_set_font_options(image, &options);
  return image;
}
