// The analysis surface, which stands in front of a document back end, asks it whether it can draw each
// operation itself, and sorts the area the operation covers into a native or a fallback region; and the
// null surface, which accepts everything and draws nothing.
#pragma once

#include "document.h"
#include "region.h"

struct canvas_analysis_surface_t {
  canvas_surface_t base;
  int width, height;  // -1 x -1: unbounded
  canvas_surface_t *target;  // one reference
  bool first_op;  // no visible operation has set the bounding box yet
  bool has_supported, has_unsupported;
  canvas_region_t supported_region;
  canvas_region_t fallback_region;
  canvas_rectangle_int_t current_clip;
  canvas_box_t page_bbox;  // every visible operation, native or not
  bool has_ctm;
  canvas_matrix_t ctm;  // what is measured here to page space
};

void _canvas_analysis_surface_get_ctm(canvas_surface_t *surface, canvas_matrix_t *ctm);
canvas_region_t *_canvas_analysis_surface_get_supported(canvas_surface_t *surface);
canvas_region_t *_canvas_analysis_surface_get_unsupported(canvas_surface_t *surface);
bool _canvas_analysis_surface_has_supported(canvas_surface_t *surface);
bool _canvas_analysis_surface_has_unsupported(canvas_surface_t *surface);

// The more important of two analysis answers (neither an error).
inline canvas_int_status_t _canvas_analysis_surface_merge_status(canvas_int_status_t a, canvas_int_status_t b) {
  return _canvas_int_status_merge(a, b);
}
