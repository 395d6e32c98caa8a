/* canvas: the vector graphics core: statuses, matrices, paths, surfaces, image surfaces, glyph arrays, fonts,
   patterns, drawing contexts and text. */
#ifndef CANVAS_H
#define CANVAS_H

#include <stdint.h>

#include "canvas_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C interface through which programs draw: a context is created on a surface, takes
   its colour from a source pattern, collects a path or text, and paints, fills or strokes it onto
   the surface. Surfaces, contexts, patterns, font faces and scaled fonts are opaque and reference
   counted, while matrices, extents and glyphs are plain structs the caller fills or reads. Many
   calls return nothing, so failures are read from the status of the object concerned. Enum numbers
   and struct layouts are compiled into callers, which makes both part of the binary interface. */
#define CANVAS_VERSION_MAJOR 1
#define CANVAS_VERSION_MINOR 8
#define CANVAS_VERSION_MICRO 8
/* 1 * 10000 + 8 * 100 + 8 = 10808, so versions compare as plain integers. This number and the
   string are separate literals and have to change together with the three parts. */
#define CANVAS_VERSION 10808
#define CANVAS_VERSION_STRING "1.8.8"

/* The macros are fixed when a caller is compiled, whereas this asks the library at run time;
   comparing the two can reveal a mismatch. */
CANVAS_EXPORT int canvas_version(void);
CANVAS_EXPORT const char *canvas_version_string(void);

/* A plain int, so C and C++ callers agree on its size. Test it for non-zero instead of comparing
   it with 1. */
typedef int canvas_bool_t;

/* Only the first value is written out; the others follow from position, ending with
   CANVAS_STATUS_INVALID_WEIGHT at 31. Inserting a code in the middle would renumber those after it
   for programs already compiled, so a new one belongs at the end. */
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

/* The text is returned as const: callers read it and neither change nor free it. */
CANVAS_EXPORT const char *canvas_status_to_string(canvas_status_t status);

/* Numbered by position from 0. A zeroed variable therefore means CLEAR and not OVER, which is 2,
   so code that zeroes its state has to set the operator explicitly. */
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

/* Two separate bits: 0x1000 | 0x2000 = 0x3000, so a mask test finds out whether colour or alpha is
   present. Zero names no content. */
typedef enum _canvas_content {
  CANVAS_CONTENT_COLOR = 0x1000,
  CANVAS_CONTENT_ALPHA = 0x2000,
  CANVAS_CONTENT_COLOR_ALPHA = 0x3000
} canvas_content_t;

/* Used both for drawing shapes through a context and for glyphs through font options. */
typedef enum _canvas_antialias {
  CANVAS_ANTIALIAS_DEFAULT,
  CANVAS_ANTIALIAS_NONE,
  CANVAS_ANTIALIAS_GRAY,
  CANVAS_ANTIALIAS_SUBPIXEL
} canvas_antialias_t;

typedef struct _canvas_user_data_key {
  /* C has no empty structs; this member gives the type a size, so distinct key objects have
     distinct addresses. The user-data calls take the key by pointer. */
  int unused;
} canvas_user_data_key_t;

/* Receives just the data pointer, so whatever the release needs must be reachable from it. */
typedef void (*canvas_destroy_func_t)(void *data);

/* Releases the library's static caches and locks; for leak checking once no drawing object is alive. */
CANVAS_EXPORT void canvas_debug_reset_static_data(void);

/* ---- matrices ---- */

typedef struct _canvas_matrix {
  /* The members run xx, yx, xy, yy, not row by row. Code that fills the struct or an initialiser
     list in row order would swap yx and xy, which goes unnoticed for pure scales, where both are
     0. */
  double xx;
  double yx;
  double xy;
  double yy;
  double x0;
  double y0;
} canvas_matrix_t;

/* Arguments come in the order of the struct members. For example (2, 0, 0, 3, 10, 20) means xx =
   2, yy = 3, x0 = 10 and y0 = 20. */
CANVAS_EXPORT void canvas_matrix_init(canvas_matrix_t *matrix, double xx, double yx, double xy, double yy, double x0,
                                      double y0);
/* The init calls set up a matrix from their arguments alone, so it may be uninitialised before.
   The translate, scale and rotate calls further down modify a matrix that must already hold
   values. */
CANVAS_EXPORT void canvas_matrix_init_identity(canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_matrix_init_translate(canvas_matrix_t *matrix, double tx, double ty);
CANVAS_EXPORT void canvas_matrix_init_scale(canvas_matrix_t *matrix, double sx, double sy);
/* Angles are in radians: a quarter turn is pi / 2, not 90. */
CANVAS_EXPORT void canvas_matrix_init_rotate(canvas_matrix_t *matrix, double radians);
CANVAS_EXPORT void canvas_matrix_translate(canvas_matrix_t *matrix, double tx, double ty);
CANVAS_EXPORT void canvas_matrix_scale(canvas_matrix_t *matrix, double sx, double sy);
CANVAS_EXPORT void canvas_matrix_rotate(canvas_matrix_t *matrix, double radians);
/* Works in place, and is the one matrix call here that returns a status, because a matrix that
   collapses the plane, such as a scale by 0, has no inverse. */
CANVAS_EXPORT canvas_status_t canvas_matrix_invert(canvas_matrix_t *matrix);
/* The order of a and b matters. Scaling by 2 and then moving by 10 takes x = 1 to 12; moving first
   and then scaling takes it to 22. */
CANVAS_EXPORT void canvas_matrix_multiply(canvas_matrix_t *result, const canvas_matrix_t *a, const canvas_matrix_t *b);
/* A distance is a vector, so translation does not apply to it. The values are read from and
   written back through the same pointers, so keep a copy if the originals are still needed. */
CANVAS_EXPORT void canvas_matrix_transform_distance(const canvas_matrix_t *matrix, double *dx, double *dy);
/* Unlike the distance call, this includes the translation. It also overwrites its input. */
CANVAS_EXPORT void canvas_matrix_transform_point(const canvas_matrix_t *matrix, double *x, double *y);

/* ---- paths ---- */

typedef enum _canvas_path_data_type {
  /* The values start at 0, so a zeroed header reads as MOVE_TO and not as an empty entry. */
  CANVAS_PATH_MOVE_TO,
  CANVAS_PATH_LINE_TO,
  CANVAS_PATH_CURVE_TO,
  CANVAS_PATH_CLOSE_PATH
} canvas_path_data_type_t;

typedef union _canvas_path_data_t canvas_path_data_t;
/* One slot of a path array, which holds either a header or a point. Nothing in a slot says which
   of the two it is, so a reader has to follow the headers from the start of the array and cannot
   begin in the middle. */
union _canvas_path_data_t {
  struct {
    canvas_path_data_type_t type;
    int length;
  } header;
  struct {
    double x, y;
  } point;
};

/* The status travels inside the struct because the copying calls return just a pointer. Check it
   before walking data; num_data counts union slots, not path segments. */
typedef struct canvas_path {
  canvas_status_t status;
  canvas_path_data_t *data;
  int num_data;
} canvas_path_t;

/* Releases what canvas_copy_path and canvas_copy_path_flat return. */
CANVAS_EXPORT void canvas_path_destroy(canvas_path_t *path);

/* ---- surfaces ---- */

typedef struct _canvas_surface canvas_surface_t;

/* The numbers are explicit and have gaps (3 to 6, 8, 9 and 11 are unassigned), so they must stay
   as they are. A table indexed by type needs 13 slots and has to cope with the empty ones. */
typedef enum _canvas_surface_type {
  CANVAS_SURFACE_TYPE_IMAGE = 0,
  CANVAS_SURFACE_TYPE_PDF = 1,
  CANVAS_SURFACE_TYPE_PS = 2,
  CANVAS_SURFACE_TYPE_WIN32 = 7,
  CANVAS_SURFACE_TYPE_SVG = 10,
  CANVAS_SURFACE_TYPE_WIN32_PRINTING = 12
} canvas_surface_type_t;

/* Returns a surface pointer so that the call can be nested:
   canvas_surface_destroy(canvas_surface_reference(s)) leaves the count where it was. Each
   reference taken needs one destroy. */
CANVAS_EXPORT canvas_surface_t *canvas_surface_reference(canvas_surface_t *surface);
/* Gives up one reference. The caller must not use its pointer afterwards, unless it holds another. */
CANVAS_EXPORT void canvas_surface_destroy(canvas_surface_t *surface);
/* Meant for tests and diagnostics. While other threads hold the surface the number may be out of
   date as soon as it is returned. */
CANVAS_EXPORT unsigned int canvas_surface_get_reference_count(canvas_surface_t *surface);
/* An error stays on the surface after the call that caused it, so one check after a series of
   calls is enough to notice a failure. */
CANVAS_EXPORT canvas_status_t canvas_surface_status(canvas_surface_t *surface);
CANVAS_EXPORT canvas_surface_type_t canvas_surface_get_type(canvas_surface_t *surface);
CANVAS_EXPORT canvas_content_t canvas_surface_get_content(canvas_surface_t *surface);
/* Ends the surface's work but does not drop the caller's reference, which still needs its destroy.
   A surface on a Win32 device context puts the original clip back at this point. */
CANVAS_EXPORT void canvas_surface_finish(canvas_surface_t *surface);
CANVAS_EXPORT void canvas_surface_flush(canvas_surface_t *surface);
CANVAS_EXPORT void canvas_surface_mark_dirty(canvas_surface_t *surface);
/* Takes whole pixels as a corner and a size, not two corners as the extents calls use. */
CANVAS_EXPORT void canvas_surface_mark_dirty_rectangle(canvas_surface_t *surface, int x, int y, int width, int height);
CANVAS_EXPORT void canvas_surface_set_device_offset(canvas_surface_t *surface, double x_offset, double y_offset);
CANVAS_EXPORT void canvas_surface_get_device_offset(canvas_surface_t *surface, double *x_offset, double *y_offset);
/* Matters where a surface cannot express something natively and sends an image in its place, as
   the Win32 printing surface does. At 300 pixels per inch an area 2 inches wide needs 600 pixels,
   so doubling both values takes four times the memory. */
CANVAS_EXPORT void canvas_surface_set_fallback_resolution(canvas_surface_t *surface, double x_pixels_per_inch,
                                                          double y_pixels_per_inch);
CANVAS_EXPORT void canvas_surface_get_fallback_resolution(canvas_surface_t *surface, double *x_pixels_per_inch,
                                                          double *y_pixels_per_inch);
/* Reports failure through its return value, so check it: if attaching fails, the caller must not
   assume that the data is held. The destroy function is the one to release user_data with. */
CANVAS_EXPORT canvas_status_t canvas_surface_set_user_data(canvas_surface_t *surface, const canvas_user_data_key_t *key,
                                                           void *user_data, canvas_destroy_func_t destroy);
/* Returns an untyped pointer; the caller casts it back to the type stored under that key. */
CANVAS_EXPORT void *canvas_surface_get_user_data(canvas_surface_t *surface, const canvas_user_data_key_t *key);
CANVAS_EXPORT void canvas_surface_copy_page(canvas_surface_t *surface);
/* Finishes the current page of a paged surface; on a Win32 printing surface this is what prints
   it. */
CANVAS_EXPORT void canvas_surface_show_page(canvas_surface_t *surface);
CANVAS_EXPORT canvas_bool_t canvas_surface_has_show_text_glyphs(canvas_surface_t *surface);
/* Asks for a kind of content and not for a pixel format; the existing surface serves as the model
   for the new one. */
CANVAS_EXPORT canvas_surface_t *canvas_surface_create_similar(canvas_surface_t *other, canvas_content_t content,
                                                              int width, int height);

/* ---- image surfaces ---- */

/* Formats that are none of these (an adopted mondrel format) read back as -1, which C++ callers can hold. */
#ifdef __cplusplus
#define CANVAS_FORMAT_BASE : int
#else
#define CANVAS_FORMAT_BASE
#endif
/* The fixed int base is what makes -1 a valid value in C++: without it the enum's range would be
   just 0 to 3. C compilers get no base because that syntax is not generally available there. A
   switch over formats needs a default case for the -1. */
typedef enum _canvas_format CANVAS_FORMAT_BASE {
  CANVAS_FORMAT_ARGB32, /* premultiplied 0xAARRGGBB in native byte order */
  CANVAS_FORMAT_RGB24, /* 0x??RRGGBB, the top byte unused */
  CANVAS_FORMAT_A8,
  CANVAS_FORMAT_A1 /* 32 pixels per 32-bit word, the first in the lowest bit */
} canvas_format_t;

/* The stride is in bytes and has to cover whole words for A1: 33 pixels take two 32-bit words, 8
   bytes. Ask for it before allocating a buffer instead of multiplying the width by a pixel size. */
CANVAS_EXPORT int canvas_format_stride_for_width(canvas_format_t format, int width);
/* The new surface carries one reference, which belongs to the caller. */
CANVAS_EXPORT canvas_surface_t *canvas_image_surface_create(canvas_format_t format, int width, int height);
/* There is no argument for a release function, so the buffer stays the caller's to free, and it
   has to remain valid while the surface is in use. The stride is in bytes. */
CANVAS_EXPORT canvas_surface_t *canvas_image_surface_create_for_data(unsigned char *data, canvas_format_t format,
                                                                     int width, int height, int stride);
/* Direct access to the pixels. Row y starts at y * stride, so with ARGB32 and a stride of 16 the
   pixel (2, 1) lies at 16 + 2 * 4 = 24. Use the surface's stride, as rows can be longer than their
   pixels need. */
CANVAS_EXPORT unsigned char *canvas_image_surface_get_data(canvas_surface_t *surface);
CANVAS_EXPORT canvas_format_t canvas_image_surface_get_format(canvas_surface_t *surface);
CANVAS_EXPORT int canvas_image_surface_get_width(canvas_surface_t *surface);
CANVAS_EXPORT int canvas_image_surface_get_height(canvas_surface_t *surface);
CANVAS_EXPORT int canvas_image_surface_get_stride(canvas_surface_t *surface);

/* ---- PNG files and streams ---- */

/* Stream callbacks: anything but success ends the reading or writing with that status. */
typedef canvas_status_t (*canvas_write_func_t)(void *closure, const unsigned char *data, unsigned int length);
/* The result is a status with no byte count, so a short read cannot be reported: the callback
   fills the full length or returns an error, including at the end of the data. */
typedef canvas_status_t (*canvas_read_func_t)(void *closure, unsigned char *data, unsigned int length);

CANVAS_EXPORT canvas_status_t canvas_surface_write_to_png(canvas_surface_t *surface, const char *filename);
/* The closure is handed to write_func as its first argument. The data may come in several pieces,
   so the callback has to append. */
CANVAS_EXPORT canvas_status_t canvas_surface_write_to_png_stream(canvas_surface_t *surface,
                                                                 canvas_write_func_t write_func, void *closure);
/* Returns a surface and not a status; a missing or damaged file has to be noticed through
   canvas_surface_status. */
CANVAS_EXPORT canvas_surface_t *canvas_image_surface_create_from_png(const char *filename);
CANVAS_EXPORT canvas_surface_t *canvas_image_surface_create_from_png_stream(canvas_read_func_t read_func,
                                                                            void *closure);

/* ---- glyphs and clusters ---- */

typedef struct {
  /* A glyph number within one font, not a character code; the same index names different shapes in
     different fonts. The size of unsigned long differs between 64-bit Windows and 64-bit Linux, so
     do not write this struct to files as raw bytes. */
  unsigned long index;
  double x;
  double y;
} canvas_glyph_t;

/* Ties a stretch of text to the glyphs that show it. An "ffi" drawn as one ligature has 3 bytes
   and 1 glyph. Bytes are counted, not characters: an e with an acute accent as one code point is 2
   bytes in UTF-8. */
typedef struct {
  int num_bytes;
  int num_glyphs;
} canvas_text_cluster_t;

/* The memory comes from the library, so release it with canvas_glyph_free and not with free(),
   which may belong to a different C runtime on Windows. */
CANVAS_EXPORT canvas_glyph_t *canvas_glyph_allocate(int num_glyphs);
CANVAS_EXPORT void canvas_glyph_free(canvas_glyph_t *glyphs);
CANVAS_EXPORT canvas_text_cluster_t *canvas_text_cluster_allocate(int num_clusters);
/* The counterpart for cluster arrays; the two kinds have separate release calls and should not be
   mixed. */
CANVAS_EXPORT void canvas_text_cluster_free(canvas_text_cluster_t *clusters);

/* ---- fonts ---- */
typedef enum _canvas_subpixel_order {
  /* DEFAULT is 0 here and in the antialias, hint style and hint metrics enums, so the zero value
     expresses no preference. */
  CANVAS_SUBPIXEL_ORDER_DEFAULT,
  CANVAS_SUBPIXEL_ORDER_RGB,
  CANVAS_SUBPIXEL_ORDER_BGR,
  CANVAS_SUBPIXEL_ORDER_VRGB,
  CANVAS_SUBPIXEL_ORDER_VBGR
} canvas_subpixel_order_t;

typedef enum _canvas_hint_style {
  CANVAS_HINT_STYLE_DEFAULT,
  CANVAS_HINT_STYLE_NONE,
  CANVAS_HINT_STYLE_SLIGHT,
  CANVAS_HINT_STYLE_MEDIUM,
  CANVAS_HINT_STYLE_FULL
} canvas_hint_style_t;

typedef enum _canvas_hint_metrics {
  CANVAS_HINT_METRICS_DEFAULT,
  CANVAS_HINT_METRICS_OFF,
  CANVAS_HINT_METRICS_ON
} canvas_hint_metrics_t;

/* Explicit numbers with 3 unassigned. Keep them, and do not treat the type as a dense index. */
typedef enum _canvas_font_type {
  CANVAS_FONT_TYPE_TOY = 0,
  CANVAS_FONT_TYPE_GY = 1, /* the glyph library: quillet fonts found through typeface */
  CANVAS_FONT_TYPE_WIN32 = 2,
  CANVAS_FONT_TYPE_USER = 4
} canvas_font_type_t;

typedef enum _canvas_font_slant {
  CANVAS_FONT_SLANT_NORMAL,
  CANVAS_FONT_SLANT_ITALIC,
  CANVAS_FONT_SLANT_OBLIQUE
} canvas_font_slant_t;

typedef enum _canvas_font_weight { CANVAS_FONT_WEIGHT_NORMAL, CANVAS_FONT_WEIGHT_BOLD } canvas_font_weight_t;

/* A bit flag with no named value for "none". C++ does not convert 0 to an enum by itself, so
   callers there need a cast to pass no flags. */
typedef enum _canvas_text_cluster_flags { CANVAS_TEXT_CLUSTER_FLAG_BACKWARD = 0x00000001 } canvas_text_cluster_flags_t;

/* The bearings lead from the origin to the inked box, and the advances to the next origin. With
   x_bearing 1, width 8 and x_advance 10 the ink ends at 9 and the next glyph starts at 10, so
   width alone is not enough to place following text. */
typedef struct {
  double x_bearing;
  double y_bearing;
  double width;
  double height;
  double x_advance;
  double y_advance;
} canvas_text_extents_t;

/* Describes the font as a whole, not a particular string. Height is the line spacing and is given
   separately; it need not equal ascent + descent. */
typedef struct {
  double ascent;
  double descent;
  double height;
  double max_x_advance;
  double max_y_advance;
} canvas_font_extents_t;

/* Declared ahead of the drawing section because the user font callbacks below take a context. */
typedef struct _canvas_context canvas_context_t;
typedef struct _canvas_font_options canvas_font_options_t;
typedef struct _canvas_font_face canvas_font_face_t;
typedef struct _canvas_scaled_font canvas_scaled_font_t;

/* Font options are not reference counted: there is no reference call, so a second owner needs
   canvas_font_options_copy, and each object gets its own destroy. */
CANVAS_EXPORT canvas_font_options_t *canvas_font_options_create(void);
CANVAS_EXPORT canvas_font_options_t *canvas_font_options_copy(const canvas_font_options_t *original);
CANVAS_EXPORT void canvas_font_options_destroy(canvas_font_options_t *options);
CANVAS_EXPORT canvas_status_t canvas_font_options_status(canvas_font_options_t *options);
/* Changes the first object; the second is const and stays as it was. */
CANVAS_EXPORT void canvas_font_options_merge(canvas_font_options_t *options, const canvas_font_options_t *other);
CANVAS_EXPORT canvas_bool_t canvas_font_options_equal(const canvas_font_options_t *options,
                                                      const canvas_font_options_t *other);
/* Goes together with canvas_font_options_equal for use as a lookup key. Options that serve as a
   key must not be modified while they are in the table, since their hash would no longer match
   their slot. */
CANVAS_EXPORT unsigned long canvas_font_options_hash(const canvas_font_options_t *options);
CANVAS_EXPORT void canvas_font_options_set_antialias(canvas_font_options_t *options, canvas_antialias_t antialias);
CANVAS_EXPORT canvas_antialias_t canvas_font_options_get_antialias(const canvas_font_options_t *options);
CANVAS_EXPORT void canvas_font_options_set_subpixel_order(canvas_font_options_t *options,
                                                          canvas_subpixel_order_t subpixel_order);
CANVAS_EXPORT canvas_subpixel_order_t canvas_font_options_get_subpixel_order(const canvas_font_options_t *options);
CANVAS_EXPORT void canvas_font_options_set_hint_style(canvas_font_options_t *options, canvas_hint_style_t hint_style);
CANVAS_EXPORT canvas_hint_style_t canvas_font_options_get_hint_style(const canvas_font_options_t *options);
CANVAS_EXPORT void canvas_font_options_set_hint_metrics(canvas_font_options_t *options,
                                                        canvas_hint_metrics_t hint_metrics);
CANVAS_EXPORT canvas_hint_metrics_t canvas_font_options_get_hint_metrics(const canvas_font_options_t *options);
/* Writes into an options object that the caller has already created; it does not return a new one.
   The context and scaled font versions work the same way. */
CANVAS_EXPORT void canvas_surface_get_font_options(canvas_surface_t *surface, canvas_font_options_t *options);

CANVAS_EXPORT canvas_font_face_t *canvas_font_face_reference(canvas_font_face_t *font_face);
CANVAS_EXPORT void canvas_font_face_destroy(canvas_font_face_t *font_face);
CANVAS_EXPORT unsigned int canvas_font_face_get_reference_count(canvas_font_face_t *font_face);
/* A face can come back from its constructor already in error, for example with
   CANVAS_STATUS_FILE_NOT_FOUND when a pattern's file cannot be opened, so check this before
   building on it. */
CANVAS_EXPORT canvas_status_t canvas_font_face_status(canvas_font_face_t *font_face);
CANVAS_EXPORT canvas_font_type_t canvas_font_face_get_type(canvas_font_face_t *font_face);
CANVAS_EXPORT void *canvas_font_face_get_user_data(canvas_font_face_t *font_face, const canvas_user_data_key_t *key);
CANVAS_EXPORT canvas_status_t canvas_font_face_set_user_data(canvas_font_face_t *font_face,
                                                             const canvas_user_data_key_t *key, void *user_data,
                                                             canvas_destroy_func_t destroy);

/* Faces chosen by family (UTF-8), slant and weight; served by the glyph library, else the stroke font. */
CANVAS_EXPORT canvas_font_face_t *canvas_toy_font_face_create(const char *family, canvas_font_slant_t slant,
                                                              canvas_font_weight_t weight);
/* This and the next two calls concern faces made by canvas_toy_font_face_create. Check
   canvas_font_face_get_type first when the face's origin is unknown. */
CANVAS_EXPORT const char *canvas_toy_font_face_get_family(canvas_font_face_t *font_face);
CANVAS_EXPORT canvas_font_slant_t canvas_toy_font_face_get_slant(canvas_font_face_t *font_face);
CANVAS_EXPORT canvas_font_weight_t canvas_toy_font_face_get_weight(canvas_font_face_t *font_face);

/* Fixes face, size, transform and options together. No call here changes them afterwards, so a
   different size or transform needs another scaled font. */
CANVAS_EXPORT canvas_scaled_font_t *canvas_scaled_font_create(canvas_font_face_t *font_face,
                                                              const canvas_matrix_t *font_matrix,
                                                              const canvas_matrix_t *ctm,
                                                              const canvas_font_options_t *options);
CANVAS_EXPORT canvas_scaled_font_t *canvas_scaled_font_reference(canvas_scaled_font_t *scaled_font);
CANVAS_EXPORT void canvas_scaled_font_destroy(canvas_scaled_font_t *scaled_font);
CANVAS_EXPORT unsigned int canvas_scaled_font_get_reference_count(canvas_scaled_font_t *scaled_font);
CANVAS_EXPORT canvas_status_t canvas_scaled_font_status(canvas_scaled_font_t *scaled_font);
CANVAS_EXPORT canvas_font_type_t canvas_scaled_font_get_type(canvas_scaled_font_t *scaled_font);
CANVAS_EXPORT void *canvas_scaled_font_get_user_data(canvas_scaled_font_t *scaled_font,
                                                     const canvas_user_data_key_t *key);
CANVAS_EXPORT canvas_status_t canvas_scaled_font_set_user_data(canvas_scaled_font_t *scaled_font,
                                                               const canvas_user_data_key_t *key, void *user_data,
                                                               canvas_destroy_func_t destroy);
CANVAS_EXPORT void canvas_scaled_font_extents(canvas_scaled_font_t *scaled_font, canvas_font_extents_t *extents);
/* Has no length argument, so the text must end in a null byte. Text held as pointer and length
   goes through canvas_scaled_font_text_to_glyphs. */
CANVAS_EXPORT void canvas_scaled_font_text_extents(canvas_scaled_font_t *scaled_font, const char *utf8,
                                                   canvas_text_extents_t *extents);
CANVAS_EXPORT void canvas_scaled_font_glyph_extents(canvas_scaled_font_t *scaled_font, const canvas_glyph_t *glyphs,
                                                    int num_glyphs, canvas_text_extents_t *extents);
/* Results come back through the pointer arguments. The starting point x, y goes in with the text,
   so the glyph positions already include it. Release the arrays with canvas_glyph_free and
   canvas_text_cluster_free. */
CANVAS_EXPORT canvas_status_t canvas_scaled_font_text_to_glyphs(canvas_scaled_font_t *scaled_font, double x, double y,
                                                                const char *utf8, int utf8_len, canvas_glyph_t **glyphs,
                                                                int *num_glyphs, canvas_text_cluster_t **clusters,
                                                                int *num_clusters,
                                                                canvas_text_cluster_flags_t *cluster_flags);
CANVAS_EXPORT canvas_font_face_t *canvas_scaled_font_get_font_face(canvas_scaled_font_t *scaled_font);
CANVAS_EXPORT void canvas_scaled_font_get_font_matrix(canvas_scaled_font_t *scaled_font, canvas_matrix_t *font_matrix);
CANVAS_EXPORT void canvas_scaled_font_get_ctm(canvas_scaled_font_t *scaled_font, canvas_matrix_t *ctm);
CANVAS_EXPORT void canvas_scaled_font_get_scale_matrix(canvas_scaled_font_t *scaled_font,
                                                       canvas_matrix_t *scale_matrix);
CANVAS_EXPORT void canvas_scaled_font_get_font_options(canvas_scaled_font_t *scaled_font,
                                                       canvas_font_options_t *options);

/* ---- user fonts ---- */
typedef canvas_status_t (*canvas_user_scaled_font_init_func_t)(canvas_scaled_font_t *scaled_font, canvas_context_t *cr,
                                                               canvas_font_extents_t *extents);
/* Draws one glyph through cr; extents lets the callback report the glyph's measurements, and a
   result other than success reports failure. */
typedef canvas_status_t (*canvas_user_scaled_font_render_glyph_func_t)(canvas_scaled_font_t *scaled_font,
                                                                       unsigned long glyph, canvas_context_t *cr,
                                                                       canvas_text_extents_t *extents);
/* Unlike canvas_scaled_font_text_to_glyphs this callback gets no x, y, so it cannot know where the
   text will be drawn and has to place glyphs from its own origin. Use the library's allocation
   calls for arrays it returns. */
typedef canvas_status_t (*canvas_user_scaled_font_text_to_glyphs_func_t)(
    canvas_scaled_font_t *scaled_font, const char *utf8, int utf8_len, canvas_glyph_t **glyphs, int *num_glyphs,
    canvas_text_cluster_t **clusters, int *num_clusters, canvas_text_cluster_flags_t *cluster_flags);
/* The simpler alternative to the callback above: it maps one character to one glyph and leaves
   positions out, so it cannot express ligatures. */
typedef canvas_status_t (*canvas_user_scaled_font_unicode_to_glyph_func_t)(canvas_scaled_font_t *scaled_font,
                                                                           unsigned long unicode,
                                                                           unsigned long *glyph_index);

/* Takes no callbacks; the four setters below supply them one at a time. */
CANVAS_EXPORT canvas_font_face_t *canvas_user_font_face_create(void);
/* The setters return nothing, so a refused change has to be looked for with
   canvas_font_face_status. */
CANVAS_EXPORT void canvas_user_font_face_set_init_func(canvas_font_face_t *font_face,
                                                       canvas_user_scaled_font_init_func_t init_func);
CANVAS_EXPORT void canvas_user_font_face_set_render_glyph_func(
    canvas_font_face_t *font_face, canvas_user_scaled_font_render_glyph_func_t render_glyph_func);
CANVAS_EXPORT void canvas_user_font_face_set_text_to_glyphs_func(
    canvas_font_face_t *font_face, canvas_user_scaled_font_text_to_glyphs_func_t text_to_glyphs_func);
CANVAS_EXPORT void canvas_user_font_face_set_unicode_to_glyph_func(
    canvas_font_face_t *font_face, canvas_user_scaled_font_unicode_to_glyph_func_t unicode_to_glyph_func);
CANVAS_EXPORT canvas_user_scaled_font_init_func_t canvas_user_font_face_get_init_func(canvas_font_face_t *font_face);
CANVAS_EXPORT canvas_user_scaled_font_render_glyph_func_t
canvas_user_font_face_get_render_glyph_func(canvas_font_face_t *font_face);
CANVAS_EXPORT canvas_user_scaled_font_text_to_glyphs_func_t
canvas_user_font_face_get_text_to_glyphs_func(canvas_font_face_t *font_face);
CANVAS_EXPORT canvas_user_scaled_font_unicode_to_glyph_func_t
canvas_user_font_face_get_unicode_to_glyph_func(canvas_font_face_t *font_face);

/* ---- patterns ---- */

typedef struct _canvas_pattern canvas_pattern_t;

/* The kind follows from the constructor: both the rgb and rgba calls give SOLID. It decides which
   of the typed getters below apply. */
typedef enum _canvas_pattern_type {
  CANVAS_PATTERN_TYPE_SOLID,
  CANVAS_PATTERN_TYPE_SURFACE,
  CANVAS_PATTERN_TYPE_LINEAR,
  CANVAS_PATTERN_TYPE_RADIAL
} canvas_pattern_type_t;

typedef enum _canvas_extend {
  CANVAS_EXTEND_NONE,
  CANVAS_EXTEND_REPEAT,
  CANVAS_EXTEND_REFLECT,
  CANVAS_EXTEND_PAD
} canvas_extend_t;

/* The first three ask for a quality and leave the method open; the last three name a method. */
typedef enum _canvas_filter {
  CANVAS_FILTER_FAST,
  CANVAS_FILTER_GOOD,
  CANVAS_FILTER_BEST,
  CANVAS_FILTER_NEAREST,
  CANVAS_FILTER_BILINEAR,
  CANVAS_FILTER_GAUSSIAN
} canvas_filter_t;

CANVAS_EXPORT canvas_pattern_t *canvas_pattern_create_rgb(double red, double green, double blue);
CANVAS_EXPORT canvas_pattern_t *canvas_pattern_create_rgba(double red, double green, double blue, double alpha);
CANVAS_EXPORT canvas_pattern_t *canvas_pattern_create_for_surface(canvas_surface_t *surface);
/* Sets just the line; colours are added afterwards as stops. Offset 0 is at the first point and 1
   at the second, so from x = 0 to x = 200 a stop at 0.25 lies at x = 50. */
CANVAS_EXPORT canvas_pattern_t *canvas_pattern_create_linear(double x0, double y0, double x1, double y1);
/* Offsets run from the first circle to the second. With a shared centre and radii 0 and 10, a stop
   at 0.5 lies on the circle of radius 5. */
CANVAS_EXPORT canvas_pattern_t *canvas_pattern_create_radial(double cx0, double cy0, double radius0, double cx1,
                                                             double cy1, double radius1);
CANVAS_EXPORT canvas_pattern_t *canvas_pattern_reference(canvas_pattern_t *pattern);
CANVAS_EXPORT void canvas_pattern_destroy(canvas_pattern_t *pattern);
CANVAS_EXPORT unsigned int canvas_pattern_get_reference_count(canvas_pattern_t *pattern);
CANVAS_EXPORT canvas_status_t canvas_pattern_status(canvas_pattern_t *pattern);
CANVAS_EXPORT canvas_pattern_type_t canvas_pattern_get_type(canvas_pattern_t *pattern);
CANVAS_EXPORT canvas_status_t canvas_pattern_set_user_data(canvas_pattern_t *pattern, const canvas_user_data_key_t *key,
                                                           void *user_data, canvas_destroy_func_t destroy);
CANVAS_EXPORT void *canvas_pattern_get_user_data(canvas_pattern_t *pattern, const canvas_user_data_key_t *key);
CANVAS_EXPORT void canvas_pattern_set_matrix(canvas_pattern_t *pattern, const canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_pattern_get_matrix(canvas_pattern_t *pattern, canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_pattern_set_filter(canvas_pattern_t *pattern, canvas_filter_t filter);
CANVAS_EXPORT canvas_filter_t canvas_pattern_get_filter(canvas_pattern_t *pattern);
CANVAS_EXPORT void canvas_pattern_set_extend(canvas_pattern_t *pattern, canvas_extend_t extend);
CANVAS_EXPORT canvas_extend_t canvas_pattern_get_extend(canvas_pattern_t *pattern);
/* Returns a status because the pattern may be of another kind; the same goes for the surface,
   stop, line and circle getters. Use the outputs only after success. */
CANVAS_EXPORT canvas_status_t canvas_pattern_get_rgba(canvas_pattern_t *pattern, double *red, double *green,
                                                      double *blue, double *alpha);
CANVAS_EXPORT canvas_status_t canvas_pattern_get_surface(canvas_pattern_t *pattern, canvas_surface_t **surface);
CANVAS_EXPORT void canvas_pattern_add_color_stop_rgb(canvas_pattern_t *pattern, double offset, double red, double green,
                                                     double blue);
/* Returns nothing, so errors have to be looked up with canvas_pattern_status. */
CANVAS_EXPORT void canvas_pattern_add_color_stop_rgba(canvas_pattern_t *pattern, double offset, double red,
                                                      double green, double blue, double alpha);
CANVAS_EXPORT canvas_status_t canvas_pattern_get_color_stop_count(canvas_pattern_t *pattern, int *count);
/* Indexes start at 0: with a count of 3, valid ones are 0 to 2. */
CANVAS_EXPORT canvas_status_t canvas_pattern_get_color_stop_rgba(canvas_pattern_t *pattern, int index, double *offset,
                                                                 double *red, double *green, double *blue,
                                                                 double *alpha);
CANVAS_EXPORT canvas_status_t canvas_pattern_get_linear_points(canvas_pattern_t *pattern, double *x0, double *y0,
                                                               double *x1, double *y1);
CANVAS_EXPORT canvas_status_t canvas_pattern_get_radial_circles(canvas_pattern_t *pattern, double *x0, double *y0,
                                                                double *r0, double *x1, double *y1, double *r1);

/* ---- drawing contexts ---- */

typedef struct _canvas_context canvas_context_t;

/* The rules differ where a path overlaps itself. An area circled twice in the same direction has
   winding number 2, so WINDING fills it and EVEN_ODD leaves a hole. */
typedef enum _canvas_fill_rule { CANVAS_FILL_RULE_WINDING, CANVAS_FILL_RULE_EVEN_ODD } canvas_fill_rule_t;
typedef enum _canvas_line_cap { CANVAS_LINE_CAP_BUTT, CANVAS_LINE_CAP_ROUND, CANVAS_LINE_CAP_SQUARE } canvas_line_cap_t;
typedef enum _canvas_line_join {
  CANVAS_LINE_JOIN_MITER,
  CANVAS_LINE_JOIN_ROUND,
  CANVAS_LINE_JOIN_BEVEL
} canvas_line_join_t;

/* Returns a context and not a status, so a bad target shows up in canvas_status. */
CANVAS_EXPORT canvas_context_t *canvas_create(canvas_surface_t *target);
CANVAS_EXPORT canvas_context_t *canvas_reference(canvas_context_t *cr);
CANVAS_EXPORT void canvas_destroy(canvas_context_t *cr);
CANVAS_EXPORT unsigned int canvas_get_reference_count(canvas_context_t *cr);
/* The drawing calls below return void, which makes this the place to find out whether they worked.
   One check after a sequence is enough. */
CANVAS_EXPORT canvas_status_t canvas_status(canvas_context_t *cr);
CANVAS_EXPORT canvas_status_t canvas_set_user_data(canvas_context_t *cr, const canvas_user_data_key_t *key,
                                                   void *user_data, canvas_destroy_func_t destroy);
CANVAS_EXPORT void *canvas_get_user_data(canvas_context_t *cr, const canvas_user_data_key_t *key);
CANVAS_EXPORT void canvas_save(canvas_context_t *cr);
/* Must match an earlier canvas_save; the pairs nest. An unmatched call corresponds to
   CANVAS_STATUS_RESTORE_WITHOUT_SAVE. */
CANVAS_EXPORT void canvas_restore(canvas_context_t *cr);
CANVAS_EXPORT canvas_surface_t *canvas_get_target(canvas_context_t *cr);
CANVAS_EXPORT void canvas_push_group(canvas_context_t *cr);
CANVAS_EXPORT void canvas_push_group_with_content(canvas_context_t *cr, canvas_content_t content);
/* Ends the innermost group and hands the result to the caller as a pattern, to be released with
   canvas_pattern_destroy. The to_source variant below makes it the source directly, leaving
   nothing to release. */
CANVAS_EXPORT canvas_pattern_t *canvas_pop_group(canvas_context_t *cr);
CANVAS_EXPORT void canvas_pop_group_to_source(canvas_context_t *cr);
CANVAS_EXPORT canvas_surface_t *canvas_get_group_target(canvas_context_t *cr);

CANVAS_EXPORT void canvas_set_operator(canvas_context_t *cr, canvas_operator_t op);
CANVAS_EXPORT canvas_operator_t canvas_get_operator(canvas_context_t *cr);
CANVAS_EXPORT void canvas_set_source(canvas_context_t *cr, canvas_pattern_t *source);
CANVAS_EXPORT void canvas_set_source_rgb(canvas_context_t *cr, double red, double green, double blue);
CANVAS_EXPORT void canvas_set_source_rgba(canvas_context_t *cr, double red, double green, double blue, double alpha);
CANVAS_EXPORT void canvas_set_source_surface(canvas_context_t *cr, canvas_surface_t *surface, double x, double y);
CANVAS_EXPORT canvas_pattern_t *canvas_get_source(canvas_context_t *cr);
/* The largest distance allowed between a curve and the straight pieces that replace it. Smaller
   values give more pieces and slower drawing; the geometry tests use 0.1. */
CANVAS_EXPORT void canvas_set_tolerance(canvas_context_t *cr, double tolerance);
CANVAS_EXPORT double canvas_get_tolerance(canvas_context_t *cr);
CANVAS_EXPORT void canvas_set_fill_rule(canvas_context_t *cr, canvas_fill_rule_t fill_rule);
CANVAS_EXPORT canvas_fill_rule_t canvas_get_fill_rule(canvas_context_t *cr);
CANVAS_EXPORT void canvas_set_antialias(canvas_context_t *cr, canvas_antialias_t antialias);
CANVAS_EXPORT canvas_antialias_t canvas_get_antialias(canvas_context_t *cr);

CANVAS_EXPORT void canvas_set_line_width(canvas_context_t *cr, double width);
CANVAS_EXPORT double canvas_get_line_width(canvas_context_t *cr);
CANVAS_EXPORT void canvas_set_line_cap(canvas_context_t *cr, canvas_line_cap_t line_cap);
CANVAS_EXPORT canvas_line_cap_t canvas_get_line_cap(canvas_context_t *cr);
CANVAS_EXPORT void canvas_set_line_join(canvas_context_t *cr, canvas_line_join_t line_join);
CANVAS_EXPORT canvas_line_join_t canvas_get_line_join(canvas_context_t *cr);
/* Limits the ratio of miter length to line width, which is 1 / sin(angle / 2). A limit of 10 turns
   joins sharper than about 11 degrees into bevels. */
CANVAS_EXPORT void canvas_set_miter_limit(canvas_context_t *cr, double limit);
CANVAS_EXPORT double canvas_get_miter_limit(canvas_context_t *cr);
/* The lengths alternate between drawn and skipped, and offset says how far into the pattern the
   line begins. With {4, 2} and offset 1 the first dash is 3 long, followed by a gap of 2. */
CANVAS_EXPORT void canvas_set_dash(canvas_context_t *cr, const double *dashes, int num_dashes, double offset);
CANVAS_EXPORT int canvas_get_dash_count(canvas_context_t *cr);
/* There is no argument for the array's size, so make room for canvas_get_dash_count values first. */
CANVAS_EXPORT void canvas_get_dash(canvas_context_t *cr, double *dashes, double *offset);

CANVAS_EXPORT void canvas_translate(canvas_context_t *cr, double tx, double ty);
CANVAS_EXPORT void canvas_scale(canvas_context_t *cr, double sx, double sy);
CANVAS_EXPORT void canvas_rotate(canvas_context_t *cr, double angle);
/* Combines the matrix with the current transform, whereas canvas_set_matrix replaces it and
   thereby discards earlier translations and scales. */
CANVAS_EXPORT void canvas_transform(canvas_context_t *cr, const canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_set_matrix(canvas_context_t *cr, const canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_get_matrix(canvas_context_t *cr, canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_identity_matrix(canvas_context_t *cr);
CANVAS_EXPORT void canvas_user_to_device(canvas_context_t *cr, double *x, double *y);
CANVAS_EXPORT void canvas_device_to_user(canvas_context_t *cr, double *x, double *y);
/* Leaves the translation out. Under a pure move by 10, the point x = 1 becomes 11 while a distance
   of 1 stays 1. */
CANVAS_EXPORT void canvas_user_to_device_distance(canvas_context_t *cr, double *dx, double *dy);
CANVAS_EXPORT void canvas_device_to_user_distance(canvas_context_t *cr, double *dx, double *dy);

CANVAS_EXPORT void canvas_new_path(canvas_context_t *cr);
CANVAS_EXPORT void canvas_new_sub_path(canvas_context_t *cr);
CANVAS_EXPORT void canvas_move_to(canvas_context_t *cr, double x, double y);
CANVAS_EXPORT void canvas_line_to(canvas_context_t *cr, double x, double y);
CANVAS_EXPORT void canvas_curve_to(canvas_context_t *cr, double x1, double y1, double x2, double y2, double x3,
                                   double y3);
/* The relative calls measure from the current point and so need one; see
   CANVAS_STATUS_NO_CURRENT_POINT. */
CANVAS_EXPORT void canvas_rel_move_to(canvas_context_t *cr, double dx, double dy);
CANVAS_EXPORT void canvas_rel_line_to(canvas_context_t *cr, double dx, double dy);
/* All three offsets are measured from the point where the curve starts, not each from the one
   before. */
CANVAS_EXPORT void canvas_rel_curve_to(canvas_context_t *cr, double dx1, double dy1, double dx2, double dy2, double dx3,
                                       double dy3);
CANVAS_EXPORT void canvas_arc(canvas_context_t *cr, double xc, double yc, double radius, double angle1, double angle2);
/* Goes round the other way from canvas_arc. From 0 to pi / 2, canvas_arc covers a quarter circle
   and this call the remaining three quarters. */
CANVAS_EXPORT void canvas_arc_negative(canvas_context_t *cr, double xc, double yc, double radius, double angle1,
                                       double angle2);
CANVAS_EXPORT void canvas_rectangle(canvas_context_t *cr, double x, double y, double width, double height);
CANVAS_EXPORT void canvas_close_path(canvas_context_t *cr);
CANVAS_EXPORT canvas_path_t *canvas_copy_path(canvas_context_t *cr);
/* Curves come back as line segments, so a reader need not handle CURVE_TO entries. */
CANVAS_EXPORT canvas_path_t *canvas_copy_path_flat(canvas_context_t *cr);
CANVAS_EXPORT void canvas_append_path(canvas_context_t *cr, const canvas_path_t *path);
CANVAS_EXPORT canvas_bool_t canvas_has_current_point(canvas_context_t *cr);
/* Returns no status, so (0, 0) may be a real point or none; ask canvas_has_current_point first. */
CANVAS_EXPORT void canvas_get_current_point(canvas_context_t *cr, double *x, double *y);
CANVAS_EXPORT void canvas_path_extents(canvas_context_t *cr, double *x1, double *y1, double *x2, double *y2);

CANVAS_EXPORT void canvas_paint(canvas_context_t *cr);
CANVAS_EXPORT void canvas_paint_with_alpha(canvas_context_t *cr, double alpha);
CANVAS_EXPORT void canvas_mask(canvas_context_t *cr, canvas_pattern_t *pattern);
CANVAS_EXPORT void canvas_mask_surface(canvas_context_t *cr, canvas_surface_t *surface, double x, double y);
CANVAS_EXPORT void canvas_fill(canvas_context_t *cr);
/* Keeps the path where canvas_fill clears it, so a shape can be filled with this and then outlined
   with canvas_stroke without being built again. */
CANVAS_EXPORT void canvas_fill_preserve(canvas_context_t *cr);
CANVAS_EXPORT canvas_bool_t canvas_in_fill(canvas_context_t *cr, double x, double y);
CANVAS_EXPORT void canvas_fill_extents(canvas_context_t *cr, double *x1, double *y1, double *x2, double *y2);
CANVAS_EXPORT void canvas_stroke(canvas_context_t *cr);
CANVAS_EXPORT void canvas_stroke_preserve(canvas_context_t *cr);
CANVAS_EXPORT canvas_bool_t canvas_in_stroke(canvas_context_t *cr, double x, double y);
/* The extents calls give two corners, not a corner and a size: x1 = 2 and x2 = 12 mean a width of
   10. */
CANVAS_EXPORT void canvas_stroke_extents(canvas_context_t *cr, double *x1, double *y1, double *x2, double *y2);
typedef struct _canvas_rectangle {
  double x, y, width, height;
} canvas_rectangle_t;

/* Carries its own status, since the call returns only a pointer. A clip that is not made of
   rectangles cannot be listed, so check the status before reading the array. */
typedef struct _canvas_rectangle_list {
  canvas_status_t status;
  canvas_rectangle_t *rectangles;
  int num_rectangles;
} canvas_rectangle_list_t;

CANVAS_EXPORT canvas_rectangle_list_t *canvas_copy_clip_rectangle_list(canvas_context_t *cr);
CANVAS_EXPORT void canvas_rectangle_list_destroy(canvas_rectangle_list_t *rectangle_list);

/* Intersects with the clip already in force, so repeated calls can only narrow it. To widen it
   again, wrap the clip in canvas_save and canvas_restore, or use canvas_reset_clip. */
CANVAS_EXPORT void canvas_clip(canvas_context_t *cr);
CANVAS_EXPORT void canvas_clip_preserve(canvas_context_t *cr);
CANVAS_EXPORT void canvas_reset_clip(canvas_context_t *cr);
CANVAS_EXPORT void canvas_clip_extents(canvas_context_t *cr, double *x1, double *y1, double *x2, double *y2);

CANVAS_EXPORT void canvas_copy_page(canvas_context_t *cr);
CANVAS_EXPORT void canvas_show_page(canvas_context_t *cr);

/* ---- text ---- */
CANVAS_EXPORT void canvas_select_font_face(canvas_context_t *cr, const char *family, canvas_font_slant_t slant,
                                           canvas_font_weight_t weight);
CANVAS_EXPORT void canvas_set_font_size(canvas_context_t *cr, double size);
CANVAS_EXPORT void canvas_set_font_matrix(canvas_context_t *cr, const canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_get_font_matrix(canvas_context_t *cr, canvas_matrix_t *matrix);
CANVAS_EXPORT void canvas_set_font_options(canvas_context_t *cr, const canvas_font_options_t *options);
CANVAS_EXPORT void canvas_get_font_options(canvas_context_t *cr, canvas_font_options_t *options);
CANVAS_EXPORT void canvas_set_font_face(canvas_context_t *cr, canvas_font_face_t *font_face);
CANVAS_EXPORT canvas_font_face_t *canvas_get_font_face(canvas_context_t *cr);
CANVAS_EXPORT void canvas_set_scaled_font(canvas_context_t *cr, const canvas_scaled_font_t *scaled_font);
CANVAS_EXPORT canvas_scaled_font_t *canvas_get_scaled_font(canvas_context_t *cr);
CANVAS_EXPORT void canvas_show_text(canvas_context_t *cr, const char *utf8);
CANVAS_EXPORT void canvas_show_glyphs(canvas_context_t *cr, const canvas_glyph_t *glyphs, int num_glyphs);
/* Takes the text and its glyphs together, with clusters to match them up, so a surface that
   supports it can keep the text itself. The clusters have to account for the full text and glyph
   array: two clusters of 3 bytes, 1 glyph and 1 byte, 1 glyph fit 4 bytes and 2 glyphs. */
CANVAS_EXPORT void canvas_show_text_glyphs(canvas_context_t *cr, const char *utf8, int utf8_len,
                                           const canvas_glyph_t *glyphs, int num_glyphs,
                                           const canvas_text_cluster_t *clusters, int num_clusters,
                                           canvas_text_cluster_flags_t cluster_flags);
/* Adds outlines to the current path instead of drawing, so text can be stroked or used as a clip. */
CANVAS_EXPORT void canvas_text_path(canvas_context_t *cr, const char *utf8);
CANVAS_EXPORT void canvas_glyph_path(canvas_context_t *cr, const canvas_glyph_t *glyphs, int num_glyphs);
CANVAS_EXPORT void canvas_text_extents(canvas_context_t *cr, const char *utf8, canvas_text_extents_t *extents);
CANVAS_EXPORT void canvas_glyph_extents(canvas_context_t *cr, const canvas_glyph_t *glyphs, int num_glyphs,
                                        canvas_text_extents_t *extents);
/* Measures the current font and needs no text; use canvas_text_extents for the size of a given
   string. */
CANVAS_EXPORT void canvas_font_extents(canvas_context_t *cr, canvas_font_extents_t *extents);

#ifdef __cplusplus
}
#endif

#endif
