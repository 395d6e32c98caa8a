// Reading an open file to its end in pieces, as the backup copy and the HTML style sheet do.
#pragma once

#include <errno.h>

#include "toolbase.h"
#include "vernac.h"

// Gives each piece read from fd to `take(buf, n)`; a failed read ends the program, naming the file.
template <class Take> void read_pieces(int fd, const char *filename, Take take) {
  char buf[4096];
  for (;;) {
    size_t n = safe_read(fd, buf, sizeof buf);
    if (n == static_cast<size_t>(-1)) toolbase_error(1, errno, vernac_gettext("error reading \"%s\""), filename);
    if (n == 0) return;
    take(buf, n);
  }
}
