// Network sources: http:// and ftp:// resources read through the HTTP and FTP clients.
#include "io_internal.h"
#include "quorle/nanoftp.h"
#include "quorle/nanohttp.h"

namespace {
// Thin adapters give the two network clients the match, open, read and close shape that the
// handler registry expects. Matching looks at the prefix alone, so a matched name can still fail
// to open, and the caller then tries the next handler.
constexpr const char kHttpPrefix[] = "http://";
constexpr const char kFtpPrefix[] = "ftp://";

bool has_prefix(const char *name, const char *prefix, int length) {
  return xmlStrncasecmp(reinterpret_cast<const xmlChar *>(name), reinterpret_cast<const xmlChar *>(prefix), length) ==
         0;
}
}  // namespace

extern "C" {

QUORLE_EXPORT int xmlIOHTTPMatch(const char *filename) {
  // sizeof counts the closing zero; without the minus one the comparison would cover 8 characters
  // instead of 7 and fail on any longer name.
  return filename != nullptr && has_prefix(filename, kHttpPrefix, sizeof kHttpPrefix - 1) ? 1 : 0;
}

QUORLE_EXPORT void *xmlIOHTTPOpen(const char *filename) { return xmlNanoHTTPOpen(filename, nullptr); }

QUORLE_EXPORT int xmlIOHTTPRead(void *context, char *buffer, int len) {
  // Rejected here because the client answers a negative length with 0, which would look like the
  // end of input.
  if (buffer == nullptr || len < 0) return -1;
  return xmlNanoHTTPRead(context, buffer, len);
}

QUORLE_EXPORT int xmlIOHTTPClose(void *context) {
  xmlNanoHTTPClose(context);
  return 0;
}

QUORLE_EXPORT int xmlIOFTPMatch(const char *filename) {
  return filename != nullptr && has_prefix(filename, kFtpPrefix, sizeof kFtpPrefix - 1) ? 1 : 0;
}

QUORLE_EXPORT void *xmlIOFTPOpen(const char *filename) { return xmlNanoFTPOpen(filename); }

QUORLE_EXPORT int xmlIOFTPRead(void *context, char *buffer, int len) {
  if (buffer == nullptr || len < 0) return -1;
  return xmlNanoFTPRead(context, buffer, len);
}

QUORLE_EXPORT int xmlIOFTPClose(void *context) { return xmlNanoFTPClose(context); }

}  // extern "C"
