// The positional printf engine: every kind of argument against the C library's own snprintf of the same
// sequential format, the parser's errors, and the wrappers' buffer and result rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "vernac.h"

namespace {

std::string engine(const char *format, ...) {
  va_list args;
  va_start(args, format);
  size_t length = 0;
  char *text = vernac_vasnprintf(nullptr, &length, format, args);
  va_end(args);
  if (text == nullptr) return "<failed errno " + std::to_string(errno) + ">";
  std::string result(text, length);
  EXPECT_EQ(strlen(text), length);
  free(text);
  return result;
}

std::string libc(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char buf[512];
  int n = vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return std::string(buf, static_cast<size_t>(n));
}

int engine_errno(const char *format, ...) {
  va_list args;
  va_start(args, format);
  size_t length = 99;
  errno = 0;
  char *text = vernac_vasnprintf(nullptr, &length, format, args);
  int e = errno;
  va_end(args);
  EXPECT_EQ(text, nullptr) << format;
  EXPECT_EQ(length, 99u) << "the length is unchanged on failure";
  free(text);
  return e;
}

}  // namespace

// The C library formats positional directives itself: the same format and value through both.
#define SAME(format, value) EXPECT_EQ(engine(format, value), libc(format, value))

TEST(Printf, EveryKindAgainstTheCLibrary) {
  SAME("%1$d|%1$5d|%1$-5d|%1$+d|%1$ d|%1$05d", -42);
  SAME("%1$i %1$'d %1$Id", 1234567);
  SAME("%1$hhd", 300);
  SAME("%1$hhu|%1$hhx", 300);
  SAME("%1$hd", 70000);
  SAME("%1$hu %1$hx", 70000);
  SAME("%1$u %1$o %1$x %1$X %1$#x %1$#o", 3735928559u);
  SAME("%1$ld", -9223372036854775807L);
  SAME("%1$lu %1$lx", 18446744073709551615UL);
  SAME("%1$lld", -1234567890123456789LL);
  SAME("%1$llx %1$llo", 0xfedcba9876543210ULL);
  SAME("%1$jd", static_cast<intmax_t>(-77));
  SAME("%1$zu %1$zx", static_cast<size_t>(1) << 40);
  SAME("%1$td", static_cast<ptrdiff_t>(-5));
  SAME("%1$f %1$e %1$E %1$g %1$G %1$a %1$A %1$.3f %1$10.2e %1$#g %1$-12.4F|", 3.14159265358979);
  SAME("%1$f %1$e", 1e300 * 1e10);
  SAME("%1$Lf %1$Le %1$Lg %1$La", 2.718281828459045235360287L);
  SAME("%1$c|%1$3c|%1$-3c", 'x');
  SAME("%1$lc", static_cast<wint_t>(L'y'));
  SAME("%1$s|%1$10s|%1$-10s|%1$.3s", "hello");
  SAME("%1$ls|%1$.2ls", L"wide");
  SAME("%1$p", reinterpret_cast<void *>(0x1234));
  SAME("100%% %1$d%%", 5);
  EXPECT_EQ(engine("%2$s %1$s", "a", "b"), "b a");
  EXPECT_EQ(engine("%1$s %s", "a"), "a a");
  EXPECT_EQ(engine("%3$d %d %d", 1, 2, 3), "3 1 2");
  EXPECT_EQ(engine("%*.*f", 8, 2, 3.14159), libc("%*.*f", 8, 2, 3.14159));
  EXPECT_EQ(engine("%1$*2$.*3$f", 3.14159, 9, 3), libc("%*.*f", 9, 3, 3.14159));
  EXPECT_EQ(engine("%1$-*2$d|", 7, 4), "7   |");
  EXPECT_EQ(engine("%1$s", static_cast<const char *>(nullptr)), "(NULL)");
  EXPECT_EQ(engine("plain text only"), "plain text only");
  EXPECT_EQ(engine(""), "");
  std::string big(100000, 'z');
  EXPECT_EQ(engine("<%1$s>", big.c_str()), "<" + big + ">");
  EXPECT_EQ(engine("%1$5000d", 1), std::string(4999, ' ') + "1");
}

TEST(Printf, CountDirectives) {
  signed char c = 0;
  short s = 0;
  int i = 0;
  long l = 0;
  long long ll = 0;
  EXPECT_EQ(engine("%1$s%2$n|%1$s%3$hn%4$hhn%5$ln%6$lln", "abc", &i, &s, &c, &l, &ll), "abc|abc");
  EXPECT_EQ(i, 3);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(l, 7);
  EXPECT_EQ(ll, 7);
}

TEST(Printf, InvalidFormats) {
  const char *invalid[] = {"%0$d", "%1$d %1$s", "%2$d", "%", "abc%", "%1$", "%k", "%1$*0$d", "%99999999999999999999$d"};
  for (const char *format : invalid) EXPECT_EQ(engine_errno(format, 1, "x"), EINVAL) << format;
}

TEST(Printf, Wrappers) {
  char buf[64];
  EXPECT_EQ(vernac_sprintf(buf, "%2$s-%1$s", "a", "b"), 3);
  EXPECT_STREQ(buf, "b-a");
  char small[4];
  EXPECT_EQ(vernac_snprintf(small, sizeof small, "%1$s", "hello"), 5);
  EXPECT_STREQ(small, "hel");
  EXPECT_EQ(vernac_snprintf(nullptr, 0, "%1$s", "hello"), 5);
  EXPECT_EQ(vernac_snprintf(buf, sizeof buf, "costs $%d", 5), 8);
  EXPECT_STREQ(buf, "costs $5");
  EXPECT_EQ(vernac_snprintf(buf, sizeof buf, "%d apples", 5), 8);
  EXPECT_EQ(vernac_snprintf(buf, sizeof buf, "%1$d", 42), 2);
  EXPECT_STREQ(buf, "42");
  errno = 0;
  const char *gap = "%2$d";  // argument 1 is used by no directive
  EXPECT_EQ(vernac_snprintf(buf, sizeof buf, gap, 1, 2), -1);
  EXPECT_EQ(errno, EINVAL);

  wchar_t wbuf[4];
  EXPECT_EQ(vernac_swprintf(wbuf, 4, L"%1$s", "hello"), -1) << "the wide form reports truncation";
  EXPECT_EQ(std::wstring(wbuf), L"hel");
  wchar_t wide[32];
  EXPECT_EQ(vernac_swprintf(wide, 32, L"%2$ls|%1$d|%3$s", 7, L"w", "n"), 5);
  EXPECT_EQ(std::wstring(wide), L"w|7|n");
  EXPECT_EQ(vernac_swprintf(wide, 0, L"%1$d", 7), -1);
  // A character the C locale cannot widen fails at once, instead of growing the buffer without end.
  errno = 0;
  EXPECT_EQ(vernac_swprintf(wide, 32, L"%1$c", 0xE9), -1);
  EXPECT_EQ(errno, EILSEQ);
  EXPECT_EQ(vernac_swprintf(wide, 32, L"%d", 7), 1);

  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vernac_fprintf(f, "%2$s=%1$d\n", 3, "x"), 4);
  EXPECT_EQ(vernac_fprintf(f, "%s\n", "plain"), 6);
  rewind(f);
  char line[32];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "x=3\n");
  fclose(f);
}

TEST(Printf, CallerBufferIsUsedWhenItFits) {
  char buf[16];
  size_t length = sizeof buf;
  auto call = [&](const char *format, ...) {
    va_list args;
    va_start(args, format);
    char *r = vernac_vasnprintf(buf, &length, format, args);
    va_end(args);
    return r;
  };
  char *r = call("%1$s!", "short");
  EXPECT_EQ(r, buf);
  EXPECT_EQ(length, 6u);
  length = sizeof buf;
  r = call("%1$s!", "a much longer text than fits");
  ASSERT_NE(r, buf);
  EXPECT_STREQ(r, "a much longer text than fits!");
  free(r);
}

namespace {

// The bytes of a stream that has turned wide-oriented, read past its stdio layer.
std::string file_text(FILE *f) {
  std::fflush(f);
  std::string s;
  char buf[256];
  for (off_t at = 0;; at += static_cast<off_t>(s.size() - static_cast<size_t>(at))) {
    const ssize_t n = pread(fileno(f), buf, sizeof buf, at);
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

int call_vfwprintf(FILE *f, const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vernac_vfwprintf(f, format, args);
  va_end(args);
  return n;
}

int call_vprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vernac_vprintf(format, args);
  va_end(args);
  return n;
}

int call_vwprintf(const wchar_t *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vernac_vwprintf(format, args);
  va_end(args);
  return n;
}

}  // namespace

// The wide forms on streams: positional arguments reordered, the count of wide characters returned, the text
// in the stream as the locale's multibyte form (plain ASCII here).
TEST(Printf, WideStreamForms) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vernac_fwprintf(f, L"%2$ls-%1$d;", 42, L"ab"), 6);
  EXPECT_EQ(call_vfwprintf(f, L"%2$d%1$d|", 1, 2), 3);
  EXPECT_EQ(vernac_fwprintf(f, L"%5.1f", 2.25), 5) << "without '$' it goes to the C library";
  EXPECT_EQ(file_text(f), "ab-42;21|  2.2");
  std::fclose(f);
}

// The forms that print to standard output. The wide ones would turn the stream wide-oriented for good, so
// they run in a child of their own.
TEST(Printf, StandardOutputForms) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(call_vprintf("%2$s %1$s\n", "world", "hello"), 12);
  EXPECT_EQ(__printf__("%1$d%1$d\n", 7), 3);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hello world\n77\n");
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);  // a fresh stream, not yet byte-oriented
        const int a = vernac_wprintf(L"%2$ls%1$ls", L"b", L"a");
        const int b = call_vwprintf(L"%1$d", 5);
        std::fflush(stdout);
        // exit, not _Exit: the child's coverage counters are written at exit
        std::exit(a == 2 && b == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Locks, InitUseAndDestroy) {
  vernac_lock lock;
  vernac_lock_init(&lock);
  vernac_lock_lock(&lock);
  vernac_lock_unlock(&lock);
  vernac_lock_destroy(&lock);
  vernac_recursive_lock rlock;
  vernac_recursive_lock_init(&rlock);
  vernac_recursive_lock_lock(&rlock);
  vernac_recursive_lock_lock(&rlock);  // the same thread again
  vernac_recursive_lock_unlock(&rlock);
  vernac_recursive_lock_unlock(&rlock);
  vernac_recursive_lock_destroy(&rlock);
}
