/* vectorart's SVG records and the svg_ and _svg_ functions it exports: character classes, numbers, lengths,
   colours, transform lists, attribute look-ups and path data.

   Every function that can fail returns an svg_status_t. */
#ifndef VECTORART_SVG_H
#define VECTORART_SVG_H

#include <stdint.h>

#include "vectorart_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  SVGSTAT_OK = 0,
  SVGSTAT_NO_MEMORY = 1,
  SVGSTAT_READ_ERROR = 2,
  SVGSTAT_FILE_MISSING = 3,
  SVGSTAT_BAD_VALUE = 4,
  SVGSTAT_BAD_CALL = 5,
  SVGSTAT_BAD_SYNTAX = 6,
  SVGSTAT_NUMBERS_EXHAUSTED = 1001,
  SVGSTAT_NOT_APPLICABLE = 1002,
  SVGSTAT_ATTRIBUTE_ABSENT = 1003
} svg_status_t;

/* Character classes of svg_ascii_table, one word per byte value (bytes 128..255 have none). */
enum {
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

VECTORART_EXPORT extern const uint16_t *const svg_ascii_table;

/* Length units, in the order of their codes. */
typedef enum {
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
  SVG_LENGTH_ORIENTATION_HORIZONTAL = 0,
  SVG_LENGTH_ORIENTATION_VERTICAL = 1,
  SVG_LENGTH_ORIENTATION_OTHER = 2
} svg_length_orientation_t;

typedef struct {
  double value;
  unsigned char unit : 4;
  unsigned char orientation : 2;
  unsigned char reserved : 2; /* left as found by every operation */
} svg_length_t;

typedef struct {
  int is_current_color; /* 1 for "currentColor" */
  int rgb; /* 0xRRGGBB */
} svg_color_t;

/* A point (x, y) maps to (a x + c y + e, b x + d y + f). */
typedef struct {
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
VECTORART_EXPORT void _svg_str_skip_space(const char **str);
VECTORART_EXPORT void _svg_str_skip_char(const char **str, char c);
VECTORART_EXPORT void _svg_str_skip_space_or_char(const char **str, char c);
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
VECTORART_EXPORT svg_status_t _svg_attribute_get_length(const char **attributes, const char *name, svg_length_t *length,
                                                        const char *default_value);

/* Lengths */
VECTORART_EXPORT svg_status_t _svg_length_init(svg_length_t *length, double value);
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
VECTORART_EXPORT svg_status_t _svg_transform_init_matrix(svg_transform_t *transform, double a, double b, double c,
                                                         double d, double e, double f);
VECTORART_EXPORT svg_status_t _svg_transform_init_translate(svg_transform_t *transform, double tx, double ty);
VECTORART_EXPORT svg_status_t _svg_transform_init_scale(svg_transform_t *transform, double sx, double sy);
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
VECTORART_EXPORT svg_status_t _svg_transform_parse_str(svg_transform_t *transform, const char *str);
VECTORART_EXPORT svg_status_t _svg_transform_apply_attributes(svg_transform_t *transform, const char **attributes);

#ifdef __cplusplus
}
#endif

#endif
