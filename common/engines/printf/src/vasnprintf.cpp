// The positional printf engine: each directive of a parsed format is laid out here (integers, plain
// strings and characters, short %f) or rebuilt as a single directive and produced by the C library's bounded
// formatter, with its argument fetched beforehand, so arguments can be used in any order. %n is done here,
// never by the C library.
#include <errno.h>
#include <fenv.h>
#include <langinfo.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <array>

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

// A directive's width (a negative '*' width meaning '-') and its precision, if any, as numbers.
struct dimensions {
  size_t width = 0;
  bool left = false;
  bool has_precision = false;
  size_t precision = 0;
};

template <class Char> size_t read_number(const Char *format, size_t start, size_t end) {
  size_t value = 0;
  for (size_t k = start; k < end; k++) {
    if (format[k] < '0' || format[k] > '9') continue;
    value = value > (SIZE_MAX - 9) / 10 ? SIZE_MAX : value * 10 + static_cast<size_t>(format[k] - '0');
  }
  return value;
}

template <class Char>
dimensions measure_dimensions(const printf_directive &dp, const Char *format, int nprefix, const int *prefix) {
  dimensions m;
  m.left = (dp.flags & FLAG_LEFT) != 0;
  if (nprefix == 0 && dp.width_start == dp.width_end && dp.precision_start == dp.precision_end) return m;
  int next = 0;
  if (dp.width_arg_index != ARG_NONE) {
    const long long w = prefix[next++];
    m.left = m.left || w < 0;
    m.width = static_cast<size_t>(w < 0 ? -w : w);
  } else {
    m.width = read_number(format, dp.width_start, dp.width_end);
  }
  if (dp.precision_arg_index != ARG_NONE) {
    m.has_precision = next < nprefix && prefix[next] >= 0;  // a negative precision is taken as omitted
    if (m.has_precision) m.precision = static_cast<size_t>(prefix[next]);
  } else if (dp.precision_end > dp.precision_start) {
    m.has_precision = true;
    m.precision = read_number(format, dp.precision_start, dp.precision_end);
  }
  return m;
}

// A number laid out by the C standard's rules: spaces, sign, "0x", zeros, digits, spaces. The digits of a
// %f are its integer digits, point and fraction digits.
struct number_layout {
  char digit_text[64];  // the digits end here: 22 octal ones, or 19 + a point of up to 16 bytes + 19
  size_t digits = 0;
  bool upper = false;
  char sign = 0;
  bool hex_prefix = false;
  size_t zeros = 0;
  size_t before = 0;
  size_t after = 0;

  size_t length() const { return before + (sign != 0) + 2 * hex_prefix + zeros + digits + after; }
  const char *first_digit() const { return digit_text + sizeof digit_text - digits; }
};

bool is_integer_conversion(int conversion) {
  return conversion == 'd' || conversion == 'i' || conversion == 'o' || conversion == 'u' || conversion == 'x' ||
         conversion == 'X';
}

// The digits of a nonzero value (none for zero), written backwards from end; their count. The bases by
// constants, as a division by a variable is slow.
size_t write_digits(unsigned long long v, unsigned base, bool upper, char *end) {
  const char *digit_set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char *digit = end;
  if (base == 10) {
    for (; v != 0; v /= 10) *--digit = static_cast<char>('0' + v % 10);
  } else {
    const unsigned shift = base == 16 ? 4 : 3;
    for (; v != 0; v >>= shift) *--digit = digit_set[v & (base - 1)];
  }
  return static_cast<size_t>(end - digit);
}

number_layout lay_out_integer(const printf_directive &dp, const dimensions &m, const printf_argument &arg) {
  number_layout l;
  unsigned long long magnitude = 0;
  long long value = 0;
  bool is_signed = true;
  switch (arg.type) {
    case TYPE_SCHAR: value = arg.a.a_schar; break;
    case TYPE_SHORT: value = arg.a.a_short; break;
    case TYPE_INT: value = arg.a.a_int; break;
    case TYPE_LONGINT: value = arg.a.a_longint; break;
    case TYPE_LONGLONGINT: value = arg.a.a_longlongint; break;
    default: is_signed = false; break;
  }
  if (is_signed) {
    magnitude = value < 0 ? 0 - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    l.sign = value < 0 ? '-' : (dp.flags & FLAG_SHOWSIGN) ? '+' : (dp.flags & FLAG_SPACE) ? ' ' : 0;
  } else {
    switch (arg.type) {
      case TYPE_UCHAR: magnitude = arg.a.a_uchar; break;
      case TYPE_USHORT: magnitude = arg.a.a_ushort; break;
      case TYPE_UINT: magnitude = arg.a.a_uint; break;
      case TYPE_ULONGINT: magnitude = arg.a.a_ulongint; break;
      default: magnitude = arg.a.a_ulonglongint; break;
    }
  }
  const unsigned base = dp.conversion == 'o' ? 8 : (dp.conversion == 'x' || dp.conversion == 'X') ? 16 : 10;
  l.upper = dp.conversion == 'X';
  l.digits = write_digits(magnitude, base, l.upper, l.digit_text + sizeof l.digit_text);
  const size_t minimum = m.has_precision ? m.precision : 1;  // a zero of precision 0 has no digits
  if (minimum > l.digits) l.zeros = minimum - l.digits;
  if (dp.flags & FLAG_ALT) {
    if (base == 8 && l.zeros == 0) l.zeros = 1;  // the first digit is a zero
    l.hex_prefix = base == 16 && magnitude != 0;
  }
  const size_t body = l.length();
  if (m.width > body) {
    const size_t fill = m.width - body;
    if (m.left) l.after = fill;
    else if ((dp.flags & FLAG_ZERO) && !m.has_precision) l.zeros += fill;
    else l.before = fill;
  }
  return l;
}

template <class Char> void render_number(const number_layout &l, Char *out) {
  for (size_t k = 0; k < l.before; k++) *out++ = ' ';
  if (l.sign) *out++ = l.sign;
  if (l.hex_prefix) {
    *out++ = '0';
    *out++ = l.upper ? 'X' : 'x';
  }
  for (size_t k = 0; k < l.zeros; k++) *out++ = '0';
  const char *digit = l.first_digit();
  for (size_t k = 0; k < l.digits; k++) *out++ = digit[k];
  for (size_t k = 0; k < l.after; k++) *out++ = ' ';
}

// A %f of a double laid out here: at most this many fraction digits, and a magnitude below 2^63, so that
// the value times a power of ten is an exact 128-bit fraction.
constexpr size_t kFixedDigits = 19;

bool is_fixed_conversion(int conversion) { return conversion == 'f' || conversion == 'F'; }

bool fixed_here(const printf_directive &dp, const dimensions &m, const printf_argument &arg) {
  if (!is_fixed_conversion(dp.conversion) || arg.type != TYPE_DOUBLE || (dp.flags & (FLAG_GROUP | FLAG_LOCALDIGITS)))
    return false;
  if (!(fabs(arg.a.a_double) < 0x1p63) || (m.has_precision && m.precision > kFixedDigits)) return false;
  return fegetround() == FE_TONEAREST;  // the C library rounds by the current mode
}

// |x| times 10^precision, rounded to nearest with ties to even, as the C library rounds in that mode: x is
// m * 2^e with m below 2^53, so m * 10^precision is below 2^117 and the shift by e is exact in 128 bits.
unsigned __int128 scaled_magnitude(double x, unsigned long long power) {
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  const int exponent_field = static_cast<int>((bits >> 52) & 0x7ff);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t significand = exponent_field == 0 ? fraction : fraction | uint64_t{1} << 52;
  const int e = (exponent_field == 0 ? 1 : exponent_field) - 1075;
  const unsigned __int128 n = static_cast<unsigned __int128>(significand) * power;
  if (e >= 0) return n << e;  // e is at most 10 below 2^63
  if (e < -117) return 0;  // below half a unit of the last digit
  const unsigned shift = static_cast<unsigned>(-e);
  unsigned __int128 q = n >> shift;
  const unsigned __int128 rest = n - (q << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) q++;
  return q;
}

// A %f laid out as an integer is, but for the point and fraction digits; '0' pads whatever the precision.
number_layout lay_out_fixed(const printf_directive &dp, const dimensions &m, const printf_argument &arg) {
  static constexpr auto kPowers = [] {
    std::array<unsigned long long, kFixedDigits + 1> powers{1};
    for (size_t k = 1; k < powers.size(); k++) powers[k] = powers[k - 1] * 10;
    return powers;
  }();
  const double x = arg.a.a_double;
  const size_t precision = m.has_precision ? m.precision : 6;
  const unsigned long long power = kPowers[precision];
  const unsigned __int128 scaled = scaled_magnitude(x, power);
  const unsigned long long whole = static_cast<unsigned long long>(scaled / power);
  unsigned long long part = static_cast<unsigned long long>(scaled) - whole * power;  // below power: exact mod 2^64

  number_layout l;
  char *end = l.digit_text + sizeof l.digit_text;
  char *digit = end;
  for (size_t k = 0; k < precision; k++, part /= 10) *--digit = static_cast<char>('0' + part % 10);
  if (precision > 0 || (dp.flags & FLAG_ALT)) {
    const char *point = nl_langinfo(RADIXCHAR);
    const size_t point_length = strnlen(point, 16);  // a character of the locale's encoding
    digit -= point_length;
    memcpy(digit, point, point_length);
  }
  digit -= write_digits(whole, 10, false, digit);
  if (whole == 0) *--digit = '0';
  l.digits = static_cast<size_t>(end - digit);
  l.sign = signbit(x) ? '-' : (dp.flags & FLAG_SHOWSIGN) ? '+' : (dp.flags & FLAG_SPACE) ? ' ' : 0;
  const size_t body = l.length();
  if (m.width > body) {
    const size_t fill = m.width - body;
    if (m.left) l.after = fill;
    else if (dp.flags & FLAG_ZERO) l.zeros = fill;
    else l.before = fill;
  }
  return l;
}

// A narrow %s or %c: padding and the characters themselves, no conversion. Of the flags only '-' means
// anything to them ('0', '+', ' ' and '#' pad and show as without them).
struct text_layout {
  size_t length;  // of the string, or the one character
  size_t before;
  size_t after;

  size_t total() const { return before + length + after; }
};

bool is_plain_text(const printf_directive &dp, const dimensions &m, const printf_argument &arg) {
  if ((dp.flags & ~(FLAG_LEFT | FLAG_ZERO | FLAG_SHOWSIGN | FLAG_SPACE | FLAG_ALT)) != 0) return false;
  return (dp.conversion == 's' && arg.type == TYPE_STRING) ||
         (dp.conversion == 'c' && arg.type == TYPE_CHAR && !m.has_precision);
}

text_layout lay_out_text(const dimensions &m, const printf_argument &arg) {
  text_layout l{1, 0, 0};
  if (arg.type == TYPE_STRING)
    l.length = m.has_precision ? strnlen(arg.a.a_string, m.precision) : strlen(arg.a.a_string);
  if (m.width > l.length) (m.left ? l.after : l.before) = m.width - l.length;
  return l;
}

void render_text(const text_layout &l, const printf_argument &arg, char *out) {
  if (l.before != 0) memset(out, ' ', l.before);  // most have no padding: spare the calls
  if (arg.type == TYPE_STRING) memcpy(out + l.before, arg.a.a_string, l.length);
  else out[l.before] = static_cast<char>(static_cast<unsigned char>(arg.a.a_char));
  if (l.after != 0) memset(out + l.before + l.length, ' ', l.after);
}

bool is_number(const printf_argument &arg) { return arg.type == TYPE_DOUBLE || arg.type == TYPE_LONGDOUBLE; }

bool is_finite(const printf_argument &arg) {
  return arg.type == TYPE_DOUBLE ? isfinite(arg.a.a_double) : isfinite(arg.a.a_longdouble);
}

// The fewest characters the C library's formatter can produce for a directive: its width, and for a finite
// number the digits its precision asks for. Enough to refuse an oversized directive before formatting it.
size_t least_output(const printf_directive &dp, const dimensions &m, const printf_argument &arg) {
  size_t least = m.width;
  if (!is_number(arg) || !is_finite(arg)) return least;
  if (m.precision > INT_MAX) return SIZE_MAX;
  const size_t precision = m.has_precision ? m.precision : 6;
  const size_t point = precision > 0 || (dp.flags & FLAG_ALT) ? 1 : 0;
  size_t digits = 0;
  switch (dp.conversion) {
    case 'f':
    case 'F': digits = 1 + point + precision; break;
    case 'e':
    case 'E': digits = 1 + point + precision + 4; break;  // and "e+dd"
    case 'a':
    case 'A': digits = m.has_precision ? 3 + point + precision + 3 : 0; break;  // "0x1", "p+d"
    case 'g':
    case 'G':
      digits = (dp.flags & FLAG_ALT) ? (precision > 0 ? precision : 1) + 1 : 0;
      break;  // '#' keeps zeros and point
    default: break;
  }
  return digits > least ? digits : least;
}

// One directive's share of the result: its length, and its text produced in the first pass, or null when
// that did not fit in the scratch and it is laid out here straight into the result.
// How the second pass widens a long number's exact expansion (below).
struct widening {
  size_t text_length;
  size_t zeros_at;  // where the zeros past the expansion go in its text
  size_t zeros;
  size_t sign;  // characters of its sign, before which spaces or after which zeros pad it
  size_t fill;
  bool zero_fill;
  bool left;
};

// Not initialized where declared: a format's table of them is set up piece by piece, as it is used.
template <class Char> struct piece {
  size_t length;
  Char *text;
  bool owned;
  bool expanded;  // text is a long number's expansion
  widening w;
};

// One call of the C library's formatter into space characters at buf.
struct attempt {
  int failure;  // an errno, or 0
  bool fits;
  size_t count;  // the characters produced, when it fits
  size_t wanted;  // else the room to try next
};

template <class Char> attempt try_produce(Char *buf, size_t space, const Char *directive, const printf_directive &dp,
                                          const Char *format, int nprefix, const int *prefix,
                                          const printf_argument &arg) {
  if (space > INT_MAX) space = INT_MAX;
  errno = 0;
  const int count = produce_argument(buf, space, directive, nprefix, prefix, arg);
  const int formatter_errno = errno;
  if (count >= 0 && static_cast<size_t>(count) < space) return {0, true, static_cast<size_t>(count), 0};
  if (count < 0 && formatter_failed(directive, formatter_errno, space, output_bound(dp, format, prefix, arg)))
    return {formatter_errno != 0 ? formatter_errno : EILSEQ, false, 0, 0};
  if (space == INT_MAX) return {E2BIG, false, 0, 0};  // too long for the C library's formatter
  // The narrow formatter tells the length it needs; the wide one only that it did not fit.
  return {0, false, 0, count >= 0 ? static_cast<size_t>(count) + 1 : 2 * space + 12};
}

// Directives the C library produces go to the scratch while they fit in it, else to a block of their own.
template <class Char> int produce_piece(piece<Char> *p, Char *scratch, size_t room, const Char *directive,
                                        const printf_directive &dp, const Char *format, int nprefix, const int *prefix,
                                        const printf_argument &arg) {
  attempt t{0, false, 0, room};
  if (room > 1) t = try_produce(scratch, room, directive, dp, format, nprefix, prefix, arg);
  if (t.fits) {
    *p = {t.count, scratch, false, false, {}};
    return 0;
  }
  while (t.failure == 0) {
    if (t.wanted > SIZE_MAX / sizeof(Char)) return ENOMEM;
    Char *block = static_cast<Char *>(malloc(t.wanted * sizeof(Char)));
    if (block == nullptr) return ENOMEM;
    t = try_produce(block, t.wanted, directive, dp, format, nprefix, prefix, arg);
    if (t.fits) {
      *p = {t.count, block, true, false, {}};
      return 0;
    }
    free(block);
  }
  return t.failure;
}

// The directive alone, for the C library: flags, width, precision, size letters, conversion.
template <class Char>
void rebuild_directive(Char *p, const printf_directive &dp, const Char *format, int type, bool with_precision) {
  *p++ = '%';
  static constexpr struct {
    int flag;
    char c;
  } kFlags[] = {{FLAG_GROUP, '\''}, {FLAG_LEFT, '-'}, {FLAG_SHOWSIGN, '+'},   {FLAG_SPACE, ' '},
                {FLAG_ALT, '#'},    {FLAG_ZERO, '0'}, {FLAG_LOCALDIGITS, 'I'}};
  if (dp.flags != 0)
    for (const auto &f : kFlags)
      if (dp.flags & f.flag) *p++ = f.c;
  for (size_t k = dp.width_start; k < dp.width_end; k++) *p++ = format[k];
  if (with_precision)
    for (size_t k = dp.precision_start; k < dp.precision_end; k++) *p++ = format[k];
  for (const char *s = size_letters(type); *s != '\0'; s++) *p++ = *s;
  *p++ = static_cast<Char>(dp.conversion);
  *p = '\0';
}

bool is_general_conversion(char c) { return c == 'g' || c == 'G'; }
bool is_hex_conversion(char c) { return c == 'a' || c == 'A'; }

// Digits after the point past which every finite number's %f, %e or %a is zeros: the smallest subnormal has
// 1074 decimal ones (16445 for a long double) and no significand has more; a significand has 13 hex digits
// after the point (a long double's at most 16). %g drops its trailing zeros: at the decimal bound it already
// shows every significant digit, in the same style as at any larger precision, as no exponent reaches it.
size_t exact_digits(const printf_directive &dp, const printf_argument &arg) {
  const char c = dp.conversion;
  const bool decimal = c == 'f' || c == 'F' || c == 'e' || c == 'E' ||
                       (is_general_conversion(c) && !(dp.flags & FLAG_ALT));
  if (!decimal && !is_hex_conversion(c)) return SIZE_MAX;
  if ((dp.flags & FLAG_LOCALDIGITS) || !is_finite(arg)) return SIZE_MAX;
  const bool wide = arg.type == TYPE_LONGDOUBLE;
  if (is_hex_conversion(c)) return wide ? 16 : 13;
  return wide ? 16500 : 1100;
}

// A finite number whose precision asks for digits past its exact expansion: the C library produces the
// expansion alone; the zeros after it (none for %g) and the padding are written with the result, so that
// nothing but the result ever holds them.
template <class Char> int produce_long_number(piece<Char> *p, const printf_directive &dp, const dimensions &m,
                                              const printf_argument &arg, size_t exact, const Char *format,
                                              const int *prefix, Char *scratch, size_t room) {
  Char directive[32];
  Char *d = directive;
  *d++ = '%';
  static constexpr struct {
    int flag;
    char c;
  } kSignFlags[] = {{FLAG_GROUP, '\''}, {FLAG_SHOWSIGN, '+'}, {FLAG_SPACE, ' '}, {FLAG_ALT, '#'}};
  for (const auto &f : kSignFlags)
    if (dp.flags & f.flag) *d++ = f.c;
  *d++ = '.';
  char digits[8];
  const int n = snprintf(digits, sizeof digits, "%zu", exact);
  for (int k = 0; k < n; k++) *d++ = digits[k];
  for (const char *s = size_letters(arg.type); *s != '\0'; s++) *d++ = *s;
  *d++ = static_cast<Char>(dp.conversion);
  *d = '\0';
  const int failure = produce_piece(p, scratch, room, directive, dp, format, 0, prefix, arg);
  if (failure != 0) return failure;

  p->expanded = true;
  p->w.text_length = p->length;
  p->w.zeros_at = p->length;  // after the last digit, or before the exponent
  const bool hex = is_hex_conversion(dp.conversion);
  for (size_t k = 0; k < p->length; k++)
    if (p->text[k] == (hex ? 'p' : 'e') || p->text[k] == (hex ? 'P' : 'E')) p->w.zeros_at = k;
  // Zeros that fill the width go after the sign, and after the "0x" of a hex number.
  p->w.sign = p->length > 0 && (p->text[0] == '-' || p->text[0] == '+' || p->text[0] == ' ');
  if (hex) p->w.sign += 2;
  p->w.zeros = is_general_conversion(dp.conversion) ? 0 : m.precision - exact;
  const size_t body = p->w.text_length + p->w.zeros;
  p->length = body < m.width ? m.width : body;
  p->w.fill = p->length - body;
  p->w.left = m.left;
  p->w.zero_fill = !m.left && (dp.flags & FLAG_ZERO);
  return p->length > INT_MAX ? E2BIG : 0;
}

template <class Char> void write_long_number(const piece<Char> &p, Char *out) {
  auto put = [&](Char c, size_t count) {
    for (size_t k = 0; k < count; k++) *out++ = c;
  };
  auto copy = [&](size_t from, size_t to) {
    memcpy(out, p.text + from, (to - from) * sizeof(Char));
    out += to - from;
  };
  if (!p.w.left && !p.w.zero_fill) put(' ', p.w.fill);
  copy(0, p.w.sign);
  if (p.w.zero_fill) put('0', p.w.fill);
  copy(p.w.sign, p.w.zeros_at);
  put('0', p.w.zeros);
  copy(p.w.zeros_at, p.w.text_length);
  if (p.w.left) put(' ', p.w.fill);
}

// Directives laid out here rather than by the C library: integers without locale flags; narrow strings and
// characters without conversion; narrow %f of doubles in the exact range above.
template <class Char> bool laid_out_here(const printf_directive &dp, const dimensions &m, const printf_argument &arg) {
  if (is_integer_conversion(dp.conversion)) return (dp.flags & (FLAG_GROUP | FLAG_LOCALDIGITS)) == 0;
  return sizeof(Char) == 1 && (is_plain_text(dp, m, arg) || fixed_here(dp, m, arg));
}

// A directive laid out here: its length, and its text at out when it fits in room characters.
template <class Char>
size_t write_here(const printf_directive &dp, const dimensions &m, const printf_argument &arg, Char *out, size_t room) {
  if (is_integer_conversion(dp.conversion)) {
    const number_layout l = lay_out_integer(dp, m, arg);
    if (l.length() <= room) render_number(l, out);
    return l.length();
  }
  if constexpr (sizeof(Char) == 1) {
    if (is_fixed_conversion(dp.conversion)) {
      const number_layout l = lay_out_fixed(dp, m, arg);
      if (l.length() <= room) render_number(l, out);
      return l.length();
    }
    const text_layout l = lay_out_text(m, arg);
    if (l.total() <= room) render_text(l, arg, out);
    return l.total();
  } else {
    abort();  // wide strings and characters go to the C library
  }
}

// Up to two int prefixes (width, precision) of a directive.
int star_prefixes(const printf_directive &dp, const printf_arguments &a, int *prefix) {
  if (dp.width_arg_index == ARG_NONE && dp.precision_arg_index == ARG_NONE) return 0;
  int nprefix = 0;
  const size_t star_args[2] = {dp.width_arg_index, dp.precision_arg_index};
  for (size_t index : star_args) {
    if (index == ARG_NONE) continue;
    if (a.arg[index].type != TYPE_INT) abort();
    prefix[nprefix++] = a.arg[index].a.a_int;
  }
  return nprefix;
}

// The format's text from start to end at out; its length. Directives often follow each other or end the
// format: an empty run costs no call.
template <class Char> size_t copy_plain(Char *out, const Char *format, size_t start, size_t end) {
  if (end > start) memcpy(out, format + start, (end - start) * sizeof(Char));
  return end - start;
}

// Work tables and produced texts of formats up to this many directives stay on the stack.
constexpr size_t kStackPieces = kPrintfInline;
template <class Char> constexpr size_t kScratch = sizeof(Char) == 1 ? 1024 : 512;

// Two passes: the first gives every directive its length (producing through the C library what is not laid
// out here), so that the result is allocated once, at its size, and an oversized one is refused before
// anything is formatted; the second writes the result.
template <class Char>
Char *engine(Char *resultbuf, size_t *lengthp, const Char *format, va_list args, size_t max_length) {
  printf_directives d;
  printf_arguments a;
  if (printf_engine::parse_format(format, &d, &a) < 0) return nullptr;
  if (printf_fetchargs(args, &a) < 0) {
    printf_engine::free_parsed(&d, &a);
    errno = EINVAL;
    return nullptr;
  }

  Char stack_directive[kStackDirective<Char>];
  Char *directive = stack_directive;
  piece<Char> stack_pieces[kStackPieces];
  piece<Char> *pieces = stack_pieces;
  Char scratch[kScratch<Char>];
  size_t scratch_used = 0;
  size_t produced = 0;  // pieces that may own a block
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
  if (failure == 0 && d.count > kStackPieces) {
    pieces = static_cast<piece<Char> *>(malloc(d.count * sizeof(piece<Char>)));
    if (pieces == nullptr) failure = ENOMEM;
  }

  size_t total = 0;
  size_t plain = 0;  // start of the plain text before the next directive
  auto add = [&](size_t n) {
    if (n > max_length - total) failure = max_length == SIZE_MAX ? ENOMEM : E2BIG;
    else total += n;
  };
  for (size_t i = 0; failure == 0 && i < d.count; i++) {
    const printf_directive &dp = d.dir[i];
    add(dp.dir_start - plain);
    plain = dp.dir_end;
    piece<Char> &p = pieces[i];
    p = {0, nullptr, false, false, {}};
    produced = i + 1;
    if (dp.conversion == '%') p.length = 1;
    if (dp.conversion == '%' || dp.conversion == 'n') {
      add(p.length);
      continue;
    }
    const printf_argument &arg = a.arg[dp.arg_index];
    int prefix[2];
    const int nprefix = star_prefixes(dp, a, prefix);
    const dimensions m = measure_dimensions(dp, format, nprefix, prefix);
    if (laid_out_here<Char>(dp, m, arg)) {
      if (m.width > INT_MAX || (is_integer_conversion(dp.conversion) && m.precision > INT_MAX)) {
        failure = E2BIG;
      } else {
        const size_t room = kScratch<Char> - scratch_used;
        p.length = write_here(dp, m, arg, scratch + scratch_used, room);
        if (p.length <= room) {
          p.text = scratch + scratch_used;
          scratch_used += p.length;
        }
      }
    } else if (least_output(dp, m, arg) > INT_MAX) {
      failure = E2BIG;  // more than the C library's formatter can produce
    } else if (const size_t exact = is_number(arg) ? exact_digits(dp, arg) : SIZE_MAX;
               m.has_precision && m.precision > exact) {
      failure = produce_long_number(&p, dp, m, arg, exact, format, prefix, scratch + scratch_used,
                                    kScratch<Char> - scratch_used);
      if (failure == 0 && !p.owned) scratch_used += p.w.text_length;
    } else {
      // A precision means nothing to an infinity or a NaN; the C library would still size a buffer for it.
      const bool with_precision = !(is_number(arg) && !is_finite(arg));
      rebuild_directive(directive, dp, format, arg.type, with_precision);
      const int used_prefixes = nprefix - (!with_precision && dp.precision_arg_index != ARG_NONE);
      failure = produce_piece(&p, scratch + scratch_used, kScratch<Char> - scratch_used, directive, dp, format,
                              used_prefixes, prefix, arg);
      if (failure == 0 && !p.owned) scratch_used += p.length;
    }
    if (failure == 0) add(p.length);
  }
  if (failure == 0) add(d.dir[d.count].dir_start - plain);

  Char *text = nullptr;
  if (failure == 0) {
    if (resultbuf != nullptr && total < *lengthp) text = resultbuf;
    else if (total >= SIZE_MAX / sizeof(Char)) failure = ENOMEM;
    else if ((text = static_cast<Char *>(malloc((total + 1) * sizeof(Char)))) == nullptr) failure = ENOMEM;
  }
  if (failure == 0) {
    size_t length = 0;
    plain = 0;
    for (size_t i = 0; i < d.count; i++) {
      const printf_directive &dp = d.dir[i];
      length += copy_plain(text + length, format, plain, dp.dir_start);
      plain = dp.dir_end;
      const piece<Char> &p = pieces[i];
      if (dp.conversion == '%') {
        text[length++] = '%';
        continue;
      }
      const printf_argument &arg = a.arg[dp.arg_index];
      if (dp.conversion == 'n') {
        store_count(arg, length);
        continue;
      }
      if (p.expanded) {
        write_long_number(p, text + length);
      } else if (p.text != nullptr) {
        memcpy(text + length, p.text, p.length * sizeof(Char));
      } else {
        int prefix[2];
        const int nprefix = star_prefixes(dp, a, prefix);
        const dimensions m = measure_dimensions(dp, format, nprefix, prefix);
        write_here(dp, m, arg, text + length, p.length);
      }
      length += p.length;
    }
    length += copy_plain(text + length, format, plain, d.dir[d.count].dir_start);
    text[length] = '\0';
    *lengthp = length;
  }

  for (size_t i = 0; i < produced; i++)
    if (pieces[i].owned) free(pieces[i].text);
  if (pieces != stack_pieces) free(pieces);
  if (directive != stack_directive) free(directive);
  printf_engine::free_parsed(&d, &a);
  if (failure != 0) {
    errno = failure;
    return nullptr;
  }
  return text;
}

}  // namespace

namespace printf_engine {

char *vasnprintf(char *resultbuf, size_t *lengthp, const char *format, va_list args, size_t max_length) {
  return engine(resultbuf, lengthp, format, args, max_length);
}

wchar_t *vasnwprintf(wchar_t *resultbuf, size_t *lengthp, const wchar_t *format, va_list args) {
  return engine(resultbuf, lengthp, format, args, SIZE_MAX);
}

}  // namespace printf_engine
