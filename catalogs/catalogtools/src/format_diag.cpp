// The compiler's internal diagnostic format ("%qs", "%m", "%<", letters of its own) and Boost's format
// ("%1%", "%|5d|"): (argument number, type) records, numbered or counted, compared by number.
#include "format.h"

namespace {

// ---- The compiler's diagnostics.

enum diag_type : unsigned { d_char = 1, d_string, d_signed, d_unsigned, d_pointer, d_DJ, d_letters };
// Integer types carry their size class: 0 none, 1 l, 2 ll, 3 w.
unsigned integer_type(diag_type basic, unsigned size) { return basic * 4 + size + 100; }

// Turns one string into a numbered_spec. A directive's flags are counted, its precision may
// consume an argument of its own, and its letter becomes a type code that st.record_at files under
// the argument number. Failures leave through st.fail with a reason, after the offending character
// has been marked.
void *format_quenby_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_parse st;
  // A letter's position here is added to d_letters to give its type code, so H gives 7 and F gives
  // 8. Reordering the letters changes the codes.
  static const char kLetters[] = "HFTEACLOPQV";
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++st.s->directives;
    // These five take nothing from the argument list, so they finish before a number, flags or a
    // precision are looked for. %m is remembered in the descriptor because quenby_check has to
    // compare it separately.
    if (*p == '%' || *p == '\'' || *p == '<' || *p == '>' || *p == 'm') {
      if (*p == 'm') st.s->uses_percent_m = true;
      marks.end(p++);
      continue;
    }
    unsigned number;
    if (char *reason = read_argument_number(&p, directive, marks, &number)) return st.fail(invalid_reason, reason);
    unsigned q = 0, plus = 0, hash = 0, l = 0, w = 0;
    // Flags may come in any order, so they are counted instead of being matched at fixed places.
    // The loop stops at the first character that is not a flag.
    for (;; ++p) {
      unsigned *counter = *p == 'q'   ? &q
                          : *p == '+' ? &plus
                          : *p == '#' ? &hash
                          : *p == 'l' ? &l
                          : *p == 'w' ? &w
                                      : nullptr;
      if (counter == nullptr) break;
      ++*counter;
      // Two l's are accepted, as in "%lld". A third l, a repeat of another flag, or w together
      // with l is refused as soon as it is read.
      if (q > 1 || plus > 1 || hash > 1 || l > 2 || w > 1 || (l > 0 && w > 0)) {
        marks.error(p);
        return st.fail(invalid_reason,
                       xasprintf(_("In the directive number %u, the flags combination is invalid."), directive));
      }
    }
    // w is size class 3; otherwise the number of l's is the class. "%ld" then gives 3 * 4 + 1 +
    // 100 = 113 and "%wu" gives 4 * 4 + 3 + 100 = 119, clear of the codes for the other types,
    // which end at 17.
    unsigned size = w > 0 ? 3 : l;
    unsigned type = 0;
    if (*p == '.') {
      ++p;
      if (is_digit(*p)) {
        while (is_digit(*p)) ++p;
        // Tested here so that a string ending inside the precision gets the unterminated message
        // and not the one about a precision before a letter.
        if (*p == '\0') {
          marks.error(p);
          return st.fail(invalid_reason, invalid_unterminated_directive());
        }
      } else if (*p == '*') {
        const char *star = p++;
        unsigned precision_number;
        const char *dollar;
        if (read_number_before(p, '$', &precision_number, &dollar)) {
          if (precision_number == 0) {
            marks.error(dollar);
            return st.fail(invalid_reason, invalid_width_argno_0(directive));
          }
          // A numbered precision needs a numbered directive. Number 0 means that this directive
          // named none; st.unnumbered above 0 means that arguments have already been counted.
          if (number == 0 || st.unnumbered > 0) {
            marks.error(dollar);
            return st.fail(invalid_reason, invalid_mixes_numbered_unnumbered());
          }
          // The precision must be the argument just before the string: "%2$.*1$s" passes because 1
          // == 2 - 1, "%3$.*1$s" fails. For number 1 the value needed would be 0, which has
          // already been refused above.
          if (precision_number != number - 1) {
            marks.error(dollar);
            return st.fail(invalid_reason,
                           xasprintf(_("In the directive number %u, the argument number for the precision must be "
                                       "equal to %u."),
                                     directive, number - 1));
          }
          st.numbered = true;
          st.add(precision_number, integer_type(d_signed, 0));
          p = dollar + 1;
        } else {
          if (st.numbered) {
            marks.error(star);
            return st.fail(invalid_reason, invalid_mixes_numbered_unnumbered());
          }
          // The precision is counted before the string itself is recorded, so in an opening "%.*s"
          // it is argument 1.
          st.add(++st.unnumbered, integer_type(d_signed, 0));
        }
        if (*p != 's') {
          marks.error(p);
          return st.fail(invalid_reason,
                         *p == '\0' ? invalid_unterminated_directive()
                                    : xasprintf(_("In the directive number %u, a precision specification is not "
                                                  "allowed before '%c'."),
                                                directive, *p));
        }
      } else {
        marks.error(*p == '\0' ? p - 1 : p);
        return st.fail(invalid_reason,
                       xasprintf(_("In the directive number %u, the precision specification is invalid."), directive));
      }
      // Catches a literal precision before another letter, such as "%.5d"; the '*' branch has
      // already made this test with its own message.
      if (*p != 's') {
        marks.error(p);
        return st.fail(
            invalid_reason,
            xasprintf(_("In the directive number %u, a precision is not allowed before '%c'."), directive, *p));
      }
    }
    switch (*p) {
      case 'c': type = d_char; break;
      case 's': type = d_string; break;
      case 'd':
      case 'i': type = integer_type(d_signed, size); break;
      case 'o':
      case 'u':
      case 'x': type = integer_type(d_unsigned, size); break;
      case 'p': type = d_pointer; break;
      case 'D':
      case 'J': type = d_DJ; break;
      default:
        // strchr also matches the terminating null, so *p is tested first; otherwise the end of
        // the string would pass as a letter.
        if (*p != '\0' && strchr(kLetters, *p) != nullptr) {
          type = d_letters + static_cast<unsigned>(strchr(kLetters, *p) - kLetters);
          break;
        }
        marks.error(p);
        return st.fail(invalid_reason, invalid_conversion_or_end(p, directive));
    }
    if (char *reason = st.record_at(number, type, p, marks)) return st.fail(invalid_reason, reason);
    marks.end(p);
    ++p;
  }
  // Numbered arguments can come out of order or be named twice, so they go through st.finish;
  // counted ones were recorded in rising order.
  return st.numbered ? st.finish(invalid_reason) : st.s;
}

// The %m comparison runs even when the arguments already differ, so one call can report both. It
// disregards `equality`: a mismatch in either direction is an error.
bool quenby_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  const numbered_spec *a = static_cast<const numbered_spec *>(msgid_descr);
  const numbered_spec *b = static_cast<const numbered_spec *>(msgstr_descr);
  bool err = check_numbered(a->args, a->count, b->args, b->count, equality, error_logger, pretty_msgstr);
  if (a->uses_percent_m != b->uses_percent_m) {
    if (error_logger != nullptr)
      error_logger(
          a->uses_percent_m ? _("'msgid' uses %%m but '%s' doesn't") : _("'msgid' does not use %%m but '%s' uses %%m"),
          pretty_msgstr);
    err = true;
  }
  return err;
}

// ---- Boost.

enum boost_type : unsigned { b_integer = 1, b_double, b_char, b_pointer, b_any };

// The type any merges with every other, giving the other.
unsigned boost_merge(unsigned a, unsigned b) { return a == b_any ? b : b == b_any ? a : a == b ? a : 0; }

// Accepts a bare position "%1%", a printf-like "%5d", and a body between bars such as "%|5d|".
// Uses of one number in different shapes meet in the same list and are reconciled at the end.
void *format_boost_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_parse st;
  st.star_type = b_integer;
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    const char *percent = p - 1;
    marks.start(percent);
    unsigned directive = ++st.s->directives;
    if (*p == '%') {
      marks.end(p++);
      continue;
    }
    bool bar = false;
    if (*p == '|') {
      bar = true;
      ++p;
    }
    unsigned number = 0;
    const char *end;
    // Tried before the printf form because both can start with digits: "%1%" matches here, while
    // "%1$d" and "%5d" do not and are read further down.
    if (!bar && read_number_before(p, '%', &number, &end)) {
      if (number == 0) {
        marks.error(end);
        return st.fail(invalid_reason, invalid_argno_0(directive));
      }
      // The bare form does not tell the type, so "%1% %1$d" ends with an integer for argument 1.
      if (char *reason = st.record_at(number, b_any, end, marks)) return st.fail(invalid_reason, reason);
      marks.end(end);
      p = end + 1;
      continue;
    }
    if (char *reason = read_argument_number(&p, directive, marks, &number)) return st.fail(invalid_reason, reason);
    while (*p != '\0' && strchr(" #'+-0=_hl", *p) != nullptr) ++p;
    if (char *reason = read_width_precision(&p, directive, marks, st)) return st.fail(invalid_reason, reason);
    while (*p == 'L' || *p == 'h' || *p == 'l') ++p;
    unsigned type = 0;
    switch (*p) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': type = b_integer; break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': type = b_double; break;
      case 'c':
      case 'C': type = b_char; break;
      case 'p': type = b_pointer; break;
      case 's':
      case 'S': type = b_any; break;
      // n and t leave type at 0 and so record no argument. T does the same but also swallows the
      // character after it, which must exist.
      case 'n':
      case 't': break;
      case 'T':
        if (p[1] == '\0') {
          marks.error(p);
          return st.fail(invalid_reason, invalid_unterminated_directive());
        }
        ++p;
        break;
      // Between bars the conversion may be left out, as in "%|1$|"; the argument is then of type
      // any. Without an opening bar, '|' is an invalid conversion.
      case '|':
        if (bar) {
          if (char *reason = st.record_at(number, b_any, p, marks)) return st.fail(invalid_reason, reason);
          marks.end(p++);
          continue;
        }
        [[fallthrough]];
      default: marks.error(p); return st.fail(invalid_reason, invalid_conversion_or_end(p, directive));
    }
    if (type != 0)
      if (char *reason = st.record_at(number, type, p, marks)) return st.fail(invalid_reason, reason);
    if (bar) {
      // Steps over the conversion letter, so that p stands on the closing bar when the directive
      // is marked as ended.
      ++p;
      if (*p != '|') {
        marks.error(p);
        return st.fail(invalid_reason,
                       *p == '\0'
                           ? invalid_unterminated_directive()
                           : xasprintf(_("The directive number %u starts with | but does not end with |."), directive));
      }
    }
    marks.end(p);
    ++p;
  }
  // Merging can fail: "%1$d %1$c" wants an integer and a character, for which boost_merge gives 0.
  if (st.numbered)
    if (char *reason = normalize_numbered(st.s->args, &st.s->count, boost_merge))
      return st.fail(invalid_reason, reason);
  return st.s;
}

}  // namespace

struct formatstring_parser formatstring_quenby_internal = {format_quenby_parse, numbered_spec_free,
                                                           numbered_spec_directives, nullptr, quenby_check};
struct formatstring_parser formatstring_boost = {format_boost_parse, numbered_spec_free, numbered_spec_directives,
                                                 nullptr, numbered_spec_check};
