// C# format strings: "{n}", "{n,alignment}", "{n:format}" placeholders and "{{", "}}" escapes.
#include "format_args.h"

namespace {

struct spec {
  unsigned directives;
  unsigned arg_count;  // one more than the highest number used
};

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  spec s{};
  auto fail = [&](const char *at, char *reason) -> void * {
    marks.error(at);
    *invalid_reason = reason;
    return nullptr;
  };
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p == '{') {
      marks.start(p);
      if (p[1] == '{') {
        marks.end(++p);
        continue;
      }
      unsigned directive = ++s.directives;
      p++;
      if (!is_digit(*p))
        return fail(p,
                    xasprintf(_("In the directive number %u, '{' is not followed by an argument number."), directive));
      unsigned number = read_number(&p);
      if (*p == ',') {
        p++;
        if (*p == '-') p++;
        if (!is_digit(*p))
          return fail(p, xasprintf(_("In the directive number %u, ',' is not followed by a number."), directive));
        while (is_digit(*p)) p++;
      }
      if (*p == ':')
        while (*p != '}' && *p != '\0') p++;
      if (*p == '\0')
        return fail(p, xstrdup(_("The string ends in the middle of a directive: found '{' without matching '}'.")));
      if (*p != '}') {
        if (*p >= 0x20 && *p < 0x7F)
          return fail(p, xasprintf(_("The directive number %u ends with an invalid character '%c' instead of '}'."),
                                   directive, *p));
        return fail(p,
                    xasprintf(_("The directive number %u ends with an invalid character instead of '}'."), directive));
      }
      marks.end(p);
      if (s.arg_count < number + 1) s.arg_count = number + 1;
    } else if (*p == '}') {
      marks.start(p);
      if (p[1] == '}') {
        marks.end(++p);
        continue;
      }
      if (s.directives == 0)
        return fail(p + 1,
                    xstrdup(_("The string starts in the middle of a directive: found '}' without matching '{'.")));
      return fail(p + 1, xasprintf(_("The string contains a lone '}' after directive number %u."), s.directives));
    }
  }
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  *result = s;
  return result;
}

void format_free(void *descr) { free(descr); }

int format_get_number_of_directives(void *descr) { return static_cast<int>(static_cast<spec *>(descr)->directives); }

bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  unsigned a = static_cast<spec *>(msgid_descr)->arg_count, b = static_cast<spec *>(msgstr_descr)->arg_count;
  if (equality ? a == b : a >= b) return false;
  if (error_logger != nullptr)
    error_logger(_("number of format specifications in 'msgid' and '%s' does not match"), pretty_msgstr);
  return true;
}

}  // namespace

struct formatstring_parser formatstring_csharp = {format_parse, format_free, format_get_number_of_directives, nullptr,
                                                  format_check};
