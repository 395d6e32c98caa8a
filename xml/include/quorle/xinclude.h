/* XInclude 1.0 (and the 2001 draft namespace): include elements replaced by the documents, parts of
   documents or text they refer to, with fallbacks. */
#ifndef QUORLE_XINCLUDE_H
#define QUORLE_XINCLUDE_H

#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XINCLUDE_NS (const xmlChar *)"http://www.w3.org/2003/XInclude"
#define XINCLUDE_OLD_NS (const xmlChar *)"http://www.w3.org/2001/XInclude"
#define XINCLUDE_NODE (const xmlChar *)"include"
#define XINCLUDE_FALLBACK (const xmlChar *)"fallback"
#define XINCLUDE_HREF (const xmlChar *)"href"
#define XINCLUDE_PARSE (const xmlChar *)"parse"
#define XINCLUDE_PARSE_XML (const xmlChar *)"xml"
#define XINCLUDE_PARSE_TEXT (const xmlChar *)"text"
#define XINCLUDE_PARSE_ENCODING (const xmlChar *)"encoding"
#define XINCLUDE_PARSE_XPOINTER (const xmlChar *)"xpointer"

/* Error numbers of the XInclude domain. */
typedef enum {
  XML_XINCLUDE_RECURSION = 1600,
  XML_XINCLUDE_PARSE_VALUE = 1601,
  XML_XINCLUDE_ENTITY_DEF_MISMATCH = 1602,
  XML_XINCLUDE_NO_HREF = 1603,
  XML_XINCLUDE_NO_FALLBACK = 1604,
  XML_XINCLUDE_HREF_URI = 1605,
  XML_XINCLUDE_TEXT_FRAGMENT = 1606,
  XML_XINCLUDE_TEXT_DOCUMENT = 1607,
  XML_XINCLUDE_INVALID_CHAR = 1608,
  XML_XINCLUDE_BUILD_FAILED = 1609,
  XML_XINCLUDE_UNKNOWN_ENCODING = 1610,
  XML_XINCLUDE_MULTIPLE_ROOT = 1611,
  XML_XINCLUDE_XPTR_FAILED = 1612,
  XML_XINCLUDE_XPTR_RESULT = 1613,
  XML_XINCLUDE_INCLUDE_IN_INCLUDE = 1614,
  XML_XINCLUDE_FALLBACKS_IN_INCLUDE = 1615,
  XML_XINCLUDE_FALLBACK_NOT_IN_INCLUDE = 1616,
  XML_XINCLUDE_DEPRECATED_NS = 1617,
  XML_XINCLUDE_FRAGMENT_ID = 1618
} xmlXIncludeError;

typedef struct _xmlXIncludeCtxt xmlXIncludeCtxt;
typedef xmlXIncludeCtxt *xmlXIncludeCtxtPtr;

/* Whole documents and subtrees: the number of include elements processed, or -1 when anything went
   wrong. Options are xmlParserOption bits for the included documents; XML_PARSE_NO_XINCLUDE_NODES
   leaves no start and end markers, XML_PARSE_NO_BASE_FIX adds no xml:base. */
QUORLE_EXPORT int xmlXIncludeProcess(xmlDocPtr doc);
QUORLE_EXPORT int xmlXIncludeProcessFlags(xmlDocPtr doc, int flags);
QUORLE_EXPORT int xmlXIncludeProcessFlagsData(xmlDocPtr doc, int flags, void *data);
QUORLE_EXPORT int xmlXIncludeProcessTree(xmlNodePtr tree);
QUORLE_EXPORT int xmlXIncludeProcessTreeFlags(xmlNodePtr tree, int flags);

/* A context kept over several calls (the streaming reader's form). */
QUORLE_EXPORT xmlXIncludeCtxtPtr xmlXIncludeNewContext(xmlDocPtr doc);
QUORLE_EXPORT int xmlXIncludeSetFlags(xmlXIncludeCtxtPtr ctxt, int flags);
QUORLE_EXPORT void xmlXIncludeFreeContext(xmlXIncludeCtxtPtr ctxt);
QUORLE_EXPORT int xmlXIncludeProcessNode(xmlXIncludeCtxtPtr ctxt, xmlNodePtr node);

#ifdef __cplusplus
}
#endif

#endif
