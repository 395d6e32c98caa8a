// Perl format strings: sprintf directives with explicit indexes, vector flags and Perl's size letters.
#include "format_numbered_spec.h"

namespace {

enum basic_type : int {
  type_none,
  type_integer,
  type_unsigned,
  type_double,
  type_character,
  type_string,
  type_scalar,
  type_pointer,
  type_count_pointer
};
// Values must stay below 8, because make_type gives the size class only that much room beside the
// basic type: type_integer with size_V is 1 * 8 + 4 = 12.
enum size_class : int { size_none, size_h, size_l, size_ll, size_V, size_I };

// A type is its basic type and size class in one number, so that equal types compare equal.
int make_type(basic_type basic, size_class size) { return basic * 8 + size; }

bool is_nonzero_digit(char c) { return c >= '1' && c <= '9'; }

// "*" with digits starting 1-9 and "$" at p: the number and the position of the "$".
bool read_star_index(const char *p, unsigned *number, const char **dollar) {
  return is_nonzero_digit(p[1]) && read_dollar_number(p + 1, number, dollar);
}

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec s{};
  unsigned unnumbered = 0;
  auto fail = [&](const char *at, char *reason) {
    if (at != nullptr) marks.error(at);
    return numbered_spec_fail(&s, invalid_reason, reason);
  };
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    // Zero means no explicit index. "%0$" cannot produce one, since a leading 0 is left to the
    // flag loop.
    unsigned index = 0;
    const char *dollar;
    // Without a "$" after the digits p stays where it is, so "%5d" has its 5 read again as a
    // width, while "%2$d" sets index to 2.
    if (is_nonzero_digit(*p) && read_dollar_number(p, &index, &dollar)) p = dollar + 1;
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') p++;
    // A vector flag may come with its own join string argument, written "*v" or "*N$v". A star not
    // followed by such a "v" is left in place for the width loop below.
    bool vector = false;
    unsigned join_number;
    if (*p == 'v') {
      vector = true;
      p++;
    } else if (*p == '*' && p[1] == 'v') {
      vector = true;
      s.args.add(++unnumbered, make_type(type_scalar, size_none));
      p += 2;
    } else if (*p == '*' && read_star_index(p, &join_number, &dollar) && dollar[1] == 'v') {
      vector = true;
      s.args.add(join_number, make_type(type_scalar, size_none));
      p = dollar + 2;
    }
    // Recorded as a scalar before width and precision take their numbers, and not again after the
    // switch: "%*vd" gives the join string number 1 and the vector number 2.
    if (vector) s.args.add(index != 0 ? index : ++unnumbered, make_type(type_scalar, size_none));
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        p++;
      }
      unsigned star_number;
      if (*p == '*' && read_star_index(p, &star_number, &dollar)) {
        s.args.add(star_number, make_type(type_integer, size_none));
        p = dollar + 1;
      } else if (*p == '*') {
        s.args.add(++unnumbered, make_type(type_integer, size_none));
        // A width cannot begin with 0 here, as the flag loop took the zeros; after "." digits are
        // optional and may begin with 0, so "%.0f" and "%.f" both pass.
        p++;
      } else if (part == 1 || is_nonzero_digit(*p)) {
        while (is_digit(*p)) p++;
      }
    }
    // No step before this one can fail, so the count is first needed here, for the messages below.
    unsigned directive = ++s.directives;
    size_class size = size_none;
    if (*p == 'h') {
      size = size_h, p++;
    } else if (*p == 'l') {
      p++;
      size = size_l;
      if (*p == 'l') size = size_ll, p++;
    } else if (*p == 'L' || *p == 'q') {
      size = size_ll, p++;
    } else if (*p == 'V') {
      size = size_V, p++;
    } else if (*p == 'I') {
      p++;
      size = size_I;
      // "I64" becomes size_ll and so compares equal to "ll" and "q"; "I32" becomes size_none, the
      // same as no size. A bare "I" keeps its own class.
      if (*p == '6') {
        if (p[1] != '4') return fail(p, invalid_conversion_specifier(directive, '6'));
        size = size_ll, p += 2;
      } else if (*p == '3') {
        if (p[1] != '2') return fail(p, invalid_conversion_specifier(directive, '3'));
        size = size_none, p += 2;
      }
    }
    int type = type_none;
    switch (*p) {
      // A percent conversion is counted but adds no value argument, though a star in its width has
      // been recorded by now.
      case '%': break;
      case 'd':
      case 'i': type = make_type(type_integer, size); break;
      // The capital letter fixes the size to size_V, replacing whatever size was read, so "%D"
      // equals "%Vd".
      case 'D': type = make_type(type_integer, size_V); break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'b': type = make_type(type_unsigned, size); break;
      case 'U':
      case 'O': type = make_type(type_unsigned, size_V); break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        if (size == size_h || size == size_l)
          return fail(p, xasprintf(_("In the directive number %u, the size specifier is incompatible with the "
                                     "conversion specifier '%c'."),
                                   directive, *p));
        type = make_type(type_double, size);
        break;
      case 'n': type = make_type(type_count_pointer, size); break;
      case 'c': type = make_type(type_character, size_none); break;
      case 's': type = make_type(type_string, size_none); break;
      case 'p': type = make_type(type_pointer, size_none); break;
      case '_': type = make_type(type_scalar, size_none); break;
      case '\0': return fail(p, invalid_unterminated_directive());
      default: return fail(p, invalid_conversion_specifier(directive, *p));
    }
    if (type != type_none && !vector) s.args.add(index != 0 ? index : ++unnumbered, type);
    marks.end(p);
    p++;
  }
  char *reason = normalize_numbered(&s.args, merge_equal_types);
  if (reason != nullptr) return fail(nullptr, reason);
  return numbered_spec_result(&s);
}

}  // namespace

struct formatstring_parser formatstring_perl = {format_parse, numbered_spec_free,
                                                numbered_spec_get_number_of_directives, nullptr, numbered_spec_check};
