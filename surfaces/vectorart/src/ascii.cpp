// Character classes, case folding, the locale-free number reader and the number-list readers that every
// attribute parser is built on.
#include <locale.h>
#include <climits>
#include <cstdlib>

#include <array>

#include "vectorart_svg.h"

namespace {

constexpr uint16_t classify(int c) {
  uint16_t bits = 0;
  const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
  if (upper || lower) bits |= SVG_ASCII_ALPHA | SVG_ASCII_ALNUM;
  if (digit) bits |= SVG_ASCII_DIGIT | SVG_ASCII_ALNUM | SVG_ASCII_XDIGIT;
  if (upper) bits |= SVG_ASCII_UPPER;
  if (lower) bits |= SVG_ASCII_LOWER;
  if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= SVG_ASCII_XDIGIT;
  if (c < 32 || c == 127) bits |= SVG_ASCII_CNTRL;
  if (c >= 33 && c <= 126) bits |= SVG_ASCII_GRAPH;
  if (c >= 32 && c <= 126) bits |= SVG_ASCII_PRINT;
  if (c >= 33 && c <= 126 && !upper && !lower && !digit) bits |= SVG_ASCII_PUNCT;
  // Vertical tab is deliberately not white space here.
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') bits |= SVG_ASCII_SPACE;
  return bits;
}

constexpr std::array<uint16_t, 256> kAsciiTable = [] {
  std::array<uint16_t, 256> t{};
  for (int c = 0; c < 128; ++c) t[c] = classify(c);
  return t;
}();

bool is_space(char c) { return (kAsciiTable[static_cast<unsigned char>(c)] & SVG_ASCII_SPACE) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of the decimal number at p (sign, digits with one point, optional exponent), or p when none.
const char *scan_decimal(const char *p) {
  const char *start = p;
  if (*p == '+' || *p == '-') ++p;
  const char *digits = p;
  while (is_digit(*p)) ++p;
  bool any = p != digits;
  if (*p == '.') {
    const char *frac = ++p;
    while (is_digit(*p)) ++p;
    any = any || p != frac;
  }
  if (!any) return start;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (is_digit(*q)) {
      while (is_digit(*q)) ++q;
      p = q;
    }
  }
  return p;
}

// One "C" locale for the whole process, made when the library loads.
const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));

}  // namespace

extern "C" {

const uint16_t *const svg_ascii_table = kAsciiTable.data();

char _svg_ascii_tolower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char _svg_ascii_toupper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int _svg_ascii_digit_value(char c) { return is_digit(c) ? c - '0' : -1; }

int _svg_ascii_xdigit_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int _svg_ascii_strncasecmp(const char *s1, const char *s2, unsigned long n) {
  if (s1 == nullptr || s2 == nullptr) return 0;
  for (unsigned long i = 0; i < n; ++i) {
    const int a = static_cast<unsigned char>(_svg_ascii_tolower(s1[i]));
    const int b = static_cast<unsigned char>(_svg_ascii_tolower(s2[i]));
    if (a != b || a == 0) return a - b;
  }
  return 0;
}

int _svg_ascii_strcasecmp(const char *s1, const char *s2) { return _svg_ascii_strncasecmp(s1, s2, ~0ul); }

double _svg_ascii_strtod(const char *text, const char **end) {
  if (text == nullptr) {
    if (end != nullptr) *end = text;
    return 0;
  }
  const char *p = text;
  while (is_space(*p)) ++p;
  const char *stop = scan_decimal(p);
  if (stop == p) {
    if (end != nullptr) *end = text;
    return 0;
  }
  // strtod_l reads the same span but would take a leading 0x as hexadecimal, which SVG numbers never are.
  double value = 0;
  const char *digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (!(digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))) value = strtod_l(p, nullptr, kCLocale);
  else if (*p == '-') value = -0.0;
  if (end != nullptr) *end = stop;
  return value;
}

void _svg_str_skip_space(const char **str) {
  while (is_space(**str)) ++*str;
}

void _svg_str_skip_char(const char **str, char c) {
  while (**str == c && c != '\0') ++*str;
}

void _svg_str_skip_space_or_char(const char **str, char c) {
  while (is_space(**str) || (**str == c && c != '\0')) ++*str;
}

svg_status_t _svg_str_parse_csv_doubles(const char *str, double *value, int num_values, const char **end) {
  const char *p = str;
  for (int i = 0; i < num_values; ++i) {
    _svg_str_skip_space_or_char(&p, ',');
    const char *after;
    const double v = _svg_ascii_strtod(p, &after);
    if (after == p) {
      if (end != nullptr) *end = p;
      return SVGSTAT_NUMBERS_EXHAUSTED;
    }
    value[i] = v;
    p = after;
  }
  if (end != nullptr) *end = p;
  return SVGSTAT_OK;
}

svg_status_t _svg_str_parse_all_csv_doubles(const char *str, double **value, int *num_values, const char **end) {
  constexpr int kGrowth = 5;
  int capacity = 0, count = 0;
  double *array = nullptr;
  const char *p = str;
  svg_status_t status = SVGSTAT_OK;
  for (;;) {
    double v;
    const char *after;
    if (_svg_str_parse_csv_doubles(p, &v, 1, &after) != SVGSTAT_OK) {
      p = after;
      break;
    }
    p = after;
    if (count == capacity) {
      if (capacity > INT_MAX / static_cast<int>(sizeof(double)) - kGrowth) {
        status = SVGSTAT_NO_MEMORY;
        break;
      }
      auto *grown = static_cast<double *>(std::realloc(array, sizeof(double) * (capacity + kGrowth)));
      if (grown == nullptr) {
        status = SVGSTAT_NO_MEMORY;
        break;
      }
      array = grown;
      capacity += kGrowth;
    }
    array[count++] = v;
  }
  *value = array;
  *num_values = count;
  if (end != nullptr) *end = p;
  return status;
}

}  // extern "C"
