// The message search of one catalog, with the reason when nothing usable came back.
#pragma once

#include <stddef.h>

#include "vernac_internal.h"

enum class find_status {
  found,
  absent,  // no catalog, or the message is not in it
  conversion_failed,  // found, but its translation does not convert; tried again next time
  failed,  // out of memory: the result is kLookupFailed
};

char *find_message(l10n_file *domain_file, domain_binding *binding, const char *msgid, bool convert, size_t *lengthp,
                   find_status *status);
