// Fixed-point arithmetic (16.16 and 26.6) and the small geometric predicates the loaders and hinters share.
// Products go through 128-bit intermediates so that no argument the interface accepts can overflow.
#include "gy_base.h"

namespace {

using wide = __int128;

}  // namespace

extern "C" {

// Halves round away from zero, because negative values are rounded by magnitude: 0x18000 (1.5)
// gives 0x20000 and -0x18000 gives -0x20000.
GY_Fixed GY_RoundFix(GY_Fixed a) {
  int64_t v = a;
  return static_cast<GY_Fixed>(v >= 0 ? (v + 0x8000) & ~int64_t(0xFFFF) : -((-v + 0x8000) & ~int64_t(0xFFFF)));
}

// Rounds towards positive infinity: -0x18000 (-1.5) gives -0x10000.
GY_Fixed GY_CeilFix(GY_Fixed a) { return static_cast<GY_Fixed>((int64_t(a) + 0xFFFF) & ~int64_t(0xFFFF)); }

// Clearing the low bits of a two's complement value rounds towards negative infinity: -0x18000
// (-1.5) gives -0x20000.
GY_Fixed GY_FloorFix(GY_Fixed a) { return static_cast<GY_Fixed>(int64_t(a) & ~int64_t(0xFFFF)); }

long GY_MulFix(long a, long b) { return gy_mul_fix(a, b); }

long GY_DivFix(long a, long b) { return gy_div_fix(a, b); }

long GY_MulDiv(long a, long b, long c) { return gy_mul_div(a, b, c); }

void GY_Vector_Transform(GY_Vector *vector, const GY_Matrix *matrix) {
  if (!vector || !matrix) return;
  // Both inputs are copied first, because y's formula needs the old x.
  long x = vector->x, y = vector->y;
  vector->x = static_cast<GY_Pos>(GY_MulFix(x, matrix->xx) + GY_MulFix(y, matrix->xy));
  vector->y = static_cast<GY_Pos>(GY_MulFix(x, matrix->yx) + GY_MulFix(y, matrix->yy));
}

// Matrix entries count in units of 1/scale, so a scale of 0x10000 means plain 16.16. A scale of 0
// would divide by zero and leaves the vector unchanged.
void GY_Vector_Transform_Scaled(GY_Vector *vector, const GY_Matrix *matrix, long scale) {
  if (!vector || !matrix || scale == 0) return;
  long x = vector->x, y = vector->y;
  vector->x = static_cast<GY_Pos>(GY_MulDiv(x, matrix->xx, scale) + GY_MulDiv(y, matrix->xy, scale));
  vector->y = static_cast<GY_Pos>(GY_MulDiv(x, matrix->yx, scale) + GY_MulDiv(y, matrix->yy, scale));
}

void GY_Matrix_Multiply(const GY_Matrix *a, GY_Matrix *b) { GY_Matrix_Multiply_Scaled(a, b, 0x10000); }

// Computes a times b into b, so the result applies the old b first and then a. The products are
// gathered in r because each entry of b is used twice.
void GY_Matrix_Multiply_Scaled(const GY_Matrix *a, GY_Matrix *b, long scale) {
  if (!a || !b || scale == 0) return;
  GY_Matrix r;
  r.xx = static_cast<GY_Fixed>(GY_MulDiv(a->xx, b->xx, scale) + GY_MulDiv(a->xy, b->yx, scale));
  r.xy = static_cast<GY_Fixed>(GY_MulDiv(a->xx, b->xy, scale) + GY_MulDiv(a->xy, b->yy, scale));
  r.yx = static_cast<GY_Fixed>(GY_MulDiv(a->yx, b->xx, scale) + GY_MulDiv(a->yy, b->yx, scale));
  r.yy = static_cast<GY_Fixed>(GY_MulDiv(a->yx, b->xy, scale) + GY_MulDiv(a->yy, b->yy, scale));
  *b = r;
}

GY_Error GY_Matrix_Invert(GY_Matrix *matrix) {
  if (!matrix) return GY_Err_Invalid_Argument;
  // The determinant is itself 16.16, so one that rounds to 0 counts as singular, and the matrix is
  // left unchanged. For a scaling by 2.0 on both axes it is 4.0, and xx becomes 2.0 / 4.0 =
  // 0x8000.
  long det = GY_MulFix(matrix->xx, matrix->yy) - GY_MulFix(matrix->xy, matrix->yx);
  if (det == 0) return GY_Err_Invalid_Argument;
  GY_Matrix m = *matrix;
  matrix->xx = static_cast<GY_Fixed>(GY_DivFix(m.yy, det));
  matrix->xy = static_cast<GY_Fixed>(-GY_DivFix(m.xy, det));
  matrix->yx = static_cast<GY_Fixed>(-GY_DivFix(m.yx, det));
  matrix->yy = static_cast<GY_Fixed>(GY_DivFix(m.xx, det));
  return GY_Err_Ok;
}

// The sign of the cross product: in (1, 0) and out (0, 1) give 1, a counter-clockwise turn with y
// up. Collinear or zero vectors give 0.
int gy_corner_orientation(GY_Pos in_x, GY_Pos in_y, GY_Pos out_x, GY_Pos out_y) {
  wide cross = wide(in_x) * out_y - wide(in_y) * out_x;
  return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

int gy_corner_is_flat(GY_Pos in_x, GY_Pos in_y, GY_Pos out_x, GY_Pos out_y) {
  auto abs64 = [](int64_t v) { return v < 0 ? -v : v; };
  int64_t ax = in_x + int64_t(out_x), ay = in_y + int64_t(out_y);
  int64_t d_in = abs64(in_x) + abs64(in_y);
  int64_t d_out = abs64(out_x) + abs64(out_y);
  int64_t d_hypot = abs64(ax) + abs64(ay);
  return (d_in + d_out - d_hypot) < (d_hypot >> 4);
}

uint32_t gy_highpow2(uint32_t value) {
  // __builtin_clz is undefined for 0. For 100 it returns 25, and the result is 1 << 6 = 64.
  if (value == 0) return 0;
  return 1u << (31 - __builtin_clz(value));
}

// A hostile glyph's metrics span all 32 bits: the sums are taken in 64 and the fields keep them modulo 2^32,
// as the drivers' own metrics wrap.
void gy_synthesize_vertical_metrics(GY_Glyph_Metrics *metrics, GY_Pos advance) {
  int64_t h = metrics->height;
  if (metrics->horiBearingY < 0) {
    if (metrics->horiBearingY > h) h = metrics->horiBearingY;
  } else if (metrics->horiBearingY > 0) {
    h -= metrics->horiBearingY;
  }
  // An advance of 0 asks for a derived one, 1.2 times h. Height 1000 with horiBearingY 800 leaves
  // h = 200, so the advance is 240 and vertBearingY is (240 - 200) / 2 = 20.
  if (advance == 0) advance = static_cast<GY_Pos>(h * 12 / 10);
  metrics->vertBearingX = static_cast<GY_Pos>(int64_t(metrics->horiBearingX) - metrics->horiAdvance / 2);
  metrics->vertBearingY = static_cast<GY_Pos>((advance - h) / 2);
  metrics->vertAdvance = advance;
}

}  // extern "C"
