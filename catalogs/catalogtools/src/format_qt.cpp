// Qt format strings: "%1" to "%99", optionally with the "L" flag; a translation must use the same numbers.
#include "format_args.h"

namespace {

// Parsing sets one flag per argument number and notes whether the string stays simple, meaning
// single digits without the 'L' flag. The comparison then walks the flags of both strings and
// reports the first number found in only one of them. Two digits reach at most 99, so this array
// size covers every index and parsing has no failure path.
constexpr unsigned kMaxArgs = 100;

struct spec {
  unsigned directives;
  bool is_simple;
  unsigned arg_limit;
  bool used_args[kMaxArgs];
};

void *format_parse(const char *format, bool, char *fdi, char **) {
  const directive_marks marks{fdi, format};
  spec *s = static_cast<spec *>(xmalloc(sizeof(spec)));
  memset(s, 0, sizeof(spec));
  s->is_simple = true;
  for (const char *p = format; *p != '\0';) {
    if (*p++ != '%') continue;
    const char *percent = p - 1;
    // An 'L' counts as a flag only with a digit behind it; otherwise "%L" is plain text.
    bool l_flag = *p == 'L' && is_digit(p[1]);
    const char *digit = l_flag ? p + 1 : p;
    if (!is_digit(*digit)) continue;  // a literal "%"; the next byte may start a directive
    marks.start(percent);
    s->directives++;
    unsigned n = static_cast<unsigned>(*digit - '0');
    // At most two digits are read: "%123" is argument 12 followed by a literal 3.
    if (is_digit(digit[1])) {
      n = 10 * n + static_cast<unsigned>(*++digit - '0');
      s->is_simple = false;
    }
    if (l_flag) s->is_simple = false;
    s->used_args[n] = true;
    // One past the highest number used, so 0 means no arguments.
    if (s->arg_limit < n + 1) s->arg_limit = n + 1;
    marks.end(digit);
    p = digit + 1;
  }
  return s;
}

void format_free(void *descr) { free(descr); }

int format_get_number_of_directives(void *descr) { return static_cast<int>(static_cast<spec *>(descr)->directives); }

bool format_check(void *msgid_descr, void *msgstr_descr, bool, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  const spec *a = static_cast<const spec *>(msgid_descr);
  const spec *b = static_cast<const spec *>(msgstr_descr);
  // Checked in one direction only: a msgid with "%L1" accepts a msgstr with "%1", but not the
  // reverse.
  if (a->is_simple && !b->is_simple) {
    if (error_logger != nullptr)
      error_logger(_("'msgid' is a simple format string, but '%s' is not: it contains an 'L' flag or a double-digit "
                     "argument number"),
                   pretty_msgstr);
    return true;
  }
  // The larger limit is safe for both arrays because they were zeroed in full. For "%1" against
  // "%1 %3" the limits are 2 and 4, and index 3 shows the difference.
  unsigned limit = a->arg_limit > b->arg_limit ? a->arg_limit : b->arg_limit;
  for (unsigned i = 0; i < limit; ++i) {
    if (a->used_args[i] == b->used_args[i]) continue;
    if (error_logger != nullptr) {
      if (a->used_args[i])
        error_logger(_("a format specification for argument %u doesn't exist in '%s'"), i, pretty_msgstr);
      else
        error_logger(_("a format specification for argument %u, as in '%s', doesn't exist in 'msgid'"), i,
                     pretty_msgstr);
    }
    return true;
  }
  return false;
}

}  // namespace

struct formatstring_parser formatstring_qt = {format_parse, format_free, format_get_number_of_directives, nullptr,
                                              format_check};
