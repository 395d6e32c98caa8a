// What several toolbase tests share: a descriptor read to its end, and what a piece of code writes to
// standard error.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
  char path[] = "/tmp/toolbase-stderr-XXXXXX";
  int fd = mkstemp(path);
  int saved = dup(2);
  dup2(fd, 2);
  f();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  lseek(fd, 0, SEEK_SET);
  std::string text = read_to_end(fd);
  close(fd);
  unlink(path);
  return text;
}
