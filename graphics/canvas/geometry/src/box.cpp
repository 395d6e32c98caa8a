// Boxes, integer rectangles and slopes; comparisons are exact 64-bit integer arithmetic.
#include <algorithm>

#include "fixed.h"

void _canvas_box_from_doubles(canvas_box_t *box, double *x1, double *y1, double *x2, double *y2) {
  box->p1.x = _canvas_fixed_from_double(*x1);
  box->p1.y = _canvas_fixed_from_double(*y1);
  box->p2.x = _canvas_fixed_from_double(*x2);
  box->p2.y = _canvas_fixed_from_double(*y2);
}

void _canvas_box_to_doubles(const canvas_box_t *box, double *x1, double *y1, double *x2, double *y2) {
  *x1 = _canvas_fixed_to_double(box->p1.x);
  *y1 = _canvas_fixed_to_double(box->p1.y);
  *x2 = _canvas_fixed_to_double(box->p2.x);
  *y2 = _canvas_fixed_to_double(box->p2.y);
}

void _canvas_box_from_rectangle(canvas_box_t *box, const canvas_rectangle_int_t *rect) {
  box->p1.x = _canvas_fixed_from_int(rect->x);
  box->p1.y = _canvas_fixed_from_int(rect->y);
  box->p2.x = _canvas_fixed_from_int(rect->x + static_cast<int32_t>(rect->width));
  box->p2.y = _canvas_fixed_from_int(rect->y + static_cast<int32_t>(rect->height));
}

void _canvas_box_round_to_rectangle(const canvas_box_t *box, canvas_rectangle_int_t *rectangle) {
  rectangle->x = _canvas_fixed_integer_floor(box->p1.x);
  rectangle->y = _canvas_fixed_integer_floor(box->p1.y);
  rectangle->width = static_cast<uint32_t>(_canvas_fixed_integer_ceil(box->p2.x) - rectangle->x);
  rectangle->height = static_cast<uint32_t>(_canvas_fixed_integer_ceil(box->p2.y) - rectangle->y);
}

bool _canvas_rectangle_intersect(canvas_rectangle_int_t *dst, const canvas_rectangle_int_t *src) {
  // Right and bottom edges in 64 bits: a rectangle at the edge of the int32 range must not wrap.
  int64_t x1 = std::max(dst->x, src->x);
  int64_t y1 = std::max(dst->y, src->y);
  int64_t x2 = std::min(int64_t{dst->x} + dst->width, int64_t{src->x} + src->width);
  int64_t y2 = std::min(int64_t{dst->y} + dst->height, int64_t{src->y} + src->height);
  if (x1 >= x2 || y1 >= y2) {
    *dst = {0, 0, 0, 0};
    return false;
  }
  *dst = {static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<uint32_t>(x2 - x1),
          static_cast<uint32_t>(y2 - y1)};
  return true;
}

bool _canvas_box_contains_point(const canvas_box_t *box, const canvas_point_t *point) {
  return box->p1.x <= point->x && point->x <= box->p2.x && box->p1.y <= point->y && point->y <= box->p2.y;
}

bool _canvas_box_intersects_line_segment(const canvas_box_t *box, const canvas_line_t *line) {
  // Both ends inclusive, like _canvas_box_contains_point: a segment that grazes a corner intersects.
  if (_canvas_box_contains_point(box, &line->p1) || _canvas_box_contains_point(box, &line->p2)) return true;
  if (std::max(line->p1.x, line->p2.x) < box->p1.x || std::min(line->p1.x, line->p2.x) > box->p2.x ||
      std::max(line->p1.y, line->p2.y) < box->p1.y || std::min(line->p1.y, line->p2.y) > box->p2.y)
    return false;

  // The ranges overlap, so the segment misses the box only when all four corners lie strictly on one side
  // of its line. The cross products need 66 bits.
  const int64_t dx = int64_t{line->p2.x} - line->p1.x;
  const int64_t dy = int64_t{line->p2.y} - line->p1.y;
  auto side = [&](canvas_fixed_t x, canvas_fixed_t y) {
    __int128 cross = static_cast<__int128>(dx) * (int64_t{y} - line->p1.y) -
                     static_cast<__int128>(dy) * (int64_t{x} - line->p1.x);
    return (cross > 0) - (cross < 0);
  };
  const int s[4] = {side(box->p1.x, box->p1.y), side(box->p2.x, box->p1.y), side(box->p1.x, box->p2.y),
                    side(box->p2.x, box->p2.y)};
  bool all_positive = s[0] > 0 && s[1] > 0 && s[2] > 0 && s[3] > 0;
  bool all_negative = s[0] < 0 && s[1] < 0 && s[2] < 0 && s[3] < 0;
  return !all_positive && !all_negative;
}

void _canvas_slope_init(canvas_slope_t *slope, const canvas_point_t *a, const canvas_point_t *b) {
  // Differences wrap rather than overflow: coordinates may span the whole int32 range after saturation.
  slope->dx = static_cast<canvas_fixed_t>(static_cast<uint32_t>(b->x) - static_cast<uint32_t>(a->x));
  slope->dy = static_cast<canvas_fixed_t>(static_cast<uint32_t>(b->y) - static_cast<uint32_t>(a->y));
}

int _canvas_slope_compare(const canvas_slope_t *a, const canvas_slope_t *b) {
  int64_t ady_bdx = int64_t{a->dy} * b->dx;
  int64_t bdy_adx = int64_t{b->dy} * a->dx;
  if (ady_bdx > bdy_adx) return 1;
  if (ady_bdx < bdy_adx) return -1;

  // Equal products: parallel, or a zero vector, which orders after every other direction.
  bool a_zero = a->dx == 0 && a->dy == 0;
  bool b_zero = b->dx == 0 && b->dy == 0;
  if (a_zero && b_zero) return 0;
  if (a_zero) return 1;
  if (b_zero) return -1;
  if ((a->dx > 0) == (b->dx > 0) && (a->dy > 0) == (b->dy > 0)) return 0;
  return (a->dx > 0 || (a->dx == 0 && a->dy > 0)) ? 1 : -1;
}
