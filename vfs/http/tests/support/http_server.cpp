// The tests' HTTP server: one connection at a time on its own thread, which a pipe wakes for shutdown.
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace streamio_test {

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("test HTTP server");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  stop_ = true;
  char byte = 0;
  if (write(wake_[1], &byte, 1) != 1) abort();
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string HttpServer::url(const std::string &path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpServer::requests() {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::string HttpServer::response(int status, const std::string &reason, const std::string &headers,
                                 const std::string &body) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers;
  if (headers.find("Content-Length:") == std::string::npos && headers.find("Transfer-Encoding:") == std::string::npos)
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

void HttpServer::serve() {
  while (!stop_) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    close(fd);
  }
}

namespace {

// Reads more bytes into text; false at the end of the stream or when the server stops.
bool read_more(int fd, int wake, std::string &text) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  if (poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN) != 0) return false;
  char buffer[65536];
  ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  text.append(buffer, static_cast<size_t>(n));
  return true;
}

// Takes bytes up to and including the next CR LF off the front of text, reading as needed.
bool take_line(int fd, int wake, std::string &text, std::string &line) {
  size_t end;
  while ((end = text.find("\r\n")) == std::string::npos)
    if (!read_more(fd, wake, text)) return false;
  line = text.substr(0, end);
  text.erase(0, end + 2);
  return true;
}

std::string lower(std::string text) {
  for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void HttpServer::handle(int fd) {
  std::string pending;
  HttpRequest request;
  std::string line;
  if (!take_line(fd, wake_[0], pending, line)) return;
  request.head = line + "\r\n";
  size_t first = line.find(' '), second = line.rfind(' ');
  if (first == std::string::npos || second == first) return;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  request.version = line.substr(second + 1);
  for (;;) {
    if (!take_line(fd, wake_[0], pending, line)) return;
    request.head += line + "\r\n";
    if (line.empty()) break;
    size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request.headers[lower(line.substr(0, colon))] = value;
  }
  if (lower(request.headers["transfer-encoding"]) == "chunked") {
    request.chunked = true;
    for (;;) {
      if (!take_line(fd, wake_[0], pending, line)) return;
      size_t size = std::stoul(line, nullptr, 16);
      while (pending.size() < size + 2)
        if (!read_more(fd, wake_[0], pending)) return;
      if (pending.compare(size, 2, "\r\n") != 0) return;
      request.body += pending.substr(0, size);
      pending.erase(0, size + 2);
      if (size == 0) break;
    }
  } else if (request.headers.count("content-length") != 0) {
    size_t size = std::stoul(request.headers["content-length"]);
    while (pending.size() < size)
      if (!read_more(fd, wake_[0], pending)) return;
    request.body = pending.substr(0, size);
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    requests_.push_back(request);
  }
  HttpReply reply = handler_(request);
  for (size_t sent = 0; sent < reply.bytes.size();) {
    ssize_t n = send(fd, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
  if (reply.after == HttpReply::After::hold) {
    // Silence until the client closes or the server stops.
    std::string ignored;
    while (read_more(fd, wake_[0], ignored)) ignored.clear();
  } else if (reply.after == HttpReply::After::stream_forever) {
    std::string filler(4096, 'a');
    while (!stop_ && send(fd, filler.data(), filler.size(), MSG_NOSIGNAL) > 0) {
    }
  }
}

}  // namespace streamio_test
