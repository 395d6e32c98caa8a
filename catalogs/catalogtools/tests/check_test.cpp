// The message checks: plural declarations and formulas (zero divisors reported, never signalled), header
// fields, newlines and accelerators.
#include <gtest/gtest.h>

#include "plural.h"
#include "support/catalog_support.h"

using namespace cttest;

namespace {

// Parses the PO text, runs the message checks over it and returns the number of problems. The
// reports stay behind after the call, so a test can count texts in them until the next call
// empties the list.
int check_text(const std::string &text, capture &cap, bool accelerators = false) {
  msgdomain_list_ty *mdlp = read_text(text);
  // Emptied after parsing, so that what follows holds the reports of this one check. Tests that
  // call this twice rely on it: a text reported by both calls still counts once.
  reports().clear();
  int n = check_message_list(messages(mdlp), true, true, true, false, accelerators, '&');
  msgdomain_list_free(mdlp);
  (void)cap;
  return n;
}

// Builds a complete header entry, which by itself gives zero problems. An empty plural_forms
// leaves the Plural-Forms line out altogether, and the closing blank line lets a test append a
// message directly.
std::string header(const std::string &plural_forms, const std::string &team = "German <de@li.org>") {
  return "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: p 1\\n\"\n\"PO-Revision-Date: 2020-01-01\\n\"\n"
         "\"Last-Translator: T <t@t>\\n\"\n\"Language-Team: " +
         team +
         "\\n\"\n\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
         "\"Content-Transfer-Encoding: 8bit\\n\"\n" +
         (plural_forms.empty() ? "" : "\"Plural-Forms: " + plural_forms + "\\n\"\n") + "\n";
}

// Has three forms, so it clashes with a header declaring nplurals=2 and, used without a header,
// triggers the missing entry report.
const char kPlural3[] = "msgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\nmsgstr[2] \"c\"\n";

TEST(Plural, TableFormulasPass) {
  // Pins the number of rows, so adding a language to the table means changing this number too.
  EXPECT_EQ(plural_table_size, 36u);
  for (size_t i = 0; i < plural_table_size; ++i) {
    const char *value = plural_table[i].value;
    // The search cannot stop inside "nplurals=", where an s stands before the equals sign. Adding
    // 7 then skips "plural=" itself.
    const char *p = strstr(value, "plural=");
    struct parse_args args = {nullptr, p + 7};
    // Stops the test on failure, since the evaluation below needs the tree in args.res.
    ASSERT_EQ(parse_plural_expression(&args), 0) << value;
    unsigned long nplurals = strtoul(strstr(value, "nplurals=") + 9, nullptr, 10);
    unsigned char *dist = nullptr;
    unsigned long len = 0;
    capture cap;
    // Zero means no problem was found. The distribution comes back through dist with one entry per
    // plural form, and the test has to free it.
    EXPECT_EQ(check_plural_eval(args.res, nplurals, nullptr, &dist, &len), 0) << value << cap.all();
    EXPECT_EQ(len, nplurals);
    free(dist);
    vernac_lingo_free_exp(args.res);
  }
}

TEST(Plural, DeclarationProblems) {
  // A null report goes with zero problems. The formula n with nplurals=2 fails at n = 2, the first
  // value outside 0 to 1, and n-1 turns negative at n = 0.
  struct {
    std::string text;
    int problems;
    const char *report;
  } cases[] = {
      {header(""), 0, nullptr},
      {header("nplurals=2; plural=(n != 1);") + kPlural3, 1, "but some messages have 3 plural forms"},
      {header("nplurals=2; plural=n/0;"), 1,
       "plural expression can produce arithmetic exceptions, possibly division by zero"},
      {header("nplurals=2; plural=n%0;"), 1,
       "plural expression can produce arithmetic exceptions, possibly division by zero"},
      {header("nplurals=2; plural=n-1;"), 1, "plural expression can produce negative values"},
      {header("nplurals=2; plural=n;"), 1, "nplurals = 2 but plural expression can produce values as large as 2"},
      {header("nplurals=200; plural=0;"), 0, nullptr},
      {header("nplurals=x; plural=0;"), 1, "invalid nplurals value"},
      {header("nplurals=2; plural=(n;"), 1, "invalid plural expression"},
      {header("plural=0;", "French <fr@li.org>") + kPlural3, 1,
       "Try using the following, valid for French:\n\"Plural-Forms: nplurals=2; plural=(n > 1);\\n\"\n"},
      {kPlural3, 1, "lacks a header entry"},
  };
  for (const auto &c : cases) {
    capture cap;
    EXPECT_EQ(check_text(c.text, cap), c.problems) << c.text << cap.all();
    if (c.report != nullptr) {
      EXPECT_EQ(cap.count(c.report), 1u) << c.text << cap.all();
    }
  }
  // A second zero divisor in the same process is reported the same way.
  capture cap;
  EXPECT_EQ(check_text(header("nplurals=2; plural=n/0;"), cap), 1);
  EXPECT_EQ(check_text(header("nplurals=2; plural=(n%0);"), cap), 1);
  // One, not two, because the second check_text emptied the reports of the first.
  EXPECT_EQ(cap.count("division by zero"), 1u);
}

TEST(Plural, GuardRestoresPreviousHandler) {
  // SIG_IGN serves as the earlier handler because it differs from the default: a guard that merely
  // reset SIGFPE to SIG_DFL would fail here.
  struct sigaction mine = {}, now = {};
  mine.sa_handler = SIG_IGN;
  sigaction(SIGFPE, &mine, nullptr);
  install_sigfpe_handler();
  uninstall_sigfpe_handler();
  sigaction(SIGFPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  // Puts the default back, so later tests in this process do not run with SIGFPE ignored.
  mine.sa_handler = SIG_DFL;
  sigaction(SIGFPE, &mine, nullptr);
}

TEST(Header, Fields) {
  capture cap;
  // Two fields with default values give one summary report, and the absent Last-Translator is then
  // not reported.
  check_text("msgid \"\"\nmsgstr \"Project-Id-Version: PACKAGE VERSION\\nPO-Revision-Date: YEAR-MO-DA\\n\"\n", cap);
  EXPECT_EQ(cap.count("some header fields still have the initial default value"), 1u) << cap.all();
  EXPECT_EQ(cap.count("headerfield `Last-Translator' missing"), 0u) << cap.all();
  // With a single default value the field is named, and missing fields are reported as well.
  check_text("msgid \"\"\nmsgstr \"Project-Id-Version: PACKAGE VERSION\\n\"\n", cap);
  EXPECT_EQ(cap.count("field `Project-Id-Version' still has initial default value"), 1u) << cap.all();
  EXPECT_EQ(cap.count("headerfield `Last-Translator' missing in header"), 1u) << cap.all();
}

TEST(Messages, NewlinesAndAccelerators) {
  capture cap;
  EXPECT_EQ(check_text(header("") + "msgid \"a\\n\"\nmsgstr \"b\"\n", cap), 1);
  EXPECT_EQ(cap.count("`msgid' and `msgstr' entries do not both end with '\\n'"), 1u) << cap.all();
  check_text(header("") + "msgid \"&File\"\nmsgstr \"Datei\"\n", cap, true);
  EXPECT_EQ(cap.count("msgstr lacks the keyboard accelerator mark '&'"), 1u) << cap.all();
  // A doubled && does not count as an accelerator mark, so the translation still lacks one.
  check_text(header("") + "msgid \"&File\"\nmsgstr \"&&Datei\"\n", cap, true);
  EXPECT_EQ(cap.count("msgstr lacks the keyboard accelerator mark '&'"), 1u) << cap.all();
  // Two marks in the msgid mean it is not taken to have an accelerator, so a msgstr without any
  // passes.
  check_text(header("") + "msgid \"&a &b\"\nmsgstr \"x\"\n", cap, true);
  EXPECT_TRUE(reports().empty()) << cap.all();
  check_text(header("") + "#, c-format\nmsgid \"%d\"\nmsgstr \"%s\"\n", cap);
  EXPECT_EQ(cap.count("format specifications in 'msgid' and 'msgstr' for argument 1 are not the same"), 1u);
}

}  // namespace
