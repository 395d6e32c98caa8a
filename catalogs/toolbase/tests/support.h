// What several toolbase tests share: a string the library returned, taken and freed; a temporary file
// without a name; a descriptor read to its end; and what a piece of code writes to standard error.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// A copy of a string the caller must free, which is freed; "(null)" for none.
inline std::string take(char *s) {
  std::string r = s != nullptr ? s : "(null)";
  free(s);
  return r;
}

// A descriptor of a fresh file under /tmp whose name is already gone: the file goes when it is closed.
inline int unnamed_temp_fd() {
  char path[] = "/tmp/toolbase-test-XXXXXX";
  int fd = mkstemp(path);
  unlink(path);
  return fd;
}

// Everything from the descriptor's position to its end (or until a read fails).
inline std::string read_to_end(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

template <class F> std::string captured_stderr(F &&f) {
  fflush(stderr);
  int fd = unnamed_temp_fd();
  int saved = dup(2);
  dup2(fd, 2);
  f();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  lseek(fd, 0, SEEK_SET);
  std::string text = read_to_end(fd);
  close(fd);
  return text;
}
