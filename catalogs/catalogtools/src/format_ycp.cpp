// YCP and Smalltalk format strings: "%1" to "%9" name arguments, "%%" is a percent sign.
#include "format.h"

namespace {

// Parses strings whose directives name one of nine arguments by a single digit, and compares two
// such strings. The parser records the arguments used in a flat table, which the check then walks
// for the msgid and the msgstr together. Both parser tables at the end share the same functions,
// so a change here affects both languages.
constexpr unsigned kMaxArgs = 9;

struct spec {
  unsigned directives;
  unsigned highest_arg;
  bool used_args[kMaxArgs];
};

void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  const directive_marks marks{fdi, format};
  spec s{};
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    marks.start(p - 1);
    unsigned directive = ++s.directives;
    if (*p >= '1' && *p <= '9') {
      unsigned n = static_cast<unsigned>(*p - '0');
      // "%3" sets used_args[2] and raises highest_arg to 3; a repeated "%3" changes only the
      // directive count.
      s.used_args[n - 1] = true;
      if (s.highest_arg < n) s.highest_arg = n;
    } else if (*p != '%') {
      // At the end of the string there is no character to mark, so the error goes on the percent
      // sign itself.
      marks.error(*p == '\0' ? p - 1 : p);
      if (*p == '\0') *invalid_reason = invalid_unterminated_directive();
      else if (*p >= 0x20 && *p < 0x7F)
        *invalid_reason = xasprintf(_("In the directive number %u, the character '%c' is not a digit between 1 and 9."),
                                    directive, *p);
      else
        *invalid_reason = xasprintf(
            _("The character that terminates the directive number %u is not a digit between 1 and 9."), directive);
      return nullptr;
    }
    marks.end(p);
    p++;
  }
  // The spec moves to the heap only after the whole string has parsed, so the failure return has
  // nothing to free.
  spec *result = static_cast<spec *>(xmalloc(sizeof(spec)));
  *result = s;
  return result;
}

void format_free(void *descr) { free(descr); }

int format_get_number_of_directives(void *descr) { return static_cast<int>(static_cast<spec *>(descr)->directives); }

// Returns true at the first mismatch, so at most one error is logged; a null logger just gives the
// verdict.
bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  const spec *a = static_cast<const spec *>(msgid_descr);
  const spec *b = static_cast<const spec *>(msgstr_descr);
  unsigned limit = a->highest_arg > b->highest_arg ? a->highest_arg : b->highest_arg;
  for (unsigned i = 0; i < limit; ++i) {
    bool in_msgid = a->used_args[i], in_msgstr = b->used_args[i];
    // An argument that only the msgid uses counts as an error only under equality; one that only
    // the msgstr uses always does. For "%1 %2" against "%1", i = 1 differs and fails only with
    // equality set.
    if (in_msgid == in_msgstr || (!equality && in_msgid)) continue;
    if (error_logger != nullptr) {
      if (in_msgid)
        error_logger(_("a format specification for argument %u doesn't exist in '%s'"), i + 1, pretty_msgstr);
      else
        error_logger(_("a format specification for argument %u, as in '%s', doesn't exist in 'msgid'"), i + 1,
                     pretty_msgstr);
    }
    return true;
  }
  return false;
}

}  // namespace

struct formatstring_parser formatstring_ycp = {format_parse, format_free, format_get_number_of_directives, nullptr,
                                               format_check};
struct formatstring_parser formatstring_smalltalk = {format_parse, format_free, format_get_number_of_directives,
                                                     nullptr, format_check};
