// Boost format strings: printf directives, "%N%" positional arguments and "%|...|" directives.
#include "format_numbered_spec.h"

namespace {

// Scans a Boost format string in one pass and turns the three directive forms into a single list
// of typed arguments. "%N%" is settled early with a type that fits anything; the other forms share
// the flag, width, precision and conversion steps, and a bracketed one must then reach its closing
// bar. Stars and values are recorded through take, which holds the string to one numbering style.
// Numbered lists are merged at the end.
enum arg_type : unsigned { type_none, type_any, type_integer, type_double, type_character, type_pointer };

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec s{};
  unsigned unnumbered = 0;
  bool numbered = false;
  auto fail = [&](const char *at, char *reason) {
    if (at != nullptr) marks.error(at);
    return numbered_spec_fail(&s, invalid_reason, reason);
  };
  // Records an argument (number 0: the next unnumbered one); false when numbering mixes.
  auto take = [&](unsigned number, unsigned type) -> bool {
    if (number != 0) {
      if (unnumbered > 0) return false;
      numbered = true;
      s.args.add(number, type);
    } else {
      if (numbered) return false;
      s.args.add(++unnumbered, type);
    }
    return true;
  };
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++s.directives;
    if (*p == '%') {
      marks.end(p);
      p++;
      continue;
    }
    bool brackets = false;
    if (*p == '|') {
      brackets = true;
      p++;
    }
    unsigned number = 0;
    if (*p >= '1' && *p <= '9') {
      const char *q = p;
      unsigned value = read_number(&q);
      // In "%1%" the second percent sign closes the directive. Inside bars this short form does
      // not apply, and the digits are left for the steps below.
      if (*q == '%' && !brackets) {
        if (!take(value, type_any)) return fail(q, invalid_mixes_numbered_unnumbered());
        marks.end(q);
        p = q + 1;
        continue;
      }
      // With neither ending, p still stands on the first digit, so "%10d" has its 10 read again as
      // a width.
      if (*q == '$') {
        number = value;
        p = q + 1;
      }
    }
    while (*p != '\0' && strchr(" #'+-0=_hl", *p) != nullptr) p++;
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        p++;
      }
      if (*p == '*') {
        const char *star = p++;
        unsigned star_number;
        const char *dollar;
        if (read_dollar_number(p, &star_number, &dollar)) {
          if (star_number == 0)
            return fail(dollar, part == 0 ? invalid_width_argno_0(directive) : invalid_precision_argno_0(directive));
          if (!take(star_number, type_integer)) return fail(dollar, invalid_mixes_numbered_unnumbered());
          p = dollar + 1;
        } else if (!take(0, type_integer)) {
          return fail(star, invalid_mixes_numbered_unnumbered());
        }
      } else if (part == 1 || (*p >= '1' && *p <= '9')) {
        while (is_digit(*p)) p++;
      }
    }
    while (*p == 'L' || *p == 'h' || *p == 'l') p++;
    unsigned type = type_none;
    bool closed = false;  // the "|" of a "%|...|" directive was the conversion
    switch (*p) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': type = type_integer; break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': type = type_double; break;
      case 'c':
      case 'C': type = type_character; break;
      case 'p': type = type_pointer; break;
      case 's':
      case 'S': type = type_any; break;
      case 'n':
      // These conversions keep type_none and so use up no argument.
      case 't': break;
      case 'T':
        // The character after 'T' belongs to the directive whatever it is, even '|' or '%'. The
        // end of the string has to be ruled out before stepping onto it.
        if (p[1] == '\0') return fail(p, invalid_unterminated_directive());
        p++;  // the fill character
        break;
      case '|':
        // A bar is a conversion just when one opened the directive: "%|5|" takes an argument of
        // any type, "%5|" is an error.
        if (!brackets) return fail(p, invalid_conversion_specifier(directive, *p));
        type = type_any;
        closed = true;
        break;
      case '\0': return fail(p, invalid_unterminated_directive());
      default: return fail(p, invalid_conversion_specifier(directive, *p));
    }
    // p is on the conversion, or on the fill character after 'T', so the closing bar must be the
    // next character.
    if (brackets && !closed) {
      p++;
      if (*p == '\0') return fail(p, invalid_unterminated_directive());
      if (*p != '|')
        return fail(p, xasprintf(_("The directive number %u starts with | but does not end with |."), directive));
    }
    if (type != type_none && !take(number, type)) return fail(p, invalid_mixes_numbered_unnumbered());
    marks.end(p);
    p++;
  }
  if (numbered) {
    // type_any gives way to a more specific use: "%1% %1$d" merges any with integer and keeps
    // integer, whereas "%1$d %1$f" clashes.
    char *reason = normalize_numbered_list(&s.args, merge_absorbing<type_any>);
    if (reason != nullptr) return fail(nullptr, reason);
  }
  return numbered_spec_result(&s);
}

}  // namespace

struct formatstring_parser formatstring_boost = {format_parse, numbered_spec_free,
                                                 numbered_spec_get_number_of_directives, nullptr, numbered_spec_check};
