// Regions: a thin wrapper over mondrel's 32-bit banded regions, read and built as integer boxes.
#pragma once

#include "fixed.h"
#include "mondrel.h"
#include "status.h"

// Starts with one of the three init functions and ends with _canvas_region_fini. Duplicates are
// made with _canvas_region_copy, which can fail, and not by assigning the struct.
struct canvas_region_t {
  mondrel_region32_t rgn;
};

// Half-open on both axes: p1 = (2, 3) and p2 = (5, 4) make a box 3 wide and 1 high, and boxes side
// by side share a coordinate without overlapping.
struct canvas_box_int_t {
  struct {
    int x, y;
  } p1, p2;  // p2 exclusive
};

void _canvas_region_init(canvas_region_t *region);
void _canvas_region_init_rect(canvas_region_t *region, const canvas_rectangle_int_t *rect);
// Reports CANVAS_STATUS_NO_MEMORY when it fails, so the status must be looked at before region is
// used.
canvas_status_t _canvas_region_init_boxes(canvas_region_t *region, const canvas_box_int_t *boxes, int count);
void _canvas_region_fini(canvas_region_t *region);
canvas_status_t _canvas_region_copy(canvas_region_t *dst, const canvas_region_t *src);
canvas_status_t _canvas_region_intersect(canvas_region_t *dst, const canvas_region_t *a, const canvas_region_t *b);
canvas_status_t _canvas_region_subtract(canvas_region_t *dst, const canvas_region_t *a, const canvas_region_t *b);
canvas_status_t _canvas_region_union_rect(canvas_region_t *dst, const canvas_region_t *src,
                                          const canvas_rectangle_int_t *rect);
void _canvas_region_translate(canvas_region_t *region, int dx, int dy);
bool _canvas_region_not_empty(const canvas_region_t *region);
int _canvas_region_num_boxes(const canvas_region_t *region);
void _canvas_region_get_extents(const canvas_region_t *region, canvas_rectangle_int_t *extents);
// Success with a count of 0 and a null array means an empty region, not an error.
canvas_status_t _canvas_region_get_boxes(const canvas_region_t *region, int *num_boxes, canvas_box_int_t **boxes);
void _canvas_region_boxes_fini(canvas_region_t *region, canvas_box_int_t *boxes);
mondrel_region_overlap_t _canvas_region_contains_rectangle(const canvas_region_t *region,
                                                           const canvas_rectangle_int_t *rect);
