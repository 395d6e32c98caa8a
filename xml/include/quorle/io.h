/* Input and output buffers, the registries of I/O callbacks, the file, compressed-file and network sources and
   sinks, the I/O error reporter and the external entity loader. */
#ifndef QUORLE_IO_H
#define QUORLE_IO_H

#include <stdint.h>
#include <stdio.h>

#include "quorle/buffer.h"
#include "quorle/encoding.h"
#include "quorle/globals.h"
#include "quorle/sax_handler.h"
#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*xmlInputMatchCallback)(const char *filename);
typedef void *(*xmlInputOpenCallback)(const char *filename);
typedef int (*xmlInputReadCallback)(void *context, char *buffer, int len);
typedef int (*xmlInputCloseCallback)(void *context);

typedef int (*xmlOutputMatchCallback)(const char *filename);
typedef void *(*xmlOutputOpenCallback)(const char *filename);
typedef int (*xmlOutputWriteCallback)(void *context, const char *buffer, int len);
typedef int (*xmlOutputCloseCallback)(void *context);

/* A byte source for the parser: raw bytes are read through the callbacks and decoded into `decoded`. */
struct _xmlParserInputBuffer {
  void *context;
  xmlInputReadCallback readCallback;
  xmlInputCloseCallback closeCallback;
  xmlCharEncodingHandlerPtr decoder;
  xmlBufferPtr decoded; /* UTF-8, zero-terminated */
  xmlBufferPtr rawBytes; /* read but not yet decoded; only with a decoder */
  int compressed; /* -1 undetermined, 0 plain, 1 gzip */
  int ioError; /* sticky: once set every read, grow and push fails */
  uint32_t rawConsumed; /* raw bytes the decoder has consumed */
};

/* A byte sink: UTF-8 accumulates in `pending`, is encoded into `converted` and written in large chunks. */
struct _xmlOutputBuffer {
  void *context;
  xmlOutputWriteCallback writeCallback;
  xmlOutputCloseCallback closeCallback;
  xmlCharEncodingHandlerPtr encoder;
  xmlBufferPtr pending;
  xmlBufferPtr converted; /* only with an encoder */
  int written;
  int ioError;
};

typedef xmlParserInputPtr (*xmlExternalEntityLoader)(const char *URL, const char *ID, struct _xmlParserCtxt *context);

/* Callback registries. */
QUORLE_EXPORT int xmlRegisterInputCallbacks(xmlInputMatchCallback matchFunc, xmlInputOpenCallback openFunc,
                                            xmlInputReadCallback readFunc, xmlInputCloseCallback closeFunc);
QUORLE_EXPORT int xmlRegisterOutputCallbacks(xmlOutputMatchCallback matchFunc, xmlOutputOpenCallback openFunc,
                                             xmlOutputWriteCallback writeFunc, xmlOutputCloseCallback closeFunc);
QUORLE_EXPORT int xmlPopInputCallbacks(void);
QUORLE_EXPORT void xmlCleanupInputCallbacks(void);
QUORLE_EXPORT void xmlCleanupOutputCallbacks(void);
QUORLE_EXPORT void xmlRegisterDefaultInputCallbacks(void);
QUORLE_EXPORT void xmlRegisterDefaultOutputCallbacks(void);
QUORLE_EXPORT int xmlRegisterHTTPPostCallbacks(void);
QUORLE_EXPORT xmlParserInputBufferCreateFilenameFunc
xmlParserInputBufferCreateFilenameDefault(xmlParserInputBufferCreateFilenameFunc func);
QUORLE_EXPORT xmlOutputBufferCreateFilenameFunc
xmlOutputBufferCreateFilenameDefault(xmlOutputBufferCreateFilenameFunc func);

/* Input buffers. */
QUORLE_EXPORT xmlParserInputBufferPtr xmlAllocParserInputBuffer(xmlCharEncoding enc);
QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateFilename(const char *URI, xmlCharEncoding enc);
QUORLE_EXPORT xmlParserInputBufferPtr __xmlParserInputBufferCreateFilename(const char *URI, int enc);
QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateFile(FILE *file, xmlCharEncoding enc);
QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateFd(int fd, xmlCharEncoding enc);
QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateMem(const char *mem, int size, xmlCharEncoding enc);
QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateStatic(const char *mem, int size, xmlCharEncoding enc);
QUORLE_EXPORT xmlParserInputBufferPtr xmlParserInputBufferCreateIO(xmlInputReadCallback ioread,
                                                                   xmlInputCloseCallback ioclose, void *ioctx,
                                                                   xmlCharEncoding enc);
QUORLE_EXPORT int xmlParserInputBufferGrow(xmlParserInputBufferPtr in, int len);
QUORLE_EXPORT int xmlParserInputBufferRead(xmlParserInputBufferPtr in, int len);
QUORLE_EXPORT int xmlParserInputBufferPush(xmlParserInputBufferPtr in, int len, const char *buf);
QUORLE_EXPORT void xmlFreeParserInputBuffer(xmlParserInputBufferPtr in);

/* Output buffers. */
QUORLE_EXPORT xmlOutputBufferPtr xmlAllocOutputBuffer(xmlCharEncodingHandlerPtr encoder);
QUORLE_EXPORT xmlOutputBufferPtr xmlAllocOutputBufferInternal(xmlCharEncodingHandlerPtr encoder);
QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateFilename(const char *URI, xmlCharEncodingHandlerPtr encoder,
                                                               int compression);
QUORLE_EXPORT xmlOutputBufferPtr __xmlOutputBufferCreateFilename(const char *URI, xmlCharEncodingHandlerPtr encoder,
                                                                 int compression);
QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateFile(FILE *file, xmlCharEncodingHandlerPtr encoder);
QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateBuffer(xmlBufferPtr buffer, xmlCharEncodingHandlerPtr encoder);
QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateFd(int fd, xmlCharEncodingHandlerPtr encoder);
QUORLE_EXPORT xmlOutputBufferPtr xmlOutputBufferCreateIO(xmlOutputWriteCallback iowrite, xmlOutputCloseCallback ioclose,
                                                         void *ioctx, xmlCharEncodingHandlerPtr encoder);
QUORLE_EXPORT int xmlOutputBufferWrite(xmlOutputBufferPtr out, int len, const char *buf);
QUORLE_EXPORT int xmlOutputBufferWriteString(xmlOutputBufferPtr out, const char *str);
/* The escaping function has the converter shape; none means the default escaper. */
QUORLE_EXPORT int xmlOutputBufferWriteEscape(xmlOutputBufferPtr out, const xmlChar *str,
                                             xmlCharEncodingOutputFunc escaping);
QUORLE_EXPORT int xmlOutputBufferFlush(xmlOutputBufferPtr out);
QUORLE_EXPORT int xmlOutputBufferClose(xmlOutputBufferPtr out);

/* Errors. */
QUORLE_EXPORT void __xmlIOErr(int domain, int code, const char *extra);
QUORLE_EXPORT void xmlIOErr(int code, const char *extra);
QUORLE_EXPORT void xmlIOErrMemory(const char *extra);

/* Files, compressed files and network resources. */
QUORLE_EXPORT int xmlCheckFilename(const char *path);
QUORLE_EXPORT int xmlFileMatch(const char *filename);
QUORLE_EXPORT void *xmlFileOpen(const char *filename);
QUORLE_EXPORT int xmlFileRead(void *context, char *buffer, int len);
QUORLE_EXPORT int xmlFileClose(void *context);
QUORLE_EXPORT int xmlIOHTTPMatch(const char *filename);
QUORLE_EXPORT void *xmlIOHTTPOpen(const char *filename);
QUORLE_EXPORT void *xmlIOHTTPOpenW(const char *post_uri, int compression);
QUORLE_EXPORT int xmlIOHTTPRead(void *context, char *buffer, int len);
QUORLE_EXPORT int xmlIOHTTPClose(void *context);
QUORLE_EXPORT int xmlIOFTPMatch(const char *filename);
QUORLE_EXPORT void *xmlIOFTPOpen(const char *filename);
QUORLE_EXPORT int xmlIOFTPRead(void *context, char *buffer, int len);
QUORLE_EXPORT int xmlIOFTPClose(void *context);
QUORLE_EXPORT char *xmlParserGetDirectory(const char *filename);
QUORLE_EXPORT xmlChar *xmlNormalizeWindowsPath(const xmlChar *path);

/* External entity loading. */
QUORLE_EXPORT void xmlSetExternalEntityLoader(xmlExternalEntityLoader f);
QUORLE_EXPORT xmlExternalEntityLoader xmlGetExternalEntityLoader(void);
QUORLE_EXPORT xmlParserInputPtr xmlLoadExternalEntity(const char *URL, const char *ID, struct _xmlParserCtxt *ctxt);
QUORLE_EXPORT xmlParserInputPtr xmlNoNetExternalEntityLoader(const char *URL, const char *ID,
                                                             struct _xmlParserCtxt *ctxt);
QUORLE_EXPORT xmlParserInputPtr xmlCheckHTTPInput(struct _xmlParserCtxt *ctxt, xmlParserInputPtr ret);
QUORLE_EXPORT void __xmlLoaderErr(void *ctx, const char *msg, const char *filename);

#ifdef __cplusplus
}
#endif

#endif
