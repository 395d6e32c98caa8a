// Python format strings: "%(name)s" against a mapping, or unnamed "%s" directives against a tuple.
#include "format_args.h"

namespace {

// Parsing collects arguments either as named entries or as an ordered list of types, and refuses a
// string that uses both. Named entries are then sorted and merged, so that a finished descriptor
// holds each name once, in strcmp order. The comparison first rejects a mapping set against a
// tuple, then compares names and their types, or the types by position. The last function reuses
// the parser just to count the tuple arguments of a string.
enum arg_type : int { type_none, type_any, type_character, type_string, type_integer, type_float };

struct named_arg {
  char *name;
  int type;
};

struct spec {
  unsigned directives;
  unsigned named_count;
  named_arg *named;
  unsigned unnamed_count;
  int *unnamed;
};

struct parse_state {
  spec s{};
  unsigned named_capacity = 0, unnamed_capacity = 0;
  // The name lies inside the format string without a terminator, so it is copied by length. The
  // spec owns the copy until release or the merging of duplicates frees it. Capacity grows from 0
  // to 4, 12, 28 and so on.
  void add_named(const char *name, size_t length, int type) {
    if (s.named_count == named_capacity) {
      named_capacity = 2 * named_capacity + 4;
      s.named = static_cast<named_arg *>(xrealloc(s.named, named_capacity * sizeof(named_arg)));
    }
    char *copy = static_cast<char *>(xmalloc(length + 1));
    memcpy(copy, name, length);
    copy[length] = '\0';
    s.named[s.named_count++] = named_arg{copy, type};
  }
  void add_unnamed(int type) {
    if (s.unnamed_count == unnamed_capacity) {
      unnamed_capacity = 2 * unnamed_capacity + 4;
      s.unnamed = static_cast<int *>(xrealloc(s.unnamed, unnamed_capacity * sizeof(int)));
    }
    s.unnamed[s.unnamed_count++] = type;
  }
};

// Frees what the spec points to but not the spec itself, because during parsing it is a local
// object. format_free adds the free for the heap copy.
void release(spec *s) {
  for (unsigned i = 0; i < s->named_count; ++i) free(s->named[i].name);
  free(s->named);
  free(s->unnamed);
}

char *invalid_mixes_named_unnamed() {
  return xstrdup(
      _("The string refers to arguments both through argument names and through unnamed argument specifications."));
}

// Sorting every descriptor by this one order brings duplicates together and lets format_check walk
// two lists side by side.
int compare_named(const void *a, const void *b) {
  return strcmp(static_cast<const named_arg *>(a)->name, static_cast<const named_arg *>(b)->name);
}

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  parse_state st;
  // Every failure after parsing starts goes through here, so the arrays collected so far are
  // released before null is returned. A null position means that no single character is to blame.
  auto fail = [&](const char *at, char *reason) -> void * {
    if (at != nullptr) marks.error(at);
    release(&st.s);
    *invalid_reason = reason;
    return nullptr;
  };
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++st.s.directives;
    const char *name = nullptr;
    size_t name_length = 0;
    if (*p == '(') {
      unsigned depth = 1;
      const char *open = p++;
      // Nested parentheses belong to the name: "%(a(b)c)s" yields "a(b)c". The loop leaves p one
      // past the closing parenthesis, hence the p - 1 in the length. An empty name, "%()s", is
      // accepted with length 0.
      for (; depth > 0; ++p) {
        if (*p == '\0') return fail(p, invalid_unterminated_directive());
        if (*p == '(') depth++;
        else if (*p == ')') depth--;
      }
      name = open + 1;
      name_length = static_cast<size_t>(p - 1 - name);
    }
    while (*p == ' ' || *p == '#' || *p == '+' || *p == '-' || *p == '0') p++;
    for (int part = 0; part < 2; ++part) {
      if (part == 1) {
        if (*p != '.') break;
        p++;
      }
      if (*p == '*') {
        // A star takes its value from a tuple, so it cannot occur with names. The current
        // directive is not in named_count yet, which is why its own name is tested as well.
        if (name != nullptr || st.s.named_count > 0) return fail(p, invalid_mixes_named_unnamed());
        st.add_unnamed(type_integer);
        p++;
      } else if (part == 1 || (*p >= '1' && *p <= '9')) {
        while (is_digit(*p)) p++;
      }
    }
    if (*p == 'h' || *p == 'l' || *p == 'L') p++;
    int type;
    switch (*p) {
      // Matters only with a name, as in "%(x)%": the name is recorded without demanding a type. A
      // plain "%%" records nothing and may appear beside either style.
      case '%': type = type_any; break;
      case 'c': type = type_character; break;
      case 's':
      case 'r': type = type_string; break;
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X': type = type_integer; break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': type = type_float; break;
      // Kept apart from the default case so that the terminator is reported as an unfinished
      // directive and not as a conversion character.
      case '\0': return fail(p, invalid_unterminated_directive());
      default: return fail(p, invalid_conversion_specifier(directive, *p));
    }
    if (name != nullptr) {
      if (st.s.unnamed_count > 0) return fail(p, invalid_mixes_named_unnamed());
      st.add_named(name, name_length, type);
    } else if (*p != '%') {
      if (st.s.named_count > 0) return fail(p, invalid_mixes_named_unnamed());
      st.add_unnamed(type);
    }
    marks.end(p);
    p++;
  }

  spec &s = st.s;
  if (s.named_count > 1) {
    qsort(s.named, s.named_count, sizeof(named_arg), compare_named);
    unsigned kept = 1;
    char *reason = nullptr;
    for (unsigned i = 1; i < s.named_count; ++i) {
      // Entries before kept are final, and prev is the last of them. A new name moves down into
      // the next slot; a repeated one is merged into prev and its own name copy freed.
      named_arg &prev = s.named[kept - 1];
      if (strcmp(prev.name, s.named[i].name) != 0) {
        s.named[kept++] = s.named[i];
        continue;
      }
      int other = s.named[i].type;
      // The open type gives way to a definite one, so "%(n)% %(n)d" leaves n as an integer. Two
      // different definite types, as in "%(n)s %(n)d", are a conflict; only the first is reported,
      // but the loop runs on so that every duplicate name is freed.
      if (prev.type == type_any) {
        prev.type = other;
      } else if (other != type_any && other != prev.type) {
        if (reason == nullptr)
          reason = xasprintf(_("The string refers to the argument named '%s' in incompatible ways."), prev.name);
        prev.type = type_none;
      }
      free(s.named[i].name);
    }
    // Must be set before a possible failure: the slots beyond kept hold names already freed or
    // moved, and release would free them a second time.
    s.named_count = kept;
    if (reason != nullptr) return fail(nullptr, reason);
  }
  // The heap copy takes over the arrays and names of the local spec, so st must not be released on
  // this path.
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  *result = s;
  return result;
}

void format_free(void *descr) {
  release(static_cast<spec *>(descr));
  free(descr);
}

int format_get_number_of_directives(void *descr) { return static_cast<int>(static_cast<spec *>(descr)->directives); }

// Returns true when the strings do not match. The logger may be null, in which case only the
// result is delivered.
bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  const spec *a = static_cast<const spec *>(msgid_descr);
  const spec *b = static_cast<const spec *>(msgstr_descr);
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
  bool err = false;
  if (a->named_count > 0 || b->named_count > 0) {
    // The named comparison works on name lists; the names are borrowed, not copied.
    char *stack_a[16], *stack_b[16];
    // Up to 16 names need no allocation. Comparing with the stack array afterwards tells whether
    // there is a heap block to free.
    char **names_a = a->named_count <= 16 ? stack_a : static_cast<char **>(xnmalloc(a->named_count, sizeof(char *)));
    char **names_b = b->named_count <= 16 ? stack_b : static_cast<char **>(xnmalloc(b->named_count, sizeof(char *)));
    for (unsigned i = 0; i < a->named_count; ++i) names_a[i] = a->named[i].name;
    for (unsigned i = 0; i < b->named_count; ++i) names_b[i] = b->named[i].name;
    name_list la{names_a, a->named_count, a->named_count}, lb{names_b, b->named_count, b->named_count};
    err = check_named(la, lb, equality, error_logger, pretty_msgstr);
    if (names_a != stack_a) free(names_a);
    if (names_b != stack_b) free(names_b);
    if (!err) {
      unsigned i = 0;
      // Both lists are sorted and free of duplicates, so i never has to go back. The inner search
      // has no bound: it needs check_named to have confirmed that every msgstr name exists in
      // msgid, which is why it runs only without an error.
      for (unsigned j = 0; j < b->named_count; ++j) {
        while (strcmp(a->named[i].name, b->named[j].name) != 0) i++;
        if (a->named[i].type != b->named[j].type) {
          if (error_logger != nullptr)
            error_logger(_("format specifications in 'msgid' and '%s' for argument '%s' are not the same"),
                         pretty_msgstr, b->named[j].name);
          err = true;
          break;
        }
      }
    }
  }
  if (!err && (a->unnamed_count > 0 || b->unnamed_count > 0))
    err = check_positional(a->unnamed, a->unnamed_count, b->unnamed, b->unnamed_count, equality, error_logger,
                           pretty_msgstr);
  return err;
}

}  // namespace

struct formatstring_parser formatstring_python = {format_parse, format_free, format_get_number_of_directives, nullptr,
                                                  format_check};

// A star counts as well, so "%*d" gives 2, while "%%" adds nothing. A string that fails to parse
// gives 0, as does one with named arguments. The parser is called with a null fdi here.
unsigned int get_python_format_unnamed_arg_count(const char *string) {
  char *invalid_reason = nullptr;
  spec *descr = static_cast<spec *>(format_parse(string, false, nullptr, &invalid_reason));
  if (descr == nullptr) {
    free(invalid_reason);
    return 0;
  }
  unsigned count = descr->unnamed_count;
  format_free(descr);
  return count;
}
