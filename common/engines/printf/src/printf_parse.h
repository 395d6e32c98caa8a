// Parsing a printf format (narrow or wide) into directives and argument kinds, and fetching the arguments
// by kind, so that each directive can be produced on its own with arguments in any order (%2$s %1$s).
// vernac, toolbase, catalogaccess and strformat build this code into themselves.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

// Flag bits of a directive.
enum : int {
  FLAG_GROUP = 1,  // '\''
  FLAG_LEFT = 2,  // '-'
  FLAG_SHOWSIGN = 4,  // '+'
  FLAG_SPACE = 8,  // ' '
  FLAG_ALT = 16,  // '#'
  FLAG_ZERO = 32,  // '0'
  FLAG_LOCALDIGITS = 64,  // 'I', the C library's locale digits
};

// An index that names no argument.
inline constexpr size_t ARG_NONE = SIZE_MAX;

struct printf_directive {
  size_t dir_start;  // positions in the format: the '%'
  size_t dir_end;  // after the conversion character
  int flags;
  size_t width_start;  // the width text ('*' alone for an argument width); equal when there is none
  size_t width_end;
  size_t width_arg_index;
  size_t precision_start;  // the text from the '.' on
  size_t precision_end;
  size_t precision_arg_index;
  int conversion;
  size_t arg_index;  // ARG_NONE for %%
};

// Room for this many directives and arguments without allocating.
inline constexpr size_t kPrintfInline = 32;

struct printf_directives {
  size_t count;
  printf_directive *dir;  // count + 1 entries: the last one's start is the end of the format
  size_t max_width_length;
  size_t max_precision_length;
  printf_directive direct_alloc_dir[kPrintfInline + 1];  // and the end's entry
};

// Argument kinds; long is 64-bit here, like intmax_t, size_t and ptrdiff_t.
enum arg_type {
  TYPE_NONE,
  TYPE_SCHAR,
  TYPE_UCHAR,
  TYPE_SHORT,
  TYPE_USHORT,
  TYPE_INT,
  TYPE_UINT,
  TYPE_LONGINT,
  TYPE_ULONGINT,
  TYPE_LONGLONGINT,
  TYPE_ULONGLONGINT,
  TYPE_DOUBLE,
  TYPE_LONGDOUBLE,
  TYPE_CHAR,
  TYPE_WIDE_CHAR,
  TYPE_STRING,
  TYPE_WIDE_STRING,
  TYPE_POINTER,
  TYPE_COUNT_SCHAR_POINTER,
  TYPE_COUNT_SHORT_POINTER,
  TYPE_COUNT_INT_POINTER,
  TYPE_COUNT_LONGINT_POINTER,
  TYPE_COUNT_LONGLONGINT_POINTER,
};

struct printf_argument {
  int type;
  union {
    signed char a_schar;
    unsigned char a_uchar;
    short a_short;
    unsigned short a_ushort;
    int a_int;
    unsigned int a_uint;
    long a_longint;
    unsigned long a_ulongint;
    long long a_longlongint;
    unsigned long long a_ulonglongint;
    double a_double;
    long double a_longdouble;
    int a_char;
    wint_t a_wide_char;
    const char *a_string;
    const wchar_t *a_wide_string;
    void *a_pointer;
    signed char *a_count_schar_pointer;
    short *a_count_short_pointer;
    int *a_count_int_pointer;
    long *a_count_longint_pointer;
    long long *a_count_longlongint_pointer;
  } a;
};

struct printf_arguments {
  size_t count;
  printf_argument *arg;
  printf_argument direct_alloc_arg[kPrintfInline];
};

namespace printf_engine {

// 0, or -1 with errno EINVAL (invalid format) or ENOMEM; on failure both lists are already released.
int parse_format(const char *format, printf_directives *d, printf_arguments *a);
int parse_format(const wchar_t *format, printf_directives *d, printf_arguments *a);

// Releases what a successful parse allocated.
void free_parsed(printf_directives *d, printf_arguments *a);

}  // namespace printf_engine

extern "C" {
// Reads every argument by its kind, in index order; -1 when a number is unused or a kind unknown. Exported
// by the libraries that build the engine in, but where a version script keeps it inside.
__attribute__((visibility("default"))) int printf_fetchargs(va_list args, printf_arguments *a);
}
