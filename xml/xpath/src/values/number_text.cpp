// The text of XPath numbers in both directions, independent of the C locale. Numbers are written with
// 15 significant digits, in fixed form between 1e-5 and 1e9 and in scientific form with a signed
// exponent of at least three digits outside; they are read by the XPath number grammar, which also
// takes an exponent and a lone '-'.
#include <charconv>
#include <cmath>

#include "values/values_internal.h"

using quorle::xpath::is_blank;

namespace {

constexpr double UPPER_FIXED = 1e9;
constexpr double LOWER_FIXED = 1e-5;
constexpr int SCIENTIFIC_PRECISION = 14;
constexpr int EXPONENT_DIGITS = 3;
constexpr int WORK_BUFFER = 28;
constexpr int MAX_FRACTION_DIGITS = 20;
constexpr int MAX_EXPONENT = 1000000;

constexpr double my_pow10[MAX_FRACTION_DIGITS + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                                      1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};

// Copies text into buf (size bytes), cut to fit.
void put(char *buf, int size, const char *text, int len) {
  if (len > size - 1) len = size - 1;
  memcpy(buf, text, static_cast<size_t>(len));
  buf[len] = 0;
}

// "d.dddddddddddddde+XXX" with the zeros before the exponent removed.
int scientific(double number, char *work) {
  char raw[WORK_BUFFER];
  auto res = std::to_chars(raw, raw + WORK_BUFFER, number, std::chars_format::scientific, SCIENTIFIC_PRECISION);
  const char *e = static_cast<const char *>(memchr(raw, 'e', static_cast<size_t>(res.ptr - raw)));
  if (e == nullptr) return 0;
  int len = static_cast<int>(e - raw);
  while (len > 0 && raw[len - 1] == '0') len--;
  if (len > 0 && raw[len - 1] == '.') len--;
  memcpy(work, raw, static_cast<size_t>(len));
  work[len++] = 'e';
  work[len++] = e[1];
  const char *digits = e + 2;
  int count = static_cast<int>(res.ptr - digits);
  for (int pad = count; pad < EXPONENT_DIGITS; pad++) work[len++] = '0';
  memcpy(work + len, digits, static_cast<size_t>(count));
  return len + count;
}

// The fixed form with as many fraction digits as keep 15 significant ones, trailing zeros removed.
int fixed(double number, double magnitude, char *work, int size) {
  int k = static_cast<int>(std::log10(magnitude));
  int precision = k > 0 ? SCIENTIFIC_PRECISION - k : SCIENTIFIC_PRECISION + 1 - k;
  auto res = std::to_chars(work, work + size, number, std::chars_format::fixed, precision);
  if (res.ec != std::errc()) return 0;
  int len = static_cast<int>(res.ptr - work);
  bool has_point = memchr(work, '.', static_cast<size_t>(len)) != nullptr;
  if (has_point) {
    while (len > 0 && work[len - 1] == '0') len--;
    if (len > 0 && work[len - 1] == '.') len--;
  }
  return len;
}

}  // namespace

void xmlXPathFormatNumber(double number, char *buf, int size) {
  if (size <= 0) return;
  switch (xmlXPathIsInf(number)) {
    case 1: put(buf, size, "Infinity", 8); return;
    case -1: put(buf, size, "-Infinity", 9); return;
    default: break;
  }
  if (xmlXPathIsNaN(number)) {
    put(buf, size, "NaN", 3);
    return;
  }
  if (number == 0) {
    put(buf, size, "0", 1);
    return;
  }
  char work[XPATH_NUMBER_BUFFER];
  if (number >= INT32_MIN && number <= INT32_MAX && number == static_cast<double>(static_cast<int32_t>(number))) {
    auto res = std::to_chars(work, work + sizeof(work), static_cast<int32_t>(number));
    put(buf, size, work, static_cast<int>(res.ptr - work));
    return;
  }
  double magnitude = std::fabs(number);
  int len = (magnitude > UPPER_FIXED || magnitude < LOWER_FIXED) ? scientific(number, work)
                                                                 : fixed(number, magnitude, work, sizeof(work));
  put(buf, size, work, len);
}

extern "C" {

double xmlXPathStringEvalNumber(const xmlChar *str) {
  if (str == nullptr) return 0;
  const xmlChar *cur = str;
  while (is_blank(*cur)) cur++;
  if (*cur != '.' && *cur != '-' && (*cur < '0' || *cur > '9')) return xmlXPathNAN;
  bool negative = false;
  if (*cur == '-') {
    negative = true;
    cur++;
  }
  double value = 0;
  bool integer_digits = false;
  while (*cur >= '0' && *cur <= '9') {
    value = value * 10 + (*cur - '0');
    integer_digits = true;
    cur++;
  }
  if (*cur == '.') {
    cur++;
    if ((*cur < '0' || *cur > '9') && !integer_digits) return xmlXPathNAN;
    double fraction = 0;
    int read = 0;
    while (*cur >= '0' && *cur <= '9' && read < MAX_FRACTION_DIGITS) {
      fraction = fraction * 10 + (*cur - '0');
      read++;
      cur++;
    }
    while (*cur >= '0' && *cur <= '9') cur++;
    value += fraction / my_pow10[read];
  }
  int exponent = 0;
  bool negative_exponent = false;
  if (*cur == 'e' || *cur == 'E') {
    cur++;
    if (*cur == '-') {
      negative_exponent = true;
      cur++;
    } else if (*cur == '+') {
      cur++;
    }
    // Past a million the power is infinite or zero whatever the digits: saturate there.
    while (*cur >= '0' && *cur <= '9') {
      if (exponent < MAX_EXPONENT) exponent = exponent * 10 + (*cur - '0');
      cur++;
    }
  }
  while (is_blank(*cur)) cur++;
  if (*cur != 0) return xmlXPathNAN;
  if (negative) value = value == 0 ? xmlXPathNZERO : -value;
  if (value == 0) return value;  // zero times an infinite power would be NaN
  if (negative_exponent) exponent = -exponent;
  return value * std::pow(10.0, exponent);
}

}  // extern "C"
