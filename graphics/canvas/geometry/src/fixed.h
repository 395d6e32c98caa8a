// 24.8 fixed point and the small integer geometry built on it: points, lines, boxes, slopes and integer
// rectangles. Every conversion of a double to fixed goes through _canvas_fixed_from_double.
#pragma once

#include <cstdint>
#include <cstring>

typedef int32_t canvas_fixed_t;  // signed 24.8
typedef int32_t canvas_fixed_16_16_t;  // signed 16.16

constexpr int CANVAS_FIXED_FRAC_BITS = 8;
constexpr canvas_fixed_t CANVAS_FIXED_ONE = 1 << CANVAS_FIXED_FRAC_BITS;
constexpr canvas_fixed_t CANVAS_FIXED_MAX = INT32_MAX;
constexpr canvas_fixed_t CANVAS_FIXED_MIN = INT32_MIN;

struct canvas_point_t {
  canvas_fixed_t x;
  canvas_fixed_t y;
};

struct canvas_line_t {
  canvas_point_t p1;
  canvas_point_t p2;
};

struct canvas_box_t {
  canvas_point_t p1;  // top left
  canvas_point_t p2;  // bottom right
};

struct canvas_slope_t {
  canvas_fixed_t dx;
  canvas_fixed_t dy;
};

struct canvas_rectangle_int_t {
  int32_t x, y;
  uint32_t width, height;
};

namespace canvas_fixed_detail {

// d * 2^bits rounded to nearest, ties to even, by the magic-number addition; the caller keeps d in range.
inline int32_t magic_round(double d, double magic) {
  double sum = d + magic;
  uint64_t bits;
  std::memcpy(&bits, &sum, sizeof bits);
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

}  // namespace canvas_fixed_detail

// Rounds d * 256 to nearest (ties to even), saturating beyond the 24.8 range; NaN gives 0. Saturating keeps a
// huge rectangle covering the image instead of wrapping to the far side.
inline canvas_fixed_t _canvas_fixed_from_double(double d) {
  if (!(d == d)) return 0;
  if (d >= 8388607.998046875) return CANVAS_FIXED_MAX;
  if (d <= -8388608.0) return CANVAS_FIXED_MIN;
  return canvas_fixed_detail::magic_round(d, 26388279066624.0);  // 1.5 * 2^44
}

// d * 65536 rounded like _canvas_fixed_from_double, saturating beyond the 16.16 range.
inline canvas_fixed_16_16_t _canvas_fixed_16_16_from_double(double d) {
  if (!(d == d)) return 0;
  if (d >= 32767.9999923706) return INT32_MAX;
  if (d <= -32768.0) return INT32_MIN;
  return canvas_fixed_detail::magic_round(d, 103079215104.0);  // 1.5 * 2^36
}

inline canvas_fixed_t _canvas_fixed_from_int(int i) {
  return static_cast<canvas_fixed_t>(static_cast<uint32_t>(i) << 8);
}
inline double _canvas_fixed_to_double(canvas_fixed_t f) { return f * 0.00390625; }
inline int _canvas_fixed_integer_part(canvas_fixed_t f) { return f >> CANVAS_FIXED_FRAC_BITS; }
inline int _canvas_fixed_integer_floor(canvas_fixed_t f) { return f >> CANVAS_FIXED_FRAC_BITS; }
inline int _canvas_fixed_integer_ceil(canvas_fixed_t f) {
  // Correct for every f but the most negative, whose ceiling is the floor.
  return f == CANVAS_FIXED_MIN ? (f >> CANVAS_FIXED_FRAC_BITS) : ((f - 1) >> CANVAS_FIXED_FRAC_BITS) + 1;
}
inline bool _canvas_fixed_is_integer(canvas_fixed_t f) { return (f & (CANVAS_FIXED_ONE - 1)) == 0; }
inline canvas_fixed_t _canvas_fixed_mul(canvas_fixed_t a, canvas_fixed_t b) {
  return static_cast<canvas_fixed_t>((int64_t{a} * b) >> CANVAS_FIXED_FRAC_BITS);
}

inline bool operator==(const canvas_point_t &a, const canvas_point_t &b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const canvas_point_t &a, const canvas_point_t &b) { return !(a == b); }

void _canvas_box_from_doubles(canvas_box_t *box, double *x1, double *y1, double *x2, double *y2);
void _canvas_box_to_doubles(const canvas_box_t *box, double *x1, double *y1, double *x2, double *y2);
void _canvas_box_from_rectangle(canvas_box_t *box, const canvas_rectangle_int_t *rectangle);
void _canvas_box_round_to_rectangle(const canvas_box_t *box, canvas_rectangle_int_t *rectangle);
bool _canvas_rectangle_intersect(canvas_rectangle_int_t *dst, const canvas_rectangle_int_t *src);
bool _canvas_box_contains_point(const canvas_box_t *box, const canvas_point_t *point);
bool _canvas_box_intersects_line_segment(const canvas_box_t *box, const canvas_line_t *line);

void _canvas_slope_init(canvas_slope_t *slope, const canvas_point_t *a, const canvas_point_t *b);
int _canvas_slope_compare(const canvas_slope_t *a, const canvas_slope_t *b);
