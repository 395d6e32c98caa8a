// The formatting engine against texts written by hand from ISO C (7.21.6.1) and POSIX (positional
// arguments), through strformat's vasnprintf and toolbase's, which must agree; vasprintf's results and
// failures.
#include <dlfcn.h>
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

#include "strformat.h"
#include "strformat_internal.h"

namespace {

using engine = char *(*)(char *, size_t *, const char *, va_list);

// A null buffer makes the engine return a heap block, freed here once copied. The copy goes by the
// length the engine stored, not by strlen, so a nul inside the text would not cut it short. A null
// result becomes "<failed>", which no row expects.
std::string through(engine e, const char *format, ...) {
  va_list args;
  va_start(args, format);
  size_t length = 0;
  char *text = e(nullptr, &length, format, args);
  va_end(args);
  if (!text) return "<failed>";
  std::string s(text, length);
  free(text);
  return s;
}

// The engine is a parameter of run, so one row goes through either library with the very same
// arguments.
struct format_case {
  std::string expected;
  std::function<std::string(engine)> run;
};

#define CASE(expected, ...)                                    \
  format_case {                                                \
    expected, [](engine e) { return through(e, __VA_ARGS__); } \
  }

// Built on the first call and shared by both table tests. In the row with "%2$*1$.2f", argument 1
// gives the width 7 and argument 2 the value 1.5, so "1.50" gets three spaces in front. 2.5 with
// "%.0f" is a tie and goes to the even 2.
const std::vector<format_case> &cases() {
  static const std::vector<format_case> table = {
      CASE("", ""),
      CASE("42", "%d", 42),
      CASE("-17|   42|42   |00042|+5| 5", "%d|%5d|%-5d|%05d|%+d|% d", -17, 42, 42, 42, 5, 5),
      CASE("ff|FF|10|0xff|010|0X1F", "%x|%X|%o|%#x|%#o|%#X", 255, 255, 8, 255, 8, 31),
      CASE("4294967295|18446744073709551615|-9223372036854775808|-128|65535", "%u|%lu|%lld|%hhd|%hu", 4294967295u,
           18446744073709551615ul, static_cast<long long>(INT64_MIN), -128, 65535),
      CASE("3.142|1.234568e+04|0.0001|1e-05|1.5E+10", "%.3f|%e|%g|%g|%.1E", 3.14159, 12345.678, 0.0001, 0.00001,
           1.5e10),
      CASE("2|0|-0.000000|inf|-INF|nan", "%.0f|%.0f|%f|%f|%F|%f", 2.5, 0.4, -0.0, INFINITY, -INFINITY, NAN),
      CASE("0x1p+0|0x1.8p+1", "%a|%a", 1.0, 3.0),
      CASE("1.500000|2.50", "%Lf|%.2Lf", 1.5L, 2.5L),
      CASE("abc|ab|  abc|abc  ", "%s|%.2s|%5s|%-5s", "abc", "abc", "abc", "abc"),
      CASE("x|%|    y", "%c|%%|%5c", 'x', 'y'),
      CASE("b a", "%2$s %1$s", "a", "b"),
      CASE("7 7 8", "%1$d %1$d %2$d", 7, 8),
      CASE("wide|ab", "%ls|%.2ls", L"wide", L"abc"),
      CASE("    42|3.14", "%*d|%.*f", 6, 42, 2, 3.14159),
      CASE("   1.50", "%2$*1$.2f", 7, 1.5),
      CASE(std::string(299, ' ') + "1", "%300d", 1),
      CASE("x" + std::string(5000, '0') + "|", "x%05000d|", 0),
  };
  return table;
}

TEST(Format, TableThroughStrformat) {
  for (size_t i = 0; i < cases().size(); ++i) EXPECT_EQ(cases()[i].run(&vasnprintf), cases()[i].expected) << i;
}

// toolbase exports the same engine; both libraries give the same texts.
TEST(Format, TableThroughToolbaseAgrees) {
#ifdef STRFORMAT_TOOLBASE_LIBRARY
  void *handle = dlopen(STRFORMAT_TOOLBASE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto toolbase = reinterpret_cast<engine>(dlsym(handle, "vasnprintf"));
  ASSERT_NE(toolbase, nullptr);
  // If both pointers were one function, the loop below would compare the engine with itself and
  // prove nothing.
  ASSERT_NE(toolbase, &vasnprintf);
  for (size_t i = 0; i < cases().size(); ++i) EXPECT_EQ(cases()[i].run(toolbase), cases()[i].run(&vasnprintf)) << i;
  // The pointer from dlsym is dead after this, so the last call through it has to come before.
  dlclose(handle);
#else
  GTEST_SKIP() << "toolbase is not built";
#endif
}

TEST(Format, AsprintfStoresTheTextAndItsLength) {
  char *text = nullptr;
  EXPECT_EQ(asprintf(&text, "%s=%d (%.3f)", "x", 12, 0.5), 12);
  EXPECT_STREQ(text, "x=12 (0.500)");
  free(text);
  int count = -1;
  text = nullptr;
  // %n stores the count of characters before it, 3 for "abc", while the return value includes the
  // "!" and is 4.
  EXPECT_EQ(asprintf(&text, "abc%n!", &count), 4);
  EXPECT_EQ(count, 3);
  free(text);
}

TEST(Format, InvalidFormatFailsAndLeavesTheResultAlone) {
  // A marker that is neither null nor a real block, so storing either would show. It is only
  // compared, never followed or freed.
  char *text = reinterpret_cast<char *>(0x1);
  errno = 0;
  const char *gap = "%1$d %3$d";  // a gap in the positions (held in a variable, past the compiler's check)
  EXPECT_EQ(asprintf(&text, gap, 1, 2, 3), -1);
  EXPECT_EQ(text, reinterpret_cast<char *>(0x1));
  EXPECT_NE(errno, 0);
}

TEST(Format, ResultsLongerThanIntMaxAreRefused) {
  // The engine's length is faked: the text is small, the length one above INT_MAX.
  char *text = static_cast<char *>(malloc(8));
  char *result = reinterpret_cast<char *>(0x1);
  errno = 0;
  // The sum is made in size_t, where it cannot overflow as int would. A refusal takes the block
  // with it, so text must not be freed here.
  EXPECT_EQ(strformat::store_result(&result, text, size_t{INT_MAX} + 1), -1);
  EXPECT_EQ(errno, E2BIG);
  EXPECT_EQ(result, reinterpret_cast<char *>(0x1));  // and text was freed: LeakSanitizer would say otherwise
  char *kept = static_cast<char *>(malloc(8));
  // INT_MAX is the largest length that still fits the int returned. On success the block passes to
  // result, so kept and result are one block and it is freed once.
  EXPECT_EQ(strformat::store_result(&result, kept, INT_MAX), INT_MAX);
  EXPECT_EQ(result, kept);
  free(kept);
}

}  // namespace
