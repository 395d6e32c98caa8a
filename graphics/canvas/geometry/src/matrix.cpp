// Matrices map x' = xx x + xy y + x0, y' = yx x + yy y + y0.
#include "matrix.h"

#include <algorithm>
#include <cmath>

// Builds, combines, inverts and classifies affine matrices of six doubles, and carries points,
// distances and boxes through them. Translating, scaling and rotating each build a temporary
// matrix and multiply it in ahead of the existing one, so the new step acts on a point first.
// Transforming a point is transforming a distance and then adding the translation. Inversion, the
// invertibility test and the scale factors all rest on the same determinant and reject NaN alike.
// The tests for whole translations go through fixed point, and the conversion to a mondrel
// transform uses the inverse to correct its own rounding.
extern "C" void canvas_matrix_init(canvas_matrix_t *matrix, double xx, double yx, double xy, double yy, double x0,
                                   double y0) {
  *matrix = {xx, yx, xy, yy, x0, y0};
}

extern "C" void canvas_matrix_init_identity(canvas_matrix_t *matrix) { canvas_matrix_init(matrix, 1, 0, 0, 1, 0, 0); }

extern "C" void canvas_matrix_init_translate(canvas_matrix_t *matrix, double tx, double ty) {
  canvas_matrix_init(matrix, 1, 0, 0, 1, tx, ty);
}

extern "C" void canvas_matrix_init_scale(canvas_matrix_t *matrix, double sx, double sy) {
  canvas_matrix_init(matrix, sx, 0, 0, sy, 0, 0);
}

// With s = 1 and c = 0, a quarter turn, (1, 0) goes to (0, 1): positive angles turn the x axis
// towards the y axis.
extern "C" void canvas_matrix_init_rotate(canvas_matrix_t *matrix, double radians) {
  double s = std::sin(radians), c = std::cos(radians);
  canvas_matrix_init(matrix, c, s, -s, c, 0, 0);
}

// The product applies a first and b second: a's translation is carried through b's linear part
// before b's own is added. The order matters, as the two do not commute in general.
extern "C" void canvas_matrix_multiply(canvas_matrix_t *result, const canvas_matrix_t *a, const canvas_matrix_t *b) {
  // Built in a local because result may be the same matrix as a or b; the wrappers below pass
  // their matrix as both result and b, and storing xx early would spoil the later products.
  canvas_matrix_t r;
  r.xx = a->xx * b->xx + a->yx * b->xy;
  r.yx = a->xx * b->yx + a->yx * b->yy;
  r.xy = a->xy * b->xx + a->yy * b->xy;
  r.yy = a->xy * b->yx + a->yy * b->yy;
  r.x0 = a->x0 * b->xx + a->y0 * b->xy + b->x0;
  r.y0 = a->x0 * b->yx + a->y0 * b->yy + b->y0;
  *result = r;
}

// The offset is measured in the matrix's source space. On a scale by 2, translating by (3, 0)
// gives x0 = 3 * 2 + 0 = 6, not 3.
extern "C" void canvas_matrix_translate(canvas_matrix_t *matrix, double tx, double ty) {
  canvas_matrix_t tmp;
  canvas_matrix_init_translate(&tmp, tx, ty);
  canvas_matrix_multiply(matrix, &tmp, matrix);
}

extern "C" void canvas_matrix_scale(canvas_matrix_t *matrix, double sx, double sy) {
  canvas_matrix_t tmp;
  canvas_matrix_init_scale(&tmp, sx, sy);
  canvas_matrix_multiply(matrix, &tmp, matrix);
}

extern "C" void canvas_matrix_rotate(canvas_matrix_t *matrix, double radians) {
  canvas_matrix_t tmp;
  canvas_matrix_init_rotate(&tmp, radians);
  canvas_matrix_multiply(matrix, &tmp, matrix);
}

// Leaves x0 and y0 out, since a distance has no position. Both results are computed before either
// is stored, because new_y still needs the old dx.
extern "C" void canvas_matrix_transform_distance(const canvas_matrix_t *matrix, double *dx, double *dy) {
  double new_x = matrix->xx * *dx + matrix->xy * *dy;
  double new_y = matrix->yx * *dx + matrix->yy * *dy;
  *dx = new_x;
  *dy = new_y;
}

extern "C" void canvas_matrix_transform_point(const canvas_matrix_t *matrix, double *x, double *y) {
  canvas_matrix_transform_distance(matrix, x, y);
  *x += matrix->x0;
  *y += matrix->y0;
}

// Inverts in place. The matrix may be partly changed when the diagonal branch fails, so a caller
// that still needs the original passes a copy.
extern "C" canvas_status_t canvas_matrix_invert(canvas_matrix_t *matrix) {
  if (matrix->xy == 0. && matrix->yx == 0.) {
    // Scale and translation only: exact where possible, and the translation changes stay on failure.
    matrix->x0 = -matrix->x0;
    matrix->y0 = -matrix->y0;
    if (matrix->xx != 1.) {
      if (matrix->xx == 0.) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
      // The translation was negated above and is now scaled by the inverse: xx = 2, x0 = 6 becomes
      // xx = 0.5, x0 = -3, which takes 6 back to 0.
      matrix->xx = 1. / matrix->xx;
      matrix->x0 *= matrix->xx;
    }
    if (matrix->yy != 1.) {
      if (matrix->yy == 0.) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
      matrix->yy = 1. / matrix->yy;
      matrix->y0 *= matrix->yy;
    }
    return CANVAS_STATUS_SUCCESS;
  }

  double det = _canvas_matrix_compute_determinant(matrix);
  // NaN compares false with everything, so the negated test catches a NaN determinant; zero passes
  // that test and needs its own.
  if (!(det * det >= 0.) || det == 0.) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  double f = 1. / det;
  const canvas_matrix_t m = *matrix;
  // The linear part is the adjugate over the determinant, and the translation is the old one sent
  // through that inverse and negated. For xx = 0, yx = 1, xy = -1, yy = 0, x0 = 5, y0 = 0, det is
  // 1 and the new y0 is 1 * 5 - 0 = 5, so (5, 0) returns to the origin.
  canvas_matrix_init(matrix, m.yy * f, -m.yx * f, -m.xy * f, m.xx * f, (m.xy * m.y0 - m.yy * m.x0) * f,
                     (m.yx * m.x0 - m.xx * m.y0) * f);
  return CANVAS_STATUS_SUCCESS;
}

void _canvas_matrix_get_affine(const canvas_matrix_t *matrix, double *xx, double *yx, double *xy, double *yy,
                               double *x0, double *y0) {
  *xx = matrix->xx;
  *yx = matrix->yx;
  *xy = matrix->xy;
  *yy = matrix->yy;
  if (x0 != nullptr) *x0 = matrix->x0;
  if (y0 != nullptr) *y0 = matrix->y0;
}

double _canvas_matrix_compute_determinant(const canvas_matrix_t *matrix) {
  return matrix->xx * matrix->yy - matrix->yx * matrix->xy;
}

bool _canvas_matrix_is_invertible(const canvas_matrix_t *matrix) {
  double det = _canvas_matrix_compute_determinant(matrix);
  return det * det >= 0. && det != 0.;
}

bool _canvas_matrix_is_identity(const canvas_matrix_t *matrix) {
  return matrix->xx == 1. && matrix->yx == 0. && matrix->xy == 0. && matrix->yy == 1. && matrix->x0 == 0. &&
         matrix->y0 == 0.;
}

bool _canvas_matrix_is_translation(const canvas_matrix_t *matrix) {
  return matrix->xx == 1. && matrix->yx == 0. && matrix->xy == 0. && matrix->yy == 1.;
}

bool _canvas_matrix_is_integer_translation(const canvas_matrix_t *matrix, int *itx, int *ity) {
  if (!_canvas_matrix_is_translation(matrix)) return false;
  canvas_fixed_t x0 = _canvas_fixed_from_double(matrix->x0);
  canvas_fixed_t y0 = _canvas_fixed_from_double(matrix->y0);
  // The test is made after conversion, so a fraction too small for the fixed format, as in 2.001,
  // counts as whole.
  if (!_canvas_fixed_is_integer(x0) || !_canvas_fixed_is_integer(y0)) return false;
  if (itx != nullptr) *itx = _canvas_fixed_integer_part(x0);
  if (ity != nullptr) *ity = _canvas_fixed_integer_part(y0);
  return true;
}

// True when the pixel grid lands on itself: unit scales or quarter turns, mirrored or not, with a
// whole translation once in fixed point.
bool _canvas_matrix_is_pixel_exact(const canvas_matrix_t *matrix) {
  auto unit = [](double v) { return v == 1. || v == -1.; };
  bool axis_aligned = matrix->xy == 0. && matrix->yx == 0. && unit(matrix->xx) && unit(matrix->yy);
  bool quarter_turn = matrix->xx == 0. && matrix->yy == 0. && unit(matrix->xy) && unit(matrix->yx);
  if (!axis_aligned && !quarter_turn) return false;
  return _canvas_fixed_is_integer(_canvas_fixed_from_double(matrix->x0)) &&
         _canvas_fixed_is_integer(_canvas_fixed_from_double(matrix->y0));
}

// The image of a circle is an ellipse whose longer half-axis is the radius times the largest
// singular value. i and j are the squared lengths of the transformed axes and h their dot product;
// f + hypot(g, h) is the larger eigenvalue. For a scale of 3 by 4: i = 9, j = 16, f = 12.5, g =
// -3.5, h = 0, and sqrt(16) = 4.
double _canvas_matrix_transformed_circle_major_axis(const canvas_matrix_t *matrix, double radius) {
  double a = matrix->xx, b = matrix->yx, c = matrix->xy, d = matrix->yy;
  double i = a * a + b * b;
  double j = c * c + d * d;
  double f = 0.5 * (i + j);
  double g = 0.5 * (i - j);
  double h = a * c + b * d;
  return radius * std::sqrt(f + std::hypot(g, h));
}

canvas_status_t _canvas_matrix_compute_basis_scale_factors(const canvas_matrix_t *matrix, double *basis_scale,
                                                           double *normal_scale, bool x_basis) {
  double det = _canvas_matrix_compute_determinant(matrix);
  if (!(det * det >= 0.)) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  // A singular matrix is no error here: both factors are zero and the call succeeds.
  if (det == 0.) {
    *basis_scale = *normal_scale = 0.;
    return CANVAS_STATUS_SUCCESS;
  }
  double x = x_basis ? 1 : 0;
  double y = x_basis ? 0 : 1;
  canvas_matrix_transform_distance(matrix, &x, &y);
  double major = std::hypot(x, y);
  // The determinant is the area of the transformed unit square, so dividing by the length of one
  // side gives the extent across it. A scale of 3 by 4 with x_basis gives 3 along the basis and 12
  // / 3 = 4 across.
  double minor = major != 0. ? std::fabs(det) / major : 0.;
  *basis_scale = x_basis ? major : minor;
  *normal_scale = x_basis ? minor : major;
  return CANVAS_STATUS_SUCCESS;
}

void _canvas_matrix_transform_bounding_box(const canvas_matrix_t *matrix, double *x1, double *y1, double *x2,
                                           double *y2, bool *is_tight) {
  // Corners 0 and 1 share y1, corners 0 and 2 share x1. All four are needed, as under rotation or
  // skew any of them may become an extreme.
  double qx[4] = {*x1, *x2, *x1, *x2};
  double qy[4] = {*y1, *y1, *y2, *y2};
  for (int i = 0; i < 4; i++) canvas_matrix_transform_point(matrix, &qx[i], &qy[i]);

  double min_x = qx[0], max_x = qx[0], min_y = qy[0], max_y = qy[0];
  for (int i = 1; i < 4; i++) {
    min_x = std::min(min_x, qx[i]);
    max_x = std::max(max_x, qx[i]);
    min_y = std::min(min_y, qy[i]);
    max_y = std::max(max_y, qy[i]);
  }
  *x1 = min_x;
  *y1 = min_y;
  *x2 = max_x;
  *y2 = max_y;
  if (is_tight != nullptr) {
    // Tight exactly when the corners still form an axis-aligned rectangle, turned or not.
    *is_tight = (qx[0] == qx[1] && qy[1] == qy[3] && qx[2] == qx[3] && qy[0] == qy[2]) ||
                (qx[1] == qx[3] && qy[1] == qy[0] && qx[2] == qx[0] && qy[2] == qy[3]);
  }
}

void _canvas_matrix_transform_bounding_box_fixed(const canvas_matrix_t *matrix, canvas_box_t *bbox, bool *is_tight) {
  double x1, y1, x2, y2;
  _canvas_box_to_doubles(bbox, &x1, &y1, &x2, &y2);
  _canvas_matrix_transform_bounding_box(matrix, &x1, &y1, &x2, &y2, is_tight);
  _canvas_box_from_doubles(bbox, &x1, &y1, &x2, &y2);
}

void _canvas_matrix_to_mondrel_matrix(const canvas_matrix_t *matrix, mondrel_transform *transform) {
  static const mondrel_transform identity = {
      {{mondrel_fixed_1, 0, 0}, {0, mondrel_fixed_1, 0}, {0, 0, mondrel_fixed_1}}};
  if (_canvas_matrix_is_identity(matrix)) {
    *transform = identity;
    return;
  }
  *transform = {{{_canvas_fixed_16_16_from_double(matrix->xx), _canvas_fixed_16_16_from_double(matrix->xy),
                  _canvas_fixed_16_16_from_double(matrix->x0)},
                 {_canvas_fixed_16_16_from_double(matrix->yx), _canvas_fixed_16_16_from_double(matrix->yy),
                  _canvas_fixed_16_16_from_double(matrix->y0)},
                 {0, 0, mondrel_fixed_1}}};

  // Correct the translation's rounding so that the pattern point the matrix sends to the device origin lands
  // exactly on it.
  canvas_matrix_t inv = *matrix;
  // A singular matrix has no such point, so its plain rounded conversion stands.
  if (canvas_matrix_invert(&inv) != CANVAS_STATUS_SUCCESS) return;
  double x = 0, y = 0;
  canvas_matrix_transform_point(&inv, &x, &y);
  mondrel_hvector vector = {{_canvas_fixed_16_16_from_double(x), _canvas_fixed_16_16_from_double(y), mondrel_fixed_1}};
  // Exact arithmetic would give (0, 0) here, so whatever comes out is the rounding error, and it
  // is taken off the translation.
  if (!mondrel_transform_point_3d(transform, &vector)) return;
  auto subtract = [](mondrel_fixed_t a, mondrel_fixed_t b) {  // wraps like the 16.16 cells it corrects
    return static_cast<mondrel_fixed_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  };
  transform->matrix[0][2] = subtract(transform->matrix[0][2], vector.vector[0]);
  transform->matrix[1][2] = subtract(transform->matrix[1][2], vector.vector[1]);
}
