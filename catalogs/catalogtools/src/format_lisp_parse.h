// The parser and comparison shared by Lisp and Scheme format strings; the dialect selects the type set
// and the directive table.
#pragma once

#include "format.h"

enum class lisp_dialect { lisp, scheme };

void *lisp_format_parse(lisp_dialect dialect, const char *format, char *fdi, char **invalid_reason);
void lisp_format_free(void *descr);
int lisp_format_get_number_of_directives(void *descr);
bool lisp_format_check(lisp_dialect dialect, void *msgid_descr, void *msgstr_descr, bool equality,
                       formatstring_error_logger_t error_logger, const char *pretty_msgstr);
