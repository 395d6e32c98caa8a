// The format parser of the positional printf engine, over bytes and over wide characters alike, and the
// argument fetcher.
#include "printf_parse.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

bool is_digit(wchar_t c) { return c >= '0' && c <= '9'; }

// Grows an array that starts in inline storage to hold needed items, more than it has; false when out of
// memory. The callers test the capacity first: most formats never leave the inline storage.
template <class T> bool grow(T **items, size_t *capacity, size_t needed, T *inline_storage) {
  // A far index gets its exact size instead of the doubled one: from 32, needing 33 gives 64,
  // needing 100 gives 100.
  size_t grown = *capacity * 2;
  if (grown < needed) grown = needed;
  if (grown > SIZE_MAX / sizeof(T)) return false;
  T *moved;
  if (*items == inline_storage) {
    moved = static_cast<T *>(malloc(grown * sizeof(T)));
    // The inline array belongs to the caller's struct and cannot go to realloc, so the first move
    // copies by hand. Both ways move raw bytes, so T must stay trivially copyable.
    if (moved != nullptr) memcpy(moved, *items, *capacity * sizeof(T));
  } else {
    moved = static_cast<T *>(realloc(*items, grown * sizeof(T)));
  }
  // On failure items and capacity keep their old values, and a failed realloc leaves the old block
  // allocated, so free_parsed can still release it.
  if (moved == nullptr) return false;
  *items = moved;
  *capacity = grown;
  return true;
}

template <class Char> struct parser {
  const Char *format;
  printf_directives *d;
  printf_arguments *a;
  size_t dir_capacity = kPrintfInline + 1;
  size_t arg_capacity = kPrintfInline;
  size_t sequential = 0;  // the next argument of a directive without a position
  size_t format_length = 0;
  // An errno value, or 0. Setting it need not end the directive at once: run tests it after each
  // one, and register_arg does nothing once it is set.
  int error = 0;

  // Digits then '$' at p: the argument index (from 1) and the position after the '$'.
  bool positional(const Char *p, size_t *index, const Char **after) {
    const Char *q = p;
    while (is_digit(*q)) q++;
    // On false nothing is consumed or written, so the same digits can be read again as flags and
    // width, like the 05 of %05d.
    if (q == p || *q != '$') return false;
    size_t n = 0;
    for (; p < q; p++) {
      size_t digit = static_cast<size_t>(*p - '0');
      // Saturates at SIZE_MAX instead of wrapping, so a huge position cannot come round to a small
      // valid one.
      n = n > (SIZE_MAX - digit) / 10 ? SIZE_MAX : n * 10 + digit;
    }
    // Every argument up to n needs a conversion or a '*' of its own: a larger n leaves one unused.
    if (n == 0 || n > format_length) error = EINVAL;
    *index = n - 1;
    *after = q + 1;
    // True even when the number was refused: 0$ gives the index SIZE_MAX, and the error set above
    // keeps register_arg from using it.
    return true;
  }

  size_t next_sequential() {
    if (sequential == ARG_NONE) {
      error = EINVAL;
      return 0;
    }
    return sequential++;
  }

  // Records the type of the argument at index, lengthening the list as needed. Several directives
  // may share an argument only if their types are identical: %1$d %1$d passes, %1$d %1$u is
  // EINVAL.
  void register_arg(size_t index, int type) {
    if (error != 0) return;
    if (index >= a->count) {
      if (index == SIZE_MAX ||
          (index >= arg_capacity && !grow(&a->arg, &arg_capacity, index + 1, a->direct_alloc_arg))) {
        error = ENOMEM;
        return;
      }
      // Skipped arguments stay TYPE_NONE until a directive claims them. With %2$s alone, index 0
      // is never claimed and printf_fetchargs returns -1.
      for (size_t i = a->count; i <= index; i++) a->arg[i].type = TYPE_NONE;
      a->count = index + 1;
    }
    if (a->arg[index].type == TYPE_NONE) a->arg[index].type = type;
    else if (a->arg[index].type != type) error = EINVAL;
  }

  // A '*' width or precision: its argument, by position or the next in sequence.
  size_t star_argument(const Char **cp) {
    size_t index;
    const Char *after;
    if (positional(*cp, &index, &after)) *cp = after;
    else index = next_sequential();
    register_arg(index, TYPE_INT);
    return index;
  }

  // The size letters arrive summed up by directive: h is 1, hh 3, L 4, l 8, ll 16, and j, z, Z or
  // t 16. The widest is tested first, and char before short because hh has both low bits set. The
  // result is -1 for an unknown conversion.
  static int argument_type(Char conversion, int size, Char *stored) {
    bool wide64 = size >= 16 || (size & 4) != 0;
    bool is_long = size >= 8;
    bool is_char = (size & 2) != 0;
    bool is_short = (size & 1) != 0;
    *stored = conversion;
    switch (conversion) {
      case 'd':
      case 'i':
        return wide64     ? TYPE_LONGLONGINT
               : is_long  ? TYPE_LONGINT
               : is_char  ? TYPE_SCHAR
               : is_short ? TYPE_SHORT
                          : TYPE_INT;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        return wide64     ? TYPE_ULONGLONGINT
               : is_long  ? TYPE_ULONGINT
               : is_char  ? TYPE_UCHAR
               : is_short ? TYPE_USHORT
                          : TYPE_UINT;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A': return wide64 ? TYPE_LONGDOUBLE : TYPE_DOUBLE;
      case 'c': return is_long ? TYPE_WIDE_CHAR : TYPE_CHAR;
      // The capital is stored as its small letter; size_letters later supplies the l from the wide
      // type.
      case 'C': *stored = 'c'; return TYPE_WIDE_CHAR;
      case 's': return is_long ? TYPE_WIDE_STRING : TYPE_STRING;
      case 'S': *stored = 's'; return TYPE_WIDE_STRING;
      case 'p': return TYPE_POINTER;
      case 'n':
        return wide64     ? TYPE_COUNT_LONGLONGINT_POINTER
               : is_long  ? TYPE_COUNT_LONGINT_POINTER
               : is_char  ? TYPE_COUNT_SCHAR_POINTER
               : is_short ? TYPE_COUNT_SHORT_POINTER
                          : TYPE_COUNT_INT_POINTER;
      default: return -1;
    }
  }

  // The directive at the '%' cp points at; returns the position after it.
  const Char *directive(const Char *cp) {
    printf_directive *dp = &d->dir[d->count];
    dp->dir_start = static_cast<size_t>(cp - format);
    dp->flags = 0;
    dp->width_start = dp->width_end = 0;
    dp->width_arg_index = ARG_NONE;
    dp->precision_start = dp->precision_end = 0;
    dp->precision_arg_index = ARG_NONE;
    dp->arg_index = ARG_NONE;
    cp++;

    size_t index;
    const Char *after;
    if (positional(cp, &index, &after)) {
      dp->arg_index = index;
      cp = after;
    }
    // Flags may come in any order and repeat. Leading zeros are all taken here, so a width text
    // never starts with one: %-08d gives FLAG_LEFT, FLAG_ZERO and the width text 8.
    for (;; cp++) {
      int flag = 0;
      switch (*cp) {
        case '\'': flag = FLAG_GROUP; break;
        case '-': flag = FLAG_LEFT; break;
        case '+': flag = FLAG_SHOWSIGN; break;
        case ' ': flag = FLAG_SPACE; break;
        case '#': flag = FLAG_ALT; break;
        case '0': flag = FLAG_ZERO; break;
        case 'I': flag = FLAG_LOCALDIGITS; break;
        default: break;
      }
      if (flag == 0) break;
      dp->flags |= flag;
    }

    dp->width_start = static_cast<size_t>(cp - format);
    if (*cp == '*') {
      cp++;
      // The end is set before star_argument reads a position, so the width text of %*2$d is the
      // '*' alone. The engine copies that text into a directive of its own and passes the width as
      // an int before the value.
      dp->width_end = static_cast<size_t>(cp - format);
      if (d->max_width_length < 1) d->max_width_length = 1;
      dp->width_arg_index = star_argument(&cp);
    } else {
      while (is_digit(*cp)) cp++;
      dp->width_end = static_cast<size_t>(cp - format);
      size_t len = dp->width_end - dp->width_start;
      if (d->max_width_length < len) d->max_width_length = len;
    }

    // Equal positions mean no precision. A lone '.' gives a text of length 1, which
    // measure_dimensions reads as a precision of 0.
    dp->precision_start = dp->precision_end = static_cast<size_t>(cp - format);
    if (*cp == '.') {
      cp++;
      if (*cp == '*') {
        cp++;
        dp->precision_end = static_cast<size_t>(cp - format);
        if (d->max_precision_length < 2) d->max_precision_length = 2;
        dp->precision_arg_index = star_argument(&cp);
      } else {
        while (is_digit(*cp)) cp++;
        dp->precision_end = static_cast<size_t>(cp - format);
        size_t len = dp->precision_end - dp->precision_start;
        if (d->max_precision_length < len) d->max_precision_length = len;
      }
    }

    int size = 0;
    for (;; cp++) {
      if (*cp == 'h') size |= 1 << (size & 1);
      else if (*cp == 'L') size |= 4;
      else if (*cp == 'l') size += 8;
      else if (*cp == 'j' || *cp == 'z' || *cp == 'Z' || *cp == 't') size += 16;
      else break;
    }

    Char conversion = *cp;
    if (conversion == '%') {
      dp->conversion = '%';
      dp->arg_index = ARG_NONE;
    } else {
      Char stored;
      int type = argument_type(conversion, size, &stored);
      // A format that ends inside a directive fails here too, as its terminator is no conversion;
      // cp is returned without stepping past it.
      if (type < 0) {
        error = EINVAL;
        return cp;
      }
      dp->conversion = stored;
      // Taken after both stars, so %*.*f uses arguments 0, 1 and 2 for width, precision and value.
      // Positions do not advance the sequence: after %2$d, a plain %d takes index 0.
      if (dp->arg_index == ARG_NONE) dp->arg_index = next_sequential();
      register_arg(dp->arg_index, type);
    }
    cp++;
    dp->dir_end = static_cast<size_t>(cp - format);
    return cp;
  }

  int run() {
    // Both lists point at their inline arrays before anything can fail, so free_parsed is valid on
    // each error path.
    d->count = 0;
    d->dir = d->direct_alloc_dir;
    d->max_width_length = 0;
    d->max_precision_length = 0;
    a->count = 0;
    a->arg = a->direct_alloc_arg;
    format_length = std::char_traits<Char>::length(format);
    const Char *cp = format;
    while (error == 0) {
      while (*cp != '\0' && *cp != '%') cp++;
      // Room is made before testing for the end, because the closing entry needs a slot too.
      if (d->count >= dir_capacity && !grow(&d->dir, &dir_capacity, d->count + 1, d->direct_alloc_dir)) {
        error = ENOMEM;
        break;
      }
      if (*cp == '\0') {
        d->dir[d->count].dir_start = static_cast<size_t>(cp - format);
        return 0;
      }
      cp = directive(cp);
      if (error == 0) d->count++;
    }
    printf_engine::free_parsed(d, a);
    // Set after the release, as free may change errno.
    errno = error;
    return -1;
  }
};

}  // namespace

namespace printf_engine {

int parse_format(const char *format, printf_directives *d, printf_arguments *a) {
  return parser<char>{format, d, a}.run();
}

int parse_format(const wchar_t *format, printf_directives *d, printf_arguments *a) {
  return parser<wchar_t>{format, d, a}.run();
}

// Resetting the pointers means a second call frees nothing. A plain copy of either struct would
// still point into the original's inline array.
void free_parsed(printf_directives *d, printf_arguments *a) {
  if (d->dir != d->direct_alloc_dir) free(d->dir);
  if (a->arg != a->direct_alloc_arg) free(a->arg);
  d->dir = d->direct_alloc_dir;
  a->arg = a->direct_alloc_arg;
}

}  // namespace printf_engine

// A va_list can only be read forwards, so every argument needs a known kind first, whatever order
// the format uses them in.
extern "C" int printf_fetchargs(va_list args, printf_arguments *a) {
  static const wchar_t kWideNull[] = L"(NULL)";
  for (size_t i = 0; i < a->count; i++) {
    printf_argument *ap = &a->arg[i];
    switch (ap->type) {
      // Types narrower than int arrive promoted, so they are read as int and cut down here: 300
      // for %hhd becomes 44 where char has 8 bits.
      case TYPE_SCHAR: ap->a.a_schar = static_cast<signed char>(va_arg(args, int)); break;
      case TYPE_UCHAR: ap->a.a_uchar = static_cast<unsigned char>(va_arg(args, int)); break;
      case TYPE_SHORT: ap->a.a_short = static_cast<short>(va_arg(args, int)); break;
      case TYPE_USHORT: ap->a.a_ushort = static_cast<unsigned short>(va_arg(args, int)); break;
      case TYPE_INT: ap->a.a_int = va_arg(args, int); break;
      case TYPE_UINT: ap->a.a_uint = va_arg(args, unsigned int); break;
      case TYPE_LONGINT: ap->a.a_longint = va_arg(args, long); break;
      case TYPE_ULONGINT: ap->a.a_ulongint = va_arg(args, unsigned long); break;
      case TYPE_LONGLONGINT: ap->a.a_longlongint = va_arg(args, long long); break;
      case TYPE_ULONGLONGINT: ap->a.a_ulonglongint = va_arg(args, unsigned long long); break;
      case TYPE_DOUBLE: ap->a.a_double = va_arg(args, double); break;
      case TYPE_LONGDOUBLE: ap->a.a_longdouble = va_arg(args, long double); break;
      case TYPE_CHAR: ap->a.a_char = va_arg(args, int); break;
      case TYPE_WIDE_CHAR: ap->a.a_wide_char = va_arg(args, wint_t); break;
      case TYPE_STRING:
        ap->a.a_string = va_arg(args, const char *);
        // The replacement can be measured and cut like any other string: %.3s shows (NU.
        if (ap->a.a_string == nullptr) ap->a.a_string = "(NULL)";
        break;
      case TYPE_WIDE_STRING:
        ap->a.a_wide_string = va_arg(args, const wchar_t *);
        if (ap->a.a_wide_string == nullptr) ap->a.a_wide_string = kWideNull;
        break;
      case TYPE_POINTER: ap->a.a_pointer = va_arg(args, void *); break;
      case TYPE_COUNT_SCHAR_POINTER: ap->a.a_count_schar_pointer = va_arg(args, signed char *); break;
      case TYPE_COUNT_SHORT_POINTER: ap->a.a_count_short_pointer = va_arg(args, short *); break;
      case TYPE_COUNT_INT_POINTER: ap->a.a_count_int_pointer = va_arg(args, int *); break;
      case TYPE_COUNT_LONGINT_POINTER: ap->a.a_count_longint_pointer = va_arg(args, long *); break;
      case TYPE_COUNT_LONGLONGINT_POINTER: ap->a.a_count_longlongint_pointer = va_arg(args, long long *); break;
      // Without a kind the argument's size is unknown, so those after it could not be reached
      // either.
      default: return -1;
    }
  }
  return 0;
}
