/* The HTTP/1.0 client: GET and other methods over one connection per request, answers read as a stream
   (gzip bodies inflated), saved to files, with a proxy from the environment and redirections followed. */
#ifndef QUORLE_NANOHTTP_H
#define QUORLE_NANOHTTP_H

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

QUORLE_EXPORT void xmlNanoHTTPInit(void);
QUORLE_EXPORT void xmlNanoHTTPCleanup(void);
QUORLE_EXPORT void xmlNanoHTTPScanProxy(const char *URL);
QUORLE_EXPORT int xmlNanoHTTPFetch(const char *URL, const char *filename, char **contentType);
QUORLE_EXPORT void *xmlNanoHTTPMethod(const char *URL, const char *method, const char *input, char **contentType,
                                      const char *headers, int ilen);
QUORLE_EXPORT void *xmlNanoHTTPMethodRedir(const char *URL, const char *method, const char *input, char **contentType,
                                           char **redir, const char *headers, int ilen);
QUORLE_EXPORT void *xmlNanoHTTPOpen(const char *URL, char **contentType);
QUORLE_EXPORT void *xmlNanoHTTPOpenRedir(const char *URL, char **contentType, char **redir);
QUORLE_EXPORT int xmlNanoHTTPReturnCode(void *ctx);
QUORLE_EXPORT const char *xmlNanoHTTPAuthHeader(void *ctx);
QUORLE_EXPORT const char *xmlNanoHTTPRedir(void *ctx);
QUORLE_EXPORT int xmlNanoHTTPContentLength(void *ctx);
QUORLE_EXPORT const char *xmlNanoHTTPEncoding(void *ctx);
QUORLE_EXPORT const char *xmlNanoHTTPMimeType(void *ctx);
QUORLE_EXPORT int xmlNanoHTTPRead(void *ctx, void *dest, int len);
QUORLE_EXPORT int xmlNanoHTTPSave(void *ctxt, const char *filename);
QUORLE_EXPORT void xmlNanoHTTPClose(void *ctx);

#ifdef __cplusplus
}
#endif

#endif
