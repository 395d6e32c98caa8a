/* URI references: parsing into components, writing back, escaping, resolution against a base,
   relative forms, and file paths turned into URIs. */
#ifndef QUORLE_URI_H
#define QUORLE_URI_H

#include <stdio.h>

#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Carries a URI reference as separate strings plus a numeric port, and declares the functions that
   fill that record from text and turn it back into text. The functions that combine or convert
   references work on whole strings instead and take no record. The C linkage block gives C and C++
   callers the same symbol names. */
typedef struct _xmlURI xmlURI;
typedef xmlURI *xmlURIPtr;
struct _xmlURI {
  char *scheme;
  char *opaque;
  char *authority;
  char *server;
  char *user;
  int port;
  char *path;
  char *query;
  char *fragment;
  int parseFlags;
  char *rawQuery;
};

/* parseFlags bits. */
#define XML_URI_ALLOW_UNWISE 1
/* Values 1 and 2 are separate bits, so parseFlags can hold both as 3; a further flag would need 4. */
#define XML_URI_NO_UNESCAPE 2

QUORLE_EXPORT xmlURIPtr xmlCreateURI(void);
QUORLE_EXPORT void xmlFreeURI(xmlURIPtr uri);
QUORLE_EXPORT xmlURIPtr xmlParseURI(const char *str);
QUORLE_EXPORT xmlURIPtr xmlParseURIRaw(const char *str, int raw);
QUORLE_EXPORT int xmlParseURIReference(xmlURIPtr uri, const char *str);
QUORLE_EXPORT xmlChar *xmlSaveUri(xmlURIPtr uri);
QUORLE_EXPORT void xmlPrintURI(FILE *stream, xmlURIPtr uri);
QUORLE_EXPORT xmlChar *xmlURIEscapeStr(const xmlChar *str, const xmlChar *list);
QUORLE_EXPORT xmlChar *xmlURIEscape(const xmlChar *str);
QUORLE_EXPORT char *xmlURIUnescapeString(const char *str, int len, char *target);
QUORLE_EXPORT int xmlNormalizeURIPath(char *path);
QUORLE_EXPORT xmlChar *xmlBuildURI(const xmlChar *URI, const xmlChar *base);
QUORLE_EXPORT xmlChar *xmlBuildRelativeURI(const xmlChar *URI, const xmlChar *base);
QUORLE_EXPORT xmlChar *xmlCanonicPath(const xmlChar *path);
QUORLE_EXPORT xmlChar *xmlPathToURI(const xmlChar *path);

#ifdef __cplusplus
}
#endif

#endif
