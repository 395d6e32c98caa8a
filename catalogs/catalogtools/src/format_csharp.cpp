// C# format strings: "{n}", "{n,alignment}", "{n:format}" placeholders that only count arguments, with "{{" and
// "}}" for literal braces.
#include "format.h"

namespace {

// Walks a C# format string brace by brace and keeps two numbers: how many placeholders it has and
// how many arguments they require. Doubled braces are marked as directives but not counted, and
// any other brace must open or close a well-formed placeholder, or the parse ends with a message.
// No types are recorded, so the check compares just the argument counts. The spec is a plain value
// until the end, so a failure has nothing to release.
struct csharp_spec {
  unsigned directives;
  unsigned arg_count;
};

void *csharp_fail(char **invalid_reason, char *reason) {
  *invalid_reason = reason;
  return nullptr;
}

void *format_csharp_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  csharp_spec spec{};
  for (const char *p = format; *p != '\0';) {
    if (*p == '{') {
      marks.start(p);
      // Doubling is tested first, so "{{0}}" is literal text and never reads the 0 as an argument
      // number.
      if (p[1] == '{') {
        marks.end(p + 1);
        p += 2;
        continue;
      }
      unsigned directive = ++spec.directives;
      ++p;
      if (!is_digit(*p)) {
        // At the end of the string the mark goes on the last real character instead of the
        // terminator.
        marks.error(*p == '\0' ? p - 1 : p);
        return csharp_fail(
            invalid_reason,
            xasprintf(_("In the directive number %u, '{' is not followed by an argument number."), directive));
      }
      unsigned number = 0;
      // Past 100000000 further digits are ignored. The value stays below 1000000010, so adding 1
      // to it later cannot wrap.
      for (; is_digit(*p); ++p) number = number > 100000000 ? number : number * 10 + static_cast<unsigned>(*p - '0');
      if (*p == ',') {
        ++p;
        if (*p == '-') ++p;
        if (!is_digit(*p)) {
          marks.error(*p == '\0' ? p - 1 : p);
          return csharp_fail(invalid_reason,
                             xasprintf(_("In the directive number %u, ',' is not followed by a number."), directive));
        }
        while (is_digit(*p)) ++p;
      }
      // The format part may hold anything but '}', even '{', and the first '}' ends it. In
      // "{0:x}}}" that closes the placeholder and leaves "}}" as a literal brace.
      if (*p == ':')
        while (*p != '\0' && *p != '}') ++p;
      if (*p != '}') {
        marks.error(*p == '\0' ? p - 1 : p);
        if (*p == '\0')
          return csharp_fail(
              invalid_reason,
              xstrdup(_("The string ends in the middle of a directive: found '{' without matching '}'.")));
        return csharp_fail(
            invalid_reason,
            *p >= 0x20 && *p < 0x7F
                ? xasprintf(_("The directive number %u ends with an invalid character '%c' instead of "
                              "'}'."),
                            directive, *p)
                : xasprintf(_("The directive number %u ends with an invalid character instead of '}'."), directive));
      }
      marks.end(p);
      // Numbers start at 0, so the count needed is the highest number plus one: "{2} {0}" needs 3
      // and "{0} {0}" needs 1.
      if (spec.arg_count < number + 1) spec.arg_count = number + 1;
      ++p;
    } else if (*p == '}') {
      marks.start(p);
      if (p[1] == '}') {
        marks.end(p + 1);
        p += 2;
        continue;
      }
      // The mark goes on the character that should have been the second brace, or on the brace
      // itself when the string ends there.
      marks.error(p[1] == '\0' ? p : p + 1);
      return csharp_fail(
          invalid_reason,
          spec.directives == 0
              ? xstrdup(_("The string starts in the middle of a directive: found '}' without matching "
                          "'{'."))
              : xasprintf(_("The string contains a lone '}' after directive number %u."), spec.directives));
    } else {
      ++p;
    }
  }
  csharp_spec *result = static_cast<csharp_spec *>(xmalloc(sizeof(csharp_spec)));
  *result = spec;
  return result;
}

void csharp_free(void *descr) { free(descr); }

int csharp_directives(void *descr) { return static_cast<int>(static_cast<csharp_spec *>(descr)->directives); }

bool csharp_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  unsigned a = static_cast<const csharp_spec *>(msgid_descr)->arg_count;
  unsigned b = static_cast<const csharp_spec *>(msgstr_descr)->arg_count;
  // Without equality msgstr may use fewer arguments than msgid but not more: counts of 3 and 2
  // pass, 2 and 3 are reported, and with equality both are.
  if (equality ? a == b : a >= b) return false;
  if (error_logger != nullptr)
    error_logger(_("number of format specifications in 'msgid' and '%s' does not match"), pretty_msgstr);
  return true;
}

}  // namespace

struct formatstring_parser formatstring_csharp = {format_csharp_parse, csharp_free, csharp_directives, nullptr,
                                                  csharp_check};
