/* canvas: the vector graphics core: statuses, matrices, paths and glyph arrays. */
#ifndef CANVAS_H
#define CANVAS_H

#include <stdint.h>

#include "canvas_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CANVAS_VERSION_MAJOR 1
#define CANVAS_VERSION_MINOR 8
#define CANVAS_VERSION_MICRO 8
#define CANVAS_VERSION 10808
#define CANVAS_VERSION_STRING "1.8.8"

CANVAS_EXPORT int canvas_version(void);
CANVAS_EXPORT const char *canvas_version_string(void);

typedef int canvas_bool_t;

typedef enum _canvas_status {
  CANVAS_STATUS_SUCCESS = 0, /* 1..31 are errors, in this order */
  CANVAS_STATUS_NO_MEMORY,
  CANVAS_STATUS_RESTORE_WITHOUT_SAVE,
  CANVAS_STATUS_POP_WITHOUT_PUSH,
  CANVAS_STATUS_NO_CURRENT_POINT,
  CANVAS_STATUS_INVALID_MATRIX,
  CANVAS_STATUS_INVALID_STATUS,
  CANVAS_STATUS_NULL_POINTER,
  CANVAS_STATUS_INVALID_UTF8,
  CANVAS_STATUS_INVALID_PATH_DATA,
  CANVAS_STATUS_READ_ERROR,
  CANVAS_STATUS_WRITE_ERROR,
  CANVAS_STATUS_SURFACE_FINISHED,
  CANVAS_STATUS_WRONG_SURFACE_TYPE,
  CANVAS_STATUS_WRONG_PATTERN_TYPE,
  CANVAS_STATUS_INVALID_CONTENT,
  CANVAS_STATUS_INVALID_FORMAT,
  CANVAS_STATUS_INVALID_VISUAL,
  CANVAS_STATUS_FILE_NOT_FOUND,
  CANVAS_STATUS_INVALID_DASH,
  CANVAS_STATUS_INVALID_DSC_COMMENT,
  CANVAS_STATUS_INVALID_INDEX,
  CANVAS_STATUS_CLIP_NOT_REPRESENTABLE,
  CANVAS_STATUS_TEMP_FILE_ERROR,
  CANVAS_STATUS_INVALID_STRIDE,
  CANVAS_STATUS_WRONG_FONT_TYPE,
  CANVAS_STATUS_USER_FONT_IMMUTABLE,
  CANVAS_STATUS_USER_FONT_ERROR,
  CANVAS_STATUS_NEGATIVE_COUNT,
  CANVAS_STATUS_INVALID_CLUSTERS,
  CANVAS_STATUS_INVALID_SLANT,
  CANVAS_STATUS_INVALID_WEIGHT
} canvas_status_t;

CANVAS_EXPORT const char *canvas_status_to_string(canvas_status_t status);

typedef enum _canvas_operator {
  CANVAS_OPERATOR_CLEAR,
  CANVAS_OPERATOR_SOURCE,
  CANVAS_OPERATOR_OVER,
  CANVAS_OPERATOR_IN,
  CANVAS_OPERATOR_OUT,
  CANVAS_OPERATOR_ATOP,
  CANVAS_OPERATOR_DEST,
  CANVAS_OPERATOR_DEST_OVER,
  CANVAS_OPERATOR_DEST_IN,
  CANVAS_OPERATOR_DEST_OUT,
  CANVAS_OPERATOR_DEST_ATOP,
  CANVAS_OPERATOR_XOR,
  CANVAS_OPERATOR_ADD,
  CANVAS_OPERATOR_SATURATE
} canvas_operator_t;

/* Releases the library's static caches and locks; for leak checking once no drawing object is alive. */
CANVAS_EXPORT void canvas_debug_reset_static_data(void);

/* ---- matrices ---- */

typedef struct _canvas_matrix {
  double xx;
  double yx;
  double xy;
  double yy;
  double x0;
  double y0;
} canvas_matrix_t;

CANVAS_EXPORT void canvas_matrix_init(canvas_matrix_t *matrix, double xx, double yx, double xy, double yy, double x0,
                                      double y0);
CANVAS_EXPORT void canvas_matrix_init_identity(canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_matrix_init_translate(canvas_matrix_t *matrix, double tx, double ty);
CANVAS_EXPORT void canvas_matrix_init_scale(canvas_matrix_t *matrix, double sx, double sy);
CANVAS_EXPORT void canvas_matrix_init_rotate(canvas_matrix_t *matrix, double radians);
CANVAS_EXPORT void canvas_matrix_translate(canvas_matrix_t *matrix, double tx, double ty);
CANVAS_EXPORT void canvas_matrix_scale(canvas_matrix_t *matrix, double sx, double sy);
CANVAS_EXPORT void canvas_matrix_rotate(canvas_matrix_t *matrix, double radians);
CANVAS_EXPORT canvas_status_t canvas_matrix_invert(canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_matrix_multiply(canvas_matrix_t *result, const canvas_matrix_t *a, const canvas_matrix_t *b);
CANVAS_EXPORT void canvas_matrix_transform_distance(const canvas_matrix_t *matrix, double *dx, double *dy);
CANVAS_EXPORT void canvas_matrix_transform_point(const canvas_matrix_t *matrix, double *x, double *y);

/* ---- paths ---- */

typedef enum _canvas_path_data_type {
  CANVAS_PATH_MOVE_TO,
  CANVAS_PATH_LINE_TO,
  CANVAS_PATH_CURVE_TO,
  CANVAS_PATH_CLOSE_PATH
} canvas_path_data_type_t;

typedef union _canvas_path_data_t canvas_path_data_t;
union _canvas_path_data_t {
  struct {
    canvas_path_data_type_t type;
    int length;
  } header;
  struct {
    double x, y;
  } point;
};

typedef struct canvas_path {
  canvas_status_t status;
  canvas_path_data_t *data;
  int num_data;
} canvas_path_t;

CANVAS_EXPORT void canvas_path_destroy(canvas_path_t *path);

/* ---- glyphs and clusters ---- */

typedef struct {
  unsigned long index;
  double x;
  double y;
} canvas_glyph_t;

typedef struct {
  int num_bytes;
  int num_glyphs;
} canvas_text_cluster_t;

CANVAS_EXPORT canvas_glyph_t *canvas_glyph_allocate(int num_glyphs);
CANVAS_EXPORT void canvas_glyph_free(canvas_glyph_t *glyphs);
CANVAS_EXPORT canvas_text_cluster_t *canvas_text_cluster_allocate(int num_clusters);
CANVAS_EXPORT void canvas_text_cluster_free(canvas_text_cluster_t *clusters);

#ifdef __cplusplus
}
#endif

#endif
