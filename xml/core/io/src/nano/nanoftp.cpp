// The FTP client calls of the I/O layer. The client itself is not built yet, so every open declines and
// ftp:// resources cannot be opened.
#include "quorle/nanoftp.h"

extern "C" {

QUORLE_EXPORT void *xmlNanoFTPOpen(const char *) { return nullptr; }

QUORLE_EXPORT int xmlNanoFTPRead(void *ctx, void *dest, int len) {
  if (ctx == nullptr || dest == nullptr) return -1;
  return len <= 0 ? 0 : -1;
}

QUORLE_EXPORT int xmlNanoFTPClose(void *ctx) { return ctx == nullptr ? -1 : 0; }

}  // extern "C"
