// The WinHTTP stand-in's handles and requests: sessions, connections (a host and port) and requests, each
// request opening its own TCP connection (with TLS on it for a secure request) when it is sent and closing it
// when it is closed or redirected. Sockets stay non-blocking; every wait is a poll() bounded by the request's
// time-out.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "win32_text.h"
#include "winhttp_internal.h"
#include "winhttp_response.h"
#include "winhttp_tls.h"

namespace winhttp {

namespace {

// Runs HTTP requests behind handles that the caller sees as opaque pointers. The calls go in
// order: open a session, connect, open a request, send it, write the rest of any body, receive the
// response, then query headers and read data; Request's State turns away calls made out of turn.
// Sending builds and writes the head through send_head, and receiving loops through receive,
// follow and send_head until a response is final. Later handles copy the strings they need from
// earlier ones. Failures meet in a per-thread last_error, which success leaves as it was, so
// callers look at the return value first.
thread_local DWORD last_error = ERROR_SUCCESS;

// Each time-out limits one wait for the socket, not a whole transfer: a peer that keeps moving a
// few bytes can take longer in total. They are atomics because any thread may set them while
// others send; the three values are independent, so relaxed loads are enough.
std::atomic<int> connect_timeout_ms{60000};
std::atomic<int> send_timeout_ms{30000};
std::atomic<int> receive_timeout_ms{30000};

constexpr int max_redirects = 10;
constexpr uint32_t handle_magic = 0x57485454;  // "WHTT"

enum class Kind { session, connection, request };

// The common start of the three handle types. Callers hold a void pointer that is cast straight to
// Handle, so Handle has to stay the first base of each type, without virtual functions in the
// derived ones, for magic to be found at the pointer's address.
struct Handle {
  uint32_t magic;
  Kind kind;
};

struct Session : Handle {
  char *agent;
};

// Names a server and nothing more: no socket exists until a request is sent. Its agent is a copy,
// so the session can be closed while the connection is still in use.
struct Connection : Handle {
  char *agent;
  char *host;
  INTERNET_PORT port;  // 0: the scheme's default, chosen when a request is opened
};

// opened must stay the first value: requests come from calloc, and their zeroed state has to mean
// opened.
enum class State { opened, sent, received };

// Owns its strings, socket, TLS channel and response. drop_connection releases the last three and
// leaves the strings, so the same request can be pointed elsewhere and sent again; free_request
// releases everything.
struct Request : Handle {
  char *agent;
  char *host;  // changes with redirects
  INTERNET_PORT port;
  // A redirect can turn this from false to true; leaves_tls stops the opposite change.
  bool secure;
  char *verb;
  char *target;
  char *accept;  // the Accept header's value, or null
  char *headers;  // the caller's extra header lines, kept for redirects
  int fd;
  TlsChannel *tls;  // on fd, for a secure request
  State state;
  bool counted_body;  // the body's length was given (otherwise the caller frames it)
  // Bytes of the announced body not yet written. It means something only while counted_body is
  // true.
  uint64_t body_left;
  int redirects;
  // Taken once by send_head, so a later winhttp_set_timeouts does not alter the waits of a
  // response already under way.
  int receive_timeout;
  // Made by receive in memory from malloc, with this request as its source's context, so it has to
  // be destroyed before the request is freed.
  Response *response;
};

using win32_text::copy_text;

char *copy(const char *text) { return copy_text(text, strlen(text)); }

// Turns a caller's handle into the wanted type, or sets last_error and returns null. The magic is
// compared before the kind, so a foreign pointer gives ERROR_INVALID_HANDLE, while a real handle
// of another kind, such as a session passed where a request is due, gives
// ERROR_WINHTTP_INCORRECT_HANDLE_TYPE.
template <class T> T *handle_of(HINTERNET handle, Kind kind) {
  auto *h = static_cast<Handle *>(handle);
  if (h == nullptr || h->magic != handle_magic) {
    last_error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (h->kind != kind) {
    last_error = ERROR_WINHTTP_INCORRECT_HANDLE_TYPE;
    return nullptr;
  }
  return static_cast<T *>(h);
}

// ---- Sockets ----

DWORD send_all(Request *request, const void *data, size_t size) {
  // Writes all size bytes or fails; after a failure, part of the data may already have gone out.
  // On a secure request everything must pass through the TLS channel, because plain bytes on the
  // same socket would corrupt its record stream.
  if (request->tls != nullptr) return tls_send(request->tls, data, size);
  int fd = request->fd;
  const char *p = static_cast<const char *>(data);
  int timeout = send_timeout_ms.load(std::memory_order_relaxed);
  while (size > 0) {
    // MSG_NOSIGNAL makes a write to a connection the peer has closed fail with EPIPE; without it
    // the process would get SIGPIPE, which ends it by default.
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      DWORD status = wait_for(fd, POLLOUT, timeout);
      if (status != ERROR_SUCCESS) return status;
    } else if (n < 0 && errno != EINTR) {
      return ERROR_WINHTTP_CONNECTION_ERROR;
    }
  }
  return ERROR_SUCCESS;
}

// The ByteSource callback behind Response: context is the Request that receive passed in. A recv
// of 0 means the peer closed its side, which is success with *got at 0; whether the body was
// complete by then is for the Response to judge from its framing.
DWORD fill_from_socket(void *context, char *buffer, size_t size, size_t *got) {
  auto *request = static_cast<Request *>(context);
  if (request->tls != nullptr) return tls_receive(request->tls, buffer, size, got);
  *got = 0;
  for (;;) {
    ssize_t n = recv(request->fd, buffer, size, 0);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return ERROR_SUCCESS;
    }
    // It reads first and polls only when nothing is there, so data that has already arrived costs
    // no extra system call.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      DWORD status = wait_for(request->fd, POLLIN, request->receive_timeout);
      if (status != ERROR_SUCCESS) return status;
    } else if (errno != EINTR) {
      return ERROR_WINHTTP_CONNECTION_ERROR;
    }
  }
}

// Tries the host's addresses in the resolver's order until one accepts. On success the caller owns
// the socket in *fd; on failure *fd is left as it was. Each address gets the full connect
// time-out, so a host with three silent addresses can take three times as long.
DWORD connect_to(const char *host, INTERNET_PORT port, int *fd) {
  // A bracketed IPv6 literal is looked up without its brackets.
  char name[256];
  size_t length = strlen(host);
  if (length >= sizeof name) return ERROR_WINHTTP_NAME_NOT_RESOLVED;
  // For example "[::1]" is looked up as "::1". Only the local copy changes: request->host keeps
  // its brackets, which the Host header needs.
  if (length >= 2 && host[0] == '[' && host[length - 1] == ']') {
    memcpy(name, host + 1, length - 2);
    name[length - 2] = '\0';
  } else {
    memcpy(name, host, length + 1);
  }
  char service[8];
  snprintf(service, sizeof service, "%u", port);
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is already a number, so no service lookup is wanted, and AI_ADDRCONFIG leaves out
  // address families this machine has no address for.
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  struct addrinfo *found = nullptr;
  if (getaddrinfo(name, service, &hints, &found) != 0) return ERROR_WINHTTP_NAME_NOT_RESOLVED;
  DWORD status = ERROR_WINHTTP_CANNOT_CONNECT;
  int timeout = connect_timeout_ms.load(std::memory_order_relaxed);
  for (struct addrinfo *a = found; a != nullptr; a = a->ai_next) {
    // Non-blocking from the start, so that even connect returns at once and its wait can be
    // bounded; close-on-exec keeps the socket out of programs the process starts.
    int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) continue;
    int result = connect(s, a->ai_addr, a->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      status = wait_for(s, POLLOUT, timeout);
      int error = 0;
      socklen_t error_size = sizeof error;
      // poll reports a socket writable both when the connection is made and when it is refused;
      // SO_ERROR tells the two apart.
      if (status == ERROR_SUCCESS && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0)
        result = 0;
      else if (status == ERROR_SUCCESS) status = ERROR_WINHTTP_CANNOT_CONNECT;
    }
    if (result == 0) {
      // Requests go out as a head and then body pieces; waiting to coalesce them only adds latency.
      int one = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      freeaddrinfo(found);
      *fd = s;
      return ERROR_SUCCESS;
    }
    close(s);
    // A time-out is kept when a later address fails at once, so the caller learns that something
    // did not answer; a later address that has to be waited for replaces it with its own outcome.
    if (status != ERROR_WINHTTP_TIMEOUT) status = ERROR_WINHTTP_CANNOT_CONNECT;
  }
  freeaddrinfo(found);
  return status;
}

// Returns the request to having no connection, and can be called at any stage, including before
// one was made. The response goes first because it reads through fd and tls, and the TLS channel
// closes before the socket beneath it.
void drop_connection(Request *request) {
  if (request->response != nullptr) {
    // The Response was built with placement new in malloc memory, so its destructor is called by
    // hand and the block then goes to free.
    request->response->~Response();
    free(request->response);
    request->response = nullptr;
  }
  tls_close(request->tls);
  request->tls = nullptr;
  if (request->fd >= 0) close(request->fd);
  request->fd = -1;
}

// ---- Request heads ----

bool append(suite::growable<char> &out, const char *text, size_t length) {
  // Adds the bytes without a terminating zero; whoever needs a C string pushes the zero itself.
  // False means the buffer could not grow.
  size_t old = out.size();
  if (!out.resize(old + length)) return false;
  memcpy(out.data() + old, text, length);
  return true;
}

bool append(suite::growable<char> &out, const char *text) { return append(out, text, strlen(text)); }

// Extra header lines must each be "name: value" without control characters, so no caller text can add a
// line the caller did not write.
bool headers_are_sound(const char *headers) {
  const char *line = headers;
  while (*line != '\0') {
    const char *end = strstr(line, "\r\n");
    size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
    const char *colon = static_cast<const char *>(memchr(line, ':', length));
    // A line needs a colon, and not as its first character, which would leave the name empty.
    if (length != 0 && (colon == nullptr || colon == line)) return false;
    for (size_t i = 0; i < length; i++) {
      auto c = static_cast<unsigned char>(line[i]);
      // Lines are split only at CR LF, so a lone CR or LF is still inside the line here and is
      // refused as a control: "A: b\nC: d" fails. Tabs are allowed because header values may
      // contain them.
      if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    line += length + (end != nullptr ? 2 : 0);
  }
  return true;
}

// Looks at the start of each line only, so the name inside some value does not count. Null headers
// simply have no match.
bool has_header(const char *headers, const char *name) {
  size_t length = strlen(name);
  for (const char *line = headers; line != nullptr && *line != '\0';) {
    // The colon must follow the name directly, so "Transfer-Encoding-Note:" is not taken for
    // "Transfer-Encoding:". Reading line[length] stays in bounds because it happens only after
    // length characters have matched.
    if (strncasecmp(line, name, length) == 0 && line[length] == ':') return true;
    line = strstr(line, "\r\n");
    if (line != nullptr) line += 2;
  }
  return false;
}

// Connects, sets up TLS when asked, then writes the request line and headers in one piece. It
// serves both the first send and each redirect hop. On failure the socket or channel may still be
// set, and the callers clean up with drop_connection.
DWORD send_head(Request *request, uint64_t total_length) {
  DWORD status = connect_to(request->host, request->port, &request->fd);
  request->receive_timeout = receive_timeout_ms.load(std::memory_order_relaxed);
  if (status == ERROR_SUCCESS && request->secure)
    status = tls_open(request->fd, request->host, send_timeout_ms.load(std::memory_order_relaxed),
                      request->receive_timeout, &request->tls);
  if (status != ERROR_SUCCESS) return status;
  suite::growable<char> head;
  char number[32];
  bool ok = append(head, request->verb) && append(head, " ") && append(head, request->target) &&
            append(head, " HTTP/1.1\r\nHost: ") && append(head, request->host);
  // The port is named only when it is not the scheme's default: a secure request to 443 sends
  // "Host: example.com", one to 8443 sends "Host: example.com:8443".
  if (request->port != (request->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT)) {
    snprintf(number, sizeof number, ":%u", request->port);
    ok = ok && append(head, number);
  }
  ok = ok && append(head, "\r\nUser-Agent: ") && append(head, request->agent) && append(head, "\r\n");
  if (request->accept != nullptr)
    ok = ok && append(head, "Accept: ") && append(head, request->accept) && append(head, "\r\n");
  bool caller_frames = has_header(request->headers, "Transfer-Encoding");
  bool has_body = strcmp(request->verb, "GET") != 0 && strcmp(request->verb, "HEAD") != 0;
  // A POST without a body still says "Content-Length: 0", so the server does not wait or ask for a
  // length, while a bare GET or HEAD says nothing. A caller's Transfer-Encoding rules the header
  // out, as a message must not carry both.
  if (!caller_frames && (total_length > 0 || has_body)) {
    snprintf(number, sizeof number, "Content-Length: %llu\r\n", static_cast<unsigned long long>(total_length));
    ok = ok && append(head, number);
  }
  // Each request has a connection of its own.
  ok = ok && append(head, "Connection: close\r\n");
  if (request->headers != nullptr) {
    ok = ok && append(head, request->headers);
    size_t length = strlen(request->headers);
    // The caller may leave the CR LF off the last line; without this the blank line below would
    // only end that header, and the server would keep waiting for the end of the head.
    if (length > 0 && (length < 2 || strcmp(request->headers + length - 2, "\r\n") != 0))
      ok = ok && append(head, "\r\n");
  }
  ok = ok && append(head, "\r\n");
  if (!ok) return ERROR_NOT_ENOUGH_MEMORY;
  // With the caller framing the chunks, the number of bytes to come is unknown, so the checks
  // against body_left are switched off.
  request->counted_body = !caller_frames;
  request->body_left = total_length;
  return send_all(request, head.data(), head.size());
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether the reference begins with a scheme (a letter, then letters, digits, '+', '-' or '.', then ':').
bool has_scheme(const char *location, size_t length) {
  // "mailto:x" has a scheme; "a/b:c" has none, because the slash comes before the colon and ends
  // the search.
  if (length == 0 || !isalpha(static_cast<unsigned char>(location[0]))) return false;
  for (size_t i = 1; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(location[i]);
    if (c == ':') return true;
    if (!isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Points the request at the Location of a redirect: an absolute URL, a path on the same server, or a path
// relative to the current one. The fragment stays behind. A redirect to a scheme other than http and https
// fails, as a change to such a scheme does in WinHTTP.
DWORD follow(Request *request, const char *location, size_t length) {
  // location must end in a zero, since the comparisons below read it as a C string; receive passes
  // such a copy. The connection must already be dropped, as host, port and secure may change here.
  WCHAR *wide;
  size_t units;
  // "/x" stays on this server, whereas "//host/x" names another host and only borrows the current
  // scheme; the second character decides.
  bool same_server = length > 0 && location[0] == '/' && (length < 2 || location[1] != '/');
  bool absolute = !same_server &&
                  (strncasecmp(location, "http://", 7) == 0 || strncasecmp(location, "https://", 8) == 0);
  if (!same_server && !absolute && has_scheme(location, length)) return ERROR_WINHTTP_REDIRECT_FAILED;
  suite::growable<char> url;
  bool ok = true;
  if (!same_server && !absolute) {
    if (length >= 2 && location[0] == '/' && location[1] == '/') {
      ok = append(url, request->secure ? "https:" : "http:");
    } else {
      // A relative path replaces what follows the last slash of the current path, with the old
      // query dropped first so that a slash inside it is not mistaken for one: "/a/c?q=/1" and
      // "b?x" give "/a/b?x".
      const char *query = strchr(request->target, '?');
      size_t path_length = query != nullptr ? static_cast<size_t>(query - request->target) : strlen(request->target);
      while (path_length > 0 && request->target[path_length - 1] != '/') path_length--;
      ok = append(url, request->target, path_length);
      same_server = true;
    }
  }
  ok = ok && append(url, location, length) && url.push_back('\0');
  if (!ok) return ERROR_NOT_ENOUGH_MEMORY;
  size_t hash = strcspn(url.data(), "#");
  if (same_server) {
    // The peer chose this text and it goes straight into the next request line, so characters that
    // could break that line are refused.
    for (size_t i = 0; i < hash; i++)
      if (splits_requests(static_cast<unsigned char>(url[i]))) return ERROR_WINHTTP_INVALID_URL;
    if (hash == 0 || url[0] != '/') return ERROR_WINHTTP_REDIRECT_FAILED;
    char *target = copy_text(url.data(), hash);
    if (target == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    free(request->target);
    request->target = target;
    return ERROR_SUCCESS;
  }
  // The absolute form goes through split_url, which works on UTF-16; size() - 1 leaves out the
  // zero pushed above.
  wide = win32_text::utf8_to_utf16(url.data(), url.size() - 1, &units);
  if (wide == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  UrlParts parts;
  DWORD status = split_url(wide, units, &parts);
  if (status == ERROR_SUCCESS) {
    char *host = win32_text::utf16_to_utf8(wide + parts.host.start, parts.host.length);
    // The target: the path ("/" when empty) and the query.
    size_t query_length = 0;
    while (query_length < parts.extra.length && wide[parts.extra.start + query_length] != '#') query_length++;
    size_t target_start = parts.path.start;
    // One range covers the path and the query because the query follows the path directly in the
    // URL, also when the path is empty.
    size_t target_length = parts.path.length + query_length;
    char *rest = win32_text::utf16_to_utf8(wide + target_start, target_length);
    char *target = rest != nullptr ? static_cast<char *>(malloc(strlen(rest) + 2)) : nullptr;
    if (host == nullptr || target == nullptr) {
      status = ERROR_NOT_ENOUGH_MEMORY;
      free(host);
    } else {
      snprintf(target, strlen(rest) + 2, "%s%s", rest[0] == '/' ? "" : "/", rest);
      // The old strings go only now that both new ones exist, so a failed allocation leaves the
      // request's host and target usable.
      free(request->host);
      free(request->target);
      request->host = host;
      request->target = target;
      request->port = parts.port;
      request->secure = parts.scheme_number == INTERNET_SCHEME_HTTPS;
    }
    free(rest);
  }
  free(wide);
  return status;
}

// WinHTTP's default policy: a redirect from https down to http is not followed, its response is the answer.
bool leaves_tls(const Request *request, const char *location, size_t length) {
  return request->secure && length >= 7 && strncasecmp(location, "http://", 7) == 0;
}

// Reads response heads until one is final, leaving that response in the request for the query and
// read calls. On an error it returns with whatever is still open, and WinHttpReceiveResponse drops
// it.
DWORD receive(Request *request) {
  for (;;) {
    void *memory = malloc(sizeof(Response));
    if (memory == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    request->response = new (memory) Response(ByteSource{fill_from_socket, request});
    bool head = strcmp(request->verb, "HEAD") == 0;
    DWORD status = request->response->read_head(head);
    if (status != ERROR_SUCCESS) return status;
    size_t length;
    const char *location = request->response->header("Location", &length);
    bool may_follow = head || strcmp(request->verb, "GET") == 0;
    // Methods other than GET and HEAD get the redirect itself as their answer; so does a redirect
    // without a Location, which has nowhere to lead.
    if (!may_follow || !is_redirect(request->response->status()) || location == nullptr ||
        leaves_tls(request, location, length))
      return ERROR_SUCCESS;
    // Ten hops are followed; the eleventh redirect finds the counter at 10 and fails.
    if (request->redirects == max_redirects) return ERROR_WINHTTP_REDIRECT_FAILED;
    request->redirects++;
    // location points into the response's head text, which drop_connection frees, so follow needs
    // a copy of its own.
    char *target = copy_text(location, length);
    if (target == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    drop_connection(request);
    status = follow(request, target, length);
    free(target);
    // Only GET and HEAD come this far, so the new head announces no body. The caller's extra
    // headers are sent again, to the new host as well.
    if (status == ERROR_SUCCESS) status = send_head(request, 0);
    if (status != ERROR_SUCCESS) return status;
  }
}

// ---- Header queries ----

const char *const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a civil date, for the weekday.
int64_t days_from_civil(int year, int month, int day) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls at its very end, where it shifts no later month.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yoe = year - era * 400;
  // The day within that March-based year: 1 March gives 0 and 1 April (153 * 1 + 2) / 5 = 31, the
  // length of March. The fraction 153/5 reproduces the 31- and 30-day pattern without a table.
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years always have 146097 days, and 719468 moves day 0 to 1970-01-01. For 1994-11-06, era 4
  // and day-of-era 144155 give 584388 + 144155 - 719468 = 9075.
  return era * 146097 + doe - 719468;
}

// The three date forms HTTP recipients accept: "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94
// 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994".
bool parse_http_date(const char *value, size_t length, SYSTEMTIME *time) {
  char text[64], month[4] = "";
  // The value is not promised to end where length says, and sscanf needs a zero, so it is copied;
  // 64 characters leave ample room for the three forms.
  if (length >= sizeof text) return false;
  memcpy(text, value, length);
  text[length] = '\0';
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
  // %n stores how many characters were used and is not among the 6 conversions counted. Comparing
  // it with length refuses trailing text, and also a missing GMT, which would leave used at 0.
  if (sscanf(text, "%*[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", &day, month, &year, &hour, &minute, &second,
             &used) == 6 &&
      used == static_cast<int>(length)) {
  } else if (sscanf(text, "%*[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", &day, month, &year, &hour, &minute,
                    &second, &used) == 6 &&
             used == static_cast<int>(length)) {
    // Two-digit years split at 70: 94 becomes 1994 and 69 becomes 2069.
    year += year < 70 ? 2000 : 1900;
  } else if (sscanf(text, "%*[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", month, &day, &hour, &minute, &second, &year,
                    &used) == 6 &&
             used == static_cast<int>(length)) {
  } else {
    return false;
  }
  int month_number = 0;
  for (int i = 0; i < 12; i++)
    if (strcmp(month, month_names[i]) == 0) month_number = i + 1;
  // Second 60 is let through for leap seconds. 1601 is the first year that Windows' SYSTEMTIME
  // conversions take.
  if (month_number == 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 1601) return false;
  int64_t days = days_from_civil(year, month_number, day);
  time->wYear = static_cast<WORD>(year);
  time->wMonth = static_cast<WORD>(month_number);
  // Day 0 gives 11 % 7 = 4, Thursday with Sunday as 0; day 9075 gives (3 + 11) % 7 = 0, a Sunday.
  // Adding 11 rather than 4 keeps the sum positive for dates before 1970, where days % 7 can be as
  // low as -6.
  time->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  time->wDay = static_cast<WORD>(day);
  time->wHour = static_cast<WORD>(hour);
  time->wMinute = static_cast<WORD>(minute);
  time->wSecond = static_cast<WORD>(second);
  time->wMilliseconds = 0;
  return true;
}

// A header that is a decimal number within a DWORD, as WINHTTP_QUERY_FLAG_NUMBER answers it.
bool parse_decimal(const char *value, size_t length, DWORD *number) {
  // Digits only: an empty value, a sign or a space makes it not a number.
  if (length == 0) return false;
  uint64_t n = 0;
  for (size_t i = 0; i < length; i++) {
    if (value[i] < '0' || value[i] > '9') return false;
    n = n * 10 + static_cast<unsigned>(value[i] - '0');
    // Checked after every digit, so n never grows far enough to wrap its 64 bits, however long the
    // value: 4294967295 passes and 4294967296 does not.
    if (n > UINT32_MAX) return false;
  }
  *number = static_cast<DWORD>(n);
  return true;
}

const char *header_name(DWORD level) {
  switch (level) {
    case WINHTTP_QUERY_CONTENT_TYPE: return "Content-Type";
    case WINHTTP_QUERY_CONTENT_LENGTH: return "Content-Length";
    case WINHTTP_QUERY_LAST_MODIFIED: return "Last-Modified";
    case WINHTTP_QUERY_LOCATION: return "Location";
    default: return nullptr;
  }
}

}  // namespace

// Returns FALSE so that BOOL functions can write "return fail(code)"; functions that return
// pointers call it and then return null.
BOOL fail(DWORD code) noexcept {
  last_error = code;
  return FALSE;
}

// Waits until the socket is ready or timeout_ms has passed. A signal restarts the wait with the
// full time-out.
DWORD wait_for(int fd, short events, int timeout_ms) noexcept {
  struct pollfd p = {fd, events, 0};
  for (;;) {
    int n = poll(&p, 1, timeout_ms);
    // Errors and hang-ups also count as ready: the caller's next send, recv or SO_ERROR query then
    // reports what happened.
    if (n > 0) return ERROR_SUCCESS;
    if (n == 0) return ERROR_WINHTTP_TIMEOUT;
    if (errno != EINTR) return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

}  // namespace winhttp

using winhttp::fail;
using winhttp::handle_of;
using winhttp::Kind;
using winhttp::State;

DWORD GetLastError(void) { return winhttp::last_error; }

void SetLastError(DWORD code) { winhttp::last_error = code; }

// The connect and send values are read when a connection or a plain send starts, so a new send
// time-out also reaches later writes of a plain request that is already open.
void winhttp_set_timeouts(int connect_ms, int send_ms, int receive_ms) {
  winhttp::connect_timeout_ms = connect_ms;
  winhttp::send_timeout_ms = send_ms;
  winhttp::receive_timeout_ms = receive_ms;
}

char *win32_error_message(DWORD code) {
  const char *text = nullptr;
  switch (code) {
    case ERROR_INVALID_HANDLE: text = "The handle is invalid."; break;
    case ERROR_NOT_ENOUGH_MEMORY: text = "Not enough memory resources are available to process this command."; break;
    case ERROR_INVALID_PARAMETER: text = "The parameter is incorrect."; break;
    case ERROR_INSUFFICIENT_BUFFER: text = "The data area passed to a system call is too small."; break;
    case ERROR_MOD_NOT_FOUND: text = "The specified module could not be found."; break;
    case ERROR_PROC_NOT_FOUND: text = "The specified procedure could not be found."; break;
    default: break;
  }
  // Declared outside the if because text may point into it until the copy is made. The longest
  // message, "Unknown error 4294967295", takes 25 characters with its zero.
  char unknown[32];
  if (text == nullptr) {
    snprintf(unknown, sizeof unknown, "Unknown error %lu", static_cast<unsigned long>(code));
    text = unknown;
  }
  char *message = winhttp::copy(text);
  // Callers are promised a string and do not check for null, so running out of memory ends the
  // process here.
  if (message == nullptr) abort();
  return message;
}

// ---- The library and its functions ----

namespace {

int winhttp_module;  // its address is the module handle

struct Export {
  const char *name;
  FARPROC function;
};

// The function pointers lose their types here, so a caller has to cast each one back to its exact
// signature before calling it.
const Export exports[] = {
    {"WinHttpCloseHandle", reinterpret_cast<FARPROC>(WinHttpCloseHandle)},
    {"WinHttpCrackUrl", reinterpret_cast<FARPROC>(WinHttpCrackUrl)},
    {"WinHttpConnect", reinterpret_cast<FARPROC>(WinHttpConnect)},
    {"WinHttpCreateUrl", reinterpret_cast<FARPROC>(WinHttpCreateUrl)},
    {"WinHttpOpen", reinterpret_cast<FARPROC>(WinHttpOpen)},
    {"WinHttpOpenRequest", reinterpret_cast<FARPROC>(WinHttpOpenRequest)},
    {"WinHttpQueryDataAvailable", reinterpret_cast<FARPROC>(WinHttpQueryDataAvailable)},
    {"WinHttpQueryHeaders", reinterpret_cast<FARPROC>(WinHttpQueryHeaders)},
    {"WinHttpReadData", reinterpret_cast<FARPROC>(WinHttpReadData)},
    {"WinHttpReceiveResponse", reinterpret_cast<FARPROC>(WinHttpReceiveResponse)},
    {"WinHttpSendRequest", reinterpret_cast<FARPROC>(WinHttpSendRequest)},
    {"WinHttpWriteData", reinterpret_cast<FARPROC>(WinHttpWriteData)},
};

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) {
  if (name == nullptr || strcasecmp(name, "winhttp.dll") != 0) {
    fail(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return &winhttp_module;
}

// Names are compared with their case, unlike the library's name in LoadLibraryA. An unknown module
// and an unknown name give the same error.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == &winhttp_module && name != nullptr) {
    for (const Export &e : exports)
      if (strcmp(e.name, name) == 0) return e.function;
  }
  fail(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

namespace {

// UTF-8 of a caller's string; controls in the agent name become "_" so it cannot end its header line.
char *agent_text(LPCWSTR agent) {
  // A null agent becomes "WinHTTP". Accept types pass through here as well, for the same cleaning.
  // The result is the caller's to free, and null means out of memory.
  char *text = agent != nullptr ? win32_text::utf16_to_utf8(agent, win32_text::wide_length(agent))
                                : winhttp::copy("WinHTTP");
  if (text != nullptr)
    for (char *p = text; *p != '\0'; p++)
      if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '_';
  return text;
}

}  // namespace

// The unnamed parameters, access type, proxy settings and flags, have no effect: connections go
// directly to the server.
HINTERNET WinHttpOpen(LPCWSTR agent, DWORD, LPCWSTR, LPCWSTR, DWORD) {
  auto *session = static_cast<winhttp::Session *>(calloc(1, sizeof(winhttp::Session)));
  char *text = session != nullptr ? agent_text(agent) : nullptr;
  if (text == nullptr) {
    free(session);
    fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  session->magic = winhttp::handle_magic;
  session->kind = Kind::session;
  session->agent = text;
  return session;
}

// Only checks and stores the name; a host that does not exist shows up when a request is sent.
HINTERNET WinHttpConnect(HINTERNET session_handle, LPCWSTR server_name, INTERNET_PORT port, DWORD) {
  auto *session = handle_of<winhttp::Session>(session_handle, Kind::session);
  if (session == nullptr) return nullptr;
  if (server_name == nullptr || server_name[0] == 0) {
    fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t length = win32_text::wide_length(server_name);
  for (size_t i = 0; i < length; i++) {
    // The name ends up in the Host header and in URLs, so a slash, which would end the host there,
    // is refused along with the characters that split requests.
    if (winhttp::splits_requests(server_name[i]) || server_name[i] == '/') {
      fail(ERROR_WINHTTP_INVALID_URL);
      return nullptr;
    }
  }
  auto *connection = static_cast<winhttp::Connection *>(calloc(1, sizeof(winhttp::Connection)));
  if (connection != nullptr) {
    connection->host = win32_text::utf16_to_utf8(server_name, length);
    connection->agent = winhttp::copy(session->agent);
  }
  // calloc left unset members null, so whichever allocation failed, both can go to free.
  if (connection == nullptr || connection->host == nullptr || connection->agent == nullptr) {
    if (connection != nullptr) {
      free(connection->host);
      free(connection->agent);
    }
    free(connection);
    fail(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  connection->magic = winhttp::handle_magic;
  connection->kind = Kind::connection;
  connection->port = port;
  return connection;
}

namespace {

// Also used for a request that WinHttpOpenRequest could not finish: members not yet made are null,
// and fd is -1.
void free_request(winhttp::Request *request) {
  winhttp::drop_connection(request);
  free(request->agent);
  free(request->host);
  free(request->verb);
  free(request->target);
  free(request->accept);
  free(request->headers);
  request->magic = 0;
  free(request);
}

// The request target: the object name with spaces and characters beyond ASCII escaped (as UTF-8), as
// WinHTTP escapes them by default; controls, CR and LF are refused so that nothing can end the request line.
char *target_text(LPCWSTR object_name, DWORD *error) {
  // Returns a new string that always starts with a slash, which follow relies on when it resolves
  // relative redirects. On failure it returns null and sets *error, telling a bad name from a lack
  // of memory.
  static constexpr char hex[] = "0123456789ABCDEF";
  const WCHAR slash[] = {'/', 0};
  const WCHAR *name = object_name != nullptr && object_name[0] != 0 ? object_name : slash;
  size_t length = win32_text::wide_length(name);
  for (size_t i = 0; i < length; i++) {
    if (name[i] != ' ' && winhttp::splits_requests(name[i])) {
      *error = ERROR_WINHTTP_INVALID_URL;
      return nullptr;
    }
  }
  char *utf8 = win32_text::utf16_to_utf8(name, length);
  // At worst every byte becomes three characters, plus a leading slash and the zero.
  char *target = utf8 != nullptr ? static_cast<char *>(malloc(strlen(utf8) * 3 + 2)) : nullptr;
  if (target == nullptr) {
    free(utf8);
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  char *out = target;
  if (utf8[0] != '/') *out++ = '/';
  for (const char *p = utf8; *p != '\0'; p++) {
    auto c = static_cast<unsigned char>(*p);
    // "a b" becomes "/a%20b", and U+00E9, two bytes in UTF-8, becomes "%C3%A9". A "%" passes
    // unchanged, so names the caller has already escaped are not escaped twice.
    if (c > ' ' && c < 0x80) {
      *out++ = static_cast<char>(c);
    } else {
      *out++ = '%';
      *out++ = hex[c >> 4];
      *out++ = hex[c & 0xF];
    }
  }
  *out = '\0';
  free(utf8);
  return target;
}

}  // namespace

// Gathers all that the request needs without touching the network. The verb keeps its case, and
// later comparisons are exact, so "get" is not treated as GET. The version and referrer parameters
// are ignored.
HINTERNET WinHttpOpenRequest(HINTERNET connection_handle, LPCWSTR verb, LPCWSTR object_name, LPCWSTR, LPCWSTR,
                             LPCWSTR *accept_types, DWORD flags) {
  auto *connection = handle_of<winhttp::Connection>(connection_handle, Kind::connection);
  if (connection == nullptr) return nullptr;
  const WCHAR get[] = {'G', 'E', 'T', 0};
  const WCHAR *method = verb != nullptr ? verb : get;
  size_t method_length = win32_text::wide_length(method);
  for (size_t i = 0; i < method_length; i++) {
    if (method[i] >= 0x80 || winhttp::splits_requests(method[i])) {
      fail(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  // The default for every failure below; only target_text replaces it, when the name itself is at
  // fault.
  DWORD error = ERROR_NOT_ENOUGH_MEMORY;
  auto *request = static_cast<winhttp::Request *>(calloc(1, sizeof(winhttp::Request)));
  if (request == nullptr) {
    fail(error);
    return nullptr;
  }
  request->magic = winhttp::handle_magic;
  request->kind = Kind::request;
  // Has to be set before anything can fail: calloc left 0, which is a valid descriptor, and
  // free_request would close it.
  request->fd = -1;
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  request->port = connection->port != 0 ? connection->port
                  : request->secure     ? INTERNET_DEFAULT_HTTPS_PORT
                                        : INTERNET_DEFAULT_HTTP_PORT;
  request->agent = winhttp::copy(connection->agent);
  request->host = winhttp::copy(connection->host);
  request->verb = win32_text::utf16_to_utf8(method, method_length);
  request->target = target_text(object_name, &error);
  bool ok = request->agent != nullptr && request->host != nullptr && request->verb != nullptr &&
            request->target != nullptr;
  if (ok && accept_types != nullptr && accept_types[0] != nullptr) {
    suite::growable<char> accept;
    // The list ends at a null pointer. Its types are joined into one header value, such as
    // "text/html, image/png", with no comma before the first.
    for (LPCWSTR *type = accept_types; *type != nullptr && ok; type++) {
      char *text = agent_text(*type);
      ok = text != nullptr && (type == accept_types || winhttp::append(accept, ", ")) && winhttp::append(accept, text);
      free(text);
    }
    ok = ok && accept.push_back('\0');
    request->accept = ok ? winhttp::copy(accept.data()) : nullptr;
    ok = ok && request->accept != nullptr;
  }
  if (!ok) {
    free_request(request);
    fail(error);
    return nullptr;
  }
  return request;
}

// Closing a session or connection does not affect handles made from it, as they hold copies.
// Closing a request also ends its connection, even with the body unread.
BOOL WinHttpCloseHandle(HINTERNET handle) {
  auto *h = static_cast<winhttp::Handle *>(handle);
  if (h == nullptr || h->magic != winhttp::handle_magic) return fail(ERROR_INVALID_HANDLE);
  switch (h->kind) {
    case Kind::session: free(static_cast<winhttp::Session *>(h)->agent); break;
    case Kind::connection:
      free(static_cast<winhttp::Connection *>(h)->agent);
      free(static_cast<winhttp::Connection *>(h)->host);
      break;
    // free_request has already freed the handle, so this case must return instead of reaching the
    // lines after the switch.
    case Kind::request: free_request(static_cast<winhttp::Request *>(h)); return TRUE;
  }
  h->magic = 0;
  free(h);
  return TRUE;
}

BOOL WinHttpSendRequest(HINTERNET request_handle, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                        DWORD optional_length, DWORD total_length, DWORD_PTR) {
  auto *request = handle_of<winhttp::Request>(request_handle, Kind::request);
  if (request == nullptr) return FALSE;
  // A request is sent once; it becomes sendable again only after a failed send or a failed
  // receive.
  if (request->state != State::opened) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  if (optional_length > total_length && total_length != 0) return fail(ERROR_INVALID_PARAMETER);
  free(request->headers);
  request->headers = nullptr;
  if (headers != nullptr) {
    size_t length = headers_length == static_cast<DWORD>(-1) ? win32_text::wide_length(headers) : headers_length;
    request->headers = win32_text::utf16_to_utf8(headers, length);
    if (request->headers == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    if (!winhttp::headers_are_sound(request->headers)) return fail(ERROR_INVALID_PARAMETER);
  }
  // The length to announce is the larger of the two. A total of 100 with 20 optional bytes
  // announces 100 and leaves 80 for WinHttpWriteData; a total of 0 with 20 optional bytes
  // announces 20 and leaves none.
  uint64_t total = total_length > optional_length ? total_length : optional_length;
  DWORD status = winhttp::send_head(request, total);
  if (status == ERROR_SUCCESS && optional_length > 0) {
    status = winhttp::send_all(request, optional, optional_length);
    request->body_left -= optional_length;
  }
  if (status != ERROR_SUCCESS) {
    // The state is still opened, so the caller may try again, and the next send starts from a
    // clean connection.
    winhttp::drop_connection(request);
    return fail(status);
  }
  request->state = State::sent;
  return TRUE;
}

// Sends a further piece of the body, all of it or an error; *written is never a partial count. A
// failure leaves the request in the sent state with its connection open.
BOOL WinHttpWriteData(HINTERNET request_handle, const void *buffer, DWORD count, LPDWORD written) {
  auto *request = handle_of<winhttp::Request>(request_handle, Kind::request);
  if (request == nullptr) return FALSE;
  if (written == nullptr || (buffer == nullptr && count > 0)) return fail(ERROR_INVALID_PARAMETER);
  *written = 0;
  if (request->state != State::sent) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // Bytes beyond the announced length would be read by the server as the start of another request.
  if (request->counted_body && count > request->body_left) return fail(ERROR_INVALID_PARAMETER);
  DWORD status = winhttp::send_all(request, buffer, count);
  if (status != ERROR_SUCCESS) return fail(status);
  if (request->counted_body) request->body_left -= count;
  *written = count;
  return TRUE;
}

// Waits for the final response's head, following redirects on the way. The body is not read here
// but as the caller asks for it.
BOOL WinHttpReceiveResponse(HINTERNET request_handle, LPVOID) {
  auto *request = handle_of<winhttp::Request>(request_handle, Kind::request);
  if (request == nullptr) return FALSE;
  if (request->state != State::sent) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  // A body announced but not all written leaves the server waiting for it.
  if (request->counted_body && request->body_left > 0) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  DWORD status = winhttp::receive(request);
  if (status != ERROR_SUCCESS) {
    winhttp::drop_connection(request);
    // With the connection gone, only a new send can go on from here.
    request->state = State::opened;
    return fail(status);
  }
  request->state = State::received;
  return TRUE;
}

// Answers from the head already in memory. The name and index parameters are ignored: of repeated
// headers, the first one is the answer.
BOOL WinHttpQueryHeaders(HINTERNET request_handle, DWORD info_level, LPCWSTR, LPVOID buffer, LPDWORD buffer_length,
                         LPDWORD) {
  auto *request = handle_of<winhttp::Request>(request_handle, Kind::request);
  if (request == nullptr) return FALSE;
  if (buffer_length == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (request->state != State::received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  const winhttp::Response &response = *request->response;
  // The low 16 bits choose the header and the high bits how it is returned. If both flags are set,
  // the number wins because it is tested first.
  DWORD level = info_level & 0xFFFFu;
  size_t length = 0;
  const char *value;
  if (level == WINHTTP_QUERY_STATUS_CODE) {
    value = response.status_text(&length);
  } else if (level == WINHTTP_QUERY_STATUS_TEXT) {
    value = response.reason(&length);
  } else {
    const char *name = winhttp::header_name(level);
    if (name == nullptr) return fail(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
    value = response.header(name, &length);
    if (value == nullptr) return fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
  }
  if ((info_level & WINHTTP_QUERY_FLAG_NUMBER) != 0) {
    DWORD number;
    // The value is parsed before the buffer is looked at, so a caller asking only for the size
    // already learns when the header is no number.
    if (!winhttp::parse_decimal(value, length, &number)) return fail(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
    if (buffer == nullptr || *buffer_length < sizeof number) {
      *buffer_length = sizeof number;
      return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    memcpy(buffer, &number, sizeof number);
    *buffer_length = sizeof number;
    return TRUE;
  }
  if ((info_level & WINHTTP_QUERY_FLAG_SYSTEMTIME) != 0) {
    SYSTEMTIME time;
    if (!winhttp::parse_http_date(value, length, &time)) return fail(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
    if (buffer == nullptr || *buffer_length < sizeof time) {
      *buffer_length = sizeof time;
      return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    memcpy(buffer, &time, sizeof time);
    *buffer_length = sizeof time;
    return TRUE;
  }
  size_t units;
  WCHAR *wide = win32_text::utf8_to_utf16(value, length, &units);
  if (wide == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
  // The size in bytes with the zero: "404" needs (3 + 1) * 2 = 8. On success the length reported
  // is 6, without the zero, though the zero is copied too.
  DWORD needed = static_cast<DWORD>((units + 1) * sizeof(WCHAR));
  if (buffer == nullptr || *buffer_length < needed) {
    free(wide);
    *buffer_length = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(buffer, wide, needed);
  free(wide);
  *buffer_length = static_cast<DWORD>(units * sizeof(WCHAR));
  return TRUE;
}

// May wait for the network when nothing has arrived yet. Success with 0 means the body has ended.
BOOL WinHttpQueryDataAvailable(HINTERNET request_handle, LPDWORD available) {
  auto *request = handle_of<winhttp::Request>(request_handle, Kind::request);
  if (request == nullptr) return FALSE;
  if (request->state != State::received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  size_t count;
  DWORD status = request->response->available(&count);
  if (status != ERROR_SUCCESS) return fail(status);
  if (available != nullptr) *available = static_cast<DWORD>(count);
  return TRUE;
}

// May return fewer bytes than asked for; the body has ended only when a call with a non-zero count
// succeeds with *read at 0.
BOOL WinHttpReadData(HINTERNET request_handle, LPVOID buffer, DWORD count, LPDWORD read) {
  auto *request = handle_of<winhttp::Request>(request_handle, Kind::request);
  if (request == nullptr) return FALSE;
  if (read == nullptr || (buffer == nullptr && count > 0)) return fail(ERROR_INVALID_PARAMETER);
  *read = 0;
  if (request->state != State::received) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  size_t got;
  DWORD status = request->response->read_body(buffer, count, &got);
  // A body cut short arrives here as an error rather than as an ordinary end, so a truncated
  // download can be told from a whole one.
  if (status != ERROR_SUCCESS) return fail(status);
  *read = static_cast<DWORD>(got);
  return TRUE;
}
