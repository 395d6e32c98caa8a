// Lisp and Scheme format strings: validity and reasons, marks of whole constructs, and comparisons of the
// argument-list constraints (equal for the strict comparison, contained for the relaxed one).
#include "support/format_support.h"

namespace {
using namespace fmttest;

// The first reason concerns one string that contradicts itself. The other two concern a pair:
// strict rows below expect kNotEquivalent, relaxed rows kNotSubset.
const char *const kIncompatible = "The string refers to some argument in incompatible ways.";
const char *const kNotEquivalent = "format specifications in 'msgid' and 'msgstr' are not equivalent";
const char *const kNotSubset = "format specifications in 'msgstr' are not a subset of those in 'msgid'";

TEST(FormatLisp, Validity) {
  // A row holds the string, the reason (null when valid), the marks and the directive count (-1 in
  // the failing rows). Marks have one digit per byte: 1 starts a construct, 2 ends it, 4 is the
  // error spot, and 5 is a start and error on one byte, as for a lone "~". An unclosed "~(" or
  // "~[" is marked at the first byte of its last clause, so "~[a~;b" gives 100004. "~D ~:*~C" has
  // no 4, because each directive is well formed and only the shared argument clashes, integer
  // against character.
  expect_validity(
      formatstring_lisp, "lisp",
      {{"~A ~D", nullptr, "12012", 2},
       {"~A ~:*~D", nullptr, nullptr, 3},
       {"~D ~:*~C", kIncompatible, "12010212", -1},
       {"~{~A~^, ~}", nullptr, "1000000002", 4},
       {"~@{~A~}", nullptr, "1000002", 3},
       {"~[zero~;one~:;many~]", nullptr, "10000000000000000002", 4},
       {"~:@[", "In the directive number 1, both the @ and the : modifiers are given.", "1004", -1},
       {"~1,2,3,'x,5A", "In the directive number 1, too many parameters are given; expected at most 4 parameters.",
        "100000000004", -1},
       {"~1,2P", "In the directive number 1, too many parameters are given; expected at most 0 parameters.", nullptr,
        -1},
       {"~'xD",
        "In the directive number 1, parameter 1 is of type 'character' but a parameter of type 'integer' is "
        "expected.",
        "1004", -1},
       {"~,,'x,5R",
        "In the directive number 1, parameter 4 is of type 'integer' but a parameter of type 'character' "
        "is expected.",
        nullptr, -1},
       {"~(abc", "Found '~(' without matching '~)'.", "10400", -1},
       {"abc~]", "Found '~]' without matching '~['.", "00014", -1},
       {"~[abc", "Found '~[' without matching '~]'.", "10400", -1},
       {"~[a~;b", "Found '~[' without matching '~]'.", "100004", -1},
       {"~@?~v!", nullptr, nullptr, 2},
       {"~y", invalid(1, 'y').c_str(), "14", -1},
       {"~", kUnterminated, "5", -1},
       {"~+x", "In the directive number 1, '+' is not followed by a digit.", "104", -1},
       {"~'", kUnterminated, "14", -1},
       {"~/fo", "The string ends in the middle of a ~/.../ directive.", "1004", -1},
       {"~/pkg:fn/ ~A", nullptr, nullptr, 2},
       {"~-1*", "In the directive number 1, the argument -1 is negative.", "1004", -1},
       {"~;", "In the directive number 1, '~;' is used in an invalid position.", "14", -1},
       {"~:[a~]", "In the directive number 1, '~:[' is not followed by two clauses, separated by '~;'.", nullptr, -1},
       {"~{~}", nullptr, nullptr, 2},
       {"~<~A~;~A~>", nullptr, nullptr, 5},
       {"~W ~_ ~I ~!", nullptr, nullptr, 4}});
}

TEST(FormatLisp, Comparisons) {
  // Rows are msgid, msgstr, strict, expected reports. Relaxed mode asks whether each argument list
  // that msgstr accepts is also accepted by msgid, so direction matters: "~*~D" against "~F ~D"
  // passes because "~*" takes anything, while the reverse fails. Likewise "~@{~A~}" takes any
  // number of arguments and so contains "~A", but is not equal to it.
  expect_comparisons(formatstring_lisp, "lisp",
                     {{"~A ~A", "~A", false, {kNotSubset}},
                      {"~@{~A~}", "~A", false, {}},
                      {"~@{~A~}", "~A", true, {kNotEquivalent}},
                      {"~A ~D", "~S ~X", true, {}},
                      {"~A ~:*~D", "~D", true, {}},
                      {"~{~A~^, ~}", "~{~S~^ ~}", true, {}},
                      {"~{~A~^, ~}", "~A", true, {kNotEquivalent}},
                      {"~[zero~;one~:;many~]", "~A", true, {}},
                      {"~[zero~;one~]", "~D", true, {kNotEquivalent}},
                      {"~D", "~C", true, {kNotEquivalent}},
                      {"~D", "~C", false, {kNotSubset}},
                      {"~:[~;~A~]", "~:[~;~S~]", true, {}},
                      {"~@[~A~]", "~@[~S~]", true, {}},
                      {"~A~*~A", "~A~A~A", false, {}},
                      {"~:{~A~}", "~:{~S~}", true, {}},
                      {"~*~D", "~F ~D", false, {}},
                      {"~F ~D", "~*~D", false, {kNotSubset}},
                      {"~D ~F", "~*~D", false, {kNotSubset}}});
}

TEST(FormatScheme, ValidityAndComparisons) {
  // "~W" and "~<" are refused here although the Lisp table above accepts both, so the two parsers
  // need their own directive sets.
  expect_validity(formatstring_scheme, "scheme",
                  {{"~Y", nullptr, "12", 1},
                   {"~W", invalid(1, 'W').c_str(), "14", -1},
                   {"~5C ~C ~I ~K", nullptr, nullptr, 4},
                   {"~<", invalid(1, '<').c_str(), nullptr, -1},
                   {"~D ~:*~C", kIncompatible, nullptr, -1}});
  // "~5C" equals the empty string because with a parameter it consumes no argument, whereas a bare
  // "~C" takes a character and so differs from "~A".
  expect_comparisons(formatstring_scheme, "scheme",
                     {{"~I", "~F", true, {kNotEquivalent}},
                      {"~5C", "", true, {}},
                      {"~C", "~A", true, {kNotEquivalent}},
                      {"~I", "~I", true, {}}});
  // Lisp has no complex numbers: "~I" there is a line-breaking directive without argument.
  parsed lisp_i = parse(formatstring_lisp, "~I"), lisp_empty = parse(formatstring_lisp, "");
  ASSERT_NE(lisp_i.descr, nullptr);
  // check returns true for a mismatch, so false under strict comparison means that "~I" puts no
  // constraint on the arguments, just like the empty string.
  EXPECT_FALSE(formatstring_lisp.check(lisp_i.descr, lisp_empty.descr, true, nullptr, "msgstr"));
  formatstring_lisp.free(lisp_i.descr);
  formatstring_lisp.free(lisp_empty.descr);
}

// Every valid string equals itself, and each is contained in itself: the normal forms are unique.
TEST(FormatLisp, SelfComparison) {
  // The samples reach constraints built in unusual ways: "~2@*~A~0@*~D" visits argument 2 before
  // argument 0, "~v,vA" takes two parameters from the argument list ahead of the printed value,
  // and "~#[" chooses a clause by how many arguments remain.
  for (const char *s : {"~A ~D", "~{~A~^, ~}", "~@{~A~D~}", "~:{~A~}~A", "~[a~;~D~:;~F~]", "~@[~A~]~S", "~2@*~A~0@*~D",
                        "~{~A~A~^~}", "~@{~A~D~^~F~}", "~v,vA", "~#[~;~A~:;~A~A~]", "~<~A~^~D~>", "~?~@?~A"}) {
    // Two separate parses give two descriptors, so the checks have to compare contents and cannot
    // succeed on pointer identity.
    parsed p = parse(formatstring_lisp, s), q = parse(formatstring_lisp, s, true);
    ASSERT_NE(p.descr, nullptr) << s << ": " << p.reason;
    EXPECT_FALSE(formatstring_lisp.check(p.descr, q.descr, true, nullptr, "msgstr")) << s;
    EXPECT_FALSE(formatstring_lisp.check(p.descr, q.descr, false, nullptr, "msgstr")) << s;
    formatstring_lisp.free(p.descr);
    formatstring_lisp.free(q.descr);
  }
}

}  // namespace

namespace {

// Nesting deeper than any real string is refused with a reason, not by running out of stack.
TEST(FormatNesting, DeepSubFormatsAreRefused) {
  std::string lisp, java;
  // None of these groups is closed, yet the expected reason is the depth and not a missing "~)",
  // so the limit has to stop the parser on the way down.
  for (int i = 0; i < 100000; ++i) lisp += "~(";
  // Here every choice is closed by the braces appended next, which leaves depth as the ground for
  // refusal.
  for (int i = 0; i < 1000; ++i) java += "{0,choice,1#";
  java += std::string(1000, '}');
  for (auto [parser, text] : {std::pair{&formatstring_lisp, &lisp}, std::pair{&formatstring_java, &java}}) {
    parsed p = parse(*parser, text->c_str());
    EXPECT_EQ(p.descr, nullptr);
    EXPECT_EQ(p.reason, "The string nests directives too deeply.");
  }
  // Real nesting passes.
  std::string nested;
  // Each round opens two groups, so 20 rounds nest 40 deep; the second loop closes them in reverse
  // order, "~)" before "~}". A lower depth limit would break this case.
  for (int i = 0; i < 20; ++i) nested += "~{~A~(";
  for (int i = 0; i < 20; ++i) nested += "~)~}";
  parsed p = parse(formatstring_lisp, nested.c_str());
  ASSERT_NE(p.descr, nullptr) << p.reason;
  formatstring_lisp.free(p.descr);
}

}  // namespace
