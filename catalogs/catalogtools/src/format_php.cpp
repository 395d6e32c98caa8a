// PHP format strings: printf directives with "%N$" numbers, which may mix with unnumbered ones.
#include "format_numbered_spec.h"

namespace {

enum arg_type : int { type_none, type_integer, type_float, type_character, type_string };

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec s{};
  // Numbered directives do not advance this counter: "%2$s %s" records arguments 2 and 1, and "%s
  // %1$s" records argument 1 twice.
  unsigned unnumbered = 0;
  auto fail = [&](const char *at, char *reason) {
    if (at != nullptr) marks.error(at);
    return numbered_spec_fail(&s, invalid_reason, reason);
  };
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++s.directives;
    // Only a "%" directly after the first one is literal; in "%5%" the second reaches the switch
    // and is rejected.
    if (*p == '%') {
      marks.end(p);
      p++;
      continue;
    }
    unsigned number = 0;
    const char *dollar;
    if (read_dollar_number(p, &number, &dollar)) {
      // Rejecting 0 here also frees the value 0 to mean "no number" when the argument is recorded.
      if (number == 0) return fail(dollar, invalid_argno_0(directive));
      p = dollar + 1;
    }
    while (true) {
      if (*p == ' ' || *p == '-' || *p == '0') {
        p++;
      } else if (*p == '\'') {
        // Without this test the two-character step would jump over the end of the string. In
        // "%'*10s" that step skips the quote and the star, leaving 10 as the width.
        if (p[1] == '\0') return fail(p, invalid_unterminated_directive());
        p += 2;  // the fill character
      } else {
        break;
      }
    }
    // A width cannot start with 0 at this point, since the loop above consumes zeros as flags.
    if (*p >= '1' && *p <= '9')
      while (is_digit(*p)) p++;
    if (*p == '.') {
      if (!is_digit(p[1])) return fail(p, invalid_conversion_specifier(directive, '.'));
      for (p++; is_digit(*p);) p++;
    }
    // The size letter is accepted but not recorded, so "%ld" and "%d" have the same type.
    if (*p == 'l') p++;
    int type;
    switch (*p) {
      case 'b':
      case 'd':
      case 'o':
      case 'u':
      case 'x':
      case 'X': type = type_integer; break;
      case 'e':
      case 'f': type = type_float; break;
      case 'c': type = type_character; break;
      case 's': type = type_string; break;
      case '\0': return fail(p, invalid_unterminated_directive());
      default: return fail(p, invalid_conversion_specifier(directive, *p));
    }
    s.args.add(number != 0 ? number : ++unnumbered, type);
    marks.end(p);
    p++;
  }
  char *reason = normalize_numbered(&s.args, merge_equal_types);
  if (reason != nullptr) return fail(nullptr, reason);
  return numbered_spec_result(&s);
}

}  // namespace

struct formatstring_parser formatstring_php = {format_parse, numbered_spec_free, numbered_spec_get_number_of_directives,
                                               nullptr, numbered_spec_check};
