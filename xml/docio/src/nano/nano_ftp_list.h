// The parser of directory listings in the long form ("LIST -L"): one entry at a time from the start of
// a zero-terminated text.
#pragma once

#include "quorle/nanoftp.h"

namespace quorle::nano {

// Parses the entry at the start of list and passes it to the callback (when given). The bytes consumed,
// or 0 when no complete entry is there yet (or a line starting with '+' stops the listing).
int ftp_parse_list_entry(const char *list, xmlNanoFTPListCallback callback, void *userData);

}  // namespace quorle::nano

using quorle::nano::ftp_parse_list_entry;
