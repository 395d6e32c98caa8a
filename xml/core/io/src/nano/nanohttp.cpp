// The HTTP client calls of the I/O layer. The client itself is not built yet, so every request declines:
// no connection is made and the callers see a resource that cannot be opened.
#include "quorle/nanohttp.h"

extern "C" {

QUORLE_EXPORT void *xmlNanoHTTPOpen(const char *, char **contentType) {
  if (contentType != nullptr) *contentType = nullptr;
  return nullptr;
}

QUORLE_EXPORT void *xmlNanoHTTPMethod(const char *, const char *, const char *, char **, const char *, int) {
  return nullptr;
}

QUORLE_EXPORT int xmlNanoHTTPRead(void *ctx, void *dest, int len) {
  if (ctx == nullptr || dest == nullptr) return -1;
  return len < 1 ? 0 : -1;
}

QUORLE_EXPORT void xmlNanoHTTPClose(void *) {}

QUORLE_EXPORT int xmlNanoHTTPReturnCode(void *) { return -1; }

QUORLE_EXPORT const char *xmlNanoHTTPMimeType(void *) { return nullptr; }

QUORLE_EXPORT const char *xmlNanoHTTPEncoding(void *) { return nullptr; }

QUORLE_EXPORT const char *xmlNanoHTTPRedir(void *) { return nullptr; }

}  // extern "C"
