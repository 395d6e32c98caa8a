// Object Pascal format strings: "%s", "%0:s" with 0-based argument indexes, "*" for numeric parameters.
#include "format_numbered_spec.h"

namespace {

enum arg_type : unsigned { type_none, type_x, type_d, type_float, type_string, type_pointer };

// Type D is also accepted where type X is used; the merge gives X.
bool merge_pascal(unsigned a, unsigned b, unsigned *merged) {
  if (a == b) return *merged = a, true;
  if ((a == type_x && b == type_d) || (a == type_d && b == type_x)) return *merged = type_x, true;
  return false;
}

// Parses in one pass. Stars and values without an explicit index take the next position from
// number, while an explicit index leaves that counter alone, so "%1:s %s" records arguments 1 and
// 0. The exits go through numbered_spec_fail or numbered_spec_result, which take over s.
void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec s{};
  unsigned number = 0;
  // A null at leaves the directive marks alone; it is for errors that belong to no single
  // position.
  auto fail = [&](const char *at, char *reason) {
    if (at != nullptr) marks.error(at);
    return numbered_spec_fail(&s, invalid_reason, reason);
  };
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    // Counted even for "%%", which adds no argument record.
    unsigned directive = ++s.directives;
    if (*p == '%') {
      marks.end(p);
      p++;
      continue;
    }
    enum { index_none, index_explicit, index_from_argument } index_kind = index_none;
    unsigned index = 0;
    if (is_digit(*p)) {
      // The digits are read through a copy of p: in "%5:s" the colon makes 5 an index, while in
      // "%5s" p stays put and the width loop reads the same digits.
      const char *q = p;
      unsigned value = read_number(&q);
      if (*q == ':') {
        index_kind = index_explicit, index = value;
        p = q + 1;
      }
    } else if (*p == '*' && p[1] == ':') {
      index_kind = index_from_argument;
      p += 2;
    }
    if (*p == '-') p++;
    // Part 0 is the width and part 1 the precision. A star takes its number before the value does,
    // so "%*.*f" records type_x at 0 and 1 and type_float at 2.
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        if (p[1] != '*' && !is_digit(p[1])) return fail(p, invalid_conversion_specifier(directive, '.'));
        p++;
      }
      if (*p == '*') {
        s.args.add(number++, type_x);
        p++;
      } else {
        while (is_digit(*p)) p++;
      }
    }
    unsigned type;
    switch (*p) {
      case 'x':
      case 'X': type = type_x; break;
      case 'd':
      case 'D': type = type_d; break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'm':
      case 'M':
      case 'n':
      case 'N': type = type_float; break;
      case 's':
      case 'S': type = type_string; break;
      case 'p':
      case 'P': type = type_pointer; break;
      case '\0': return fail(p, invalid_unterminated_directive());
      default: return fail(p, invalid_conversion_specifier(directive, *p));
    }
    if (index_kind == index_none) s.args.add(number++, type);
    else if (index_kind == index_explicit) s.args.add(index, type);
    else s.args.add(number++, type_x);  // the index argument; the argument it selects is not known
    marks.end(p);
    p++;
  }
  // A string such as "%0:d %0:x" records index 0 twice with different types; merge_pascal decides
  // whether they agree.
  char *reason = normalize_numbered_list(&s.args, merge_pascal);
  if (reason != nullptr) return fail(nullptr, reason);
  return numbered_spec_result(&s);
}

}  // namespace

struct formatstring_parser formatstring_pascal = {format_parse, numbered_spec_free,
                                                  numbered_spec_get_number_of_directives, nullptr, numbered_spec_check};
