// Printf-style format strings of awk, Tcl, Perl and PHP: directives recorded as (argument number, type), numbered
// or counted in order, and compared by number.
#include "format.h"

namespace {

// Each parser walks one string from '%' to '%', marks where a directive starts, ends or goes
// wrong, and records the type of every argument it consumes in a numbered_parse. A bad directive
// ends the parse at once through st.fail, otherwise the collected descriptor is returned. awk and
// Tcl share one letter-to-type mapping, PHP maps letters to the same codes by its own switch, and
// Perl encodes types separately because it also tracks sizes. The tables at the end give all four
// the same free, count and check functions.
enum printf_type : unsigned { t_char = 1, t_string, t_integer, t_unsigned, t_short, t_short_unsigned, t_float };

// Returns 0 for a letter with no mapping, which works as a failure value because printf_type
// starts at 1. The terminating NUL and '%' also yield 0, so callers must handle a literal percent
// before relying on the result.
unsigned common_type(char c) {
  switch (c) {
    case 'c': return t_char;
    case 's': return t_string;
    case 'd':
    case 'i': return t_integer;
    case 'o':
    case 'u':
    case 'x':
    case 'X': return t_unsigned;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': return t_float;
    default: return 0;
  }
}

void *format_awk_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_parse st;
  st.star_type = t_integer;
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++st.s->directives;
    unsigned number;
    if (char *reason = read_argument_number(&p, directive, marks, &number)) return st.fail(invalid_reason, reason);
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') ++p;
    if (char *reason = read_width_precision(&p, directive, marks, st)) return st.fail(invalid_reason, reason);
    // The percent sign is tested only after number, flags, width and precision, so "%5%" is
    // accepted here: it counts as a directive but records no value argument.
    if (*p != '%') {
      unsigned type = common_type(*p);
      if (type == 0) {
        marks.error(p);
        return st.fail(invalid_reason, invalid_conversion_or_end(p, directive));
      }
      if (char *reason = st.record_at(number, type, p, marks)) return st.fail(invalid_reason, reason);
    }
    marks.end(p);
    ++p;
  }
  // Only a string with st.numbered set goes through finish; otherwise the descriptor is handed
  // back as it was built.
  if (!st.numbered) return st.s;
  return st.finish(invalid_reason);
}

void *format_tcl_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_parse st;
  // Number that the next directive without an explicit one will take. It moves past star arguments
  // too: in "%*d %s" the star takes 1, 'd' takes 2, and 's' takes 3.
  unsigned next_number = 1;
  bool numbered = false, unnumbered = false;
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    const char *percent = p - 1;
    marks.start(percent);
    unsigned directive = ++st.s->directives;
    // Tested straight after the first '%', before any flags. A percent sign reached later, as in
    // "%5%", gets type 0 from common_type and is rejected.
    if (*p == '%') {
      marks.end(p++);
      continue;
    }
    unsigned current = next_number;
    unsigned number;
    if (char *reason = read_argument_number(&p, directive, marks, &number)) return st.fail(invalid_reason, reason);
    if (number != 0) {
      // Both flags persist across directives, so the first directive that takes an argument fixes
      // the style and a later one in the other style fails. "%%" has already been skipped and fits
      // either style.
      if (unnumbered) {
        marks.error(p - 1);
        return st.fail(invalid_reason, invalid_mixes_numbered_unnumbered());
      }
      numbered = true;
      current = number;
    } else {
      if (numbered) {
        marks.error(percent);
        return st.fail(invalid_reason, invalid_mixes_numbered_unnumbered());
      }
      unnumbered = true;
    }
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') ++p;
    // Pass 0 reads the width and pass 1 the precision, which needs a '.' first. A width cannot
    // start with 0, since zeros were consumed as flags, while a precision may have no digits at
    // all, as in "%.f".
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        ++p;
      }
      if (*p == '*') {
        // A star uses up the current number, so the value comes after it even with an explicit
        // number: "%2$*d" records an integer at 2 for the width and the value at 3.
        st.add(current++, t_integer);
        ++p;
      } else if (part == 1 || (*p >= '1' && *p <= '9')) {
        while (is_digit(*p)) ++p;
      }
    }
    bool is_short = false;
    if (*p == 'h') {
      is_short = true;
      ++p;
    } else if (*p == 'l') {
      ++p;
    }
    unsigned type = common_type(*p);
    if (type == 0) {
      marks.error(p);
      return st.fail(invalid_reason, invalid_conversion_or_end(p, directive));
    }
    // 'h' changes only the integer types, so "%hd" becomes t_short and "%hx" t_short_unsigned,
    // while "%hs" stays a string. 'l' was skipped without a trace, which makes "%ld" equal to
    // "%d".
    if (is_short && type == t_integer) type = t_short;
    if (is_short && type == t_unsigned) type = t_short_unsigned;
    st.add(current, type);
    next_number = current + 1;
    marks.end(p);
    ++p;
  }
  return st.finish(invalid_reason);
}

void *format_php_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_parse st;
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++st.s->directives;
    if (*p == '%') {
      marks.end(p++);
      continue;
    }
    unsigned number;
    if (char *reason = read_argument_number(&p, directive, marks, &number)) return st.fail(invalid_reason, reason);
    while (true) {
      if (*p == ' ' || *p == '-' || *p == '0') {
        ++p;
      } else if (*p == '\'') {
        // A quote introduces a custom padding character, and both are skipped together: in
        // "%'*10s" the star is padding, then 10 is the width. Without this test, a quote at the
        // end of the string would move p beyond the terminator.
        if (p[1] == '\0') {
          marks.error(p);
          return st.fail(invalid_reason, invalid_unterminated_directive());
        }
        p += 2;
      } else {
        break;
      }
    }
    if (*p >= '1' && *p <= '9')
      while (is_digit(*p)) ++p;
    if (*p == '.') {
      // Unlike the awk and Tcl parsers, this one demands a digit after the dot, so "%.f" fails and
      // the error mark falls on the dot.
      if (!is_digit(p[1])) {
        marks.error(p);
        return st.fail(invalid_reason, invalid_conversion_specifier(directive, '.'));
      }
      ++p;
      while (is_digit(*p)) ++p;
    }
    if (*p == 'l') ++p;
    unsigned type;
    switch (*p) {
      // Signed, unsigned and other-base conversions share one type, so "%d" and "%x" count as the
      // same kind of argument.
      case 'b':
      case 'd':
      case 'o':
      case 'u':
      case 'x':
      case 'X': type = t_integer; break;
      case 'e':
      case 'f': type = t_float; break;
      case 'c': type = t_char; break;
      case 's': type = t_string; break;
      default: marks.error(p); return st.fail(invalid_reason, invalid_conversion_or_end(p, directive));
    }
    st.record(number, type);
    marks.end(p);
    ++p;
  }
  return st.finish(invalid_reason);
}

// Perl's types: a basic type times 16 plus a size class.
enum perl_basic : unsigned { p_integer = 1, p_unsigned, p_double, p_char, p_string, p_scalar, p_pointer, p_count };
enum perl_size : unsigned { ps_none, ps_h, ps_l, ps_ll, ps_V, ps_I };
// Sizes run from 0 to 5 and so fit below the factor 16 without collisions: "%lu" gives 2 * 16 + 2
// = 34. Basic types start at 1, which leaves 0 free to mean that no argument is used.
unsigned perl_type(perl_basic basic, perl_size size = ps_none) { return basic * 16 + size; }

// Digits starting with 1 to 9 and a '$'.
bool read_perl_index(const char *p, unsigned *number, const char **dollar) {
  return *p >= '1' && *p <= '9' && read_number_before(p, '$', number, dollar);
}

void *format_perl_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_parse st;
  // Counts only arguments taken without an index; explicit indexes do not advance it. In "%2$s %s"
  // the second directive therefore refers to argument 1.
  unsigned unnumbered = 0;
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned index = 0;
    const char *dollar;
    if (read_perl_index(p, &index, &dollar)) p = dollar + 1;
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') ++p;
    bool vector = false;
    if (*p == 'v') {
      vector = true;
      ++p;
    } else if (p[0] == '*' && p[1] == 'v') {
      // "%*vd" takes its join string from the argument list, and that argument precedes the vector
      // itself: the join string is 1 and the vector 2.
      st.add(++unnumbered, perl_type(p_scalar));
      vector = true;
      p += 2;
    } else if (unsigned join; p[0] == '*' && read_perl_index(p + 1, &join, &dollar) && dollar[1] == 'v') {
      // Here the join string has its own index, as in "%*4$vd". If no 'v' follows the '$', p has
      // not moved, and the width loop below reads the same star again as a width.
      st.add(join, perl_type(p_scalar));
      vector = true;
      p = dollar + 2;
    }
    // The vector's argument is recorded before any star width, so in "%v*d" the vector is 1 and
    // the width 2. An ordinary value is recorded after its width, at the end of the directive.
    if (vector) st.add(index != 0 ? index : ++unnumbered, perl_type(p_scalar));
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        ++p;
      }
      if (*p == '*') {
        unsigned number;
        if (read_perl_index(p + 1, &number, &dollar)) {
          st.add(number, perl_type(p_integer));
          p = dollar + 1;
        } else {
          st.add(++unnumbered, perl_type(p_integer));
          ++p;
        }
      } else if (part == 1 || (*p >= '1' && *p <= '9')) {
        while (is_digit(*p)) ++p;
      }
    }
    // Nothing above can fail in this parser, so the directive number is not needed until here.
    unsigned directive = ++st.s->directives;
    perl_size size = ps_none;
    if (*p == 'h') {
      size = ps_h, ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      size = ps_ll, p += 2;
    } else if (*p == 'l') {
      size = ps_l, ++p;
    } else if (*p == 'L' || *p == 'q') {
      size = ps_ll, ++p;
    } else if (*p == 'V') {
      size = ps_V, ++p;
    } else if (*p == 'I') {
      ++p;
      // "I64" equals the "ll" size and "I32" equals no size, so "%I64d" and "%lld" both give 16 +
      // 3 = 19. A 6 or 3 without its matching second digit is an error; any other character leaves
      // plain 'I' as a size of its own.
      if (p[0] == '6' || p[0] == '3') {
        char second = p[0] == '6' ? '4' : '2';
        if (p[1] != second) {
          marks.error(p);
          return st.fail(invalid_reason, invalid_conversion_specifier(directive, p[0]));
        }
        size = p[0] == '6' ? ps_ll : ps_none;
        p += 2;
      } else {
        size = ps_I;
      }
    }
    unsigned type = 0;
    switch (*p) {
      case '%': break;
      case 'd':
      case 'i': type = perl_type(p_integer, size); break;
      // The capital letters fix the size themselves and override any size read before: "%D" gives
      // the same type as "%Vd".
      case 'D': type = perl_type(p_integer, ps_V); break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'b': type = perl_type(p_unsigned, size); break;
      case 'U':
      case 'O': type = perl_type(p_unsigned, ps_V); break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        if (size == ps_h || size == ps_l) {
          marks.error(p);
          return st.fail(invalid_reason,
                         xasprintf(_("In the directive number %u, the size specifier is incompatible with the "
                                     "conversion specifier '%c'."),
                                   directive, *p));
        }
        type = perl_type(p_double, size);
        break;
      case 'n': type = perl_type(p_count, size); break;
      case 'c': type = perl_type(p_char); break;
      case 's': type = perl_type(p_string); break;
      case 'p': type = perl_type(p_pointer); break;
      case '_': type = perl_type(p_scalar); break;
      default: marks.error(p); return st.fail(invalid_reason, invalid_conversion_or_end(p, directive));
    }
    // A vector has already recorded its argument, and "%%" left type at 0, so neither adds one
    // here.
    if (type != 0 && !vector) st.add(index != 0 ? index : ++unnumbered, type);
    marks.end(p);
    ++p;
  }
  return st.finish(invalid_reason);
}

}  // namespace

// The four tables differ only in the parse function. Each parser must therefore return a
// descriptor that the numbered_spec functions can read and free.
struct formatstring_parser formatstring_awk = {format_awk_parse, numbered_spec_free, numbered_spec_directives, nullptr,
                                               numbered_spec_check};
struct formatstring_parser formatstring_tcl = {format_tcl_parse, numbered_spec_free, numbered_spec_directives, nullptr,
                                               numbered_spec_check};
struct formatstring_parser formatstring_perl = {format_perl_parse, numbered_spec_free, numbered_spec_directives,
                                                nullptr, numbered_spec_check};
struct formatstring_parser formatstring_php = {format_php_parse, numbered_spec_free, numbered_spec_directives, nullptr,
                                               numbered_spec_check};
