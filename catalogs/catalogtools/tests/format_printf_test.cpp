// Printf-style format strings of awk, Tcl and PHP: validity, reasons, argument numbers and types, and the
// numbered comparison.
#include <gtest/gtest.h>
#include <stdarg.h>

#include <string>
#include <vector>

#include "support/catalog_support.h"
#include "support/format_support.h"

namespace {

using fmttest::logger;
// Runs format-string parsers over tables of strings and checks which strings they accept, the
// exact reason given for the others, and how a msgid and a msgstr compare. reason_of reduces one
// parse to a string that is empty when the parse succeeds. expect_comparison parses a pair, hands
// both descriptors to the same parser's check and looks at the report. The reports arrive through
// logger in the vector that `logged` refers to. That vector is shared by the tests here and
// outlives a single check, so it has to be cleared before a check whose report is read.
std::vector<std::string> &logged = fmttest::logged();

// Success is told by the descriptor, not by the reason: a non-null descriptor gives "". A null one
// must come with a reason set, because a std::string cannot be built from a null pointer.
std::string reason_of(const struct formatstring_parser &parser, const char *s) {
  char *reason = nullptr;
  void *descr = parser.parse(s, true, nullptr, &reason);
  if (descr != nullptr) {
    // This is the parser's own function pointer, not the C library's free: a descriptor has to go
    // back to the parser that made it.
    parser.free(descr);
    return "";
  }
  // The reason belongs to the caller and comes from malloc, so its text is copied before the
  // buffer is released.
  std::string r = reason;
  free(reason);
  return r;
}

// Shared by the awk, Tcl and Boost rows, and compared as a whole, so a change of wording in the
// parsers has to be made here too.
const char kMixed[] =
    "The string refers to arguments both through absolute argument numbers and through unnumbered argument "
    "specifications.";

// The same string can fare differently from parser to parser. "%1$d %s" mixes numbered and
// unnumbered arguments for Tcl. PHP allows the mix but starts its unnumbered count at 1, so there
// %s meets argument 1 again, now as a string instead of a number.
TEST(FormatPrintf, Validity) {
  struct {
    const struct formatstring_parser *parser;
    const char *s;
    // An empty string stands for a valid format. Otherwise the full text is compared, including
    // the directive number, which counts from 1.
    const char *reason;
  } cases[] = {
      {&formatstring_awk, "%1$s %s", kMixed},
      {&formatstring_awk, "%s %1$s", kMixed},
      {&formatstring_awk, "%2$s", ""},
      {&formatstring_awk, "%5%", ""},
      {&formatstring_awk, "%0$d", "In the directive number 1, the argument number 0 is not a positive integer."},
      {&formatstring_tcl, "%5%", "In the directive number 1, the character '%' is not a valid conversion specifier."},
      {&formatstring_tcl, "%2$*d %3$s", "The string refers to argument number 3 in incompatible ways."},
      {&formatstring_tcl, "%1$d %s", kMixed},
      {&formatstring_perl, "%hf",
       "In the directive number 1, the size specifier is incompatible with the conversion "
       "specifier 'f'."},
      {&formatstring_perl, "%I6d", "In the directive number 1, the character '6' is not a valid conversion specifier."},
      {&formatstring_perl, "%vd %*vd %4$s %s", ""},
      {&formatstring_php, "%'*10s", ""},
      {&formatstring_php, "%.s", "In the directive number 1, the character '.' is not a valid conversion specifier."},
      {&formatstring_php, "%+d", "In the directive number 1, the character '+' is not a valid conversion specifier."},
      {&formatstring_php, "%1$s %s %s", ""},
      {&formatstring_php, "%1$d %s", "The string refers to argument number 1 in incompatible ways."},
      {&formatstring_php, "%'", "The string ends in the middle of a directive."},
  };
  // In the Tcl row "%2$*d %3$s" the width takes argument 2 and the value takes argument 3, so the
  // later %3$s asks for a string where a number was already noted.
  for (const auto &c : cases) EXPECT_EQ(reason_of(*c.parser, c.s), c.reason) << c.s;
}

// Parses both strings, compares them and expects the one report given (none when it is null).
void expect_comparison(const formatstring_parser &parser, const char *msgid, const char *msgstr, bool strict,
                       const char *report) {
  char *reason = nullptr;
  void *a = parser.parse(msgid, false, nullptr, &reason);
  void *b = parser.parse(msgstr, true, nullptr, &reason);
  // A failed ASSERT returns from this helper, not from the test, so the calling loop still goes on
  // to its next row. It also keeps a null descriptor from reaching check.
  ASSERT_NE(a, nullptr) << msgid;
  ASSERT_NE(b, nullptr) << msgstr;
  // Reports of the previous row are still in the shared vector and would spoil the count below.
  logged.clear();
  // The result of check is true when the strings do not fit together, which is the reverse of what
  // its name may suggest. For a null report this result is the whole test; the vector is not
  // looked at.
  EXPECT_EQ(parser.check(a, b, strict, logger, "msgstr"), report != nullptr) << msgid << " / " << msgstr;
  if (report != nullptr) {
    // One mismatch must give exactly one report. The size is asserted first because logged[0] on
    // an empty vector would be undefined.
    ASSERT_EQ(logged.size(), 1u) << msgid;
    EXPECT_EQ(logged[0], report);
  }
  parser.free(a);
  parser.free(b);
}

// Arguments are matched by number and type, not by their place in the text: PHP's "%s %d" fits
// "%2$d %1$s", since argument 1 is a string and argument 2 a number in both.
TEST(FormatPrintf, Comparisons) {
  struct {
    const struct formatstring_parser *parser;
    const char *msgid, *msgstr;
    bool strict;
    const char *report;  // null: compatible
  } cases[] = {
      {&formatstring_awk, "%1$s %2$d", "%2$d", true, "a format specification for argument 1 doesn't exist in 'msgstr'"},
      {&formatstring_awk, "%1$s %2$d", "%2$d", false, nullptr},
      {&formatstring_awk, "%d", "%1$d %2$s", true,
       "a format specification for argument 2, as in 'msgstr', doesn't exist in 'msgid'"},
      {&formatstring_tcl, "%hd", "%d", true,
       "format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"},
      {&formatstring_tcl, "%ld", "%d", true, nullptr},
      {&formatstring_tcl, "%2$*d", "%2$d %3$d", true, nullptr},
      {&formatstring_php, "%s %d", "%2$d %1$s", true, nullptr},
      {&formatstring_perl, "%I64d", "%lld", true, nullptr},
      {&formatstring_perl, "%Id", "%d", true,
       "format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"},
      {&formatstring_perl, "%vd", "%s", true,
       "format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"},
      {&formatstring_perl, "%*vd", "%s %s", true,
       "format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"},
      {&formatstring_perl, "%2$s %s", "%1$s %2$s", true, nullptr},
  };
  // In the Perl row "%2$s %s" the numbered directive does not move the unnumbered count, so %s
  // takes argument 1. The pair then uses arguments 1 and 2 on both sides and fits.
  for (const auto &c : cases) expect_comparison(*c.parser, c.msgid, c.msgstr, c.strict, c.report);
}

}  // namespace

namespace {

// format_language and formatstring_parsers are parallel arrays: one index must mean the same
// format in both. Looking the index up by name keeps this test independent of the order, yet
// catches an entry added to or moved in just one of the arrays.
TEST(FormatTable, DescriptorsStandAtTheirKinds) {
  const struct {
    const char *name;
    const struct formatstring_parser *parser;
  } kinds[] = {{"c", &formatstring_c},
               {"objc", &formatstring_objc},
               {"sh", &formatstring_sh},
               {"python", &formatstring_python},
               {"awk", &formatstring_awk},
               {"tcl", &formatstring_tcl},
               {"perl", &formatstring_perl},
               {"perl-brace", &formatstring_perl_brace},
               {"php", &formatstring_php},
               {"ycp", &formatstring_ycp},
               {"smalltalk", &formatstring_smalltalk},
               {"qt", &formatstring_qt},
               {"kde", &formatstring_kde}};
  for (const auto &k : kinds) {
    size_t i = 0;
    while (i < NFORMATS && strcmp(format_language[i], k.name) != 0) ++i;
    // The search ends with i equal to NFORMATS when the name is missing, and that index lies past
    // the end of the parser array read next.
    ASSERT_LT(i, static_cast<size_t>(NFORMATS)) << k.name;
    // Addresses are compared, so the entry must be the very parser object, not one that behaves
    // alike.
    EXPECT_EQ(formatstring_parsers[i], k.parser) << k.name;
  }
}

}  // namespace

namespace {

// The positional-marker kinds: YCP and Smalltalk, Qt, KDE.
TEST(FormatPositional, ValidityAndComparisons) {
  EXPECT_EQ(reason_of(formatstring_ycp, "%1 of %2"), "");
  // A YCP marker has a single digit from 1 to 9, so "%10" is valid: it is %1 followed by an
  // ordinary 0.
  EXPECT_EQ(reason_of(formatstring_ycp, "%10"), "");
  EXPECT_EQ(reason_of(formatstring_ycp, "%0"),
            "In the directive number 1, the character '0' is not a digit between 1 and 9.");
  EXPECT_EQ(reason_of(formatstring_ycp, "100%"), "The string ends in the middle of a directive.");
  // KDE tolerates one gap in the numbering. "%1 %3" skips argument 2 alone and passes, while "%2
  // %4" skips 1 and 3 and is refused, with the highest number named in the reason.
  EXPECT_EQ(reason_of(formatstring_kde, "%1 %3"), "");
  EXPECT_EQ(reason_of(formatstring_kde, "%2 %4"),
            "The string refers to argument number 4 but ignores the arguments 1 and 3.");
  EXPECT_EQ(reason_of(formatstring_kde, "%1 %2 %4 %6"),
            "The string refers to argument number 6 but ignores the arguments 3 and 5.");
  // Both kinds share one parse function, which is why Smalltalk has no rows of its own. If it ever
  // gets a separate parser, it needs them.
  EXPECT_EQ(formatstring_smalltalk.parse, formatstring_ycp.parse);
  struct {
    const struct formatstring_parser *parser;
    const char *msgid, *msgstr;
    // What false relaxes depends on the parser. YCP then lets the msgstr leave out argument 1, but
    // Qt still reports a missing argument. An argument that exists in the msgstr alone is reported
    // by YCP even with false.
    bool strict;
    const char *report;
  } cases[] = {
      {&formatstring_ycp, "%1 %2", "%2", false, nullptr},
      {&formatstring_ycp, "%1 %2", "%2", true, "a format specification for argument 1 doesn't exist in 'msgstr'"},
      {&formatstring_ycp, "%1 %2", "%3", false,
       "a format specification for argument 3, as in 'msgstr', doesn't exist in 'msgid'"},
      {&formatstring_qt, "%1", "%L1", true,
       "'msgid' is a simple format string, but 'msgstr' is not: it contains an 'L' flag or a double-digit argument "
       "number"},
      {&formatstring_qt, "%L1", "%1", true, nullptr},
      {&formatstring_qt, "100% %x", "%%", false, nullptr},
      {&formatstring_qt, "%1 %2", "%1", false, "a format specification for argument 2 doesn't exist in 'msgstr'"},
      {&formatstring_kde, "%1 %2 %3", "%1", false,
       "a format specification for arguments 2 and 3 doesn't exist in 'msgstr', only one argument may be ignored"},
      {&formatstring_kde, "%1 %2", "%2", false, nullptr},
  };
  // The Qt check for simple strings works in one direction: "%1" may not become "%L1", but "%L1"
  // may become "%1". For KDE the msgstr may drop one argument, so "%1 %2" against "%2" passes and
  // "%1 %2 %3" against "%1" does not.
  for (const auto &c : cases) expect_comparison(*c.parser, c.msgid, c.msgstr, c.strict, c.report);
  char *reason = nullptr;
  void *qt = formatstring_qt.parse("%%1 %L2 %00", false, nullptr, &reason);
  // The three directives are %1, %L2 and %00. The first percent sign of "%%1" is plain text and
  // does not escape the second.
  EXPECT_EQ(formatstring_qt.get_number_of_directives(qt), 3);
  formatstring_qt.free(qt);
}

}  // namespace

namespace {

// A precision taken from an argument must use the number just before that of its value: in
// "%2$.*1$s" the value is argument 2 and the precision argument 1. Asking for argument 2 twice is
// refused.
TEST(FormatDiagnostic, CompilerAndBoost) {
  const struct {
    const struct formatstring_parser *parser;
    const char *s;
    const char *reason;
  } cases[] = {
      {&formatstring_quenby_internal, "%qs %<%s%> %m %D %J %H %lld %wu", ""},
      {&formatstring_quenby_internal, "%qqs", "In the directive number 1, the flags combination is invalid."},
      {&formatstring_quenby_internal, "%lwd", "In the directive number 1, the flags combination is invalid."},
      {&formatstring_quenby_internal, "%.*s %s", ""},
      {&formatstring_quenby_internal, "%2$.*1$s", ""},
      {&formatstring_quenby_internal, "%2$.*2$s",
       "In the directive number 1, the argument number for the precision must be equal to 1."},
      {&formatstring_quenby_internal, "%.5d", "In the directive number 1, a precision is not allowed before 'd'."},
      {&formatstring_quenby_internal, "%.x", "In the directive number 1, the precision specification is invalid."},
      {&formatstring_quenby_internal, "%1$m",
       "In the directive number 1, the character 'm' is not a valid conversion specifier."},
      {&formatstring_boost, "%1% and %2%", ""},
      {&formatstring_boost, "%1% %s", kMixed},
      {&formatstring_boost, "%|5d|", ""},
      {&formatstring_boost, "%|5d", "The string ends in the middle of a directive."},
      {&formatstring_boost, "%|5dx", "The directive number 1 starts with | but does not end with |."},
      {&formatstring_boost, "%1$d %1%", ""},
      {&formatstring_boost, "%1$d %1$s", ""},
      {&formatstring_boost, "%1$d %1$c", "The string refers to argument number 1 in incompatible ways."},
  };
  // Boost's %1% names no type, so it can stand beside "%1$d". "%1$s" also agrees with "%1$d"
  // within one string, but "%1$c" does not.
  for (const auto &c : cases) EXPECT_EQ(reason_of(*c.parser, c.s), c.reason) << c.s;
  const struct {
    const struct formatstring_parser *parser;
    const char *msgid, *msgstr;
    const char *report;
  } pairs[] = {
      {&formatstring_quenby_internal, "%qs", "%s", nullptr},
      {&formatstring_quenby_internal, "%D", "%J", nullptr},
      {&formatstring_quenby_internal, "%ld", "%d",
       "format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"},
      {&formatstring_quenby_internal, "%m: %s", "%s", "'msgid' uses %m but 'msgstr' doesn't"},
      {&formatstring_boost, "%1$s %2$s", "%2% %1%", nullptr},
      {&formatstring_boost, "%1$d %2$s", "%1$s %2$s",
       "format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"},
  };
  // %m cannot carry an argument number, as the "%1$m" row above shows, so a lost %m has a report
  // of its own. Boost accepts %s for %d inside one string, but between msgid and msgstr the same
  // change is an error.
  for (const auto &c : pairs) expect_comparison(*c.parser, c.msgid, c.msgstr, true, c.report);
}

}  // namespace

namespace {

// A stray '}' has two wordings: before any directive the string "starts in the middle", while
// after one it is "lone" and the number of the last directive is given.
TEST(FormatCsharp, PlaceholdersAndCounts) {
  const struct {
    const char *s;
    const char *reason;
  } cases[] = {
      {"{0,-10:N2} and {{literal}}", ""},
      {"{0,x}", "In the directive number 1, ',' is not followed by a number."},
      {"{0;}", "The directive number 1 ends with an invalid character ';' instead of '}'."},
      {"}", "The string starts in the middle of a directive: found '}' without matching '{'."},
      {"{0} }", "The string contains a lone '}' after directive number 1."},
      {"{x}", "In the directive number 1, '{' is not followed by an argument number."},
      {"{0", "The string ends in the middle of a directive: found '{' without matching '}'."},
  };
  for (const auto &c : cases) EXPECT_EQ(reason_of(formatstring_csharp, c.s), c.reason) << c.s;
  char *reason = nullptr;
  void *a = formatstring_csharp.parse("{0} {2}", false, nullptr, &reason);
  void *b = formatstring_csharp.parse("{1}", true, nullptr, &reason);
  // The msgstr has fewer placeholders and a lower highest number than the msgid. Without
  // strictness that is accepted; the same descriptors are checked again below with strictness on.
  EXPECT_FALSE(formatstring_csharp.check(a, b, false, logger, "msgstr"));
  logged.clear();
  EXPECT_TRUE(formatstring_csharp.check(a, b, true, logger, "msgstr"));
  // The report speaks of the number of specifications, not of a particular argument. Using at(0)
  // makes a missing report an exception instead of an undefined read.
  EXPECT_EQ(logged.at(0), "number of format specifications in 'msgid' and 'msgstr' does not match");
  formatstring_csharp.free(a);
  formatstring_csharp.free(b);
}

}  // namespace

namespace {

// Elisp numbers its arguments from 1 and Pascal from 0, so "%d %0:s" uses Pascal's first argument
// twice, as a number and as a string. "%d %0:x" is fine because both want a number.
TEST(FormatIndexed, LispLibrepPascal) {
  const struct {
    const struct formatstring_parser *parser;
    const char *s;
    const char *reason;
  } cases[] = {
      {&formatstring_elisp, "%2$s %s", ""},
      {&formatstring_elisp, "%s %1$d", "The string refers to argument number 1 in incompatible ways."},
      {&formatstring_elisp, "%0$d",
       "In the directive number 1, the character '$' is not a valid conversion specifier."},
      {&formatstring_elisp, "%5%", ""},
      {&formatstring_elisp, "%u", "In the directive number 1, the character 'u' is not a valid conversion specifier."},
      {&formatstring_librep, "%*d",
       "In the directive number 1, the character '*' is not a valid conversion specifier."},
      {&formatstring_librep, "%^5s", ""},
      {&formatstring_pascal, "%s %0:s", ""},
      {&formatstring_pascal, "%d %0:x", ""},
      {&formatstring_pascal, "%d %0:s", "The string refers to argument number 0 in incompatible ways."},
      {&formatstring_pascal, "%*:s", ""},
      {&formatstring_pascal, "%.s",
       "In the directive number 1, the character '.' is not a valid conversion specifier."},
      {&formatstring_pascal, "%S %s", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(reason_of(*c.parser, c.s), c.reason) << c.s;
  const struct {
    const struct formatstring_parser *parser;
    const char *msgid, *msgstr;
    const char *report;
  } pairs[] = {
      {&formatstring_pascal, "%0:s %1:s", "%1:s", "a format specification for argument 0 doesn't exist in 'msgstr'"},
      {&formatstring_pascal, "%S", "%s", nullptr},
      {&formatstring_pascal, "%*:s", "%x", nullptr},
      {&formatstring_elisp, "%2$s %s", "%3$s %2$s", nullptr},
  };
  // In elisp an unnumbered directive goes on from the last number: in "%2$s %s" the second one
  // takes argument 3, so it fits "%3$s %2$s". Pascal's "%*:s" fits "%x" because the star counts as
  // one integer argument.
  for (const auto &c : pairs) expect_comparison(*c.parser, c.msgid, c.msgstr, true, c.report);
}

}  // namespace

namespace {

// An argument used twice must have types that can agree: "{0} {0,number}" is valid since the first
// use leaves the type open, but a date and a number clash.
TEST(FormatJava, MessageFormatPatterns) {
  const struct {
    const char *s;
    const char *reason;
  } cases[] = {
      {"{0} has {1,number,integer} files", ""},
      {"{0,number,#,##0.00}", ""},
      {"{0,number,abc}", "In the directive number 1, the substring \"abc\" is not a valid number style."},
      {"{0,date,short} {1,time,anything}", ""},
      {"{0,time short}", "In the directive number 1, \"time\" is not followed by a comma."},
      {"{0,list}",
       "In the directive number 1, the argument number is not followed by a comma and one of \"time\", "
       "\"date\", \"number\", \"choice\"."},
      {"It''s {0}", ""},
      {"'{0}'", ""},
      {"{0", "The string ends in the middle of a directive: found '{' without matching '}'."},
      {"a } b", "The string starts in the middle of a directive: found '}' without matching '{'."},
      {"{0,choice,0#no files|1#one file|1<{0,number} files}", ""},
      {"{0,choice,#x}", "In the directive number 1, a choice contains no number."},
      {"{0,choice,1|2}",
       "In the directive number 1, a choice contains a number that is not followed by '<', '#' or '\\u2264'."},
      {"{0} {0,number}", ""},
      {"{0,date} {0,number}", "The string refers to argument number 0 in incompatible ways."},
      {"{x}", "In the directive number 1, '{' is not followed by an argument number."},
  };
  for (const auto &c : cases) EXPECT_EQ(reason_of(formatstring_java, c.s), c.reason) << c.s;
  char *reason = nullptr;
  void *choice = formatstring_java.parse("{0,choice,0#no files|1#one file|1<{0,number} files}", false, nullptr,
                                         &reason);
  // A choice is parsed into its branches, so the inner {0,number} counts along with the outer
  // {0,choice,...}.
  EXPECT_EQ(formatstring_java.get_number_of_directives(choice), 2);
  formatstring_java.free(choice);
  void *quoted = formatstring_java.parse("'{0}'", false, nullptr, &reason);
  // Text between single quotes is literal, so '{0}' is valid but holds no directive. The validity
  // row above cannot show that difference; the count does.
  EXPECT_EQ(formatstring_java.get_number_of_directives(quoted), 0);
  formatstring_java.free(quoted);
  void *a = formatstring_java.parse("{0} {1}", false, nullptr, &reason);
  void *b = formatstring_java.parse("{1}", true, nullptr, &reason);
  logged.clear();
  EXPECT_TRUE(formatstring_java.check(a, b, true, logger, "msgstr"));
  EXPECT_EQ(logged.at(0), "a format specification for argument {0} doesn't exist in 'msgstr'");
  formatstring_java.free(a);
  formatstring_java.free(b);
}

}  // namespace
