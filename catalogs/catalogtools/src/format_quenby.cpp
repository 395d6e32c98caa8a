// The compiler's internal diagnostic format strings: printf-like, with letters of their own ("%qs", "%H")
// and "%m", whose use the comparison checks.
#include "format_numbered_spec.h"

namespace {

// Parsing turns each directive into argument numbers with a type, taken either from explicit
// numbers or from a running count, and keeps the use of "%m" as a separate flag because it
// consumes no argument. Flags, size letters and precision are checked strictly along the way, and
// the first violation ends the parse. Numbered strings are normalized at the end, while unnumbered
// ones are already in order. The comparison covers the argument lists first and then the "%m"
// flag.
enum size_class : int { size_none, size_l, size_ll, size_w };
// Integer types carry their size class in the low bits; every other letter has a type of its own.
enum arg_type : unsigned {
  type_none,
  type_character,
  type_string,
  type_pointer,
  type_DJ,
  type_letter_first,  // one per letter of kLetterTypes
  type_integer = 64,
  type_unsigned = 72,
};
// The position in this string determines the type: 'H' gives 5 and 'E', at index 3, gives 8. The
// eleven letters end at 15, well below type_integer. Reordering them changes the type values.
const char kLetterTypes[] = "HFTEACLOPQV";

struct spec {
  // Has to remain the first member, since the shared functions receive a pointer to the whole spec
  // and treat it as a numbered_spec.
  numbered_spec base;
  bool uses_percent_m;
};

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  spec s{};
  unsigned unnumbered = 0;
  bool numbered = false;
  auto fail = [&](const char *at, char *reason) {
    if (at != nullptr) marks.error(at);
    return numbered_spec_fail(&s.base, invalid_reason, reason);
  };
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++s.base.directives;
    // These directives take no argument and are recognised only directly after the '%'. With a
    // flag in between, as in "%qm", the letter reaches the switch and is rejected.
    if (*p == '%' || *p == '\'' || *p == '<' || *p == '>' || *p == 'm') {
      if (*p == 'm') s.uses_percent_m = true;
      marks.end(p);
      p++;
      continue;
    }
    // 0 stands for a directive without a number, so an explicit "%0$" has to be refused.
    unsigned number = 0;
    const char *dollar;
    if (read_dollar_number(p, &number, &dollar)) {
      if (number == 0) return fail(dollar, invalid_argno_0(directive));
      p = dollar + 1;
    }
    unsigned q_flags = 0, plus_flags = 0, hash_flags = 0, l_flags = 0, w_flags = 0;
    // Flags may come in any order, but 'q', '+', '#' and 'w' at most once and 'l' at most twice,
    // and 'l' excludes 'w'. The loop stops at the first other character.
    for (;; ++p) {
      bool bad;
      if (*p == 'q') bad = ++q_flags > 1;
      else if (*p == '+') bad = ++plus_flags > 1;
      else if (*p == '#') bad = ++hash_flags > 1;
      else if (*p == 'l') bad = ++l_flags > 2 || w_flags > 0;
      else if (*p == 'w') bad = ++w_flags > 1 || l_flags > 0;
      else break;
      if (bad) return fail(p, xasprintf(_("In the directive number %u, the flags combination is invalid."), directive));
    }
    // The checks above leave at most one of the two size letters, so the order of these tests does
    // not matter.
    int size = w_flags > 0 ? size_w : l_flags == 2 ? size_ll : l_flags == 1 ? size_l : size_none;
    if (*p == '.') {
      if (is_digit(p[1])) {
        // A literal precision is accepted only before 's' and consumes no argument.
        for (p++; is_digit(*p);) p++;
        if (*p == '\0') return fail(p, invalid_unterminated_directive());
        if (*p != 's')
          return fail(
              p, xasprintf(_("In the directive number %u, a precision is not allowed before '%c'."), directive, *p));
      } else if (p[1] == '*') {
        p += 2;
        unsigned precision_number;
        if (read_dollar_number(p, &precision_number, &dollar)) {
          if (precision_number == 0) return fail(dollar, invalid_width_argno_0(directive));
          // numbered is not set until the end of a directive, so the test looks at this
          // directive's own number and at earlier unnumbered arguments.
          if (number == 0 || unnumbered > 0) return fail(dollar, invalid_mixes_numbered_unnumbered());
          // The precision must come immediately before its string: "%2$.*1$s" is valid, while
          // "%3$.*1$s" is not.
          if (precision_number != number - 1)
            return fail(dollar, xasprintf(_("In the directive number %u, the argument number for the precision "
                                            "must be equal to %u."),
                                          directive, number - 1));
          s.base.args.add(precision_number, type_integer);
          p = dollar + 1;
        } else {
          // "%2$.*s" as the first directive passes this test, but its star raises unnumbered to 1,
          // and the mixing check after the switch then rejects it.
          if (numbered) return fail(p - 1, invalid_mixes_numbered_unnumbered());
          s.base.args.add(++unnumbered, type_integer);
        }
        if (*p == '\0') return fail(p, invalid_unterminated_directive());
        if (*p != 's')
          return fail(p, xasprintf(_("In the directive number %u, a precision specification is not allowed "
                                     "before '%c'."),
                                   directive, *p));
      } else {
        return fail(p[1] == '\0' ? p : p + 1,
                    xasprintf(_("In the directive number %u, the precision specification is invalid."), directive));
      }
    }
    unsigned type;
    const char *letter;
    switch (*p) {
      case 'c': type = type_character; break;
      case 's': type = type_string; break;
      case 'd':
      // The size is added to the base value: "%lld" gives 64 + 2 = 66 and "%wu" gives 72 + 3 = 75.
      // The gap of 8 between the bases keeps the two ranges apart.
      case 'i': type = type_integer + size; break;
      case 'o':
      case 'u':
      case 'x': type = type_unsigned + size; break;
      case 'p': type = type_pointer; break;
      case 'D':
      case 'J': type = type_DJ; break;
      // Must be handled before the default case, because strchr also finds the terminating NUL and
      // would accept the end of the string as a letter.
      case '\0': return fail(p, invalid_unterminated_directive());
      default:
        letter = strchr(kLetterTypes, *p);
        if (letter == nullptr) return fail(p, invalid_conversion_specifier(directive, *p));
        type = type_letter_first + static_cast<int>(letter - kLetterTypes);
    }
    if (number != 0) {
      if (unnumbered > 0) return fail(p, invalid_mixes_numbered_unnumbered());
      numbered = true;
      s.base.args.add(number, type);
    } else {
      if (numbered) return fail(p, invalid_mixes_numbered_unnumbered());
      s.base.args.add(++unnumbered, type);
    }
    marks.end(p);
    p++;
  }
  if (numbered) {
    char *reason = normalize_numbered(s.base.args.items, &s.base.args.count);
    // The conflict concerns the list as a whole, so no character is marked.
    if (reason != nullptr) return fail(nullptr, reason);
  }
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  *result = s;
  return result;
}

bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  const spec *a = static_cast<const spec *>(msgid_descr);
  const spec *b = static_cast<const spec *>(msgstr_descr);
  bool err = check_numbered_lists(a->base.args, b->base.args, equality, error_logger, pretty_msgstr);
  // Checked even if the argument lists already differ, so both kinds of mismatch can be logged in
  // one call. The equality setting has no influence on it.
  if (a->uses_percent_m != b->uses_percent_m) {
    if (error_logger != nullptr) {
      if (a->uses_percent_m) error_logger(_("'msgid' uses %%m but '%s' doesn't"), pretty_msgstr);
      else error_logger(_("'msgid' does not use %%m but '%s' uses %%m"), pretty_msgstr);
    }
    err = true;
  }
  return err;
}

}  // namespace

// The descriptor begins with the numbered form, so the shared free and count operations apply.
struct formatstring_parser formatstring_quenby_internal = {
    format_parse, numbered_spec_free, numbered_spec_get_number_of_directives, nullptr, format_check};
