// What the HTTP and FTP clients share: the one bound on every network wait, connecting with that bound,
// sending everything with it, waiting for a socket, and the checks that keep outside text out of the
// commands and headers the clients send, and reading the proxy settings.
#pragma once

#include <stddef.h>

#include "quorle/memory.h"
#include "quorle/uri.h"
#include "win32_sockets.h"

namespace quorle::nano {

// Every connect, every wait for data and every wait to send gives up after this long.
constexpr int kTimeoutMs = 60 * 1000;

// The bound in force: kTimeoutMs, unless a test shortened it.
int timeout_ms();
// Test hook: sets the bound (0 or less restores kTimeoutMs).
void set_timeout_ms_for_tests(int ms);

// Milliseconds of a clock that never goes back.
long long monotonic_ms();

enum class Wait { ready, timed_out, failed };

// Waits up to ms for the events (POLLIN, POLLOUT) on one socket; an interrupted wait resumes with the time
// left. An error or hang-up on the socket counts as ready, so the next call sees it.
Wait wait_for(SOCKET s, short events, int ms);

enum class ConnectFault { none, socket, connect, poll, timed_out, sockopt, refused };

// A non-blocking TCP connection to the address, made within the bound; the socket stays non-blocking.
SOCKET connect_within(const sockaddr *address, socklen_t length, ConnectFault *fault);

// Sends all bytes, waiting up to the bound each time the socket is full. The count sent, or -1 when an
// error or a time-out stopped it before anything went out.
long send_within(SOCKET s, const char *data, size_t length);

// Receives up to length bytes after waiting up to the bound: the count, 0 when the peer closed, -1 on an
// error, -2 on a time-out.
constexpr long kRecvTimedOut = -2;
long recv_within(SOCKET s, char *data, size_t length, int ms);

// True when text holds none of the bytes that would end a command or a header line early (CR, LF, NUL)
// or any other control byte.
bool is_clean_text(const char *text);

// Frees what the field holds and makes it hold the value.
inline void replace(char **field, char *value) {
  xmlFree(*field);
  *field = value;
}

// False when no_proxy is "*": the environment then names no proxy for any host.
bool proxies_wanted();

// The proxy URL the environment names (the variable in lower case, else in upper case), or null when it
// names none or no_proxy is "*".
const char *proxy_from_environment(const char *variable, const char *upper_variable);

// The proxy URL parsed when it is a URL of the scheme that names a server; null otherwise.
xmlURIPtr parse_proxy_url(const char *url, const char *scheme);

}  // namespace quorle::nano
