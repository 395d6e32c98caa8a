// The bounded socket calls of the HTTP and FTP clients.
#include "nano_socket.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>

namespace quorle::nano {
namespace {

// Relaxed order is enough because this is a lone number: no other data is handed between threads
// through it.
std::atomic<int> g_timeout_ms{kTimeoutMs};

}  // namespace

long long monotonic_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int timeout_ms() { return g_timeout_ms.load(std::memory_order_relaxed); }

void set_timeout_ms_for_tests(int ms) { g_timeout_ms.store(ms > 0 ? ms : kTimeoutMs, std::memory_order_relaxed); }

Wait wait_for(SOCKET s, short events, int ms) {
  // The deadline is fixed once, so interruptions cannot stretch the wait: with ms at 1000 and an
  // interruption after 300, the next poll gets about 700.
  long long deadline = monotonic_ms() + ms;
  for (;;) {
    WSAPOLLFD fd{s, events, 0};
    long long left = deadline - monotonic_ms();
    // A negative timeout would make the poll wait without limit; zero makes it look once and
    // return.
    if (left < 0) left = 0;
    int n = WSAPoll(&fd, 1, static_cast<int>(left));
    if (n > 0) return Wait::ready;
    if (n == 0) return Wait::timed_out;
    if (WSAGetLastError() != WSAEINTR) return Wait::failed;
  }
}

SOCKET connect_within(const sockaddr *address, socklen_t length, ConnectFault *fault) {
  *fault = ConnectFault::none;
  SOCKET s = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    *fault = ConnectFault::socket;
    return INVALID_SOCKET;
  }
  unsigned long on = 1;
  // A non-blocking connect normally reports that it is still under way. That is no failure; the
  // socket turns writable when the attempt ends.
  if (ioctlsocket(s, FIONBIO, &on) != 0 || (connect(s, address, length) != 0 && WSAGetLastError() != WSAEINPROGRESS &&
                                            WSAGetLastError() != WSAEWOULDBLOCK)) {
    *fault = ConnectFault::connect;
  } else {
    switch (wait_for(s, POLLOUT, timeout_ms())) {
      case Wait::failed: *fault = ConnectFault::poll; break;
      case Wait::timed_out: *fault = ConnectFault::timed_out; break;
      case Wait::ready: {
        // Writable means the attempt has ended, not that it worked; SO_ERROR holds the outcome, 0
        // for a connection.
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
          *fault = ConnectFault::sockopt;
        } else if (error != 0) {
          errno = error;
          *fault = ConnectFault::refused;
        }
        break;
      }
    }
  }
  if (*fault == ConnectFault::none) return s;
  // Closing the socket may change errno, so the cause of the failure is kept across it.
  int saved = errno;
  closesocket(s);
  errno = saved;
  return INVALID_SOCKET;
}

long send_within(SOCKET s, const char *data, size_t length) {
  size_t sent = 0;
  while (sent < length) {
    ssize_t n = send_nosignal(s, data + sent, length - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    int error = WSAGetLastError();
    if (n < 0 && error == WSAEINTR) continue;
    if (n < 0 && error != WSAEWOULDBLOCK) break;
    if (wait_for(s, POLLOUT, timeout_ms()) != Wait::ready) {
      if (sent == 0) errno = WSAETIMEDOUT;
      break;
    }
  }
  // A stop after part of the data still gives the count: 60 of 100 bytes returns 60, so callers
  // compare the result with the length they asked for.
  return sent > 0 || length == 0 ? static_cast<long>(sent) : -1;
}

long recv_within(SOCKET s, char *data, size_t length, int ms) {
  for (;;) {
    // Receiving is tried before waiting, so data that has already arrived costs no poll; after a
    // ready poll the loop comes back here.
    ssize_t n = recv(s, data, length, 0);
    if (n >= 0) return static_cast<long>(n);
    int error = WSAGetLastError();
    if (error == WSAEINTR) continue;
    if (error == WSAECONNRESET || error == WSAESHUTDOWN) return 0;
    if (error != WSAEWOULDBLOCK) return -1;
    switch (wait_for(s, POLLIN, ms)) {
      case Wait::ready: break;
      case Wait::timed_out: errno = WSAETIMEDOUT; return kRecvTimedOut;
      case Wait::failed: return -1;
    }
  }
}

bool is_clean_text(const char *text) {
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
    // The bytes are compared unsigned, so 0x80 and above pass; as signed values they would be
    // negative and fall under 0x20.
    if ((*p < 0x20 && *p != '\t') || *p == 0x7f) return false;
  }
  return true;
}

bool proxies_wanted() {
  const char *no_proxy = getenv("no_proxy");
  return no_proxy == nullptr || strcmp(no_proxy, "*") != 0;
}

const char *proxy_from_environment(const char *variable, const char *upper_variable) {
  if (!proxies_wanted()) return nullptr;
  const char *env = getenv(variable);
  // A lower-case variable that is set but empty still wins, since only a null result leads to the
  // upper-case one.
  return env != nullptr ? env : getenv(upper_variable);
}

xmlURIPtr parse_proxy_url(const char *url, const char *scheme) {
  xmlURIPtr uri = xmlParseURIRaw(url, 1);
  // The caller owns the returned URI and frees it with xmlFreeURI; a URI that fails a test here is
  // freed below.
  if (uri != nullptr && uri->scheme != nullptr && strcmp(uri->scheme, scheme) == 0 && uri->server != nullptr)
    return uri;
  if (uri != nullptr) xmlFreeURI(uri);
  return nullptr;
}

}  // namespace quorle::nano
