// Integers, strings, characters and %f by ISO C's rules (7.21.6.1), each text written out from the rules by
// hand (a double's %f from its exact binary value, rounded to nearest with ties to even): precision as the
// fewest digits, the flags' padding and prefixes, '*' widths and precisions; and the heap calls of a short
// format: one, for the result.
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "comma_locale.h"
#include "strformat.h"

namespace {

std::string formatted(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = nullptr;
  const int length = vasprintf(&text, format, args);
  va_end(args);
  if (length < 0) return "<failed>";
  std::string s(text, static_cast<size_t>(length));
  free(text);
  return s;
}

struct conversion_case {
  std::string expected;
  std::function<std::string()> run;
};

#define CASE(expected, ...)                         \
  conversion_case {                                 \
    expected, [] { return formatted(__VA_ARGS__); } \
  }

const std::vector<conversion_case> &integer_cases() {
  static const std::vector<conversion_case> table = {
      // A zero with precision 0 has no digits; '#' with o makes the first digit a zero, and 0x goes on
      // nonzero values only.
      CASE("[]|[  ]|0|0|0|0", "[%.0d]|[%2.0u]|%#.0o|%#o|%#x|%#.0o", 0, 0u, 0u, 0u, 0u, 0u),
      CASE("017|0x1f|0X1F|  0x1f|0x00001f|0x1f  |", "%#o|%#x|%#X|%#6x|%#08x|%-#6x|", 15u, 31u, 31u, 31u, 31u, 31u),
      CASE("00000|0777", "%#.5o|%#o", 0u, 511u),
      // Precision: the fewest digits, and '0' is then ignored.
      CASE("005|-005|     005|+005|   -05", "%.3d|%.3d|%08.3d|%+.3d|%6.2d", 5, -5, 5, 5, -5),
      // Signs: '+' beats ' ', zeros go after the sign, '-' beats '0'.
      CASE("+42| 42|-42|+0042| 0042|-0042|42   |", "%+d|% d|% d|%+05d|% 05d|%05d|%-05d|", 42, 42, -42, 42, 42, -42, 42),
      CASE("+0| 0", "%+d|% d", 0, 0),
      // Unsigned conversions carry no sign.
      CASE("7|7|ff", "%+u|% u|% x", 7u, 7u, 255u),
      // Sizes: the argument converted to the named type first.
      CASE("1|-1|-128|127|ff", "%hhu|%hd|%hhd|%hhd|%hhx", 257, 65535, 128, 127, -1),
      CASE("-9223372036854775808|9223372036854775807|18446744073709551615", "%lld|%ld|%llu", LLONG_MIN, LONG_MAX,
           ULLONG_MAX),
      CASE("1777777777777777777777|FFFFFFFFFFFFFFFF|ffffffffffffffff", "%llo|%llX|%jx", ULLONG_MAX, ULLONG_MAX,
           UINTMAX_MAX),
      CASE("-2147483648|4294967295|37777777777", "%d|%u|%o", INT_MIN, UINT_MAX, UINT_MAX),
      CASE("18446744073709551615|-9223372036854775808", "%zu|%td", SIZE_MAX, PTRDIFF_MIN),
      // '*': a negative width is '-' and its size, a negative precision is as if none were given.
      CASE("42   |   42|42|00042|  042", "%*d|%*d|%.*d|%0*d|%*.*d", -5, 42, 5, 42, -1, 42, 5, 42, 5, 3, 42),
      CASE("   42|  7", "%2$*1$d|%3$*4$u", 5, 42, 7u, 3),
      CASE("   " + std::string(47, '0') + "1", "%51.48d", 1),
  };
  return table;
}

const std::vector<conversion_case> &text_cases() {
  static const std::vector<conversion_case> table = {
      // Precision is the most bytes written; the string need not end within it.
      CASE("abc|ab|  abc|abc  |ab    |", "%s|%.2s|%5s|%-5s|%-6.2s|", "abc", "abc", "abc", "abc", "abcdef"),
      CASE("|abc|", "%.0s|%.10s|", "abc", "abc"),
      CASE("(NULL)|(NU", "%s|%.3s", static_cast<const char *>(nullptr), static_cast<const char *>(nullptr)),
      CASE("A|  A|A  |", "%c|%3c|%-3c|", 'A', 'A', 'A'),
      CASE("     |ab", "%*s|%.*s", 5, "", 2, "abc"),
      CASE("b-a-b", "%2$s-%1$s-%2$s", "a", "b"),
      CASE(std::string(1, '\0') + "x", "%cx", 0),
      CASE("\xff", "%c", 0x1ff),
  };
  return table;
}

const std::vector<conversion_case> &fixed_cases() {
  static const std::vector<conversion_case> table = {
      // Exact ties go to the even digit; 0.15, 1.005, 9.995 and 0.95 lie just below theirs, 0.05 just above.
      CASE("0.12|0.38|0|2|2|100", "%.2f|%.2f|%.0f|%.0f|%.0f|%.0f", 0.125, 0.375, 0.5, 1.5, 2.5, 99.5),
      CASE("0.1|1.00|9.99|0.9|0.1", "%.1f|%.2f|%.2f|%.1f|%.1f", 0.15, 1.005, 9.995, 0.95, 0.05),
      // Carries into the integer digits.
      CASE("10.0|1|1.000", "%.1f|%.0f|%.3f", 9.96, 0.9999, 0.99999),
      // Precision 6 by default and for a negative '*'; up to 19 digits of the exact value and past them.
      CASE("1.500000|1.500000|0.1000000000000000056|0.10000000000000000555|1.0000000000000000000",
           "%f|%.*f|%.19f|%.20f|%.19f", 1.5, -1, 1.5, 0.1, 0.1, 1.0),
      // Values too small to show keep their sign; a zero's sign too.
      CASE("0.000000|-0.000000|0.000000|-0.0|0.00001000", "%f|%f|%f|%.1f|%.8f", 1e-80, -1e-80, 5e-324, -0.04, 1e-5),
      // Largest integers: below 2^63, 2^63 and above.
      CASE("9223372036854774784|9223372036854775808|9007199254740992.0|100000000000000000000.00", "%.0f|%.0f|%.1f|%.2f",
           9223372036854774784.0, 9223372036854775808.0, 9007199254740993.0, 1e20),
      // Flags: '+' beats ' ', zeros go after the sign and are not cancelled by the precision, '#' keeps the
      // point.
      CASE("+3.14| 2.0|-0003.14|1.50    |3.|-00000.0|  2.50|-2.5", "%+.2f|% .1f|%08.2f|%-8.2f|%#.0f|%+08.1f|%6.2F|%.1f",
           3.14159, 2.0, -3.14159, 1.5, 3.0, -0.04, 2.5, -2.5),
      CASE("   1.50|1.5  |001.5", "%*.2f|%-*.1f|%0*.1f", 7, 1.5, 5, 1.5, 5, 1.5),
  };
  return table;
}

TEST(Conversions, Integers) {
  for (size_t i = 0; i < integer_cases().size(); ++i)
    EXPECT_EQ(integer_cases()[i].run(), integer_cases()[i].expected) << i;
}

TEST(Conversions, StringsAndCharacters) {
  for (size_t i = 0; i < text_cases().size(); ++i) EXPECT_EQ(text_cases()[i].run(), text_cases()[i].expected) << i;
}

TEST(Conversions, DecimalNotation) {
  for (size_t i = 0; i < fixed_cases().size(); ++i) EXPECT_EQ(fixed_cases()[i].run(), fixed_cases()[i].expected) << i;
}

// Other rounding directions are followed: 0.11 and 0.19 lie just above 0.11 and 0.19.
TEST(Conversions, DecimalNotationByTheRoundingDirection) {
  const int saved = std::fegetround();
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  const std::string up = formatted("%.1f|%.1f", 0.11, -0.11);
  ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
  const std::string toward_zero = formatted("%.1f|%.1f", 0.19, -0.19);
  std::fesetround(saved);
  EXPECT_EQ(up, "0.2|-0.1");
  EXPECT_EQ(toward_zero, "0.1|-0.1");
}

// The point is the locale's.
TEST(Conversions, DecimalNotationInACommaLocale) {
  testsupport::comma_locale made;
  if (!made.ok()) GTEST_SKIP() << "localedef cannot make " << testsupport::comma_locale::name << " here";
  setenv("LOCPATH", made.folder().c_str(), 1);
  if (setlocale(LC_ALL, testsupport::comma_locale::name) == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "the generated locale does not load";
  }
  const std::string text = formatted("%.2f|%#.0f|%f", 1.5, 2.0, -0.25);
  setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(text, "1,50|2,|-0,250000");
}

// The engine's own texts of a long result go straight into it, past the stack's scratch.
TEST(Conversions, LongTextsOfTheEngine) {
  const std::string long_string(5000, 'q');
  EXPECT_EQ(formatted("<%s|%-3000d|%3000s>", long_string.c_str(), 7, "z"),
            "<" + long_string + "|7" + std::string(2999, ' ') + "|" + std::string(2999, ' ') + "z>");
}

// The caller's buffer is used when the text and its nul fit, else a block of the text's size.
TEST(Conversions, CallerBufferOrOneBlock) {
  char buffer[8];
  size_t length = sizeof buffer;
  char *text = asnprintf(buffer, &length, "%d-%s", 12, "abcd");
  EXPECT_EQ(text, buffer);
  EXPECT_EQ(length, 7u);
  EXPECT_STREQ(text, "12-abcd");
  length = sizeof buffer;
  const uint64_t before = alloc_hook::allocations();
  text = asnprintf(buffer, &length, "%d-%s", 123, "abcd");
  EXPECT_EQ(alloc_hook::allocations() - before, 1u);
  ASSERT_NE(text, buffer);
  EXPECT_EQ(length, 8u);
  EXPECT_STREQ(text, "123-abcd");
  free(text);
}

// One heap call, the result's, for formats of up to a few dozen directives whose texts are short.
TEST(Conversions, ShortFormatsAllocateOnlyTheResult) {
  const std::vector<std::function<int(char **)>> calls = {
      [](char **s) { return asprintf(s, "%s=%d (%.3f)\n", "key", 42, 3.14159); },
      [](char **s) { return asprintf(s, "plain"); },
      [](char **s) { return asprintf(s, "%2$s %1$*3$d %4$Lg", 1, "x", 9, 2.5L); },
      [](char **s) { return asprintf(s, "%5000d", 1); },
      [](char **s) {
        return asprintf(s, "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%.1f%s", 1, 2, 3, 4, 5, 6, 7, 8,
                        9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 0.5,
                        "end");
      },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    char *text = nullptr;
    const uint64_t before = alloc_hook::allocations();
    EXPECT_GT(calls[i](&text), 0) << i;
    EXPECT_EQ(alloc_hook::allocations() - before, 1u) << i;
    free(text);
  }
}

}  // namespace
