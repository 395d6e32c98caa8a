// Format strings that name their arguments: shell variables, Python's "%(name)s" and positional "%s", and
// Perl's "{name}" placeholders.
#include "format.h"

namespace {

// Grows by 2n + 4, so capacities run 0, 4, 12, 28 and a zeroed list with a null pointer is a valid
// start. Elements move through xrealloc, so T must be trivially copyable, and item must not refer
// into the array being grown.
template <typename T> void append(T **items, unsigned *count, unsigned *capacity, const T &item) {
  if (*count == *capacity) {
    *capacity = 2 * *capacity + 4;
    *items = static_cast<T *>(xrealloc(*items, *capacity * sizeof(T)));
  }
  (*items)[(*count)++] = item;
}

// Copies the half-open range [start, end) and adds a terminator. For "${HOME}" the range runs from
// 'H' up to '}', so 4 characters are copied into 5 bytes. The caller owns the result.
char *copy_range(const char *start, const char *end) {
  size_t n = static_cast<size_t>(end - start);
  char *s = static_cast<char *>(xmalloc(n + 1));
  memcpy(s, start, n);
  s[n] = '\0';
  return s;
}

// qsort passes pointers to the array elements, and the elements are themselves char pointers,
// hence the extra dereference.
int compare_names(const void *a, const void *b) {
  return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// ---- Shell and Perl brace: a sorted list of distinct names.

struct name_spec {
  // Counts every reference, repeats included: "$a $a" gives 2 here but a name_count of 1 once
  // parsing has finished.
  unsigned directives;
  unsigned name_count;
  unsigned capacity;
  // Each entry is an owned heap string. During parsing the list is in order of appearance and may
  // hold repeats; name_spec_finish makes it sorted and distinct, which both check functions depend
  // on.
  char **names;
};

void name_spec_free(void *descr) {
  name_spec *s = static_cast<name_spec *>(descr);
  for (unsigned i = 0; i < s->name_count; ++i) free(s->names[i]);
  free(s->names);
  free(s);
}

// Sorting puts equal names side by side, so one pass can compact the array in place: a, b, a
// becomes a, a, b and then a, b. Each dropped copy is freed here because nothing points to it
// afterwards.
void *name_spec_finish(name_spec *s) {
  if (s->name_count > 1) {
    qsort(s->names, s->name_count, sizeof(char *), compare_names);
    unsigned kept = 1;
    for (unsigned i = 1; i < s->name_count; ++i) {
      if (strcmp(s->names[i], s->names[kept - 1]) == 0) free(s->names[i]);
      else s->names[kept++] = s->names[i];
    }
    // Slots from kept onward hold names already freed or moved down, so the count has to shrink
    // before name_spec_free can walk the list.
    s->name_count = kept;
  }
  return s;
}

// Common exit for a failed parse: it releases the partial spec and hands the heap-allocated reason
// to the caller, who must free it. The null return lets a parser return this call's result
// directly.
void *name_spec_fail(name_spec *s, char **invalid_reason, char *reason) {
  name_spec_free(s);
  *invalid_reason = reason;
  return nullptr;
}

int name_spec_directives(void *descr) { return static_cast<int>(static_cast<name_spec *>(descr)->directives); }

bool is_name_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(unsigned char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

const char *kShellFunction = N_(
    "The string refers to a shell variable whose value may be different inside shell functions.");
const char *kShellNonAscii = N_("The string refers to a shell variable with a non-ASCII name.");

// Accepts "$name" and "${name}" and collects the names; any other use of '$' fails the whole
// string, so "$5" and a trailing '$' are both rejected.
void *format_sh_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  name_spec *s = static_cast<name_spec *>(xzalloc(sizeof(name_spec)));
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '$') continue;
    marks.start(p - 1);
    s->directives++;
    // Plain char may be signed, in which case a byte of 0x80 or above would be negative and the
    // non-ASCII tests would never match.
    auto c = [](const char *q) { return static_cast<unsigned char>(*q); };
    const char *name_start, *name_end;
    if (is_name_start(c(p))) {
      name_start = p;
      while (is_name_char(c(p))) ++p;
      name_end = p;
      marks.end(p - 1);
    } else if (*p == '{') {
      const char *open = p++;
      if (*p == '\0') {
        marks.error(open);
        return name_spec_fail(s, invalid_reason, invalid_unterminated_directive());
      }
      if (*p == '}') {
        marks.error(p);
        return name_spec_fail(s, invalid_reason,
                              xstrdup(_("The string refers to a shell variable with an empty name.")));
      }
      if (c(p) >= 0x80) {
        marks.error(p);
        return name_spec_fail(s, invalid_reason, xstrdup(_(kShellNonAscii)));
      }
      if (!is_name_start(c(p))) {
        marks.error(p);
        return name_spec_fail(s, invalid_reason, xstrdup(_(kShellFunction)));
      }
      name_start = p;
      // The first character has already passed is_name_start, so the scan begins at the second;
      // from there digits are allowed too.
      for (++p; *p != '}'; ++p) {
        if (*p == '\0') {
          marks.error(p);
          return name_spec_fail(s, invalid_reason, invalid_unterminated_directive());
        }
        if (c(p) >= 0x80) {
          marks.error(p);
          return name_spec_fail(s, invalid_reason, xstrdup(_(kShellNonAscii)));
        }
        // strchr also matches the terminating null, so this test relies on the end-of-string check
        // above. It comes before the general name test so that "${x:-y}" gets the message about
        // brace syntax.
        if (strchr("+-:=?", *p) != nullptr) {
          marks.error(p);
          return name_spec_fail(s, invalid_reason,
                                xstrdup(_("The string refers to a shell variable with complex shell brace syntax. "
                                          "This syntax is unsupported here due to security reasons.")));
        }
        if (!is_name_char(c(p))) {
          marks.error(p);
          return name_spec_fail(s, invalid_reason, xstrdup(_(kShellFunction)));
        }
      }
      name_end = p;
      marks.end(p);
      ++p;
    } else if (*p == '\0') {
      // p already stands on the terminator, so the error mark goes on the '$' just before it.
      marks.error(p - 1);
      return name_spec_fail(s, invalid_reason, invalid_unterminated_directive());
    } else {
      marks.error(p);
      return name_spec_fail(s, invalid_reason, xstrdup(c(p) >= 0x80 ? _(kShellNonAscii) : _(kShellFunction)));
    }
    append(&s->names, &s->name_count, &s->capacity, copy_range(name_start, name_end));
  }
  return name_spec_finish(s);
}

// The named comparison: true when incompatible, after reporting.
bool check_names(char *const *a, unsigned na, char *const *b, unsigned nb, bool equality,
                 formatstring_error_logger_t error_logger, const char *pretty_msgstr) {
  // Merge walk over two lists that must be sorted by strcmp and free of duplicates. An exhausted
  // list counts as larger than any name: with a = {x} and b = {x, y}, the second step yields cmp =
  // 1 and reports y.
  unsigned i = 0, j = 0;
  while (i < na || j < nb) {
    int cmp = i >= na ? 1 : j >= nb ? -1 : strcmp(a[i], b[j]);
    // The name occurs only in b, the msgstr side. This is an error whether or not equality is set.
    if (cmp > 0) {
      if (error_logger != nullptr)
        error_logger(_("a format specification for argument '%s', as in '%s', doesn't exist in 'msgid'"), b[j],
                     pretty_msgstr);
      return true;
    }
    if (cmp < 0) {
      // A name missing from msgstr matters only under equality; otherwise it is skipped and the
      // walk goes on.
      if (equality) {
        if (error_logger != nullptr)
          error_logger(_("a format specification for argument '%s' doesn't exist in '%s'"), a[i], pretty_msgstr);
        return true;
      }
      ++i;
      continue;
    }
    ++i, ++j;
  }
  return false;
}

bool format_sh_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                     const char *pretty_msgstr) {
  const name_spec *a = static_cast<const name_spec *>(msgid_descr), *b = static_cast<const name_spec *>(msgstr_descr);
  return check_names(a->names, a->name_count, b->names, b->name_count, equality, error_logger, pretty_msgstr);
}

// Never fails: a '{' that does not open a well-formed "{name}" is left as ordinary text. In "{{x}"
// the first brace is passed over and the second starts the placeholder x.
void *format_perl_brace_parse(const char *format, bool, char *fdi, char **) {
  const directive_marks marks{fdi, format};
  name_spec *s = static_cast<name_spec *>(xzalloc(sizeof(name_spec)));
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '{') continue;
    const char *q = p + 1;
    if (!is_name_start(static_cast<unsigned char>(*q))) continue;
    while (is_name_char(static_cast<unsigned char>(*q))) ++q;
    if (*q != '}') continue;
    marks.start(p);
    marks.end(q);
    s->directives++;
    append(&s->names, &s->name_count, &s->capacity, copy_range(p + 1, q));
    // Leaves p on the closing brace, and the loop's own increment then steps past it.
    p = q;
  }
  return name_spec_finish(s);
}

// Looser than check_names: without equality everything passes, and with it only msgid names absent
// from msgstr are reported. Names found only in msgstr are skipped over.
bool format_perl_brace_check(void *msgid_descr, void *msgstr_descr, bool equality,
                             formatstring_error_logger_t error_logger, const char *pretty_msgstr) {
  const name_spec *a = static_cast<const name_spec *>(msgid_descr), *b = static_cast<const name_spec *>(msgstr_descr);
  if (!equality) return false;
  // j is not reset between msgid names; since both lists are sorted, a msgstr name already passed
  // cannot match a later msgid name.
  unsigned j = 0;
  for (unsigned i = 0; i < a->name_count; ++i) {
    while (j < b->name_count && strcmp(b->names[j], a->names[i]) < 0) ++j;
    if (j >= b->name_count || strcmp(b->names[j], a->names[i]) != 0) {
      if (error_logger != nullptr)
        error_logger(_("a format specification for argument '%s' doesn't exist in '%s'"), a->names[i], pretty_msgstr);
      return true;
    }
  }
  return false;
}

// ---- Python.

enum python_type : uint8_t { py_none, py_any, py_character, py_string, py_integer, py_float };

struct named_arg {
  char *name;
  // py_any comes from a "%(name)%" directive and gives way to a concrete type when the same name
  // is used again. py_none marks a conflict and does not survive a successful parse.
  python_type type;
};

// A successful parse fills at most one of the two lists. Named entries end up sorted and distinct,
// while unnamed ones keep their order because position identifies the argument.
struct python_spec {
  unsigned directives;
  unsigned named_count, named_capacity;
  named_arg *named;
  unsigned unnamed_count, unnamed_capacity;
  python_type *unnamed;
};

void python_free(void *descr) {
  python_spec *s = static_cast<python_spec *>(descr);
  for (unsigned i = 0; i < s->named_count; ++i) free(s->named[i].name);
  free(s->named);
  free(s->unnamed);
  free(s);
}

void *python_fail(python_spec *s, char **invalid_reason, char *reason) {
  python_free(s);
  *invalid_reason = reason;
  return nullptr;
}

int compare_named(const void *a, const void *b) {
  return strcmp(static_cast<const named_arg *>(a)->name, static_cast<const named_arg *>(b)->name);
}

const char *kNamedAndUnnamed = N_(
    "The string refers to arguments both through argument names and through unnamed argument specifications.");

// Reads each directive as optional "(name)", flags, width, precision, one length letter and a
// conversion. Arguments go to the named or the unnamed list, and a string that uses both is
// rejected.
void *format_python_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  python_spec *s = static_cast<python_spec *>(xzalloc(sizeof(python_spec)));
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++s->directives;
    char *name = nullptr;
    if (*p == '(') {
      const char *start = ++p;
      int depth = 1;
      // Parentheses nest, so "%(a(b))s" names the argument "a(b)". The increment still runs after
      // depth reaches 0, leaving p one past the closing parenthesis, which is why the name ends at
      // p - 1.
      for (; depth > 0; ++p) {
        if (*p == '\0') {
          marks.error(p);
          return python_fail(s, invalid_reason, invalid_unterminated_directive());
        }
        if (*p == '(') depth++;
        if (*p == ')') depth--;
      }
      name = copy_range(start, p - 1);
    }
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') ++p;
    // Part 0 is the width and part 1 the precision, which needs a leading '.' but may have no
    // digits, as in "%.f".
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        ++p;
      }
      if (*p == '*') {
        // Catches only names from earlier directives. For "%(a)*d" the star is appended here, and
        // the test after the conversion then finds unnamed_count > 0 and fails.
        if (s->named_count > 0) {
          marks.error(p);
          free(name);
          return python_fail(s, invalid_reason, xstrdup(_(kNamedAndUnnamed)));
        }
        append(&s->unnamed, &s->unnamed_count, &s->unnamed_capacity, py_integer);
        ++p;
      } else if (part == 1 || (*p >= '1' && *p <= '9')) {
        while (*p >= '0' && *p <= '9') ++p;
      }
    }
    if (*p == 'h' || *p == 'l' || *p == 'L') ++p;
    python_type type;
    switch (*p) {
      case '%': type = py_any; break;
      case 'c': type = py_character; break;
      case 's':
      case 'r': type = py_string; break;
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': type = py_integer; break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': type = py_float; break;
      default:
        // The name belongs to no list yet, so python_fail would not release it.
        free(name);
        marks.error(p);
        return python_fail(s, invalid_reason,
                           *p == '\0' ? invalid_unterminated_directive() : invalid_conversion_specifier(directive, *p));
    }
    if (name != nullptr) {
      if (s->unnamed_count > 0) {
        free(name);
        marks.error(p);
        return python_fail(s, invalid_reason, xstrdup(_(kNamedAndUnnamed)));
      }
      // Ownership of name passes to the list, and python_free releases it from here on.
      append(&s->named, &s->named_count, &s->named_capacity, named_arg{name, type});
    } else if (type != py_any) {
      // A plain "%%" consumes no argument and does not reach this test, so "%(a)s 100%%" is
      // accepted.
      if (s->named_count > 0) {
        marks.error(p);
        return python_fail(s, invalid_reason, xstrdup(_(kNamedAndUnnamed)));
      }
      append(&s->unnamed, &s->unnamed_count, &s->unnamed_capacity, type);
    }
    marks.end(p);
    ++p;
  }
  // Merges repeated names as name_spec_finish does, but also reconciles their types: "%(n)s %(n)r"
  // is fine because both are strings, while "%(n)s %(n)d" is a conflict.
  if (s->named_count > 1) {
    qsort(s->named, s->named_count, sizeof(named_arg), compare_named);
    unsigned kept = 1;
    const char *incompatible = nullptr;
    for (unsigned i = 1; i < s->named_count; ++i) {
      named_arg &last = s->named[kept - 1];
      if (strcmp(s->named[i].name, last.name) != 0) {
        s->named[kept++] = s->named[i];
        continue;
      }
      python_type t = s->named[i].type;
      if (last.type == py_any) last.type = t;
      else if (t != py_any && t != last.type) {
        // Keeps the first conflicting name for the message. The pointer stays valid because the
        // retained entry is not freed during the loop.
        if (incompatible == nullptr) incompatible = last.name;
        last.type = py_none;
      }
      free(s->named[i].name);
    }
    // Must be set before python_fail can run; otherwise python_free would release the duplicates'
    // names a second time.
    s->named_count = kept;
    if (incompatible != nullptr) {
      // The message has to be built first, since python_fail frees the name it quotes.
      char *reason = xasprintf(_("The string refers to the argument named '%s' in incompatible ways."), incompatible);
      return python_fail(s, invalid_reason, reason);
    }
  }
  return s;
}

int python_directives(void *descr) { return static_cast<int>(static_cast<python_spec *>(descr)->directives); }

bool format_python_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                         const char *pretty_msgstr) {
  const python_spec *a = static_cast<const python_spec *>(msgid_descr);
  const python_spec *b = static_cast<const python_spec *>(msgstr_descr);
  // A string without arguments has both counts at zero, so it gets past this test and the next one
  // whatever the other side uses.
  if (a->named_count > 0 && b->unnamed_count > 0) {
    if (error_logger != nullptr)
      error_logger(_("format specifications in 'msgid' expect a mapping, those in '%s' expect a tuple"), pretty_msgstr);
    return true;
  }
  if (a->unnamed_count > 0 && b->named_count > 0) {
    if (error_logger != nullptr)
      error_logger(_("format specifications in 'msgid' expect a tuple, those in '%s' expect a mapping"), pretty_msgstr);
    return true;
  }
  if (a->named_count > 0 || b->named_count > 0) {
    // check_names wants plain string arrays, so the names are borrowed into temporary ones; only
    // the arrays are freed below. The extra element keeps the requested size above zero when one
    // side has no names.
    char **an = static_cast<char **>(xnmalloc(a->named_count + 1, sizeof(char *)));
    char **bn = static_cast<char **>(xnmalloc(b->named_count + 1, sizeof(char *)));
    for (unsigned i = 0; i < a->named_count; ++i) an[i] = a->named[i].name;
    for (unsigned i = 0; i < b->named_count; ++i) bn[i] = b->named[i].name;
    bool err = check_names(an, a->named_count, bn, b->named_count, equality, error_logger, pretty_msgstr);
    free(an);
    free(bn);
    if (err) return true;
    // By now every msgstr name is known to exist in msgid, so only types can differ. They must
    // match exactly: py_any against py_string is reported.
    for (unsigned j = 0; j < b->named_count; ++j)
      for (unsigned i = 0; i < a->named_count; ++i)
        if (strcmp(a->named[i].name, b->named[j].name) == 0 && a->named[i].type != b->named[j].type) {
          if (error_logger != nullptr)
            error_logger(_("format specifications in 'msgid' and '%s' for argument '%s' are not the same"),
                         pretty_msgstr, b->named[j].name);
          return true;
        }
  }
  if (a->unnamed_count > 0 || b->unnamed_count > 0)
    return check_positional(a->unnamed, a->unnamed_count, b->unnamed, b->unnamed_count, equality, error_logger,
                            pretty_msgstr);
  return false;
}

}  // namespace

// Shell and Perl brace share name_spec, hence the same free and count functions. A descriptor must
// only go to functions that expect its struct, because each casts the void pointer unchecked.
struct formatstring_parser formatstring_sh = {format_sh_parse, name_spec_free, name_spec_directives, nullptr,
                                              format_sh_check};
struct formatstring_parser formatstring_python = {format_python_parse, python_free, python_directives, nullptr,
                                                  format_python_check};
struct formatstring_parser formatstring_perl_brace = {format_perl_brace_parse, name_spec_free, name_spec_directives,
                                                      nullptr, format_perl_brace_check};

// Counts '*' widths and precisions too: "%*d %s" gives 3. The result is 0 for an invalid string as
// well as for one that has only named arguments or none, so callers cannot tell these apart.
unsigned int get_python_format_unnamed_arg_count(const char *string) {
  char *invalid_reason = nullptr;
  python_spec *s = static_cast<python_spec *>(format_python_parse(string, false, nullptr, &invalid_reason));
  if (s == nullptr) {
    free(invalid_reason);
    return 0;
  }
  unsigned count = s->unnamed_count;
  python_free(s);
  return count;
}
