// Java MessageFormat patterns: "{n}", "{n,number,style}", "{n,date,...}", "{n,time,...}" and choice
// patterns whose messages are patterns again; single quotes quote.
#include "format_numbered_spec.h"

namespace {

enum arg_type : unsigned { type_none, type_object, type_number, type_date };

const char kLessOrEqual[] = "\\u2264";  // as written in Java source text

// Choice patterns nest by recursion; deeper nesting than any real string has is refused before the stack
// runs out.
constexpr unsigned kMaxNesting = 200;

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of the backslash unit at s: "\uXXXX", a backslash and one byte, or a final lone backslash.
size_t backslash_unit(const char *s) {
  if (s[1] == 'u' && is_hex(s[2]) && is_hex(s[3]) && is_hex(s[4]) && is_hex(s[5])) return 6;
  return s[1] != '\0' ? 2 : 1;
}

// Steps over one unit of prefix or suffix text, tracking quotes; returns the next position.
const char *skip_text_unit(const char *s, bool *quoting) {
  if (*s == '\'') {
    if (s[1] == '\'') return s + 2;
    *quoting = !*quoting;
    return s + 1;
  }
  if (*s == '\\') return s + backslash_unit(s);
  return s + 1;
}

bool is_decimal_pattern(const char *s) {
  bool quoting = false;
  while (true) {
    while (quoting || (*s != '0' && *s != '#')) {
      if (*s == '\0') return false;
      s = skip_text_unit(s, &quoting);
    }
    while (*s == '#') s += s[1] == ',' ? 2 : 1;
    while (*s == '0') s += s[1] == ',' ? 2 : 1;
    if (*s == '.') {
      for (s++; *s == '0';) s++;
      while (*s == '#') s++;
    }
    if (*s == 'E' && s[1] == '0')
      for (s++; *s == '0';) s++;
    while (*s != '\0' && (quoting || *s != ';')) s = skip_text_unit(s, &quoting);
    if (*s == '\0') return true;
    s++;
  }
}

bool parse_pattern(const char *format, const directive_marks *marks, numbered_spec *s, char **reason, unsigned depth);

// The "choice" style: limits and messages separated by "|".
bool parse_choice(const char *text, unsigned directive, numbered_spec *s, char **reason, unsigned depth) {
  const char *p = text;
  if (*p == '\'' && p[1] == '\0') return true;
  if (*p == '\0') return true;
  size_t text_length = strlen(text);
  char *message = static_cast<char *>(xmalloc(text_length + 1));
  bool ok = true;
  while (ok) {
    // The limit.
    const char *limit = p;
    bool quoting = false;
    while (*p != '\0' &&
           (quoting || (*p != '<' && *p != '#' && *p != '|' && strncmp(p, kLessOrEqual, sizeof kLessOrEqual - 1) != 0)))
      p = skip_text_unit(p, &quoting);
    if (*p == '\0') break;  // a trailing limit without message
    if (p == limit) {
      *reason = xasprintf(_("In the directive number %u, a choice contains no number."), directive);
      ok = false;
      break;
    }
    if (*p == '|') {
      *reason = xasprintf(_("In the directive number %u, a choice contains a number that is not followed by '<', "
                            "'#' or '%s'."),
                          directive, kLessOrEqual);
      ok = false;
      break;
    }
    p += *p == '\\' ? sizeof kLessOrEqual - 1 : 1;
    // The message, with its quotes dropped.
    size_t n = 0;
    quoting = false;
    while (*p != '\0' && (quoting || *p != '|')) {
      if (*p == '\'') {
        if (p[1] == '\'') {
          message[n++] = '\'';
          p += 2;
        } else {
          quoting = !quoting;
          p++;
        }
      } else {
        message[n++] = *p++;
      }
    }
    message[n] = '\0';
    ok = parse_pattern(message, nullptr, s, reason, depth + 1);
    if (*p == '\0') break;
    p++;
  }
  free(message);
  return ok;
}

bool starts_with(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// The text between an element's braces.
bool parse_element(const char *text, unsigned directive, numbered_spec *s, char **reason, unsigned depth) {
  const char *p = text;
  if (!is_digit(*p)) {
    *reason = xasprintf(_("In the directive number %u, '{' is not followed by an argument number."), directive);
    return false;
  }
  unsigned number = read_number(&p);
  unsigned type = type_object;
  if (*p != '\0') {
    static const struct {
      const char *keyword;
      unsigned type;
    } styles[] = {{",time", type_date}, {",date", type_date}, {",number", type_number}, {",choice", type_number}};
    int found = -1;
    for (int i = 0; i < 4 && found < 0; ++i)
      if (starts_with(p, styles[i].keyword)) found = i;
    if (found < 0) {
      *reason = xasprintf(_("In the directive number %u, the argument number is not followed by a comma and one of "
                            "\"%s\", \"%s\", \"%s\", \"%s\"."),
                          directive, "time", "date", "number", "choice");
      return false;
    }
    p += strlen(styles[found].keyword);
    type = styles[found].type;
    if (*p != '\0' && *p != ',') {
      *reason = xasprintf(_("In the directive number %u, \"%s\" is not followed by a comma."), directive,
                          styles[found].keyword + 1);
      return false;
    }
    if (*p == ',') {
      const char *style = p + 1;
      if (found == 2) {
        if (strcmp(style, "currency") != 0 && strcmp(style, "percent") != 0 && strcmp(style, "integer") != 0 &&
            !is_decimal_pattern(style)) {
          *reason = xasprintf(_("In the directive number %u, the substring \"%s\" is not a valid number style."),
                              directive, style);
          return false;
        }
      } else if (found == 3) {
        if (depth >= kMaxNesting) {
          *reason = xstrdup(_("The string nests directives too deeply."));
          return false;
        }
        if (!parse_choice(style, directive, s, reason, depth)) return false;
      }
    }
  }
  s->args.add(number, type);
  return true;
}

bool parse_pattern(const char *format, const directive_marks *marks, numbered_spec *s, char **reason, unsigned depth) {
  bool quoting = false;
  for (const char *p = format; *p != '\0';) {
    if (*p == '\'') {
      if (p[1] == '\'') {
        p += 2;
      } else {
        quoting = !quoting;
        p++;
      }
      continue;
    }
    if (quoting || (*p != '{' && *p != '}')) {
      p++;
      continue;
    }
    if (marks != nullptr) marks->start(p);
    if (*p == '}') {
      if (marks != nullptr) marks->error(p);
      *reason = xstrdup(_("The string starts in the middle of a directive: found '}' without matching '{'."));
      return false;
    }
    unsigned directive = ++s->directives;
    const char *q = p;
    for (unsigned braces = 0;; ++q) {
      if (*q == '\0') {
        if (marks != nullptr) marks->error(q);
        *reason = xstrdup(_("The string ends in the middle of a directive: found '{' without matching '}'."));
        return false;
      }
      if (*q == '{') braces++;
      else if (*q == '}' && --braces == 0) break;
    }
    size_t length = static_cast<size_t>(q - p - 1);
    char *element = static_cast<char *>(xmalloc(length + 1));
    memcpy(element, p + 1, length);
    element[length] = '\0';
    bool ok = parse_element(element, directive, s, reason, depth);
    free(element);
    if (!ok) {
      if (marks != nullptr) marks->error(q);
      return false;
    }
    if (marks != nullptr) marks->end(q);
    p = q + 1;
  }
  return true;
}

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  numbered_spec s{};
  char *reason = nullptr;
  if (!parse_pattern(format, &marks, &s, &reason, 0)) return numbered_spec_fail(&s, invalid_reason, reason);
  reason = normalize_numbered_list(&s.args, merge_absorbing<type_object>);
  if (reason != nullptr) return numbered_spec_fail(&s, invalid_reason, reason);
  return numbered_spec_result(&s);
}

const numbered_texts java_texts = {N_("a format specification for argument {%u}, as in '%s', doesn't exist in 'msgid'"),
                                   N_("a format specification for argument {%u} doesn't exist in '%s'"),
                                   N_("format specifications in 'msgid' and '%s' for argument {%u} are not the same")};

bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  return check_numbered_lists(static_cast<numbered_spec *>(msgid_descr)->args,
                              static_cast<numbered_spec *>(msgstr_descr)->args, equality, error_logger, pretty_msgstr,
                              java_texts);
}

}  // namespace

struct formatstring_parser formatstring_java = {format_parse, numbered_spec_free,
                                                numbered_spec_get_number_of_directives, nullptr, format_check};
