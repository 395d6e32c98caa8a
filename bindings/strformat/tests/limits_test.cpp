// Formats whose text could not be returned: each is refused with its errno before anything is formatted,
// within a small, fixed amount of memory, whatever size the directives ask for.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "strformat.h"

namespace {

// The formats are held in variables, past the compiler's check of constant formats.
struct refusal {
  const char *format;
  std::function<int(char **, const char *)> call;
  int expected_errno;
};

// More than any of these refusals may ask of the heap: the parse and work tables of a short format.
constexpr uint64_t kBoundedBytes = 64 * 1024;

const std::vector<refusal> &refusals() {
  static const std::vector<refusal> table = {
      // One directive beyond INT_MAX characters: "1." and the zeros, "e+00" after them for %e.
      {"%.2147483646f", [](char **s, const char *f) { return asprintf(s, f, 1.0); }, E2BIG},
      {"%.2147483642e", [](char **s, const char *f) { return asprintf(s, f, 1.0); }, E2BIG},
      {"%.*f", [](char **s, const char *f) { return asprintf(s, f, INT_MAX, 0.5); }, E2BIG},
      {"%#.2147483647g", [](char **s, const char *f) { return asprintf(s, f, 1.0); }, E2BIG},
      {"%.2147483647a", [](char **s, const char *f) { return asprintf(s, f, 1.0); }, E2BIG},
      // Widths: each fits, their sum does not; a width of INT_MIN is '-' and 2147483648 columns.
      {"%2000000000d%2000000000d", [](char **s, const char *f) { return asprintf(s, f, 1, 2); }, E2BIG},
      {"%1000000000s%1000000000s%1000000000s", [](char **s, const char *f) { return asprintf(s, f, "", "", ""); },
       E2BIG},
      {"%*d", [](char **s, const char *f) { return asprintf(s, f, INT_MIN, 5); }, E2BIG},
      {"%*s", [](char **s, const char *f) { return asprintf(s, f, INT_MIN, "x"); }, E2BIG},
      {"%*f", [](char **s, const char *f) { return asprintf(s, f, INT_MIN, 1.0); }, E2BIG},
      {"%2147483648d", [](char **s, const char *f) { return asprintf(s, f, 1); }, E2BIG},
      {"%99999999999999999999999c", [](char **s, const char *f) { return asprintf(s, f, 'x'); }, E2BIG},
      {"%.2147483648d", [](char **s, const char *f) { return asprintf(s, f, 1); }, E2BIG},
      {"%1073741824d%1073741824d", [](char **s, const char *f) { return asprintf(s, f, 1, 2); }, E2BIG},
      // Argument numbers no format this short can use up to: some argument below them is unused.
      {"%4294967297$d", [](char **s, const char *f) { return asprintf(s, f, 1); }, EINVAL},
      {"%18446744073709551617$d", [](char **s, const char *f) { return asprintf(s, f, 1); }, EINVAL},
      {"%100$d", [](char **s, const char *f) { return asprintf(s, f, 1); }, EINVAL},
      {"%1$*4294967296$d", [](char **s, const char *f) { return asprintf(s, f, 1, 2); }, EINVAL},
      {"%1$.*3000000000$d", [](char **s, const char *f) { return asprintf(s, f, 1, 2); }, EINVAL},
  };
  return table;
}

TEST(Limits, OversizedResultsAreRefusedAtOnce) {
  for (const refusal &r : refusals()) {
    char *text = reinterpret_cast<char *>(0x1);
    const uint64_t bytes = alloc_hook::bytes_requested();
    errno = 0;
    EXPECT_EQ(r.call(&text, r.format), -1) << r.format;
    EXPECT_EQ(errno, r.expected_errno) << r.format;
    EXPECT_EQ(text, reinterpret_cast<char *>(0x1)) << r.format;
    EXPECT_LT(alloc_hook::bytes_requested() - bytes, kBoundedBytes) << r.format;
  }
}

// A precision means nothing to an infinity or a NaN, so it costs nothing.
TEST(Limits, PrecisionOfANonFiniteNumberAsksForNothing) {
  const char *format = "%.2147483600f|%.2147483600e|%.*E";
  char *text = nullptr;
  const uint64_t bytes = alloc_hook::bytes_requested();
  ASSERT_EQ(asprintf(&text, format, INFINITY, -NAN, INT_MAX, -INFINITY), 13);
  EXPECT_STREQ(text, "inf|-nan|-INF");
  EXPECT_LT(alloc_hook::bytes_requested() - bytes, kBoundedBytes);
  free(text);
}

// Digits asked for past a number's exact expansion are zeros by ISO C's rules (the value is exact, nothing
// rounds); such a text costs its own size and no more.
TEST(Limits, LongPrecisionCostsTheTextAlone) {
  const char *format = "%.100000000f";
  char *text = nullptr;
  const uint64_t bytes = alloc_hook::bytes_requested();
  ASSERT_EQ(asprintf(&text, format, 1.0), 100000002);
  EXPECT_LT(alloc_hook::bytes_requested() - bytes, 100000003 + kBoundedBytes);
  const std::string got(text);
  free(text);
  EXPECT_EQ(got, "1." + std::string(100000000, '0'));
}

std::string zeros(size_t n) { return std::string(n, '0'); }

TEST(Limits, LongPrecisionTexts) {
  struct long_case {
    std::string expected;
    std::function<int(char **, const char *)> call;
    const char *format;
  };
  const std::vector<long_case> table = {
      {"1.5" + zeros(1999), [](char **s, const char *f) { return asprintf(s, f, 1.5); }, "%.2000f"},
      {"        1.5" + zeros(1999), [](char **s, const char *f) { return asprintf(s, f, 1.5); }, "%2010.2000f"},
      {"+1.5" + zeros(1999) + "       |", [](char **s, const char *f) { return asprintf(s, f, 1.5); },
       "%-+2010.2000f|"},
      {"-00000001.5" + zeros(1999), [](char **s, const char *f) { return asprintf(s, f, -1.5); }, "%02010.2000f"},
      {" 0." + zeros(1200), [](char **s, const char *f) { return asprintf(s, f, 0.0); }, "% .1200f"},
      {"1." + zeros(1200) + "e+00", [](char **s, const char *f) { return asprintf(s, f, 1.0); }, "%.1200e"},
      {"-3.125" + zeros(1197) + "E-01", [](char **s, const char *f) { return asprintf(s, f, -0.3125); }, "%.1200E"},
      {"    1." + zeros(1200) + "e+03", [](char **s, const char *f) { return asprintf(s, f, 1210, 1200, 1e3); },
       "%*.*e"},
      {"0.25" + zeros(16998), [](char **s, const char *f) { return asprintf(s, f, 0.25L); }, "%.17000Lf"},
  };
  for (const long_case &c : table) {
    char *text = nullptr;
    ASSERT_EQ(c.call(&text, c.format), static_cast<int>(c.expected.size())) << c.format;
    EXPECT_EQ(std::string(text), c.expected) << c.format;
    free(text);
  }
}

// A directive costs the size of its text, once: %g drops the zeros its precision would add, %a writes them
// with the result, and a string's padding is the result's alone, whatever flags the string ignores.
TEST(Limits, LongDirectivesCostTheirTextOnce) {
  struct long_directive {
    const char *format;
    std::function<int(char **, const char *)> call;
    size_t length;
    std::string head, tail;
    uint64_t work = 0;  // what the C library's formatter needs beyond the short format's tables
  };
  // A long double's %g is worked out to its bound of 16,500 digits before the zeros go.
  constexpr uint64_t kLongDoubleDigits = 64 * 1024;
  const std::vector<long_directive> table = {
      {"%.2147483000g", [](char **s, const char *f) { return asprintf(s, f, 1.0); }, 1, "1", ""},
      {"%.2147483000G", [](char **s, const char *f) { return asprintf(s, f, 0.5); }, 3, "0.5", ""},
      {"%.2147483000Lg", [](char **s, const char *f) { return asprintf(s, f, 1.0L); }, 1, "1", "", kLongDoubleDigits},
      {"%2$.*1$g", [](char **s, const char *f) { return asprintf(s, f, 2147483000, 1.0); }, 1, "1", ""},
      {"%.100000000g", [](char **s, const char *f) { return asprintf(s, f, 1e-300); }, 756, "1.00000000000000002505",
       "28125e-300"},
      {"%012.2147483000g", [](char **s, const char *f) { return asprintf(s, f, -2.5); }, 12, "-000000002.5", ""},
      {"%.100000000a", [](char **s, const char *f) { return asprintf(s, f, 1.0); }, 100000007, "0x1.0000", "00p+0"},
      {"%.100000000La", [](char **s, const char *f) { return asprintf(s, f, 1.0L); }, 100000007, "0x8.0000", "00p-3"},
      {"%-+20.1000000a|", [](char **s, const char *f) { return asprintf(s, f, -1.0); }, 1000009, "-0x1.000",
       "0000p+0|"},
      {"%0100000000s", [](char **s, const char *f) { return asprintf(s, f, "x"); }, 100000000, "   ", "  x"},
      {"%+#100000000c", [](char **s, const char *f) { return asprintf(s, f, 'y'); }, 100000000, "   ", "  y"},
  };
  for (const long_directive &c : table) {
    char *text = nullptr;
    const uint64_t bytes = alloc_hook::bytes_requested();
    ASSERT_EQ(c.call(&text, c.format), static_cast<int>(c.length)) << c.format;
    EXPECT_LT(alloc_hook::bytes_requested() - bytes, c.length + 1 + kBoundedBytes + c.work) << c.format;
    const std::string got(text);
    free(text);
    EXPECT_EQ(got.substr(0, c.head.size()), c.head) << c.format;
    EXPECT_EQ(got.substr(got.size() - c.tail.size()), c.tail) << c.format;
  }
  // Zeros that fill a hex number's width go after its "0x".
  char *text = nullptr;
  ASSERT_EQ(asprintf(&text, "%024.16a", 1.0), 24);
  EXPECT_STREQ(text, "0x01.0000000000000000p+0");
  free(text);
}

// Past its bound %g shows what the C library shows at any larger precision, in either style.
TEST(Limits, GeneralNotationPastItsBound) {
  const double doubles[] = {
      1.0,  0.1,      1.0 / 3, 1e-5, 1.5e-300, 4.9e-324, 1.7976931348623157e308, 1.2345678901234568e29,
      -0.0, 123456.0, 0.0001};
  const long double longs[] = {1.0L, 0.1L, 1.0L / 3, 3.6e-4951L, 1.18e4932L, 1e-5L};
  std::vector<char> expected(40000);
  for (double x : doubles) {
    char *text = nullptr;
    ASSERT_GT(asprintf(&text, "%.1000000g", x), 0);
    snprintf(expected.data(), expected.size(), "%.30000g", x);
    EXPECT_STREQ(text, expected.data()) << x;
    free(text);
  }
  for (long double x : longs) {
    char *text = nullptr;
    ASSERT_GT(asprintf(&text, "%.1000000Lg", x), 0);
    snprintf(expected.data(), expected.size(), "%.30000Lg", x);
    EXPECT_STREQ(text, expected.data()) << static_cast<double>(x);
    free(text);
  }
}

// An argument number as large as the format is long is still only a gap when an earlier one is unused.
TEST(Limits, LargestUsableArgumentNumbers) {
  char *text = nullptr;
  const char *format = "%2$s%1$s";
  ASSERT_EQ(asprintf(&text, format, "a", "b"), 2);
  EXPECT_STREQ(text, "ba");
  free(text);
  const char *gap = "%3$s%1$s";
  errno = 0;
  EXPECT_EQ(asprintf(&text, gap, "a", "b", "c"), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
