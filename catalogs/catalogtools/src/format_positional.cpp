// Format strings that only mark argument positions: YCP and Smalltalk ("%1".."%9"), Qt ("%1".."%99", "%L1")
// and KDE ("%1", "%2", ... with at most one number left out).
#include "format.h"

namespace {

// N_ only marks these texts for extraction; check_used and kde_check translate them with _ when
// they report. Both take the argument number first and pretty_msgstr second.
const char *kArgMissing = N_("a format specification for argument %u doesn't exist in '%s'");
const char *kArgExtra = N_("a format specification for argument %u, as in '%s', doesn't exist in 'msgid'");

// ---- YCP and Smalltalk.

struct ycp_spec {
  unsigned directives;
  unsigned highest_arg;
  // Number n is stored at n - 1, so "%1" to "%9" fill 0 to 8.
  bool used_args[9];
};

void *format_ycp_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  // Kept on the stack until the whole string is accepted, so the failing returns have nothing to
  // free.
  ycp_spec spec{};
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++spec.directives;
    if (*p == '%') {
      marks.end(p++);
    } else if (*p >= '1' && *p <= '9') {
      // One digit is all that is read: "%10" is argument 1 followed by a literal 0.
      unsigned n = static_cast<unsigned>(*p - '0');
      spec.used_args[n - 1] = true;
      if (spec.highest_arg < n) spec.highest_arg = n;
      marks.end(p++);
    } else if (*p == '\0') {
      marks.error(p - 1);
      *invalid_reason = invalid_unterminated_directive();
      return nullptr;
    } else {
      // The character is quoted only when it is printable ASCII; a control character or a byte of
      // a multibyte sequence gets the message without it.
      marks.error(p);
      *invalid_reason =
          *p >= 0x20 && *p < 0x7F
              ? xasprintf(_("In the directive number %u, the character '%c' is not a digit between 1 and 9."),
                          directive, *p)
              : xasprintf(_("The character that terminates the directive number %u is not a digit between 1 and 9."),
                          directive);
      return nullptr;
    }
  }
  ycp_spec *result = static_cast<ycp_spec *>(xmalloc(sizeof(ycp_spec)));
  *result = spec;
  return result;
}

void plain_free(void *descr) { free(descr); }

int ycp_directives(void *descr) { return static_cast<int>(static_cast<ycp_spec *>(descr)->directives); }

// The first number used by one side only (by the translation only, when relaxed) is reported.
bool check_used(const bool *a, const bool *b, unsigned from, unsigned limit, bool equality,
                formatstring_error_logger_t error_logger, const char *pretty_msgstr, unsigned offset) {
  // The range includes from but not limit, and offset turns a number into an index: 1 for
  // ycp_spec, 0 for qt_spec. The caller must keep limit within both arrays.
  for (unsigned n = from; n < limit; ++n) {
    bool in_a = a[n - offset], in_b = b[n - offset];
    // With equality false, {1, 2} against {1} passes, but {1} against {1, 2} reports 2.
    if (in_a == in_b || (!equality && in_a)) continue;
    if (error_logger != nullptr) error_logger(in_a ? _(kArgMissing) : _(kArgExtra), n, pretty_msgstr);
    return true;
  }
  return false;
}

bool ycp_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
               const char *pretty_msgstr) {
  const ycp_spec *a = static_cast<const ycp_spec *>(msgid_descr), *b = static_cast<const ycp_spec *>(msgstr_descr);
  // The larger of the two maxima is needed to see a number used on one side only. It is at most 9,
  // so the last index read is 8.
  unsigned highest = a->highest_arg > b->highest_arg ? a->highest_arg : b->highest_arg;
  return check_used(a->used_args, b->used_args, 1, highest + 1, equality, error_logger, pretty_msgstr, 1);
}

// ---- Qt.

struct qt_spec {
  unsigned directives;
  bool is_simple;
  // One more than the highest number used, or 0 when there is none.
  unsigned arg_limit;
  bool used_args[100];
};

void *format_qt_parse(const char *format, bool, char *fdi, char **) {
  const directive_marks marks{fdi, format};
  qt_spec *spec = static_cast<qt_spec *>(xzalloc(sizeof(qt_spec)));
  spec->is_simple = true;
  for (const char *p = format; *p != '\0';) {
    if (*p != '%') {
      ++p;
      continue;
    }
    const char *percent = p++;
    bool flag = false;
    const char *q = p;
    if (*q == 'L') {
      flag = true;
      ++q;
    }
    // Literal text: p is just past the "%", so in "%%1" the second "%" is still seen and starts a
    // directive.
    if (!is_digit(*q)) continue;
    marks.start(percent);
    spec->directives++;
    unsigned n = static_cast<unsigned>(*q - '0');
    // A second digit always belongs to the number, but a third does not: "%123" is argument 12 and
    // a literal 3.
    if (is_digit(q[1])) {
      n = n * 10 + static_cast<unsigned>(q[1] - '0');
      ++q;
      spec->is_simple = false;
    }
    if (flag) spec->is_simple = false;
    spec->used_args[n] = true;
    if (spec->arg_limit < n + 1) spec->arg_limit = n + 1;
    marks.end(q);
    p = q + 1;
  }
  return spec;
}

int qt_directives(void *descr) { return static_cast<int>(static_cast<qt_spec *>(descr)->directives); }

// The equality parameter is unnamed and check_used is called with true, so both sides must use the
// same numbers in either mode.
bool qt_check(void *msgid_descr, void *msgstr_descr, bool, formatstring_error_logger_t error_logger,
              const char *pretty_msgstr) {
  const qt_spec *a = static_cast<const qt_spec *>(msgid_descr), *b = static_cast<const qt_spec *>(msgstr_descr);
  if (a->is_simple && !b->is_simple) {
    if (error_logger != nullptr)
      error_logger(_("'msgid' is a simple format string, but '%s' is not: it contains an 'L' flag or a double-digit "
                     "argument number"),
                   pretty_msgstr);
    return true;
  }
  unsigned limit = a->arg_limit > b->arg_limit ? a->arg_limit : b->arg_limit;
  return check_used(a->used_args, b->used_args, 0, limit, true, error_logger, pretty_msgstr, 0);
}

// ---- KDE.

struct kde_spec {
  unsigned directives;
  unsigned count, capacity;
  // Owned by the descriptor; once parsing succeeds the first count entries are ascending and
  // distinct, which kde_check relies on.
  unsigned *numbers;
};

int compare_unsigned(const void *a, const void *b) {
  unsigned x = *static_cast<const unsigned *>(a), y = *static_cast<const unsigned *>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void kde_free(void *descr) {
  kde_spec *s = static_cast<kde_spec *>(descr);
  free(s->numbers);
  free(s);
}

void *format_kde_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  kde_spec *s = static_cast<kde_spec *>(xzalloc(sizeof(kde_spec)));
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%' || !(*p >= '1' && *p <= '9')) continue;
    marks.start(p - 1);
    s->directives++;
    unsigned n = 0;
    // n stops growing once above 100000000, so the largest result, 1000000009, fits in 32 bits;
    // the remaining digits are still consumed.
    for (; is_digit(*p); ++p) n = n > 100000000 ? n : n * 10 + static_cast<unsigned>(*p - '0');
    marks.end(p - 1);
    if (s->count == s->capacity) {
      s->capacity = 2 * s->capacity + 4;
      s->numbers = static_cast<unsigned *>(xrealloc(s->numbers, s->capacity * sizeof(unsigned)));
    }
    s->numbers[s->count++] = n;
  }
  if (s->count > 1) {
    qsort(s->numbers, s->count, sizeof(unsigned), compare_unsigned);
    // kept is the length of the distinct prefix: 1, 1, 3 becomes 1, 3. It starts at 1, so the list
    // must not be empty, which the enclosing test ensures.
    unsigned kept = 1;
    for (unsigned i = 1; i < s->count; ++i)
      if (s->numbers[i] != s->numbers[kept - 1]) s->numbers[kept++] = s->numbers[i];
    s->count = kept;
  }
  // The numbers run 1, 2, 3, ... with at most one left out; after the gap they must run on without another.
  unsigned missing = 0, after_gap = 0;
  if (s->count > 0 && s->numbers[0] > 1) {
    missing = 1;
    after_gap = 1;
  } else {
    unsigned i = 0;
    while (i + 1 < s->count && s->numbers[i + 1] == s->numbers[i] + 1) ++i;
    if (i + 1 < s->count) {
      missing = s->numbers[i] + 1;
      after_gap = i + 2;
    }
  }
  if (missing != 0)
    for (unsigned j = after_gap; j < s->count; ++j)
      if (s->numbers[j] != s->numbers[j - 1] + 1) {
        // Built before kde_free because it reads s->numbers. For 1, 3, 5 the text names 5 as the
        // argument referred to, and 2 and 4 as the ones ignored.
        char *reason = xasprintf(_("The string refers to argument number %u but ignores the arguments %u and %u."),
                                 s->numbers[j], missing, s->numbers[j - 1] + 1);
        kde_free(s);
        *invalid_reason = reason;
        return nullptr;
      }
  return s;
}

int kde_directives(void *descr) { return static_cast<int>(static_cast<kde_spec *>(descr)->directives); }

bool kde_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
               const char *pretty_msgstr) {
  const kde_spec *a = static_cast<const kde_spec *>(msgid_descr), *b = static_cast<const kde_spec *>(msgstr_descr);
  unsigned i = 0, j = 0, ignored = 0;
  while (i < a->count || j < b->count) {
    if (j < b->count && (i >= a->count || b->numbers[j] < a->numbers[i])) {
      if (error_logger != nullptr) error_logger(_(kArgExtra), b->numbers[j], pretty_msgstr);
      return true;
    }
    if (i < a->count && (j >= b->count || a->numbers[i] < b->numbers[j])) {
      if (equality) {
        if (error_logger != nullptr) error_logger(_(kArgMissing), a->numbers[i], pretty_msgstr);
        return true;
      }
      // ignored holds the one number the translation may omit; 0 means none so far, as parsed
      // numbers start at 1. When relaxed, {1, 2, 3} against {1, 3} passes, while against {1} it
      // reports 2 and 3.
      if (ignored != 0) {
        if (error_logger != nullptr)
          error_logger(_("a format specification for arguments %u and %u doesn't exist in '%s', only one argument "
                         "may be ignored"),
                       ignored, a->numbers[i], pretty_msgstr);
        return true;
      }
      ignored = a->numbers[i++];
      continue;
    }
    ++i, ++j;
  }
  return false;
}

}  // namespace

// plain_free suffices for ycp_spec and qt_spec, which own no other memory; kde_spec needs kde_free
// for its numbers array.
struct formatstring_parser formatstring_ycp = {format_ycp_parse, plain_free, ycp_directives, nullptr, ycp_check};
struct formatstring_parser formatstring_smalltalk = {format_ycp_parse, plain_free, ycp_directives, nullptr, ycp_check};
struct formatstring_parser formatstring_qt = {format_qt_parse, plain_free, qt_directives, nullptr, qt_check};
struct formatstring_parser formatstring_kde = {format_kde_parse, kde_free, kde_directives, nullptr, kde_check};
