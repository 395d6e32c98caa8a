// The format-string checking frame: the table of the 22 kinds' descriptors, the check of a msgid against
// every form of its msgstr, and the failure reasons the parsers share.
#include "format.h"

// clang-format off
struct formatstring_parser *formatstring_parsers[NFORMATS] = {
    // c, objc, sh, python
    &formatstring_c, &formatstring_objc, &formatstring_sh, &formatstring_python,
    // lisp, elisp, librep, scheme
    &formatstring_lisp, &formatstring_elisp, &formatstring_librep, &formatstring_scheme,
    // smalltalk, java, csharp, awk
    &formatstring_smalltalk, &formatstring_java, &formatstring_csharp, &formatstring_awk,
    // object-pascal, ycp, tcl, perl
    &formatstring_pascal, &formatstring_ycp, &formatstring_tcl, &formatstring_perl,
    // perl-brace, php, quenby-internal, qt
    &formatstring_perl_brace, &formatstring_php, &formatstring_quenby_internal, &formatstring_qt,
    // kde, boost
    &formatstring_kde, &formatstring_boost};
// clang-format on

char *invalid_unterminated_directive() { return xstrdup(_("The string ends in the middle of a directive.")); }

char *invalid_conversion_specifier(unsigned directive_number, char conv) {
  // Only printable ASCII is quoted in the message. A byte of a UTF-8 multibyte character fails
  // this test whether char is signed or not, and the message then gives just the directive's
  // number.
  if (conv >= 0x20 && conv < 0x7F)
    return xasprintf(_("In the directive number %u, the character '%c' is not a valid conversion specifier."),
                     directive_number, conv);
  return xasprintf(_("The character that terminates the directive number %u is not a valid conversion specifier."),
                   directive_number);
}

char *invalid_argno_0(unsigned directive_number) {
  return xasprintf(_("In the directive number %u, the argument number 0 is not a positive integer."), directive_number);
}

char *invalid_width_argno_0(unsigned directive_number) {
  return xasprintf(_("In the directive number %u, the width's argument number 0 is not a positive integer."),
                   directive_number);
}

char *invalid_precision_argno_0(unsigned directive_number) {
  return xasprintf(_("In the directive number %u, the precision's argument number 0 is not a positive integer."),
                   directive_number);
}

char *invalid_mixes_numbered_unnumbered() {
  return xstrdup(
      _("The string refers to arguments both through absolute argument numbers and through unnumbered "
        "argument specifications."));
}

char *invalid_incompatible_arg_types(unsigned argument_number) {
  return xasprintf(_("The string refers to argument number %u in incompatible ways."), argument_number);
}

char *invalid_ignored_argument(unsigned number, unsigned missing) {
  return xasprintf(_("The string refers to argument number %u but ignores argument number %u."), number, missing);
}

// Parses the reference once, then each msgstr form in turn with parser i, and returns the number
// of forms that failed. The reference is msgid_plural when there is one, else msgid. The forms lie
// one after another in msgstr, each ended by a zero byte.
int check_msgid_msgstr_format_i(const char *msgid, const char *msgid_plural, const char *msgstr, size_t msgstr_len,
                                size_t i, const unsigned char *plural_distribution,
                                unsigned long plural_distribution_length, formatstring_error_logger_t error_logger) {
  struct formatstring_parser *parser = formatstring_parsers[i];
  char *invalid_reason = nullptr;
  void *msgid_descr = parser->parse(msgid_plural != nullptr ? msgid_plural : msgid, false, nullptr, &invalid_reason);
  // A msgid that does not parse sets no requirements for this kind, so the reason is dropped and
  // no error is counted.
  if (msgid_descr == nullptr) {
    free(invalid_reason);
    return 0;
  }
  int seen_errors = 0;
  const char *end = msgstr + msgstr_len;
  // True when bytes remain after the first form: two one-letter forms take 4 bytes and 1 + 1 < 4,
  // while a single one takes 2.
  bool has_plural_translations = strlen(msgstr) + 1 < msgstr_len;
  unsigned j = 0;
  for (const char *p = msgstr; p < end; p += strlen(p) + 1, ++j) {
    char buf[32];
    if (msgid_plural == nullptr) strcpy(buf, "msgstr");
    else snprintf(buf, sizeof buf, "msgstr[%u]", j);
    invalid_reason = nullptr;
    void *msgstr_descr = parser->parse(p, true, nullptr, &invalid_reason);
    if (msgstr_descr == nullptr) {
      error_logger(_("'%s' is not a valid %s format string, unlike 'msgid'. Reason: %s"), buf,
                   format_language_pretty[i], invalid_reason);
      free(invalid_reason);
      seen_errors++;
      continue;
    }
    // Without a plural, or with a single form, the check is strict. Among several forms only those
    // with a nonzero plural_distribution entry are strict; for the others, and with a null table,
    // numbered_spec_check accepts a form that leaves out an argument.
    bool strict = msgid_plural == nullptr || !has_plural_translations ||
                  (plural_distribution != nullptr && j < plural_distribution_length && plural_distribution[j] != 0);
    if (parser->check(msgid_descr, msgstr_descr, strict, error_logger, buf)) seen_errors++;
    parser->free(msgstr_descr);
  }
  parser->free(msgid_descr);
  return seen_errors;
}

int check_msgid_msgstr_format(const char *msgid, const char *msgid_plural, const char *msgstr, size_t msgstr_len,
                              const enum is_format is_format[NFORMATS], const unsigned char *plural_distribution,
                              unsigned long plural_distribution_length, formatstring_error_logger_t error_logger) {
  int seen_errors = 0;
  for (size_t i = 0; i < NFORMATS; ++i)
    if (possible_format_p(is_format[i]))
      seen_errors += check_msgid_msgstr_format_i(msgid, msgid_plural, msgstr, msgstr_len, i, plural_distribution,
                                                 plural_distribution_length, error_logger);
  return seen_errors;
}

static int compare_numbered(const void *a, const void *b) {
  unsigned x = static_cast<const numbered_arg *>(a)->number, y = static_cast<const numbered_arg *>(b)->number;
  // Compares instead of subtracting, since an unsigned difference could wrap and give the wrong
  // sign.
  return x < y ? -1 : x > y ? 1 : 0;
}

// Sorts, then compacts the array in place, with kept as the length of the merged front part: under
// merge_equal, (2,5) (1,7) (2,5) becomes (1,7) (2,5) and *count 2. A type code must be neither 0,
// which merge returns for a conflict, nor ~0u, which marks one here.
char *normalize_numbered(numbered_arg *args, unsigned *count, merge_rule *merge) {
  // Fewer than two entries need no work; this also keeps the null args of an empty spec away from
  // qsort.
  if (*count < 2) return nullptr;
  qsort(args, *count, sizeof(numbered_arg), compare_numbered);
  constexpr unsigned kTypeNone = ~0u;
  unsigned kept = 0;
  char *reason = nullptr;
  for (unsigned i = 0; i < *count; ++i) {
    if (kept > 0 && args[kept - 1].number == args[i].number) {
      // A number already in conflict stays marked without another merge. Only the first conflict,
      // the one with the lowest number, becomes the reason.
      unsigned merged = args[kept - 1].type == kTypeNone ? 0 : merge(args[kept - 1].type, args[i].type);
      if (merged != 0) {
        args[kept - 1].type = merged;
      } else {
        if (reason == nullptr) reason = invalid_incompatible_arg_types(args[i].number);
        args[kept - 1].type = kTypeNone;
      }
    } else {
      args[kept++] = args[i];
    }
  }
  *count = kept;
  return reason;
}

// Both lists must be sorted with unique numbers, as normalize_numbered leaves them. The first pass
// compares only numbers and the second only types, so an extra or missing argument is reported
// before a type difference. The first mismatch ends the check.
bool check_numbered(const numbered_arg *a, unsigned na, const numbered_arg *b, unsigned nb, bool equality,
                    formatstring_error_logger_t error_logger, const char *pretty_msgstr, bool braces) {
  const char *extra = braces ? _("a format specification for argument {%u}, as in '%s', doesn't exist in 'msgid'")
                             : _("a format specification for argument %u, as in '%s', doesn't exist in 'msgid'");
  const char *missing = braces ? _("a format specification for argument {%u} doesn't exist in '%s'")
                               : _("a format specification for argument %u doesn't exist in '%s'");
  const char *differ = braces ? _("format specifications in 'msgid' and '%s' for argument {%u} are not the same")
                              : _("format specifications in 'msgid' and '%s' for argument %u are not the same");
  if (na == 0 && nb == 0) return false;
  unsigned i = 0, j = 0;
  while (i < na || j < nb) {
    // b has a number that a lacks, which is an error even without equality: a = {1, 3} and b = {2}
    // gets here after 1 was skipped.
    if (j < nb && (i >= na || b[j].number < a[i].number)) {
      if (error_logger != nullptr) error_logger(extra, b[j].number, pretty_msgstr);
      return true;
    }
    if (i < na && (j >= nb || a[i].number < b[j].number)) {
      if (equality) {
        if (error_logger != nullptr) error_logger(missing, a[i].number, pretty_msgstr);
        return true;
      }
      ++i;
      continue;
    }
    ++i, ++j;
  }
  for (i = 0, j = 0; i < na && j < nb;) {
    if (a[i].number < b[j].number) {
      ++i;
    } else if (b[j].number < a[i].number) {
      ++j;
    } else {
      if (a[i].type != b[j].type) {
        // This message names the msgstr before the number, the reverse of the other two, hence the
        // changed argument order.
        if (error_logger != nullptr) error_logger(differ, pretty_msgstr, a[i].number);
        return true;
      }
      ++i, ++j;
    }
  }
  return false;
}

numbered_spec *numbered_spec_new() { return static_cast<numbered_spec *>(xzalloc(sizeof(numbered_spec))); }

void numbered_spec_add(numbered_spec *s, unsigned number, unsigned type) {
  if (s->count == s->capacity) {
    // The capacity grows 0, 4, 12, 28. A new spec is zeroed, so the first xrealloc gets a null
    // pointer and simply allocates.
    s->capacity = 2 * s->capacity + 4;
    s->args = static_cast<numbered_arg *>(xrealloc(s->args, s->capacity * sizeof(numbered_arg)));
  }
  s->args[s->count++] = {number, type};
}

void numbered_spec_free(void *descr) {
  numbered_spec *s = static_cast<numbered_spec *>(descr);
  free(s->args);
  free(s);
}

int numbered_spec_directives(void *descr) { return static_cast<int>(static_cast<numbered_spec *>(descr)->directives); }

// Consumes the spec and hands the reason on to the caller of parse, who frees it.
void *numbered_spec_fail(numbered_spec *s, char **invalid_reason, char *reason) {
  numbered_spec_free(s);
  *invalid_reason = reason;
  return nullptr;
}

// Merging shrinks s->count in place. After a conflict the spec is freed, so the caller must go on
// with the returned pointer and not with s.
void *numbered_spec_finish(numbered_spec *s, char **invalid_reason, merge_rule *merge) {
  if (char *reason = normalize_numbered(s->args, &s->count, merge))
    return numbered_spec_fail(s, invalid_reason, reason);
  return s;
}

// Needs at least one digit, and writes *number and *end only on success. For "12$d" and '$' the
// number is 12 and *end points at the '$' itself.
bool read_number_before(const char *p, char terminator, unsigned *number, const char **end) {
  if (!(*p >= '0' && *p <= '9')) return false;
  unsigned value = 0;
  // Once the value exceeds 100000000, further digits are skipped without changing it. The largest
  // result is 1000000009, which fits a 32-bit unsigned.
  for (; *p >= '0' && *p <= '9'; ++p) value = value > 100000000 ? value : value * 10 + static_cast<unsigned>(*p - '0');
  if (*p != terminator) return false;
  *number = value;
  *end = p;
  return true;
}

// "3$d" gives 3 and moves *p to the 'd'. "5d" gives 0 and leaves *p alone, so the digits can still
// be read as a width. "0$d" gives the reason, also without moving *p.
char *read_argument_number(const char **p, unsigned directive, const directive_marks &marks, unsigned *number,
                           char terminator) {
  const char *end;
  *number = 0;
  if (!read_number_before(*p, terminator, number, &end)) return nullptr;
  if (*number == 0) {
    marks.error(end);
    return invalid_argno_0(directive);
  }
  *p = end + 1;
  return nullptr;
}

// Both descriptors must have been through numbered_spec_finish, since the comparison relies on its
// sorting and merging.
bool numbered_spec_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                         const char *pretty_msgstr) {
  const numbered_spec *a = static_cast<const numbered_spec *>(msgid_descr);
  const numbered_spec *b = static_cast<const numbered_spec *>(msgstr_descr);
  return check_numbered(a->args, a->count, b->args, b->count, equality, error_logger, pretty_msgstr);
}

char *invalid_conversion_or_end(const char *p, unsigned directive) {
  return *p == '\0' ? invalid_unterminated_directive() : invalid_conversion_specifier(directive, *p);
}
