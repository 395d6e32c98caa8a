// Checks at the end of output that turn a failed write, which a buffered stream reports only late, into
// an error; and the small file functions whose names the catalog tools use.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "toolbase.h"
#include "vernac.h"

namespace {

bool stdout_closed = false;

int fwriteerror_1(FILE *fp, bool ignore_ebadf) {
  if (fp == stdout) {
    if (stdout_closed) return 0;
    stdout_closed = true;
  }
  errno = 0;
  if (ferror(fp)) {
    // Find out why: the error indicator does not keep errno.
    if (fflush(fp) == 0 && fputc('\0', fp) != EOF && fflush(fp) == 0) errno = 0;
    int saved = errno;
    fclose(fp);
    errno = saved;
    return -1;
  }
  if (ignore_ebadf && fflush(fp) != 0) {
    int saved = errno;
    fclose(fp);
    errno = saved;
    return -1;
  }
  if (fclose(fp) != 0) {
    if (ignore_ebadf && errno == EBADF) return 0;
    return -1;
  }
  return 0;
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT int fwriteerror(FILE *fp) { return fwriteerror_1(fp, false); }
TOOLBASE_EXPORT int fwriteerror_no_ebadf(FILE *fp) { return fwriteerror_1(fp, true); }

TOOLBASE_EXPORT void close_stdout(void) {
  if (fwriteerror_no_ebadf(stdout) != 0) toolbase_error(1, errno, "%s", vernac_gettext("write error"));
  errno = 0;
  if (ferror(stderr) || fflush(stderr) != 0) {
    fclose(stderr);
    exit(1);
  }
  if (fclose(stderr) != 0 && errno != EBADF) exit(1);
}

TOOLBASE_EXPORT FILE *rpl_fopen(const char *name, const char *mode) { return fopen(name, mode); }

TOOLBASE_EXPORT int rpl_open(const char *name, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return open(name, flags, mode);
}

TOOLBASE_EXPORT void *rpl_malloc(size_t n) {
  void *p = malloc(n);
  if (p == nullptr) errno = ENOMEM;
  return p;
}

TOOLBASE_EXPORT void *rpl_realloc(void *block, size_t n) {
  void *p = block == nullptr ? malloc(n) : realloc(block, n);
  if (p == nullptr) errno = ENOMEM;
  return p;
}

TOOLBASE_EXPORT ssize_t rpl_getline(char **lineptr, size_t *size, FILE *stream) {
  return getdelim(lineptr, size, '\n', stream);
}

}  // extern "C"
