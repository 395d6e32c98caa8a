/* The FTP client: logins (directly or through an FTP proxy), passive and active data connections,
   retrieving files as a stream or through a callback, directory listings parsed entry by entry, changing
   directory and deleting files. */
#ifndef QUORLE_NANOFTP_H
#define QUORLE_NANOFTP_H

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One parsed directory entry; year is 0 when the entry shows a time, hour and minute 0 when it shows a
   year. */
typedef void (*xmlNanoFTPListCallback)(void *userData, const char *filename, const char *attrib, const char *owner,
                                       const char *group, unsigned int size, int links, int year, const char *month,
                                       int day, int hour, int minute);
/* One block of a transfer; len 0 marks the end, a negative len a receive error. */
typedef void (*xmlNanoFTPDataCallback)(void *userData, const char *data, int len);

QUORLE_EXPORT void xmlNanoFTPInit(void);
QUORLE_EXPORT void xmlNanoFTPCleanup(void);
QUORLE_EXPORT void *xmlNanoFTPNewCtxt(const char *URL);
QUORLE_EXPORT void xmlNanoFTPFreeCtxt(void *ctx);
QUORLE_EXPORT void *xmlNanoFTPConnectTo(const char *server, int port);
QUORLE_EXPORT void *xmlNanoFTPOpen(const char *URL);
QUORLE_EXPORT int xmlNanoFTPConnect(void *ctx);
QUORLE_EXPORT int xmlNanoFTPClose(void *ctx);
QUORLE_EXPORT int xmlNanoFTPCheckResponse(void *ctx);
QUORLE_EXPORT int xmlNanoFTPQuit(void *ctx);
QUORLE_EXPORT void xmlNanoFTPScanProxy(const char *URL);
QUORLE_EXPORT void xmlNanoFTPProxy(const char *host, int port, const char *user, const char *passwd, int type);
QUORLE_EXPORT int xmlNanoFTPUpdateURL(void *ctx, const char *URL);
QUORLE_EXPORT int xmlNanoFTPGetResponse(void *ctx);
QUORLE_EXPORT int xmlNanoFTPCwd(void *ctx, const char *directory);
QUORLE_EXPORT int xmlNanoFTPDele(void *ctx, const char *file);
QUORLE_EXPORT int xmlNanoFTPGetConnection(void *ctx);
QUORLE_EXPORT int xmlNanoFTPCloseConnection(void *ctx);
QUORLE_EXPORT int xmlNanoFTPList(void *ctx, xmlNanoFTPListCallback callback, void *userData, const char *filename);
QUORLE_EXPORT int xmlNanoFTPGetSocket(void *ctx, const char *filename);
QUORLE_EXPORT int xmlNanoFTPGet(void *ctx, xmlNanoFTPDataCallback callback, void *userData, const char *filename);
QUORLE_EXPORT int xmlNanoFTPRead(void *ctx, void *dest, int len);

#ifdef __cplusplus
}
#endif

#endif
