// Format strings whose directives may name an argument index: Ormand Lisp and librep (an index moves the
// running argument number) and Object Pascal (an index selects one argument; numbers count from 0).
#include "format.h"

namespace {

// Values start at 1 because the parser uses 0 for "no argument".
enum lisp_type : unsigned { l_char = 1, l_integer, l_float, l_object, l_readable };

// Ormand Lisp (librep when not elisp): an index moves the running number.
void *format_emacs_parse(const char *format, bool elisp, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_parse st;
  // An index changes this for the directives that follow as well: "%2$s %s" records arguments 2
  // and 3. A '*' takes a number before the value does, so "%*d" at the start records 1 and 2.
  unsigned running = 1;
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned index;
    const char *dollar;
    if (read_number_before(p, '$', &index, &dollar) && index != 0) {
      running = index;
      p = dollar + 1;
    }
    const char *flags = elisp ? " #-0+" : " +-0^";
    while (*p != '\0' && strchr(flags, *p) != nullptr) ++p;
    // The first round reads the width, the second the precision, which exists only after a '.' and
    // may have no digits. Librep does not take '*' here, so it is refused later as a conversion.
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        ++p;
      }
      if (elisp && *p == '*') {
        st.add(running++, l_integer);
        ++p;
      } else if (part == 1 || (*p >= '1' && *p <= '9')) {
        while (is_digit(*p)) ++p;
      }
    }
    unsigned directive = ++st.s->directives;
    unsigned type = 0;
    // A letter that the dialect lacks leaves type at 0, as i and the float letters do for librep.
    // "%%" leaves it at 0 too, and the test after the switch tells the two apart.
    switch (*p) {
      case '%': break;
      case 'c': type = l_char; break;
      case 'd':
      case 'o':
      case 'x':
      case 'X': type = l_integer; break;
      case 'i': type = elisp ? unsigned{l_integer} : 0u; break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': type = elisp ? unsigned{l_float} : 0u; break;
      case 's': type = l_object; break;
      case 'S': type = l_readable; break;
      default: break;
    }
    if (type == 0 && *p != '%') {
      marks.error(p);
      return st.fail(invalid_reason, invalid_conversion_or_end(p, directive));
    }
    if (type != 0) st.add(running++, type);
    marks.end(p);
    ++p;
  }
  // An index may have moved back to a used number, so uses are reconciled only when the whole
  // string has been read.
  return st.finish(invalid_reason);
}

void *format_elisp_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  return format_emacs_parse(format, true, fdi, invalid_reason);
}

void *format_librep_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  return format_emacs_parse(format, false, fdi, invalid_reason);
}

enum pascal_type : unsigned { pas_x = 1, pas_d, pas_float, pas_string, pas_pointer };

// Type D merges with type X, giving X.
unsigned pascal_merge(unsigned a, unsigned b) {
  if (a == b) return a;
  if ((a == pas_d && b == pas_x) || (a == pas_x && b == pas_d)) return pas_x;
  return 0;
}

// `running` numbers the arguments taken without an explicit index, and an explicit index leaves it
// alone: in "%1:s %s" the first directive uses argument 1 and the second argument 0.
void *format_pascal_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_parse st;
  unsigned running = 0;
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++st.s->directives;
    if (*p == '%') {
      marks.end(p++);
      continue;
    }
    enum { none, explicit_index, argument_index } index_kind = none;
    unsigned index = 0;
    const char *colon;
    // Digits are an index only when a colon follows; in "%5d" they are left in place and read as
    // the width.
    if (read_number_before(p, ':', &index, &colon)) {
      index_kind = explicit_index;
      p = colon + 1;
    } else if (p[0] == '*' && p[1] == ':') {
      index_kind = argument_index;
      p += 2;
    }
    if (*p == '-') ++p;
    if (*p == '*') {
      st.add(running++, pas_x);
      ++p;
    } else {
      while (is_digit(*p)) ++p;
    }
    if (*p == '.') {
      // A '.' needs a '*' or a digit after it, and the error is placed on the '.' itself.
      if (p[1] == '*') {
        st.add(running++, pas_x);
        p += 2;
      } else if (is_digit(p[1])) {
        ++p;
        while (is_digit(*p)) ++p;
      } else {
        marks.error(p);
        return st.fail(invalid_reason, invalid_conversion_specifier(directive, '.'));
      }
    }
    unsigned type;
    // Lower-casing the letter makes "%D" and "%d" the same.
    switch (c_tolower(static_cast<unsigned char>(*p))) {
      case 'x': type = pas_x; break;
      case 'd': type = pas_d; break;
      case 'e':
      case 'f':
      case 'g':
      case 'm':
      case 'n': type = pas_float; break;
      case 's': type = pas_string; break;
      case 'p': type = pas_pointer; break;
      default:
        marks.error(*p == '\0' ? p - 1 : p);
        return st.fail(invalid_reason, invalid_conversion_or_end(p, directive));
    }
    // For "%*:d" the index is itself an argument, known only at run time, so just that index is
    // recorded and the directive's own type is dropped. A '*' width has taken its number earlier,
    // but both are pas_x, so the order does not show.
    if (index_kind == explicit_index) st.add(index, type);
    else if (index_kind == argument_index) st.add(running++, pas_x);
    else st.add(running++, type);
    marks.end(p);
    ++p;
  }
  // pascal_merge lets "%0:d %0:x" share argument 0 as pas_x, while "%0:d %0:s" fails.
  return st.finish(invalid_reason, pascal_merge);
}

}  // namespace

struct formatstring_parser formatstring_elisp = {format_elisp_parse, numbered_spec_free, numbered_spec_directives,
                                                 nullptr, numbered_spec_check};
struct formatstring_parser formatstring_librep = {format_librep_parse, numbered_spec_free, numbered_spec_directives,
                                                  nullptr, numbered_spec_check};
struct formatstring_parser formatstring_pascal = {format_pascal_parse, numbered_spec_free, numbered_spec_directives,
                                                  nullptr, numbered_spec_check};
