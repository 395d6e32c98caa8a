// The paginated surface: what users draw on for a document. It records each page, classifies it through the
// back end's own answers, lets the back end draw what it can and paints the rest as fallback images.
#pragma once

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
};

// The wrapper a document back end's create function returns; it takes a reference to the target.
canvas_surface_t *_canvas_paginated_surface_create(canvas_surface_t *target, canvas_content_t content, int width,
                                                   int height, const canvas_paginated_surface_backend_t *backend);
// A new page size; what was drawn on the current page so far is dropped.
canvas_status_t _canvas_paginated_surface_set_size(canvas_surface_t *surface, int width, int height);
// An image of the page's content and the size, with the target's font options.
canvas_surface_t *_canvas_paginated_surface_create_image_surface(canvas_surface_t *surface, int width, int height);
