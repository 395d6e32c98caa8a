// C and Objective C format strings: validity, reasons, marks, argument types, and the msgid/msgstr checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalog_support.h"
#include "support/format_support.h"

namespace {

using fmttest::logger;
using fmttest::parse;
using fmttest::parsed;
// The same list that logger fills. It is shared by the tests, so each check whose reports are
// counted has to start with a clear.
std::vector<std::string> &logged = fmttest::logged();

// Marks hold one digit per byte of the string: 1 where a directive starts, 2 where it ends and 4
// where an error was found. They add up, so "100%" gives 0005, as the lone percent sign is both
// start and error.
TEST(FormatC, Validity) {
  struct {
    const char *s;
    bool translated;
    const char *reason;  // null: valid
    const char *marks;  // null: not checked
  } cases[] = {
      {"100%", false, "The string ends in the middle of a directive.", "0005"},
      {"100%%", false, nullptr, "00012"},
      {"%5%", false, nullptr, "102"},
      {"%2$s %1$d", false, nullptr, "100201002"},
      {"%2$s", false, "The string refers to argument number 2 but ignores argument number 1.", nullptr},
      {"%1$d %1$s", false, "The string refers to argument number 1 in incompatible ways.", nullptr},
      {"%1$d %s", false,
       "The string refers to arguments both through absolute argument numbers and through unnumbered argument "
       "specifications.",
       "1002014"},
      {"%0$d", false, "In the directive number 1, the argument number 0 is not a positive integer.", "1040"},
      {"%<PRId63>", false,
       "In the directive number 1, the token after '<' is not the name of a format specifier macro. The valid macro "
       "names are listed in ISO C 99 section 7.8.1.",
       "100000400"},
      {"%<PRIdMAX", false, "In the directive number 1, the token after '<' is not followed by '>'.", "100000004"},
      {"%<PRIdLEAX8>", false,
       "In the directive number 1, the token after '<' is not the name of a format specifier macro. The valid macro "
       "names are listed in ISO C 99 section 7.8.1.",
       "100000400000"},
      {"%Id", true, nullptr, "102"},
      {"%Id", false, "In the directive number 1, the character 'I' is not a valid conversion specifier.", "140"},
      {"%@", false, "In the directive number 1, the character '@' is not a valid conversion specifier.", "14"},
      {"%\x01", false, "The character that terminates the directive number 1 is not a valid conversion specifier.",
       nullptr},
      {"%*.*f %-+ #0'10.3Lf %hhd %zu %jd %td %n %p %ls %C %S %m", false, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    parsed p = parse(formatstring_c, c.s, c.translated);
    if (c.reason == nullptr) {
      EXPECT_NE(p.descr, nullptr) << c.s << ": " << p.reason;
    } else {
      EXPECT_EQ(p.descr, nullptr) << c.s;
      EXPECT_EQ(p.reason, c.reason) << c.s;
    }
    if (c.marks != nullptr) {
      EXPECT_EQ(p.marks, c.marks) << c.s;
    }
    // A descriptor exists only for a valid string, and the caller has to release it through the
    // parser that made it.
    if (p.descr != nullptr) formatstring_c.free(p.descr);
  }
  // The same "%@" that is rejected as C in the table above.
  parsed objc = parse(formatstring_objc, "%@");
  EXPECT_NE(objc.descr, nullptr);
  formatstring_objc.free(objc.descr);
}

TEST(FormatC, UnlikelyIntentionalAndCounts) {
  char *reason = nullptr;
  // "%5%" is valid but unlikely to be meant as a format, while the plain "%%" is not suspect. The
  // latter still counts as a directive although it takes no argument.
  void *a = formatstring_c.parse("%5%", false, nullptr, &reason);
  void *b = formatstring_c.parse("%%", false, nullptr, &reason);
  EXPECT_TRUE(formatstring_c.is_unlikely_intentional(a));
  EXPECT_FALSE(formatstring_c.is_unlikely_intentional(b));
  EXPECT_EQ(formatstring_c.get_number_of_directives(b), 1);
  formatstring_c.free(a);
  formatstring_c.free(b);
  size_t *intervals;
  size_t n;
  get_sysdep_c_format_directives("x%<PRId64> %Id", true, &intervals, &n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(intervals[0], 2u);
  EXPECT_EQ(intervals[1], 10u);
  EXPECT_EQ(intervals[2], 12u);
  EXPECT_EQ(intervals[3], 13u);
  free(intervals);
}

// Argument types: pairs that agree and pairs that do not, after the C standard's conversion table.
TEST(FormatC, ArgumentTypes) {
  // The star in "%*d" takes an int argument of its own, which is why it agrees with "%d %d". Sizes
  // matter even where C promotes the argument: "%hd" and "%d" do not agree.
  struct {
    const char *a, *b;
    bool agree;
  } cases[] = {
      {"%lld", "%Ld", true},  {"%lld", "%qd", true}, {"%lf", "%f", true},         {"%Lf", "%f", false},
      {"%ls", "%S", true},    {"%lc", "%C", true},   {"%jd", "%<PRIdMAX>", true}, {"%<PRId64>", "%lld", false},
      {"%d", "%u", false},    {"%hd", "%d", false},  {"%hhd", "%hd", false},      {"%zu", "%Zu", true},
      {"%x", "%o", true},     {"%e", "%G", true},    {"%p", "%lp", true},         {"%n", "%ln", false},
      {"%*d", "%d %d", true}, {"%s", "%c", false},   {"%d", "%i", true},
  };
  for (const auto &c : cases) {
    char *reason = nullptr;
    void *a = formatstring_c.parse(c.a, false, nullptr, &reason);
    // Parsed as a translation, while the first string is parsed as a msgid, matching the roles
    // they have in check.
    void *b = formatstring_c.parse(c.b, true, nullptr, &reason);
    ASSERT_NE(a, nullptr) << c.a;
    ASSERT_NE(b, nullptr) << c.b;
    // check returns true when the strings differ, hence the negation. With a null logger only the
    // result is used.
    EXPECT_EQ(!formatstring_c.check(a, b, true, nullptr, "msgstr"), c.agree) << c.a << " vs " << c.b;
    formatstring_c.free(a);
    formatstring_c.free(b);
  }
}

TEST(FormatC, MsgidAgainstMsgstr) {
  // Slot 0 is C, and no other kind is switched on.
  enum is_format formats[NFORMATS] = {};
  formats[0] = yes;
  logged.clear();
  // The length 3 includes the terminating NUL, and so do the other lengths passed here.
  EXPECT_EQ(check_msgid_msgstr_format("%d %s", nullptr, "%d", 3, formats, nullptr, 0, logger), 1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "number of format specifications in 'msgid' and 'msgstr' does not match");
  logged.clear();
  // The swapped arguments give two reports, but the return value counts the msgstr once.
  EXPECT_EQ(check_msgid_msgstr_format("%d %s", nullptr, "%s %d", 6, formats, nullptr, 0, logger), 1);
  EXPECT_EQ(logged.size(), 2u);
  // Plural forms compare relaxed: a form may leave an argument out.
  logged.clear();
  // Plural forms lie one after the other, separated by NUL, and sizeof includes the final one.
  const char forms[] = "one\0%d things";
  EXPECT_EQ(check_msgid_msgstr_format("one", "%d things", forms, sizeof forms, formats, nullptr, 0, logger), 0);
  // One flag per plural form. With form 0 marked strict, "one" may no longer leave out the %d of
  // the plural msgid, so the same forms now give a problem.
  const unsigned char strict[] = {1, 1};
  EXPECT_EQ(check_msgid_msgstr_format("one", "%d things", forms, sizeof forms, formats, strict, 2, logger), 1);
  logged.clear();
  // The second form breaks off after its last percent sign, and the report names it by its index,
  // msgstr[1].
  const char bad[] = "%d\0%d%";
  EXPECT_EQ(check_msgid_msgstr_format("%d", "%d", bad, sizeof bad, formats, nullptr, 0, logger), 1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0],
            "'msgstr[1]' is not a valid C format string, unlike 'msgid'. Reason: The string ends in the middle of a "
            "directive.");
  // An invalid msgid is not compared.
  logged.clear();
  // The translation "x" has no directives at all, yet nothing is reported, because an invalid
  // msgid gives no basis for comparison.
  EXPECT_EQ(check_msgid_msgstr_format("100%", nullptr, "x", 2, formats, nullptr, 0, logger), 0);
  EXPECT_TRUE(logged.empty());
}

}  // namespace
