// The paginated surface: what users draw on for a document. It records each page, classifies it through the
// back end's own answers, lets the back end draw what it can and paints the rest as fallback images.
#pragma once

#include <cstdint>

#include "document.h"

enum canvas_paginated_mode_t {
  CANVAS_PAGINATED_MODE_CLASSIFY = 0,
  CANVAS_PAGINATED_MODE_NATIVE = 1,
  CANVAS_PAGINATED_MODE_FALLBACK = 2,
};

// Filled by each document back end; only set_paginated_mode is required.
struct canvas_paginated_surface_backend_t {
  canvas_int_status_t (*start_page)(void *surface);
  void (*set_paginated_mode)(void *surface, canvas_paginated_mode_t mode);
  canvas_int_status_t (*set_bounding_box)(void *surface, canvas_box_t *bbox);
  canvas_int_status_t (*set_fallback_images_required)(void *surface, bool fallbacks_required);
  bool (*supports_fine_grained_fallbacks)(void *surface);
};

// The bounds on a page's fallback images. Memory: a region's image is drawn and handed to the back end in
// tiles of at most tile_pixels (whole rows where they fit, so bands one below the other). Output: a region
// holds at most region_pixels in all and region_side along a side, its resolution lowered to fit.
struct canvas_paginated_fallback_limits_t {
  int64_t tile_pixels;
  int64_t region_pixels;
  int64_t region_side;
};

// 64 MiB of ARGB32 a tile; 2^32 pixels and 2^22 a side a region, which keeps every tile's drawing within
// the range of the 24.8 fixed-point coordinates.
inline constexpr canvas_paginated_fallback_limits_t _canvas_paginated_fallback_limits = {
    int64_t{1} << 24, int64_t{1} << 32, int64_t{1} << 22};

struct canvas_paginated_surface_t {
  canvas_surface_t base;  // its type is the target's
  canvas_surface_t *target;  // one reference
  canvas_content_t content;
  int width, height;  // the page in the target's device units
  const canvas_paginated_surface_backend_t *backend;
  canvas_surface_t *meta;  // the current page's recording
  int page_num;
  bool page_is_blank;
  canvas_status_t lost_fallback;  // why a fallback image of this page could not be made, if one could not
  canvas_paginated_fallback_limits_t fallback_limits;
};

// The wrapper a document back end's create function returns; it takes a reference to the target.
canvas_surface_t *_canvas_paginated_surface_create(canvas_surface_t *target, canvas_content_t content, int width,
                                                   int height, const canvas_paginated_surface_backend_t *backend);
// Other bounds on the fallback images, for tests that reach the tiling and the limits in less time.
void _canvas_paginated_surface_set_fallback_limits(canvas_surface_t *surface,
                                                   const canvas_paginated_fallback_limits_t &limits);
// A new page size; what was drawn on the current page so far is dropped.
canvas_status_t _canvas_paginated_surface_set_size(canvas_surface_t *surface, int width, int height);
// An image of the page's content and the size, with the target's font options.
canvas_surface_t *_canvas_paginated_surface_create_image_surface(canvas_surface_t *surface, int width, int height);
