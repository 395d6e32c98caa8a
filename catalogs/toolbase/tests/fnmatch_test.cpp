// Wildcard patterns: tables of POSIX and extended cases, run by the byte matcher (C locale) and by the
// wide matcher (UTF-8 locale), which must agree on ASCII; and whole characters in the wide matcher.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include "toolbase.h"

namespace {

struct Case {
  const char *pattern, *string;
  int flags;
  bool match;
};

const Case kPosix[] = {
    {"abc", "abc", 0, true},
    {"abc", "abd", 0, false},
    {"a?c", "abc", 0, true},
    {"?", "", 0, false},
    {"*", "", 0, true},
    {"*.c", "a.c", FNM_PERIOD, true},
    {"*.c", ".c", FNM_PERIOD, false},
    {"*.c", ".c", 0, true},
    {"?c", ".c", FNM_PERIOD, false},
    {"[.]c", ".c", FNM_PERIOD, false},
    {".c", ".c", FNM_PERIOD, true},
    {"a/*", "a/b", FNM_PATHNAME, true},
    {"a/*", "a/b/c", FNM_PATHNAME, false},
    {"a/*", "a/b/c", FNM_PATHNAME | FNM_LEADING_DIR, true},
    {"a", "a/b", FNM_LEADING_DIR, true},
    {"a", "ab", FNM_LEADING_DIR, false},
    {"a?b", "a/b", FNM_PATHNAME, false},
    {"a?b", "a/b", 0, true},
    {"a[/]b", "a/b", FNM_PATHNAME, false},
    {"*/b", "a/b", FNM_PATHNAME, true},
    {"*/b", "x/a/b", FNM_PATHNAME, false},
    {"a/*", "a/.b", FNM_PATHNAME | FNM_PERIOD, false},
    {"a/.*", "a/.b", FNM_PATHNAME | FNM_PERIOD, true},
    {"a*", "a/.b", FNM_PERIOD, true},
    {"*b", "a.b", FNM_PERIOD, true},
    {"[!a]", "a", 0, false},
    {"[!a]", "b", 0, true},
    {"[^a]", "a", 0, false},
    {"[[:digit:]]x", "5x", 0, true},
    {"[[:alpha:][:digit:]]", "_", 0, false},
    {"[[:upper:]]", "Q", 0, true},
    {"[[:foo:]]", "f", 0, false},
    {"[z-a]", "m", 0, false},
    {"[a-c]", "b", 0, true},
    {"[a-c]", "d", 0, false},
    {"[]a]", "]", 0, true},
    {"[!]a]", "]", 0, false},
    {"[a-]", "-", 0, true},
    {"[\\]]", "]", 0, true},
    {"[\\!a]", "!", 0, true},
    {"[[:a]", "[", 0, true},
    {"[abc", "a", 0, false},
    {"[a[:digit:]]", "a", 0, true},
    {"[a[:digit:]]x", "ax", 0, true},
    {"[a[=b=]]x", "ax", 0, true},
    {"[a[.b.]]x", "ax", 0, true},
    {"[a[:]b]", "a", 0, false},
    {"[a[:]b]", "ab]", 0, true},
    {"A*", "abc", FNM_CASEFOLD, true},
    {"A*", "abc", 0, false},
    {"[A-C]", "b", FNM_CASEFOLD, true},
    {"[A-C]", "b", 0, false},
    {"\\*", "*", 0, true},
    {"\\*", "x", 0, false},
    {"\\*", "\\x", FNM_NOESCAPE, true},
    {"\\*", "*", FNM_NOESCAPE, false},
    {"a\\", "a", 0, false},
    {"a\\", "a\\", FNM_NOESCAPE, true},
    {"*a*b*c", "xaybzc", 0, true},
    {"*a*b*c", "xaybz", 0, false},
    {"*?", "", 0, false},
    {"**?", "ab", 0, true},
    {"*[b]", "aab", 0, true},
    {"*\\*", "a*", 0, true},
    {"+(a", "+(a", 0, true},
};

const Case kExtended[] = {
    {"+(ab)", "abab", FNM_EXTMATCH, true},
    {"+(ab)", "", FNM_EXTMATCH, false},
    {"+(ab)", "aba", FNM_EXTMATCH, false},
    {"*(ab)c", "c", FNM_EXTMATCH, true},
    {"*(ab)c", "ababc", FNM_EXTMATCH, true},
    {"*(ab)c", "abac", FNM_EXTMATCH, false},
    {"@(x|y)z", "yz", FNM_EXTMATCH, true},
    {"@(x|y)z", "z", FNM_EXTMATCH, false},
    {"!(foo)", "bar", FNM_EXTMATCH, true},
    {"!(foo)", "foo", FNM_EXTMATCH, false},
    {"!(foo)*", "foobar", FNM_EXTMATCH, true},
    {"?(a)b", "b", FNM_EXTMATCH, true},
    {"?(a)b", "ab", FNM_EXTMATCH, true},
    {"?(a)b", "aab", FNM_EXTMATCH, false},
    {"+(ab", "+(ab", FNM_EXTMATCH, true},
    {"+(ab", "ab", FNM_EXTMATCH, false},
    {"+(a|b)c", "abbac", FNM_EXTMATCH, true},
    {"@(a|+(b))", "bbb", FNM_EXTMATCH, true},
    {"x*(a[)]b)", "xa)b", FNM_EXTMATCH, true},
    {"*+(a)", "xxa", FNM_EXTMATCH, true},
    {"*@(.c|.h)", "main.h", FNM_EXTMATCH, true},
    {"*@(.c|.h)", "main.o", FNM_EXTMATCH, false},
    {"**(a)", "zzz", FNM_EXTMATCH, true},
    // A nested group inside a group that '*' skips: the nested group's end does not hide the outer one's.
    {"**(a*(b))x", "zzzx", FNM_EXTMATCH, true},
    {"!(*.c)", "x.c", FNM_EXTMATCH, false},
    {"!(*.c)", "x.h", FNM_EXTMATCH, true},
    {"+(ab)", "abab", 0, false},
    {"@(x)", "@(x)", 0, true},
    {"a/+(b)", "a/bb", FNM_EXTMATCH | FNM_PATHNAME, true},
    {"*(a/)b", "a/a/b", FNM_EXTMATCH | FNM_PATHNAME, true},
    {"*(.)x", ".x", FNM_EXTMATCH | FNM_PERIOD, true},
    // Repeating a group that takes anything would try every split of the string without its cache.
    {"+(*)x", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbby", FNM_EXTMATCH, false},
    {"+(*|a)x", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbx", FNM_EXTMATCH, true},
};

void run_table(const Case *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const Case &c = cases[i];
    EXPECT_EQ(posix_fnmatch(c.pattern, c.string, c.flags), c.match ? 0 : FNM_NOMATCH)
        << "'" << c.pattern << "' '" << c.string << "' flags " << c.flags;
  }
}

}  // namespace

TEST(Fnmatch, PosixPatterns) {
  unsetenv("POSIXLY_CORRECT");
  setlocale(LC_CTYPE, "C");
  run_table(kPosix, std::size(kPosix));
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  run_table(kPosix, std::size(kPosix));
  setlocale(LC_CTYPE, "C");
}

TEST(Fnmatch, ExtendedPatterns) {
  setlocale(LC_CTYPE, "C");
  run_table(kExtended, std::size(kExtended));
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  run_table(kExtended, std::size(kExtended));
  setlocale(LC_CTYPE, "C");
}

TEST(Fnmatch, WholeCharacters) {
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(posix_fnmatch("caf?", "caf\xc3\xa9", 0), 0);
  EXPECT_EQ(posix_fnmatch("[\xc3\xa0-\xc3\xaa]", "\xc3\xa9", 0), 0);
  EXPECT_EQ(posix_fnmatch("\xc3\x89*", "\xc3\xa9t\xc3\xa9", FNM_CASEFOLD), 0);
  EXPECT_EQ(posix_fnmatch("[[:alpha:]]", "\xc3\xa9", 0), 0);
  // An invalid sequence falls back on bytes: '?' is then one byte.
  EXPECT_EQ(posix_fnmatch("??", "\xc3\xff", 0), 0);
  std::string long_string(5000, 'a');
  EXPECT_EQ(posix_fnmatch("a*a", long_string.c_str(), 0), 0) << "wide copies on the heap";
  setlocale(LC_CTYPE, "C");
  EXPECT_EQ(posix_fnmatch("caf?", "caf\xc3\xa9", 0), FNM_NOMATCH) << "bytes in the C locale";
}

TEST(Fnmatch, CaretUnderPosixlyCorrect) {
  // The setting is read once per process, so the other answer comes from a freshly started child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("POSIXLY_CORRECT", "1", 1);
        bool ok = posix_fnmatch("[^a]", "a", 0) == 0 && posix_fnmatch("[^a]", "^", 0) == 0;
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
