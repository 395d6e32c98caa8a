/* Character encodings: identifiers, detection, names and aliases, the converter record with its registry of
   built-in handlers and the libiconv-backed ones, and the buffer-level conversion calls. */
#ifndef QUORLE_ENCODING_H
#define QUORLE_ENCODING_H

#include <iconv.h>

#include "quorle/buffer.h"
#include "quorle/globals.h"
#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  CHAR_ENC_ERROR = -1,
  CHAR_ENC_NONE = 0,
  CHAR_ENC_UTF8 = 1,
  CHAR_ENC_UTF16LE = 2,
  CHAR_ENC_UTF16BE = 3,
  CHAR_ENC_UCS4LE = 4,
  CHAR_ENC_UCS4BE = 5,
  CHAR_ENC_EBCDIC = 6,
  CHAR_ENC_UCS4_2143 = 7,
  CHAR_ENC_UCS4_3412 = 8,
  CHAR_ENC_UCS2 = 9,
  CHAR_ENC_8859_1 = 10,
  CHAR_ENC_8859_2 = 11,
  CHAR_ENC_8859_3 = 12,
  CHAR_ENC_8859_4 = 13,
  CHAR_ENC_8859_5 = 14,
  CHAR_ENC_8859_6 = 15,
  CHAR_ENC_8859_7 = 16,
  CHAR_ENC_8859_8 = 17,
  CHAR_ENC_8859_9 = 18,
  CHAR_ENC_2022_JP = 19,
  CHAR_ENC_SHIFT_JIS = 20,
  CHAR_ENC_EUC_JP = 21,
  CHAR_ENC_ASCII = 22
} xmlCharEncoding;

/* The converter contract: on entry *outlen is the room at out and *inlen the bytes at in; on return they are
   the bytes written and consumed. Result: bytes written, -1 for a missing argument, -2 for an invalid or
   unrepresentable sequence (the lengths then cover the characters before it). */
typedef int (*xmlCharEncodingInputFunc)(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
typedef int (*xmlCharEncodingOutputFunc)(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);

/* Either the converters (built-in and registered handlers) or the descriptors (libiconv handlers). */
struct _xmlCharEncodingHandler {
  char *name;
  xmlCharEncodingInputFunc toUtf8;
  xmlCharEncodingOutputFunc fromUtf8;
  iconv_t iconvToUtf8;
  iconv_t iconvFromUtf8;
};

struct _xmlParserCtxt;

QUORLE_EXPORT void xmlInitCharEncodingHandlers(void);
QUORLE_EXPORT void xmlCleanupCharEncodingHandlers(void);
QUORLE_EXPORT void xmlRegisterCharEncodingHandler(xmlCharEncodingHandlerPtr handler);
QUORLE_EXPORT xmlCharEncodingHandlerPtr xmlGetCharEncodingHandler(xmlCharEncoding enc);
QUORLE_EXPORT xmlCharEncodingHandlerPtr xmlFindCharEncodingHandler(const char *name);
QUORLE_EXPORT xmlCharEncodingHandlerPtr xmlNewCharEncodingHandler(const char *name, xmlCharEncodingInputFunc input,
                                                                  xmlCharEncodingOutputFunc output);

QUORLE_EXPORT int xmlAddEncodingAlias(const char *name, const char *alias);
QUORLE_EXPORT int xmlDelEncodingAlias(const char *alias);
QUORLE_EXPORT const char *xmlGetEncodingAlias(const char *alias);
QUORLE_EXPORT void xmlCleanupEncodingAliases(void);

QUORLE_EXPORT xmlCharEncoding xmlParseCharEncoding(const char *name);
QUORLE_EXPORT const char *xmlGetCharEncodingName(xmlCharEncoding enc);
QUORLE_EXPORT xmlCharEncoding xmlDetectCharEncoding(const unsigned char *in, int len);

QUORLE_EXPORT int xmlCharEncOutFunc(xmlCharEncodingHandler *handler, xmlBufferPtr out, xmlBufferPtr in);
QUORLE_EXPORT int xmlCharEncInFunc(xmlCharEncodingHandler *handler, xmlBufferPtr out, xmlBufferPtr in);
QUORLE_EXPORT int xmlCharEncFirstLine(xmlCharEncodingHandler *handler, xmlBufferPtr out, xmlBufferPtr in);
QUORLE_EXPORT int xmlCharEncCloseFunc(xmlCharEncodingHandler *handler);
QUORLE_EXPORT long xmlByteConsumed(struct _xmlParserCtxt *ctxt);

QUORLE_EXPORT int UTF8Toisolat1(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
QUORLE_EXPORT int isolat1ToUTF8(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);
/* The output side of the "HTML" handler: characters outside ASCII become HTML 4 entity references. */
QUORLE_EXPORT int UTF8ToHtml(unsigned char *out, int *outlen, const unsigned char *in, int *inlen);

#ifdef __cplusplus
}
#endif

#endif
