// An HTTP/1.1 server of the tests' own on one kernel-chosen port of 127.0.0.1 and ::1, written from RFC 9112:
// it reads each request (head, and a body framed by Content-Length or chunked), records it, and answers with
// whatever bytes the test's handler returns, then closes the connection, holds it open in silence, or streams
// filler bytes until the client gives up. Given a TLS setup it serves https (RFC 8446 and 5246) through the
// TLS library, or misbehaves in the handshake as the setup says.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/tls_authority.h"

namespace streamio_test {

struct HttpRequest {
  std::string method, target, version;
  std::string head;  // the request line and headers as received
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool chunked = false;
};

struct HttpReply {
  // close: over TLS with close_notify first; cut: without it.
  enum class After { close, cut, hold, stream_forever };
  HttpReply(std::string bytes = "", After after = After::close, std::shared_ptr<const std::string> more = nullptr)
      : bytes(std::move(bytes)), after(after), more(std::move(more)) {}
  std::string bytes;
  After after;
  std::shared_ptr<const std::string> more;  // sent after bytes, shared between replies rather than copied
};

struct TlsSetup {
  Identity identity;
  int max_version = 0;  // TLS1_1_VERSION and so on; 0: the library's highest
  // abort: reads the client's first flight and closes; plain: answers it with plain-text HTTP; silent:
  // answers nothing until the client goes.
  enum class Handshake { complete, abort, plain, silent } handshake = Handshake::complete;
};

class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest &)>;

  explicit HttpServer(Handler handler, std::optional<TlsSetup> tls = std::nullopt);
  ~HttpServer();

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with TLS) followed by path.
  std::string url(const std::string &path) const { return url_on("127.0.0.1", path); }
  // The same with the host as the URL writes it ("[::1]", "localhost").
  std::string url_on(const std::string &host, const std::string &path) const;
  std::vector<HttpRequest> requests();

  // A whole response: status line, the given header lines, Content-Length (unless a header already frames
  // the body) and the body.
  static std::string response(int status, const std::string &reason, const std::string &headers,
                              const std::string &body);

 private:
  void serve();
  void handle(int fd);

  Handler handler_;
  std::optional<TlsSetup> tls_;
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX *)> context_{nullptr, SSL_CTX_free};
  int listeners_[2] = {-1, -1};  // 127.0.0.1, ::1
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace streamio_test
