// The HTTP/1.0 client: one connection per request, the answer's head read line by line, its body handed
// out as a stream through a receive buffer of fixed size (gzip bodies inflated on the way), redirections
// followed within limits that keep a request's credentials and body with the server they were meant for.
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "nano_socket.h"
#include "quorle/errors.h"
#include "quorle/io.h"
#include "quorle/memory.h"
#include "quorle/nanohttp.h"
#include "quorle/strings.h"
#include "quorle/uri.h"
#include "squeeze.h"
#include "suite/mutex.h"

namespace {

using namespace quorle::nano;

// The states are tested as bits: send_bytes needs the writing bit and receive the reading bit, so
// a closed context, with no bit set, does neither.
constexpr int kStateClosed = 0;
constexpr int kStateWriting = 1;
constexpr int kStateReading = 2;
constexpr int kStateFinished = 4;

constexpr int kDefaultPort = 80;
// The most one receive asks for, and also the amount of consumed or missing space that makes
// receive move the unread bytes to the front.
constexpr int kRecvChunk = 4096;
constexpr int kRecvBufferSize = 65000;
constexpr int kLineMax = 4096;
// Counts the raw bytes of the head over all its lines, CR and LF included, not the length of one
// line.
constexpr size_t kHeadLimit = 64 * 1024;
constexpr int kMaxRedirections = 10;
constexpr int kGzipWindowBits = 31;

constexpr int kErrUrlSyntax = 2020;
constexpr int kErrUnknownHost = 2022;

// One request and its answer. Offsets into the receive buffer take the place of pointers, so that moving
// the unread bytes to the front needs no fix-ups.
struct xmlNanoHTTPCtxt {
  char *protocol;
  char *hostname;
  int port;
  char *path;
  char *query;
  SOCKET fd;
  int state;
  char *out;  // the request head as sent
  size_t outptr;  // how much of it went out
  char *in;  // the receive buffer, kRecvBufferSize bytes
  size_t content;  // where the body starts, once the head was read
  size_t inptr;  // end of the received bytes
  size_t inrptr;  // next byte to hand out
  int inlen;
  long last;  // result of the last receive: > 0 bytes, 0 closed, -1 error, kRecvTimedOut
  // Stays 0 until a well-formed status line was read.
  int returnValue;
  int64_t contentLength;  // -1 when not given
  // The whole header value, parameters included; mimeType holds its first token.
  char *contentType;
  char *location;
  char *authHeader;
  // The charset named in the Content-Type, not the Content-Encoding, which only shows in usesGzip.
  char *encoding;
  char *mimeType;
  z_stream_rec *strm;
  // Set even when the inflater could not be set up, so that reads fail instead of handing out
  // compressed bytes as plain ones.
  int usesGzip;
  int64_t bodyRead;  // body bytes (as sent, before inflating) taken from the buffer
  size_t headBytes;  // bytes of head lines read so far
  bool headTooLong;
  long long headDeadline;  // while the head is read: when the whole head must have come, else 0
  bool gzipEnded;
  bool failed;  // a read found the body broken; every later read fails too
};

// Proxy settings, written by start-up, xmlNanoHTTPScanProxy and clean-up.
char *g_proxy = nullptr;
// Only has a meaning while g_proxy is set.
int g_proxyPort = 0;
bool g_initialized = false;
// Held by xmlNanoHTTPInit and xmlNanoHTTPCleanup. xmlNanoHTTPScanProxy does not take it, because
// xmlNanoHTTPInit calls that function with the lock already held.
suite::static_mutex g_init_lock;

void http_err_memory(const char *extra) { __xmlSimpleError(XML_FROM_HTTP, XML_ERR_NO_MEMORY, nullptr, nullptr, extra); }

void http_err(int code, const char *extra) { __xmlIOErr(XML_FROM_HTTP, code, extra); }

// Copies exactly length bytes and adds the terminator, so the source needs none of its own. The
// caller owns the copy; null means memory ran out, which was already reported.
char *copy_range(const char *start, size_t length) {
  auto *copy = static_cast<char *>(xmlMallocAtomic(length + 1));
  if (copy == nullptr) {
    http_err_memory("allocating string");
    return nullptr;
  }
  memcpy(copy, start, length);
  copy[length] = 0;
  return copy;
}

char *copy_text(const char *text) { return text != nullptr ? copy_range(text, strlen(text)) : nullptr; }

// The test for 0 is needed because strchr also finds the terminator of its string and would accept
// a NUL as a token character.
bool is_token_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c != 0 && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Parts of the request line and the Host line: any control byte or space would end them early.
bool is_clean_word(const char *text) {
  // Read as unsigned, since bytes from 0x80 up would be negative where char is signed and be
  // refused as control bytes.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
    if (*p <= 0x20 || *p == 0x7f) return false;
  }
  return true;
}

// The caller's extra headers must be whole "Name: value" lines, each ended by CR LF, with no empty line.
bool are_clean_headers(const char *headers) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(headers);
  while (*p != 0) {
    const unsigned char *name = p;
    while (is_token_char(*p)) p++;
    // This also refuses an empty line, whose CR leaves the name empty, and a space between the
    // name and the colon.
    if (p == name || *p != ':') return false;
    // Only a CR ends the value. "A: b" without a line end is refused at its NUL, and a bare LF is
    // refused too, since it could start a header of its own.
    for (p++; *p != '\r'; p++) {
      if (*p == 0 || *p == '\n' || (*p < 0x20 && *p != '\t') || *p == 0x7f) return false;
    }
    // p stands on a CR, so p[1] is at worst the terminator and the read stays inside the string.
    if (p[1] != '\n') return false;
    p += 2;
  }
  return true;
}

// ---- contexts ----

xmlNanoHTTPCtxt *new_ctxt(const char *url) {
  auto *ctxt = static_cast<xmlNanoHTTPCtxt *>(xmlMalloc(sizeof(xmlNanoHTTPCtxt)));
  if (ctxt == nullptr) {
    http_err_memory("allocating context");
    return nullptr;
  }
  // Zeroing makes every owned pointer null, so free_ctxt can take the context at any stage of its
  // filling.
  memset(ctxt, 0, sizeof *ctxt);
  ctxt->port = kDefaultPort;
  ctxt->state = kStateClosed;
  // Zero is a valid descriptor, so the zeroed field must be overwritten or free_ctxt would close a
  // descriptor that is not its own.
  ctxt->fd = INVALID_SOCKET;
  ctxt->contentLength = -1;
  ctxt->last = 1;
  xmlURIPtr uri = xmlParseURIRaw(url, 1);
  // A URL that does not parse, or has no scheme or server, still gives a context, but with a null
  // protocol. send_request reports that as a syntax error, and method_redir takes it for another
  // server. Null is returned only when memory for the context runs out.
  if (uri == nullptr) return ctxt;
  if (uri->scheme != nullptr && uri->server != nullptr) {
    ctxt->protocol = copy_text(uri->scheme);
    ctxt->hostname = copy_text(uri->server);
    // A URL without a path asks for the root, as the request line must not have an empty target.
    ctxt->path = copy_text(uri->path != nullptr ? uri->path : "/");
    if (uri->query != nullptr) ctxt->query = copy_text(uri->query);
    if (uri->port != 0) ctxt->port = uri->port;
  }
  xmlFreeURI(uri);
  return ctxt;
}

// Releases whatever the context owns, at any stage of a request. Null is accepted because
// method_redir passes the previous context, and there is none on the first round.
void free_ctxt(xmlNanoHTTPCtxt *ctxt) {
  if (ctxt == nullptr) return;
  xmlFree(ctxt->hostname);
  xmlFree(ctxt->protocol);
  xmlFree(ctxt->path);
  xmlFree(ctxt->query);
  xmlFree(ctxt->out);
  xmlFree(ctxt->in);
  xmlFree(ctxt->contentType);
  xmlFree(ctxt->encoding);
  xmlFree(ctxt->mimeType);
  xmlFree(ctxt->location);
  xmlFree(ctxt->authHeader);
  // start_gzip leaves strm set only after a successful set-up, so inflateEnd gets an initialised
  // stream here. It must run before the stream's own memory goes.
  if (ctxt->strm != nullptr) {
    inflateEnd(ctxt->strm);
    xmlFree(ctxt->strm);
  }
  ctxt->state = kStateFinished;
  if (ctxt->fd != INVALID_SOCKET) closesocket(ctxt->fd);
  xmlFree(ctxt);
}

// ---- the connection ----

SOCKET connect_attempt(const sockaddr *address, socklen_t length) {
  ConnectFault fault;
  SOCKET s = connect_within(address, length, &fault);
  switch (fault) {
    case ConnectFault::none: break;
    case ConnectFault::socket: http_err(0, "socket failed\n"); break;
    case ConnectFault::connect: http_err(0, "error connecting to HTTP server"); break;
    case ConnectFault::poll: http_err(0, "Connect failed"); break;
    case ConnectFault::timed_out: http_err(0, "Connect attempt timed out"); break;
    case ConnectFault::sockopt: http_err(0, "getsockopt failed\n"); break;
    case ConnectFault::refused: http_err(0, "Error connecting to remote host"); break;
  }
  return s;
}

// Resolves the host and connects to its IPv4 addresses in the order given.
SOCKET connect_host(const char *host, int port) {
  addrinfo hints{};
  // Addresses of other families may come back as well; the loop below passes over those that are
  // not IPv4.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *results = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &results) != 0 || results == nullptr) {
    http_err(0, "getaddrinfo failed\n");
    return INVALID_SOCKET;
  }
  SOCKET s = INVALID_SOCKET;
  for (addrinfo *r = results; r != nullptr && s == INVALID_SOCKET; r = r->ai_next) {
    if (r->ai_family != AF_INET) continue;
    if (r->ai_addrlen > sizeof(sockaddr_in)) {
      http_err(0, "address size mismatch\n");
      break;
    }
    // The port is set on a copy, because the lookup was made without a service and its results
    // carry no useful port.
    sockaddr_in address;
    memcpy(&address, r->ai_addr, sizeof address);
    address.sin_port = htons(static_cast<uint16_t>(port));
    s = connect_attempt(reinterpret_cast<const sockaddr *>(&address), sizeof address);
  }
  freeaddrinfo(results);
  return s;
}

// A short send is reported but not returned, so send_request goes on to read whatever answer
// comes.
void send_bytes(xmlNanoHTTPCtxt *ctxt, const char *data, size_t length) {
  if ((ctxt->state & kStateWriting) == 0 || data == nullptr || length == 0) return;
  long sent = send_within(ctxt->fd, data, length);
  if (sent < static_cast<long>(length)) http_err(0, "send failed\n");
}

// What a receive into the buffer gave: bytes, the end of the connection, no room left while unread bytes
// wait, or a failure (memory, error, time-out; the last result tells which).
enum class Recv { data, closed, full, failed };

Recv receive(xmlNanoHTTPCtxt *ctxt) {
  if ((ctxt->state & kStateReading) == 0) return Recv::closed;
  // The buffer is allocated by the first receive, so a request that fails before reading never
  // needs it.
  if (ctxt->in == nullptr) {
    ctxt->in = static_cast<char *>(xmlMallocAtomic(kRecvBufferSize));
    if (ctxt->in == nullptr) {
      http_err_memory("allocating input");
      ctxt->last = -1;
      return Recv::failed;
    }
    ctxt->inlen = kRecvBufferSize;
    ctxt->content = ctxt->inptr = ctxt->inrptr = 0;
  }
  // The buffer never grows: the consumed bytes make room, and a full buffer waits for its reader.
  if (ctxt->inrptr > kRecvChunk || static_cast<size_t>(ctxt->inlen) - ctxt->inptr < kRecvChunk) {
    // With inptr 62000 and inrptr 5000, the 57000 unread bytes move to the front, inptr becomes
    // 57000 and inrptr 0. Pointers into the buffer taken before a receive are stale after it.
    size_t shift = ctxt->inrptr;
    memmove(ctxt->in, ctxt->in + shift, ctxt->inptr - shift);
    ctxt->inptr -= shift;
    ctxt->inrptr = 0;
    // The body's start moves along with the bytes, and stops at 0 once it was itself dropped.
    ctxt->content = ctxt->content > shift ? ctxt->content - shift : 0;
  }
  size_t room = static_cast<size_t>(ctxt->inlen) - ctxt->inptr;
  // Reached only when unread bytes fill the whole buffer. The caller must take some before another
  // receive can succeed.
  if (room == 0) return Recv::full;
  int wait = timeout_ms();
  // While the head is read, a wait is cut to what is left until the deadline. With a time-out of
  // 60000 ms and 2500 ms left, it waits 2500 ms; once the deadline has passed, the wait is 0 and
  // the result is a time-out without touching the socket.
  if (ctxt->headDeadline != 0) {
    long long left = ctxt->headDeadline - monotonic_ms();
    if (left < wait) wait = left > 0 ? static_cast<int>(left) : 0;
  }
  long n = wait > 0 ? recv_within(ctxt->fd, ctxt->in + ctxt->inptr, room < kRecvChunk ? room : kRecvChunk, wait)
                    : kRecvTimedOut;
  ctxt->last = n;
  if (n > 0) {
    ctxt->inptr += static_cast<size_t>(n);
    return Recv::data;
  }
  if (n == 0) return Recv::closed;
  // A time-out gets no report here. It stays in last, from which send_request reports it for the
  // head and fill_body decides whether it ends the body.
  if (n == -1) http_err(0, "recv failed\n");
  return Recv::failed;
}

// inrptr never passes inptr, because bytes are taken only after they were counted as unread;
// otherwise this subtraction would wrap.
size_t unread(const xmlNanoHTTPCtxt *ctxt) { return ctxt->inptr - ctxt->inrptr; }

// One head line without its CR LF, cut at kLineMax - 1 characters; null at the end of the answer.
char *read_line(xmlNanoHTTPCtxt *ctxt) {
  char line[kLineMax];
  int length = 0;
  while (length < kLineMax - 1) {
    if (unread(ctxt) == 0) {
      Recv r = receive(ctxt);
      // A failed receive drops the partial line; the reason is left in last.
      if (r == Recv::failed) return nullptr;
      // When the connection ends in the middle of a line, the part received is still returned, and
      // the next call gives null. A full buffer cannot occur here, as nothing is unread.
      if (r != Recv::data) return length > 0 ? copy_range(line, static_cast<size_t>(length)) : nullptr;
    }
    char c = ctxt->in[ctxt->inrptr++];
    // The flag lets send_request tell an oversized head from the end of the answer, since both
    // come back as null.
    if (++ctxt->headBytes > kHeadLimit) {
      ctxt->headTooLong = true;
      return nullptr;
    }
    if (c == '\n') break;
    // A CR is dropped wherever it stands, so lines ended by a bare LF are read as well.
    if (c != '\r') line[length++] = c;
  }
  // An empty line gives an empty string, not null; send_request relies on that to find the end of
  // the head.
  return copy_range(line, static_cast<size_t>(length));
}

// ---- the answer's head ----

bool starts_with_nocase(const char *line, const char *name, const char **value) {
  // The names passed in include the colon. The value handed back points into the line, past
  // leading spaces and tabs, so it must be copied before the line is freed.
  size_t n = strlen(name);
  if (xmlStrncasecmp(reinterpret_cast<const xmlChar *>(line), reinterpret_cast<const xmlChar *>(name),
                     static_cast<int>(n)) != 0)
    return false;
  line += n;
  while (*line == ' ' || *line == '\t') line++;
  *value = line;
  return true;
}

// Stops at the first blank, semicolon or comma, or at the end: "text/html; charset=UTF-8" gives 9.
size_t token_length(const char *text) { return strcspn(text, " \t;,"); }

// From "text/html; charset=UTF-8" this keeps the whole text as contentType, "text/html" as
// mimeType and "UTF-8" as encoding. A value without a charset leaves encoding as it was.
void set_content_type(xmlNanoHTTPCtxt *ctxt, const char *value) {
  replace(&ctxt->contentType, copy_text(value));
  replace(&ctxt->mimeType, copy_range(value, token_length(value)));
  const char *charset = strstr(value, "charset=");
  if (charset != nullptr) {
    charset += sizeof "charset=" - 1;
    replace(&ctxt->encoding, copy_range(charset, token_length(charset)));
  }
}

void start_gzip(xmlNanoHTTPCtxt *ctxt) {
  ctxt->usesGzip = 1;
  // A repeated Content-Encoding line keeps the one inflater already set up.
  if (ctxt->strm != nullptr) return;
  ctxt->strm = static_cast<z_stream_rec *>(xmlMalloc(sizeof(z_stream_rec)));
  if (ctxt->strm == nullptr) return;
  memset(ctxt->strm, 0, sizeof(z_stream_rec));
  if (inflateInit2_(ctxt->strm, kGzipWindowBits, SQ_VERSION_TEXT, static_cast<int>(sizeof(z_stream_rec))) !=
      STATUS_OK) {
    // Not set up, the stream must not reach inflateEnd, so it is freed here and the pointer
    // cleared; read_gzip then fails on the null.
    xmlFree(ctxt->strm);
    ctxt->strm = nullptr;
  }
}

void scan_status_line(xmlNanoHTTPCtxt *ctxt, const char *line) {
  // scan_answer has matched the five characters of "HTTP/" already.
  const char *p = line + 5;
  if (*p < '0' || *p > '9') return;
  while (*p >= '0' && *p <= '9') p++;
  // The minor version is optional, so "HTTP/2 200" gives 200 just as "HTTP/1.1 200 OK" does.
  if (*p == '.') {
    p++;
    while (*p >= '0' && *p <= '9') p++;
  }
  if (*p != ' ' && *p != '\t') return;
  while (*p == ' ' || *p == '\t') p++;
  int code = 0;
  if (*p < '0' || *p > '9') return;
  for (; *p >= '0' && *p <= '9'; p++) {
    // Keeps the arithmetic far from overflow: the largest code that can still grow is 99999, which
    // gives at most 999999. A longer number is ignored.
    if (code > 99999) return;
    code = code * 10 + (*p - '0');
  }
  // A number with other text stuck to it, such as "200x", is no status code, and returnValue keeps
  // its earlier value.
  if (*p != 0 && *p != ' ' && *p != '\t') return;
  ctxt->returnValue = code;
}

// Takes one non-empty head line and stores copies of the values it knows; other headers are
// ignored. The caller may free the line right afterwards.
void scan_answer(xmlNanoHTTPCtxt *ctxt, const char *line) {
  const char *value;
  if (strncmp(line, "HTTP/", 5) == 0) {
    scan_status_line(ctxt, line);
  } else if (starts_with_nocase(line, "Content-Type:", &value)) {
    set_content_type(ctxt, value);
  } else if (starts_with_nocase(line, "ContentType:", &value)) {
    // This spelling only fills a gap: it never replaces a type already known, while a later
    // Content-Type line replaces this one.
    if (ctxt->contentType == nullptr) set_content_type(ctxt, value);
  } else if (starts_with_nocase(line, "Location:", &value)) {
    replace(&ctxt->location, copy_text(value));
  } else if (starts_with_nocase(line, "WWW-Authenticate:", &value) ||
             starts_with_nocase(line, "Proxy-Authenticate:", &value)) {
    replace(&ctxt->authHeader, copy_text(value));
  } else if (starts_with_nocase(line, "Content-Encoding:", &value)) {
    if (xmlStrncasecmp(reinterpret_cast<const xmlChar *>(value), reinterpret_cast<const xmlChar *>("gzip"), 4) == 0)
      start_gzip(ctxt);
  } else if (starts_with_nocase(line, "Content-Length:", &value)) {
    char *end;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // error would spoil a good number.
    errno = 0;
    long long length = strtoll(value, &end, 10);
    // No digits, a negative number or an overflow count as no length given, so the body then runs
    // to the end of the connection.
    ctxt->contentLength = end != value && errno == 0 && length >= 0 ? length : -1;
  }
}

// ---- the body ----

// Body bytes the buffer may still hand out: never past a known length.
size_t body_available(const xmlNanoHTTPCtxt *ctxt) {
  size_t n = unread(ctxt);
  if (ctxt->contentLength >= 0) {
    // With a length of 100, 90 bytes taken and 25 unread, only 10 may be handed out. The
    // difference cannot be negative as long as take_body is given no more than this function
    // allows.
    int64_t left = ctxt->contentLength - ctxt->bodyRead;
    if (static_cast<int64_t>(n) > left) n = static_cast<size_t>(left);
  }
  return n;
}

// A body of unknown length is never complete by this test; one of length 0 is complete at once.
bool body_complete(const xmlNanoHTTPCtxt *ctxt) {
  return ctxt->contentLength >= 0 && ctxt->bodyRead >= ctxt->contentLength;
}

// The two counters must move together, or the known length would no longer match the place in the
// buffer.
void take_body(xmlNanoHTTPCtxt *ctxt, size_t n) {
  ctxt->inrptr += n;
  ctxt->bodyRead += static_cast<int64_t>(n);
}

// Receives until at least `wanted` body bytes are buffered or the buffer is full. False when the body is
// broken: the connection ended, failed or went silent before a known length was in.
bool fill_body(xmlNanoHTTPCtxt *ctxt, size_t wanted) {
  while (body_available(ctxt) < wanted && !body_complete(ctxt)) {
    Recv r = receive(ctxt);
    if (r == Recv::data) continue;
    // True does not promise the wanted number of bytes: a request for more than the buffer holds
    // ends here. Callers must ask body_available again.
    if (r == Recv::full) return true;
    bool unknown_length = ctxt->contentLength < 0;
    // Without a length, the connection's end is the body's end; a silent server ends it too.
    if (unknown_length && (r == Recv::closed || ctxt->last == kRecvTimedOut)) return true;
    // The bytes that came before the break are handed out first. The next call finds none left and
    // returns false, so the shortened body still ends in an error.
    if (!unknown_length && body_available(ctxt) > 0) return true;
    return false;
  }
  return true;
}

// Waits for len bytes before it copies, so a short count means the buffer filled up or the body
// ended or broke off. 0 is the end of the body and -1 a broken one.
int read_plain(xmlNanoHTTPCtxt *ctxt, char *dest, int len) {
  if (!fill_body(ctxt, static_cast<size_t>(len))) return -1;
  size_t n = body_available(ctxt);
  if (n > static_cast<size_t>(len)) n = static_cast<size_t>(len);
  memcpy(dest, ctxt->in + ctxt->inrptr, n);
  take_body(ctxt, n);
  return static_cast<int>(n);
}

int read_gzip(xmlNanoHTTPCtxt *ctxt, char *dest, int len) {
  if (ctxt->strm == nullptr) return -1;
  // Once the compressed stream has ended, further bytes from the server are ignored.
  if (ctxt->gzipEnded) return 0;
  z_stream_rec *strm = ctxt->strm;
  strm->out_ptr = reinterpret_cast<uint8_t *>(dest);
  strm->out_left = static_cast<uint32_t>(len);
  while (strm->out_left > 0) {
    if (body_available(ctxt) == 0) {
      // One byte is enough to go on: the inflater works on whatever has arrived instead of waiting
      // for a full buffer.
      bool more = fill_body(ctxt, 1);
      // fill_body also succeeds without bytes, when the body is complete or a body of unknown
      // length has ended, so the amount is checked again.
      if (!more || body_available(ctxt) == 0) {
        // The compressed stream stopped before its end.
        if (strm->out_left < static_cast<uint32_t>(len)) break;
        // Reached when this call produced no output. If there was some, it is returned first, and
        // the next call meets the same missing input and fails here.
        return -1;
      }
    }
    size_t available = body_available(ctxt);
    // Set anew on each round, because a receive may have moved the unread bytes.
    strm->in_ptr = reinterpret_cast<const uint8_t *>(ctxt->in + ctxt->inrptr);
    strm->in_left = static_cast<uint32_t>(available);
    int status = inflate(strm, FLUSH_NONE);
    // in_left is what the inflater did not use: with 1000 bytes offered and 200 left, 800 are
    // taken, and the rest is offered again.
    take_body(ctxt, available - strm->in_left);
    if (status == STATUS_STREAM_END) {
      ctxt->gzipEnded = true;
      break;
    }
    if (status != STATUS_OK) {
      if (strm->out_left < static_cast<uint32_t>(len)) {
        // The good output goes to the caller now, and the flag makes the next read return -1
        // instead of feeding the inflater again.
        ctxt->failed = true;
        break;
      }
      return -1;
    }
  }
  return len - static_cast<int>(strm->out_left);
}

// ---- requests ----

// Drops the rest of a redirection's answer: up to its length when it has one, else to the end.
void discard_body(xmlNanoHTTPCtxt *ctxt) {
  for (;;) {
    // Taking everything first leaves the buffer empty, so the receive that follows always has
    // room.
    take_body(ctxt, body_available(ctxt));
    if (body_complete(ctxt) || receive(ctxt) != Recv::data) return;
  }
}

// Both contexts need a protocol and a host name: method_redir checks the target's, and
// send_request has checked the other's. A URL without a port equals one that names port 80, as
// new_ctxt fills that in. Host names are compared without regard to case.
bool same_origin(const xmlNanoHTTPCtxt *a, const xmlNanoHTTPCtxt *b) {
  return strcmp(a->protocol, b->protocol) == 0 && a->port == b->port &&
         xmlStrcasecmp(reinterpret_cast<const xmlChar *>(a->hostname),
                       reinterpret_cast<const xmlChar *>(b->hostname)) == 0;
}

// Must run before build_head, which copies these parts into the head unchanged; a line break in
// one of them would add lines to the request. The host name and path must not be null.
bool request_is_clean(const xmlNanoHTTPCtxt *ctxt, const char *method, const char *content_type, const char *headers) {
  for (const char *p = method; *p != 0; p++) {
    if (!is_token_char(static_cast<unsigned char>(*p))) return false;
  }
  return *method != 0 && is_clean_word(ctxt->hostname) && is_clean_word(ctxt->path) &&
         (ctxt->query == nullptr || is_clean_word(ctxt->query)) &&
         (content_type == nullptr || is_clean_text(content_type)) && (headers == nullptr || are_clean_headers(headers));
}

// The request head, sized from its parts.
char *build_head(const xmlNanoHTTPCtxt *ctxt, const char *method, const char *content_type, const char *headers,
                 bool has_body, int body_length) {
  // The host name counts twice because a proxied request has it in the request line and in the
  // Host line. The 128 covers the fixed text, the port numbers, the length line and the
  // terminator.
  size_t size = strlen(method) + strlen(ctxt->hostname) * 2 + strlen(ctxt->path) + 128;
  if (ctxt->query != nullptr) size += strlen(ctxt->query) + 1;
  // The 16 is exactly "Content-Type: " plus CR LF.
  if (content_type != nullptr) size += strlen(content_type) + 16;
  if (headers != nullptr) size += strlen(headers);
  auto *head = static_cast<char *>(xmlMallocAtomic(size));
  if (head == nullptr) {
    http_err_memory("allocating header buffer");
    return nullptr;
  }
  int n;
  // A server asked directly gets only the path; a proxy needs the absolute URL to know where to
  // send the request.
  if (g_proxy == nullptr) {
    n = snprintf(head, size, "%s %s", method, ctxt->path);
  } else if (ctxt->port == kDefaultPort) {
    n = snprintf(head, size, "%s http://%s%s", method, ctxt->hostname, ctxt->path);
  } else {
    n = snprintf(head, size, "%s http://%s:%d%s", method, ctxt->hostname, ctxt->port, ctxt->path);
  }
  size_t used = static_cast<size_t>(n);
  // Appends at used. snprintf returns the length it wanted to write, so if size were too small,
  // used would pass it and size - used would wrap. Any line added to the head must therefore be
  // counted in size above.
  auto add = [&](const char *format, auto... args) {
    used += static_cast<size_t>(snprintf(head + used, size - used, format, args...));
  };
  if (ctxt->query != nullptr) add("?%s", ctxt->query);
  if (ctxt->port == kDefaultPort) {
    add(" HTTP/1.0\r\nHost: %s\r\n", ctxt->hostname);
  } else {
    add(" HTTP/1.0\r\nHost: %s:%d\r\n", ctxt->hostname, ctxt->port);
  }
  add("%s", "Accept-Encoding: gzip\r\n");
  if (content_type != nullptr) add("Content-Type: %s\r\n", content_type);
  if (headers != nullptr) add("%s", headers);
  // Decided by whether a body was given, not by its size: an empty but non-null body still
  // announces a length of 0.
  if (has_body) {
    add("Content-Length: %d\r\n\r\n", body_length);
  } else {
    add("%s", "\r\n");
  }
  return head;
}

// Sends one request and reads the answer's head. Null after a failure, with everything freed.
xmlNanoHTTPCtxt *send_request(const char *url, const char *method, const char *body, int body_length,
                              const char *content_type, const char *headers) {
  xmlNanoHTTPCtxt *ctxt = new_ctxt(url);
  if (ctxt == nullptr) return nullptr;
  // The scheme must be exactly "http", so a redirection to another scheme that method_redir
  // follows ends here with an error.
  if (ctxt->protocol == nullptr || strcmp(ctxt->protocol, "http") != 0) {
    http_err(kErrUrlSyntax, "Not a valid HTTP URI");
    free_ctxt(ctxt);
    return nullptr;
  }
  // Also catches a copy that failed in new_ctxt for lack of memory.
  if (ctxt->hostname == nullptr || ctxt->path == nullptr) {
    http_err(kErrUnknownHost, "Failed to identify host in URI");
    free_ctxt(ctxt);
    return nullptr;
  }
  if (!request_is_clean(ctxt, method, content_type, headers)) {
    http_err(kErrUrlSyntax, "Invalid characters in HTTP request\n");
    free_ctxt(ctxt);
    return nullptr;
  }
  // With a proxy only the connection changes; hostname keeps naming the target server for the head
  // and for same_origin.
  ctxt->fd = g_proxy != nullptr ? connect_host(g_proxy, g_proxyPort) : connect_host(ctxt->hostname, ctxt->port);
  if (ctxt->fd == INVALID_SOCKET) {
    free_ctxt(ctxt);
    return nullptr;
  }
  ctxt->out = build_head(ctxt, method, content_type, headers, body != nullptr, body_length);
  if (ctxt->out == nullptr) {
    free_ctxt(ctxt);
    return nullptr;
  }
  ctxt->state = kStateWriting;
  send_bytes(ctxt, ctxt->out, strlen(ctxt->out));
  ctxt->outptr = strlen(ctxt->out);
  if (body != nullptr) send_bytes(ctxt, body, static_cast<size_t>(body_length));
  // From here receive works and send_bytes does nothing, so the body must have gone out before.
  ctxt->state = kStateReading;

  // The bound of one wait holds for the whole head too: a head that trickles in is given up on.
  ctxt->headDeadline = monotonic_ms() + timeout_ms();
  for (;;) {
    char *line = read_line(ctxt);
    if (line == nullptr) break;
    bool blank = line[0] == 0;
    // inrptr stands just past the empty line, which is where the body reading goes on.
    if (blank) ctxt->content = ctxt->inrptr;
    if (!blank) scan_answer(ctxt, line);
    xmlFree(line);
    if (blank) break;
  }
  // Without this the body's receives would still be cut by the head's deadline; they get the full
  // time-out each.
  ctxt->headDeadline = 0;
  if (ctxt->headTooLong) {
    errno = EMSGSIZE;
    http_err(0, "header lines too long\n");
    free_ctxt(ctxt);
    return nullptr;
  }
  // The loop ends at the first receive that fails, so last still holds its result.
  if (ctxt->last == kRecvTimedOut) {
    errno = ETIMEDOUT;
    http_err(0, "the answer's head did not come within the time-out\n");
    free_ctxt(ctxt);
    return nullptr;
  }
  // The redirection target, resolved against the URL asked for.
  if (ctxt->location != nullptr) {
    // Location may be relative, and method_redir needs a full URL to compare servers and to send
    // the next request.
    xmlChar *target = xmlBuildURI(reinterpret_cast<const xmlChar *>(ctxt->location),
                                  reinterpret_cast<const xmlChar *>(url));
    replace(&ctxt->location, reinterpret_cast<char *>(target));
  }
  return ctxt;
}

xmlNanoHTTPCtxt *method_redir(const char *URL, const char *method, const char *input, char **contentType, char **redir,
                              const char *headers, int ilen) {
  if (URL == nullptr) return nullptr;
  if (method == nullptr) method = "GET";
  // Comes before the check for a negative length, so without a body any length is accepted and
  // ignored.
  if (input == nullptr) ilen = 0;
  if (ilen < 0) return nullptr;
  xmlNanoHTTPInit();
  // contentType works both ways: on entry it holds the type of the request body, on success it
  // gets a copy of the answer's type.
  const char *content_type = contentType != nullptr ? *contentType : nullptr;
  char *redirection = nullptr;
  int followed = 0;
  xmlNanoHTTPCtxt *ctxt = nullptr;
  for (;;) {
    xmlNanoHTTPCtxt *previous = ctxt;
    ctxt = send_request(redirection != nullptr ? redirection : URL, method, input, ilen, content_type, headers);
    free_ctxt(previous);
    if (ctxt == nullptr) {
      xmlFree(redirection);
      return nullptr;
    }
    // Only a 3xx answer with a Location is followed; anything else goes to the caller as it is.
    if (ctxt->location == nullptr || ctxt->returnValue < 300 || ctxt->returnValue > 399) break;
    // Another server gets neither the caller's headers nor the body: a GET follows without them, any other
    // method hands the answer back.
    xmlNanoHTTPCtxt *target = new_ctxt(ctxt->location);
    if (target == nullptr) break;
    // A target that cannot be parsed counts as another server. The null tests must come first,
    // since same_origin compares the strings directly.
    bool cross = target->protocol == nullptr || target->hostname == nullptr || !same_origin(ctxt, target);
    free_ctxt(target);
    // The caller gets the 3xx answer with its body unread and can find the target through
    // xmlNanoHTTPRedir.
    if (cross && strcmp(method, "GET") != 0) break;
    discard_body(ctxt);
    // Ten redirections are followed, which makes eleven requests at most; one more redirection
    // gives null.
    if (followed >= kMaxRedirections) {
      free_ctxt(ctxt);
      xmlFree(redirection);
      return nullptr;
    }
    followed++;
    // A copy is needed because the context that owns location is freed once the next request was
    // made.
    replace(&redirection, copy_text(ctxt->location));
    if (redirection == nullptr) {
      free_ctxt(ctxt);
      return nullptr;
    }
    if (cross) {
      // These stay cleared for the rest of the chain, even if a later redirection leads back to
      // the first server. Within one server the method, body and headers are sent again unchanged.
      headers = nullptr;
      input = nullptr;
      ilen = 0;
      content_type = nullptr;
    }
  }
  // The answer of a followed redirection names where it came from.
  if (ctxt->location == nullptr && redirection != nullptr) ctxt->location = copy_text(redirection);
  // The request's type string is overwritten here, not freed, so it stays the caller's. The new
  // copy is the caller's to free.
  if (contentType != nullptr) *contentType = copy_text(ctxt->contentType);
  if (redir != nullptr) {
    *redir = redirection;
  } else {
    xmlFree(redirection);
  }
  return ctxt;
}

// Writes the body as received (never inflated) to an open descriptor and closes the context. -1 for a
// write error or a body shorter than its announced length.
int save_body(xmlNanoHTTPCtxt *ctxt, int fd) {
  int result = 0;
  for (;;) {
    size_t n = body_available(ctxt);
    if (n == 0) {
      if (body_complete(ctxt)) break;
      if (!fill_body(ctxt, 1)) {
        result = -1;
        break;
      }
      n = body_available(ctxt);
      // A successful fill without bytes is the normal end of a body of unknown length.
      if (n == 0) break;
    }
    const char *data = ctxt->in + ctxt->inrptr;
    size_t written = 0;
    // write may take only part of the bytes, so it is repeated from where it stopped; an
    // interrupted call is simply tried again.
    while (written < n) {
      ssize_t w = write(fd, data + written, n - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      written += static_cast<size_t>(w);
    }
    take_body(ctxt, written);
    if (written < n) {
      result = -1;
      break;
    }
  }
  free_ctxt(ctxt);
  return result;
}

constexpr const char *kStandardOutputName = "-";

// The name "-" stands for standard output, which is neither opened nor truncated.
int open_output(const char *filename, mode_t mode) {
  if (strcmp(filename, kStandardOutputName) == 0) return STDOUT_FILENO;
  return open(filename, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
}

// A failed close counts as a failed save, since some write errors only show up then. Standard
// output is left open for the rest of the process.
int finish_output(int fd, int result) {
  if (fd != STDOUT_FILENO && close(fd) != 0) result = -1;
  return result;
}

}  // namespace

extern "C" {

// Called at the start of each request, with work done only until it has succeeded once. If the
// socket start-up fails, the flag stays false and the next call tries again.
QUORLE_EXPORT void xmlNanoHTTPInit(void) {
  suite::scoped_lock lock(g_init_lock);
  if (g_initialized) return;
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return;
  // A proxy set earlier through xmlNanoHTTPScanProxy wins over the environment.
  if (g_proxy == nullptr) {
    g_proxyPort = kDefaultPort;
    if (const char *env = proxy_from_environment("http_proxy", "HTTP_PROXY")) xmlNanoHTTPScanProxy(env);
  }
  g_initialized = true;
}

// Clearing the flag lets a later request initialise again and, with no proxy left, read the
// environment anew.
QUORLE_EXPORT void xmlNanoHTTPCleanup(void) {
  suite::scoped_lock lock(g_init_lock);
  xmlFree(g_proxy);
  g_proxy = nullptr;
  if (g_initialized) WSACleanup();
  g_initialized = false;
}

// The old setting goes before the new URL is looked at, so null turns the proxy off, and a URL
// that does not parse leaves none set.
QUORLE_EXPORT void xmlNanoHTTPScanProxy(const char *URL) {
  xmlFree(g_proxy);
  g_proxy = nullptr;
  g_proxyPort = kDefaultPort;
  if (URL == nullptr) return;
  xmlURIPtr uri = parse_proxy_url(URL, "http");
  if (uri == nullptr) {
    http_err(kErrUrlSyntax, "Syntax Error\n");
    return;
  }
  g_proxy = copy_text(uri->server);
  if (uri->port != 0) g_proxyPort = uri->port;
  xmlFreeURI(uri);
}

QUORLE_EXPORT void *xmlNanoHTTPMethodRedir(const char *URL, const char *method, const char *input, char **contentType,
                                           char **redir, const char *headers, int ilen) {
  // Cleared first so that the caller finds null after a failure and when nothing was followed.
  if (redir != nullptr) *redir = nullptr;
  return method_redir(URL, method, input, contentType, redir, headers, ilen);
}

QUORLE_EXPORT void *xmlNanoHTTPMethod(const char *URL, const char *method, const char *input, char **contentType,
                                      const char *headers, int ilen) {
  return method_redir(URL, method, input, contentType, nullptr, headers, ilen);
}

QUORLE_EXPORT void *xmlNanoHTTPOpen(const char *URL, char **contentType) {
  // Must be cleared before the call, because method_redir would take what it holds for the type of
  // the request body.
  if (contentType != nullptr) *contentType = nullptr;
  return method_redir(URL, nullptr, nullptr, contentType, nullptr, nullptr, 0);
}

QUORLE_EXPORT void *xmlNanoHTTPOpenRedir(const char *URL, char **contentType, char **redir) {
  if (contentType != nullptr) *contentType = nullptr;
  if (redir != nullptr) *redir = nullptr;
  return method_redir(URL, nullptr, nullptr, contentType, redir, nullptr, 0);
}

// Returns the bytes stored, 0 at the end of the body or for a len of 0 or less, and -1 for a
// broken body. An error lasts: the failed flag makes later reads return -1 without touching the
// connection.
QUORLE_EXPORT int xmlNanoHTTPRead(void *ctx, void *dest, int len) {
  auto *ctxt = static_cast<xmlNanoHTTPCtxt *>(ctx);
  if (ctxt == nullptr || dest == nullptr) return -1;
  if (len <= 0) return 0;
  if (ctxt->failed) return -1;
  int n = ctxt->usesGzip ? read_gzip(ctxt, static_cast<char *>(dest), len)
                         : read_plain(ctxt, static_cast<char *>(dest), len);
  if (n < 0) ctxt->failed = true;
  return n;
}

QUORLE_EXPORT void xmlNanoHTTPClose(void *ctx) { free_ctxt(static_cast<xmlNanoHTTPCtxt *>(ctx)); }

// Uses up the context: it is closed on success and on failure alike, except when an argument is
// null and nothing is done.
QUORLE_EXPORT int xmlNanoHTTPSave(void *ctxt, const char *filename) {
  if (ctxt == nullptr || filename == nullptr) return -1;
  int fd = open_output(filename, 0666);
  if (fd < 0) {
    xmlNanoHTTPClose(ctxt);
    return -1;
  }
  return finish_output(fd, save_body(static_cast<xmlNanoHTTPCtxt *>(ctxt), fd));
}

QUORLE_EXPORT int xmlNanoHTTPFetch(const char *URL, const char *filename, char **contentType) {
  if (filename == nullptr) return -1;
  void *ctxt = xmlNanoHTTPOpen(URL, contentType);
  if (ctxt == nullptr) return -1;
  int fd = open_output(filename, 0644);
  if (fd < 0) {
    xmlNanoHTTPClose(ctxt);
    // The type was already copied out by the open call, so it is taken back here. If saving fails
    // later, it stays set and is the caller's to free.
    if (contentType != nullptr) {
      xmlFree(*contentType);
      *contentType = nullptr;
    }
    return -1;
  }
  return finish_output(fd, save_body(static_cast<xmlNanoHTTPCtxt *>(ctxt), fd));
}

QUORLE_EXPORT int xmlNanoHTTPReturnCode(void *ctx) {
  return ctx != nullptr ? static_cast<xmlNanoHTTPCtxt *>(ctx)->returnValue : -1;
}

// A length above INT_MAX gives -1, the same as an unknown one. For a gzip answer this is the
// compressed size, not the number of bytes that reads will return.
QUORLE_EXPORT int xmlNanoHTTPContentLength(void *ctx) {
  if (ctx == nullptr) return -1;
  int64_t length = static_cast<xmlNanoHTTPCtxt *>(ctx)->contentLength;
  return length <= INT_MAX ? static_cast<int>(length) : -1;
}

// The string belongs to the context and is gone after xmlNanoHTTPClose or xmlNanoHTTPSave, so it
// must be copied to outlive them.
QUORLE_EXPORT const char *xmlNanoHTTPAuthHeader(void *ctx) {
  return ctx != nullptr ? static_cast<xmlNanoHTTPCtxt *>(ctx)->authHeader : nullptr;
}

// After followed redirections this is the URL the answer came from; for a 3xx answer handed back
// it is the target not followed.
QUORLE_EXPORT const char *xmlNanoHTTPRedir(void *ctx) {
  return ctx != nullptr ? static_cast<xmlNanoHTTPCtxt *>(ctx)->location : nullptr;
}

QUORLE_EXPORT const char *xmlNanoHTTPEncoding(void *ctx) {
  return ctx != nullptr ? static_cast<xmlNanoHTTPCtxt *>(ctx)->encoding : nullptr;
}

QUORLE_EXPORT const char *xmlNanoHTTPMimeType(void *ctx) {
  return ctx != nullptr ? static_cast<xmlNanoHTTPCtxt *>(ctx)->mimeType : nullptr;
}

}  // extern "C"
