// The format kinds beside C: validity with the reason text, directive marks and counts, and the strict
// and relaxed comparisons with their reports, as tables per kind.
#include "support/format_support.h"

namespace {
using namespace fmttest;

// The position in the table is an interface of its own: callers switch kinds on by index in the
// formats array, as the last test does with 13 and 20. Inserting a kind in the middle shifts all
// those behind it.
TEST(FormatKinds, TableOrderAndNames) {
  // Sized by NFORMATS, so if the count grows without a new entry here, the last element is null
  // and the comparison below fails.
  const formatstring_parser *expected[NFORMATS] = {&formatstring_c,
                                                   &formatstring_objc,
                                                   &formatstring_sh,
                                                   &formatstring_python,
                                                   &formatstring_lisp,
                                                   &formatstring_elisp,
                                                   &formatstring_librep,
                                                   &formatstring_scheme,
                                                   &formatstring_smalltalk,
                                                   &formatstring_java,
                                                   &formatstring_csharp,
                                                   &formatstring_awk,
                                                   &formatstring_pascal,
                                                   &formatstring_ycp,
                                                   &formatstring_tcl,
                                                   &formatstring_perl,
                                                   &formatstring_perl_brace,
                                                   &formatstring_php,
                                                   &formatstring_quenby_internal,
                                                   &formatstring_qt,
                                                   &formatstring_kde,
                                                   &formatstring_boost};
  for (size_t i = 0; i < NFORMATS; ++i) {
    EXPECT_EQ(formatstring_parsers[i], expected[i]) << format_language[i];
    // Only C and Objective C can call a valid string unlikely to be meant as a format.
    EXPECT_EQ(formatstring_parsers[i]->is_unlikely_intentional != nullptr, i < 2) << format_language[i];
  }
  // Samples showing that both name arrays run in the same order as the parsers: 12 is Pascal, 5 is
  // elisp and 18 is quenby_internal.
  EXPECT_STREQ(format_language[12], "object-pascal");
  EXPECT_STREQ(format_language_pretty[5], "Ormand Lisp");
  EXPECT_STREQ(format_language_pretty[18], "QUENBY internal");
  // Smalltalk and YCP are one set of operations.
  EXPECT_EQ(formatstring_smalltalk.parse, formatstring_ycp.parse);
  EXPECT_EQ(formatstring_smalltalk.check, formatstring_ycp.check);
}

// Shell strings take their arguments by variable name. Names that could mean something else inside
// a function, such as $1, $$ and $?, are refused, and so are forms like ${HOME:-/tmp}.
TEST(FormatKinds, Shell) {
  const char *shell_function =
      "The string refers to a shell variable whose value may be different inside shell functions.";
  // A row gives the string, the reason or null if valid, the marks or null if unchecked, and the
  // number of directives, -1 for an invalid string. In "${HOME:-/tmp}" the 4 falls on the colon at
  // offset 6, where the plain name ends. The marks count bytes, so the two-byte letter after $
  // takes two digits.
  expect_validity(formatstring_sh, "sh",
                  {{"$HOME and ${USER}", nullptr, "10002000001000002", 2},
                   {"$1", shell_function, "14", -1},
                   {"$$", shell_function, "14", -1},
                   {"$?", shell_function, nullptr, -1},
                   {"${HOME:-/tmp}",
                    "The string refers to a shell variable with complex shell brace syntax. This "
                    "syntax is unsupported here due to security reasons.",
                    "1000004000000", -1},
                   {"${1x}", shell_function, "10400", -1},
                   {"${}", "The string refers to a shell variable with an empty name.", "104", -1},
                   {"${", kUnterminated, "14", -1},
                   {"${ab", kUnterminated, "1004", -1},
                   {"$\xc3\xa9", "The string refers to a shell variable with a non-ASCII name.", "140", -1},
                   {"cost: $", kUnterminated, "0000005", -1},
                   {"no variables", nullptr, nullptr, 0}});
  // A row gives msgid, msgstr, whether the comparison is strict, and the expected reports. Neither
  // order nor repetition matters: "$A $A ${B}" equals "$B $A". When $USER becomes $LOGNAME, one
  // report comes out, about the name that is new in the msgstr.
  expect_comparisons(formatstring_sh, "sh",
                     {{"$USER",
                       "$LOGNAME",
                       true,
                       {"a format specification for argument 'LOGNAME', as in 'msgstr', doesn't exist in 'msgid'"}},
                      {"$A $B", "$B", true, {"a format specification for argument 'A' doesn't exist in 'msgstr'"}},
                      {"$A $B", "$B", false, {}},
                      {"$A $A ${B}", "$B $A", true, {}}});
}

// Arguments are either all named, from a mapping, or all unnamed, from a tuple. A star for width
// or precision needs an unnamed argument, so "%(a)*d" counts as mixed.
TEST(FormatKinds, Python) {
  const char *mixed_names =
      "The string refers to arguments both through argument names and through unnamed argument specifications.";
  // Strings made by invalid() are temporaries that last until this whole call ends, so rows may
  // hold their c_str() pointers only while the table is written inside the call. Parentheses may
  // nest in a name, as in "%(a(b)c)s". "%(x)%" does not clash with "%(x)s", since a percent
  // conversion fixes no type.
  expect_validity(formatstring_python, "python",
                  {{"%(name)s is %(age)d", nullptr, "1000000200001000002", 2},
                   {"%(a)s %s", mixed_names, "10002014", -1},
                   {"%(x)s %(x)d", "The string refers to the argument named 'x' in incompatible ways.", nullptr, -1},
                   {"%(x)s %(x)%", nullptr, nullptr, 2},
                   {"%(a(b)c)s", nullptr, "100000002", 1},
                   {"%(a", kUnterminated, "104", -1},
                   {"%5.2F", invalid(1, 'F').c_str(), "10004", -1},
                   {"%lld", invalid(1, 'l').c_str(), "1040", -1},
                   {"%*.*f %%", nullptr, nullptr, 2},
                   {"%(a)*d", mixed_names, "100004", -1},
                   {"%", kUnterminated, "5", -1}});
  // A mapping against a tuple is reported as such before any argument is looked at. For unnamed
  // arguments the position counts, so swapping "%s %d" gives one report for each of the two, while
  // the relaxed comparison lets the msgstr drop the last one.
  expect_comparisons(
      formatstring_python, "python",
      {{"%(n)d", "%d", true, {"format specifications in 'msgid' expect a mapping, those in 'msgstr' expect a tuple"}},
       {"%d", "%(n)d", true, {"format specifications in 'msgid' expect a tuple, those in 'msgstr' expect a mapping"}},
       {"%(n)d", "%(n)s", true, {"format specifications in 'msgid' and 'msgstr' for argument 'n' are not the same"}},
       {"%(a)s %(b)d", "%(b)i", false, {}},
       {"%(a)s %(b)d", "%(b)i", true, {"a format specification for argument 'a' doesn't exist in 'msgstr'"}},
       {"%s %d", "%s", false, {}},
       {"%s %d",
        "%d %s",
        true,
        {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same",
         "format specifications in 'msgid' and 'msgstr' for argument 2 are not the same"}}});
  // Counts arguments, not directives: one for %s, one for the star and one for d.
  EXPECT_EQ(get_python_format_unnamed_arg_count("%s %*d"), 3u);
  // Named arguments do not count, and an invalid string also gives 0 rather than an error.
  EXPECT_EQ(get_python_format_unnamed_arg_count("%(a)s"), 0u);
  EXPECT_EQ(get_python_format_unnamed_arg_count("%"), 0u);
}

// Braces that do not enclose a proper name are plain text, so none of these strings is invalid. In
// the first, {0} and { x } do not count, which leaves {name} as the one directive.
TEST(FormatKinds, PerlBrace) {
  // In "{{x}" the directive starts at the second brace. A name used twice counts twice, and the
  // open brace at the end is text.
  expect_validity(formatstring_perl_brace, "perl-brace",
                  {{"{name} {0} { x }", nullptr, "1000020000000000", 1},
                   {"{{x}", nullptr, "0102", 1},
                   {"{a}{a}{", nullptr, nullptr, 2}});
  // Even the strict comparison looks in one direction: a name absent from the msgstr is reported,
  // but an extra one in the msgstr is accepted.
  expect_comparisons(
      formatstring_perl_brace, "perl-brace",
      {{"{a} {b}", "{a} {c}", false, {}},
       {"{a} {b}", "{a} {c}", true, {"a format specification for argument 'b' doesn't exist in 'msgstr'"}},
       {"{a}", "{a} {extra}", true, {}}});
}

// Numbered and unnumbered arguments must not be mixed, including those for width: "%*2$d" numbers
// the width but not the value. Unlike in C, "%2$s" is valid although argument 1 is unused.
TEST(FormatKinds, Awk) {
  // The count is of directives, so "%*d %.*f" gives 2 although it takes four arguments. An
  // argument number is judged once it is complete: in "%1$*0$d" the 4 falls on the second dollar
  // sign, at offset 5.
  expect_validity(
      formatstring_awk, "awk",
      {{"%1$s %s", kMixed, "1002014", -1},
       {"%s %1$s", kMixed, "1201004", -1},
       {"%2$s", nullptr, "1002", 1},
       {"%5%", nullptr, "102", 1},
       {"%*d %.*f", nullptr, nullptr, 2},
       {"%1$*2$d", nullptr, nullptr, 1},
       {"%*2$d", kMixed, nullptr, -1},
       {"%0$d", "In the directive number 1, the argument number 0 is not a positive integer.", "1040", -1},
       {"%1$*0$d", "In the directive number 1, the width's argument number 0 is not a positive integer.", "1000040",
        -1},
       {"%1$.*0$d", "In the directive number 1, the precision's argument number 0 is not a positive integer.", nullptr,
        -1},
       {"%y", invalid(1, 'y').c_str(), "14", -1},
       {"%\x01", "The character that terminates the directive number 1 is not a valid conversion specifier.", "14", -1},
       {"%5", kUnterminated, "14", -1}});
  // Arguments are matched by number, so "%2$d %1$s" equals "%s %d". Leaving one out is allowed
  // when relaxed, but one that the msgid lacks is reported in either mode. The swapped pair gives
  // a single report, for argument 1, where Python gives two.
  expect_comparisons(
      formatstring_awk, "awk",
      {{"%1$s %2$d", "%2$d", true, {missing_in_msgstr(1)}},
       {"%1$s %2$d", "%2$d", false, {}},
       {"%s", "%s %d", false, {missing_in_msgid(2)}},
       {"%s %d", "%d %s", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}},
       {"%2$d %1$s", "%s %d", true, {}}});
}

// A width is not allowed before a percent conversion here, so "%5%" is invalid while awk takes it.
TEST(FormatKinds, Tcl) {
  // Mixing is noticed earlier than in awk. In "%1$s %s" the mark is on the second percent sign
  // itself, 5 being start plus error, and in "%s %1$s" it is on the dollar sign.
  expect_validity(formatstring_tcl, "tcl",
                  {{"%5%", invalid(1, '%').c_str(), "104", -1},
                   {"%%", nullptr, "12", 1},
                   {"%2$*d", nullptr, nullptr, 1},
                   {"%1$s %s", kMixed, "1002050", -1},
                   {"%s %1$s", kMixed, "1201040", -1},
                   {"%0$s", "In the directive number 1, the argument number 0 is not a positive integer.", nullptr, -1},
                   {"%hd", nullptr, nullptr, 1}});
  // "%2$*d" takes its width from argument 2 and the value from the next one, 3, which is why it
  // equals "%2$d %3$d". The h size makes a different type, but l does not.
  expect_comparisons(
      formatstring_tcl, "tcl",
      {{"%hd", "%d", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}},
       {"%ld", "%d", true, {}},
       {"%2$*d", "%2$d %3$d", true, {}},
       {"%1$s %2$d", "%2$d", false, {}}});
}

// Numbered and unnumbered arguments may be mixed. The numbered ones do not move the counter, so in
// "%2$s %s" the second directive takes argument 1.
TEST(FormatKinds, Perl) {
  // A size must suit its conversion, so h before f is refused. After I, the digits must form a
  // known size: "%I6d" fails at the 6 and "%I3d" at the 3, whereas the comparisons below accept
  // I64.
  expect_validity(formatstring_perl, "perl",
                  {{"%vd", nullptr, "102", 1},
                   {"%*vd", nullptr, nullptr, 1},
                   {"%2$s %s", nullptr, nullptr, 2},
                   {"%hf",
                    "In the directive number 1, the size specifier is incompatible with the conversion "
                    "specifier 'f'.",
                    "104", -1},
                   {"%I6d", invalid(1, '6').c_str(), "1040", -1},
                   {"%I3d", invalid(1, '3').c_str(), nullptr, -1},
                   {"%1$d %1$s", incompatible(1).c_str(), nullptr, -1},
                   {"100%", kUnterminated, "0005", -1}});
  expect_comparisons(
      formatstring_perl, "perl",
      {{"%I64d", "%lld", true, {}},
       {"%Id", "%d", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}},
       {"%*vd", "%2$vd %1$s", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}},
       {"%*vd", "%*vd", true, {}},
       {"%2$s %s", "%s %2$s", true, {}},
       {"%D", "%ld", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}},
       {"%D", "%Vd", true, {}}});
}

// Mixing is allowed here too, and unnumbered directives count from 1 whatever numbers came before.
// That is why "%1$d %s" is a clash over argument 1.
TEST(FormatKinds, Php) {
  // A quote sign takes the next character as padding, so in "%'*10s" the star is padding, not a
  // width. "%'" ends before that character arrives.
  expect_validity(formatstring_php, "php",
                  {{"%'*10s", nullptr, "100002", 1},
                   {"%.s", invalid(1, '.').c_str(), "140", -1},
                   {"%+d", invalid(1, '+').c_str(), "140", -1},
                   {"%1$s %s %s", nullptr, nullptr, 3},
                   {"%1$d %s", incompatible(1).c_str(), nullptr, -1},
                   {"%'", kUnterminated, "14", -1},
                   {"%%", nullptr, "12", 1}});
  // "%1$s %s %s" uses arguments 1, 1 and 2, two in all, so the third one in the msgstr has no
  // partner. "%1$s %s %d" likewise comes down to a string and a number, the same as "%s %d".
  expect_comparisons(formatstring_php, "php",
                     {{"%1$s %s %s", "%s %s %d", true, {missing_in_msgid(3)}}, {"%1$s %s %d", "%s %d", true, {}}});
}

// Unlike in Perl and PHP, a numbered directive moves the counter: in "%2$s %s" the second
// directive takes argument 3.
TEST(FormatKinds, OrmandLispAndLibrep) {
  // "%0$d" is refused at the dollar sign as a bad character, not as argument number zero, so the
  // reason differs from that of the awk and Tcl kinds.
  expect_validity(formatstring_elisp, "elisp",
                  {{"%2$s %s", nullptr, "1002012", 2},
                   {"%s %1$d", incompatible(1).c_str(), nullptr, -1},
                   {"%0$d", invalid(1, '$').c_str(), "1040", -1},
                   {"%5%", nullptr, "102", 1},
                   {"%u", invalid(1, 'u').c_str(), "14", -1},
                   {"%*.*f", nullptr, nullptr, 1},
                   {"%", kUnterminated, "5", -1}});
  // "%2$s %s" uses 2 and 3, so it equals "%3$s %2$s" and fails against "%s %s", which also needs
  // argument 1. d and x share a type, but s and S do not.
  expect_comparisons(
      formatstring_elisp, "elisp",
      {{"%2$s %s", "%3$s %2$s", true, {}},
       {"%2$s %s", "%s %s", true, {missing_in_msgid(1)}},
       {"%d", "%x", true, {}},
       {"%s", "%S", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}}});
  // This kind has no star for width or precision, and rejects f and i, but takes the ^ flag that
  // appears in "%^5s".
  expect_validity(formatstring_librep, "librep",
                  {{"%*d", invalid(1, '*').c_str(), "140", -1},
                   {"%^5s", nullptr, "1002", 1},
                   {"%.*d", invalid(1, '*').c_str(), nullptr, -1},
                   {"%f", invalid(1, 'f').c_str(), nullptr, -1},
                   {"%i", invalid(1, 'i').c_str(), nullptr, -1}});
}

// Arguments count from 0, and so do the numbers passed to incompatible, missing_in_msgstr and
// missing_in_msgid in this test. An index is written with a colon, as in "%0:s".
TEST(FormatKinds, ObjectPascal) {
  // Numbered and unnumbered directives may share an argument if the types agree: "%d %0:x" is
  // fine, but "%d %0:s" clashes over argument 0.
  expect_validity(formatstring_pascal, "object-pascal",
                  {{"%s %0:s", nullptr, "1201002", 2},
                   {"%d %0:x", nullptr, nullptr, 2},
                   {"%d %0:s", incompatible(0).c_str(), nullptr, -1},
                   {"%*:s", nullptr, "1002", 1},
                   {"%.s", invalid(1, '.').c_str(), "140", -1},
                   {"%S", nullptr, "12", 1},
                   {"%-10.3f %%", nullptr, nullptr, 2},
                   {"%0:", kUnterminated, "104", -1},
                   {"%", kUnterminated, "5", -1}});
  // In "%*:s" the star takes an integer argument that says where the string is. That position is
  // unknown when checking, so the integer is all there is to compare, and it matches "%x". Upper
  // and lower case letters mean the same.
  expect_comparisons(formatstring_pascal, "object-pascal",
                     {{"%0:s %1:s", "%1:s", true, {missing_in_msgstr(0)}},
                      {"%0:s %1:s", "%1:s", false, {}},
                      {"%s", "%S", true, {}},
                      {"%*:s", "%x", true, {}},
                      {"%d %0:x", "%x", true, {}}});
}

// The strictest of the kinds about flags and precision. q may appear once and l at most twice, and
// a precision is allowed before s but refused before d.
TEST(FormatKinds, CompilerDiagnostics) {
  const formatstring_parser &q = formatstring_quenby_internal;
  const char *flags = "In the directive number 1, the flags combination is invalid.";
  // With numbered arguments, the precision must come directly before its string: "%2$.*1$s"
  // passes, and "%2$.*2$s" is told that the number must be 1. "%m" takes no argument number. The
  // row with five directives shows that escapes such as "%<" and "%'" count as well.
  expect_validity(
      q, "quenby-internal",
      {{"%qqs", flags, "1040", -1},
       {"%lwd", flags, "1040", -1},
       {"%llld", flags, "10040", -1},
       {"%.*s", nullptr, "1002", 1},
       {"%2$.*1$s", nullptr, "10000002", 1},
       {"%2$.*2$s", "In the directive number 1, the argument number for the precision must be equal to 1.", "10000040",
        -1},
       {"%.*1$s", kMixed, nullptr, -1},
       {"%.5d", "In the directive number 1, a precision is not allowed before 'd'.", "1004", -1},
       {"%.*d", "In the directive number 1, a precision specification is not allowed before 'd'.", "1004", -1},
       {"%.x", "In the directive number 1, the precision specification is invalid.", "104", -1},
       {"%.", "In the directive number 1, the precision specification is invalid.", "14", -1},
       {"%1$m", invalid(1, 'm').c_str(), "1004", -1},
       {"%m %% %< %> %'", nullptr, nullptr, 5},
       {"%1$s %s", kMixed, nullptr, -1},
       {"%s %1$s", kMixed, nullptr, -1},
       {"%.5", kUnterminated, "104", -1}});
  // The q flag does not change the type. %m is tracked apart from the arguments and does not use
  // up a number: in "%m %s %d" the d is argument 2. It has to appear in both strings or in neither
  // under this strict comparison, and its report comes after those for arguments.
  expect_comparisons(
      q, "quenby-internal",
      {{"%qs", "%s", true, {}},
       {"%ld", "%d", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}},
       {"%D", "%J", true, {}},
       {"%H", "%F", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}},
       {"%m: %s", "%s", true, {"'msgid' uses %m but 'msgstr' doesn't"}},
       {"%s", "%m %s", true, {"'msgid' does not use %m but 'msgstr' uses %m"}},
       {"%m %s %d", "%s", true, {missing_in_msgstr(2), "'msgid' uses %m but 'msgstr' doesn't"}}});
}

// Knows three notations: "%1%", the printf style, and a directive between bars that may leave out
// the conversion letter, as "%|-8|" does.
TEST(FormatKinds, Boost) {
  // A bare "%1%" fits an argument of another type, and s may share an argument with d, whereas d
  // and c clash. "%T" needs a fill character after it, so "%T*%n%t%%" splits into %T*, %n, %t and
  // %%, four directives.
  expect_validity(formatstring_boost, "boost",
                  {{"%1% and %2%", nullptr, "10200000102", 2},
                   {"%1% %s", kMixed, "102014", -1},
                   {"%|5d|", nullptr, "10002", 1},
                   {"%|5d", kUnterminated, "1004", -1},
                   {"%|5dx", "The directive number 1 starts with | but does not end with |.", "10004", -1},
                   {"%1$d %1%", nullptr, nullptr, 2},
                   {"%1$d %1$s", nullptr, nullptr, 2},
                   {"%1$d %1$c", incompatible(1).c_str(), nullptr, -1},
                   {"%|-8|", nullptr, "10002", 1},
                   {"%T", kUnterminated, "14", -1},
                   {"%T*%n%t%%", nullptr, nullptr, 4},
                   {"%y", invalid(1, 'y').c_str(), nullptr, -1},
                   {"%|", kUnterminated, "14", -1}});
  // Since "%1%" fixes no type, adding it to "%1$d" changes nothing for the comparison.
  expect_comparisons(
      formatstring_boost, "boost",
      {{"%1$d %1%", "%1$d", true, {}},
       {"%1% %2%", "%2% %1%", true, {}},
       {"%1% %2%", "%2%", false, {}},
       {"%d", "%f", true, {"format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"}}});
}

// Directives nest: the branches of a choice are format strings themselves, and their directives
// are added to the count. The choice with "{0,number}" inside therefore counts 2, one outer and
// one inner.
TEST(FormatKinds, Java) {
  // What follows the second comma is the style, commas included, so "#,##0.00" is one pattern. A
  // number style is verified, while a time style may be any text. Quoted braces are text.
  // Arguments in nested branches are merged with the outer ones, which is how {1,date,x} clashes
  // with a later {1,number}; a plain {1} leaves the type open.
  expect_validity(
      formatstring_java, "java",
      {{"{0} has {1,number,integer} files", nullptr, nullptr, 2},
       {"{0,number,#,##0.00}", nullptr, "1000000000000000002", 1},
       {"{0,number,abc}", "In the directive number 1, the substring \"abc\" is not a valid number style.",
        "10000000000004", -1},
       {"{0,number,'#'#}", nullptr, nullptr, 1},
       {"{0,date,short}", nullptr, nullptr, 1},
       {"{0,time,anything}", nullptr, nullptr, 1},
       {"{0,time short}", "In the directive number 1, \"time\" is not followed by a comma.", nullptr, -1},
       {"{0,list}",
        "In the directive number 1, the argument number is not followed by a comma and one of \"time\", "
        "\"date\", \"number\", \"choice\".",
        "10000004", -1},
       {"{x}", "In the directive number 1, '{' is not followed by an argument number.", "104", -1},
       {"It''s {0}", nullptr, nullptr, 1},
       {"'{0}'", nullptr, "00000", 0},
       {"{0", "The string ends in the middle of a directive: found '{' without matching '}'.", "14", -1},
       {"a } b", "The string starts in the middle of a directive: found '}' without matching '{'.", "00500", -1},
       {"{0,choice,0#no files|1#one file|1<{0,number} files}", nullptr, nullptr, 2},
       {"{0,choice,#x}", "In the directive number 1, a choice contains no number.", nullptr, -1},
       {"{0,choice,1|2}",
        "In the directive number 1, a choice contains a number that is not followed by '<', '#' or "
        "'\\u2264'.",
        nullptr, -1},
       {"{0,choice,1\\u2264many}", nullptr, nullptr, 1},
       {"{0,choice,1#{1,date}|2#x}", nullptr, nullptr, 2},
       {"{0,choice,1#{1}|2#{1,date,x}} {1,number}", incompatible(1).c_str(), nullptr, -1},
       {"{0} {0,number}", nullptr, nullptr, 2},
       {"{0,date} {0,number}", incompatible(0).c_str(), nullptr, -1}});
  // Argument numbers start at 0 and appear in braces in the reports. The relaxed mode lets the
  // msgstr drop {0} but not add {1}.
  expect_comparisons(
      formatstring_java, "java",
      {{"{0} {1}", "{1}", true, {"a format specification for argument {0} doesn't exist in 'msgstr'"}},
       {"{0} {1}", "{1}", false, {}},
       {"{0}", "{0} {1}", false, {"a format specification for argument {1}, as in 'msgstr', doesn't exist in 'msgid'"}},
       {"{0,number}",
        "{0,date}",
        true,
        {"format specifications in 'msgid' and 'msgstr' for argument {0} are not the same"}}});
}

// Doubled braces are literal text. They still get start and end marks, 12, but are not counted, so
// the first row gives 1.
TEST(FormatKinds, CSharp) {
  // A lone closing brace after a directive is found in one of two places: at the end of the string
  // the mark is on the brace itself, as 5, otherwise on the character behind it. An unprintable
  // character, as in "{0\x01}", is left out of the reason text.
  expect_validity(
      formatstring_csharp, "csharp",
      {{"{0,-10:N2} and {{literal}}", nullptr, "10000000020000012000000012", 1},
       {"{0,x}", "In the directive number 1, ',' is not followed by a number.", "10040", -1},
       {"{0,", "In the directive number 1, ',' is not followed by a number.", "104", -1},
       {"{0;}", "The directive number 1 ends with an invalid character ';' instead of '}'.", "1040", -1},
       {"{0\x01}", "The directive number 1 ends with an invalid character instead of '}'.", nullptr, -1},
       {"}", "The string starts in the middle of a directive: found '}' without matching '{'.", "5", -1},
       {"{0} }", "The string contains a lone '}' after directive number 1.", "10205", -1},
       {"{0} }x", "The string contains a lone '}' after directive number 1.", "102014", -1},
       {"{", "In the directive number 1, '{' is not followed by an argument number.", "5", -1},
       {"{0:abc", "The string ends in the middle of a directive: found '{' without matching '}'.", "100004", -1}});
  // What is compared is how many arguments a string needs, one more than its highest index, not
  // which ones it uses. "{0} {2}" needs 3 and "{1}" needs 2, so the msgstr may need fewer when
  // relaxed, but not more.
  expect_comparisons(
      formatstring_csharp, "csharp",
      {{"{0} {2}", "{1}", false, {}},
       {"{0} {2}", "{1}", true, {"number of format specifications in 'msgid' and 'msgstr' does not match"}},
       {"{1}", "{0} {2}", false, {"number of format specifications in 'msgid' and 'msgstr' does not match"}}});
}

TEST(FormatKinds, YcpAndSmalltalk) {
  // One table serves both kinds, so a change to the shared operations shows up under either.
  for (const formatstring_parser *parser : {&formatstring_ycp, &formatstring_smalltalk}) {
    // An argument number is a single digit from 1 to 9. "%10" is therefore %1 followed by the text
    // 0, as the marks 120 show. The expected reasons hold no language name, so they fit both
    // parsers.
    expect_validity(
        *parser, "ycp",
        {{"%1 of %2", nullptr, "12000012", 2},
         {"%10", nullptr, "120", 1},
         {"%0", "In the directive number 1, the character '0' is not a digit between 1 and 9.", "14", -1},
         {"%\x01", "The character that terminates the directive number 1 is not a digit between 1 and 9.", "14", -1},
         {"100%", kUnterminated, "0005", -1},
         {"%% %9", nullptr, nullptr, 2}});
    // Arguments are matched by number, so the translation may reorder them. One the msgid does not
    // have, such as %3, is reported even when relaxed.
    expect_comparisons(*parser, "ycp",
                       {{"%1 %2", "%2", false, {}},
                        {"%1 %2", "%2", true, {missing_in_msgstr(1)}},
                        {"%1 %2", "%3", false, {missing_in_msgid(3)}},
                        {"%1 %2", "%2 %1", true, {}}});
  }
}

// Whatever is not a placeholder is text, so no string here is invalid. A number has one or two
// digits and may start at 0.
TEST(FormatKinds, Qt) {
  // In "%%1" the first percent sign is text and the directive starts at the second, hence 012. A
  // percent sign does not escape another one in this kind.
  expect_validity(formatstring_qt, "qt",
                  {{"%1 %L2", nullptr, "120102", 2},
                   {"100%", nullptr, "0000", 0},
                   {"%x", nullptr, "00", 0},
                   {"%%1", nullptr, "012", 1},
                   {"%0 %00 %99", nullptr, nullptr, 3},
                   {"%L", nullptr, "00", 0}});
  // A simple string has no L flag and no two-digit number. If the msgid is simple, the msgstr must
  // be too, but not the other way round. A missing argument is reported here even in the relaxed
  // mode.
  expect_comparisons(
      formatstring_qt, "qt",
      {{"%1",
        "%L1",
        true,
        {"'msgid' is a simple format string, but 'msgstr' is not: it contains an 'L' flag or a "
         "double-digit argument number"}},
       {"%L1", "%1", true, {}},
       {"%1 %2", "%2", false, {missing_in_msgstr(1)}},
       {"%1", "%1 %0", true, {"a format specification for argument 0, as in 'msgstr', doesn't exist in 'msgid'"}}});
}

// One gap in the argument numbers is tolerated, two are not: "%2" skips argument 1 and is valid,
// while "%2 %4" skips 1 and 3.
TEST(FormatKinds, Kde) {
  // Gaps come to light after the whole string is read, so the invalid "%2 %4" has the marks 12012
  // without a 4 for an error position. "%12" is one directive with two digits, and "%0", "%x" and
  // a percent sign at the end are text.
  expect_validity(
      formatstring_kde, "kde",
      {{"%1 %3", nullptr, "12012", 2},
       {"%2 %4", "The string refers to argument number 4 but ignores the arguments 1 and 3.", "12012", -1},
       {"%2", nullptr, nullptr, 1},
       {"%1 %2 %4 %6", "The string refers to argument number 6 but ignores the arguments 3 and 5.", nullptr, -1},
       {"%12 and 100%", nullptr, "102000000000", 1},
       {"%0 %x", nullptr, nullptr, 0}});
  // The relaxed mode lets the translation leave out one argument. With two left out, both are
  // named in a single report. The strict mode allows none.
  expect_comparisons(formatstring_kde, "kde",
                     {{"%1 %2 %3",
                       "%1",
                       false,
                       {"a format specification for arguments 2 and 3 doesn't exist in 'msgstr', only one argument may "
                        "be ignored"}},
                      {"%1 %2 %3", "%1 %3", false, {}},
                      {"%1 %2 %3", "%1 %3", true, {missing_in_msgstr(2)}},
                      {"%1", "%1 %2", false, {missing_in_msgid(2)}}});
}

// Through the checking frame: the kind's display name in the report of an invalid translation.
TEST(FormatKinds, InvalidTranslationNamesTheKind) {
  enum is_format formats[NFORMATS] = {};
  formats[13] = yes;  // ycp
  formats[20] = yes;  // kde
  logged().clear();
  // The second form, "%0", is invalid for YCP but plain text for KDE.
  const char forms[] = "%1\0%0";
  // Both kinds are switched on, but the result is 1. For KDE the second form merely drops one
  // argument, which the relaxed comparison of plural forms allows, so the problem comes from YCP
  // alone.
  EXPECT_EQ(check_msgid_msgstr_format("%1", "%1 things", forms, sizeof forms, formats, nullptr, 0, logger), 1);
  // Guards the index below, which would read past an empty list.
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0],
            "'msgstr[1]' is not a valid YCP format string, unlike 'msgid'. Reason: In the directive number 1, the "
            "character '0' is not a digit between 1 and 9.");
}

}  // namespace
