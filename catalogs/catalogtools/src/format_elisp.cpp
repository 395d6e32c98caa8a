// Ormand Lisp and librep format strings: "%N$" moves the running argument number, as in the Lisp
// dialects' format functions. Both kinds share this parser with their own letters and syntax switches.
#include "format_numbered_spec.h"

namespace {

// type_none is for "%%", which consumes no argument. The types of s and S are kept distinct.
enum arg_type : unsigned { type_none, type_character, type_integer, type_float, type_object_human, type_object_reader };

struct dialect {
  const char *flags;
  bool star_width;  // "*" in width and precision
  const char *integer_letters;
  bool has_floats;
};

// Librep has no '*', no i and no floats, so there "%*d", "%i" and "%f" end as invalid conversions.
const dialect elisp = {" #-0+", true, "dioxX", true};
const dialect librep = {" +-0^", false, "doxX", false};

// The running number rises with each argument consumed, '*' included: "%3$s %s" records 3 and 4,
// and "%*d" records 1 for the width and 2 for the value.
void *format_parse(const dialect &d, const char *format, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec s{};
  unsigned number = 1;
  auto fail = [&](const char *at, char *reason) {
    if (at != nullptr) marks.error(at);
    return numbered_spec_fail(&s, invalid_reason, reason);
  };
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned index;
    const char *dollar;
    // Index 0 is not taken; in "%0$d" the 0 is then read as a flag and the '$' fails as a
    // conversion.
    if (read_dollar_number(p, &index, &dollar) && index != 0) {
      number = index;
      p = dollar + 1;
    }
    while (*p != '\0' && strchr(d.flags, *p) != nullptr) p++;
    // Part 0 is the width, part 1 the precision. A precision may lack digits, while a width starts
    // with 1 to 9, a leading 0 having gone with the flags.
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        p++;
      }
      if (*p == '*' && d.star_width) {
        s.args.add(number++, type_integer);
        p++;
      } else if (part == 1 || (*p >= '1' && *p <= '9')) {
        while (is_digit(*p)) p++;
      }
    }
    unsigned directive = ++s.directives;
    unsigned type;
    // strchr would match the terminating null too, so the tests that use it exclude it and the end
    // of the string reaches its own branch.
    if (*p == '%') {
      type = type_none;
    } else if (*p == 'c') {
      type = type_character;
    } else if (*p == 's') {
      type = type_object_human;
    } else if (*p == 'S') {
      type = type_object_reader;
    } else if (*p != '\0' && strchr(d.integer_letters, *p) != nullptr) {
      type = type_integer;
    } else if (d.has_floats && *p != '\0' && strchr("eEfgG", *p) != nullptr) {
      type = type_float;
    } else if (*p == '\0') {
      return fail(p, invalid_unterminated_directive());
    } else {
      return fail(p, invalid_conversion_specifier(directive, *p));
    }
    if (type != type_none) s.args.add(number++, type);
    marks.end(p);
    p++;
  }
  // Runs last because an index can return to a number already used with another type. Such a
  // conflict has no single position, so nothing is marked.
  char *reason = normalize_numbered(s.args.items, &s.args.count);
  if (reason != nullptr) return fail(nullptr, reason);
  return numbered_spec_result(&s);
}

void *format_elisp_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  return format_parse(elisp, format, fdi, invalid_reason);
}

void *format_librep_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  return format_parse(librep, format, fdi, invalid_reason);
}

}  // namespace

struct formatstring_parser formatstring_elisp = {format_elisp_parse, numbered_spec_free,
                                                 numbered_spec_get_number_of_directives, nullptr, numbered_spec_check};
struct formatstring_parser formatstring_librep = {format_librep_parse, numbered_spec_free,
                                                  numbered_spec_get_number_of_directives, nullptr, numbered_spec_check};
