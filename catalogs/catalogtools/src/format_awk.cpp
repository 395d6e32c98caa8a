// awk format strings: printf directives whose arguments are all numbered ("%1$s") or all unnumbered.
#include "format_numbered_spec.h"

namespace {

// Scans an awk format string once and records the type each directive expects, under its explicit
// number or the next free one. Width and precision stars go through the same take step as the
// converted value, and before it, so "%*d" yields two integers, 1 for the width and 2 for the
// value. Numbered lists are normalised after the scan, and the finished spec moves to the heap. A
// failure marks its position if it has one, then releases the list.
enum arg_type : int { type_none, type_character, type_string, type_integer, type_unsigned, type_float };

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec s{};
  unsigned unnumbered = 0;  // arguments taken without number so far
  bool numbered = false;
  auto fail = [&](const char *at, char *reason) {
    if (at != nullptr) marks.error(at);
    return numbered_spec_fail(&s, invalid_reason, reason);
  };
  // Records an argument; a number of 0 asks for the next unnumbered one. Null when numbering mixes.
  auto take = [&](unsigned number, int type) -> bool {
    if (number != 0) {
      // The first argument settles the style: in "%s %2$s" unnumbered is already 1 when number 2
      // arrives, so take refuses it.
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
    unsigned number = 0;
    const char *dollar;
    // Without a '$' number stays 0 and p does not move, so the 5 of "%5d" is read below as a
    // width.
    if (read_dollar_number(p, &number, &dollar)) {
      if (number == 0) return fail(dollar, invalid_argno_0(directive));
      p = dollar + 1;
    }
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') p++;
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        p++;
      }
      if (*p == '*') {
        const char *star = p++;
        unsigned star_number = 0;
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
    int type;
    switch (*p) {
      case '%': type = type_none; break;
      case 'c': type = type_character; break;
      case 's': type = type_string; break;
      case 'd':
      case 'i': type = type_integer; break;
      case 'o':
      case 'u':
      case 'x':
      case 'X': type = type_unsigned; break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': type = type_float; break;
      case '\0': return fail(p, invalid_unterminated_directive());
      default: return fail(p, invalid_conversion_specifier(directive, *p));
    }
    // "%%" takes no argument, so it can stand in a string of either style.
    if (type != type_none && !take(number, type)) return fail(p, invalid_mixes_numbered_unnumbered());
    marks.end(p);
    p++;
  }
  // Unnumbered arguments were added as 1, 2, 3 and so on, already ascending and without
  // duplicates.
  if (numbered) {
    char *reason = normalize_numbered(&s.args, merge_equal_types);
    if (reason != nullptr) return fail(nullptr, reason);
  }
  return numbered_spec_result(&s);
}

}  // namespace

struct formatstring_parser formatstring_awk = {format_parse, numbered_spec_free, numbered_spec_get_number_of_directives,
                                               nullptr, numbered_spec_check};
