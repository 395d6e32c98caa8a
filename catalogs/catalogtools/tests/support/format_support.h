// Test helpers for format kinds: parsing with marks and reasons, captured comparison reports, and the
// tables of validity and comparison cases.
#pragma once

#include <gtest/gtest.h>
#include <stdarg.h>

#include <string>
#include <vector>

#include "catalogtools.h"

namespace fmttest {

// Runs a format parser over tables of cases and compares validity, reasons, marks and reports with
// what each row expects. A parse result carries a descriptor that its receiver releases through
// the same parser's free function. Comparison cases parse both strings, then hand the descriptors
// to the parser's check together with a logger that gathers finished messages in one shared list.
// The string builders at the end spell out the expected messages, which are compared in full.
struct parsed {
  void *descr = nullptr;
  std::string reason;
  std::string marks;  // one digit per byte: the mark bits
};

inline parsed parse(const formatstring_parser &parser, const char *s, bool translated = false) {
  parsed p;
  // The parser gets one zeroed byte per input byte to set bits in.
  std::string marks(strlen(s), '\0');
  char *reason = nullptr;
  p.descr = parser.parse(s, translated, marks.data(), &reason);
  if (reason != nullptr) {
    // The reason is copied and then released here, as the parser hands over an allocated string.
    p.reason = reason;
    free(reason);
  }
  // Each mark value is shown as a digit, so a byte with bits 1 and 2 set appears as '3'.
  for (char m : marks) p.marks += static_cast<char>('0' + m);
  return p;
}

inline std::vector<std::string> &logged() {
  static std::vector<std::string> l;
  return l;
}

// Has the variadic form that check expects of its reporter, and stores the formatted text so that
// tests compare whole messages.
inline void logger(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = nullptr;
  if (vasprintf(&text, format, args) >= 0) logged().push_back(text);
  free(text);
  va_end(args);
}

struct validity_case {
  const char *s;
  const char *reason;  // null: valid
  const char *marks;  // null: not checked
  int directives;  // -1: not checked
};

inline void expect_validity(const formatstring_parser &parser, const char *kind,
                            const std::vector<validity_case> &cases) {
  for (const validity_case &c : cases) {
    parsed p = parse(parser, c.s);
    SCOPED_TRACE(std::string(kind) + ": \"" + c.s + "\"");
    if (c.reason == nullptr) {
      // A failed assertion leaves the function, so a null descriptor never reaches the calls
      // below; the remaining rows are then not run.
      ASSERT_NE(p.descr, nullptr) << p.reason;
      if (c.directives >= 0) {
        EXPECT_EQ(parser.get_number_of_directives(p.descr), c.directives);
      }
      parser.free(p.descr);
    } else {
      EXPECT_EQ(p.descr, nullptr);
      EXPECT_EQ(p.reason, c.reason);
      // A descriptor returned against expectation is still released.
      if (p.descr != nullptr) parser.free(p.descr);
    }
    // Marks are compared for rejected strings as well, since a parser may have set some before it
    // gave up.
    if (c.marks != nullptr) {
      EXPECT_EQ(p.marks, c.marks);
    }
  }
}

struct comparison_case {
  const char *msgid;
  const char *msgstr;
  bool strict;
  std::vector<std::string> reports;  // empty: compatible
};

inline void expect_comparisons(const formatstring_parser &parser, const char *kind,
                               const std::vector<comparison_case> &cases) {
  for (const comparison_case &c : cases) {
    SCOPED_TRACE(std::string(kind) + ": \"" + c.msgid + "\" / \"" + c.msgstr + (c.strict ? "\" strict" : "\" relaxed"));
    // The second string is parsed as a translation, the first as a source string.
    parsed a = parse(parser, c.msgid), b = parse(parser, c.msgstr, true);
    ASSERT_NE(a.descr, nullptr) << a.reason;
    ASSERT_NE(b.descr, nullptr) << b.reason;
    // The log outlives each case, so it is emptied before the check whose reports are compared.
    logged().clear();
    bool incompatible = parser.check(a.descr, b.descr, c.strict, logger, "msgstr");
    EXPECT_EQ(incompatible, !c.reports.empty());
    // The order of the reports counts, not just their presence.
    EXPECT_EQ(logged(), c.reports);
    // Without a reporter the answer is the same.
    EXPECT_EQ(parser.check(a.descr, b.descr, c.strict, nullptr, "msgstr"), incompatible);
    parser.free(a.descr);
    parser.free(b.descr);
  }
}

inline const char *const kUnterminated = "The string ends in the middle of a directive.";
inline const char *const kMixed =
    "The string refers to arguments both through absolute argument numbers and through unnumbered argument "
    "specifications.";
// A validity_case stores a plain pointer, so the string built here must stay alive until the table
// has been run.
inline std::string invalid(unsigned n, char c) {
  return "In the directive number " + std::to_string(n) + ", the character '" + c +
         "' is not a valid conversion specifier.";
}
inline std::string incompatible(unsigned n) {
  return "The string refers to argument number " + std::to_string(n) + " in incompatible ways.";
}
// Expected when msgid uses argument n and msgstr does not; missing_in_msgid covers the opposite
// direction. The quoted 'msgstr' is the name that expect_comparisons passes to check.
inline std::string missing_in_msgstr(unsigned n) {
  return "a format specification for argument " + std::to_string(n) + " doesn't exist in 'msgstr'";
}
inline std::string missing_in_msgid(unsigned n) {
  return "a format specification for argument " + std::to_string(n) + ", as in 'msgstr', doesn't exist in 'msgid'";
}

}  // namespace fmttest
