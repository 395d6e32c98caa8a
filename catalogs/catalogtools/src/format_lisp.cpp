// Lisp format strings ("~A", "~{...~}", "~[...~]" and the rest of the format directive language).
#include "format_lisp_parse.h"

namespace {

// Adapts the shared Lisp parser to the callback signature by fixing the dialect.
void *format_parse(const char *format, bool, char *fdi, char **invalid_reason) {
  return lisp_format_parse(lisp_dialect::lisp, format, fdi, invalid_reason);
}

// Must name the same dialect as format_parse, since both descriptors come from there.
bool format_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                  const char *pretty_msgstr) {
  return lisp_format_check(lisp_dialect::lisp, msgid_descr, msgstr_descr, equality, error_logger, pretty_msgstr);
}

}  // namespace

// The descriptors are made by the shared parser, so its own free and count functions serve here.
struct formatstring_parser formatstring_lisp = {format_parse, lisp_format_free, lisp_format_get_number_of_directives,
                                                nullptr, format_check};
