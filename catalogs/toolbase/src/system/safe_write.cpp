// Reading and writing descriptors: retried when a signal interrupts, and written in full.
#include <errno.h>
#include <unistd.h>

#include "toolbase.h"

namespace {

// Some kernels refuse single transfers above this many bytes.
constexpr size_t kLargestTransfer = 0x7FFFE000;

// One read or write, repeated when a signal interrupts it or the transfer is too large for the kernel.
template <class Op, class Buffer> size_t transfer(Op op, int fd, Buffer buf, size_t count) {
  for (;;) {
    ssize_t result = op(fd, buf, count);
    if (result >= 0) return static_cast<size_t>(result);
    if (errno == EINTR) continue;
    if (errno == EINVAL && count > kLargestTransfer) {
      count = kLargestTransfer;
      continue;
    }
    return static_cast<size_t>(-1);
  }
}

}  // namespace

extern "C" {

TOOLBASE_EXPORT size_t safe_read(int fd, void *buf, size_t count) { return transfer(read, fd, buf, count); }

TOOLBASE_EXPORT size_t safe_write(int fd, const void *buf, size_t count) { return transfer(write, fd, buf, count); }

TOOLBASE_EXPORT size_t full_write(int fd, const void *buf, size_t count) {
  size_t total = 0;
  auto *p = static_cast<const char *>(buf);
  while (count > 0) {
    size_t n = safe_write(fd, p, count);
    if (n == static_cast<size_t>(-1)) break;
    if (n == 0) {
      errno = ENOSPC;
      break;
    }
    total += n;
    p += n;
    count -= n;
  }
  return total;
}

}  // extern "C"
