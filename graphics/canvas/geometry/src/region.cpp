// Regions over mondrel; every mondrel failure is an allocation failure.
#include "region.h"

#include <cstdlib>

namespace {

// With 16 bytes to a box, 2^27 - 1 boxes take 2147483632 bytes, 16 short of 2^31. Both users of
// the limit also refuse a count equal to it.
constexpr int max_boxes = 134217727;  // keeps a box array below 2 GiB

// For the mondrel calls that report success; the ones wrapped without it return no result to pass
// on.
canvas_status_t checked(mondrel_bool_t ok) {
  return ok ? CANVAS_STATUS_SUCCESS : _canvas_error(CANVAS_STATUS_NO_MEMORY);
}

}  // namespace

void _canvas_region_init(canvas_region_t *region) { mondrel_region32_init(&region->rgn); }

void _canvas_region_init_rect(canvas_region_t *region, const canvas_rectangle_int_t *rect) {
  mondrel_region32_init_rect(&region->rgn, rect->x, rect->y, rect->width, rect->height);
}

// Up to 128 boxes are converted on the stack, more in a heap array that lives until mondrel has
// read it. The two early returns leave region as it was, so one that was uninitialised before the
// call still is.
canvas_status_t _canvas_region_init_boxes(canvas_region_t *region, const canvas_box_int_t *boxes, int count) {
  mondrel_box32_t stack_boxes[128];
  mondrel_box32_t *mboxes = stack_boxes;
  if (count > 128) {
    if (count >= max_boxes) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    mboxes = static_cast<mondrel_box32_t *>(std::malloc(static_cast<size_t>(count) * sizeof(mondrel_box32_t)));
    if (mboxes == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  // The two box types differ in how their fields are nested, so the corners are copied one by one;
  // p2 is exclusive and goes to mondrel's second corner unchanged.
  for (int i = 0; i < count; i++) mboxes[i] = {boxes[i].p1.x, boxes[i].p1.y, boxes[i].p2.x, boxes[i].p2.y};
  canvas_status_t status = checked(mondrel_region32_init_rects(&region->rgn, mboxes, count));
  // The status is kept first, so the heap array is released whether mondrel succeeded or not.
  if (mboxes != stack_boxes) std::free(mboxes);
  return status;
}

void _canvas_region_fini(canvas_region_t *region) { mondrel_region32_fini(&region->rgn); }

canvas_status_t _canvas_region_copy(canvas_region_t *dst, const canvas_region_t *src) {
  return checked(mondrel_region32_copy(&dst->rgn, &src->rgn));
}

canvas_status_t _canvas_region_intersect(canvas_region_t *dst, const canvas_region_t *a, const canvas_region_t *b) {
  return checked(mondrel_region32_intersect(&dst->rgn, &a->rgn, &b->rgn));
}

canvas_status_t _canvas_region_subtract(canvas_region_t *dst, const canvas_region_t *a, const canvas_region_t *b) {
  return checked(mondrel_region32_subtract(&dst->rgn, &a->rgn, &b->rgn));
}

canvas_status_t _canvas_region_union_rect(canvas_region_t *dst, const canvas_region_t *src,
                                          const canvas_rectangle_int_t *rect) {
  return checked(mondrel_region32_union_rect(&dst->rgn, &src->rgn, rect->x, rect->y, rect->width, rect->height));
}

void _canvas_region_translate(canvas_region_t *region, int dx, int dy) {
  mondrel_region32_translate(&region->rgn, dx, dy);
}

bool _canvas_region_not_empty(const canvas_region_t *region) { return mondrel_region32_not_empty(&region->rgn); }

int _canvas_region_num_boxes(const canvas_region_t *region) { return mondrel_region32_n_rects(&region->rgn); }

void _canvas_region_get_extents(const canvas_region_t *region, canvas_rectangle_int_t *extents) {
  // The cast is there because the parameter is const and mondrel's call is given a plain pointer.
  // The far corner is exclusive, so the size is the bare difference: x from -3 to 5 gives a width
  // of 8.
  const mondrel_box32_t *e = mondrel_region32_extents(const_cast<mondrel_region32_t *>(&region->rgn));
  *extents = {e->x1, e->y1, static_cast<uint32_t>(e->x2 - e->x1), static_cast<uint32_t>(e->y2 - e->y1)};
}

// Copies the boxes into a fresh array that the caller owns and hands to _canvas_region_boxes_fini.
// On failure neither output is written.
canvas_status_t _canvas_region_get_boxes(const canvas_region_t *region, int *num_boxes, canvas_box_int_t **boxes) {
  int count;
  const mondrel_box32_t *mboxes = mondrel_region32_rectangles(&region->rgn, &count);
  // An empty region needs no allocation; the null array may still go to _canvas_region_boxes_fini,
  // since free accepts null.
  if (count == 0) {
    *num_boxes = 0;
    *boxes = nullptr;
    return CANVAS_STATUS_SUCCESS;
  }
  if (count >= max_boxes) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto *out = static_cast<canvas_box_int_t *>(std::malloc(static_cast<size_t>(count) * sizeof(canvas_box_int_t)));
  if (out == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  for (int i = 0; i < count; i++) out[i] = {{mboxes[i].x1, mboxes[i].y1}, {mboxes[i].x2, mboxes[i].y2}};
  *num_boxes = count;
  *boxes = out;
  return CANVAS_STATUS_SUCCESS;
}

void _canvas_region_boxes_fini(canvas_region_t *, canvas_box_int_t *boxes) { std::free(boxes); }

mondrel_region_overlap_t _canvas_region_contains_rectangle(const canvas_region_t *region,
                                                           const canvas_rectangle_int_t *rect) {
  // The sums are unsigned, and the cast back brings a negative corner out right: x = -10 and width
  // = 4 add up to 4294967290, which becomes -6.
  mondrel_box32_t box = {rect->x, rect->y, static_cast<int32_t>(rect->x + rect->width),
                         static_cast<int32_t>(rect->y + rect->height)};
  return static_cast<mondrel_region_overlap_t>(mondrel_region32_contains_rectangle(&region->rgn, &box));
}
