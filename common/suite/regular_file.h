// Opening a named file for reading only when it is a regular one. A pipe with no writer blocks its open
// for ever, a device may never end, a directory or a socket cannot be read as a file: a library asked to
// read a file by name refuses them before opening and reports its own error for an unreadable file.
// Streams a caller opened itself (a descriptor, standard input) are not names and are not checked.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace suite {

// False, with errno set (EISDIR for a directory, EINVAL for another kind of file, or stat's own), unless
// `path` names a regular file (following links).
inline bool names_regular_file(const char *path) noexcept {
  struct stat st;
  if (path == nullptr) {
    errno = EINVAL;
    return false;
  }
  if (stat(path, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return false;
}

// Whether `path` names a file that exists and is not a regular one: callers that leave a missing file to
// their usual open refuse these alone.
inline bool names_special_file(const char *path) noexcept {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

// open(2) of `path` with `flags` (O_RDONLY and the caller's others) when it names a regular file; -1 with
// errno otherwise. The file is opened without blocking and checked again once open, so a name changed to a
// pipe in between is refused too.
inline int open_regular_file(const char *path, int flags) noexcept {
  if (!names_regular_file(path)) return -1;
  const int fd = open(path, flags | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  int refused = 0;
  if (fstat(fd, &st) != 0) refused = errno;
  else if (!S_ISREG(st.st_mode)) refused = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  else if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) refused = errno;
  if (refused != 0) {
    close(fd);
    errno = refused;
    return -1;
  }
  return fd;
}

// fopen(3) of `path` for reading ("r" or "rb") when it names a regular file; null with errno otherwise.
inline FILE *fopen_regular_file(const char *path, const char *mode) noexcept {
  const int fd = open_regular_file(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, mode);
  if (f == nullptr) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return f;
}

}  // namespace suite
