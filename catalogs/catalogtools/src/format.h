// What the format-string parsers share: failure reasons, directive marks and the comparisons.
#pragma once

#include "lingo.h"

// Failure reasons (fresh strings; the caller of parse frees them).
char *invalid_unterminated_directive();
char *invalid_conversion_specifier(unsigned directive_number, char conv);
char *invalid_argno_0(unsigned directive_number);
char *invalid_width_argno_0(unsigned directive_number);
char *invalid_precision_argno_0(unsigned directive_number);
char *invalid_mixes_numbered_unnumbered();
char *invalid_incompatible_arg_types(unsigned argument_number);
char *invalid_ignored_argument(unsigned number, unsigned missing);

// Marks, when an array was given. An ERROR on the terminating zero byte goes on the character before it.
struct directive_marks {
  char *fdi;
  const char *string;
  void start(const char *p) const {
    if (fdi != nullptr) fdi[p - string] |= FMTDIR_START;
  }
  void end(const char *p) const {
    if (fdi != nullptr) fdi[p - string] |= FMTDIR_END;
  }
  void error(const char *p) const {
    if (fdi == nullptr) return;
    if (*p == '\0' && p > string) --p;
    fdi[p - string] |= FMTDIR_ERROR;
  }
};

// The positional comparison of argument types (C, Objective C, Python's unnamed arguments): true when
// incompatible, after reporting.
template <typename Type> bool check_positional(const Type *msgid_types, unsigned msgid_count, const Type *msgstr_types,
                                               unsigned msgstr_count, bool equality,
                                               formatstring_error_logger_t error_logger, const char *pretty_msgstr) {
  if (equality ? msgid_count != msgstr_count : msgid_count < msgstr_count) {
    if (error_logger != nullptr)
      error_logger(_("number of format specifications in 'msgid' and '%s' does not match"), pretty_msgstr);
    return true;
  }
  bool err = false;
  for (unsigned i = 0; i < msgstr_count; ++i)
    if (!(msgid_types[i] == msgstr_types[i])) {
      if (error_logger != nullptr)
        error_logger(_("format specifications in 'msgid' and '%s' for argument %u are not the same"), pretty_msgstr,
                     i + 1);
      err = true;
    }
  return err;
}

// An argument number with the kind's type code; lists of them sorted by number compare with the numbered
// comparison.
struct numbered_arg {
  unsigned number;
  unsigned type;
};

// The type two uses of one argument merge to, or 0 when they are incompatible.
typedef unsigned merge_rule(unsigned a, unsigned b);
inline unsigned merge_equal(unsigned a, unsigned b) { return a == b ? a : 0; }

// Sorts and merges equal numbers by the kind's rule; the reason on incompatible uses, else null.
char *normalize_numbered(numbered_arg *args, unsigned *count, merge_rule *merge = merge_equal);

// The numbered comparison: true when incompatible, after reporting. Java names its arguments "{n}".
bool check_numbered(const numbered_arg *a, unsigned na, const numbered_arg *b, unsigned nb, bool equality,
                    formatstring_error_logger_t error_logger, const char *pretty_msgstr, bool braces = false);

// A parsed format made of (number, type) records (awk, Tcl, Perl, PHP, the indexed kinds, the compiler's
// diagnostics, Boost, Java).
struct numbered_spec {
  unsigned directives;
  unsigned count, capacity;
  numbered_arg *args;
  bool uses_percent_m;  // the compiler's diagnostics only
  unsigned nesting;  // Java's choice patterns being parsed
};
numbered_spec *numbered_spec_new();
void numbered_spec_add(numbered_spec *s, unsigned number, unsigned type);
void numbered_spec_free(void *descr);
int numbered_spec_directives(void *descr);
// Frees the spec and stores the reason: the parse's null result.
void *numbered_spec_fail(numbered_spec *s, char **invalid_reason, char *reason);
// Normalises by the kind's rule: the spec, or null with the reason.
void *numbered_spec_finish(numbered_spec *s, char **invalid_reason, merge_rule *merge = merge_equal);

// Digits followed by the terminator at p: the number (capped) and the terminator's position, or false.
bool read_number_before(const char *p, char terminator, unsigned *number, const char **end);
// The reason for the byte that ends a directive wrongly: the string's end or an invalid conversion.
char *invalid_conversion_or_end(const char *p, unsigned directive);
