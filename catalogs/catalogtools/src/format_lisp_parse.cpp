// Parsing Lisp and Scheme format strings into a constraint on their argument list. The scan is recursive:
// each sub-format ("~(...~)", "~[...~]", "~{...~}", "~<...~>") continues the current argument position and
// constraint list, or starts its own for an iteration body.
#include "format_lisp_parse.h"

#include "format_lisp_constraints.h"

namespace {

// Reads a run of digits (saturating, so huge numbers stay huge) and advances past it.
unsigned read_number(const char **pp) {
  const char *p = *pp;
  unsigned value = 0;
  for (; is_digit(*p); ++p) value = value > 100000000 ? value : value * 10 + static_cast<unsigned>(*p - '0');
  *pp = p;
  return value;
}

// Argument positions above this become undetermined: no real format string reaches them, and bounding
// them bounds the work on hostile strings.
constexpr int kMaxArgumentPosition = 4096;

// Sub-formats nest by recursion; deeper nesting than any real string has is refused before the stack runs
// out.
constexpr unsigned kMaxNesting = 200;

struct spec {
  unsigned directives;
  constraint_list *list;
};

enum param_kind { param_nil, param_character, param_integer, param_argument, param_argcount };

struct param {
  param_kind kind;
  int value;
  int position;  // for param_argument: the argument read, or -1 when undetermined
};

struct param_array {
  param *items = nullptr;
  unsigned count = 0, capacity = 0;
  void push(const param &p) {
    if (count == capacity) {
      capacity = 2 * capacity + 4;
      items = static_cast<param *>(xrealloc(items, capacity * sizeof(param)));
    }
    items[count++] = p;
  }
  ~param_array() { free(items); }
};

int advance(int position, long long by) {
  if (position < 0) return -1;
  long long next = position + by;
  return next > kMaxArgumentPosition ? -1 : static_cast<int>(next);
}

char opener_of(char closer) { return closer == ')' ? '(' : closer == ']' ? '[' : closer == '}' ? '{' : '<'; }

struct scanner {
  lisp_dialect dialect;
  lisp_algebra algebra;
  unsigned directives = 0;
  unsigned depth = 0;  // sub-formats in progress
  const char *error_at = nullptr;
  const char *clause_start = nullptr;  // where the last clause or sub-format in progress began
  char *reason = nullptr;

  bool fail(const char *at, char *why) {
    error_at = at;
    reason = why;
    return false;
  }
  // A failure inside a sub-format, seen from the top level, is marked where its clause began.
  bool fail_inside(bool top) {
    if (top) error_at = clause_start;
    return false;
  }

  // The scan state of one sub-format.
  struct state {
    int position;
    constraint_list *list;
    constraint_list *escape;
  };

  bool constrain(state *st, lisp_type type) {
    if (st->position >= 0) {
      st->list = algebra.add_req_type_constraint(st->list, static_cast<unsigned>(st->position), type);
      st->position = advance(st->position, 1);
    }
    return true;
  }

  bool check_params(state *st, const param_array &params, const char *expected, unsigned directive, const char *at) {
    unsigned k = static_cast<unsigned>(strlen(expected));
    for (unsigned i = 0; i < params.count; ++i) {
      const param &p = params.items[i];
      if (i < k) {
        char e = expected[i];
        if (p.kind == param_character && e == 'I')
          return fail(at, xasprintf(_("In the directive number %u, parameter %u is of type '%s' but a parameter of "
                                      "type '%s' is expected."),
                                    directive, i + 1, "character", "integer"));
        if ((p.kind == param_integer || p.kind == param_argcount) && e == 'C')
          return fail(at, xasprintf(_("In the directive number %u, parameter %u is of type '%s' but a parameter of "
                                      "type '%s' is expected."),
                                    directive, i + 1, "integer", "character"));
        if (p.kind == param_argument && p.position >= 0) {
          lisp_type type = e == 'I'   ? lisp_integer_or_nil
                           : e == 'C' ? lisp_character_or_nil
                                      : lisp_character_integer_or_nil;
          st->list = algebra.add_req_type_constraint(st->list, static_cast<unsigned>(p.position), type);
        }
      } else if (p.kind == param_character || p.kind == param_integer || p.kind == param_argcount) {
        return fail(at, xasprintf(ngettext_("In the directive number %u, too many parameters are given; expected at "
                                            "most %u parameter.",
                                            "In the directive number %u, too many parameters are given; expected at "
                                            "most %u parameters.",
                                            k),
                                  directive, k));
      } else if (p.kind == param_argument && p.position >= 0) {
        constraint_list *empty = make_empty_list();
        st->list = algebra.add_req_sublist_constraint(st->list, static_cast<unsigned>(p.position), empty);
        free_list(empty);
      }
    }
    return true;
  }

  // Reads the parameters of the directive at *pp (just after its "~").
  bool read_params(const char **pp, state *st, param_array *params, unsigned directive) {
    const char *p = *pp;
    while (true) {
      param pr{param_nil, 0, -1};
      if (is_digit(*p)) {
        pr.kind = param_integer;
        pr.value = static_cast<int>(read_number(&p));
      } else if (*p == '+' || *p == '-') {
        char sign = *p++;
        if (*p == '\0') return fail(p, invalid_unterminated_directive());
        if (!is_digit(*p))
          return fail(p, xasprintf(_("In the directive number %u, '%c' is not followed by a digit."), directive, sign));
        pr.kind = param_integer;
        pr.value = static_cast<int>(read_number(&p));
        if (sign == '-') pr.value = -pr.value;
      } else if (*p == '\'') {
        if (p[1] == '\0') return fail(p + 1, invalid_unterminated_directive());
        pr.kind = param_character;
        p += 2;
      } else if (*p == 'V' || *p == 'v') {
        pr.kind = param_argument;
        pr.position = st->position;
        st->position = advance(st->position, 1);
        p++;
      } else if (*p == '#') {
        pr.kind = param_argcount;
        p++;
      }
      params->push(pr);
      if (*p != ',') break;
      p++;
    }
    *pp = p;
    return true;
  }

  // The simple directives: parameter types and the type of the argument taken (none: -1).
  struct simple {
    char letter;
    const char *params;
    int arg;
  };

  const simple *find_simple(char c) const {
    static const simple lisp_table[] = {{'A', "IIIC", lisp_object},
                                        {'S', "IIIC", lisp_object},
                                        {'W', "", lisp_object},
                                        {'D', "ICCI", lisp_integer},
                                        {'B', "ICCI", lisp_integer},
                                        {'O', "ICCI", lisp_integer},
                                        {'X', "ICCI", lisp_integer},
                                        {'R', "IICCI", lisp_integer},
                                        {'C', "", lisp_character},
                                        {'F', "IIICC", lisp_real},
                                        {'E', "IIIICCC", lisp_real},
                                        {'G', "IIIICCC", lisp_real},
                                        {'$', "IIIC", lisp_real},
                                        {'%', "I", -1},
                                        {'&', "I", -1},
                                        {'~', "I", -1},
                                        {'I', "I", -1},
                                        {'|', "I", -1},
                                        {'\n', "", -1},
                                        {'_', "", -1},
                                        {'T', "II", -1}};
    static const simple scheme_table[] = {{'A', "IIIC", lisp_object},
                                          {'S', "IIIC", lisp_object},
                                          {'Y', "", lisp_object},
                                          {'D', "ICCI", lisp_integer},
                                          {'B', "ICCI", lisp_integer},
                                          {'O', "ICCI", lisp_integer},
                                          {'X', "ICCI", lisp_integer},
                                          {'R', "IICCI", lisp_integer},
                                          {'C', "I", lisp_character},
                                          {'F', "IIICC", lisp_real},
                                          {'E', "IIIICCC", lisp_real},
                                          {'G', "IIIICCC", lisp_real},
                                          {'$', "IIIC", lisp_real},
                                          {'I', "IIICC", lisp_complex},
                                          {'%', "I", -1},
                                          {'&', "I", -1},
                                          {'~', "I", -1},
                                          {'/', "I", -1},
                                          {'_', "I", -1},
                                          {'|', "I", -1},
                                          {'\n', "", -1},
                                          {'!', "", -1},
                                          {'Q', "", -1},
                                          {'T', "IIC", -1}};
    const simple *table = dialect == lisp_dialect::lisp ? lisp_table : scheme_table;
    size_t n = dialect == lisp_dialect::lisp ? sizeof lisp_table / sizeof *lisp_table
                                             : sizeof scheme_table / sizeof *scheme_table;
    for (size_t i = 0; i < n; ++i)
      if (table[i].letter == c) return &table[i];
    return nullptr;
  }

  // Alternatives of a conditional: united, with their common end position.
  struct alternatives {
    constraint_list *list = nullptr;
    int position = 0;
    bool any = false;
    void add(const lisp_algebra &algebra, constraint_list *l, int end_position) {
      if (l == nullptr) return;
      list = algebra.make_union(list, l);
      if (!any) position = end_position;
      else if (position != end_position) position = -1;
      any = true;
    }
  };

  // Parses a clause or sub-format up to its terminator; *separator tells whether "~;" (1) or "~:;" (2)
  // ended it instead of the terminator (0).
  bool parse_upto(const char **pp, state *st, int *separator, char terminator, bool top, const directive_marks &marks);

  bool parse_clause(const char **pp, state *st, int *separator, char terminator, bool top,
                    const directive_marks &marks);
  bool parse_directive(const char **pp, state *st, int *separator, char terminator, bool top,
                       const directive_marks &marks, bool *ends_clause);
};

bool scanner::parse_upto(const char **pp, state *st, int *separator, char terminator, bool top,
                         const directive_marks &marks) {
  const char *p = *pp;
  if (terminator != '\0' && depth >= kMaxNesting) return fail(p, xstrdup(_("The string nests directives too deeply.")));
  depth += terminator != '\0';
  bool ok = parse_clause(&p, st, separator, terminator, top, marks);
  depth -= terminator != '\0';
  *pp = p;
  return ok;
}

bool scanner::parse_clause(const char **pp, state *st, int *separator, char terminator, bool top,
                           const directive_marks &marks) {
  const char *p = *pp;
  if (separator != nullptr) *separator = 0;
  while (*p != '\0') {
    if (*p != '~') {
      p++;
      continue;
    }
    bool ends_clause = false;
    bool ok = parse_directive(&p, st, separator, terminator, top, marks, &ends_clause);
    *pp = p;
    if (!ok) return false;
    if (ends_clause) return true;
  }
  *pp = p;
  if (terminator != '\0')
    return fail(p, xasprintf(_("Found '~%c' without matching '~%c'."), opener_of(terminator), terminator));
  return true;
}

bool scanner::parse_directive(const char **pp, state *st, int *separator, char terminator, bool top,
                              const directive_marks &marks, bool *ends_clause) {
  const char *p = *pp;
  if (top) marks.start(p);
  p++;
  unsigned directive = ++directives;
  param_array params;
  if (!read_params(&p, st, &params, directive)) return false;
  bool colon = false, atsign = false;
  for (; *p == ':' || *p == '@'; ++p) (*p == ':' ? colon : atsign) = true;
  const char *at = p;
  char c = *p;
  if (c == '\0') return fail(p, invalid_unterminated_directive());
  char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  p++;
  bool lisp = dialect == lisp_dialect::lisp;

  if (const simple *s = find_simple(upper)) {
    if (!lisp && upper == 'C') {
      // Scheme's "~C" with a parameter prints a character of its own.
      if (!check_params(st, params, "I", directive, at)) return false;
      if (params.count == 1 && params.items[0].kind == param_nil) constrain(st, lisp_character);
    } else {
      if (!check_params(st, params, s->params, directive, at)) return false;
      if (s->arg >= 0) constrain(st, static_cast<lisp_type>(s->arg));
    }
  } else if (upper == 'P') {
    if (!check_params(st, params, "", directive, at)) return false;
    if (colon && st->position > 0) st->position--;
    constrain(st, lisp_object);
  } else if (upper == '?' || (!lisp && upper == 'K')) {
    if (!check_params(st, params, "", directive, at)) return false;
    constrain(st, lisp_format_string);
    if (atsign) {
      st->position = -1;
    } else if (st->position >= 0) {
      constraint_list *any = make_unconstrained_list();
      st->list = algebra.add_req_sublist_constraint(st->list, static_cast<unsigned>(st->position), any);
      free_list(any);
      st->position = advance(st->position, 1);
    }
  } else if (lisp && upper == '/') {
    if (!check_params(st, params, "", directive, at)) return false;
    constrain(st, lisp_object);
    const char *slash = strchr(p, '/');
    if (slash == nullptr)
      return fail(p + strlen(p), xstrdup(_("The string ends in the middle of a ~/.../ directive.")));
    p = slash + 1;
  } else if (lisp && upper == '!') {
    for (unsigned i = 0; i < params.count; ++i)
      if (params.items[i].kind == param_argument && params.items[i].position >= 0)
        st->list = algebra.add_req_type_constraint(st->list, static_cast<unsigned>(params.items[i].position),
                                                   lisp_character_integer_or_nil);
    constrain(st, lisp_function);
    constrain(st, lisp_object);
  } else if (upper == '*') {
    if (!check_params(st, params, "I", directive, at)) return false;
    const param &count = params.items[0];
    if (count.kind == param_integer || count.kind == param_nil) {
      int n = count.kind == param_integer ? count.value : atsign ? 0 : 1;
      if (n < 0)
        return fail(at, xasprintf(_("In the directive number %u, the argument %d is negative."), directive, n));
      if (atsign) st->position = n > kMaxArgumentPosition ? -1 : n;
      else if (colon) st->position = st->position < 0 ? -1 : st->position > n ? st->position - n : 0;
      else st->position = advance(st->position, n);
    } else {
      st->position = -1;
    }
  } else if (upper == '(') {
    if (!check_params(st, params, "", directive, at)) return false;
    clause_start = p;
    if (!parse_upto(&p, st, nullptr, ')', false, marks)) return *pp = p, fail_inside(top);
    clause_start = p;
  } else if (upper == '[') {
    if (atsign && colon)
      return fail(at, xasprintf(_("In the directive number %u, both the @ and the : modifiers are given."), directive));
    if (!check_params(st, params, atsign || colon ? "" : "I", directive, at)) return false;
    alternatives alts;
    bool ok = true;
    int sep = 0;
    if (atsign) {
      constraint_list *nil_case = copy_list(st->list);
      if (st->position >= 0) {
        constraint_list *empty = make_empty_list();
        nil_case = algebra.add_req_sublist_constraint(nil_case, static_cast<unsigned>(st->position), empty);
        free_list(empty);
      }
      state clause{st->position, copy_list(st->list), st->escape};
      clause_start = p;
      ok = parse_upto(&p, &clause, &sep, ']', false, marks);
      st->escape = clause.escape;
      if (ok && sep != 0)
        ok = fail(p - 1, xasprintf(_("In the directive number %u, '~;' is used in an invalid position."), directive));
      if (!ok) {
        free_list(nil_case);
        free_list(clause.list);
        *pp = p;
        return fail_inside(top);
      }
      int end = st->position < 0                                                  ? -1
                : (clause.list == nullptr || clause.position == st->position + 1) ? advance(st->position, 1)
                                                                                  : -1;
      free_list(st->list);
      st->list = algebra.make_union(nil_case, clause.list);
      st->position = end;
    } else {
      int remembered = -1;
      if (colon || params.items[0].kind == param_nil) {
        remembered = st->position;
        constrain(st, lisp_object);
      }
      bool default_next = false, have_default = false;
      for (unsigned clause_number = 0;; ++clause_number) {
        constraint_list *start = copy_list(st->list);
        if (remembered >= 0) {
          if (colon && clause_number == 0) {
            constraint_list *empty = make_empty_list();
            start = algebra.add_req_sublist_constraint(start, static_cast<unsigned>(remembered), empty);
            free_list(empty);
          } else if (!colon && !default_next) {
            start = algebra.add_req_type_constraint(start, static_cast<unsigned>(remembered), lisp_integer);
          }
        }
        state clause{st->position, start, st->escape};
        clause_start = p;
        ok = parse_upto(&p, &clause, &sep, ']', false, marks);
        st->escape = clause.escape;
        if (ok && colon && ((clause_number == 0 && sep == 0) || (clause_number == 1 && sep != 0)))
          ok = fail(p, xasprintf(_("In the directive number %u, '~:[' is not followed by two clauses, separated by "
                                   "'~;'."),
                                 directive));
        if (ok && default_next && sep != 0)
          ok = fail(p - 1, xasprintf(_("In the directive number %u, '~;' is used in an invalid position."), directive));
        if (!ok) {
          free_list(clause.list);
          free_list(alts.list);
          *pp = p;
          return fail_inside(top);
        }
        alts.add(algebra, clause.list, clause.position);
        if (sep == 0) break;
        if (sep == 2) default_next = have_default = true;
      }
      if (!colon && !have_default) alts.add(algebra, copy_list(st->list), st->position);
      free_list(st->list);
      st->list = alts.list;
      if (alts.any) st->position = alts.position;
    }
    clause_start = p;
  } else if (upper == '{') {
    if (!check_params(st, params, "I", directive, at)) return false;
    const char *body = p;
    state sub{0, make_unconstrained_list(), nullptr};
    clause_start = p;
    if (!parse_upto(&p, &sub, nullptr, '}', false, marks)) {
      free_list(sub.list);
      free_list(sub.escape);
      *pp = p;
      return fail_inside(top);
    }
    clause_start = p;
    if (body[0] == '~' && body[1] == '}') constrain(st, lisp_format_string);
    constraint_list *body_list = algebra.make_union(sub.list, sub.escape);
    constraint_list *loop;
    if (colon) loop = algebra.make_repeated_sublists(body_list);
    else if (body_list == nullptr) loop = make_empty_list();
    else if (sub.position <= 0) loop = algebra.make_union_with_empty_list(body_list);
    else loop = algebra.make_periodic_list(body_list, static_cast<unsigned>(sub.position));
    if (loop == nullptr) {
      free_list(st->list);
      st->list = nullptr;
    } else if (atsign) {
      if (st->position >= 0 && st->list != nullptr) {
        loop = algebra.prepend_objects(loop, static_cast<unsigned>(st->position));
        st->list = algebra.make_intersected_list(st->list, loop);
      } else {
        free_list(loop);
      }
      st->position = -1;
    } else {
      if (st->position >= 0) {
        st->list = algebra.add_req_sublist_constraint(st->list, static_cast<unsigned>(st->position), loop);
        st->position = advance(st->position, 1);
      }
      free_list(loop);
    }
  } else if (lisp && upper == '<') {
    if (!check_params(st, params, "IIIC", directive, at)) return false;
    state clauses{st->position, st->list, nullptr};
    int sep;
    do {
      clause_start = p;
      if (!parse_upto(&p, &clauses, &sep, '>', false, marks)) {
        st->list = clauses.list;
        free_list(clauses.escape);
        *pp = p;
        return fail_inside(top);
      }
    } while (sep != 0);
    clause_start = p;
    st->list = clauses.list;
    st->position = clauses.escape != nullptr ? -1 : clauses.position;
    st->list = algebra.make_union(st->list, clauses.escape);
  } else if (upper == '^') {
    if (!check_params(st, params, "NNN", directive, at)) return false;
    bool never_stops = st->position >= 0 && st->list != nullptr &&
                       algebra.all_required_through(st->list, static_cast<unsigned>(st->position));
    if (!never_stops && st->list != nullptr) {
      constraint_list *stop = copy_list(st->list);
      if (st->position >= 0) stop = algebra.add_end_constraint(stop, static_cast<unsigned>(st->position));
      st->escape = algebra.make_union(st->escape, stop);
      if (st->position >= 0) st->list = algebra.add_required_constraint(st->list, static_cast<unsigned>(st->position));
    }
  } else if (upper == ';') {
    if (terminator != ']' && terminator != '>')
      return fail(at, xasprintf(_("In the directive number %u, '~;' is used in an invalid position."), directive));
    if (!check_params(st, params, terminator == '>' ? "I" : "", directive, at)) return false;
    *separator = colon ? 2 : 1;
    *ends_clause = true;
  } else if (upper == ')' || upper == ']' || upper == '}' || (lisp && upper == '>')) {
    if (upper != terminator)
      return fail(at, xasprintf(_("Found '~%c' without matching '~%c'."), upper, opener_of(upper)));
    if (!check_params(st, params, "", directive, at)) return false;
    *ends_clause = true;
  } else {
    return fail(at, invalid_conversion_specifier(directive, c));
  }
  if (top) marks.end(p - 1);
  *pp = p;
  return true;
}

}  // namespace

void *lisp_format_parse(lisp_dialect dialect, const char *format, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  scanner sc{dialect, lisp_algebra{dialect == lisp_dialect::scheme}};
  scanner::state st{0, make_unconstrained_list(), nullptr};
  const char *p = format;
  if (!sc.parse_upto(&p, &st, nullptr, '\0', true, marks)) {
    if (sc.error_at != nullptr) marks.error(sc.error_at);
    free_list(st.list);
    free_list(st.escape);
    *invalid_reason = sc.reason;
    return nullptr;
  }
  constraint_list *list = sc.algebra.make_union(st.list, st.escape);
  if (list == nullptr) {
    *invalid_reason = xstrdup(_("The string refers to some argument in incompatible ways."));
    return nullptr;
  }
  normalize_list(list);
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  result->directives = sc.directives;
  result->list = list;
  return result;
}

void lisp_format_free(void *descr) {
  free_list(static_cast<spec *>(descr)->list);
  free(descr);
}

int lisp_format_get_number_of_directives(void *descr) {
  return static_cast<int>(static_cast<spec *>(descr)->directives);
}

bool lisp_format_check(lisp_dialect dialect, void *msgid_descr, void *msgstr_descr, bool equality,
                       formatstring_error_logger_t error_logger, const char *pretty_msgstr) {
  const constraint_list *a = static_cast<spec *>(msgid_descr)->list;
  const constraint_list *b = static_cast<spec *>(msgstr_descr)->list;
  if (equality) {
    if (equal_list(a, b)) return false;
    if (error_logger != nullptr)
      error_logger(_("format specifications in 'msgid' and '%s' are not equivalent"), pretty_msgstr);
    return true;
  }
  lisp_algebra algebra{dialect == lisp_dialect::scheme};
  constraint_list *both = algebra.make_intersected_list(copy_list(a), copy_list(b));
  normalize_list(both);
  bool subset = both != nullptr && equal_list(both, b);
  free_list(both);
  if (subset) return false;
  if (error_logger != nullptr)
    error_logger(_("format specifications in '%s' are not a subset of those in 'msgid'"), pretty_msgstr);
  return true;
}
