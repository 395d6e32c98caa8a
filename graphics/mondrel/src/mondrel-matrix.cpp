// Fixed-point (16.16) and floating 3x3 transforms: construction, composition, points, inversion, bounds.
#include <cmath>

#include "mondrel-private.h"

namespace {

constexpr int64_t kInt32Min = INT32_MIN;
constexpr int64_t kInt32Max = INT32_MAX;
constexpr mondrel_fixed_t kEpsilon = 2;  // tolerance of the classification tests, in 1/65536
// 32767 * 65536 = 2147418112 still fits 32 bits, while 32768 * 65536 = 2^31 does not. Used on both
// sides of zero, the limit also refuses -32768, which would fit.
constexpr double kFixedLimit = 32767.0;

// Meant to run on the 64-bit value before it is narrowed; after the cast an overflow could no
// longer be seen.
bool fits32(int64_t v) { return v >= kInt32Min && v <= kInt32Max; }
// Each 16.16 product is shifted on its own, so every term rounds toward minus infinity.
int64_t product(mondrel_fixed_t a, mondrel_fixed_t b, int shift) { return (int64_t{a} * b) >> shift; }
// The difference is taken in 64 bits, since two 32-bit values of opposite sign can differ by more
// than 32 bits hold. The tolerance is inclusive: 65538 is near 65536, 65539 is not.
bool near(mondrel_fixed_t a, mondrel_fixed_t b) {
  int64_t d = int64_t{a} - b;
  return d >= -kEpsilon && d <= kEpsilon;
}
bool near_zero(mondrel_fixed_t a) { return near(a, 0); }
bool above_epsilon(mondrel_fixed_t a) { return a > kEpsilon || a < -kEpsilon; }

// The running bounds of a box's transformed corners: floors below, ceilings above. The box is rewritten
// after every corner, so a corner that fails to transform leaves the bounds of those before it.
struct corner_bounds {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  // Takes the corners in order from 0, and the first one replaces the initial zeros; otherwise
  // every box would be stretched to include the origin. Comparisons use the 32-bit members because
  // the box receives only values narrowed to 16 bits.
  void add(int corner, int32_t fx, int32_t fy, int32_t cx, int32_t cy, mondrel_box16_t *box) {
    if (corner == 0) {
      x1 = fx, y1 = fy, x2 = cx, y2 = cy;
    } else {
      if (fx < x1) x1 = fx;
      if (fy < y1) y1 = fy;
      if (cx > x2) x2 = cx;
      if (cy > y2) y2 = cy;
    }
    box->x1 = static_cast<int16_t>(x1);
    box->y1 = static_cast<int16_t>(y1);
    box->x2 = static_cast<int16_t>(x2);
    box->y2 = static_cast<int16_t>(y2);
  }
};

}  // namespace

extern "C" {

void mondrel_transform_init_identity(mondrel_transform *t) {
  *t = {};
  t->matrix[0][0] = t->matrix[1][1] = t->matrix[2][2] = mondrel_fixed_1;
}

void mondrel_transform_init_scale(mondrel_transform *t, mondrel_fixed_t sx, mondrel_fixed_t sy) {
  *t = {};
  t->matrix[0][0] = sx;
  t->matrix[1][1] = sy;
  t->matrix[2][2] = mondrel_fixed_1;
}

// c and s are taken as given, without a check that c*c + s*s is 1; other values scale as well as
// rotate. The point (1, 0) goes to (c, s).
void mondrel_transform_init_rotate(mondrel_transform *t, mondrel_fixed_t c, mondrel_fixed_t s) {
  *t = {};
  t->matrix[0][0] = c;
  t->matrix[0][1] = wrap_sub(0, s);
  t->matrix[1][0] = s;
  t->matrix[1][1] = c;
  t->matrix[2][2] = mondrel_fixed_1;
}

// The offsets sit in the third column and are multiplied by the vector's third component, so a
// vector with 0 there is not moved. The identity must come first, as it clears the whole matrix.
void mondrel_transform_init_translate(mondrel_transform *t, mondrel_fixed_t tx, mondrel_fixed_t ty) {
  mondrel_transform_init_identity(t);
  t->matrix[0][2] = tx;
  t->matrix[1][2] = ty;
}

// Applies the matrix without dividing by the third component. Rows are collected in r because each
// one reads the original vector. An overflow returns false with the vector untouched, but a zero
// third component returns false after the result has been stored.
mondrel_bool_t mondrel_transform_point_3d(const mondrel_transform *t, mondrel_hvector *vector) {
  int64_t r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = 0;
    for (int j = 0; j < 3; ++j) r[i] += product(t->matrix[i][j], vector->vector[j], 16);
    if (!fits32(r[i])) return false;
  }
  for (int i = 0; i < 3; ++i) vector->vector[i] = static_cast<mondrel_fixed_t>(r[i]);
  return r[2] != 0;
}

// Applies the matrix and divides by the third component, leaving it at 1.0. Shifting products by 2
// keeps 30 fraction bits, and d keeps 14, so the quotient has 16 again. With the identity and x =
// 3.0, r[0] is 3 * 2^30, d is 16384 and x is 196608, which is 3.0.
mondrel_bool_t mondrel_transform_point(const mondrel_transform *t, mondrel_hvector *vector) {
  int64_t r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = 0;
    for (int j = 0; j < 3; ++j) r[i] += product(t->matrix[i][j], vector->vector[j], 2);
  }
  // The shift floors, so a third component from 0 up to just under 1/16384 becomes 0 and is
  // refused, while a tiny negative one becomes -1.
  int64_t d = r[2] >> 16;
  if (d == 0) return false;
  int64_t x = r[0] / d;
  if (!fits32(x)) return false;
  // Stored before y is tested, so a false return caused by y leaves the new x beside the old y.
  vector->vector[0] = static_cast<mondrel_fixed_t>(x);
  int64_t y = r[1] / d;
  if (!fits32(y)) return false;
  vector->vector[1] = static_cast<mondrel_fixed_t>(y);
  vector->vector[2] = mondrel_fixed_1;
  return true;
}

// Computes l * r, so the result applies r first and then l. Building it in d lets dst be l or r,
// which compose() relies on, and leaves dst unchanged when an entry overflows.
mondrel_bool_t mondrel_transform_multiply(mondrel_transform *dst, const mondrel_transform *l,
                                          const mondrel_transform *r) {
  mondrel_transform d;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int64_t v = 0;
      for (int k = 0; k < 3; ++k) v += product(l->matrix[i][k], r->matrix[k][j], 16);
      // Only the finished sum has to fit; single terms may exceed 32 bits and cancel.
      if (!fits32(v)) return false;
      d.matrix[i][j] = static_cast<mondrel_fixed_t>(v);
    }
  *dst = d;
  return true;
}

mondrel_bool_t mondrel_transform_bounds(const mondrel_transform *t, mondrel_box16_t *box) {
  // The corners are copied out first because bounds.add rewrites the box after each one.
  const int32_t xs[4] = {box->x1, box->x2, box->x2, box->x1};
  const int32_t ys[4] = {box->y1, box->y1, box->y2, box->y2};
  corner_bounds bounds;
  for (int i = 0; i < 4; ++i) {
    mondrel_hvector v = {{fixed_from_int(xs[i]), fixed_from_int(ys[i]), mondrel_fixed_1}};
    if (!mondrel_transform_point(t, &v)) return false;
    int32_t fx = v.vector[0] >> 16, fy = v.vector[1] >> 16;
    // Adding 0xffff before the shift rounds up: 98304 (1.5) gives 2, while 65536 (1.0) stays 1.
    // The sum is 64-bit because a coordinate near INT32_MAX would overflow.
    int32_t cx = static_cast<int32_t>((int64_t{v.vector[0]} + 0xffff) >> 16);
    int32_t cy = static_cast<int32_t>((int64_t{v.vector[1]} + 0xffff) >> 16);
    bounds.add(i, fx, fy, cx, cy, box);
  }
  return true;
}

// Works in double and rounds at the end. It fails when the determinant is exactly 0 or an inverse
// entry lies outside +-32767. src is fully read into m before dst is written, so both may be the
// same transform.
mondrel_bool_t mondrel_transform_invert(mondrel_transform *dst, const mondrel_transform *src) {
  mondrel_f_transform m, r;
  mondrel_f_transform_from_mondrel_transform(&m, src);
  if (!mondrel_f_transform_invert(&r, &m)) return false;
  return mondrel_transform_from_mondrel_f_transform(dst, &r);
}

static bool off_diagonal_zero(const mondrel_transform *t) {
  const auto &m = t->matrix;
  return near_zero(m[0][1]) && near_zero(m[0][2]) && near_zero(m[1][0]) && near_zero(m[1][2]) && near_zero(m[2][0]) &&
         near_zero(m[2][1]);
}

// The diagonal is compared with its own first entry, not with 1.0. A matrix with 2.0 along the
// whole diagonal passes too, since the factor cancels in the division by the third component.
mondrel_bool_t mondrel_transform_is_identity(const mondrel_transform *t) {
  const auto &m = t->matrix;
  return near(m[1][1], m[0][0]) && near(m[2][2], m[0][0]) && above_epsilon(m[0][0]) && off_diagonal_zero(t);
}

// Negative factors pass, as does the identity; only diagonal entries within the tolerance of zero
// fail.
mondrel_bool_t mondrel_transform_is_scale(const mondrel_transform *t) {
  const auto &m = t->matrix;
  return above_epsilon(m[0][0]) && above_epsilon(m[1][1]) && above_epsilon(m[2][2]) && off_diagonal_zero(t);
}

// The low 16 bits of each offset are its fraction in two's complement, so -3.0 has fraction 0 and
// passes. The fraction must be 0 to 2: 5.0 plus 2/65536 passes, 5.0 minus 1/65536 has fraction
// 0xffff and does not.
mondrel_bool_t mondrel_transform_is_int_translate(const mondrel_transform *t) {
  const auto &m = t->matrix;
  return near(m[0][0], mondrel_fixed_1) && near(m[1][1], mondrel_fixed_1) && near(m[2][2], mondrel_fixed_1) &&
         near_zero(m[0][1]) && near_zero(m[1][0]) && near_zero(m[2][0]) && near_zero(m[2][1]) &&
         (static_cast<uint32_t>(m[0][2]) & 0xffff) <= static_cast<uint32_t>(kEpsilon) &&
         (static_cast<uint32_t>(m[1][2]) & 0xffff) <= static_cast<uint32_t>(kEpsilon);
}

// Inherits both rules of its helpers: a product that overflows counts as not inverse, and a
// product that is a multiple of the identity counts as inverse.
mondrel_bool_t mondrel_transform_is_inverse(const mondrel_transform *a, const mondrel_transform *b) {
  mondrel_transform p;
  if (!mondrel_transform_multiply(&p, a, b)) return false;
  return mondrel_transform_is_identity(&p);
}

// Puts e after the existing forward transform and inverse before the existing reverse one, so the
// pair keeps undoing each other. Either pointer may be null. forward is updated first, so it stays
// changed if the reverse product then overflows.
static mondrel_bool_t compose(mondrel_transform *forward, mondrel_transform *reverse, const mondrel_transform &e,
                              const mondrel_transform &inverse) {
  if (forward && !mondrel_transform_multiply(forward, &e, forward)) return false;
  if (reverse) return mondrel_transform_multiply(reverse, reverse, &inverse);
  return true;
}

mondrel_bool_t mondrel_transform_scale(mondrel_transform *forward, mondrel_transform *reverse, mondrel_fixed_t sx,
                                       mondrel_fixed_t sy) {
  // Tested ahead of the reciprocals below, which divide by both factors.
  if (sx == 0 || sy == 0) return false;
  constexpr int64_t kOne32 = int64_t{1} << 32;
  mondrel_transform e, inv;
  mondrel_transform_init_scale(&e, sx, sy);
  // Dividing 2^32 by a 16.16 value gives its reciprocal in 16.16: for 2.0, 4294967296 / 131072 =
  // 32768, which is 0.5.
  mondrel_transform_init_scale(&inv, static_cast<mondrel_fixed_t>(static_cast<uint32_t>(kOne32 / sx)),
                               static_cast<mondrel_fixed_t>(static_cast<uint32_t>(kOne32 / sy)));
  return compose(forward, reverse, e, inv);
}

mondrel_bool_t mondrel_transform_rotate(mondrel_transform *forward, mondrel_transform *reverse, mondrel_fixed_t c,
                                        mondrel_fixed_t s) {
  mondrel_transform e, inv;
  mondrel_transform_init_rotate(&e, c, s);
  // Negating s transposes the rotation, which is its inverse only when c*c + s*s is 1.
  mondrel_transform_init_rotate(&inv, c, wrap_sub(0, s));
  return compose(forward, reverse, e, inv);
}

mondrel_bool_t mondrel_transform_translate(mondrel_transform *forward, mondrel_transform *reverse, mondrel_fixed_t tx,
                                           mondrel_fixed_t ty) {
  mondrel_transform e, inv;
  mondrel_transform_init_translate(&e, tx, ty);
  mondrel_transform_init_translate(&inv, wrap_sub(0, tx), wrap_sub(0, ty));
  return compose(forward, reverse, e, inv);
}

// ---- floating transforms ----

void mondrel_f_transform_init_identity(mondrel_f_transform *t) {
  *t = {};
  t->m[0][0] = t->m[1][1] = t->m[2][2] = 1.0;
}

void mondrel_f_transform_init_scale(mondrel_f_transform *t, double sx, double sy) {
  *t = {};
  t->m[0][0] = sx;
  t->m[1][1] = sy;
  t->m[2][2] = 1.0;
}

void mondrel_f_transform_init_rotate(mondrel_f_transform *t, double c, double s) {
  *t = {};
  t->m[0][0] = c;
  t->m[0][1] = -s;
  t->m[1][0] = s;
  t->m[1][1] = c;
  t->m[2][2] = 1.0;
}

void mondrel_f_transform_init_translate(mondrel_f_transform *t, double tx, double ty) {
  mondrel_f_transform_init_identity(t);
  t->m[0][2] = tx;
  t->m[1][2] = ty;
}

// Writes to r while still reading v, so r must not be the vector's own array; both callers pass a
// local and copy back.
static void f_apply(const mondrel_f_transform *t, const mondrel_f_hvector *v, double r[3]) {
  for (int i = 0; i < 3; ++i) {
    double s = 0;
    s += t->m[i][0] * v->v[0];
    s += t->m[i][1] * v->v[1];
    s += t->m[i][2] * v->v[2];
    r[i] = s;
  }
}

mondrel_bool_t mondrel_f_transform_point(const mondrel_f_transform *t, mondrel_f_hvector *v) {
  double r[3];
  f_apply(t, v, r);
  // Only an exact zero is refused, with v unchanged; there is no tolerance as in the
  // classification tests.
  if (r[2] == 0) return false;
  v->v[0] = r[0] / r[2];
  v->v[1] = r[1] / r[2];
  v->v[2] = 1.0;
  return true;
}

void mondrel_f_transform_point_3d(const mondrel_f_transform *t, mondrel_f_hvector *v) {
  double r[3];
  f_apply(t, v, r);
  v->v[0] = r[0];
  v->v[1] = r[1];
  v->v[2] = r[2];
}

void mondrel_f_transform_multiply(mondrel_f_transform *dst, const mondrel_f_transform *l,
                                  const mondrel_f_transform *r) {
  // The local result allows dst to be l or r, as compose_f() needs.
  mondrel_f_transform d;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      s += l->m[i][0] * r->m[0][j];
      s += l->m[i][1] * r->m[1][j];
      s += l->m[i][2] * r->m[2][j];
      d.m[i][j] = s;
    }
  *dst = d;
}

// 2x2 determinant of src without row `row` and column `col`.
static double minor2(const mondrel_f_transform *src, int row, int col) {
  // Picks the two remaining indices in ascending order: leaving out 0 gives 1 and 2, leaving out 1
  // gives 0 and 2, leaving out 2 gives 0 and 1. The cofactor signs depend on this order.
  int r0 = row == 0 ? 1 : 0, r1 = row == 2 ? 1 : 2;
  int c0 = col == 0 ? 1 : 0, c1 = col == 2 ? 1 : 2;
  return src->m[r0][c0] * src->m[r1][c1] - src->m[r1][c0] * src->m[r0][c1];
}

// Expands the determinant down the first column, then divides the transposed cofactors by it. For
// a scale of 2 and 4 the determinant is 8 and the first entry becomes 4 / 8 = 0.5. dst is written
// while src is still read, so the two must be different objects.
mondrel_bool_t mondrel_f_transform_invert(mondrel_f_transform *dst, const mondrel_f_transform *src) {
  double det = 0;
  det += src->m[0][0] * minor2(src, 0, 0);
  det -= src->m[1][0] * minor2(src, 1, 0);
  det += src->m[2][0] * minor2(src, 2, 0);
  if (det == 0) return false;
  double inv_det = 1 / det;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j) {
      double sign = ((k + j) & 1) ? -1.0 : 1.0;
      // Row and column are swapped in the minor; this is the transposition that turns cofactors
      // into an inverse.
      dst->m[k][j] = inv_det * sign * minor2(src, j, k);
    }
  return true;
}

mondrel_bool_t mondrel_f_transform_bounds(const mondrel_f_transform *t, mondrel_box16_t *box) {
  const double xs[4] = {double(box->x1), double(box->x2), double(box->x2), double(box->x1)};
  const double ys[4] = {double(box->y1), double(box->y1), double(box->y2), double(box->y2)};
  corner_bounds bounds;
  // Outside the int range a coordinate saturates instead of converting undefined.
  auto to_int = [](double d) {
    // The negated comparison also catches NaN, which ends up as INT32_MIN.
    if (!(d > INT32_MIN)) return int{INT32_MIN};
    if (!(d < INT32_MAX)) return int{INT32_MAX};
    return static_cast<int>(d);
  };
  for (int i = 0; i < 4; ++i) {
    mondrel_f_hvector v = {{xs[i], ys[i], 1.0}};
    if (!mondrel_f_transform_point(t, &v)) return false;
    // Rounding outward happens before the conversion, whose truncation would otherwise turn -0.5
    // into 0 instead of the floor -1.
    int fx = to_int(std::floor(v.v[0])), fy = to_int(std::floor(v.v[1]));
    int cx = to_int(std::ceil(v.v[0])), cy = to_int(std::ceil(v.v[1]));
    bounds.add(i, fx, fy, cx, cy, box);
  }
  return true;
}

// compose() for floating transforms, whose products cannot fail.
static mondrel_bool_t compose_f(mondrel_f_transform *forward, mondrel_f_transform *reverse,
                                const mondrel_f_transform &e, const mondrel_f_transform &inverse) {
  if (forward) mondrel_f_transform_multiply(forward, &e, forward);
  if (reverse) mondrel_f_transform_multiply(reverse, reverse, &inverse);
  return true;
}

mondrel_bool_t mondrel_f_transform_scale(mondrel_f_transform *forward, mondrel_f_transform *reverse, double sx,
                                         double sy) {
  // Also refuses -0.0, which compares equal to 0.0.
  if (sx == 0.0 || sy == 0.0) return false;
  mondrel_f_transform e, inv;
  mondrel_f_transform_init_scale(&e, sx, sy);
  mondrel_f_transform_init_scale(&inv, 1 / sx, 1 / sy);
  return compose_f(forward, reverse, e, inv);
}

mondrel_bool_t mondrel_f_transform_rotate(mondrel_f_transform *forward, mondrel_f_transform *reverse, double c,
                                          double s) {
  mondrel_f_transform e, inv;
  mondrel_f_transform_init_rotate(&e, c, s);
  mondrel_f_transform_init_rotate(&inv, c, -s);
  return compose_f(forward, reverse, e, inv);
}

mondrel_bool_t mondrel_f_transform_translate(mondrel_f_transform *forward, mondrel_f_transform *reverse, double tx,
                                             double ty) {
  mondrel_f_transform e, inv;
  mondrel_f_transform_init_translate(&e, tx, ty);
  mondrel_f_transform_init_translate(&inv, -tx, -ty);
  return compose_f(forward, reverse, e, inv);
}

// Exact for every entry: a double holds any 32-bit integer, and 1/65536 is a power of two.
void mondrel_f_transform_from_mondrel_transform(mondrel_f_transform *dst, const mondrel_transform *src) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) dst->m[i][j] = src->matrix[i][j] * (1.0 / 65536.0);
}

// Entries are stored as they pass the range test, so a false return can leave dst with its earlier
// entries already replaced.
mondrel_bool_t mondrel_transform_from_mondrel_f_transform(mondrel_transform *dst, const mondrel_f_transform *src) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = src->m[i][j];
      // The negated tests also refuse NaN, which no fixed-point value can hold.
      if (!(v >= -kFixedLimit) || !(v <= kFixedLimit)) return false;
      // Rounds to the nearest 1/65536 with halves going up: 2.5 units become 3 and -2.5 units
      // become -2. A plain cast would truncate toward zero.
      dst->matrix[i][j] = static_cast<mondrel_fixed_t>(std::floor(v * 65536 + 0.5));
    }
  return true;
}

}  // extern "C"

// Pins the layouts to nine and three packed 4-byte values here, and to the same counts of 8-byte
// values below, so added members or padding stop the build.
static_assert(sizeof(mondrel_transform) == 36 && sizeof(mondrel_hvector) == 12);
static_assert(sizeof(mondrel_f_transform) == 72 && sizeof(mondrel_f_hvector) == 24);
