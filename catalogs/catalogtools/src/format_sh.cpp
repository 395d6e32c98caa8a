// Shell format strings: "$name" and "${name}" references to shell variables.
#include "format_args.h"

namespace {

// Parsing gathers the variable names of a string, accepting only plain ASCII names with or without
// braces, and stops with a reason at any other use of '$'. The names are sorted and made unique
// before the descriptor is returned, and the comparison then works on these lists alone. The
// directive count still includes repeats: "$a $a" has two directives and one name.
struct spec {
  unsigned directives;
  name_list names;
};

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

char *shell_function_reason() {
  return xstrdup(_("The string refers to a shell variable whose value may be different inside shell functions."));
}
char *non_ascii_reason() { return xstrdup(_("The string refers to a shell variable with a non-ASCII name.")); }

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  spec s{};
  // Releases the names gathered so far, so a failed parse leaves nothing for the caller to free
  // except the reason.
  auto fail = [&](const char *at, char *reason) -> void * {
    marks.error(at);
    s.names.release();
    *invalid_reason = reason;
    return nullptr;
  };
  for (const char *p = format; *p != '\0';) {
    if (*p != '$') {
      p++;
      continue;
    }
    marks.start(p);
    s.directives++;
    const char *dollar = p++;
    if (is_name_start(*p)) {
      const char *name = p;
      while (is_name_char(*p)) p++;
      s.names.add(name, static_cast<size_t>(p - name));
      // p already stands on the first character after the name, such as the '/' in "$HOME/bin", so
      // the end mark goes one back.
      marks.end(p - 1);
    } else if (*p == '{') {
      const char *brace = p++;
      const char *name = p;
      // The end of the string is marked on the brace, the last real character, and not on the
      // terminator.
      if (*p == '\0') return fail(brace, invalid_unterminated_directive());
      if (*p == '}') return fail(p, xstrdup(_("The string refers to a shell variable with an empty name.")));
      // The cast is needed because char may be signed, and bytes from 0x80 up would then compare
      // as negative.
      if (static_cast<unsigned char>(*p) >= 0x80) return fail(p, non_ascii_reason());
      if (!is_name_start(*p)) return fail(p, shell_function_reason());
      for (p++; *p != '}'; ++p) {
        // Has to come before the strchr call, which would also match the terminating NUL.
        if (*p == '\0') return fail(p - 1, invalid_unterminated_directive());
        if (static_cast<unsigned char>(*p) >= 0x80) return fail(p, non_ascii_reason());
        // Catches operators such as the ":-" in "${a:-b}" before the general name check, so they
        // get a more specific reason.
        if (strchr("+-:=?", *p) != nullptr)
          return fail(p, xstrdup(_("The string refers to a shell variable with complex shell brace syntax. "
                                   "This syntax is unsupported here due to security reasons.")));
        if (!is_name_char(*p)) return fail(p, shell_function_reason());
      }
      s.names.add(name, static_cast<size_t>(p - name));
      marks.end(p);
      p++;
    } else if (*p == '\0') {
      return fail(dollar, invalid_unterminated_directive());
    } else if (static_cast<unsigned char>(*p) >= 0x80) {
      return fail(p, non_ascii_reason());
    } else {
      // Reached by "$1", "$?" and the like, where the character after '$' cannot begin a name.
      return fail(p, shell_function_reason());
    }
  }
  s.names.sort_unique();
  // The copy takes over the name list, which format_free later releases.
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  *result = s;
  return result;
}

void format_free(void *descr) {
  spec *s = static_cast<spec *>(descr);
  s->names.release();
  free(s);
}

int format_get_number_of_directives(void *descr) { return static_cast<int>(static_cast<spec *>(descr)->directives); }

bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  return check_named(static_cast<spec *>(msgid_descr)->names, static_cast<spec *>(msgstr_descr)->names, equality,
                     error_logger, pretty_msgstr);
}

}  // namespace

struct formatstring_parser formatstring_sh = {format_parse, format_free, format_get_number_of_directives, nullptr,
                                              format_check};
