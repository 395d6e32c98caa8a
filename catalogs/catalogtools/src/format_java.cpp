// Java MessageFormat patterns: "{n}", "{n,number,style}", "{n,date,...}", "{n,time,...}" and choice formats
// whose messages are patterns again; single quotes quote.
#include "format.h"

namespace {

// "{0}" alone gives j_object, which java_merge lets give way to the type of another use of the
// same argument.
enum java_type : unsigned { j_object = 1, j_number, j_date };

// Type object merges with every other, giving the other.
unsigned java_merge(unsigned a, unsigned b) { return a == j_object ? b : b == j_object ? a : a == b ? a : 0; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The bytes of one unit of prefix or suffix text at s: a backslash escape or one byte.
size_t unit_length(const char *s) {
  if (s[0] != '\\') return 1;
  if (s[1] == 'u' && is_hex(s[2]) && is_hex(s[3]) && is_hex(s[4]) && is_hex(s[5])) return 6;
  return s[1] != '\0' ? 2 : 1;
}

// Steps over a quote at s: true when it was one; a doubled quote is a literal and does not switch.
bool skip_quote(const char **s, bool *quoting) {
  if (**s != '\'') return false;
  if ((*s)[1] == '\'') {
    *s += 2;
  } else {
    *quoting = !*quoting;
    ++*s;
  }
  return true;
}

// Checks the subpatterns between unquoted ';' in turn; each needs a '0' or '#' outside quotes.
// "#,##0.00;(#,##0.00)" passes: the second round skips '(' as prefix and ')' as suffix. An empty
// style or "abc" reaches the end without a digit and fails.
bool is_decimal_pattern(const char *s) {
  while (true) {
    bool quoting = false;
    while (true) {
      if (*s == '\0') return false;
      if (skip_quote(&s, &quoting)) continue;
      if (!quoting && (*s == '0' || *s == '#')) break;
      s += unit_length(s);
    }
    while (*s == '#') {
      ++s;
      if (*s == ',') ++s;
    }
    while (*s == '0') {
      ++s;
      if (*s == ',') ++s;
    }
    if (*s == '.') {
      ++s;
      while (*s == '0') ++s;
      while (*s == '#') ++s;
    }
    if (s[0] == 'E' && s[1] == '0') {
      ++s;
      while (*s == '0') ++s;
    }
    quoting = false;
    while (*s != '\0') {
      // The suffix may hold other text, so only an unquoted ';' or the end stops this loop.
      if (skip_quote(&s, &quoting)) continue;
      if (!quoting && *s == ';') break;
      s += unit_length(s);
    }
    if (*s == '\0') return true;
    ++s;
  }
}

// Declared early because parse_choice and parse_pattern call each other.
bool parse_pattern(const char *format, numbered_spec *spec, const directive_marks *marks, char **reason);

// The six characters of the escape, not the sign itself; hence the length 6 in the comparison and
// in the step over it.
const char kLessEqual[] = "\\u2264";

// Choice patterns nest by recursion; deeper nesting than any real string has is refused before the stack
// runs out.
constexpr unsigned kMaxNesting = 200;

// Reads "number separator message" clauses divided by '|'. In "0#none|1#one|1<many {0}" the last
// message adds another use of argument 0. A choice in the string itself starts at nesting 0, so
// 200 levels pass and the next is refused.
bool parse_choice(const char *s, numbered_spec *spec, unsigned directive, char **reason) {
  if (spec->nesting >= kMaxNesting) {
    *reason = xstrdup(_("The string nests directives too deeply."));
    return false;
  }
  // An empty style, or a lone quote, is accepted as a choice without clauses.
  const char *t = *s == '\'' ? s + 1 : s;
  if (*t == '\0') return true;
  while (true) {
    const char *limit = s;
    bool quoting = false;
    while (*s != '\0') {
      if (skip_quote(&s, &quoting)) continue;
      if (!quoting && (*s == '<' || *s == '#' || *s == '|' || strncmp(s, kLessEqual, 6) == 0)) break;
      s += unit_length(s);
    }
    // Text at the end without a separator is accepted and ignored, which also allows a trailing
    // '|'. The number's own syntax is not checked, only that it is not empty.
    if (*s == '\0') return true;
    if (s == limit) {
      *reason = xasprintf(_("In the directive number %u, a choice contains no number."), directive);
      return false;
    }
    if (*s == '|') {
      *reason = xasprintf(_("In the directive number %u, a choice contains a number that is not followed by '<', '#' "
                            "or '%s'."),
                          directive, kLessEqual);
      return false;
    }
    s += *s == '\\' ? 6 : 1;
    // The message, with its quotes dropped, is a pattern of its own.
    size_t capacity = strlen(s) + 1, length = 0;
    // Dropping quotes can only shorten the text, so the rest of the string plus a null is enough
    // room.
    char *message = static_cast<char *>(xmalloc(capacity));
    quoting = false;
    while (*s != '\0') {
      if (*s == '\'') {
        if (s[1] == '\'') {
          message[length++] = '\'';
          s += 2;
        } else {
          quoting = !quoting;
          ++s;
        }
        continue;
      }
      // A '|' inside quotes belongs to the message; an unquoted one ends the clause.
      if (!quoting && *s == '|') break;
      message[length++] = *s++;
    }
    message[length] = '\0';
    spec->nesting++;
    // The message is a copy, so positions in it mean nothing in the original string; marks is
    // therefore null.
    bool ok = parse_pattern(message, spec, nullptr, reason);
    spec->nesting--;
    free(message);
    if (!ok) return false;
    if (*s == '\0') return true;
    ++s;
  }
}

// The element between the braces; false with the reason.
bool parse_element(const char *element, numbered_spec *spec, unsigned directive, char **reason) {
  if (!is_digit(*element)) {
    *reason = xasprintf(_("In the directive number %u, '{' is not followed by an argument number."), directive);
    return false;
  }
  unsigned number = 0;
  const char *p = element;
  // Digits are ignored once the value exceeds 100000000, so the largest result is 1000000009,
  // which fits in 32 bits. All digits are still stepped over.
  for (; is_digit(*p); ++p) number = number > 100000000 ? number : number * 10 + static_cast<unsigned>(*p - '0');
  if (*p == '\0') {
    numbered_spec_add(spec, number, j_object);
    return true;
  }
  static const char *const kKeywords[] = {"time", "date", "number", "choice"};
  for (const char *keyword : kKeywords) {
    size_t len = strlen(keyword);
    if (p[0] != ',' || strncmp(p + 1, keyword, len) != 0) continue;
    const char *rest = p + 1 + len;
    // Catches a longer word such as "{0,numbers}", which begins with a keyword.
    if (*rest != '\0' && *rest != ',') {
      *reason = xasprintf(_("In the directive number %u, \"%s\" is not followed by a comma."), directive, keyword);
      return false;
    }
    const char *style = *rest == ',' ? rest + 1 : nullptr;
    // The first letters of the four keywords differ, so one character decides. Date and time
    // styles are accepted unchecked.
    if (keyword[0] == 't' || keyword[0] == 'd') {
      numbered_spec_add(spec, number, j_date);
      return true;
    }
    if (keyword[0] == 'n') {
      if (style != nullptr && strcmp(style, "currency") != 0 && strcmp(style, "percent") != 0 &&
          strcmp(style, "integer") != 0 && !is_decimal_pattern(style)) {
        *reason = xasprintf(_("In the directive number %u, the substring \"%s\" is not a valid number style."),
                            directive, style);
        return false;
      }
      numbered_spec_add(spec, number, j_number);
      return true;
    }
    // The choice argument is a number whatever its messages say; they may add further arguments,
    // or this one again.
    numbered_spec_add(spec, number, j_number);
    return style == nullptr || parse_choice(style, spec, directive, reason);
  }
  *reason = xasprintf(_("In the directive number %u, the argument number is not followed by a comma and one of "
                        "\"%s\", \"%s\", \"%s\", \"%s\"."),
                      directive, "time", "date", "number", "choice");
  return false;
}

// Nested messages add to the same spec, so their arguments and directives count with the outer
// ones. marks is null for them, and the caller marks the enclosing directive.
bool parse_pattern(const char *format, numbered_spec *spec, const directive_marks *marks, char **reason) {
  bool quoting = false;
  for (const char *p = format; *p != '\0';) {
    if (skip_quote(&p, &quoting)) continue;
    if (quoting) {
      ++p;
      continue;
    }
    if (*p == '}') {
      if (marks != nullptr) {
        marks->start(p);
        marks->error(p);
      }
      *reason = xstrdup(_("The string starts in the middle of a directive: found '}' without matching '{'."));
      return false;
    }
    if (*p != '{') {
      ++p;
      continue;
    }
    if (marks != nullptr) marks->start(p);
    unsigned directive = ++spec->directives;
    const char *close = p + 1;
    for (int depth = 1; depth > 0; ++close) {
      if (*close == '\0') {
        if (marks != nullptr) marks->error(close);
        *reason = xstrdup(_("The string ends in the middle of a directive: found '{' without matching '}'."));
        return false;
      }
      if (*close == '{') depth++;
      if (*close == '}') depth--;
    }
    // The loop has stepped once past the matching brace. For "{0}" close - p is now 2: one
    // character and its null.
    --close;
    char *element = static_cast<char *>(xmalloc(static_cast<size_t>(close - p)));
    memcpy(element, p + 1, static_cast<size_t>(close - p - 1));
    element[close - p - 1] = '\0';
    bool ok = parse_element(element, spec, directive, reason);
    free(element);
    if (!ok) {
      if (marks != nullptr) marks->error(close);
      return false;
    }
    if (marks != nullptr) marks->end(close);
    p = close + 1;
  }
  return true;
}

void *format_java_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec *spec = numbered_spec_new();
  char *reason = nullptr;
  if (!parse_pattern(format, spec, &marks, &reason)) return numbered_spec_fail(spec, invalid_reason, reason);
  // java_merge makes "{0} {0,number}" one number argument; a date and a number under one number
  // fail.
  return numbered_spec_finish(spec, invalid_reason, java_merge);
}

bool java_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                const char *pretty_msgstr) {
  const numbered_spec *a = static_cast<const numbered_spec *>(msgid_descr),
                      *b = static_cast<const numbered_spec *>(msgstr_descr);
  return check_numbered(a->args, a->count, b->args, b->count, equality, error_logger, pretty_msgstr, true);
}

}  // namespace

struct formatstring_parser formatstring_java = {format_java_parse, numbered_spec_free, numbered_spec_directives,
                                                nullptr, java_check};
