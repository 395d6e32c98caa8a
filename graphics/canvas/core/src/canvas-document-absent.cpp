// The document surfaces' side of canvas-document.h while the library is built without them: no such
// surface can exist, so the makers give the no-memory error surface, the tests answer false and the
// queries report the error of the surface they are handed.
#include <cassert>

#include "canvas-document.h"

canvas_surface_t *_canvas_meta_surface_create(canvas_content_t, int, int) {
  return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
}

canvas_status_t _canvas_meta_surface_replay(canvas_surface_t *recording, canvas_surface_t *) {
  return canvas_surface_status(recording);
}

canvas_status_t _canvas_meta_surface_get_path(canvas_surface_t *recording, canvas_path_fixed_t *) {
  return canvas_surface_status(recording);
}

canvas_surface_t *_canvas_null_surface_create(canvas_content_t) {
  return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
}

canvas_surface_t *_canvas_analysis_surface_create(canvas_surface_t *, int, int) {
  return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
}

void _canvas_analysis_surface_set_ctm(canvas_surface_t *, const canvas_matrix_t *) {}

void _canvas_analysis_surface_get_bounding_box(canvas_surface_t *, canvas_box_t *bbox) { *bbox = {{0, 0}, {0, 0}}; }

bool _canvas_surface_is_paginated(const canvas_surface_t *) { return false; }

canvas_surface_t *_canvas_paginated_surface_get_target([[maybe_unused]] canvas_surface_t *surface) {
  assert(_canvas_surface_is_paginated(surface));
  return nullptr;
}

bool _canvas_surface_is_win32_printing(const canvas_surface_t *) { return false; }
