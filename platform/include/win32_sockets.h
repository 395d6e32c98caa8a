// Stand-ins for the Windows Sockets calls the HTTP and FTP clients are written against, over POSIX
// sockets: start-up and clean-up counting, closesocket, ioctlsocket for non-blocking mode, error codes
// read from errno, and WSAPoll, which takes the place of select so that descriptors above 1023 work.
// Everything else (socket, connect, send, recv, bind, listen, getsockname, getaddrinfo) has the same
// name and meaning on both systems and is called directly.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

#define WSAEWOULDBLOCK EWOULDBLOCK
#define WSAEINPROGRESS EINPROGRESS
#define WSAEINTR EINTR
#define WSAECONNRESET ECONNRESET
#define WSAESHUTDOWN EPIPE
#define WSAETIMEDOUT ETIMEDOUT

#ifndef FIONBIO
#define FIONBIO 0x5421
#endif

struct WSADATA {
  unsigned short wVersion;
  unsigned short wHighVersion;
};

inline unsigned short MAKEWORD(unsigned char low, unsigned char high) {
  return static_cast<unsigned short>(low | (high << 8));
}

// How many start-ups are not yet matched by a clean-up: each library that starts the sockets stops them
// once, and a count left above zero shows a missing clean-up.
inline std::atomic<int> &wsa_startup_count() {
  static std::atomic<int> count{0};
  return count;
}

inline int WSAStartup(unsigned short version, WSADATA *data) {
  if (data != nullptr) data->wVersion = data->wHighVersion = version;
  wsa_startup_count().fetch_add(1);
  return 0;
}

inline int WSACleanup() {
  int expected = wsa_startup_count().load();
  while (expected > 0 && !wsa_startup_count().compare_exchange_weak(expected, expected - 1)) {
  }
  return expected > 0 ? 0 : SOCKET_ERROR;
}

inline int WSAGetLastError() { return errno; }

inline int closesocket(SOCKET s) { return close(s); }

// Only FIONBIO is used: a non-zero argument makes the socket non-blocking.
inline int ioctlsocket(SOCKET s, long command, unsigned long *argument) {
  if (command != FIONBIO || argument == nullptr) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return SOCKET_ERROR;
  flags = *argument != 0 ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return fcntl(s, F_SETFL, flags) < 0 ? SOCKET_ERROR : 0;
}

using WSAPOLLFD = pollfd;

inline int WSAPoll(WSAPOLLFD *fds, unsigned long count, int timeout_ms) {
  return poll(fds, static_cast<nfds_t>(count), timeout_ms);
}

// Sends never raise SIGPIPE on a connection the peer has closed: the caller sees the error instead.
inline ssize_t send_nosignal(SOCKET s, const void *data, size_t length) { return send(s, data, length, MSG_NOSIGNAL); }
