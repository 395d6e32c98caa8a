// The parsed form of the kinds described by numbered argument records: a directive count and the records.
#pragma once

#include "format_args.h"

struct numbered_spec {
  unsigned directives;
  numbered_list args;
};

// The result of a successful parse, moved into a fresh descriptor.
void *numbered_spec_result(numbered_spec *s);
// A failed parse: releases s, stores the reason, returns null.
void *numbered_spec_fail(numbered_spec *s, char **invalid_reason, char *reason);
void numbered_spec_free(void *descr);
int numbered_spec_get_number_of_directives(void *descr);
bool numbered_spec_check(void *msgid_descr, void *msgstr_descr, bool equality, formatstring_error_logger_t error_logger,
                         const char *pretty_msgstr);
