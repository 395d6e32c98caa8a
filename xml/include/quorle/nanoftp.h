/* The FTP client calls the I/O layer makes. Until the FTP client is built every open declines, so ftp://
   resources fail to open cleanly. */
#ifndef QUORLE_NANOFTP_H
#define QUORLE_NANOFTP_H

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

QUORLE_EXPORT void *xmlNanoFTPOpen(const char *URL);
QUORLE_EXPORT int xmlNanoFTPRead(void *ctx, void *dest, int len);
QUORLE_EXPORT int xmlNanoFTPClose(void *ctx);

#ifdef __cplusplus
}
#endif

#endif
