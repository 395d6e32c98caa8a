// The message checks: the header's plural declaration against the plural messages, the formula's values,
// header fields, newlines at both ends, format strings and keyboard accelerators.
#include <ctype.h>
#include <signal.h>

#include "lingo.h"
#include "plural.h"

// Language code, English name and ready-made Plural-Forms value for each language. plural_help
// matches on the English name and quotes the value in a suggestion; the formulas are not used to
// judge a catalog. The search stops at the first name that is a prefix of the team text, so row
// order decides when one name begins with another.
const struct plural_table_entry plural_table[] = {
    {"ja", "Japanese", "nplurals=1; plural=0;"},
    {"ko", "Korean", "nplurals=1; plural=0;"},
    {"vi", "Vietnamese", "nplurals=1; plural=0;"},
    {"tr", "Turkish", "nplurals=1; plural=0;"},
    {"da", "Danish", "nplurals=2; plural=(n != 1);"},
    {"nl", "Dutch", "nplurals=2; plural=(n != 1);"},
    {"en", "English", "nplurals=2; plural=(n != 1);"},
    {"fo", "Faroese", "nplurals=2; plural=(n != 1);"},
    {"de", "German", "nplurals=2; plural=(n != 1);"},
    {"nb", "Norwegian Bokmal", "nplurals=2; plural=(n != 1);"},
    {"no", "Norwegian", "nplurals=2; plural=(n != 1);"},
    {"nn", "Norwegian Nynorsk", "nplurals=2; plural=(n != 1);"},
    {"sv", "Swedish", "nplurals=2; plural=(n != 1);"},
    {"et", "Estonian", "nplurals=2; plural=(n != 1);"},
    {"fi", "Finnish", "nplurals=2; plural=(n != 1);"},
    {"el", "Greek", "nplurals=2; plural=(n != 1);"},
    {"he", "Hebrew", "nplurals=2; plural=(n != 1);"},
    {"it", "Italian", "nplurals=2; plural=(n != 1);"},
    {"pt", "Portuguese", "nplurals=2; plural=(n != 1);"},
    {"es", "Spanish", "nplurals=2; plural=(n != 1);"},
    {"eo", "Esperanto", "nplurals=2; plural=(n != 1);"},
    {"hu", "Hungarian", "nplurals=2; plural=(n != 1);"},
    {"fr", "French", "nplurals=2; plural=(n > 1);"},
    {"pt_BR", "Brazilian", "nplurals=2; plural=(n > 1);"},
    {"lv", "Latvian", "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2);"},
    {"ga", "Irish", "nplurals=3; plural=n==1 ? 0 : n==2 ? 1 : 2;"},
    {"ro", "Romanian", "nplurals=3; plural=n==1 ? 0 : (n==0 || (n%100 > 0 && n%100 < 20)) ? 1 : 2;"},
    {"lt", "Lithuanian", "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"hr", "Croatian",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"sr", "Serbian",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"ru", "Russian",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"uk", "Ukrainian",
     "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"sk", "Slovak", "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;"},
    {"cs", "Czech", "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;"},
    {"pl", "Polish", "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"sl", "Slovenian", "nplurals=4; plural=(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3);"},
};
const size_t plural_table_size = sizeof(plural_table) / sizeof(plural_table[0]);
// Pins the row count, so adding or dropping a language does not compile until the number here is
// changed too.
static_assert(sizeof(plural_table) / sizeof(plural_table[0]) == 36);

// ---- The arithmetic-exception guard, for outside callers that evaluate formulas themselves. The checks here
// learn of zero divisors from the evaluator and raise no signal.

jmp_buf sigfpe_exit;
// The SIGFPE action in force before the first install. It is meaningful only while
// sigfpe_installed is true.
static struct sigaction previous_sigfpe_action;
static bool sigfpe_installed;

// Leaves by longjmp instead of returning, because returning would resume at the faulting division.
// The caller must have run setjmp on sigfpe_exit, in a function that is still active, before it
// evaluates a formula.
static void sigfpe_handler(int) { longjmp(sigfpe_exit, 1); }

void install_sigfpe_handler(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = sigfpe_handler;
  // SIGFPE stays unblocked after the jump, so a second exception is caught too.
  action.sa_flags = SA_NODEFER;
  sigemptyset(&action.sa_mask);
  struct sigaction old;
  sigaction(SIGFPE, &action, &old);
  // Only the first install saves the old action. A second install in a row would otherwise record
  // sigfpe_handler itself as the action to restore. Installs do not nest: one uninstall undoes
  // them all.
  if (!sigfpe_installed) previous_sigfpe_action = old;
  sigfpe_installed = true;
}

void uninstall_sigfpe_handler(void) {
  if (!sigfpe_installed) return;
  sigaction(SIGFPE, &previous_sigfpe_action, nullptr);
  sigfpe_installed = false;
}

// Reports against the header message as a whole, with no file position of its own.
static void report_on(const message_ty *header, const char *text, bool multiline = false) {
  po_xerror(PO_SEVERITY_ERROR, header, nullptr, kNoLine, kNoLine, multiline, text);
}

// Evaluates the formula for n from 0 to 1000 and stops at the first bad result, returning 1 after
// one report. On success it returns 0 and hands the caller a malloc'ed array with one flag per
// form: 1 if at least five values of n select that form, else 0. For "(n==1) ? 0 : (n>=2 && n<=4)
// ? 1 : 2" the forms are hit 1, 3 and 997 times, which gives {0, 0, 1}. The outputs are not
// written on failure, so the caller must set them beforehand.
int check_plural_eval(const plural_expression *plural_expr, unsigned long nplurals_value, const message_ty *header,
                      unsigned char **plural_distribution, unsigned long *plural_distribution_length) {
  // Above this many declared forms no counts are kept. The range checks still run, and success
  // then yields a null distribution of length 0.
  constexpr unsigned long kMaxCounted = 100;
  constexpr unsigned char kOften = 5;
  unsigned char *counts = nplurals_value <= kMaxCounted
                              ? static_cast<unsigned char *>(xzalloc(nplurals_value > 0 ? nplurals_value : 1))
                              : nullptr;
  for (uint32_t n = 0; n <= 1000; ++n) {
    bool failed = false;
    // The result is read as a signed 32-bit number so that wraparound shows up as negative: "n-1"
    // gives -1 at n = 0.
    int32_t value = static_cast<int32_t>(plural_eval_checked(plural_expr, n, &failed));
    if (failed) {
      report_on(header, _("plural expression can produce arithmetic exceptions, possibly division by zero"));
      free(counts);
      return 1;
    }
    if (value < 0) {
      report_on(header, _("plural expression can produce negative values"));
      free(counts);
      return 1;
    }
    // Valid indexes run from 0 to nplurals - 1. With nplurals=2, a formula yielding 2 is rejected;
    // with nplurals=0, any result is. This check also keeps the index into counts in bounds.
    if (static_cast<unsigned long>(value) >= nplurals_value) {
      char *text = xasprintf(_("nplurals = %lu but plural expression can produce values as large as %lu"),
                             nplurals_value, static_cast<unsigned long>(value));
      report_on(header, text);
      free(text);
      free(counts);
      return 1;
    }
    // Counting stops at kOften, which keeps the value within an unsigned char over the 1001
    // rounds.
    if (counts != nullptr && counts[value] < kOften) counts[value]++;
  }
  if (counts != nullptr) {
    // Turns the counts into flags in place; a count that reached the cap becomes 1 and a lower one
    // 0.
    for (unsigned long i = 0; i < nplurals_value; ++i) counts[i] = counts[i] == kOften ? 1 : 0;
    *plural_distribution = counts;
    *plural_distribution_length = nplurals_value;
  } else {
    *plural_distribution = nullptr;
    *plural_distribution_length = 0;
  }
  return 0;
}

// Builds a Plural-Forms line, quoted and escaped so that it can be pasted into a PO header, for
// the language that begins the Language-Team value. "Language-Team: German ..." yields the row
// with "nplurals=2; plural=(n != 1);". Returns null when the field is absent or no table name
// matches; otherwise the caller frees the string.
char *plural_help(const char *nullentry) {
  const char *team = strstr(nullentry, "Language-Team: ");
  if (team == nullptr) return nullptr;
  team += strlen("Language-Team: ");
  for (size_t i = 0; i < plural_table_size; ++i) {
    size_t len = strlen(plural_table[i].language);
    if (strncmp(team, plural_table[i].language, len) == 0) {
      char *intro = xasprintf(_("Try using the following, valid for %s:"), plural_table[i].language);
      char *help = xasprintf("%s\n\"Plural-Forms: %s\\n\"\n", intro, plural_table[i].value);
      free(intro);
      return help;
    }
  }
  return nullptr;
}

// The forms lie back to back in msgstr, each ended by a NUL, so "a\0b\0" with length 4 counts as
// 2. Empty forms count as well.
static size_t count_forms(const message_ty *mp) {
  size_t count = 0;
  for (const char *p = msgstr_of(mp), *end = p + msgstr_len_of(mp); p < end; p += strlen(p) + 1) count++;
  return count;
}

// The report text with the suggested header line appended when there is one.
static void report_with_help(const message_ty *header, const char *text) {
  char *help = plural_help(msgstr_of(header));
  if (help == nullptr) {
    report_on(header, text);
    return;
  }
  char *full = xasprintf("%s\n%s", text, help);
  report_on(header, full, true);
  free(full);
  free(help);
}

// Reports two linked messages: the first on a plural message, the second on the header with the
// suggested line appended if there is one.
static void report_pair_with_help(const message_ty *first, const char *text1, const message_ty *header,
                                  const char *text2) {
  char *help = plural_help(msgstr_of(header));
  // Both branches allocate, so second can be freed in either case.
  char *second = help != nullptr ? xasprintf("%s\n%s", text2, help) : xstrdup(text2);
  po_xerror2(PO_SEVERITY_ERROR, first, nullptr, kNoLine, kNoLine, false, text1, header, nullptr, kNoLine, kNoLine,
             help != nullptr, second);
  free(second);
  free(help);
}

// Compares the header's declaration with the plural messages and returns the number of errors. On
// return the distribution belongs to the caller; it is null whenever errors were found.
static int plural_forms_check(message_list_ty *mlp, unsigned char **distribution, unsigned long *distribution_length) {
  const message_ty *has_plural = nullptr;
  size_t min_forms = SIZE_MAX, max_forms = 0;
  const message_ty *min_message = nullptr, *max_message = nullptr;
  for (size_t j = 0; j < mlp->nitems; ++j) {
    const message_ty *mp = mlp->item[j];
    if (mp->obsolete || mp->msgid_plural == nullptr) continue;
    if (has_plural == nullptr) has_plural = mp;
    size_t n = count_forms(mp);
    // Strict comparisons keep the first message that has the smallest or largest count, and the
    // mismatch reports below point at it. With no plural message min_forms stays SIZE_MAX, which
    // is why those reports also test has_plural.
    if (n < min_forms) min_forms = n, min_message = mp;
    if (n > max_forms) max_forms = n, max_message = mp;
  }
  int seen_errors = 0;
  *distribution = nullptr;
  *distribution_length = 0;
  // The header is the message with no context and an empty msgid.
  message_ty *header = message_list_search(mlp, nullptr, "");
  bool declared = false;
  if (header == nullptr || header->obsolete) {
    if (has_plural != nullptr) {
      po_xerror(PO_SEVERITY_ERROR, has_plural, nullptr, kNoLine, kNoLine, false,
                _("message catalog has plural form translations, but lacks a header entry with \"Plural-Forms: "
                  "nplurals=INTEGER; plural=EXPRESSION;\""));
      seen_errors++;
    }
  } else {
    const char *nullentry = msgstr_of(header);
    // "nplurals=" does not contain "plural=", because of its "s", so this search cannot stop at
    // the count attribute.
    const char *plural = strstr(nullentry, "plural=");
    const char *nplurals = strstr(nullentry, "nplurals=");
    // A missing attribute matters only if the catalog has plural messages. The two tests are
    // independent, so a header lacking both attributes gives two errors.
    if (plural == nullptr && has_plural != nullptr) {
      report_pair_with_help(has_plural, _("message catalog has plural form translations"), header,
                            _("but header entry lacks a \"plural=EXPRESSION\" attribute"));
      seen_errors++;
    }
    if (nplurals == nullptr && has_plural != nullptr) {
      report_pair_with_help(has_plural, _("message catalog has plural form translations"), header,
                            _("but header entry lacks a \"nplurals=INTEGER\" attribute"));
      seen_errors++;
    }
    if (plural != nullptr && nplurals != nullptr) {
      declared = true;
      const char *p = nplurals + strlen("nplurals=");
      while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) ++p;
      unsigned long nplurals_value = 0;
      // strtoul alone would accept a sign or turn plain text into 0; requiring a digit first
      // rejects both.
      if (isdigit(static_cast<unsigned char>(*p))) {
        char *endp;
        nplurals_value = strtoul(p, &endp, 10);
      } else {
        report_with_help(header, _("invalid nplurals value"));
        seen_errors++;
      }
      // Parsing goes ahead even after a bad nplurals, so one run reports both problems. res starts
      // as null so that the cleanup below can tell whether there is an expression to free.
      struct parse_args args = {nullptr, plural + strlen("plural=")};
      if (parse_plural_expression(&args) != 0) {
        report_with_help(header, _("invalid plural expression"));
        seen_errors++;
      }
      // Evaluation needs both a valid count and a parsed expression. No earlier error can be
      // pending here, since the missing-attribute reports exclude this branch.
      if (seen_errors == 0)
        seen_errors = check_plural_eval(args.res, nplurals_value, header, distribution, distribution_length);
      if (seen_errors == 0) {
        // Every plural message must have exactly nplurals forms. With nplurals=3 and messages of 2
        // and 4 forms, only the shortfall is reported, because the excess is tested in the else
        // branch.
        if (has_plural != nullptr && min_forms < nplurals_value) {
          char *text1 = xasprintf(_("nplurals = %lu"), nplurals_value);
          char *text2 = xasprintf(ngettext_("but some messages have only one plural form",
                                            "but some messages have only %lu plural forms", min_forms),
                                  static_cast<unsigned long>(min_forms));
          po_xerror2(PO_SEVERITY_ERROR, header, nullptr, kNoLine, kNoLine, false, text1, min_message, nullptr, kNoLine,
                     kNoLine, false, text2);
          free(text1);
          free(text2);
          seen_errors++;
        } else if (has_plural != nullptr && max_forms > nplurals_value) {
          char *text1 = xasprintf(_("nplurals = %lu"), nplurals_value);
          char *text2 = xasprintf(
              ngettext_("but some messages have one plural form", "but some messages have %lu plural forms", max_forms),
              static_cast<unsigned long>(max_forms));
          po_xerror2(PO_SEVERITY_ERROR, header, nullptr, kNoLine, kNoLine, false, text1, max_message, nullptr, kNoLine,
                     kNoLine, false, text2);
          free(text1);
          free(text2);
          seen_errors++;
        }
      }
      if (args.res != nullptr) vernac_lingo_free_exp(args.res);
    }
  }
  // Reached when there is no usable header or it lacks an attribute, and no plural message made
  // that an error.
  if (!declared && seen_errors == 0) {
    // The default formula (n != 1): index 0 rare, index 1 often.
    *distribution = static_cast<unsigned char *>(xmalloc(2));
    (*distribution)[0] = 0;
    (*distribution)[1] = 1;
    *distribution_length = 2;
  }
  // Evaluation may have succeeded before the form counts failed to match, so an array can exist
  // here. It is dropped, and later format checks do not rely on a rejected declaration.
  if (seen_errors > 0) {
    free(*distribution);
    *distribution = nullptr;
    *distribution_length = 0;
  }
  return seen_errors;
}

// ---- Checks of one message.

static const message_ty *curr_mp;
// These two pointers carry the current message and its position to formatstring_error_logger,
// whose signature has no room for them. check_message must set them before each format check, and
// the shared state rules out running such checks in parallel.
static const filepos_ty *curr_msgid_pos;

// Callback given to check_msgid_msgstr_format; formats the text and reports it at the msgid
// position of curr_mp.
static void formatstring_error_logger(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text;
  if (toolbase_vasprintf(&text, format, args) < 0) error(EXIT_FAILURE, 0, "%s", _("memory exhausted"));
  va_end(args);
  po_xerror(PO_SEVERITY_ERROR, curr_mp, curr_msgid_pos->file_name, curr_msgid_pos->line_number, kNoLine, false, text);
  free(text);
}

// Goes through the standard fields and reports each one that is missing, does not start a line, or
// still holds its template value. Names are found by plain substring search, and only the first
// occurrence is looked at.
static void check_header_entry(const message_ty *mp, const char *msgstr_string) {
  struct field {
    const char *name;
    // Template text that marks the field as not filled in; null means only presence and position
    // are checked.
    const char *default_value;
  };
  static const field fields[] = {{"Project-Id-Version", "PACKAGE VERSION"},
                                 {"PO-Revision-Date", "YEAR-MO-DA"},
                                 {"Last-Translator", "FULL NAME"},
                                 {"Language-Team", "LANGUAGE"},
                                 {"MIME-Version", nullptr},
                                 {"Content-Type", "text/plain; charset=CHARSET"},
                                 {"Content-Transfer-Encoding", "ENCODING"}};
  // Index of the one field found so far with its template value, or -1. The report waits until the
  // loop ends, because a second such field replaces it with a single general message.
  int initial = -1;
  for (size_t cnt = 0; cnt < sizeof fields / sizeof fields[0]; ++cnt) {
    const char *endp = strstr(msgstr_string, fields[cnt].name);
    if (endp == nullptr) {
      char *text = xasprintf(_("headerfield `%s' missing in header\n"), fields[cnt].name);
      po_xerror(PO_SEVERITY_ERROR, mp, nullptr, kNoLine, kNoLine, true, text);
      free(text);
    } else if (endp != msgstr_string && endp[-1] != '\n') {
      char *text = xasprintf(_("header field `%s' should start at beginning of line\n"), fields[cnt].name);
      po_xerror(PO_SEVERITY_ERROR, mp, nullptr, kNoLine, kNoLine, true, text);
      free(text);
    } else if (fields[cnt].default_value != nullptr) {
      const char *value = endp + strlen(fields[cnt].name);
      // The value starts two characters on, after ": ".
      if (strlen(value) >= 2 && strncmp(value + 2, fields[cnt].default_value, strlen(fields[cnt].default_value)) == 0) {
        if (initial != -1) {
          po_xerror(PO_SEVERITY_ERROR, mp, nullptr, kNoLine, kNoLine, true,
                    _("some header fields still have the initial default value\n"));
          initial = -1;
          // Returns at the second unfilled field, so the fields after it are not examined.
          return;
        }
        initial = static_cast<int>(cnt);
      }
    }
  }
  if (initial != -1) {
    char *text = xasprintf(_("field `%s' still has initial default value\n"), fields[initial].name);
    po_xerror(PO_SEVERITY_ERROR, mp, nullptr, kNoLine, kNoLine, true, text);
    free(text);
  }
}

static void report_at(const message_ty *mp, const filepos_ty *pos, const char *text) {
  po_xerror(PO_SEVERITY_ERROR, mp, pos->file_name, pos->line_number, kNoLine, false, text);
}

// Requires msgid, msgid_plural and each translated form to agree on having a newline at the start,
// and likewise at the end. msgid is the reference for all comparisons. For msgid "a\n",
// msgid_plural "b\n" and forms "x\n" and "y", only msgstr[1] is reported, and the result is 1.
static int check_newlines(const message_ty *mp, const filepos_ty *msgid_pos, const char *msgid, const char *msgstr,
                          size_t msgstr_len) {
  int seen_errors = 0;
  auto starts = [](const char *s) { return s[0] == '\n'; };
  auto ends = [](const char *s) {
    size_t n = strlen(s);
    // The length test keeps an empty string from being read before its start; it counts as having
    // no newline.
    return n > 0 && s[n - 1] == '\n';
  };
  // Round 0 checks the beginning, round 1 the end.
  for (int end = 0; end < 2; ++end) {
    // The unary plus turns each lambda into a plain function pointer. Their closure types differ,
    // so the conditional needs this common type.
    auto has = end ? +ends : +starts;
    bool id = has(msgid);
    if (mp->msgid_plural != nullptr) {
      if (id != has(mp->msgid_plural)) {
        report_at(mp, msgid_pos,
                  end ? _("`msgid' and `msgid_plural' entries do not both end with '\\n'")
                      : _("`msgid' and `msgid_plural' entries do not both begin with '\\n'"));
        seen_errors++;
      }
      unsigned j = 0;
      for (const char *p = msgstr; p < msgstr + msgstr_len; p += strlen(p) + 1, ++j)
        if (id != has(p)) {
          char *text = xasprintf(end ? _("`msgid' and `msgstr[%u]' entries do not both end with '\\n'")
                                     : _("`msgid' and `msgstr[%u]' entries do not both begin with '\\n'"),
                                 j);
          report_at(mp, msgid_pos, text);
          free(text);
          seen_errors++;
        }
    } else if (id != has(msgstr)) {
      report_at(mp, msgid_pos,
                end ? _("`msgid' and `msgstr' entries do not both end with '\\n'")
                    : _("`msgid' and `msgstr' entries do not both begin with '\\n'"));
      seen_errors++;
    }
  }
  return seen_errors;
}

// Runs the selected checks on one message. The distribution is only borrowed and passed on to the
// format check, where it tells which plural forms are used often.
int check_message(const message_ty *mp, const filepos_ty *msgid_pos, int check_newlines_p, int check_format_strings,
                  const unsigned char *plural_distribution, unsigned long plural_distribution_length, int check_header,
                  int check_compatibility, int check_accelerators, char accelerator_char) {
  const char *msgid = msgid_of(mp);
  const char *msgstr = msgstr_of(mp);
  size_t msgstr_len = msgstr_len_of(mp);
  if (check_header && mp->msgctxt == nullptr && msgid[0] == '\0') check_header_entry(mp, msgstr);
  // A message with an empty msgid has no source text to compare, so the remaining checks do not
  // apply.
  if (msgid[0] == '\0') return 0;
  int seen_errors = 0;
  if (check_newlines_p) seen_errors += check_newlines(mp, msgid_pos, msgid, msgstr, msgstr_len);
  if (check_compatibility && mp->msgid_plural != nullptr) {
    report_at(mp, msgid_pos, _("plural handling is a tarn lingo extension"));
    seen_errors++;
  }
  if (check_format_strings) {
    curr_mp = mp;
    curr_msgid_pos = msgid_pos;
    seen_errors += check_msgid_msgstr_format(msgid, mp->msgid_plural, msgstr, msgstr_len, mp->is_format,
                                             plural_distribution, plural_distribution_length,
                                             formatstring_error_logger);
  }
  if (check_accelerators && mp->msgid_plural == nullptr) {
    const char *p = strchr(msgid, accelerator_char);
    // The msgid counts as having an accelerator only if the mark occurs exactly once. With '&',
    // "Save &As" is checked, while "A && &B" has three marks and is left alone.
    if (p != nullptr && strchr(p + 1, accelerator_char) == nullptr) {
      unsigned count = 0;
      for (p = msgstr; (p = strchr(p, accelerator_char)) != nullptr; ++p) {
        // A doubled mark stands for a literal character, so both are skipped. With '&', "A && &B"
        // has one accelerator and passes, while "&A && &B" has two and is reported.
        if (p[1] == accelerator_char) ++p;
        else ++count;
      }
      if (count != 1) {
        char *text = xasprintf(count == 0 ? _("msgstr lacks the keyboard accelerator mark '%c'")
                                          : _("msgstr has too many keyboard accelerator marks '%c'"),
                               accelerator_char);
        report_at(mp, msgid_pos, text);
        free(text);
      }
    }
  }
  return seen_errors;
}

// Checks the whole catalog and returns the sum of the error counts. Obsolete messages are skipped.
int check_message_list(message_list_ty *mlp, int check_newlines_p, int check_format_strings, int check_header,
                       int check_compatibility, int check_accelerators, char accelerator_char) {
  int seen_errors = 0;
  unsigned char *distribution = nullptr;
  unsigned long distribution_length = 0;
  // Must run before the loop, since every message's format check uses the distribution. Without
  // check_header it stays null with length 0. Errors found here do not stop the checks of the
  // single messages.
  if (check_header) seen_errors += plural_forms_check(mlp, &distribution, &distribution_length);
  for (size_t j = 0; j < mlp->nitems; ++j) {
    const message_ty *mp = mlp->item[j];
    if (!mp->obsolete)
      seen_errors += check_message(mp, &mp->pos, check_newlines_p, check_format_strings, distribution,
                                   distribution_length, check_header, check_compatibility, check_accelerators,
                                   accelerator_char);
  }
  // The array is owned here and released once the last message has been checked; it may be null.
  free(distribution);
  return seen_errors;
}
