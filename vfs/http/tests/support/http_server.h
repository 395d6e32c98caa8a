// An HTTP/1.1 server of the tests' own on a kernel-chosen port of 127.0.0.1, written from RFC 9112: it reads
// each request (head, and a body framed by Content-Length or chunked), records it, and answers with whatever
// bytes the test's handler returns, then closes the connection, holds it open in silence, or streams filler
// bytes until the client gives up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace streamio_test {

struct HttpRequest {
  std::string method, target, version;
  std::string head;  // the request line and headers as received
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool chunked = false;
};

struct HttpReply {
  std::string bytes;
  enum class After { close, hold, stream_forever } after = After::close;
};

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest &)>;

  explicit HttpServer(Handler handler);
  ~HttpServer();

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string url(const std::string &path) const;
  std::vector<HttpRequest> requests();

  // A whole response: status line, the given header lines, Content-Length (unless a header already frames
  // the body) and the body.
  static std::string response(int status, const std::string &reason, const std::string &headers,
                              const std::string &body);

 private:
  void serve();
  void handle(int fd);

  Handler handler_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace streamio_test
