// The tests' HTTP server: one connection at a time on its own thread, which a pipe wakes for shutdown.
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace streamio_test {

namespace {

// A listener on the loopback address of family at port (0: any free one); -1 when the port is taken.
int listen_on(int family, uint16_t port) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("test HTTP server");
  sockaddr_storage storage{};
  socklen_t size;
  if (family == AF_INET) {
    auto *a = reinterpret_cast<sockaddr_in *>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(port);
    size = sizeof *a;
  } else {
    int one = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    auto *a = reinterpret_cast<sockaddr_in6 *>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(port);
    size = sizeof *a;
  }
  // Failure of either call, such as a port already in use, returns -1 instead of throwing, which
  // lets the constructor try another port.
  if (bind(fd, reinterpret_cast<sockaddr *>(&storage), size) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Learns the port the kernel chose when listen_on was given 0. The address is read as sockaddr_in,
// so fd must be the IPv4 listener.
uint16_t port_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) throw std::runtime_error("port");
  return ntohs(address.sin_port);
}

}  // namespace

HttpServer::HttpServer(Handler handler, std::optional<TlsSetup> tls) : handler_(std::move(handler)), tls_(tls) {
  if (tls_) {
    context_.reset(SSL_CTX_new(TLS_server_method()));
    SSL_CTX *c = context_.get();
    if (c == nullptr || SSL_CTX_use_certificate(c, tls_->identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(c, tls_->identity.key.get()) != 1)
      throw std::runtime_error("test TLS server");
    if (tls_->max_version != 0) {
      // Old versions need the lowest security level to be offered at all.
      SSL_CTX_set_security_level(c, 0);
      // The floor is set explicitly so that a low ceiling, such as TLS1_1_VERSION, still leaves a
      // usable range.
      if (SSL_CTX_set_min_proto_version(c, TLS1_VERSION) != 1 ||
          SSL_CTX_set_max_proto_version(c, tls_->max_version) != 1)
        throw std::runtime_error("test TLS versions");
    }
  }
  // The same port on both addresses, so that either serves every URL.
  for (int attempt = 0; attempt < 50 && listeners_[1] < 0; attempt++) {
    if (listeners_[0] >= 0) close(listeners_[0]);
    listeners_[0] = listen_on(AF_INET, 0);
    if (listeners_[0] < 0) throw std::runtime_error("test HTTP server");
    port_ = port_of(listeners_[0]);
    listeners_[1] = listen_on(AF_INET6, port_);
  }
  if (listeners_[1] < 0 || pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("test HTTP server on ::1");
  // Started last, because serve() uses the listeners, the pipe and the TLS context at once.
  thread_ = std::thread([this] {
    // A client gone away fails the server's writes instead of signalling the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // The mask covers this thread only. TLS writes need it, since OpenSSL's socket BIO does not
    // pass MSG_NOSIGNAL as the plain sends do.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    serve();
  });
}

// The order matters: stop_ is set before the byte that wakes the thread, so the woken loop sees
// it, and the descriptors are closed only after the join, when the thread can no longer use them.
HttpServer::~HttpServer() {
  stop_ = true;
  char byte = 0;
  // Nobody reads this byte, so the pipe stays readable and ends a wait inside a connection as well
  // as the one in serve().
  if (write(wake_[1], &byte, 1) != 1) abort();
  thread_.join();
  close(listeners_[0]);
  close(listeners_[1]);
  close(wake_[0]);
  close(wake_[1]);
}

std::string HttpServer::url_on(const std::string &host, const std::string &path) const {
  return (tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpServer::requests() {
  // The server thread appends to the list meanwhile, so callers get a copy taken under the lock.
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::string HttpServer::response(int status, const std::string &reason, const std::string &headers,
                                 const std::string &body) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers;
  // The search is case-sensitive, and each line in headers must bring its own CR LF. With no
  // framing header, the body "hello" adds "Content-Length: 5".
  if (headers.find("Content-Length:") == std::string::npos && headers.find("Transfer-Encoding:") == std::string::npos)
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

void HttpServer::serve() {
  while (!stop_) {
    pollfd fds[3] = {{listeners_[0], POLLIN, 0}, {listeners_[1], POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll or a wake-up goes back to the loop condition, where stop_ decides.
    if (poll(fds, 3, -1) <= 0 || (fds[2].revents & POLLIN) != 0) continue;
    // When both listeners are ready IPv4 goes first; the other connection stays queued and the
    // next poll reports it.
    int fd = accept4((fds[0].revents & POLLIN) != 0 ? listeners_[0] : listeners_[1], nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // No client may keep the server in one call for ever.
    timeval limit = {10, 0};
    // The ten seconds bound each single receive or send, not the whole connection.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    handle(fd);
    // handle() leaves the socket open on every return path, so this is the one place that closes
    // it.
    close(fd);
  }
}

namespace {

// One connection, plain or over TLS.
class Link {
 public:
  // Takes ownership of ssl, which is null for a plain connection, but not of either descriptor.
  Link(int fd, int wake, SSL *ssl) : fd_(fd), wake_(wake), ssl_(ssl) {}
  Link(const Link &) = delete;
  Link &operator=(const Link &) = delete;
  ~Link() { SSL_free(ssl_); }

  // Reads more bytes into text; false at the end of the stream or when the server stops.
  bool read_more(std::string &text) {
    // Bytes the TLS library has already decrypted do not make the socket readable, so polling for
    // them could wait in vain.
    if (ssl_ == nullptr || SSL_pending(ssl_) == 0) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      // Ten quiet seconds count as the end too, which also bounds a held connection.
      if (poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN) != 0) return false;
    }
    char buffer[65536];
    ssize_t n;
    if (ssl_ != nullptr) {
      size_t got = 0;
      n = SSL_read_ex(ssl_, buffer, sizeof buffer, &got) == 1 ? static_cast<ssize_t>(got) : -1;
    } else {
      n = recv(fd_, buffer, sizeof buffer, 0);
    }
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
    return true;
  }

  bool send_all(const char *data, size_t size) {
    while (size > 0) {
      // At most 1 MiB is offered per call, and the loop advances by what was really taken, so
      // partial writes are fine.
      size_t piece = size < (1u << 20) ? size : (1u << 20);
      ssize_t n;
      if (ssl_ != nullptr) {
        size_t written = 0;
        n = SSL_write_ex(ssl_, data, piece, &written) == 1 ? static_cast<ssize_t>(written) : -1;
      } else {
        n = send(fd_, data, piece, MSG_NOSIGNAL);
      }
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    // The tail of the data may still sit in the write buffer that handle() puts under TLS; without
    // the flush the client would wait for it.
    return ssl_ == nullptr || BIO_flush(SSL_get_wbio(ssl_)) == 1;
  }

  // The TLS end of the connection, before the socket closes.
  void notify_close() {
    // A result of 0 means close_notify was written but the peer's has not arrived; the server
    // flushes its own and does not wait.
    if (ssl_ != nullptr && SSL_shutdown(ssl_) >= 0) BIO_flush(SSL_get_wbio(ssl_));
  }

 private:
  int fd_, wake_;
  SSL *ssl_;
};

// Takes bytes up to and including the next CR LF off the front of text, reading as needed.
bool take_line(Link &link, std::string &text, std::string &line) {
  size_t end;
  while ((end = text.find("\r\n")) == std::string::npos)
    if (!link.read_more(text)) return false;
  // The line is handed over without its CR LF; whatever follows stays in text for the next call.
  line = text.substr(0, end);
  text.erase(0, end + 2);
  return true;
}

std::string lower(std::string text) {
  // The cast matters because tolower is undefined for negative char values.
  for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void HttpServer::handle(int fd) {
  SSL *ssl = nullptr;
  if (tls_) {
    if (tls_->handshake != TlsSetup::Handshake::complete) {
      char hello[4096];
      if (recv(fd, hello, sizeof hello, 0) > 0 && tls_->handshake == TlsSetup::Handshake::plain) {
        const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
        send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
      }
      // Input is discarded until the client closes or a receive fails or times out.
      while (tls_->handshake == TlsSetup::Handshake::silent && recv(fd, hello, sizeof hello, 0) > 0) {
      }
      return;
    }
    // Records leave in large socket writes, as a server's kernel-side TLS would send them.
    ssl = SSL_new(context_.get());
    BIO *socket_bio = BIO_new_socket(fd, BIO_NOCLOSE);
    BIO *buffered = BIO_new(BIO_f_buffer());
    if (ssl == nullptr || socket_bio == nullptr || buffered == nullptr ||
        BIO_set_write_buffer_size(buffered, 256 * 1024) != 1) {
      SSL_free(ssl);
      BIO_free(socket_bio);
      BIO_free(buffered);
      return;
    }
    // The socket BIO is both the read side and the end of the write chain, and SSL_free releases
    // each side, so it needs a second reference.
    BIO_up_ref(socket_bio);
    SSL_set_bio(ssl, socket_bio, BIO_push(buffered, socket_bio));
    if (SSL_accept(ssl) != 1) {
      // No Link owns ssl yet, so it is freed by hand here.
      SSL_free(ssl);
      return;
    }
  }
  Link link(fd, wake_[0], ssl);
  std::string pending;
  HttpRequest request;
  std::string line;
  if (!take_line(link, pending, line)) return;
  request.head = line + "\r\n";
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4. A
  // line with fewer than two spaces ends the connection.
  size_t first = line.find(' '), second = line.rfind(' ');
  if (first == std::string::npos || second == first) return;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  request.version = line.substr(second + 1);
  for (;;) {
    if (!take_line(link, pending, line)) return;
    request.head += line + "\r\n";
    if (line.empty()) break;
    size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // A repeated header keeps its last value, and a line without a colon becomes a name with an
    // empty value.
    request.headers[lower(line.substr(0, colon))] = value;
  }
  // Indexing the map adds an empty "transfer-encoding" entry when the client sent none, and the
  // recorded request keeps it.
  if (lower(request.headers["transfer-encoding"]) == "chunked") {
    request.chunked = true;
    for (;;) {
      if (!take_line(link, pending, line)) return;
      // Parsing stops at the first non-hex character, so "1a;x=y" gives 26 and the chunk extension
      // is ignored.
      size_t size = std::stoul(line, nullptr, 16);
      // The 2 extra bytes are the CR LF after the chunk data; for the final zero chunk they are
      // the blank line that ends the body.
      while (pending.size() < size + 2)
        if (!link.read_more(pending)) return;
      if (pending.compare(size, 2, "\r\n") != 0) return;
      request.body += pending.substr(0, size);
      pending.erase(0, size + 2);
      if (size == 0) break;
    }
  } else if (request.headers.count("content-length") != 0) {
    size_t size = std::stoul(request.headers["content-length"]);
    while (pending.size() < size)
      if (!link.read_more(pending)) return;
    request.body = pending.substr(0, size);
  }
  {
    // Recorded before the handler runs, so a client that has its answer finds the request listed.
    // The lock is released first, which lets a handler call requests().
    std::lock_guard<std::mutex> hold(lock_);
    requests_.push_back(request);
  }
  HttpReply reply = handler_(request);
  if (!link.send_all(reply.bytes.data(), reply.bytes.size())) return;
  if (reply.more != nullptr && !link.send_all(reply.more->data(), reply.more->size())) return;
  // After::cut matches no branch, so the connection ends without close_notify.
  if (reply.after == HttpReply::After::close) {
    link.notify_close();
  } else if (reply.after == HttpReply::After::hold) {
    // Silence until the client closes or the server stops.
    std::string ignored;
    while (link.read_more(ignored)) ignored.clear();
  } else if (reply.after == HttpReply::After::stream_forever) {
    std::string filler(4096, 'a');
    // This loop does not watch the pipe, so it checks stop_ between blocks; a client that has gone
    // makes send_all fail.
    while (!stop_ && link.send_all(filler.data(), filler.size())) {
    }
  }
}

}  // namespace streamio_test
