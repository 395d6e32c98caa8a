// Affine matrices: the exported canvas_matrix_* calls and the core's own tests and conversions.
#pragma once

#include "fixed.h"
#include "mondrel.h"
#include "status.h"

// Declares the affine matrix helpers shared within the core and pins the record at six doubles of
// 8 bytes, 6 * 8 = 48, since a different size would break callers that allocate it themselves.
static_assert(sizeof(canvas_matrix_t) == 48, "callers allocate matrices");

void _canvas_matrix_get_affine(const canvas_matrix_t *matrix, double *xx, double *yx, double *xy, double *yy,
                               double *x0, double *y0);
double _canvas_matrix_compute_determinant(const canvas_matrix_t *matrix);
bool _canvas_matrix_is_invertible(const canvas_matrix_t *matrix);
bool _canvas_matrix_is_identity(const canvas_matrix_t *matrix);
bool _canvas_matrix_is_translation(const canvas_matrix_t *matrix);
// itx and ity may each be null, and are written only when the result is true.
bool _canvas_matrix_is_integer_translation(const canvas_matrix_t *matrix, int *itx, int *ity);
bool _canvas_matrix_is_pixel_exact(const canvas_matrix_t *matrix);
double _canvas_matrix_transformed_circle_major_axis(const canvas_matrix_t *matrix, double radius);
canvas_status_t _canvas_matrix_compute_basis_scale_factors(const canvas_matrix_t *matrix, double *basis_scale,
                                                           double *normal_scale, bool x_basis);
// The four coordinates are both input and output, and is_tight may be null.
void _canvas_matrix_transform_bounding_box(const canvas_matrix_t *matrix, double *x1, double *y1, double *x2,
                                           double *y2, bool *is_tight);
void _canvas_matrix_transform_bounding_box_fixed(const canvas_matrix_t *matrix, canvas_box_t *bbox, bool *is_tight);
void _canvas_matrix_to_mondrel_matrix(const canvas_matrix_t *matrix, mondrel_transform *mondrel_transform);
