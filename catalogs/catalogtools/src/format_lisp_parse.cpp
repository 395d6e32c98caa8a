// Parsing Lisp and Scheme format strings into a constraint on their argument list. The scan is recursive:
// each sub-format ("~(...~)", "~[...~]", "~{...~}", "~<...~>") continues the current argument position and
// constraint list, or starts its own for an iteration body.
#include "format_lisp_parse.h"

#include "format_lisp_constraints.h"

namespace {

// Reads a run of digits (saturating, so huge numbers stay huge) and advances past it.
unsigned read_number(const char **pp) {
  // Digits are dropped once the value exceeds 100000000, so the largest possible result is
  // 1000000009. That still fits an int, which the callers rely on when they cast the result and
  // negate it.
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

// The parse result handed out as an opaque pointer. It owns its list, which is never null here
// because a contradiction is reported as a parse failure, and which has been normalized before it
// is stored.
struct spec {
  unsigned directives;
  constraint_list *list;
};

// An omitted parameter is param_nil, "V" is param_argument and "#" is param_argcount. The values
// of the last two are unknown while parsing, so handlers must not use them as numbers.
enum param_kind { param_nil, param_character, param_integer, param_argument, param_argcount };

// The value is meaningful only for param_integer. For a quoted character only the kind is kept,
// since the checks never need to know which character it was.
struct param {
  param_kind kind;
  int value;
  int position;  // for param_argument: the argument read, or -1 when undetermined
};

// Grows through capacities 4, 12, 28 and so on. A copy would share items and free them twice, so
// directives are handed around by reference.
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

// A directive up to its letter.
struct directive {
  // The number counts from 1 and is what error messages quote. It is given before any nested
  // directive is read, so it follows the order of the tildes in the string.
  unsigned number = 0;
  param_array params;
  bool colon = false, atsign = false;
  const char *at = nullptr;  // the letter
  char letter = '\0';  // upper-cased
};

// An undetermined position (-1) stays undetermined, and so does anything past the limit: from
// 4096, one step gives -1. The sum is formed in long long, and the callers pass only steps of zero
// or more, so a known position cannot turn negative here.
int advance(int position, long long by) {
  if (position < 0) return -1;
  long long next = position + by;
  return next > kMaxArgumentPosition ? -1 : static_cast<int>(next);
}

// Everything that is not one of the three tested closers maps to '<', so this must only be called
// with a real closing letter.
char opener_of(char closer) { return closer == ')' ? '(' : closer == ']' ? '[' : closer == '}' ? '{' : '<'; }

// One scanner serves one format string. The handlers call each other recursively through
// parse_upto and share these counters and the error fields, while what belongs to one sub-format
// travels in a separate state. A handler that returns false has already recorded the failure,
// directly or in a nested call.
struct scanner {
  lisp_dialect dialect;
  lisp_algebra algebra;
  unsigned directives = 0;
  unsigned depth = 0;  // sub-formats in progress
  const char *error_at = nullptr;
  const char *clause_start = nullptr;  // where the last clause or sub-format in progress began
  char *reason = nullptr;

  // Takes over the allocated message, which ends up with the caller of lisp_format_parse. It
  // returns false so that a handler can report and leave in one statement.
  bool fail(const char *at, char *why) {
    error_at = at;
    reason = why;
    return false;
  }
  // A failure inside a sub-format, seen from the top level, is marked where its clause began.
  bool fail_inside(bool top) {
    // Only the position is replaced; the reason recorded by the inner failure is kept. Nested
    // levels leave both alone, so the replacement happens once, when the failure reaches the
    // outermost directive.
    if (top) error_at = clause_start;
    return false;
  }

  // The scan state of one sub-format.
  struct state {
    // The position is the index of the next argument, or -1 once it cannot be known. The list
    // holds what is required when the scan reaches this point. The escape collects the lists with
    // which a "~^" would have left early, and is null until there is one. The state's holder owns
    // both lists.
    int position;
    constraint_list *list;
    constraint_list *escape;
  };

  // Without a known position there is no argument to attach the type to, so nothing is recorded
  // and the position stays undetermined. The old list is consumed by the call, which is why the
  // result must replace it.
  bool constrain(state *st, lisp_type type) {
    if (st->position >= 0) {
      st->list = algebra.add_req_type_constraint(st->list, static_cast<unsigned>(st->position), type);
      st->position = advance(st->position, 1);
    }
    return true;
  }

  // Checks the parameters against one letter per allowed position: 'I' for an integer, 'C' for a
  // character, anything else for no restriction on literals. For "~,5D" the expected string is
  // "ICCI": the first parameter is omitted and passes, the second is an integer where 'C' stands,
  // so parameter 2 is reported. Arguments read through "V" cannot be checked here and become
  // constraints on the list instead.
  bool check_params(state *st, const directive &d, const char *expected) {
    unsigned k = static_cast<unsigned>(strlen(expected));
    for (unsigned i = 0; i < d.params.count; ++i) {
      const param &p = d.params.items[i];
      if (i < k) {
        char e = expected[i];
        if (p.kind == param_character && e == 'I')
          return fail(d.at, xasprintf(_("In the directive number %u, parameter %u is of type '%s' but a parameter of "
                                        "type '%s' is expected."),
                                      d.number, i + 1, "character", "integer"));
        if ((p.kind == param_integer || p.kind == param_argcount) && e == 'C')
          return fail(d.at, xasprintf(_("In the directive number %u, parameter %u is of type '%s' but a parameter of "
                                        "type '%s' is expected."),
                                      d.number, i + 1, "integer", "character"));
        // An omitted value is always allowed, so the argument behind a "V" may also be nil. The
        // position was saved when the "V" was read, because the state has moved on since then.
        if (p.kind == param_argument && p.position >= 0) {
          lisp_type type = e == 'I'   ? lisp_integer_or_nil
                           : e == 'C' ? lisp_character_or_nil
                                      : lisp_character_integer_or_nil;
          st->list = algebra.add_req_type_constraint(st->list, static_cast<unsigned>(p.position), type);
        }
      } else if (p.kind == param_character || p.kind == param_integer || p.kind == param_argcount) {
        return fail(d.at, xasprintf(ngettext_("In the directive number %u, too many parameters are given; expected at "
                                              "most %u parameter.",
                                              "In the directive number %u, too many parameters are given; expected at "
                                              "most %u parameters.",
                                              k),
                                    d.number, k));
      } else if (p.kind == param_argument && p.position >= 0) {
        // A surplus "V" is acceptable only if its argument turns out to be nil. Nil is the empty
        // list in Lisp, so it is expressed as a list argument with an empty sublist. The sublist
        // is passed as const and therefore remains ours to free.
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
        // A string ending after the sign is reported as an unterminated directive, so this test
        // has to come before the one for a digit.
        if (*p == '\0') return fail(p, invalid_unterminated_directive());
        if (!is_digit(*p))
          return fail(p, xasprintf(_("In the directive number %u, '%c' is not followed by a digit."), directive, sign));
        pr.kind = param_integer;
        pr.value = static_cast<int>(read_number(&p));
        if (sign == '-') pr.value = -pr.value;
      } else if (*p == '\'') {
        if (p[1] == '\0') return fail(p + 1, invalid_unterminated_directive());
        pr.kind = param_character;
        // Steps over the quote and the character together, so that a quoted comma, tilde or letter
        // is not taken for syntax.
        p += 2;
      } else if (*p == 'V' || *p == 'v') {
        pr.kind = param_argument;
        // The argument is consumed at once, so parameters come before the directive's own
        // argument. In "~V,VF" at position 0 the parameters read arguments 0 and 1 and the number
        // is argument 2. Its type constraint has to wait for check_params, since the directive's
        // letter is not known yet.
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
    // An int and not a lisp_type, so that -1 can stand for a directive that takes no argument.
    int arg;
  };

  // Expects the upper-cased letter and returns null when the dialect does not treat it as a simple
  // directive. The tables differ in more than their letters: "~I" takes a complex number in Scheme
  // but no argument in Lisp, and "~T" accepts a third parameter only in Scheme.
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
      // A null list is an alternative that no arguments can satisfy. It is left out entirely, so
      // that its end position does not make the common one undetermined.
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
  bool read_head(const char **pp, state *st, directive *d);
  bool dispatch(const char **pp, state *st, const directive &d, int *separator, char terminator, bool top,
                const directive_marks &marks, bool *ends_clause);

  // One handler per directive family; *pp is just past the directive's letter.
  bool simple_directive(state *st, const directive &d, const simple &s);
  bool plural(state *st, const directive &d);
  bool indirection(state *st, const directive &d);
  bool named_function(const char **pp, state *st, const directive &d);
  void function_call(state *st, const directive &d);
  bool go_to(state *st, const directive &d);
  bool case_conversion(const char **pp, state *st, const directive &d, bool top, const directive_marks &marks);
  bool conditional(const char **pp, state *st, const directive &d, bool top, const directive_marks &marks);
  bool conditional_if(const char **pp, state *st, const directive &d, const directive_marks &marks);
  bool conditional_cases(const char **pp, state *st, const directive &d, const directive_marks &marks);
  bool iteration(const char **pp, state *st, const directive &d, bool top, const directive_marks &marks);
  bool justification(const char **pp, state *st, const directive &d, bool top, const directive_marks &marks);
  bool escape_upward(state *st, const directive &d);
  bool clause_separator(state *st, const directive &d, int *separator, char terminator, bool *ends_clause);
  bool closer(state *st, const directive &d, char terminator, bool *ends_clause);
};

// Only sub-formats count towards the nesting depth; the outermost call has a null terminator. The
// depth is restored on failure as well as on success.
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

// Plain text has no influence on the arguments and is skipped. The scan goes on until a directive
// reports through ends_clause that it closed or separated the clause.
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
  // Reaching the end of the string is the normal finish only at the top level. Within a sub-format
  // it means that the closing directive never came.
  if (terminator != '\0')
    return fail(p, xasprintf(_("Found '~%c' without matching '~%c'."), opener_of(terminator), terminator));
  return true;
}

// Only top-level directives are marked, and handlers consume their whole sub-format before
// returning. "~{~A~}" is therefore marked as one directive, from its first tilde to the closing
// brace. After a failure no end is marked.
bool scanner::parse_directive(const char **pp, state *st, int *separator, char terminator, bool top,
                              const directive_marks &marks, bool *ends_clause) {
  const char *p = *pp;
  if (top) marks.start(p);
  directive d;
  bool ok = read_head(&p, st, &d) && dispatch(&p, st, d, separator, terminator, top, marks, ends_clause);
  *pp = p;
  if (!ok) return false;
  if (top) marks.end(p - 1);
  return true;
}

// Reads the directive at *pp up to its letter and moves past that.
bool scanner::read_head(const char **pp, state *st, directive *d) {
  const char *p = *pp + 1;
  // Separators and closers take a number as well, so "~{~A~}" counts as three directives.
  d->number = ++directives;
  if (!read_params(&p, st, &d->params, d->number)) return false;
  // The modifiers may come in either order, and repeating one changes nothing.
  for (; *p == ':' || *p == '@'; ++p) (*p == ':' ? d->colon : d->atsign) = true;
  if (*p == '\0') return fail(p, invalid_unterminated_directive());
  // Points at the letter as written, so that an invalid one is reported in its original case.
  d->at = p;
  d->letter = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
  *pp = p + 1;
  return true;
}

// Hands the directive to its family's handler; a letter of the other dialect only is invalid.
bool scanner::dispatch(const char **pp, state *st, const directive &d, int *separator, char terminator, bool top,
                       const directive_marks &marks, bool *ends_clause) {
  bool lisp = dialect == lisp_dialect::lisp;
  // The table is consulted before the switch. Scheme's "~/" and "~!" are therefore settled here,
  // while in Lisp the same letters reach the cases below.
  if (const simple *s = find_simple(d.letter)) return simple_directive(st, d, *s);
  switch (d.letter) {
    case 'P': return plural(st, d);
    case '?': return indirection(st, d);
    case 'K':
      if (!lisp) return indirection(st, d);
      break;
    case '/':
      if (lisp) return named_function(pp, st, d);
      break;
    case '!':
      if (!lisp) break;
      function_call(st, d);
      return true;
    case '*': return go_to(st, d);
    case '(': return case_conversion(pp, st, d, top, marks);
    case '[': return conditional(pp, st, d, top, marks);
    case '{': return iteration(pp, st, d, top, marks);
    case '<':
      if (lisp) return justification(pp, st, d, top, marks);
      break;
    case '^': return escape_upward(st, d);
    case ';': return clause_separator(st, d, separator, terminator, ends_clause);
    case ')':
    case ']':
    case '}': return closer(st, d, terminator, ends_clause);
    case '>':
      if (lisp) return closer(st, d, terminator, ends_clause);
      break;
  }
  return fail(d.at, invalid_conversion_specifier(d.number, *d.at));
}

// Any "V" parameters have moved the position already, so the type is attached to the argument
// after them.
bool scanner::simple_directive(state *st, const directive &d, const simple &s) {
  if (!check_params(st, d, s.params)) return false;
  // Scheme's "~C" is the one entry whose use of an argument depends on the parameters. Written
  // plainly it has a single param_nil and takes a character; "~65C" takes no argument.
  if (dialect == lisp_dialect::scheme && d.letter == 'C') {
    // Scheme's "~C" with a parameter prints a character of its own.
    if (d.params.count == 1 && d.params.items[0].kind == param_nil) constrain(st, lisp_character);
  } else if (s.arg >= 0) {
    constrain(st, static_cast<lisp_type>(s.arg));
  }
  return true;
}

// "~P"; "~:P" looks at the argument before again.
bool scanner::plural(state *st, const directive &d) {
  if (!check_params(st, d, "")) return false;
  // The step back is undone by the constraint below, so "~D~:P" goes from 1 to 0 and back to 1. At
  // position 0 there is nothing before, and the argument there is used.
  if (d.colon && st->position > 0) st->position--;
  constrain(st, lisp_object);
  return true;
}

// "~?" and Scheme's "~K": a format string, then a list of its arguments, or with "@" the rest of ours.
bool scanner::indirection(state *st, const directive &d) {
  if (!check_params(st, d, "")) return false;
  constrain(st, lisp_format_string);
  if (d.atsign) {
    st->position = -1;
  } else if (st->position >= 0) {
    constraint_list *any = make_unconstrained_list();
    st->list = algebra.add_req_sublist_constraint(st->list, static_cast<unsigned>(st->position), any);
    free_list(any);
    st->position = advance(st->position, 1);
  }
  return true;
}

// Lisp's "~/name/" calls the named function on one argument.
bool scanner::named_function(const char **pp, state *st, const directive &d) {
  if (!check_params(st, d, "")) return false;
  constrain(st, lisp_object);
  // The name is skipped without being scanned, so a tilde in it does not start a directive.
  const char *slash = strchr(*pp, '/');
  if (slash == nullptr)
    return fail(*pp + strlen(*pp), xstrdup(_("The string ends in the middle of a ~/.../ directive.")));
  *pp = slash + 1;
  return true;
}

// Lisp's "~!" takes a function and an argument for it; its parameters may be of any type.
void scanner::function_call(state *st, const directive &d) {
  for (unsigned i = 0; i < d.params.count; ++i)
    if (d.params.items[i].kind == param_argument && d.params.items[i].position >= 0)
      st->list = algebra.add_req_type_constraint(st->list, static_cast<unsigned>(d.params.items[i].position),
                                                 lisp_character_integer_or_nil);
  constrain(st, lisp_function);
  constrain(st, lisp_object);
}

// "~*" skips arguments, "~:*" goes back over them, "~@*" goes to an absolute position.
bool scanner::go_to(state *st, const directive &d) {
  if (!check_params(st, d, "I")) return false;
  const param &count = d.params.items[0];
  // A count taken from "V" or "#" is known only when the string is used, so the target is
  // undetermined.
  if (count.kind != param_integer && count.kind != param_nil) {
    st->position = -1;
    return true;
  }
  // Without a count, "~*" and "~:*" move by one argument, while "~@*" goes to argument 0.
  int n = count.kind == param_integer ? count.value : d.atsign ? 0 : 1;
  if (n < 0) return fail(d.at, xasprintf(_("In the directive number %u, the argument %d is negative."), d.number, n));
  // An absolute target makes the position known again even if it was undetermined before. Going
  // back stops at the first argument: from 2, "~5:*" gives 0.
  if (d.atsign) st->position = n > kMaxArgumentPosition ? -1 : n;
  else if (d.colon) st->position = st->position < 0 ? -1 : st->position > n ? st->position - n : 0;
  else st->position = advance(st->position, n);
  return true;
}

// The clause works directly on the caller's state, because its text is processed exactly once:
// position, constraints and early exits simply carry on.
bool scanner::case_conversion(const char **pp, state *st, const directive &d, bool top, const directive_marks &marks) {
  if (!check_params(st, d, "")) return false;
  clause_start = *pp;
  if (!parse_upto(pp, st, nullptr, ')', false, marks)) return fail_inside(top);
  // From here on, a failure in the enclosing sub-format is marked after the finished one and no
  // longer at its start.
  clause_start = *pp;
  return true;
}

bool scanner::conditional(const char **pp, state *st, const directive &d, bool top, const directive_marks &marks) {
  if (d.atsign && d.colon)
    return fail(d.at, xasprintf(_("In the directive number %u, both the @ and the : modifiers are given."), d.number));
  if (!check_params(st, d, d.atsign || d.colon ? "" : "I")) return false;
  bool ok = d.atsign ? conditional_if(pp, st, d, marks) : conditional_cases(pp, st, d, marks);
  if (!ok) return fail_inside(top);
  clause_start = *pp;
  return true;
}

// "~@[...~]": the clause runs, starting at the argument, only when the argument is not nil.
bool scanner::conditional_if(const char **pp, state *st, const directive &d, const directive_marks &marks) {
  // The two outcomes are followed on separate copies and united at the end. Here the argument is
  // nil and is used up; in the clause it is still the next argument to read.
  constraint_list *nil_case = copy_list(st->list);
  if (st->position >= 0) {
    constraint_list *empty = make_empty_list();
    nil_case = algebra.add_req_sublist_constraint(nil_case, static_cast<unsigned>(st->position), empty);
    free_list(empty);
  }
  // The escape list is lent to the clause and taken back straight after the parse, also on
  // failure. A "~^" inside consumes the old list, so the pointer left in st would otherwise be
  // stale.
  state clause{st->position, copy_list(st->list), st->escape};
  clause_start = *pp;
  int sep = 0;
  bool ok = parse_upto(pp, &clause, &sep, ']', false, marks);
  st->escape = clause.escape;
  if (ok && sep != 0)
    ok = fail(*pp - 1, xasprintf(_("In the directive number %u, '~;' is used in an invalid position."), d.number));
  if (!ok) {
    free_list(nil_case);
    free_list(clause.list);
    return false;
  }
  // The nil outcome continues one argument further on, so the position stays known only if the
  // clause ends there too. "~@[~A~]" at 0 ends at 1 both ways; "~@[~A ~A~]" would end at 1 or 2
  // and gives -1. A contradictory clause cannot be taken, so then only the nil outcome counts.
  int end = st->position < 0                                                  ? -1
            : (clause.list == nullptr || clause.position == st->position + 1) ? advance(st->position, 1)
                                                                              : -1;
  free_list(st->list);
  st->list = algebra.make_union(nil_case, clause.list);
  st->position = end;
  return true;
}

// "~[...~;...~:;...~]" picks a clause by number, from the parameter or an integer argument; "~:[...~;...~]"
// picks the first when the argument is nil.
bool scanner::conditional_cases(const char **pp, state *st, const directive &d, const directive_marks &marks) {
  int selector = -1;  // the argument that picks, if one does
  // With an explicit parameter no selecting argument is consumed; a "V" parameter has been
  // constrained by check_params already. The argument is recorded as any object first, and the
  // single clauses then narrow it.
  if (d.colon || d.params.items[0].kind == param_nil) {
    selector = st->position;
    constrain(st, lisp_object);
  }
  alternatives alts;
  bool default_next = false, have_default = false;
  for (unsigned clause_number = 0;; ++clause_number) {
    constraint_list *start = copy_list(st->list);
    if (selector >= 0) {
      // The first clause of "~:[" demands nil, and a numbered clause demands an integer. The
      // second clause of "~:[" and the default clause add nothing, since other values may lead
      // there.
      if (d.colon && clause_number == 0) {
        constraint_list *empty = make_empty_list();
        start = algebra.add_req_sublist_constraint(start, static_cast<unsigned>(selector), empty);
        free_list(empty);
      } else if (!d.colon && !default_next) {
        start = algebra.add_req_type_constraint(start, static_cast<unsigned>(selector), lisp_integer);
      }
    }
    state clause{st->position, start, st->escape};
    clause_start = *pp;
    int sep = 0;
    bool ok = parse_upto(pp, &clause, &sep, ']', false, marks);
    st->escape = clause.escape;
    // "~:[" needs exactly two clauses: the first must end in a separator and the second in the
    // closing bracket.
    if (ok && d.colon && ((clause_number == 0 && sep == 0) || (clause_number == 1 && sep != 0)))
      ok = fail(*pp, xasprintf(_("In the directive number %u, '~:[' is not followed by two clauses, separated by "
                                 "'~;'."),
                               d.number));
    // The clause after "~:;" is the default and has to be the last one.
    if (ok && default_next && sep != 0)
      ok = fail(*pp - 1, xasprintf(_("In the directive number %u, '~;' is used in an invalid position."), d.number));
    if (!ok) {
      free_list(clause.list);
      free_list(alts.list);
      return false;
    }
    alts.add(algebra, clause.list, clause.position);
    if (sep == 0) break;
    if (sep == 2) default_next = have_default = true;
  }
  // If no clause matches the number and there is no default, nothing is printed and scanning goes
  // on after the selector. "~:[" has no such outcome, since its two clauses cover every value.
  if (!d.colon && !have_default) alts.add(algebra, copy_list(st->list), st->position);
  free_list(st->list);
  st->list = alts.list;
  // When every alternative is contradictory there is no common end; the list is then null and the
  // position is left as it was.
  if (alts.any) st->position = alts.position;
  return true;
}

// "~{...~}" runs its body over the elements of a list argument, "~:{" over sublists of it, "~@{" over the
// remaining arguments; an empty body takes the format string from an argument first.
bool scanner::iteration(const char **pp, state *st, const directive &d, bool top, const directive_marks &marks) {
  if (!check_params(st, d, "I")) return false;
  const char *body = *pp;
  state sub{0, make_unconstrained_list(), nullptr};
  clause_start = *pp;
  if (!parse_upto(pp, &sub, nullptr, '}', false, marks)) {
    free_list(sub.list);
    free_list(sub.escape);
    return fail_inside(top);
  }
  clause_start = *pp;
  // The format string stands before the list, so the position must move past it before the loop is
  // attached below.
  if (body[0] == '~' && body[1] == '}') constrain(st, lisp_format_string);
  // A round may run to the end of the body or leave through "~^", so either list will do. Both are
  // consumed here.
  constraint_list *body_list = algebra.make_union(sub.list, sub.escape);
  constraint_list *loop;
  // The end position of the body is the period: "~{~A ~D~}" ends at 2, so the constraints repeat
  // every two arguments. Without a positive end position there is no period, and the arguments
  // obey the body's list or are empty. A contradictory body permits only zero rounds, hence the
  // empty list.
  if (d.colon) loop = algebra.make_repeated_sublists(body_list);
  else if (body_list == nullptr) loop = make_empty_list();
  else if (sub.position <= 0) loop = algebra.make_union_with_empty_list(body_list);
  else loop = algebra.make_periodic_list(body_list, static_cast<unsigned>(sub.position));
  if (loop == nullptr) {
    free_list(st->list);
    st->list = nullptr;
  } else if (d.atsign) {
    // The loop counts from the first remaining argument, so it is shifted before it is
    // intersected. For "~D~@{~A~}" one object is put in front and the loop begins at argument 1.
    // From an undetermined position it cannot be placed, and it is dropped.
    if (st->position >= 0 && st->list != nullptr) {
      loop = algebra.prepend_objects(loop, static_cast<unsigned>(st->position));
      st->list = algebra.make_intersected_list(st->list, loop);
    } else {
      free_list(loop);
    }
    st->position = -1;
  } else {
    if (st->position >= 0) {
      // The loop is passed as const here, unlike in the branch above, so it has to be freed
      // afterwards.
      st->list = algebra.add_req_sublist_constraint(st->list, static_cast<unsigned>(st->position), loop);
      st->position = advance(st->position, 1);
    }
    free_list(loop);
  }
  return true;
}

// Lisp's "~<...~;...~>": every clause is printed, one after the other.
bool scanner::justification(const char **pp, state *st, const directive &d, bool top, const directive_marks &marks) {
  if (!check_params(st, d, "IIIC")) return false;
  // Position and list carry on from the enclosing state, but the escape starts afresh, because a
  // "~^" in here leaves only the justification.
  state clauses{st->position, st->list, nullptr};
  int sep;
  do {
    clause_start = *pp;
    if (!parse_upto(pp, &clauses, &sep, '>', false, marks)) {
      // The clauses may have consumed the original list, so the current one goes back to the
      // caller even on failure; otherwise the caller would free a stale pointer.
      st->list = clauses.list;
      free_list(clauses.escape);
      return fail_inside(top);
    }
  } while (sep != 0);
  clause_start = *pp;
  st->list = clauses.list;
  // An early exit may have happened at a different argument than the regular end, so the position
  // is given up. This is decided before the union takes over the escape list.
  st->position = clauses.escape != nullptr ? -1 : clauses.position;
  st->list = algebra.make_union(st->list, clauses.escape);
  return true;
}

// "~^" leaves the enclosing iteration or justification when no arguments remain.
bool scanner::escape_upward(state *st, const directive &d) {
  // The letters 'N' match neither literal check, so up to three parameters of any kind are
  // accepted.
  if (!check_params(st, d, "NNN")) return false;
  // If the arguments through the current position are required anyway, the list cannot have run
  // out here. The exit would never be taken, and recording it would only add an impossible
  // alternative.
  bool never_stops = st->position >= 0 && st->list != nullptr &&
                     algebra.all_required_through(st->list, static_cast<unsigned>(st->position));
  if (!never_stops && st->list != nullptr) {
    // The two ways on are split here. In "~A~^, ~A" the exit is recorded with the list ending
    // after argument 0, while going on makes argument 1 required. From an undetermined position
    // the exit keeps the list as it is.
    constraint_list *stop = copy_list(st->list);
    if (st->position >= 0) stop = algebra.add_end_constraint(stop, static_cast<unsigned>(st->position));
    st->escape = algebra.make_union(st->escape, stop);
    if (st->position >= 0) st->list = algebra.add_required_constraint(st->list, static_cast<unsigned>(st->position));
  }
  return true;
}

bool scanner::clause_separator(state *st, const directive &d, int *separator, char terminator, bool *ends_clause) {
  // The terminator is that of the innermost sub-format, so "~;" directly inside "~(...~)" or
  // "~{...~}" is refused. The callers that use the two accepted terminators also pass a separator
  // to write to; the others pass null.
  if (terminator != ']' && terminator != '>')
    return fail(d.at, xasprintf(_("In the directive number %u, '~;' is used in an invalid position."), d.number));
  if (!check_params(st, d, terminator == '>' ? "I" : "")) return false;
  *separator = d.colon ? 2 : 1;
  *ends_clause = true;
  return true;
}

bool scanner::closer(state *st, const directive &d, char terminator, bool *ends_clause) {
  // At the top level the terminator is the null byte, which no closing letter equals, so a stray
  // closer is reported as well.
  if (d.letter != terminator)
    return fail(d.at, xasprintf(_("Found '~%c' without matching '~%c'."), d.letter, opener_of(d.letter)));
  if (!check_params(st, d, "")) return false;
  *ends_clause = true;
  return true;
}

}  // namespace

// Returns a descriptor to be released with lisp_format_free, or null with an allocated message in
// *invalid_reason. Directive marks are written along the way, and on a scan failure the error
// position is marked too.
void *lisp_format_parse(lisp_dialect dialect, const char *format, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  scanner sc{dialect, lisp_algebra{dialect == lisp_dialect::scheme}};
  scanner::state st{0, make_unconstrained_list(), nullptr};
  const char *p = format;
  if (!sc.parse_upto(&p, &st, nullptr, '\0', true, marks)) {
    if (sc.error_at != nullptr) marks.error(sc.error_at);
    // Handlers leave valid or null lists in the state when they fail, so both can be freed here.
    free_list(st.list);
    free_list(st.escape);
    *invalid_reason = sc.reason;
    return nullptr;
  }
  // At the top level "~^" ends the whole string, so an argument list that fits either way out is
  // acceptable.
  constraint_list *list = sc.algebra.make_union(st.list, st.escape);
  if (list == nullptr) {
    *invalid_reason = xstrdup(_("The string refers to some argument in incompatible ways."));
    return nullptr;
  }
  // The check below compares lists with equal_list, so each is stored in normalized form.
  normalize_list(list);
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  result->directives = sc.directives;
  result->list = list;
  return result;
}

void lisp_format_free(void *descr) {
  // The list goes first, since it is reached through the descriptor.
  free_list(static_cast<spec *>(descr)->list);
  free(descr);
}

int lisp_format_get_number_of_directives(void *descr) {
  return static_cast<int>(static_cast<spec *>(descr)->directives);
}

// Returns true when the two strings do not match, and false when they are acceptable. The logger
// may be null, in which case only the result tells. With equality, both strings must put the same
// constraints on their arguments.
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
  // The intersection consumes its operands, but the descriptors still own their lists, so copies
  // are passed.
  constraint_list *both = algebra.make_intersected_list(copy_list(a), copy_list(b));
  normalize_list(both);
  bool subset = both != nullptr && equal_list(both, b);
  free_list(both);
  if (subset) return false;
  if (error_logger != nullptr)
    error_logger(_("format specifications in '%s' are not a subset of those in 'msgid'"), pretty_msgstr);
  return true;
}
