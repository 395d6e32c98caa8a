// The FTP client: one control connection per context, logins directly or through an FTP proxy (the SITE and
// USER@host methods), data connections in passive mode (to the control connection's own peer) or active
// mode (accepting only that peer), transfers read as a stream or through callbacks, and listings parsed
// entry by entry. Every wait is bounded; nothing the URL or a caller supplies can add a command.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nano_ftp_list.h"
#include "nano_socket.h"
#include "quorle/errors.h"
#include "quorle/io.h"
#include "quorle/memory.h"
#include "quorle/nanoftp.h"
#include "quorle/uri.h"
#include "suite/mutex.h"

namespace {

using namespace quorle::nano;

// Also stands in for a port of 0 when connecting, which is how a proxy URL without a port ends up
// here.
constexpr int kDefaultPort = 21;
// The context's array is one byte longer, which leaves room for a terminating zero after a
// completely full buffer.
constexpr int kReplyBufferSize = 1024;
constexpr int kDataBlock = 4096;
constexpr int kListBuffer = 4096;
// The length of one wait on the data socket before the control connection is looked at as well.
constexpr int kPollTransferMs = 1000;
// The longest wait for the final reply once the data is over; a shorter network bound takes
// precedence.
constexpr int kCloseWaitMs = 15 * 1000;
// One reply may hold this many lines and bytes, and takes at most the network bound as a whole: a server
// that never finishes one is given up on.
constexpr int kMaxReplyLines = 1000;
constexpr long kMaxReplyBytes = 64 * 1024;

constexpr int kErrPasvAnswer = 2000;
constexpr int kErrAccnt = 2002;
constexpr int kErrUrlSyntax = 2003;

// Sent as the password of an anonymous login and whenever the URL gives none: an e-mail address with an
// empty domain, as anonymous servers expect.
constexpr const char kAnonymousPassword[] = "guestuser@";

// The proxy methods a login may use; the one that worked is kept for later logins.
constexpr int kProxyTryBoth = 0;
// These values are also what xmlNanoFTPProxy takes as its type; a login through the proxy fails
// for a type other than these three.
constexpr int kProxySite = 1;
constexpr int kProxyUserAtHost = 2;

// One FTP session. It owns its strings and both sockets, and xmlNanoFTPFreeCtxt releases them all.
// Reply text is held in controlBuf, with the unread part running from controlBufIndex up to
// controlBufUsed, and 0 <= controlBufIndex <= controlBufUsed <= kReplyBufferSize must hold,
// because read_response computes lengths from these numbers.
struct xmlNanoFTPCtxt {
  char *protocol;
  char *hostname;
  int port;
  char *path;
  char *user;
  char *passwd;
  // The peer of the control connection, which is the proxy when one is set. Passive data
  // connections go to this address, and active ones are accepted from it alone.
  sockaddr_in ftpAddr;
  // Starts as 1. An unusable answer to PASV can set it to 0, and later data connections then use
  // PORT.
  int passive;
  SOCKET controlFd;
  SOCKET dataFd;
  char controlBuf[kReplyBufferSize + 1];
  int controlBufIndex;
  int controlBufUsed;
  // Where the text after the last final reply's three digits starts; scan_pasv reads the address
  // numbers from there.
  int controlBufAnswer;
  bool dataListening;  // dataFd is the listening socket of an active transfer, not yet accepted
};

// The proxy settings are shared by all contexts. A non-null host here sends each new control
// connection to the proxy instead of the context's own host.
char *g_proxy = nullptr;
int g_proxyPort = 0;
char *g_proxyUser = nullptr;
char *g_proxyPasswd = nullptr;
int g_proxyType = kProxyTryBoth;
bool g_initialized = false;
suite::static_mutex g_init_lock;

void ftp_err(int code, const char *extra) { __xmlIOErr(XML_FROM_FTP, code, extra); }

// Null comes back both for a null text and when memory runs out. The copy belongs to the caller.
char *copy_text(const char *text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  auto *copy = static_cast<char *>(xmlMallocAtomic(n + 1));
  if (copy != nullptr) memcpy(copy, text, n + 1);
  return copy;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes one part of a URL after the URL was split. Null when the result would hold a byte that
// ends a command (NUL, CR, LF) or memory runs out; *bad tells which.
char *decode_part(const char *raw, size_t length, bool *bad) {
  auto *out = static_cast<char *>(xmlMallocAtomic(length + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    char c = raw[i];
    // An escape counts only when both hex digits lie inside this part; otherwise the '%' is kept
    // as it is. In "a%2Fb" the digits give 2 * 16 + 15 = 47, a '/', while the '%' of a trailing
    // "%4" stays a plain character.
    if (c == '%' && i + 2 < length && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
      c = static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
      i += 2;
    }
    // The test comes after decoding, so "%0A" (0 * 16 + 10 = 10, a line feed) is refused just like
    // a raw one.
    if (c == 0 || c == '\r' || c == '\n') {
      *bad = true;
      xmlFree(out);
      return nullptr;
    }
    out[n++] = c;
  }
  out[n] = 0;
  return out;
}

// A command argument from a caller or a setting: CR and LF would start another command.
bool is_clean_argument(const char *text) { return text == nullptr || strpbrk(text, "\r\n") == nullptr; }

// Resetting the handle makes a second call do nothing, so cleanup paths may overlap without
// closing a number that has since been given to another socket.
void close_socket(SOCKET *s) {
  if (*s != INVALID_SOCKET) closesocket(*s);
  *s = INVALID_SOCKET;
}

void close_data(xmlNanoFTPCtxt *ctxt) {
  close_socket(&ctxt->dataFd);
  // The flag must fall together with the socket: left set, it would make accept_data treat the
  // next passive connection as a listening socket.
  ctxt->dataListening = false;
}

// Sends one command formatted into a buffer of the command's size. Negative when it could not be sent.
int send_line(xmlNanoFTPCtxt *ctxt, const char *line) {
  if (ctxt->controlFd == INVALID_SOCKET) return -1;
  long n = send_within(ctxt->controlFd, line, strlen(line));
  // A partly sent command counts as a failure, since the server cannot act on half a line. The
  // length is cast to a signed type so that -1 compares as smaller instead of turning into a huge
  // count.
  if (n < static_cast<long>(strlen(line))) {
    ftp_err(0, "send failed");
    return n < 0 ? static_cast<int>(n) : -1;
  }
  return static_cast<int>(n);
}

// N is deduced from the caller's array, so the bound given to snprintf always matches the buffer.
// The argument goes in as it is; callers must have refused line breaks in it before.
template <size_t N> int send_command(xmlNanoFTPCtxt *ctxt, char (&buffer)[N], const char *verb, const char *argument) {
  if (argument != nullptr) {
    snprintf(buffer, N, "%s %s\r\n", verb, argument);
  } else {
    snprintf(buffer, N, "%s\r\n", verb);
  }
  return send_line(ctxt, buffer);
}

// ---- replies ----

bool is_final_line(const char *line, size_t length) {
  // "220 ready" is final, while "220-Welcome" and indented text belong to a longer reply. A bare
  // "220" with its newline is four bytes long and passes too. A code of 000 does not count.
  if (length < 4) return false;
  for (int i = 0; i < 3; i++) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return (line[0] != '0' || line[1] != '0' || line[2] != '0') && line[3] != '-';
}

// Finds the next final reply line in the held text: its class, or 0 when the text ran out first. An
// unfinished last line stays for the next receive unless it fills the whole buffer.
int scan_replies(xmlNanoFTPCtxt *ctxt, bool at_end) {
  const char *buf = ctxt->controlBuf;
  int p = ctxt->controlBufIndex;
  while (p < ctxt->controlBufUsed) {
    const char *eol = static_cast<const char *>(memchr(buf + p, '\n', static_cast<size_t>(ctxt->controlBufUsed - p)));
    int end = eol != nullptr ? static_cast<int>(eol - buf) + 1 : ctxt->controlBufUsed;
    // Without a newline the rest of the line may still be on its way, perhaps even part of the
    // code. Once the peer has closed, nothing more can come and the line is judged as it stands.
    if (eol == nullptr && !at_end) break;
    if (is_final_line(buf + p, static_cast<size_t>(end - p))) {
      // For "227 ..." this is 2 * 100 + 2 * 10 + 7 = 227, and the caller gets class 2.
      int code = (buf[p] - '0') * 100 + (buf[p + 1] - '0') * 10 + (buf[p + 2] - '0');
      ctxt->controlBufAnswer = p + 3;
      // Some line ends may come as LF CR; a CR left behind would become the first byte of the next
      // line and hide its code.
      if (end < ctxt->controlBufUsed && buf[end] == '\r') end++;
      ctxt->controlBufIndex = end;
      return code / 100;
    }
    p = end;
  }
  // A line that fills the buffer without a newline is dropped whole. If it were kept,
  // read_response would have no room left and would ask for zero bytes, whose result looks like a
  // closed connection.
  ctxt->controlBufIndex = p == 0 && ctxt->controlBufUsed == kReplyBufferSize ? ctxt->controlBufUsed : p;
  return 0;
}

// Whether the held text already holds a whole final reply line, which no wait on the socket would show.
bool reply_held(const xmlNanoFTPCtxt *ctxt) {
  const char *buf = ctxt->controlBuf;
  // Walks the lines with a position of its own and leaves controlBufIndex alone, so a following
  // read_response still finds the reply.
  for (int p = ctxt->controlBufIndex; p < ctxt->controlBufUsed;) {
    const char *eol = static_cast<const char *>(memchr(buf + p, '\n', static_cast<size_t>(ctxt->controlBufUsed - p)));
    if (eol == nullptr) return false;
    int end = static_cast<int>(eol - buf) + 1;
    if (is_final_line(buf + p, static_cast<size_t>(end - p))) return true;
    p = end;
  }
  return false;
}

// Returns the class of the next final reply, the first digit of its code, or -1. The reply is
// consumed, so exactly one call belongs to each reply expected.
int read_response(xmlNanoFTPCtxt *ctxt) {
  // The moves and lengths below are computed from these positions and would leave the buffer if
  // the invariant did not hold.
  if (ctxt->controlBufIndex > kReplyBufferSize || ctxt->controlBufUsed > kReplyBufferSize ||
      ctxt->controlBufIndex > ctxt->controlBufUsed || ctxt->controlFd == INVALID_SOCKET)
    return -1;
  // Two replies can arrive in one receive, for example 150 and 226 for a small file. The second is
  // then already held, and waiting on the socket for it would run into the time-out.
  int code = scan_replies(ctxt, false);
  // One deadline covers the whole reply, so a server sending a byte now and then does not start
  // the bound afresh each time.
  long long deadline = monotonic_ms() + timeout_ms();
  long received = 0;
  int lines = 0;
  while (code == 0) {
    // Move the unexamined text to the front; the answer position stays meaningful only until then.
    int keep = ctxt->controlBufUsed - ctxt->controlBufIndex;
    memmove(ctxt->controlBuf, ctxt->controlBuf + ctxt->controlBufIndex, static_cast<size_t>(keep));
    ctxt->controlBufAnswer -= ctxt->controlBufIndex;
    ctxt->controlBufIndex = 0;
    ctxt->controlBufUsed = keep;
    long long left = deadline - monotonic_ms();
    long n = left > 0 ? recv_within(ctxt->controlFd, ctxt->controlBuf + keep,
                                    static_cast<size_t>(kReplyBufferSize - keep), static_cast<int>(left))
                      : kRecvTimedOut;
    if (n < 0) {
      ftp_err(0, "recv failed");
      // A reply that comes after this point would be taken as the answer to the next command, so
      // the connection is given up.
      close_socket(&ctxt->controlFd);
      return -1;
    }
    received += n;
    // Only the newly received bytes, which start at offset keep, are counted; the kept ones were
    // counted when they arrived or belong to an earlier read.
    for (long i = 0; i < n; i++) lines += ctxt->controlBuf[keep + i] == '\n';
    if (received > kMaxReplyBytes || lines > kMaxReplyLines) {
      ftp_err(0, "reply too long");
      close_socket(&ctxt->controlFd);
      return -1;
    }
    ctxt->controlBufUsed += static_cast<int>(n);
    // The zero stops sscanf in scan_pasv at the end of the received text.
    ctxt->controlBuf[ctxt->controlBufUsed] = 0;
    // A receive of 0 bytes means the peer closed, so a last line without a newline is accepted:
    // "221 Bye" followed by a close gives 2.
    code = scan_replies(ctxt, n == 0);
    if (code == 0 && n == 0) return -1;
  }
  return code;
}

// Returns 0 when no reply has begun to arrive. Once there is something to read, it waits for the
// whole reply like read_response, so the call can then take up to the network bound.
int check_response(xmlNanoFTPCtxt *ctxt) {
  if (ctxt->controlFd == INVALID_SOCKET) return -1;
  if (reply_held(ctxt)) return read_response(ctxt);
  switch (wait_for(ctxt->controlFd, POLLIN, 0)) {
    case Wait::failed: ftp_err(0, "select"); return -1;
    case Wait::timed_out: return 0;
    case Wait::ready: break;
  }
  return read_response(ctxt);
}

// ---- logins ----

bool resolve(const char *host, int port, sockaddr_in *address) {
  addrinfo hints{};
  // Only IPv4 is asked for, because ftpAddr is a sockaddr_in and both PORT and PASV carry four
  // address bytes.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *results = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &results) != 0 || results == nullptr) {
    ftp_err(0, "gethostbyname failed");
    return false;
  }
  bool ok = results->ai_addrlen <= sizeof(sockaddr_in);
  if (ok) {
    memcpy(address, results->ai_addr, sizeof *address);
    // The lookup was made without a service, so the port has to be filled in here, in network byte
    // order.
    address->sin_port = htons(static_cast<uint16_t>(port));
  } else {
    ftp_err(0, "gethostbyname address mismatch");
  }
  freeaddrinfo(results);
  return ok;
}

// Lets login steps close the control connection and return in one statement; a negative result
// from sending can be passed through in place of -1.
int fail_login(xmlNanoFTPCtxt *ctxt, int result = -1) {
  close_socket(&ctxt->controlFd);
  return result;
}

// Sends a PASS command with the password, or the anonymous one when there is none.
int send_password(xmlNanoFTPCtxt *ctxt, const char *password) {
  char buffer[400];
  return send_command(ctxt, buffer, "PASS", password != nullptr ? password : kAnonymousPassword);
}

int plain_login(xmlNanoFTPCtxt *ctxt) {
  char buffer[200];
  int sent = send_command(ctxt, buffer, "USER", ctxt->user != nullptr ? ctxt->user : "anonymous");
  if (sent < 0) return fail_login(ctxt, sent);
  int res = read_response(ctxt);
  // Class 2 straight after USER means that the server wants no password; class 3 asks for one.
  if (res == 2) return 0;
  if (res != 3) return fail_login(ctxt);
  sent = send_password(ctxt, ctxt->passwd);
  if (sent < 0) return fail_login(ctxt, sent);
  res = read_response(ctxt);
  if (res == 2) return 0;
  // Class 3 after the password asks for an account as well. No ACCT command is sent here, so the
  // login ends.
  if (res == 3) ftp_err(kErrAccnt, "FTP server asking for ACCNT on anonymous\n");
  return fail_login(ctxt);
}

// Logs in to the proxy itself, when a proxy user is set. False when the proxy refused.
bool proxy_login(xmlNanoFTPCtxt *ctxt) {
  if (g_proxyUser == nullptr) return true;
  char buffer[400];
  if (send_command(ctxt, buffer, "USER", g_proxyUser) < 0) return false;
  bool sent_password = false;
  switch (read_response(ctxt)) {
    // The proxy user is already accepted here, but a configured password is sent all the same. In
    // the class 3 case below it is sent even without one, as the anonymous password.
    case 2:
      if (g_proxyPasswd != nullptr) {
        if (send_password(ctxt, g_proxyPasswd) < 0) return false;
        sent_password = true;
      }
      break;
    case 3:
      if (send_password(ctxt, g_proxyPasswd) < 0) return false;
      sent_password = true;
      break;
    case 1: break;
    default: return false;
  }
  if (sent_password) {
    int res = read_response(ctxt);
    if (res == 4 || res == 5) return false;
  }
  return true;
}

// Logs in to the proxy first, then reaches the real host with SITE or with USER@host. When the
// method is still open, a refused SITE falls through to the second method on the same connection;
// a method already fixed as SITE ends the login instead.
int login_through_proxy(xmlNanoFTPCtxt *ctxt) {
  if (!proxy_login(ctxt)) return fail_login(ctxt);
  char buffer[400];
  if (g_proxyType == kProxyTryBoth || g_proxyType == kProxySite) {
    int sent = send_command(ctxt, buffer, "SITE", ctxt->hostname);
    if (sent < 0) return fail_login(ctxt, sent);
    if (read_response(ctxt) == 2) {
      // Stored before the login to the host itself, so a wrong user or password there does not
      // make later logins try both methods again.
      g_proxyType = kProxySite;
      return plain_login(ctxt);
    }
    if (g_proxyType == kProxySite) return fail_login(ctxt);
  } else if (g_proxyType != kProxyUserAtHost) {
    return fail_login(ctxt);
  }
  // The proxy takes the host to connect to from the text after the '@', so no separate command
  // names it.
  snprintf(buffer, sizeof buffer, "USER %s@%s\r\n", ctxt->user != nullptr ? ctxt->user : "anonymous", ctxt->hostname);
  int sent = send_line(ctxt, buffer);
  if (sent < 0) return fail_login(ctxt, sent);
  int res = read_response(ctxt);
  // Class 1 or 2 means that the name alone was enough; otherwise the password goes out and the
  // second reply decides.
  if (res != 1 && res != 2) {
    sent = send_password(ctxt, ctxt->passwd);
    if (sent < 0) return fail_login(ctxt, sent);
    res = read_response(ctxt);
  }
  if (res != 1 && res != 2) return fail_login(ctxt);
  // Kept only after the whole login has worked, because no earlier reply shows that the proxy
  // understood this form.
  g_proxyType = kProxyUserAtHost;
  return 0;
}

// ---- data connections ----

// The six numbers of a PASV answer, scanned from the first digit after the reply code.
bool scan_pasv(const xmlNanoFTPCtxt *ctxt, unsigned int numbers[6]) {
  const char *p = ctxt->controlBuf + ctxt->controlBufAnswer;
  const char *end = ctxt->controlBuf + ctxt->controlBufUsed;
  while (p < end && (*p < '0' || *p > '9')) p++;
  if (p >= end) return false;
  // All six numbers must be there: four of the address and two of the port.
  return sscanf(p, "%u,%u,%u,%u,%u,%u", &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4], &numbers[5]) ==
         6;
}

int connect_passive(xmlNanoFTPCtxt *ctxt) {
  char buffer[200];
  int sent = send_command(ctxt, buffer, "PASV", nullptr);
  if (sent < 0) return sent;
  int res = read_response(ctxt);
  unsigned int numbers[6];
  // Scanned right after the read, while controlBufAnswer still points into this reply; the next
  // receive moves the text.
  bool scanned = res >= 0 && scan_pasv(ctxt, numbers);
  // A class 5 refusal leaves the passive setting as it was.
  if (res == 5) return -1;
  if (res != 2) {
    // Switches the context to active mode. The present call still fails; the next
    // xmlNanoFTPGetConnection sends PORT.
    ctxt->passive = 0;
    if (scanned) {
      ftp_err(0, "Failed to create a data connection");
    } else {
      ftp_err(kErrPasvAnswer, "Invalid answer to PASV\n");
    }
    return -1;
  }
  if (!scanned) {
    ftp_err(kErrPasvAnswer, "Invalid answer to PASV\n");
    return -1;
  }
  // The answer's address is not trusted: the data connection goes to the server the control connection
  // reached, on the port the answer gives.
  sockaddr_in address = ctxt->ftpAddr;
  // The port comes as two numbers with the high byte first: 4 and 1 give 4 * 256 + 1 = 1025. The
  // masks keep each within one byte.
  address.sin_port = htons(static_cast<uint16_t>((numbers[4] & 0xff) << 8 | (numbers[5] & 0xff)));
  ConnectFault fault;
  ctxt->dataFd = connect_within(reinterpret_cast<const sockaddr *>(&address), sizeof address, &fault);
  if (ctxt->dataFd == INVALID_SOCKET) {
    ftp_err(0, "Failed to create a data connection");
    return -1;
  }
  return ctxt->dataFd;
}

// Opens the listening socket for active mode and announces it with PORT. It must be listening
// before the command goes out, as the server may connect as soon as it knows the port.
int listen_active(xmlNanoFTPCtxt *ctxt) {
  sockaddr_in local;
  socklen_t length = sizeof local;
  // The local address of the control connection is one the server already talks to, so that is the
  // address to listen on and announce.
  if (getsockname(ctxt->controlFd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
    ftp_err(0, "bind failed");
    return -1;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    ftp_err(0, "Failed to create a data connection");
    return -1;
  }
  // Port 0 lets the system choose a free port; the second getsockname below reads which one it
  // took.
  local.sin_port = 0;
  if (bind(s, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
    ftp_err(0, "bind failed");
    closesocket(s);
    return -1;
  }
  length = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr *>(&local), &length) != 0 || listen(s, 1) != 0) {
    ftp_err(0, "listen failed");
    closesocket(s);
    return -1;
  }
  // Both fields are in network byte order, so their bytes can be printed in memory order: port
  // 1025 comes out as 4,1.
  const auto *a = reinterpret_cast<const unsigned char *>(&local.sin_addr);
  const auto *p = reinterpret_cast<const unsigned char *>(&local.sin_port);
  char buffer[200];
  snprintf(buffer, sizeof buffer, "PORT %d,%d,%d,%d,%d,%d\r\n", a[0], a[1], a[2], a[3], p[0], p[1]);
  int sent = send_line(ctxt, buffer);
  if (sent < 0 || read_response(ctxt) != 2) {
    // The context does not own the socket until PORT is accepted, so this function closes it on
    // each failure before that.
    closesocket(s);
    return sent < 0 ? sent : -1;
  }
  ctxt->dataFd = s;
  ctxt->dataListening = true;
  return s;
}

// In active mode, takes the server's data connection within the bound, from the control connection's peer
// only: a connection from anywhere else is closed and the wait goes on.
bool accept_data(xmlNanoFTPCtxt *ctxt) {
  if (!ctxt->dataListening) return true;
  long long deadline = monotonic_ms() + timeout_ms();
  for (long long left = timeout_ms(); left > 0; left = deadline - monotonic_ms()) {
    if (wait_for(ctxt->dataFd, POLLIN, static_cast<int>(left)) != Wait::ready) break;
    sockaddr_in peer;
    socklen_t length = sizeof peer;
    SOCKET s = accept4(ctxt->dataFd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // A connection can vanish between the wait and the accept; the loop then waits again with the
    // time that is left.
    if (s == INVALID_SOCKET) continue;
    if (length >= sizeof peer && peer.sin_family == AF_INET && peer.sin_addr.s_addr == ctxt->ftpAddr.sin_addr.s_addr) {
      // One transfer needs one connection, so the listening socket is closed and the accepted one
      // takes its place in dataFd.
      closesocket(ctxt->dataFd);
      ctxt->dataFd = s;
      ctxt->dataListening = false;
      return true;
    }
    closesocket(s);
  }
  ftp_err(0, "Failed to create a data connection");
  return false;
}

// Waits for the end of a transfer's listing or data: ready data, a final reply on the control connection,
// or nothing for the whole bound. 1 data, 0 finished (class 2 reply), -1 error or silence.
int wait_transfer(xmlNanoFTPCtxt *ctxt) {
  int silent = 0;
  for (;;) {
    switch (wait_for(ctxt->dataFd, POLLIN, kPollTransferMs)) {
      case Wait::failed: return -1;
      // The end of the data counts as ready too; the caller then sees it as a receive of 0 bytes.
      case Wait::ready: return 1;
      case Wait::timed_out: break;
    }
    // The control connection is looked at only after a wait without data, so data that is ready is
    // read before a final reply can end the transfer.
    int res = check_response(ctxt);
    if (res < 0) return -1;
    if (res == 2) return 0;
    // With a bound of 60000 and steps of 1000, sixty quiet rounds in a row end the wait. The count
    // starts anew with each call, and so after each block of data.
    silent += kPollTransferMs;
    if (silent >= timeout_ms()) return -1;
  }
}

// Ends a transfer: the data socket is closed first, then the final reply is read off the control
// connection, so that the next command does not get it as its answer.
int close_connection(xmlNanoFTPCtxt *ctxt) {
  close_data(ctxt);
  if (ctxt->controlFd == INVALID_SOCKET) return -1;
  int wait = timeout_ms() < kCloseWaitMs ? timeout_ms() : kCloseWaitMs;
  // The transfer's final reply may have come with its first one.
  if (!reply_held(ctxt)) {
    switch (wait_for(ctxt->controlFd, POLLIN, wait)) {
      case Wait::failed: close_socket(&ctxt->controlFd); return -1;
      case Wait::timed_out: close_socket(&ctxt->controlFd); return 0;
      case Wait::ready: break;
    }
  }
  if (read_response(ctxt) != 2) {
    close_socket(&ctxt->controlFd);
    return -1;
  }
  return 0;
}

// Turns a reply class into the result of CWD and DELE: 1 for done, -1 for class 4, 0 for the rest.
// A 550 has class 5 and gives 0.
int reply_result(int res) {
  if (res == 2) return 1;
  if (res == 4) return -1;
  return 0;
}

}  // namespace

extern "C" {

QUORLE_EXPORT void xmlNanoFTPInit(void) {
  suite::scoped_lock lock(g_init_lock);
  if (g_initialized) return;
  WSADATA data;
  // The flag stays unset when the start fails, so a later call tries again.
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return;
  g_proxyPort = kDefaultPort;
  if (const char *env = proxy_from_environment("ftp_proxy", "FTP_PROXY")) xmlNanoFTPScanProxy(env);
  if (proxies_wanted()) {
    // A variable that is set replaces an earlier value; one that is not set leaves it in place.
    if (const char *user = getenv("ftp_proxy_user")) replace(&g_proxyUser, copy_text(user));
    if (const char *password = getenv("ftp_proxy_password")) replace(&g_proxyPasswd, copy_text(password));
  }
  g_initialized = true;
}

QUORLE_EXPORT void xmlNanoFTPCleanup(void) {
  suite::scoped_lock lock(g_init_lock);
  replace(&g_proxy, nullptr);
  replace(&g_proxyUser, nullptr);
  replace(&g_proxyPasswd, nullptr);
  // WSACleanup must match one successful WSAStartup, which the flag records. A later
  // xmlNanoFTPInit starts again and reads the environment anew.
  if (g_initialized) WSACleanup();
  g_initialized = false;
}

// The texts are copied, so the caller keeps its own. A null host turns the proxy off.
QUORLE_EXPORT void xmlNanoFTPProxy(const char *host, int port, const char *user, const char *passwd, int type) {
  replace(&g_proxy, copy_text(host));
  replace(&g_proxyUser, copy_text(user));
  replace(&g_proxyPasswd, copy_text(passwd));
  g_proxyPort = port;
  g_proxyType = type;
}

QUORLE_EXPORT void xmlNanoFTPScanProxy(const char *URL) {
  // The old proxy goes first, so a null or unusable URL leaves none set. The proxy user and
  // password are not touched.
  replace(&g_proxy, nullptr);
  g_proxyPort = 0;
  if (URL == nullptr) return;
  xmlURIPtr uri = parse_proxy_url(URL, "ftp");
  if (uri == nullptr) {
    ftp_err(kErrUrlSyntax, "Syntax Error\n");
    return;
  }
  g_proxy = copy_text(uri->server);
  // Without a port in the URL the value stays 0, and xmlNanoFTPConnect uses 21 for it.
  if (uri->port != 0) g_proxyPort = uri->port;
  xmlFreeURI(uri);
}

QUORLE_EXPORT void *xmlNanoFTPNewCtxt(const char *URL) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(xmlMalloc(sizeof(xmlNanoFTPCtxt)));
  if (ctxt == nullptr) {
    __xmlSimpleError(XML_FROM_FTP, XML_ERR_NO_MEMORY, nullptr, nullptr, "allocating FTP context");
    return nullptr;
  }
  memset(ctxt, 0, sizeof *ctxt);
  ctxt->port = kDefaultPort;
  ctxt->passive = 1;
  // Zero can be a real descriptor, so the cleared memory does not yet say that there are no
  // sockets.
  ctxt->controlFd = ctxt->dataFd = INVALID_SOCKET;
  if (URL == nullptr) return ctxt;
  // Split first, decode each part after: an escaped '/', '@' or ':' stays inside its part, and an escaped
  // line break cannot reach a command.
  xmlURIPtr uri = xmlParseURIRaw(URL, 1);
  // A URL that cannot be parsed still gives a context, but one without a host name, which
  // xmlNanoFTPConnect refuses.
  if (uri == nullptr) return ctxt;
  bool bad = false;
  if (uri->scheme != nullptr && uri->server != nullptr) {
    ctxt->protocol = copy_text(uri->scheme);
    ctxt->hostname = decode_part(uri->server, strlen(uri->server), &bad);
    const char *path = uri->path != nullptr ? uri->path : "/";
    ctxt->path = decode_part(path, strlen(path), &bad);
    if (uri->port != 0) ctxt->port = uri->port;
    if (uri->user != nullptr) {
      // The split is at the first unescaped ':', before decoding: "a%3Ab:c" gives the user "a:b"
      // and the password "c".
      const char *colon = strchr(uri->user, ':');
      size_t user_length = colon != nullptr ? static_cast<size_t>(colon - uri->user) : strlen(uri->user);
      ctxt->user = decode_part(uri->user, user_length, &bad);
      if (colon != nullptr) ctxt->passwd = decode_part(colon + 1, strlen(colon + 1), &bad);
    }
  }
  xmlFreeURI(uri);
  if (bad) {
    ftp_err(kErrUrlSyntax, "Invalid characters in FTP URL\n");
    xmlNanoFTPFreeCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

QUORLE_EXPORT void xmlNanoFTPFreeCtxt(void *ctx) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr) return;
  xmlFree(ctxt->hostname);
  xmlFree(ctxt->protocol);
  xmlFree(ctxt->path);
  xmlFree(ctxt->user);
  if (ctxt->passwd != nullptr) {
    // The password is overwritten before its memory goes back to the allocator.
    memset(ctxt->passwd, 0, strlen(ctxt->passwd));
    xmlFree(ctxt->passwd);
  }
  close_data(ctxt);
  // The socket is closed without a QUIT; xmlNanoFTPClose sends that first.
  close_socket(&ctxt->controlFd);
  xmlFree(ctxt);
}

// Points an existing context at another path on the same server, so the connection can be used
// again. Scheme, host and port must match, and a URL without a port fits any. A user or password
// in the new URL is not looked at.
QUORLE_EXPORT int xmlNanoFTPUpdateURL(void *ctx, const char *URL) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (URL == nullptr || ctxt == nullptr || ctxt->protocol == nullptr || ctxt->hostname == nullptr) return -1;
  xmlURIPtr uri = xmlParseURIRaw(URL, 1);
  if (uri == nullptr) return -1;
  int result = -1;
  if (uri->scheme != nullptr && uri->server != nullptr && strcmp(ctxt->protocol, uri->scheme) == 0 &&
      strcmp(ctxt->hostname, uri->server) == 0 && (uri->port == 0 || uri->port == ctxt->port)) {
    bool bad = false;
    const char *path = uri->path != nullptr ? uri->path : "/";
    char *decoded = decode_part(path, strlen(path), &bad);
    // The old path is replaced only once the new one is decoded, so a failure leaves the context
    // as it was.
    if (decoded != nullptr) {
      replace(&ctxt->path, decoded);
      result = 0;
    }
  }
  xmlFreeURI(uri);
  return result;
}

QUORLE_EXPORT int xmlNanoFTPGetResponse(void *ctx) {
  return ctx != nullptr ? read_response(static_cast<xmlNanoFTPCtxt *>(ctx)) : -1;
}

QUORLE_EXPORT int xmlNanoFTPCheckResponse(void *ctx) {
  return ctx != nullptr ? check_response(static_cast<xmlNanoFTPCtxt *>(ctx)) : -1;
}

QUORLE_EXPORT int xmlNanoFTPConnect(void *ctx) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || ctxt->hostname == nullptr) return -1;
  // URL parts were checked when they were decoded, but a name given to xmlNanoFTPConnectTo and the
  // proxy settings come here unchecked.
  if (!is_clean_argument(ctxt->hostname) || !is_clean_argument(ctxt->user) || !is_clean_argument(ctxt->passwd) ||
      !is_clean_argument(g_proxyUser) || !is_clean_argument(g_proxyPasswd))
    return -1;
  const char *host = g_proxy != nullptr ? g_proxy : ctxt->hostname;
  int port = g_proxy != nullptr ? g_proxyPort : ctxt->port;
  if (port == 0) port = kDefaultPort;
  if (!resolve(host, port, &ctxt->ftpAddr)) return -1;
  ConnectFault fault;
  ctxt->controlFd = connect_within(reinterpret_cast<const sockaddr *>(&ctxt->ftpAddr), sizeof ctxt->ftpAddr, &fault);
  if (ctxt->controlFd == INVALID_SOCKET) {
    ftp_err(0, "Failed to create a connection");
    return -1;
  }
  // Text left from an earlier connection would otherwise be read as the new server's greeting.
  ctxt->controlBufIndex = ctxt->controlBufUsed = ctxt->controlBufAnswer = 0;
  // The greeting must be read before the first command, or each later reply would be matched to
  // the wrong command.
  if (read_response(ctxt) != 2) return fail_login(ctxt);
  return g_proxy != nullptr ? login_through_proxy(ctxt) : plain_login(ctxt);
}

QUORLE_EXPORT void *xmlNanoFTPConnectTo(const char *server, int port) {
  xmlNanoFTPInit();
  if (server == nullptr || port <= 0) return nullptr;
  // Without a URL the context has neither user nor path: the login is anonymous, and a listing
  // starts where the login leaves it.
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(xmlNanoFTPNewCtxt(nullptr));
  if (ctxt == nullptr) return nullptr;
  ctxt->hostname = copy_text(server);
  ctxt->port = port;
  if (ctxt->hostname == nullptr || xmlNanoFTPConnect(ctxt) < 0) {
    xmlNanoFTPFreeCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

// Sends QUIT but neither reads the answer nor closes the socket; xmlNanoFTPClose does the closing.
QUORLE_EXPORT int xmlNanoFTPQuit(void *ctx) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || ctxt->controlFd == INVALID_SOCKET) return -1;
  char buffer[200];
  int sent = send_command(ctxt, buffer, "QUIT", nullptr);
  return sent < 0 ? sent : 0;
}

QUORLE_EXPORT int xmlNanoFTPCwd(void *ctx, const char *directory) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || !is_clean_argument(directory)) return -1;
  if (directory == nullptr) return 0;
  char buffer[400];
  int sent = send_command(ctxt, buffer, "CWD", directory);
  if (sent < 0) return sent;
  // 1 means that the directory was changed. The null directory above gives 0 without sending
  // anything, so callers that need the change test for 1.
  return reply_result(read_response(ctxt));
}

QUORLE_EXPORT int xmlNanoFTPDele(void *ctx, const char *file) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || file == nullptr || !is_clean_argument(file)) return -1;
  char buffer[400];
  int sent = send_command(ctxt, buffer, "DELE", file);
  if (sent < 0) return sent;
  // 1 means that the server confirmed the deletion; 0 covers a refusal such as 550.
  return reply_result(read_response(ctxt));
}

QUORLE_EXPORT int xmlNanoFTPGetConnection(void *ctx) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || ctxt->controlFd == INVALID_SOCKET) return -1;
  // A data socket left from an earlier transfer is closed first, since dataFd is about to be
  // overwritten.
  close_data(ctxt);
  // In active mode the returned socket is still the listening one; accept_data swaps in the real
  // connection after the transfer command.
  return ctxt->passive ? connect_passive(ctxt) : listen_active(ctxt);
}

QUORLE_EXPORT int xmlNanoFTPCloseConnection(void *ctx) {
  return ctx != nullptr ? close_connection(static_cast<xmlNanoFTPCtxt *>(ctx)) : -1;
}

QUORLE_EXPORT int xmlNanoFTPGetSocket(void *ctx, const char *filename) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || (filename == nullptr && ctxt->path == nullptr)) return -1;
  const char *file = filename != nullptr ? filename : ctxt->path;
  if (!is_clean_argument(file)) return -1;
  int data = xmlNanoFTPGetConnection(ctxt);
  if (data < 0) return -1;
  char buffer[300];
  int sent = send_command(ctxt, buffer, "TYPE", "I");
  int res = sent < 0 ? sent : read_response(ctxt);
  if (res == 2) {
    sent = send_command(ctxt, buffer, "RETR", file);
    res = sent < 0 ? sent : read_response(ctxt);
    // Class 1 says that the transfer is starting; its final reply follows after the data and is
    // left for close_connection or wait_transfer. In active mode the server connects only in
    // answer to RETR, so accepting has to come after it.
    if (res == 1 && accept_data(ctxt)) return ctxt->dataFd;
    if (res == 1) res = 0;
  }
  close_data(ctxt);
  if (sent < 0) return sent;
  // A refusal returns the negated class: 550 gives -5.
  return res < 0 ? -1 : -res;
}

QUORLE_EXPORT void *xmlNanoFTPOpen(const char *URL) {
  xmlNanoFTPInit();
  // The prefix is compared exactly, so a scheme in capitals is refused here.
  if (URL == nullptr || strncmp(URL, "ftp://", 6) != 0) return nullptr;
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(xmlNanoFTPNewCtxt(URL));
  if (ctxt == nullptr) return nullptr;
  if (xmlNanoFTPConnect(ctxt) < 0 || xmlNanoFTPGetSocket(ctxt, ctxt->path) < 0) {
    xmlNanoFTPFreeCtxt(ctxt);
    return nullptr;
  }
  // The caller owns the context and ends it with xmlNanoFTPClose, after reading from it with
  // xmlNanoFTPRead.
  return ctxt;
}

QUORLE_EXPORT int xmlNanoFTPRead(void *ctx, void *dest, int len) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || dest == nullptr) return -1;
  if (len <= 0) return 0;
  // Once the end has been reached, close_connection has closed this socket, so further reads keep
  // returning 0.
  if (ctxt->dataFd == INVALID_SOCKET) return 0;
  long n = recv_within(ctxt->dataFd, static_cast<char *>(dest), static_cast<size_t>(len), timeout_ms());
  if (n > 0) return static_cast<int>(n);
  if (n < 0) ftp_err(0, "recv failed");
  // The end of the data is clean only when the server confirms the transfer.
  int closed = close_connection(ctxt);
  return n < 0 || closed < 0 ? -1 : 0;
}

QUORLE_EXPORT int xmlNanoFTPClose(void *ctx) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr) return -1;
  close_data(ctxt);
  if (ctxt->controlFd != INVALID_SOCKET) {
    // The result does not matter, because the context is freed whether or not the server got the
    // command.
    xmlNanoFTPQuit(ctxt);
    close_socket(&ctxt->controlFd);
  }
  xmlNanoFTPFreeCtxt(ctxt);
  return 0;
}

QUORLE_EXPORT int xmlNanoFTPList(void *ctx, xmlNanoFTPListCallback callback, void *userData, const char *filename) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || !is_clean_argument(filename)) return -1;
  char command[kListBuffer + 1];
  // A context made by xmlNanoFTPConnectTo has no path: it lists where the login left it.
  if ((filename == nullptr || filename[0] != '/') && ctxt->path != nullptr) {
    // Anything but a confirmed change of directory stops here; otherwise the listing would
    // describe some other directory.
    if (xmlNanoFTPCwd(ctxt, ctxt->path) < 1) return -1;
  }
  if (xmlNanoFTPGetConnection(ctxt) < 0) return -1;
  int sent = filename == nullptr
                 ? send_command(ctxt, command, "LIST", "-L")
                 : (snprintf(command, sizeof command, "LIST -L %s\r\n", filename), send_line(ctxt, command));
  if (sent < 0) {
    close_data(ctxt);
    return sent;
  }
  int res = read_response(ctxt);
  if (res != 1 || !accept_data(ctxt)) {
    close_data(ctxt);
    return res < 0 ? -1 : -res;
  }
  char buffer[kListBuffer + 1];
  // The bytes at the front of the buffer that belong to an entry whose end has not arrived yet.
  int held = 0;
  for (;;) {
    int state = wait_transfer(ctxt);
    // On 0 the final reply has already been consumed, so only the data socket is closed;
    // close_connection would wait for a second reply.
    if (state <= 0) {
      close_data(ctxt);
      return state;
    }
    // There is room for at least one byte here, because a buffer still full after parsing leaves
    // the loop below.
    long n = recv_within(ctxt->dataFd, buffer + held, static_cast<size_t>(kListBuffer - held), timeout_ms());
    if (n < 0) {
      ftp_err(0, "recv");
      close_data(ctxt);
      return -1;
    }
    if (n == 0) return close_connection(ctxt) < 0 ? -1 : 0;
    held += static_cast<int>(n);
    buffer[held] = 0;
    int done = 0;
    for (;;) {
      int used = ftp_parse_list_entry(buffer + done, callback, userData);
      // 0 means that the rest holds no complete entry, so it has to wait for more data.
      if (used <= 0) break;
      done += used;
    }
    // The extra byte moves the terminating zero along. With 300 bytes held and 260 parsed, 41
    // bytes move and 40 stay held.
    memmove(buffer, buffer + done, static_cast<size_t>(held - done + 1));
    held -= done;
    // A full buffer that never parses ends the listing.
    if (held == kListBuffer) return close_connection(ctxt) < 0 ? -1 : 0;
  }
}

// Fetches a file and hands each block to the callback as it arrives. A null filename means the
// context's own path, which xmlNanoFTPGetSocket fills in.
QUORLE_EXPORT int xmlNanoFTPGet(void *ctx, xmlNanoFTPDataCallback callback, void *userData, const char *filename) {
  auto *ctxt = static_cast<xmlNanoFTPCtxt *>(ctx);
  if (ctxt == nullptr || callback == nullptr || (filename == nullptr && ctxt->path == nullptr)) return -1;
  if (xmlNanoFTPGetSocket(ctxt, filename) < 0) return -1;
  char buffer[kDataBlock];
  for (;;) {
    int state = wait_transfer(ctxt);
    if (state <= 0) {
      close_data(ctxt);
      return state;
    }
    long n = recv_within(ctxt->dataFd, buffer, sizeof buffer, timeout_ms());
    if (n < 0) {
      ftp_err(0, "recv failed");
      // A length of -1 tells the callback that receiving failed; the buffer holds nothing new
      // then.
      callback(userData, buffer, -1);
      close_data(ctxt);
      return -1;
    }
    // A length of 0 marks the end of the data. It is passed on before the final reply is read, so
    // whether the server confirmed the transfer shows only in the return value.
    callback(userData, buffer, static_cast<int>(n));
    if (n == 0) return close_connection(ctxt);
  }
}

}  // extern "C"
