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

// The comparison of two numbered_spec descriptors.
bool numbered_spec_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                         const char *pretty_msgstr);

// A numbered_spec parse whose arguments are all numbered or all counted in order.
struct numbered_parse {
  numbered_spec *s = numbered_spec_new();
  unsigned unnumbered = 0;
  bool numbered = false;
  unsigned star_type = 0;  // the type of width and precision arguments
  void add(unsigned number, unsigned type) { numbered_spec_add(s, number, type); }
  // Whether an argument numbered so (0: the next counted one) would mix the two forms.
  bool mixes(unsigned number) const { return number != 0 ? unnumbered > 0 : numbered; }
  void record(unsigned number, unsigned type) {
    if (number != 0) {
      numbered = true;
      add(number, type);
    } else {
      add(++unnumbered, type);
    }
  }
  // record, unless that mixes the two forms: then the reason, marked at the given place.
  char *record_at(unsigned number, unsigned type, const char *at, const directive_marks &marks) {
    if (mixes(number)) {
      marks.error(at);
      return invalid_mixes_numbered_unnumbered();
    }
    record(number, type);
    return nullptr;
  }
  void add_star(unsigned number) { record(number, star_type); }
  void *fail(char **invalid_reason, char *reason) { return numbered_spec_fail(s, invalid_reason, reason); }
  void *finish(char **invalid_reason, merge_rule *merge = merge_equal) {
    return numbered_spec_finish(s, invalid_reason, merge);
  }
};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits followed by the terminator at p: the number (capped) and the terminator's position, or false.
bool read_number_before(const char *p, char terminator, unsigned *number, const char **end);
// The reason for the byte that ends a directive wrongly: the string's end or an invalid conversion.
char *invalid_conversion_or_end(const char *p, unsigned directive);

// An optional argument number with its terminator ("3$") at *p, passed over: *number, or 0 without one. The
// reason when the number is 0 (marked there), else null.
char *read_argument_number(const char **p, unsigned directive, const directive_marks &marks, unsigned *number,
                           char terminator = '$');

// The width and then the precision of a printf-like directive at *pp, passed over: digits, or '*' with an
// optional "N$" naming the integer argument that gives the value. The parse state answers mixes(number)
// (0: the next counted argument) and takes add_star(number). The reason on failure (marked), else null.
template <typename State>
char *read_width_precision(const char **pp, unsigned directive, const directive_marks &marks, State &st) {
  const char *p = *pp;
  for (int part = 0; part < 2; ++part) {
    if (part == 1) {
      if (*p != '.') break;
      ++p;
    }
    if (*p == '*') {
      const char *star = p++;
      unsigned number;
      const char *dollar;
      if (read_number_before(p, '$', &number, &dollar)) {
        if (number == 0) {
          marks.error(dollar);
          return part == 0 ? invalid_width_argno_0(directive) : invalid_precision_argno_0(directive);
        }
        p = dollar + 1;
      } else {
        number = 0;
        dollar = star;
      }
      if (st.mixes(number)) {
        marks.error(dollar);
        return invalid_mixes_numbered_unnumbered();
      }
      st.add_star(number);
    } else {
      while (is_digit(*p)) ++p;
    }
  }
  *pp = p;
  return nullptr;
}
