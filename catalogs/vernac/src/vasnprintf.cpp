// The positional printf engine: each directive of a parsed format is rebuilt as a single directive and
// produced by the C library's bounded formatter straight into the growing result, with its argument
// fetched beforehand, so arguments can be used in any order. %n is done here, never by the C library.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "printf_parse.h"
#include "vasnprintf.h"

namespace {

// Directive texts below this many characters are built on the stack.
template <class Char> constexpr size_t kStackDirective = sizeof(Char) == 1 ? 4000 : 2000;

template <class... T> int bounded_format(char *buf, size_t space, const char *fmt, T... args) {
  return snprintf(buf, space, fmt, args...);
}
template <class... T> int bounded_format(wchar_t *buf, size_t space, const wchar_t *fmt, T... args) {
  return swprintf(buf, space, fmt, args...);
}

// The directive with up to two int prefixes (width, precision) before its argument.
template <class Char, class T>
int produce(Char *buf, size_t space, const Char *fmt, int nprefix, const int *prefix, T arg) {
  switch (nprefix) {
    case 0: return bounded_format(buf, space, fmt, arg);
    case 1: return bounded_format(buf, space, fmt, prefix[0], arg);
    default: return bounded_format(buf, space, fmt, prefix[0], prefix[1], arg);
  }
}

template <class Char> int produce_argument(Char *buf, size_t space, const Char *fmt, int nprefix, const int *prefix,
                                           const printf_argument &arg) {
  switch (arg.type) {
    case TYPE_SCHAR: return produce(buf, space, fmt, nprefix, prefix, static_cast<int>(arg.a.a_schar));
    case TYPE_UCHAR: return produce(buf, space, fmt, nprefix, prefix, static_cast<unsigned int>(arg.a.a_uchar));
    case TYPE_SHORT: return produce(buf, space, fmt, nprefix, prefix, static_cast<int>(arg.a.a_short));
    case TYPE_USHORT: return produce(buf, space, fmt, nprefix, prefix, static_cast<unsigned int>(arg.a.a_ushort));
    case TYPE_INT: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_int);
    case TYPE_UINT: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_uint);
    case TYPE_LONGINT: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_longint);
    case TYPE_ULONGINT: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_ulongint);
    case TYPE_LONGLONGINT: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_longlongint);
    case TYPE_ULONGLONGINT: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_ulonglongint);
    case TYPE_DOUBLE: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_double);
    case TYPE_LONGDOUBLE: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_longdouble);
    case TYPE_CHAR: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_char);
    case TYPE_WIDE_CHAR: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_wide_char);
    case TYPE_STRING: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_string);
    case TYPE_WIDE_STRING: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_wide_string);
    case TYPE_POINTER: return produce(buf, space, fmt, nprefix, prefix, arg.a.a_pointer);
    default: abort();  // the parser gives every converting directive an argument
  }
}

// The size letters of a rebuilt directive, by argument kind.
const char *size_letters(int type) {
  switch (type) {
    case TYPE_LONGINT:
    case TYPE_ULONGINT:
    case TYPE_WIDE_CHAR:
    case TYPE_WIDE_STRING: return "l";
    case TYPE_LONGLONGINT:
    case TYPE_ULONGLONGINT: return "ll";
    case TYPE_LONGDOUBLE: return "L";
    default: return "";
  }
}

void store_count(const printf_argument &arg, size_t length) {
  switch (arg.type) {
    case TYPE_COUNT_SCHAR_POINTER: *arg.a.a_count_schar_pointer = static_cast<signed char>(length); break;
    case TYPE_COUNT_SHORT_POINTER: *arg.a.a_count_short_pointer = static_cast<short>(length); break;
    case TYPE_COUNT_INT_POINTER: *arg.a.a_count_int_pointer = static_cast<int>(length); break;
    case TYPE_COUNT_LONGINT_POINTER: *arg.a.a_count_longint_pointer = static_cast<long>(length); break;
    case TYPE_COUNT_LONGLONGINT_POINTER: *arg.a.a_count_longlongint_pointer = static_cast<long long>(length); break;
    default: abort();
  }
}

// The result: the caller's buffer while the text fits in it, then a block of our own.
template <class Char> struct output {
  Char *caller;
  Char *text;
  size_t capacity;
  size_t length = 0;

  bool owned() const { return text != nullptr && text != caller; }

  // Room for n characters.
  bool reserve(size_t n) {
    if (n <= capacity) return true;
    size_t grown = capacity == 0 ? 12 : capacity <= SIZE_MAX / 2 ? 2 * capacity : SIZE_MAX;
    if (grown < n) grown = n;
    if (grown > SIZE_MAX / sizeof(Char)) return false;
    Char *moved;
    if (!owned()) {
      moved = static_cast<Char *>(malloc(grown * sizeof(Char)));
      if (moved != nullptr && length > 0) memcpy(moved, text, length * sizeof(Char));
    } else {
      moved = static_cast<Char *>(realloc(text, grown * sizeof(Char)));
    }
    if (moved == nullptr) return false;
    text = moved;
    capacity = grown;
    return true;
  }

  bool append(const Char *s, size_t n) {
    if (n == 0) return true;
    if (n > SIZE_MAX - length || !reserve(length + n)) return false;
    memcpy(text + length, s, n * sizeof(Char));
    length += n;
    return true;
  }
};

// The most characters one directive can produce: its width and precision, a string argument's own length,
// and room for the longest number (a long double in %Lf).
template <class Char>
size_t output_bound(const printf_directive &dp, const Char *format, const int *prefix, const printf_argument &arg) {
  auto number = [&](size_t start, size_t end) {
    size_t value = 0;
    for (size_t k = start; k < end; k++)
      if (format[k] >= '0' && format[k] <= '9' && value < SIZE_MAX / 16) value = value * 10 + (format[k] - '0');
    return value;
  };
  size_t next = 0;
  size_t width = number(dp.width_start, dp.width_end);
  if (dp.width_arg_index != ARG_NONE) {
    long w = prefix[next++];
    width = static_cast<size_t>(w < 0 ? -w : w);
  }
  size_t precision = number(dp.precision_start, dp.precision_end);
  if (dp.precision_arg_index != ARG_NONE) precision = prefix[next] < 0 ? 0 : static_cast<size_t>(prefix[next]);
  size_t content = 8192;
  if (arg.type == TYPE_STRING) content += strlen(arg.a.a_string);
  if (arg.type == TYPE_WIDE_STRING) content += wcslen(arg.a.a_wide_string);
  return width + precision + content;
}

// The narrow formatter's -1 is always a failure.
bool formatter_failed(const char *, int, size_t, size_t) { return true; }
// The wide formatter reports a result that does not fit as -1 too: it is a failure when it sets errno, or
// when the room already exceeds all the directive could produce (an encoding error it did not report).
bool formatter_failed(const wchar_t *, int saved_errno, size_t space, size_t bound) {
  return saved_errno != 0 || space > bound;
}

template <class Char> Char *engine(Char *resultbuf, size_t *lengthp, const Char *format, va_list args) {
  printf_directives d;
  printf_arguments a;
  if (parse_format(format, &d, &a) < 0) return nullptr;
  if (printf_fetchargs(args, &a) < 0) {
    free_parsed(&d, &a);
    errno = EINVAL;
    return nullptr;
  }

  Char stack_directive[kStackDirective<Char>];
  Char *directive = stack_directive;
  int failure = 0;
  if (d.max_width_length > SIZE_MAX - d.max_precision_length - 13) {
    failure = ENOMEM;
  } else {
    size_t room = 7 + d.max_width_length + d.max_precision_length + 6;
    if (room > kStackDirective<Char>) {
      directive = room <= SIZE_MAX / sizeof(Char) ? static_cast<Char *>(malloc(room * sizeof(Char))) : nullptr;
      if (directive == nullptr) failure = ENOMEM;
    }
  }

  output<Char> out{resultbuf, resultbuf, resultbuf != nullptr ? *lengthp : 0};
  size_t plain = 0;  // start of the plain text before the next directive
  for (size_t i = 0; failure == 0 && i < d.count; i++) {
    const printf_directive &dp = d.dir[i];
    if (!out.append(format + plain, dp.dir_start - plain)) {
      failure = ENOMEM;
      break;
    }
    plain = dp.dir_end;
    if (dp.conversion == '%') {
      Char percent = '%';
      if (!out.append(&percent, 1)) failure = ENOMEM;
      continue;
    }
    const printf_argument &arg = a.arg[dp.arg_index];
    if (dp.conversion == 'n') {
      store_count(arg, out.length);
      continue;
    }

    Char *p = directive;
    *p++ = '%';
    static constexpr struct {
      int flag;
      char c;
    } kFlags[] = {{FLAG_GROUP, '\''}, {FLAG_LEFT, '-'}, {FLAG_SHOWSIGN, '+'},   {FLAG_SPACE, ' '},
                  {FLAG_ALT, '#'},    {FLAG_ZERO, '0'}, {FLAG_LOCALDIGITS, 'I'}};
    for (const auto &f : kFlags)
      if (dp.flags & f.flag) *p++ = f.c;
    for (size_t k = dp.width_start; k < dp.width_end; k++) *p++ = format[k];
    for (size_t k = dp.precision_start; k < dp.precision_end; k++) *p++ = format[k];
    for (const char *s = size_letters(arg.type); *s != '\0'; s++) *p++ = *s;
    *p++ = static_cast<Char>(dp.conversion);
    *p = '\0';

    int prefix[2];
    int nprefix = 0;
    const size_t star_args[2] = {dp.width_arg_index, dp.precision_arg_index};
    for (size_t index : star_args) {
      if (index == ARG_NONE) continue;
      if (a.arg[index].type != TYPE_INT) abort();
      prefix[nprefix++] = a.arg[index].a.a_int;
    }

    if (out.length == SIZE_MAX || !out.reserve(out.length + 1)) {
      failure = ENOMEM;
      break;
    }
    for (;;) {
      size_t space = out.capacity - out.length;
      if (space > INT_MAX) space = INT_MAX;
      errno = 0;
      int count = produce_argument(out.text + out.length, space, directive, nprefix, prefix, arg);
      int formatter_errno = errno;
      bool fits = count >= 0 && static_cast<size_t>(count) < space;
      if (fits) {
        out.length += static_cast<size_t>(count);
        break;
      }
      if (count < 0 && formatter_failed(directive, formatter_errno, space, output_bound(dp, format, prefix, arg))) {
        failure = formatter_errno != 0 ? formatter_errno : EILSEQ;
        break;
      }
      if (space == INT_MAX) {
        failure = E2BIG;  // too long for the C library's formatter
        break;
      }
      size_t wanted = count >= 0 ? out.length + static_cast<size_t>(count) + 1 : 0;
      size_t doubled = out.capacity <= (SIZE_MAX - 12) / 2 ? 2 * out.capacity + 12 : SIZE_MAX;
      if (!out.reserve(wanted > doubled ? wanted : doubled)) {
        failure = ENOMEM;
        break;
      }
    }
  }

  if (failure == 0) {
    size_t rest = d.dir[d.count].dir_start - plain;
    Char nul = '\0';
    if (!out.append(format + plain, rest) || !out.append(&nul, 1)) failure = ENOMEM;
    else out.length--;
  }
  if (directive != stack_directive) free(directive);
  free_parsed(&d, &a);
  if (failure != 0) {
    if (out.owned()) free(out.text);
    errno = failure;
    return nullptr;
  }
  if (out.owned() && out.capacity > out.length + 1) {
    Char *shrunk = static_cast<Char *>(realloc(out.text, (out.length + 1) * sizeof(Char)));
    if (shrunk != nullptr) out.text = shrunk;
  }
  *lengthp = out.length;
  return out.text;
}

}  // namespace

namespace printf_engine {

char *vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args) {
  return engine(resultbuf, lengthp, format, args);
}

wchar_t *vasnwprintf(wchar_t *resultbuf, size_t *lengthp, const wchar_t *format, va_list args) {
  return engine(resultbuf, lengthp, format, args);
}

}  // namespace printf_engine
