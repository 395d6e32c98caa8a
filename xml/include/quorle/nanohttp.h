/* The HTTP client calls the I/O layer makes. Until the HTTP client is built every request declines: opening
   answers none, so http:// resources fail to open cleanly. */
#ifndef QUORLE_NANOHTTP_H
#define QUORLE_NANOHTTP_H

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

QUORLE_EXPORT void *xmlNanoHTTPOpen(const char *URL, char **contentType);
QUORLE_EXPORT void *xmlNanoHTTPMethod(const char *URL, const char *method, const char *input, char **contentType,
                                      const char *headers, int ilen);
QUORLE_EXPORT int xmlNanoHTTPRead(void *ctx, void *dest, int len);
QUORLE_EXPORT void xmlNanoHTTPClose(void *ctx);
QUORLE_EXPORT int xmlNanoHTTPReturnCode(void *ctx);
QUORLE_EXPORT const char *xmlNanoHTTPMimeType(void *ctx);
QUORLE_EXPORT const char *xmlNanoHTTPEncoding(void *ctx);
QUORLE_EXPORT const char *xmlNanoHTTPRedir(void *ctx);

#ifdef __cplusplus
}
#endif

#endif
