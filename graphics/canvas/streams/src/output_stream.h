// Byte sinks of the document back ends. Every stream kind begins with the base record; the status is sticky
// and creators never return null, so callers learn of failures from the status alone.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "array.h"
#include "status.h"

typedef canvas_status_t (*canvas_write_func_t)(void *closure, const unsigned char *data, unsigned int length);
typedef canvas_status_t (*canvas_close_func_t)(void *closure);

struct canvas_output_stream_t;
typedef canvas_status_t (*canvas_output_stream_write_func_t)(canvas_output_stream_t *stream, const unsigned char *data,
                                                             unsigned int length);
typedef canvas_status_t (*canvas_output_stream_close_func_t)(canvas_output_stream_t *stream);

struct canvas_output_stream_t {
  canvas_output_stream_write_func_t write_func;
  canvas_output_stream_close_func_t close_func;
  long position;
  canvas_status_t status;
  bool closed;
};

extern canvas_output_stream_t _canvas_output_stream_nil;
extern canvas_output_stream_t _canvas_output_stream_nil_write_error;

void _canvas_output_stream_init(canvas_output_stream_t *stream, canvas_output_stream_write_func_t write_func,
                                canvas_output_stream_close_func_t close_func);
canvas_status_t _canvas_output_stream_fini(canvas_output_stream_t *stream);

canvas_output_stream_t *_canvas_output_stream_create(canvas_write_func_t write_func, canvas_close_func_t close_func,
                                                     void *closure);
canvas_output_stream_t *_canvas_output_stream_create_for_file(FILE *file);
canvas_output_stream_t *_canvas_output_stream_create_for_filename(const char *filename);
canvas_output_stream_t *_canvas_output_stream_create_in_error(canvas_status_t status);
canvas_output_stream_t *_canvas_null_stream_create();
canvas_output_stream_t *_canvas_memory_stream_create();

canvas_status_t _canvas_output_stream_close(canvas_output_stream_t *stream);
canvas_status_t _canvas_output_stream_destroy(canvas_output_stream_t *stream);

void _canvas_output_stream_write(canvas_output_stream_t *stream, const void *data, unsigned int length);
void _canvas_output_stream_write_hex_string(canvas_output_stream_t *stream, const char *data, unsigned int length);
void _canvas_output_stream_printf(canvas_output_stream_t *stream, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
void _canvas_output_stream_vprintf(canvas_output_stream_t *stream, const char *fmt, va_list ap)
    __attribute__((format(printf, 2, 0)));
long _canvas_output_stream_get_position(canvas_output_stream_t *stream);
canvas_status_t _canvas_output_stream_get_status(canvas_output_stream_t *stream);

unsigned int _canvas_memory_stream_length(canvas_output_stream_t *stream);
void _canvas_memory_stream_copy(canvas_output_stream_t *stream, canvas_output_stream_t *dest);
// The bytes a memory stream holds (valid until its next write or its close); null when it holds none.
const unsigned char *_canvas_memory_stream_data(canvas_output_stream_t *stream);

// Writes `d` as the document formats want it: no exponent, no locale, trailing zeros trimmed; six decimals
// (three when `limited_precision`), more below 0.1 to keep six significant digits. Returns the text length.
int _canvas_format_double(char *buffer, size_t size, double d, bool limited_precision);

// A number as the documents' readers take it: PDF's and PostScript's integers reach 2^31 - 1, and a whole
// number is written without a point, so larger magnitudes (infinities too) are held at that limit; NaN,
// which is no number, becomes 0. Every "%f" and "%g" goes through it.
inline double _canvas_output_number(double d) {
  constexpr double limit = 2147483647.0;
  if (d != d) return 0;
  return d < -limit ? -limit : d > limit ? limit : d;
}
// A length the caller chose (a line width, a dash) as a document may write it: finite, and no longer than
// any drawing can reach (the 24.8 device range, which every path coordinate saturates to); NaN becomes
// `if_nan`.
double _canvas_output_length(double length, double if_nan);
// A miter limit as a document may write it: at least 1, as every format asks (NaN, which never miters,
// included), and finite.
double _canvas_output_miter_limit(double limit);
