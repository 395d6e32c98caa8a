// Tcl format strings: printf directives with "%N$" argument numbers, "h" for short integers.
#include "format_numbered_spec.h"

namespace {

// Scans a Tcl format string once from left to right and turns each directive into argument numbers
// with a type class, collected in a numbered_spec. The numbers come either from "%N$" or from a
// running counter, and a string may use just one of the two ways. After the scan the argument list
// is normalized, which can still reject the string, and the spec becomes the parser's result. The
// shared numbered_spec functions free, count and check it.
enum arg_type : int {
  type_none,
  type_character,
  type_string,
  type_integer,
  type_unsigned,
  type_short,
  type_unsigned_short,
  type_float
};

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec s{};
  unsigned next_number = 1;
  bool seen_numbered = false, seen_unnumbered = false;
  auto fail = [&](const char *at, char *reason) {
    if (at != nullptr) marks.error(at);
    return numbered_spec_fail(&s, invalid_reason, reason);
  };
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    const char *percent = p - 1;
    marks.start(percent);
    // "%%" counts as a directive too, but takes no argument and sets neither seen flag, so it may
    // stand beside both styles.
    unsigned directive = ++s.directives;
    if (*p == '%') {
      marks.end(p);
      p++;
      continue;
    }
    unsigned number = 0;
    const char *dollar;
    if (read_dollar_number(p, &number, &dollar)) {
      if (number == 0) return fail(dollar, invalid_argno_0(directive));
      if (seen_unnumbered) return fail(dollar, invalid_mixes_numbered_unnumbered());
      seen_numbered = true;
      // The counter restarts here, so "%2$*d" takes its width from argument 2 and its value from
      // argument 3.
      next_number = number;
      p = dollar + 1;
    } else {
      if (seen_numbered) return fail(percent, invalid_mixes_numbered_unnumbered());
      seen_unnumbered = true;
    }
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') p++;
    // Part 0 is the width, part 1 the precision after a dot. Leading zeros of a width were already
    // taken as flags; a precision may have no digits at all, as in "%.f".
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        p++;
      }
      if (*p == '*') {
        s.args.add(next_number++, type_integer);
        p++;
      } else if (part == 1 || (*p >= '1' && *p <= '9')) {
        while (is_digit(*p)) p++;
      }
    }
    // "h" changes the type of integer conversions only; "l" is accepted and leaves the type as it
    // is.
    bool is_short = false;
    if (*p == 'h') {
      is_short = true;
      p++;
    } else if (*p == 'l') {
      p++;
    }
    int type;
    switch (*p) {
      case 'c': type = type_character; break;
      case 's': type = type_string; break;
      case 'd':
      case 'i': type = is_short ? type_short : type_integer; break;
      case 'o':
      case 'u':
      case 'x':
      case 'X': type = is_short ? type_unsigned_short : type_unsigned; break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': type = type_float; break;
      case '\0': return fail(p, invalid_unterminated_directive());
      default: return fail(p, invalid_conversion_specifier(directive, *p));
    }
    s.args.add(next_number++, type);
    marks.end(p);
    p++;
  }
  // A conflict found here belongs to no single directive, so the failure marks no position.
  char *reason = normalize_numbered(&s.args, merge_equal_types);
  if (reason != nullptr) return fail(nullptr, reason);
  return numbered_spec_result(&s);
}

}  // namespace

struct formatstring_parser formatstring_tcl = {format_parse, numbered_spec_free, numbered_spec_get_number_of_directives,
                                               nullptr, numbered_spec_check};
