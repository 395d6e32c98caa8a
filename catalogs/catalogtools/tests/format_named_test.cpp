// Shell, Python and Perl brace format strings: validity, reasons, marks, comparisons, and Python validity
// against Python's own "%" operator.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/catalog_support.h"
#include "support/format_support.h"

namespace {

using fmttest::logger;
// A reference, not a copy: clearing it between cases has to empty the same list that is read after
// each check.
std::vector<std::string> &logged = fmttest::logged();

// Result of one parse. The descriptor is already freed when the caller gets it, so descr only
// tells success from failure and must not be passed to the parser again.
struct parsed {
  void *descr = nullptr;
  std::string reason;
  std::string marks;
  int directives = -1;
};

// Runs the parser and turns its outputs into values that need no cleanup: the reason is copied and
// its buffer freed, and the directive count is read before the descriptor is released.
parsed parse(const struct formatstring_parser &parser, const std::string &s) {
  parsed p;
  // One zeroed byte for each byte of the string; the parser writes its marks here by position.
  std::string marks(s.size(), '\0');
  char *reason = nullptr;
  p.descr = parser.parse(s.c_str(), true, marks.data(), &reason);
  if (reason != nullptr) {
    p.reason = reason;
    free(reason);
  }
  // Shifts small numbers to digits, so a byte that is both start (1) and error (4) prints as 5:
  // "cost: $" becomes 0000005.
  for (char m : marks) p.marks += static_cast<char>('0' + m);
  if (p.descr != nullptr) {
    p.directives = parser.get_number_of_directives(p.descr);
    parser.free(p.descr);
  }
  return p;
}

// Expected for "$1", "$$" and "$?", and also for "${1x}", where the leading digit alone decides
// and carries the error mark.
const char kShellFunction[] =
    "The string refers to a shell variable whose value may be different inside shell functions.";

// Some rows pin down less obvious rules. "%(x)s %(x)%" is valid because the percent conversion
// puts no type on x. "%%" counts as a directive. For Perl braces, "{0}" and "{ x }" are plain
// text, so only "{name}" is marked and counted, and in "{{x}" the construct starts at the second
// brace.
TEST(FormatNamed, Validity) {
  struct {
    const struct formatstring_parser *parser;
    const char *s;
    const char *reason;  // null: valid
    const char *marks;  // null: not checked
    int directives;  // -1: not checked
  } cases[] = {
      {&formatstring_sh, "$HOME and ${USER}", nullptr, "10002000001000002", 2},
      {&formatstring_sh, "$1", kShellFunction, "14", -1},
      {&formatstring_sh, "$$", kShellFunction, nullptr, -1},
      {&formatstring_sh, "$?", kShellFunction, nullptr, -1},
      {&formatstring_sh, "${HOME:-/tmp}",
       "The string refers to a shell variable with complex shell brace syntax. This "
       "syntax is unsupported here due to security reasons.",
       "1000004000000", -1},
      {&formatstring_sh, "${1x}", kShellFunction, "10400", -1},
      {&formatstring_sh, "cost: $", "The string ends in the middle of a directive.", "0000005", -1},
      {&formatstring_sh, "${}", "The string refers to a shell variable with an empty name.", "104", -1},
      {&formatstring_python, "%(name)s is %(age)d", nullptr, nullptr, 2},
      {&formatstring_python, "%(a)s %s",
       "The string refers to arguments both through argument names and through "
       "unnamed argument specifications.",
       nullptr, -1},
      {&formatstring_python, "%(x)s %(x)d", "The string refers to the argument named 'x' in incompatible ways.",
       nullptr, -1},
      {&formatstring_python, "%(x)s %(x)%", nullptr, nullptr, 2},
      {&formatstring_python, "%5.2F",
       "In the directive number 1, the character 'F' is not a valid conversion specifier.", "10004", -1},
      {&formatstring_python, "%lld",
       "In the directive number 1, the character 'l' is not a valid conversion specifier.", nullptr, -1},
      {&formatstring_python, "%(a(b)c)s %%", nullptr, nullptr, 2},
      {&formatstring_python, "%(ab", "The string ends in the middle of a directive.", "1004", -1},
      {&formatstring_perl_brace, "{name} {0} { x }", nullptr, "1000020000000000", 1},
      {&formatstring_perl_brace, "{{x}", nullptr, "0102", 1},
  };
  for (const auto &c : cases) {
    parsed p = parse(*c.parser, c.s);
    // A valid string must leave the reason empty, so a null entry is compared as "".
    EXPECT_EQ(p.reason, c.reason != nullptr ? c.reason : "") << c.s;
    if (c.marks != nullptr) {
      EXPECT_EQ(p.marks, c.marks) << c.s;
    }
    if (c.directives >= 0) {
      EXPECT_EQ(p.directives, c.directives) << c.s;
    }
  }
  // "%s" takes one argument and "%*d" two, the width and the number, which makes 3. Zero is
  // returned both for named arguments and for a malformed string, so it does not tell these apart.
  EXPECT_EQ(get_python_format_unnamed_arg_count("%s %*d"), 3u);
  EXPECT_EQ(get_python_format_unnamed_arg_count("%(a)s"), 0u);
  EXPECT_EQ(get_python_format_unnamed_arg_count("%"), 0u);
}

// Returns true when check finds a mismatch; messages go through logger into the shared list.
// EXPECT is used because gtest's ASSERT macros work only in functions returning void.
bool incompatible(const struct formatstring_parser &parser, const char *a, const char *b, bool strict) {
  char *reason = nullptr;
  void *da = parser.parse(a, false, nullptr, &reason);
  void *db = parser.parse(b, true, nullptr, &reason);
  EXPECT_NE(da, nullptr) << a;
  EXPECT_NE(db, nullptr) << b;
  bool result = parser.check(da, db, strict, logger, "msgstr");
  parser.free(da);
  parser.free(db);
  return result;
}

// Relaxed mode lets msgstr drop names, and for Perl braces also use new ones: "{a} {b}" against
// "{a} {c}" passes. Strict mode reports just one difference, here the missing b and not the added
// c.
TEST(FormatNamed, Comparisons) {
  struct {
    const struct formatstring_parser *parser;
    const char *msgid, *msgstr;
    bool strict;
    const char *report;  // null: compatible
  } cases[] = {
      {&formatstring_sh, "$USER", "$LOGNAME", true,
       "a format specification for argument 'LOGNAME', as in 'msgstr', doesn't exist in 'msgid'"},
      {&formatstring_sh, "$A $B", "$A", false, nullptr},
      {&formatstring_sh, "$A $B", "$A", true, "a format specification for argument 'B' doesn't exist in 'msgstr'"},
      {&formatstring_python, "%(n)d", "%d", true,
       "format specifications in 'msgid' expect a mapping, those in 'msgstr' expect a tuple"},
      {&formatstring_python, "%d", "%(n)d", true,
       "format specifications in 'msgid' expect a tuple, those in 'msgstr' expect a mapping"},
      {&formatstring_python, "%(n)d", "%(n)s", true,
       "format specifications in 'msgid' and 'msgstr' for argument 'n' are not the same"},
      {&formatstring_python, "%s %d", "%s %i", true, nullptr},
      {&formatstring_perl_brace, "{a} {b}", "{a} {c}", false, nullptr},
      {&formatstring_perl_brace, "{a} {b}", "{a} {c}", true,
       "a format specification for argument 'b' doesn't exist in 'msgstr'"},
  };
  for (const auto &c : cases) {
    // The list is shared by all cases; without this, the size check below would count messages
    // from earlier rows.
    logged.clear();
    EXPECT_EQ(incompatible(*c.parser, c.msgid, c.msgstr, c.strict), c.report != nullptr)
        << c.msgid << " / " << c.msgstr;
    if (c.report != nullptr) {
      ASSERT_EQ(logged.size(), 1u) << c.msgid;
      EXPECT_EQ(logged[0], c.report);
    }
  }
}

// Generated strings: valid for the parser exactly when Python's "%" accepts them with some tuple of
// numbers or with a mapping that has every name ("F" and "a", which Python takes and the kind does not, are
// left out of the alphabet).
TEST(FormatNamed, PythonAgreesWithPythonsOwnOperator) {
  if (system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  // "%" appears three times among 24 characters, so about one pick in eight starts or ends a
  // directive; "x" serves both as a name and as a conversion.
  static const char kAlphabet[] = "%%%()x sdifgcr#+-0.*5lhq";
  // A fixed seed yields the same strings on each run, so a failure can be repeated.
  uint32_t seed = 4242;
  // Linear congruential generator that relies on unsigned wraparound at 32 bits. The shift drops
  // the low bits, which repeat with very short periods; the lowest one merely alternates.
  auto next = [&]() {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  std::vector<std::string> strings;
  for (int i = 0; i < 2000; ++i) {
    std::string s;
    size_t n = 1 + next() % 8;
    for (size_t k = 0; k < n; ++k) s += kAlphabet[next() % (sizeof kAlphabet - 1)];
    // The input file holds one string per line, so an embedded newline would shift every later
    // answer against its string.
    if (s.find('\n') == std::string::npos) strings.push_back(s);
  }
  std::string base = testing::TempDir() + "catalogtools_python_" + std::to_string(getpid());
  {
    // The inner scope closes the stream, so the data is on disk before Python opens the file.
    std::ofstream out(base + ".in");
    for (const std::string &s : strings) out << s << "\n";
  }
  std::string script = base + ".py";
  {
    std::ofstream py(script);
    // M answers 65 for any name, and 65 suits number, string and character conversions alike.
    // Tuples of up to 11 values suffice: a string has at most 8 characters, and each argument
    // needs one besides the "%". Only the newline is stripped, since trailing spaces belong to the
    // string.
    py << "import sys\n"
          "class M(dict):\n"
          "    def __missing__(self, key): return 65\n"
          "def ok(s):\n"
          "    for args in [M()] + [tuple([65] * n) for n in range(12)]:\n"
          "        try:\n"
          "            s % args\n"
          "            return True\n"
          "        except (TypeError, ValueError, OverflowError):\n"
          "            pass\n"
          "    return False\n"
          "for line in open(sys.argv[1]):\n"
          "    print(1 if ok(line.rstrip('\\n')) else 0)\n";
  }
  std::string command = "python3 " + script + " " + base + ".in > " + base + ".out";
  ASSERT_EQ(system(command.c_str()), 0);
  std::ifstream results(base + ".out");
  for (const std::string &s : strings) {
    int python_ok = -1;
    // Read before any skip, so that answers and strings stay in step.
    results >> python_ok;
    // Python 3 takes a literal percent only as "%%"; the kind also takes flags, widths and names between.
    static const std::regex decorated_percent("%(\\([^)]*\\))?[ #+\\-0-9.*hlLq]*%");
    bool skip = false;
    // "%%" matches with length 2 and is kept; "%5%" has length 3 and causes a skip.
    for (std::sregex_iterator it(s.begin(), s.end(), decorated_percent), end; it != end; ++it)
      if (it->length() > 2) skip = true;
    if (skip) continue;
    parsed p = parse(formatstring_python, s);
    // A string counts as refused only if there is no descriptor and a reason was given.
    EXPECT_EQ(p.descr != nullptr || p.reason.empty(), python_ok == 1) << "\"" << s << "\": " << p.reason;
  }
  unlink((base + ".in").c_str());
  unlink((base + ".out").c_str());
  unlink(script.c_str());
}

}  // namespace
