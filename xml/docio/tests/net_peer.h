// Fake network peers for the HTTP and FTP client tests: a listener on 127.0.0.1 with a port the system
// picks, served by a thread that runs a handler for each accepted connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace net_peer {

inline int listen_local(int *port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
  *port = ntohs(a.sin_port);
  return fd;
}

// Accepts one connection within ms, or -1.
inline int accept_within(int listen_fd, int ms) {
  pollfd p{listen_fd, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return -1;
  return accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

inline int connect_local(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline void send_text(int fd, const std::string &text) {
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

// Sends in pieces of `piece` bytes with a pause between them, so that the client sees them in separate
// reads.
inline void send_split(int fd, const std::string &text, size_t piece) {
  for (size_t off = 0; off < text.size(); off += piece) {
    send_text(fd, text.substr(off, piece));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Reads until the terminator was seen (or the peer closed, or 5 s passed).
inline std::string read_until(int fd, const std::string &terminator) {
  std::string got;
  char c;
  while (got.size() < terminator.size() ||
         got.compare(got.size() - terminator.size(), terminator.size(), terminator) != 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1 || recv(fd, &c, 1, 0) != 1) break;
    got += c;
  }
  return got;
}

// Serves connections on its own thread: handler(connection, index) for each, then closes the connection.
class Server {
 public:
  explicit Server(std::function<void(int, int)> handler) : handler_(std::move(handler)) {
    fd_ = listen_local(&port_);
    thread_ = std::thread([this] {
      for (int index = 0; !stop_; index++) {
        int c = -1;
        while (!stop_ && c < 0) c = accept_within(fd_, 50);
        if (c < 0) break;
        connections_++;
        handler_(c, index);
        close(c);
      }
    });
  }
  ~Server() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::function<void(int, int)> handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace net_peer
