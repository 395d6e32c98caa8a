// The connection's socket: buffered receives (a hextile tile is a few bytes, and one system call per field
// would bound decoding by the kernel), exact sends that never raise SIGPIPE, and waiting by poll.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace remoteview {

class Wire {
 public:
  explicit Wire(int fd) : fd_(fd) {}

  // Delivers n bytes into dst: n when all arrived, fewer when the peer closed first, -1 when recv failed.
  int recv(void *dst, int n);
  // Reads and drops n bytes; the count dropped, as recv counts.
  int64_t skip(int64_t n);
  // Bytes that can be received now without waiting.
  int available() const;
  // Above 0 when bytes can be read within micros microseconds, 0 on time-out, below 0 on error.
  int wait(int micros);
  // Sends all n bytes; the count sent.
  int send(const void *src, int n);

 private:
  static constexpr int kBufferSize = 64 * 1024;
  // A receive of at least this much bypasses the buffer, so rows of large rectangles are copied once.
  static constexpr int kDirect = 4096;

  int fill();

  int fd_;
  int head_ = 0, tail_ = 0;  // buffer_[head_, tail_) holds bytes received and not yet delivered
  uint8_t buffer_[kBufferSize];
};

}  // namespace remoteview
