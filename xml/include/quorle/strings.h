/* xmlChar texts: zero-terminated UTF-8 byte strings, and the operations every part of the core uses on them. */
#ifndef QUORLE_STRINGS_H
#define QUORLE_STRINGS_H

#include <stdarg.h>

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Unsigned, so that bytes from 0x80 up keep their value when widened to int: the first byte of é
   is 195, where a signed char would give -61. */
typedef unsigned char xmlChar;

/* A bare cast: it neither checks the encoding nor copies, and it drops const, so a string literal
   passed through it must still not be written to. */
#define BAD_CAST (xmlChar *)

QUORLE_EXPORT xmlChar *xmlStrdup(const xmlChar *cur);
QUORLE_EXPORT xmlChar *xmlStrndup(const xmlChar *cur, int len);
QUORLE_EXPORT xmlChar *xmlCharStrndup(const char *cur, int len);
QUORLE_EXPORT xmlChar *xmlCharStrdup(const char *cur);
QUORLE_EXPORT xmlChar *xmlStrsub(const xmlChar *str, int start, int len);
QUORLE_EXPORT xmlChar *xmlUTF8Strndup(const xmlChar *utf, int len);
QUORLE_EXPORT xmlChar *xmlUTF8Strsub(const xmlChar *utf, int start, int len);

QUORLE_EXPORT int xmlStrcmp(const xmlChar *str1, const xmlChar *str2);
QUORLE_EXPORT int xmlStrncmp(const xmlChar *str1, const xmlChar *str2, int len);
QUORLE_EXPORT int xmlStrEqual(const xmlChar *str1, const xmlChar *str2);
/* Takes prefix and local name apart, so a caller can test them against "p:a" without building the
   joined string. */
QUORLE_EXPORT int xmlStrQEqual(const xmlChar *pref, const xmlChar *name, const xmlChar *str);
QUORLE_EXPORT int xmlStrcasecmp(const xmlChar *str1, const xmlChar *str2);
QUORLE_EXPORT int xmlStrncasecmp(const xmlChar *str1, const xmlChar *str2, int len);
QUORLE_EXPORT int xmlUTF8Charcmp(const xmlChar *utf1, const xmlChar *utf2);

QUORLE_EXPORT const xmlChar *xmlStrchr(const xmlChar *str, xmlChar val);
QUORLE_EXPORT const xmlChar *xmlStrstr(const xmlChar *str, const xmlChar *val);
QUORLE_EXPORT const xmlChar *xmlStrcasestr(const xmlChar *str, const xmlChar *val);
QUORLE_EXPORT int xmlUTF8Strloc(const xmlChar *utf, const xmlChar *utfchar);
QUORLE_EXPORT const xmlChar *xmlUTF8Strpos(const xmlChar *utf, int pos);

QUORLE_EXPORT int xmlStrlen(const xmlChar *str);
QUORLE_EXPORT int xmlUTF8Size(const xmlChar *utf);
/* Characters and bytes differ outside ASCII: "é" is one character in two bytes. Never size a
   buffer by the character count. */
QUORLE_EXPORT int xmlUTF8Strlen(const xmlChar *utf);
QUORLE_EXPORT int xmlUTF8Strsize(const xmlChar *utf, int len);
QUORLE_EXPORT int xmlGetUTF8Char(const unsigned char *utf, int *len);
QUORLE_EXPORT int xmlCheckUTF8(const unsigned char *utf);

/* The text may move when it grows, so go on with the returned pointer and drop the old one. */
QUORLE_EXPORT xmlChar *xmlStrncat(xmlChar *cur, const xmlChar *add, int len);
QUORLE_EXPORT xmlChar *xmlStrcat(xmlChar *cur, const xmlChar *add);
QUORLE_EXPORT xmlChar *xmlStrncatNew(const xmlChar *str1, const xmlChar *str2, int len);
QUORLE_EXPORT int xmlStrPrintf(xmlChar *buf, int len, const xmlChar *msg, ...);
/* The call consumes ap; a caller that needs the arguments again, say to retry with a larger
   buffer, must va_copy them first. */
QUORLE_EXPORT int xmlStrVPrintf(xmlChar *buf, int len, const xmlChar *msg, va_list ap);

#ifdef __cplusplus
}
#endif

#endif
