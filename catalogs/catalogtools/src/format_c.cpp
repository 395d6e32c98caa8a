// C and Objective C format strings, with the system-dependent directives of <inttypes.h> ("%<PRId64>").
#include "format.h"

namespace {

// Parses C and Objective C format strings into a flat array of argument types, where the index is
// the argument's position, plus the spans whose expansion depends on the system. Each directive
// passes through number, flags, width and precision, and then either a macro or a size with a
// conversion letter; these steps share one parse_state and advance one pointer, so their order is
// the grammar. Numbered arguments gather in a side list that is sorted and moved into the flat
// array once the scan ends. Comparison needs just that array, while the spans serve
// get_sysdep_c_format_directives.
enum basic_type : uint8_t {
  type_none,
  type_int,
  type_unsigned,
  type_float,
  type_char,
  type_string,
  type_object,
  type_pointer,
  type_count_pointer
};

// Size classes; MAX is j.
enum size_class : uint8_t {
  size_none,
  size_hh,
  size_h,
  size_l,
  size_ll,
  size_j,
  size_z,
  size_t_,
  // The exact, least and fast groups must keep the same order of widths and stay contiguous,
  // because read_macro_size adds a group offset: size_16 is 9, the least offset is 4, and 13 is
  // size_least16.
  size_8,
  size_16,
  size_32,
  size_64,
  size_least8,
  size_least16,
  size_least32,
  size_least64,
  size_fast8,
  size_fast16,
  size_fast32,
  size_fast64,
  size_ptr
};

// An argument's type: the basic type and the qualifier that counts for it (size class, wide, long double).
struct arg_type {
  basic_type basic;
  uint8_t qualifier;
  // Both parts must match, so "%d" and "%ld" differ, while "%lc" and "%C" are equal as wide
  // characters.
  bool operator==(const arg_type &o) const { return basic == o.basic && qualifier == o.qualifier; }
};

struct numbered_arg {
  unsigned number;
  arg_type type;
};

// args and the sysdep_segments array are owned, but the pointers in that array point into the
// parsed string, which must still exist when they are used. They come in pairs, the start and the
// position just past the end, so the array holds twice sysdep_segments_count entries.
struct spec {
  unsigned directives;
  unsigned arg_count;
  arg_type *args;
  bool unlikely_intentional;
  unsigned sysdep_segments_count;
  const char **sysdep_segments;
};

// item is read after the array may have moved, so it must not refer to an element of *items.
template <typename T> void append(T **items, unsigned *count, unsigned *capacity, const T &item) {
  if (*count == *capacity) {
    *capacity = 2 * *capacity + 4;
    *items = static_cast<T *>(xrealloc(*items, *capacity * sizeof(T)));
  }
  (*items)[(*count)++] = item;
}

// Nothing here is freed by a destructor. A parse must end either in fail, which frees all three
// arrays, or by handing result over after settle_numbered has dealt with the numbered list.
struct parse_state {
  spec result{};
  unsigned args_capacity = 0;
  unsigned segments_capacity = 0;  // in pointers
  numbered_arg *numbered = nullptr;
  unsigned numbered_count = 0, numbered_capacity = 0;
  unsigned segment_pointers = 0;

  void add_segment(const char *start, const char *end) {
    append(&result.sysdep_segments, &segment_pointers, &segments_capacity, start);
    append(&result.sysdep_segments, &segment_pointers, &segments_capacity, end);
    // Two pointers are stored for each segment, hence the halving.
    result.sysdep_segments_count = segment_pointers / 2;
  }
  void add_numbered(unsigned number, arg_type type) {
    append(&numbered, &numbered_count, &numbered_capacity, numbered_arg{number, type});
  }
  void add_unnumbered(arg_type type) { append(&result.args, &result.arg_count, &args_capacity, type); }
  // Asks before adding: a numbered argument conflicts with unnumbered ones already stored, and
  // number 0, meaning none was given, conflicts with numbered ones.
  bool mixes(unsigned number) const { return number != 0 ? result.arg_count > 0 : numbered_count > 0; }
  void add_star(unsigned number) {
    if (number != 0) add_numbered(number, {type_int, size_none});
    else add_unnumbered({type_int, size_none});
  }
  void *fail(char **invalid_reason, char *reason) {
    free(result.args);
    free(result.sysdep_segments);
    free(numbered);
    *invalid_reason = reason;
    return nullptr;
  }
};

int compare_numbered(const void *a, const void *b) {
  unsigned x = static_cast<const numbered_arg *>(a)->number, y = static_cast<const numbered_arg *>(b)->number;
  return x < y ? -1 : x > y ? 1 : 0;
}

const char *kBadMacro = N_(
    "In the directive number %u, the token after '<' is not the name of a format specifier "
    "macro. The valid macro names are listed in ISO C 99 section 7.8.1.");
const char *kNoClosingAngle = N_("In the directive number %u, the token after '<' is not followed by '>'.");

// The size part of a macro name at p; advances p, or returns false with p at the offending character.
bool read_macro_size(const char **pp, size_class *size) {
  const char *p = *pp;
  struct name {
    const char *text;
    size_class size;
  };
  static const name numbers[] = {{"8", size_8}, {"16", size_16}, {"32", size_32}, {"64", size_64}};
  auto match_number = [&](int offset) -> bool {
    // No entry is a prefix of another, so the table order does not matter. For "160" the 16
    // matches and the caller then finds '0' where it wants '>'.
    for (const name &n : numbers)
      if (strncmp(p, n.text, strlen(n.text)) == 0) {
        *size = static_cast<size_class>(n.size + offset);
        p += strlen(n.text);
        return true;
      }
    return false;
  };
  bool ok;
  if (strncmp(p, "LEAST", 5) == 0) {
    p += 5;
    ok = match_number(size_least8 - size_8);
  } else if (strncmp(p, "FAST", 4) == 0) {
    p += 4;
    ok = match_number(size_fast8 - size_8);
  } else if (strncmp(p, "MAX", 3) == 0) {
    p += 3, *size = size_j, ok = true;
  } else if (strncmp(p, "PTR", 3) == 0) {
    p += 3, *size = size_ptr, ok = true;
  } else {
    ok = match_number(0);
  }
  *pp = p;
  return ok;
}

// The flags of a directive at *pp, passed over; "I" (locale digits) only in translations.
void read_flags(const char **pp, bool translated, parse_state &st) {
  const char *p = *pp;
  while (true) {
    if (*p == ' ' || *p == '#' || *p == '\'' || *p == '+' || *p == '-' || *p == '0') {
      p++;
    } else if (*p == 'I' && translated) {
      // The flag becomes a segment of its own, one character long, next to those of the macros.
      st.add_segment(p, p + 1);
      p++;
    } else {
      break;
    }
  }
  *pp = p;
}

// A "<PRI...>" macro at *pp: its type, recorded as a system-dependent segment, with *pp left on the '>'.
char *read_macro_directive(const char **pp, unsigned directive, const directive_marks &marks, parse_state &st,
                           arg_type *type) {
  const char *p = *pp;
  const char *open = p++;
  const char *expected = "PRI";
  // The terminating null also differs from the expected letter, so a string cut short stops here
  // and is not read past its end.
  for (; *expected != '\0'; ++expected, ++p)
    if (*p != *expected) {
      marks.error(p);
      return xasprintf(_(kBadMacro), directive);
    }
  basic_type basic;
  if (*p == 'd' || *p == 'i') {
    basic = type_int;
  } else if (*p == 'o' || *p == 'u' || *p == 'x' || *p == 'X') {
    basic = type_unsigned;
  } else {
    marks.error(p);
    return xasprintf(_(kBadMacro), directive);
  }
  p++;
  size_class size;
  if (!read_macro_size(&p, &size)) {
    marks.error(p);
    return xasprintf(_(kBadMacro), directive);
  }
  if (*p != '>') {
    marks.error(p);
    return xasprintf(_(kNoClosingAngle), directive);
  }
  // The segment runs from '<' to just past '>', leaving out the percent sign and any flags or
  // width. *pp stays on '>' so that the caller can treat it as the directive's last character,
  // like a conversion letter.
  st.add_segment(open, p + 1);
  *type = {basic, size};
  *pp = p;
  return nullptr;
}

// The size letters at *pp, passed over.
size_class read_size(const char **pp) {
  const char *p = *pp;
  size_class size = size_none;
  while (true) {
    if (*p == 'h') {
      // A second h turns size_h into size_hh, and further ones change nothing; l works the same
      // way. After a different size letter the latest one decides, so "lh" gives size_h.
      size = (size == size_h || size == size_hh) ? size_hh : size_h;
    } else if (*p == 'l') {
      size = (size == size_l || size == size_ll) ? size_ll : size_l;
    } else if (*p == 'L' || *p == 'q') {
      // These letters share the class of "ll", which is why the float conversions test for size_ll
      // to recognise long double.
      size = size_ll;
    } else if (*p == 'j') {
      size = size_j;
    } else if (*p == 'z' || *p == 'Z') {
      size = size_z;
    } else if (*p == 't') {
      size = size_t_;
    } else {
      break;
    }
    p++;
  }
  *pp = p;
  return size;
}

// The conversion letter at p, after a size: its argument's type, none for "%%" and "%m".
char *read_conversion(const char *p, const char *dir_start, size_class size, bool objc_extensions, unsigned directive,
                      const directive_marks &marks, parse_state &st, arg_type *type) {
  bool wide = size == size_l || size == size_ll;
  switch (*p) {
    case '%':
      // Anything between the two percent signs makes a literal percent unlikely to be meant.
      if (p != dir_start + 1) st.result.unlikely_intentional = true;
      break;
    case 'm': break;
    case 'd':
    case 'i': *type = {type_int, size}; break;
    case 'o':
    case 'u':
    case 'x':
    case 'X': *type = {type_unsigned, size}; break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': *type = {type_float, static_cast<uint8_t>(size == size_ll)}; break;
    case 'c': *type = {type_char, static_cast<uint8_t>(wide)}; break;
    case 'C': *type = {type_char, 1}; break;
    case 's': *type = {type_string, static_cast<uint8_t>(wide)}; break;
    case 'S': *type = {type_string, 1}; break;
    case 'p': *type = {type_pointer, 0}; break;
    // The size matters here because the call stores through the pointer: an int and a long target
    // are not interchangeable.
    case 'n': *type = {type_count_pointer, size}; break;
    case '@':
      // In plain C '@' falls through to the error for an unknown conversion.
      if (objc_extensions) {
        *type = {type_object, 0};
        break;
      }
      [[fallthrough]];
    default:
      marks.error(p);
      // The end of the string gets its own message, since there is no character to quote.
      if (*p == '\0') return invalid_unterminated_directive();
      return invalid_conversion_specifier(directive, *p);
  }
  return nullptr;
}

// Sorts the numbered arguments into the unnumbered list, which they must fill without gaps or clashes.
char *settle_numbered(parse_state &st) {
  if (st.numbered_count > 1) qsort(st.numbered, st.numbered_count, sizeof(numbered_arg), compare_numbered);
  unsigned kept = 0;
  char *reason = nullptr;
  for (unsigned i = 0; i < st.numbered_count; ++i) {
    if (kept > 0 && st.numbered[kept - 1].number == st.numbered[i].number) {
      // Repeated uses must agree exactly, with no type that absorbs others. The slot is set to
      // type_none on a clash, but the reason returned below discards the whole parse.
      if (!(st.numbered[kept - 1].type == st.numbered[i].type)) {
        if (reason == nullptr) reason = invalid_incompatible_arg_types(st.numbered[i].number);
        st.numbered[kept - 1].type = {type_none, 0};
      }
    } else {
      st.numbered[kept++] = st.numbered[i];
    }
  }
  if (reason != nullptr) return reason;
  // The numbers are now unique and ascending, so the first one that differs from its position
  // reveals a gap: "%1$s %3$d" fails at i = 1 with argument 3 used and 2 ignored. A variadic C
  // function has to know the type of each earlier argument to reach a later one.
  for (unsigned i = 0; i < kept; ++i)
    if (st.numbered[i].number != i + 1) return invalid_ignored_argument(st.numbered[i].number, i + 1);
  // From here a numbered string looks like an unnumbered one, so "%2$s %1$d" compares equal to "%d
  // %s".
  for (unsigned i = 0; i < kept; ++i) st.add_unnumbered(st.numbered[i].type);
  // st.numbered is not cleared, so fail must not be called on this state after a successful
  // return.
  free(st.numbered);
  return nullptr;
}

void *format_parse(const char *format, bool translated, bool objc_extensions, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  parse_state st;
  const char *p = format;
  while (*p != '\0') {
    if (*p++ != '%') continue;
    const char *dir_start = p - 1;
    marks.start(dir_start);
    unsigned directive = ++st.result.directives;
    unsigned number;
    // Each helper moves p past what it accepted and returns null on success; a returned message
    // goes to fail, which frees what has been gathered so far.
    if (char *reason = read_argument_number(&p, directive, marks, &number)) return st.fail(invalid_reason, reason);
    read_flags(&p, translated, st);
    if (char *reason = read_width_precision(&p, directive, marks, st)) return st.fail(invalid_reason, reason);

    arg_type type{type_none, 0};
    char *reason;
    if (*p == '<') {
      reason = read_macro_directive(&p, directive, marks, st, &type);
    } else {
      size_class size = read_size(&p);
      reason = read_conversion(p, dir_start, size, objc_extensions, directive, marks, st, &type);
    }
    if (reason != nullptr) return st.fail(invalid_reason, reason);
    // "%%" and "%m" leave type_none and skip the numbering check.
    if (type.basic != type_none) {
      if (st.mixes(number)) {
        marks.error(p);
        return st.fail(invalid_reason, invalid_mixes_numbered_unnumbered());
      }
      if (number != 0) st.add_numbered(number, type);
      else st.add_unnumbered(type);
    }
    // p is on the last character of the directive, a conversion letter or the '>' of a macro, so
    // one step leaves it.
    marks.end(p);
    p++;
  }
  if (st.numbered_count > 0)
    if (char *reason = settle_numbered(st)) return st.fail(invalid_reason, reason);
  // The shallow copy passes the two result arrays to the heap spec, which format_free later
  // releases.
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  *result = st.result;
  return result;
}

void *format_c_parse(const char *format, bool translated, char *fdi, char **invalid_reason) {
  return format_parse(format, translated, false, fdi, invalid_reason);
}

void *format_objc_parse(const char *format, bool translated, char *fdi, char **invalid_reason) {
  return format_parse(format, translated, true, fdi, invalid_reason);
}

void format_free(void *descr) {
  spec *s = static_cast<spec *>(descr);
  free(s->args);
  free(s->sysdep_segments);
  free(s);
}

int format_get_number_of_directives(void *descr) { return static_cast<int>(static_cast<spec *>(descr)->directives); }

bool format_is_unlikely_intentional(void *descr) { return static_cast<spec *>(descr)->unlikely_intentional; }

bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  const spec *a = static_cast<const spec *>(msgid_descr);
  const spec *b = static_cast<const spec *>(msgstr_descr);
  return check_positional(a->args, a->arg_count, b->args, b->arg_count, equality, error_logger, pretty_msgstr);
}

}  // namespace

struct formatstring_parser formatstring_c = {format_c_parse, format_free, format_get_number_of_directives,
                                             format_is_unlikely_intentional, format_check};
struct formatstring_parser formatstring_objc = {format_objc_parse, format_free, format_get_number_of_directives,
                                                format_is_unlikely_intentional, format_check};

// Returns the segments as offsets into string, in an array the caller must free. For "%<PRId64>"
// it holds 1 and 9. A string that is invalid or has no such segments gives a null array and length
// 0. Objective C extensions are accepted, so strings of both languages can be passed.
void get_sysdep_c_format_directives(const char *string, bool translated, size_t **intervalsp, size_t *lengthp) {
  char *invalid_reason = nullptr;
  spec *descr = static_cast<spec *>(format_parse(string, translated, true, nullptr, &invalid_reason));
  *intervalsp = nullptr;
  *lengthp = 0;
  if (descr == nullptr) {
    // The message is not reported, but it was allocated and has to be freed here.
    free(invalid_reason);
    return;
  }
  if (descr->sysdep_segments_count > 0) {
    size_t n = descr->sysdep_segments_count;
    size_t *intervals = static_cast<size_t *>(xnmalloc(2 * n, sizeof(size_t)));
    for (size_t i = 0; i < 2 * n; ++i) intervals[i] = static_cast<size_t>(descr->sysdep_segments[i] - string);
    *intervalsp = intervals;
    *lengthp = n;
  }
  // The offsets must be computed before this call, which frees the segment array.
  format_free(descr);
}
