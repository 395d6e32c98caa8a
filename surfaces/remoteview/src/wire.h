// The connection's socket: buffered receives (a hextile tile is a few bytes, and one system call per field
// would bound decoding by the kernel), exact sends that never raise SIGPIPE, and waiting by poll. While a
// deadline is set, every receive and send gives up when it passes, as a failure.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <optional>

namespace remoteview {

// True when fd is ready for events (poll's) before the deadline; false on time-out or error.
bool wait_ready(int fd, short events, std::chrono::steady_clock::time_point deadline);

class Wire {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit Wire(int fd) : fd_(fd) {}

  void set_deadline(std::optional<Deadline> deadline) { deadline_ = deadline; }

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
  // True when the socket is ready for events before the deadline; at once true without one.
  bool ready(short events);

  int fd_;
  std::optional<Deadline> deadline_;
  int head_ = 0, tail_ = 0;  // buffer_[head_, tail_) holds bytes received and not yet delivered
  uint8_t buffer_[kBufferSize];
};

}  // namespace remoteview
