// Socket reads and writes of the client; every loop retries on EINTR.
#include "wire.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace remoteview {

bool wait_ready(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  // Each pass works out the time left again, so a signal or a shortened poll does not lengthen the
  // wait. A deadline already passed gives false without a look at the socket, even when bytes are
  // waiting.
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) return false;
    // Rounded up, so that a wait never ends just before the deadline and spins.
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    pollfd p = {fd, events, 0};
    const int result = poll(&p, 1, int(std::min<int64_t>(millis, INT_MAX)));
    // A closed or broken connection also makes poll return above 0; the recv or send that follows
    // then reports it.
    if (result > 0) return true;
    if (result < 0 && errno != EINTR) return false;
  }
}

bool Wire::ready(short events) { return !deadline_ || wait_ready(fd_, events, *deadline_); }

// Called only with the buffer drained, since it overwrites from the start. A return of 0 means the
// peer closed.
int Wire::fill() {
  for (;;) {
    if (!ready(POLLIN)) return -1;
    const ssize_t got = ::recv(fd_, buffer_, kBufferSize, 0);
    if (got >= 0) {
      head_ = 0;
      tail_ = int(got);
      return int(got);
    }
    if (errno != EINTR) return -1;
  }
}

int Wire::recv(void *dst, int n) {
  auto *out = static_cast<uint8_t *>(dst);
  int done = std::min(n, tail_ - head_);
  memcpy(out, buffer_ + head_, size_t(done));
  head_ += done;
  while (done < n) {
    // The buffer is empty whenever this loop runs, so reading past it keeps the byte order. With n
    // = 5000 and 100 bytes buffered, 4900 are still due and go straight to dst; if 3000 arrive,
    // the last 1900 come through fill().
    if (n - done >= kDirect) {
      if (!ready(POLLIN)) return -1;
      const ssize_t got = ::recv(fd_, out + done, size_t(n - done), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) return done;
      done += int(got);
      continue;
    }
    const int got = fill();
    if (got < 0) return -1;
    if (got == 0) return done;
    const int take = std::min(n - done, got);
    memcpy(out + done, buffer_, size_t(take));
    head_ = take;
    done += take;
  }
  return done;
}

int64_t Wire::skip(int64_t n) {
  int64_t done = 0;
  while (done < n) {
    if (head_ == tail_) {
      const int got = fill();
      if (got < 0) return -1;
      if (got == 0) break;
    }
    const int take = int(std::min<int64_t>(n - done, tail_ - head_));
    head_ += take;
    done += take;
  }
  return done;
}

int Wire::available() const {
  int waiting = 0;
  if (ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
  return tail_ - head_ + waiting;
}

int Wire::wait(int micros) {
  if (head_ < tail_) return 1;
  pollfd p = {fd_, POLLIN, 0};
  // Whole milliseconds only: 1500 micros wait 1 ms, and less than 1000 only looks without waiting.
  return poll(&p, 1, micros / 1000);
}

int Wire::send(const void *src, int n) {
  const auto *in = static_cast<const uint8_t *>(src);
  int done = 0;
  // A passed deadline or a failed send ends the loop, so callers see failure as a count below n.
  while (done < n && ready(POLLOUT)) {
    const ssize_t sent = ::send(fd_, in + done, size_t(n - done), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;
    done += int(sent);
  }
  return done;
}

}  // namespace remoteview
