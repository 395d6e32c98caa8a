/* vectorart's SVG records and the svg_ and _svg_ functions it exports: character classes, numbers, lengths,
   colours, transform lists, attribute look-ups and path data.

   Every function that can fail returns an svg_status_t. */
#ifndef VECTORART_SVG_H
#define VECTORART_SVG_H

#include <stdint.h>
#include <stdio.h>

#include "vectorart_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C interface between an SVG parser, the document tree it builds and whatever draws
   that tree. A document holds a root element; each element has a transform, a style and a union
   whose member depends on its kind, and groups hold arrays of child elements. Drawing goes through
   a table of callbacks that receive the caller's closure, so the tree is not tied to one drawing
   library. Callers create a document, parse into it from a file, a buffer or chunks, render it and
   destroy it. Most records are laid out in full here, so changing a field changes the binary
   interface. */
typedef enum {
  SVGSTAT_OK = 0,
  SVGSTAT_NO_MEMORY = 1,
  SVGSTAT_READ_ERROR = 2,
  SVGSTAT_FILE_MISSING = 3,
  SVGSTAT_BAD_VALUE = 4,
  SVGSTAT_BAD_CALL = 5,
  SVGSTAT_BAD_SYNTAX = 6,
  /* The codes jump from 6 to 1001: compare with the names, and do not index a table by status. */
  SVGSTAT_NUMBERS_EXHAUSTED = 1001,
  SVGSTAT_NOT_APPLICABLE = 1002,
  SVGSTAT_ATTRIBUTE_ABSENT = 1003
} svg_status_t;

/* Character classes of svg_ascii_table, one word per byte value (bytes 128..255 have none). */
enum {
  /* One bit per class, so a single look-up can test several at once. By C's classes 'A' is alnum,
     alpha, graph, print, upper and xdigit, which makes 0x653. Bit 10 is why the table needs 16-bit
     entries. */
  SVG_ASCII_ALNUM = 1 << 0,
  SVG_ASCII_ALPHA = 1 << 1,
  SVG_ASCII_CNTRL = 1 << 2,
  SVG_ASCII_DIGIT = 1 << 3,
  SVG_ASCII_GRAPH = 1 << 4,
  SVG_ASCII_LOWER = 1 << 5,
  SVG_ASCII_PRINT = 1 << 6,
  SVG_ASCII_PUNCT = 1 << 7,
  SVG_ASCII_SPACE = 1 << 8,
  SVG_ASCII_UPPER = 1 << 9,
  SVG_ASCII_XDIGIT = 1 << 10
};

/* Index it with an unsigned char: where plain char is signed, a byte from 128 up would become a
   negative index and read before the table. */
VECTORART_EXPORT extern const uint16_t *const svg_ascii_table;

/* Length units, in the order of their codes. */
typedef enum {
  /* The codes are stored in the 4-bit unit field of svg_length_t, which holds 0 to 15; a unit
     numbered 16 or more would be cut. */
  SVG_LENGTH_UNIT_CM = 0,
  SVG_LENGTH_UNIT_EM = 1,
  SVG_LENGTH_UNIT_EX = 2,
  SVG_LENGTH_UNIT_IN = 3,
  SVG_LENGTH_UNIT_MM = 4,
  SVG_LENGTH_UNIT_PC = 5,
  SVG_LENGTH_UNIT_PCT = 6,
  SVG_LENGTH_UNIT_PT = 7,
  SVG_LENGTH_UNIT_PX = 8
} svg_length_unit_t;

typedef enum {
  /* In SVG a percentage refers to the viewport's width, its height or a mix of both, depending on
     the attribute, so a length carries this choice along. The field for it has 2 bits, which
     leaves room for one more code. */
  SVG_LENGTH_ORIENTATION_HORIZONTAL = 0,
  SVG_LENGTH_ORIENTATION_VERTICAL = 1,
  SVG_LENGTH_ORIENTATION_OTHER = 2
} svg_length_orientation_t;

/* The number stays in the unit it was given in: 2 cm is value 2 with unit 0, and ConvertLength
   does the conversion. The three bit-fields add up to 4 + 2 + 2 = 8 bits. */
typedef struct {
  double value;
  unsigned char unit : 4;
  unsigned char orientation : 2;
  /* A length that was not zeroed beforehand holds arbitrary bits here, so compare lengths field by
     field and not with memcmp. */
  unsigned char reserved : 2; /* left as found by every operation */
} svg_length_t;

typedef struct {
  /* "currentColor" means the color property in force where the paint is used, which is not known
     from the text alone; hence a flag beside the number. */
  int is_current_color; /* 1 for "currentColor" */
  /* Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: #336699 has red 0x33, green 0x66
     and blue 0x99. There is no alpha; opacities are kept apart, in the style and in the gradient
     stops. */
  int rgb; /* 0xRRGGBB */
} svg_color_t;

/* A point (x, y) maps to (a x + c y + e, b x + d y + f). */
typedef struct {
  /* Double precision, where svg_matrix_t in vectorart.h has floats for the same mapping. As (a, b,
     c, d, e, f), a move by (10, 20) is (1, 0, 0, 1, 10, 20) and takes (1, 2) to (11, 22). */
  double m[6];
} svg_transform_t;

/* Characters and strings */
VECTORART_EXPORT char _svg_ascii_tolower(char c);
VECTORART_EXPORT char _svg_ascii_toupper(char c);
VECTORART_EXPORT int _svg_ascii_digit_value(char c);
VECTORART_EXPORT int _svg_ascii_xdigit_value(char c);
VECTORART_EXPORT int _svg_ascii_strcasecmp(const char *s1, const char *s2);
VECTORART_EXPORT int _svg_ascii_strncasecmp(const char *s1, const char *s2, unsigned long n);
/* Decimal numbers only, whatever the process's locale; the end is the first byte not used. */
VECTORART_EXPORT double _svg_ascii_strtod(const char *text, const char **end);
/* The skip functions take the address of the caller's pointer and advance that pointer; the text
   itself is const. */
VECTORART_EXPORT void _svg_str_skip_space(const char **str);
VECTORART_EXPORT void _svg_str_skip_char(const char **str, char c);
VECTORART_EXPORT void _svg_str_skip_space_or_char(const char **str, char c);
/* For a known count of numbers: value must have room for num_values doubles. The function after it
   serves lists of unknown length, which is why it allocates. */
VECTORART_EXPORT svg_status_t _svg_str_parse_csv_doubles(const char *str, double *value, int num_values,
                                                         const char **end);
/* The array is the caller's, released with free(). */
VECTORART_EXPORT svg_status_t _svg_str_parse_all_csv_doubles(const char *str, double **value, int *num_values,
                                                             const char **end);

/* Attributes: name/value pairs ending with a null name (or a null array) */
VECTORART_EXPORT svg_status_t _svg_attribute_get_string(const char **attributes, const char *name, const char **value,
                                                        const char *default_value);
VECTORART_EXPORT svg_status_t _svg_attribute_get_double(const char **attributes, const char *name, double *value,
                                                        double default_value);
/* The default is text, unlike the number that _svg_attribute_get_double takes, so it can carry a
   unit, as "50%" does. */
VECTORART_EXPORT svg_status_t _svg_attribute_get_length(const char **attributes, const char *name, svg_length_t *length,
                                                        const char *default_value);

/* Lengths */
VECTORART_EXPORT svg_status_t _svg_length_init(svg_length_t *length, double value);
/* Of the three initialisers only this one is told the orientation. */
VECTORART_EXPORT svg_status_t _svg_length_init_unit(svg_length_t *length, double value, svg_length_unit_t unit,
                                                    svg_length_orientation_t orientation);
VECTORART_EXPORT svg_status_t _svg_length_init_from_str(svg_length_t *length, const char *str);
VECTORART_EXPORT svg_status_t _svg_length_deinit(svg_length_t *length);
/* The length in user units: its value times its unit's factor, in single precision. */
VECTORART_EXPORT float ConvertLength(const svg_length_t *length);

/* Colours */
VECTORART_EXPORT svg_status_t _svg_color_init_rgb(svg_color_t *color, unsigned char r, unsigned char g,
                                                  unsigned char b);
VECTORART_EXPORT svg_status_t _svg_color_init_from_str(svg_color_t *color, const char *str);
VECTORART_EXPORT svg_status_t _svg_color_deinit(svg_color_t *color);
VECTORART_EXPORT unsigned int svg_color_get_red(const svg_color_t *color);
VECTORART_EXPORT unsigned int svg_color_get_green(const svg_color_t *color);
VECTORART_EXPORT unsigned int svg_color_get_blue(const svg_color_t *color);

/* Transforms */
VECTORART_EXPORT svg_status_t _svg_transform_init(svg_transform_t *transform);
VECTORART_EXPORT svg_status_t _svg_transform_deinit(svg_transform_t *transform);
/* The arguments go column by column: (a, b) is where the unit step along x lands, (c, d) the one
   along y, and (e, f) is the offset. */
VECTORART_EXPORT svg_status_t _svg_transform_init_matrix(svg_transform_t *transform, double a, double b, double c,
                                                         double d, double e, double f);
VECTORART_EXPORT svg_status_t _svg_transform_init_translate(svg_transform_t *transform, double tx, double ty);
VECTORART_EXPORT svg_status_t _svg_transform_init_scale(svg_transform_t *transform, double sx, double sy);
/* Angles are in degrees here and in the skews, while C's sin, cos and tan take radians. In SVG a
   turn of 90 is (0, 1, -1, 0, 0, 0): it takes (1, 0) to (0, 1), which is clockwise where y points
   down. */
VECTORART_EXPORT svg_status_t _svg_transform_init_rotate(svg_transform_t *transform, double degrees);
VECTORART_EXPORT svg_status_t _svg_transform_init_skew_x(svg_transform_t *transform, double degrees);
VECTORART_EXPORT svg_status_t _svg_transform_init_skew_y(svg_transform_t *transform, double degrees);
/* transform becomes: m first, then the old transform. */
VECTORART_EXPORT svg_status_t _svg_transform_multiply_into_right(const svg_transform_t *m, svg_transform_t *transform);
/* transform becomes: the old transform first, then m. */
VECTORART_EXPORT svg_status_t _svg_transform_multiply_into_left(svg_transform_t *transform, const svg_transform_t *m);
/* result: p first, then q. */
VECTORART_EXPORT svg_status_t _svg_transform_multiply(const svg_transform_t *p, const svg_transform_t *q,
                                                      svg_transform_t *result);
VECTORART_EXPORT svg_status_t _svg_transform_add_translate(svg_transform_t *transform, double tx, double ty);
VECTORART_EXPORT svg_status_t _svg_transform_add_scale(svg_transform_t *transform, double sx, double sy);
VECTORART_EXPORT svg_status_t _svg_transform_add_scale_uniform(svg_transform_t *transform, double s);
VECTORART_EXPORT svg_status_t _svg_transform_add_rotate(svg_transform_t *transform, double degrees);
VECTORART_EXPORT svg_status_t _svg_transform_add_skew_x(svg_transform_t *transform, double degrees);
VECTORART_EXPORT svg_status_t _svg_transform_add_skew_y(svg_transform_t *transform, double degrees);
/* In an SVG list the rightmost transform meets the point first: "translate(10,0) scale(2)" takes x
   = 1 to 2 and then to 12, not to 22. */
VECTORART_EXPORT svg_status_t _svg_transform_parse_str(svg_transform_t *transform, const char *str);
VECTORART_EXPORT svg_status_t _svg_transform_apply_attributes(svg_transform_t *transform, const char **attributes);

/* A view box and its preserveAspectRatio: alignment in bits 0-3 (0 none given, 1 "none", 2 xMinYMin ...
   10 xMaxYMax), bit 4 meet, bit 5 slice. */
typedef struct {
  double x, y, width, height;
  /* Alignment and the choice of meet or slice share one byte: xMaxYMax with slice is 10 | 32 = 42,
     and 42 & 15 gives the alignment 10 back. */
  unsigned char aspect_ratio;
} svg_view_box_t;

/* Named ahead of its definition because the engine's callbacks take paints by pointer. */
typedef struct svg_paint svg_paint_t;

/* The render engine: every operation gets the closure first; any status but 0 stops the element's walk. */
typedef struct {
  svg_status_t (*begin_group)(void *closure, double opacity);
  svg_status_t (*begin_element)(void *closure);
  svg_status_t (*end_element)(void *closure);
  /* The opacity is passed again at the end, so an engine can blend the finished group without
     keeping a stack of opacities. */
  svg_status_t (*end_group)(void *closure, double opacity);
  /* These callbacks see absolute coordinates only, because a path is stored without relative or
     shorthand commands. The path fuzz target replays a path with nothing set but move_to to
     arc_to, close_path and render_path. */
  svg_status_t (*move_to)(void *closure, double x, double y);
  svg_status_t (*line_to)(void *closure, double x, double y);
  svg_status_t (*curve_to)(void *closure, double x1, double y1, double x2, double y2, double x3, double y3);
  svg_status_t (*quadratic_curve_to)(void *closure, double x1, double y1, double x2, double y2);
  /* The arc comes in end-point form. Its start is the current point, which is not passed, so an
     engine has to remember where the last operation ended. */
  svg_status_t (*arc_to)(void *closure, double rx, double ry, double x_axis_rotation, int large_arc_flag,
                         int sweep_flag, double x, double y);
  svg_status_t (*close_path)(void *closure);
  svg_status_t (*set_color)(void *closure, const svg_color_t *color);
  svg_status_t (*set_fill_opacity)(void *closure, double opacity);
  svg_status_t (*set_fill_paint)(void *closure, const svg_paint_t *paint);
  svg_status_t (*set_fill_rule)(void *closure, int fill_rule);
  svg_status_t (*set_font_family)(void *closure, const char *family);
  svg_status_t (*set_font_size)(void *closure, double size);
  svg_status_t (*set_font_style)(void *closure, int style);
  svg_status_t (*set_font_weight)(void *closure, unsigned int weight);
  svg_status_t (*set_opacity)(void *closure, double opacity);
  /* Dashes are plain doubles, num_dashes of them, while the dash offset and the stroke width come
     as lengths with a unit. */
  svg_status_t (*set_stroke_dash_array)(void *closure, double *dash_array, int num_dashes);
  svg_status_t (*set_stroke_dash_offset)(void *closure, svg_length_t *offset);
  svg_status_t (*set_stroke_line_cap)(void *closure, int line_cap);
  svg_status_t (*set_stroke_line_join)(void *closure, int line_join);
  svg_status_t (*set_stroke_miter_limit)(void *closure, double limit);
  svg_status_t (*set_stroke_opacity)(void *closure, double opacity);
  svg_status_t (*set_stroke_paint)(void *closure, const svg_paint_t *paint);
  svg_status_t (*set_stroke_width)(void *closure, svg_length_t *width);
  svg_status_t (*set_text_anchor)(void *closure, unsigned int anchor);
  /* The six numbers are in the order of _svg_transform_init_matrix. */
  svg_status_t (*transform)(void *closure, double a, double b, double c, double d, double e, double f);
  svg_status_t (*apply_view_box)(void *closure, svg_view_box_t view_box, svg_length_t *width, svg_length_t *height);
  svg_status_t (*set_viewport_dimension)(void *closure, svg_length_t *width, svg_length_t *height);
  svg_status_t (*render_line)(void *closure, svg_length_t *x1, svg_length_t *y1, svg_length_t *x2, svg_length_t *y2);
  /* Takes no geometry: it acts on what the calls from move_to to close_path have built up. The
     other render_ callbacks get their shape as lengths, still in the document's units, for the
     engine to convert. */
  svg_status_t (*render_path)(void *closure);
  svg_status_t (*render_ellipse)(void *closure, svg_length_t *cx, svg_length_t *cy, svg_length_t *rx, svg_length_t *ry);
  svg_status_t (*render_rect)(void *closure, svg_length_t *x, svg_length_t *y, svg_length_t *width,
                              svg_length_t *height, svg_length_t *rx, svg_length_t *ry);
  svg_status_t (*render_text)(void *closure, svg_length_t *x, svg_length_t *y, const char *utf8);
  /* width and height are the size of the image data; x, y, w and h are the box to draw it in. */
  svg_status_t (*render_image)(void *closure, unsigned char *data, unsigned int width, unsigned int height,
                               svg_length_t *x, svg_length_t *y, svg_length_t *w, svg_length_t *h);
} svg_render_engine_t;

/* Path operation codes as stored: every command is kept in one of these absolute forms. */
typedef enum {
  /* The codes have gaps, so a table indexed by them needs 19 entries, not 6. Going by the matching
     callbacks, a move or line takes 2 numbers, a curve 6, a quadratic curve 4, an arc 7 and a
     close none. */
  SVG_PATH_OP_MOVE_TO = 0,
  SVG_PATH_OP_LINE_TO = 2,
  SVG_PATH_OP_CURVE_TO = 8,
  SVG_PATH_OP_QUADRATIC_CURVE_TO = 12,
  SVG_PATH_OP_ARC_TO = 16,
  SVG_PATH_OP_CLOSE_PATH = 18
} svg_path_op_t;

/* Readers must go by num_ops and num_args, not by this size. Ten curves take 60 arguments and
   leave 4 places, too few for an eleventh, whether that one is split or starts the next chunk. */
#define SVG_PATH_CHUNK_SIZE 64

/* Chunks are linked both ways, so a path can grow by another chunk without moving the ones it has. */
typedef struct svg_path_op_buf {
  int num_ops;
  int op[SVG_PATH_CHUNK_SIZE];
  struct svg_path_op_buf *next, *prev;
} svg_path_op_buf_t;

typedef struct svg_path_arg_buf {
  /* Counts numbers, not operations: one curve adds 6. */
  int num_args;
  double arg[SVG_PATH_CHUNK_SIZE];
  struct svg_path_arg_buf *next, *prev;
} svg_path_arg_buf_t;

typedef struct {
  /* Start of the current subpath. In SVG, closing a subpath brings the current point back here,
     and a relative command that follows counts from it. */
  double last_move_x, last_move_y;
  /* Relative commands are resolved against this point before they are stored: at (10, 5), a
     relative line by (3, 0) becomes a line to (13, 5). */
  double current_x, current_y;
  int last_op;
  /* First control point for a smooth curve: the last control point mirrored in the current point.
     After a curve with second control point (8, 2) that ends at (10, 5), it is (2 * 10 - 8, 2 * 5
     - 2) = (12, 8). */
  double reflected_cubic_x, reflected_cubic_y;
  /* Kept apart from the cubic pair because in SVG a smooth quadratic continues only a quadratic,
     and a smooth cubic only a cubic. */
  double reflected_quad_x, reflected_quad_y;
  /* Copying the struct by assignment would leave two paths pointing at the same chunks; use
     _svg_path_init_copy. */
  svg_path_op_buf_t *op_head, *op_tail;
  svg_path_arg_buf_t *arg_head, *arg_tail;
} svg_path_t;

/* Paths */
VECTORART_EXPORT svg_status_t _svg_path_init(svg_path_t *path);
/* Allocates the record too, and is paired with _svg_path_destroy. _svg_path_init works on the
   caller's own storage and is paired with _svg_path_deinit. */
VECTORART_EXPORT svg_status_t _svg_path_create(svg_path_t **path);
/* path may be raw storage, as in the path fuzz target, so do not pass one that already holds
   chunks: they would be lost. */
VECTORART_EXPORT svg_status_t _svg_path_init_copy(svg_path_t *path, const svg_path_t *other);
VECTORART_EXPORT svg_status_t _svg_path_deinit(svg_path_t *path);
VECTORART_EXPORT svg_status_t _svg_path_destroy(svg_path_t *path);
/* No count is passed, so args must hold as many numbers as op takes: 6 for a curve, 7 for an arc. */
VECTORART_EXPORT svg_status_t _svg_path_add(svg_path_t *path, svg_path_op_t op, const double *args);
VECTORART_EXPORT svg_status_t _svg_path_add_from_str(svg_path_t *path, const char *str);
VECTORART_EXPORT svg_status_t _svg_path_apply_attributes(svg_path_t *path, const char **attributes);
/* The path is const, so one path can be replayed repeatedly and into different engines. */
VECTORART_EXPORT svg_status_t _svg_path_render(const svg_path_t *path, const svg_render_engine_t *engine,
                                               void *closure);
VECTORART_EXPORT svg_status_t _svg_path_move_to(svg_path_t *path, double x, double y);
VECTORART_EXPORT svg_status_t _svg_path_rel_move_to(svg_path_t *path, double dx, double dy);
VECTORART_EXPORT svg_status_t _svg_path_line_to(svg_path_t *path, double x, double y);
VECTORART_EXPORT svg_status_t _svg_path_rel_line_to(svg_path_t *path, double dx, double dy);
/* Stored as an ordinary line with y taken from the current point: at (10, 5), x = 20 gives a line
   to (20, 5). */
VECTORART_EXPORT svg_status_t _svg_path_horizontal_line_to(svg_path_t *path, double x);
VECTORART_EXPORT svg_status_t _svg_path_rel_horizontal_line_to(svg_path_t *path, double dx);
VECTORART_EXPORT svg_status_t _svg_path_vertical_line_to(svg_path_t *path, double y);
VECTORART_EXPORT svg_status_t _svg_path_rel_vertical_line_to(svg_path_t *path, double dy);
VECTORART_EXPORT svg_status_t _svg_path_curve_to(svg_path_t *path, double x1, double y1, double x2, double y2,
                                                 double x3, double y3);
VECTORART_EXPORT svg_status_t _svg_path_rel_curve_to(svg_path_t *path, double dx1, double dy1, double dx2, double dy2,
                                                     double dx3, double dy3);
/* The first control point is not passed, as it follows from the curve before: it is the reflected
   cubic point kept in the path. */
VECTORART_EXPORT svg_status_t _svg_path_smooth_curve_to(svg_path_t *path, double x2, double y2, double x3, double y3);
VECTORART_EXPORT svg_status_t _svg_path_rel_smooth_curve_to(svg_path_t *path, double dx2, double dy2, double dx3,
                                                            double dy3);
VECTORART_EXPORT svg_status_t _svg_path_quadratic_curve_to(svg_path_t *path, double x1, double y1, double x2,
                                                           double y2);
VECTORART_EXPORT svg_status_t _svg_path_rel_quadratic_curve_to(svg_path_t *path, double dx1, double dy1, double dx2,
                                                               double dy2);
VECTORART_EXPORT svg_status_t _svg_path_smooth_quadratic_curve_to(svg_path_t *path, double x2, double y2);
VECTORART_EXPORT svg_status_t _svg_path_rel_smooth_quadratic_curve_to(svg_path_t *path, double dx2, double dy2);
VECTORART_EXPORT svg_status_t _svg_path_arc_to(svg_path_t *path, double rx, double ry, double x_axis_rotation,
                                               int large_arc_flag, int sweep_flag, double x, double y);
/* Only the end point is relative; the radii, the rotation and the flags mean the same as in the
   absolute form. */
VECTORART_EXPORT svg_status_t _svg_path_rel_arc_to(svg_path_t *path, double rx, double ry, double x_axis_rotation,
                                                   int large_arc_flag, int sweep_flag, double dx, double dy);
VECTORART_EXPORT svg_status_t _svg_path_close_path(svg_path_t *path);

/* Declared before their structs because the records point at one another: a document at its root
   element, an element and its style back at the document. */
typedef struct svg_document svg_document_t;
typedef struct svg_element svg_element_t;
typedef struct svg_gradient svg_gradient_t;

typedef enum {
  SVG_PAINT_TYPE_NONE = 0,
  SVG_PAINT_TYPE_COLOR = 1,
  SVG_PAINT_TYPE_GRADIENT = 2,
  SVG_PAINT_TYPE_PATTERN = 3
} svg_paint_type_t;

/* type says which member of p may be read; with SVG_PAINT_TYPE_NONE none of them may. Gradients
   and patterns are held by pointer, so a copied struct refers to the same one. */
struct svg_paint {
  svg_paint_type_t type;
  union {
    svg_color_t color;
    svg_gradient_t *gradient;
    svg_element_t *pattern_element;
  } p;
};

/* Style flag bits: one per property set on the element, and two that hold values (displayed, visible). */
#define SVG_STYLE_FLAG_COLOR (1ull << 1)
#define SVG_STYLE_FLAG_DISPLAY (1ull << 8)
#define SVG_STYLE_FLAG_FILL_OPACITY (1ull << 9)
#define SVG_STYLE_FLAG_FILL_PAINT (1ull << 10)
#define SVG_STYLE_FLAG_FILL_RULE (1ull << 11)
#define SVG_STYLE_FLAG_FONT_FAMILY (1ull << 12)
#define SVG_STYLE_FLAG_FONT_SIZE (1ull << 13)
#define SVG_STYLE_FLAG_FONT_STYLE (1ull << 16)
#define SVG_STYLE_FLAG_FONT_WEIGHT (1ull << 18)
#define SVG_STYLE_FLAG_OPACITY (1ull << 27)
#define SVG_STYLE_FLAG_STROKE_DASH_ARRAY (1ull << 30)
#define SVG_STYLE_FLAG_STROKE_DASH_OFFSET (1ull << 31)
/* From this bit on a shift needs 64 bits: shifting a 32-bit 1 by 32 is undefined, so the ull
   suffix and the uint64_t flags field belong together. */
#define SVG_STYLE_FLAG_STROKE_LINE_CAP (1ull << 32)
#define SVG_STYLE_FLAG_STROKE_LINE_JOIN (1ull << 33)
#define SVG_STYLE_FLAG_STROKE_MITER_LIMIT (1ull << 34)
#define SVG_STYLE_FLAG_STROKE_OPACITY (1ull << 35)
#define SVG_STYLE_FLAG_STROKE_PAINT (1ull << 36)
#define SVG_STYLE_FLAG_STROKE_WIDTH (1ull << 37)
#define SVG_STYLE_FLAG_TEXT_ANCHOR (1ull << 38)
#define SVG_STYLE_FLAG_VISIBILITY (1ull << 40)

typedef struct {
  svg_document_t *document;
  /* Separates a property the element set from one that merely has some value: fill_opacity alone
     cannot show whether the element gave it or should inherit it. */
  uint64_t flags;
  double fill_opacity;
  svg_paint_t fill_paint;
  int fill_rule; /* 0 non-zero, 1 even-odd */
  /* A pointer, like stroke_dash_array below: assigning one style to another would share the
     memory, so copy with _svg_style_init_copy. */
  char *font_family;
  svg_length_t font_size;
  int font_style;
  unsigned int font_weight;
  double opacity;
  double *stroke_dash_array;
  int num_dashes;
  svg_length_t stroke_dash_offset;
  /* The stroke fields have matching set_stroke_ callbacks in the engine record, although
     vectorart's own renders draw only fills. */
  int stroke_line_cap;
  int stroke_line_join;
  double stroke_miter_limit;
  double stroke_opacity;
  svg_paint_t stroke_paint;
  svg_length_t stroke_width;
  svg_color_t color;
  unsigned int text_anchor;
} svg_style_t;

/* Styles and paints */
VECTORART_EXPORT svg_status_t _svg_style_init_empty(svg_style_t *style, svg_document_t *document);
VECTORART_EXPORT svg_status_t _svg_style_init_defaults(svg_style_t *style, svg_document_t *document);
VECTORART_EXPORT svg_status_t _svg_style_init_copy(svg_style_t *style, const svg_style_t *other);
VECTORART_EXPORT svg_status_t _svg_style_deinit(svg_style_t *style);
VECTORART_EXPORT svg_status_t _svg_style_apply_attributes(svg_style_t *style, const char **attributes);
VECTORART_EXPORT svg_status_t _svg_style_render(const svg_style_t *style, const svg_render_engine_t *engine,
                                                void *closure);
VECTORART_EXPORT double _svg_style_get_opacity(const svg_style_t *style);
/* This and the visibility query answer with a status, in which SVGSTAT_OK is 0: a bare "if" on the
   result is true for every status except OK. */
VECTORART_EXPORT svg_status_t _svg_style_get_display(const svg_style_t *style);
VECTORART_EXPORT svg_status_t _svg_style_get_visibility(const svg_style_t *style);
/* The document is needed for paints such as url(#g), which name an element by its id. */
VECTORART_EXPORT svg_status_t _svg_paint_init(svg_paint_t *paint, svg_document_t *document, const char *str);
VECTORART_EXPORT svg_status_t _svg_paint_deinit(svg_paint_t *paint);

/* Element ids: the document's table refers to elements without owning them. */
VECTORART_EXPORT svg_status_t _svg_fetch_element_by_id(svg_document_t *document, const char *id,
                                                       svg_element_t **element_ret);

typedef enum {
  SVG_ELEMENT_KIND_SVG = 0,
  SVG_ELEMENT_KIND_G = 1,
  SVG_ELEMENT_KIND_DEFS = 2,
  SVG_ELEMENT_KIND_USE = 3,
  SVG_ELEMENT_KIND_SYMBOL = 4,
  SVG_ELEMENT_KIND_PATH = 5,
  SVG_ELEMENT_KIND_CIRCLE = 6,
  SVG_ELEMENT_KIND_ELLIPSE = 7,
  SVG_ELEMENT_KIND_LINE = 8,
  SVG_ELEMENT_KIND_RECT = 9,
  SVG_ELEMENT_KIND_TEXT = 10,
  /* Covers linear and radial gradients alike; the type field of svg_gradient_t tells them apart. */
  SVG_ELEMENT_KIND_GRADIENT = 11,
  SVG_ELEMENT_KIND_IMAGE = 12,
  SVG_ELEMENT_KIND_PATTERN = 13
} svg_element_kind_t;

typedef struct {
  /* An array of pointers, not of elements: when it grows only the pointers move, so parent links
     and the id table stay valid. num_elements slots are in use out of element_size. */
  svg_element_t **element;
  int num_elements;
  int element_size;
  /* In SVG a plain g has no size or view box; these fields serve kinds such as svg. */
  svg_length_t width, height;
  svg_view_box_t view_box;
  svg_length_t x, y;
} svg_group_t;

typedef struct {
  svg_length_t x, y, width, height, rx, ry;
} svg_rect_t;

typedef struct {
  /* Describes a circle as well, with rx equal to ry; the element union has no separate circle
     record. */
  svg_length_t cx, cy, rx, ry;
} svg_ellipse_t;

typedef struct {
  svg_length_t x1, y1, x2, y2;
} svg_line_t;

typedef struct {
  svg_length_t x, y;
  char *chars;
  int len;
} svg_text_t;

typedef enum { SVG_GRADIENT_LINEAR = 0, SVG_GRADIENT_RADIAL = 1 } svg_gradient_type_t;
/* With BBOX, coordinates are fractions of the painted shape's bounding box: 0.5 on a box from x =
   100 to 300 is 200. With USER they are plain user units. */
typedef enum { SVG_COORD_SPACE_USER = 0, SVG_COORD_SPACE_BBOX = 1 } svg_coord_space_t;
/* Decides the colour beyond the gradient's ends: at position 1.25, pad takes the colour at 1,
   repeat the one at 0.25 and reflect the one at 0.75. */
typedef enum { SVG_SPREAD_PAD = 0, SVG_SPREAD_REPEAT = 1, SVG_SPREAD_REFLECT = 2 } svg_spread_t;

typedef struct {
  svg_color_t color;
  double offset;
  /* Separate because svg_color_t has no alpha. */
  double opacity;
} svg_gradient_stop_t;

struct svg_gradient {
  /* Needed to read geometry: entry 2 is x2 in a linear gradient but the radius in a radial one,
     and a linear gradient leaves entry 4 unused. */
  svg_gradient_type_t type;
  svg_length_t geometry[5]; /* linear: x1 y1 x2 y2; radial: cx cy r fx fy */
  svg_coord_space_t units;
  svg_spread_t spread;
  svg_transform_t transform;
  /* num_stops entries are in use out of stops_size. */
  svg_gradient_stop_t *stops;
  int num_stops;
  int stops_size;
};

typedef struct {
  svg_element_t *group_element; /* the content, kind g */
  /* Applies to the pattern's own x, y, width and height, while content_units applies to what is
     drawn inside; the two can differ. */
  svg_coord_space_t units;
  svg_coord_space_t content_units;
  svg_length_t x, y, width, height;
  svg_transform_t transform;
} svg_pattern_t;

struct svg_element {
  svg_element_t *parent;
  svg_document_t *document;
  svg_transform_t transform;
  svg_style_t style;
  svg_element_kind_t kind;
  /* Key for look-ups in the document's id table. As the table does not own its elements, one
     destroyed while still listed would leave a dangling pointer there. */
  char *id;
  /* kind decides which member is valid, so check it before reading. There are 14 kinds and 8
     members: some kinds share a member, and there is none for images. */
  union {
    svg_group_t group;
    svg_path_t path;
    svg_ellipse_t ellipse;
    svg_line_t line;
    svg_rect_t rect;
    svg_text_t text;
    svg_gradient_t gradient;
    svg_pattern_t pattern;
  } e;
};

/* Incomplete here, so users of this header can hold a pointer to it but not look inside. */
typedef struct svg_parser_state svg_parser_state_t;

typedef struct {
  /* Leads back to the document that this parser is embedded in, so code that is handed only the
     parser can reach the tree. */
  svg_document_t *document;
  void *ctxt; /* the XML push parser of an open parse */
  /* A depth and not a flag, because unknown elements nest: over <foo><bar/></foo> it goes 1, 2, 1,
     0, and only at 0 is the parser outside them again. */
  unsigned int unknown_element_depth;
  svg_parser_state_t *state;
  void *entities; /* entity name to record, while a parse is open */
  /* Keeps a failure met inside the XML parser's callbacks until the parse function can return it. */
  svg_status_t status;
  /* Replacement text handed out so far, and the document bytes pushed, which bound it (entity bombs). */
  unsigned long entity_bytes, entity_budget;
} svg_parser_t;

struct svg_document {
  char *dir_name;
  svg_element_t *element;
  void *element_ids;
  svg_parser_t parser;
  /* Clones count because uses multiply: eleven levels of ten uses each stand for 10^11 copies of a
     single shape, from a very short document. */
  unsigned long element_count; /* clones included */
  int truncated;               /* the element bound cut the document: elements were left out */
};

/* Gradients and patterns */
VECTORART_EXPORT svg_status_t _svg_gradient_init(svg_gradient_t *gradient);
VECTORART_EXPORT svg_status_t _svg_gradient_set_type(svg_gradient_t *gradient, svg_gradient_type_t type);
VECTORART_EXPORT svg_status_t _svg_gradient_add_stop(svg_gradient_t *gradient, double offset, const svg_color_t *color,
                                                     double opacity);
VECTORART_EXPORT svg_status_t _svg_gradient_init_copy(svg_gradient_t *gradient, const svg_gradient_t *other);
VECTORART_EXPORT svg_status_t _svg_gradient_deinit(svg_gradient_t *gradient);
/* The document is needed to follow a reference to another gradient, as in xlink:href="#g". */
VECTORART_EXPORT svg_status_t _svg_gradient_apply_attributes(svg_gradient_t *gradient, svg_document_t *document,
                                                             const char **attributes);
/* parent and document are for the content group, which is an element of its own. */
VECTORART_EXPORT svg_status_t _svg_pattern_init(svg_pattern_t *pattern, svg_element_t *parent,
                                                svg_document_t *document);
VECTORART_EXPORT svg_status_t _svg_pattern_init_copy(svg_pattern_t *pattern, const svg_pattern_t *other);
VECTORART_EXPORT svg_status_t _svg_pattern_deinit(svg_pattern_t *pattern);
VECTORART_EXPORT svg_status_t _svg_pattern_apply_attributes(svg_pattern_t *pattern, const char **attributes);
VECTORART_EXPORT svg_pattern_t *svg_element_pattern(svg_element_t *element);

/* Elements and groups */
VECTORART_EXPORT svg_status_t _svg_element_create(svg_element_t **element, svg_element_kind_t kind,
                                                  svg_element_t *parent, svg_document_t *document);
/* Fills storage the caller supplies, to be ended with _svg_element_deinit, as does
   _svg_element_init_copy. _svg_element_create and _svg_element_clone allocate the element and go
   with _svg_element_destroy. */
VECTORART_EXPORT svg_status_t _svg_element_init(svg_element_t *element, svg_element_kind_t kind, svg_element_t *parent,
                                                svg_document_t *document);
VECTORART_EXPORT svg_status_t _svg_element_init_copy(svg_element_t *element, const svg_element_t *other);
VECTORART_EXPORT svg_status_t _svg_element_clone(svg_element_t **element, const svg_element_t *other);
VECTORART_EXPORT svg_status_t _svg_element_deinit(svg_element_t *element);
VECTORART_EXPORT svg_status_t _svg_element_destroy(svg_element_t *element);
VECTORART_EXPORT svg_status_t _svg_element_apply_attributes(svg_element_t *element, const char **attributes);
VECTORART_EXPORT svg_status_t svg_element_render(svg_element_t *element, const svg_render_engine_t *engine,
                                                 void *closure);
VECTORART_EXPORT svg_status_t _svg_element_get_nearest_viewport(svg_element_t *element, svg_element_t **viewport);
/* A view box is four numbers, as in "0 0 24 24": left, top, width and height. They come back
   through separate pointers, without the aspect ratio, which is another attribute. */
VECTORART_EXPORT svg_status_t _svg_element_parse_view_box(const char *view_box_str, double *x, double *y, double *width,
                                                          double *height);
VECTORART_EXPORT svg_status_t _svg_element_parse_aspect_ratio(const char *aspect_ratio_str, svg_view_box_t *view_box);
VECTORART_EXPORT svg_status_t _svg_store_element_by_id(svg_document_t *document, svg_element_t *element);
VECTORART_EXPORT svg_status_t _svg_group_init(svg_group_t *group);
VECTORART_EXPORT svg_status_t _svg_group_init_copy(svg_group_t *group, const svg_group_t *other);
VECTORART_EXPORT svg_status_t _svg_group_deinit(svg_group_t *group);
VECTORART_EXPORT svg_status_t _svg_group_add_element(svg_group_t *group, svg_element_t *element);
VECTORART_EXPORT svg_status_t _svg_group_render(svg_group_t *group, const svg_render_engine_t *engine, void *closure);
VECTORART_EXPORT svg_status_t _svg_group_get_size(const svg_group_t *group, svg_length_t *width, svg_length_t *height);
/* The lengths come back with their units; ConvertLength turns them into user units. */
VECTORART_EXPORT svg_status_t svg_get_size(const svg_document_t *document, svg_length_t *width, svg_length_t *height);
VECTORART_EXPORT svg_status_t svg_render(svg_document_t *document, const svg_render_engine_t *engine, void *closure);

/* Shapes and text */
VECTORART_EXPORT svg_status_t _svg_rect_init(svg_rect_t *rect);
VECTORART_EXPORT svg_status_t _svg_ellipse_init(svg_ellipse_t *ellipse);
VECTORART_EXPORT svg_status_t _svg_line_init(svg_line_t *line);
VECTORART_EXPORT svg_status_t _svg_text_init(svg_text_t *text);
VECTORART_EXPORT svg_status_t _svg_text_init_copy(svg_text_t *text, const svg_text_t *other);
VECTORART_EXPORT svg_status_t _svg_text_deinit(svg_text_t *text);
/* Takes a length because XML parsers hand out text that is not zero-terminated, and may split one
   run of it over several calls; the pieces add up. */
VECTORART_EXPORT svg_status_t _svg_text_append_chars(svg_text_t *text, const char *chars, int len);
VECTORART_EXPORT svg_status_t _svg_text_apply_attributes(svg_text_t *text, const char **attributes);

/* The SDL engine the public renderer walks documents with, and its build of the grey rasteriser (a
   GY_Raster_Funcs record). */
VECTORART_EXPORT extern const svg_render_engine_t svg_sdl_engine;
/* Only the struct's tag is known here, so code needs the rasteriser's own header to reach its
   members. */
VECTORART_EXPORT extern const struct GY_Raster_Funcs_ svg_gy_grays_raster;

/* Documents and parsing */
VECTORART_EXPORT svg_status_t svg_create(svg_document_t **document);
/* Elements and styles point back at their document, so pointers into the tree must not be used
   after this. */
VECTORART_EXPORT svg_status_t svg_destroy(svg_document_t *document);
VECTORART_EXPORT svg_status_t svg_parse(svg_document_t *document, const char *filename);
VECTORART_EXPORT svg_status_t svg_parse_file(svg_document_t *document, FILE *file);
/* The size is given, so buf needs no terminating zero. */
VECTORART_EXPORT svg_status_t svg_parse_buffer(svg_document_t *document, const char *buf, unsigned long count);
/* Opens a parse in pieces: call this once, then svg_parse_chunk for each piece, then
   svg_parse_chunk_end. With a push parser a piece may end anywhere, even inside a tag. The
   parser's ctxt and entities belong to the time between begin and end. */
VECTORART_EXPORT svg_status_t svg_parse_chunk_begin(svg_document_t *document);
VECTORART_EXPORT svg_status_t svg_parse_chunk(svg_document_t *document, const char *buf, unsigned long count);
VECTORART_EXPORT svg_status_t svg_parse_chunk_end(svg_document_t *document);

#ifdef __cplusplus
}
#endif

#endif
