/* The HTML 4 parser: its element and entity tables, the status functions over them, parser contexts,
   the read functions, the push parser and HTML document creation. */
#ifndef QUORLE_HTML_PARSER_H
#define QUORLE_HTML_PARSER_H

#include <stdint.h>

#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef xmlParserCtxt htmlParserCtxt;
typedef xmlParserCtxtPtr htmlParserCtxtPtr;
typedef xmlParserNodeInfo htmlParserNodeInfo;
typedef xmlSAXHandler htmlSAXHandler;
typedef xmlSAXHandlerPtr htmlSAXHandlerPtr;
typedef xmlParserInput htmlParserInput;
typedef xmlParserInputPtr htmlParserInputPtr;
typedef xmlDocPtr htmlDocPtr;
typedef xmlNodePtr htmlNodePtr;

/* One row of the element table. */
typedef struct _htmlElemDesc htmlElemDesc;
typedef htmlElemDesc *htmlElemDescPtr;
struct _htmlElemDesc {
  const char *name; /* lower case */
  char startTag; /* 1: the start tag may be left out */
  char endTag; /* 0 required, 1 may be left out, 2 forbidden (empty), 3 must not be left out */
  char saveEndTag; /* non-zero: the serialiser leaves the end tag out */
  char empty; /* the element never has content */
  char depr; /* deprecated */
  char dtd; /* 0 strict, 1 loose only, 2 frameset only */
  char isinline; /* 0 block, 1 inline, 2 both */
  const char *desc; /* a short description */
  const char **subelts; /* allowed children, null-terminated, or null */
  const char *defaultsubelt; /* the child implied inside it, or null */
  const char **attrs_opt; /* allowed attributes */
  const char **attrs_depr; /* attributes of the loose DTD only */
  const char **attrs_req; /* required attributes */
};

/* One row of the entity table. */
typedef struct _htmlEntityDesc htmlEntityDesc;
typedef htmlEntityDesc *htmlEntityDescPtr;
struct _htmlEntityDesc {
  unsigned int value; /* the code point */
  const char *name;
  const char *desc;
};

typedef enum {
  HTML_NA = 0,
  HTML_INVALID = 0x1,
  HTML_DEPRECATED = 0x2,
  HTML_VALID = 0x4,
  HTML_REQUIRED = 0xc
} htmlStatus;

typedef enum {
  HTML_PARSE_RECOVER = 1 << 0,
  HTML_PARSE_NOERROR = 1 << 5,
  HTML_PARSE_NOWARNING = 1 << 6,
  HTML_PARSE_PEDANTIC = 1 << 7,
  HTML_PARSE_NOBLANKS = 1 << 8,
  HTML_PARSE_NONET = 1 << 11,
  HTML_PARSE_COMPACT = 1 << 16
} htmlParserOption;

/* Tables and status functions. */
QUORLE_EXPORT int htmlInitAutoClose(void);
QUORLE_EXPORT const htmlElemDesc *htmlTagLookup(const xmlChar *tag);
QUORLE_EXPORT const htmlEntityDesc *htmlEntityLookup(const xmlChar *name);
QUORLE_EXPORT const htmlEntityDesc *htmlEntityValueLookup(unsigned int value);
QUORLE_EXPORT int htmlAutoCloseTag(htmlDocPtr doc, const xmlChar *name, htmlNodePtr elem);
QUORLE_EXPORT int htmlIsAutoClosed(htmlDocPtr doc, htmlNodePtr elem);
QUORLE_EXPORT int htmlIsScriptAttribute(const xmlChar *name);
QUORLE_EXPORT int htmlElementAllowedHere(const htmlElemDesc *parent, const xmlChar *elt);
QUORLE_EXPORT htmlStatus htmlElementStatusHere(const htmlElemDesc *parent, const htmlElemDesc *elt);
QUORLE_EXPORT htmlStatus htmlAttrAllowed(const htmlElemDesc *elt, const xmlChar *attr, int legacy);
QUORLE_EXPORT htmlStatus htmlNodeStatus(const htmlNodePtr node, int legacy);
/* Sets whether html, head, body and p may be implied; returns the previous setting. */
QUORLE_EXPORT int htmlHandleOmittedElem(int val);

/* Token readers over a context. */
QUORLE_EXPORT int htmlParseCharRef(htmlParserCtxtPtr ctxt);
QUORLE_EXPORT const htmlEntityDesc *htmlParseEntityRef(htmlParserCtxtPtr ctxt, const xmlChar **str);
QUORLE_EXPORT void htmlParseElement(htmlParserCtxtPtr ctxt);
QUORLE_EXPORT int htmlParseDocument(htmlParserCtxtPtr ctxt);

/* Contexts. */
QUORLE_EXPORT htmlParserCtxtPtr htmlNewParserCtxt(void);
QUORLE_EXPORT void htmlFreeParserCtxt(htmlParserCtxtPtr ctxt);
QUORLE_EXPORT void htmlCtxtReset(htmlParserCtxtPtr ctxt);
QUORLE_EXPORT int htmlCtxtUseOptions(htmlParserCtxtPtr ctxt, int options);
QUORLE_EXPORT htmlParserCtxtPtr htmlCreateMemoryParserCtxt(const char *buffer, int size);
QUORLE_EXPORT htmlParserCtxtPtr htmlCreateFileParserCtxt(const char *filename, const char *encoding);
QUORLE_EXPORT htmlParserCtxtPtr htmlCreatePushParserCtxt(htmlSAXHandlerPtr sax, void *user_data, const char *chunk,
                                                         int size, const char *filename, xmlCharEncoding enc);
QUORLE_EXPORT int htmlParseChunk(htmlParserCtxtPtr ctxt, const char *chunk, int size, int terminate);

/* One-call parsing. */
QUORLE_EXPORT htmlDocPtr htmlReadDoc(const xmlChar *cur, const char *URL, const char *encoding, int options);
QUORLE_EXPORT htmlDocPtr htmlReadMemory(const char *buffer, int size, const char *URL, const char *encoding,
                                        int options);
QUORLE_EXPORT htmlDocPtr htmlReadFile(const char *filename, const char *encoding, int options);
QUORLE_EXPORT htmlDocPtr htmlReadFd(int fd, const char *URL, const char *encoding, int options);
QUORLE_EXPORT htmlDocPtr htmlReadIO(xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx,
                                    const char *URL, const char *encoding, int options);
QUORLE_EXPORT htmlDocPtr htmlCtxtReadDoc(htmlParserCtxtPtr ctxt, const xmlChar *cur, const char *URL,
                                         const char *encoding, int options);
QUORLE_EXPORT htmlDocPtr htmlCtxtReadMemory(htmlParserCtxtPtr ctxt, const char *buffer, int size, const char *URL,
                                            const char *encoding, int options);
QUORLE_EXPORT htmlDocPtr htmlCtxtReadFile(htmlParserCtxtPtr ctxt, const char *filename, const char *encoding,
                                          int options);
QUORLE_EXPORT htmlDocPtr htmlCtxtReadFd(htmlParserCtxtPtr ctxt, int fd, const char *URL, const char *encoding,
                                        int options);
QUORLE_EXPORT htmlDocPtr htmlCtxtReadIO(htmlParserCtxtPtr ctxt, xmlInputReadCallback ioread,
                                        xmlInputCloseCallback ioclose, void *ioctx, const char *URL,
                                        const char *encoding, int options);
QUORLE_EXPORT htmlDocPtr htmlSAXParseDoc(const xmlChar *cur, const char *encoding, htmlSAXHandlerPtr sax,
                                         void *userData);
QUORLE_EXPORT htmlDocPtr htmlParseDoc(const xmlChar *cur, const char *encoding);
QUORLE_EXPORT htmlDocPtr htmlSAXParseFile(const char *filename, const char *encoding, htmlSAXHandlerPtr sax,
                                          void *userData);
QUORLE_EXPORT htmlDocPtr htmlParseFile(const char *filename, const char *encoding);

/* Documents. */
QUORLE_EXPORT htmlDocPtr htmlNewDoc(const xmlChar *URI, const xmlChar *ExternalID);
QUORLE_EXPORT htmlDocPtr htmlNewDocNoDtD(const xmlChar *URI, const xmlChar *ExternalID);

#ifdef __cplusplus
}
#endif

#endif
