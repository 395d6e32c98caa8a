/* The streaming reader: a pull interface that walks a document node by node while the push parser builds
   it, freeing what it has left behind, or walks an existing document. */
#ifndef QUORLE_XMLREADER_H
#define QUORLE_XMLREADER_H

#include "quorle/errors.h"
#include "quorle/io.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives callers a cursor over a document: one opaque reader holds the position, the moving
   functions change it, and the property functions describe what it stands on. A caller creates a
   reader over a file, memory, a descriptor, callbacks or an existing document, attaches any
   properties, schema or error handler, advances it in a loop and finally frees it. Because the
   parser's tree is released behind the cursor, node pointers should be treated as short-lived
   unless the node is preserved. */
typedef enum {
  XML_PARSER_SEVERITY_VALIDITY_WARNING = 1,
  XML_PARSER_SEVERITY_VALIDITY_ERROR = 2,
  XML_PARSER_SEVERITY_WARNING = 3,
  XML_PARSER_SEVERITY_ERROR = 4
} xmlParserSeverities;

typedef enum {
  /* The numbers do not follow the life of a reader: READING is 5, after CLOSED at 4. Compare
     states for equality, not with less-than or greater-than. */
  XML_TEXTREADER_MODE_INITIAL = 0,
  XML_TEXTREADER_MODE_INTERACTIVE = 1,
  XML_TEXTREADER_MODE_ERROR = 2,
  XML_TEXTREADER_MODE_EOF = 3,
  XML_TEXTREADER_MODE_CLOSED = 4,
  XML_TEXTREADER_MODE_READING = 5
} xmlTextReaderMode;

typedef enum {
  /* These are plain numbers, not bits: LOADDTD combined with DEFAULTATTRS gives 3, which is
     VALIDATE. Pass one property per call to xmlTextReaderSetParserProp. */
  XML_PARSER_LOADDTD = 1,
  XML_PARSER_DEFAULTATTRS = 2,
  XML_PARSER_VALIDATE = 3,
  XML_PARSER_SUBST_ENTITIES = 4
} xmlParserProperties;

typedef enum {
  /* END_ELEMENT and END_ENTITY describe a position of the cursor, so the start and the end of the
     same node can be told apart. An element holding just text reads as 1, 3, 15. */
  XML_READER_TYPE_NONE = 0,
  XML_READER_TYPE_ELEMENT = 1,
  XML_READER_TYPE_ATTRIBUTE = 2,
  XML_READER_TYPE_TEXT = 3,
  XML_READER_TYPE_CDATA = 4,
  XML_READER_TYPE_ENTITY_REFERENCE = 5,
  XML_READER_TYPE_ENTITY = 6,
  XML_READER_TYPE_PROCESSING_INSTRUCTION = 7,
  XML_READER_TYPE_COMMENT = 8,
  XML_READER_TYPE_DOCUMENT = 9,
  XML_READER_TYPE_DOCUMENT_TYPE = 10,
  XML_READER_TYPE_DOCUMENT_FRAGMENT = 11,
  XML_READER_TYPE_NOTATION = 12,
  XML_READER_TYPE_WHITESPACE = 13,
  XML_READER_TYPE_SIGNIFICANT_WHITESPACE = 14,
  XML_READER_TYPE_END_ELEMENT = 15,
  XML_READER_TYPE_END_ENTITY = 16,
  XML_READER_TYPE_XML_DECLARATION = 17
} xmlReaderTypes;

typedef struct _xmlTextReader xmlTextReader;
typedef xmlTextReader *xmlTextReaderPtr;
/* Being void *, a locator accepts any pointer without complaint. Treat it as opaque and pass it to
   the two xmlTextReaderLocator functions. */
typedef void *xmlTextReaderLocatorPtr;
/* The handler gets no variable arguments, unlike the validity callbacks in valid.h. Print msg as
   text, not as a format string, since a percent sign in it would then be taken as a conversion. */
typedef void (*xmlTextReaderErrorFunc)(void *arg, const char *msg, xmlParserSeverities severity,
                                       xmlTextReaderLocatorPtr locator);

/* Construction, reuse and ending. */
QUORLE_EXPORT xmlTextReaderPtr xmlNewTextReader(xmlParserInputBufferPtr input, const char *URI);
QUORLE_EXPORT xmlTextReaderPtr xmlNewTextReaderFilename(const char *URI);
QUORLE_EXPORT void xmlFreeTextReader(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderSetup(xmlTextReaderPtr reader, xmlParserInputBufferPtr input, const char *URL,
                                     const char *encoding, int options);
/* Walks a tree that is already built, so there is no encoding or parser option to give. */
QUORLE_EXPORT xmlTextReaderPtr xmlReaderWalker(xmlDocPtr doc);
/* No length is passed, so the text must end with a zero byte; xmlReaderForMemory takes a size
   instead and suits a buffer without one. */
QUORLE_EXPORT xmlTextReaderPtr xmlReaderForDoc(const xmlChar *cur, const char *URL, const char *encoding, int options);
QUORLE_EXPORT xmlTextReaderPtr xmlReaderForFile(const char *filename, const char *encoding, int options);
QUORLE_EXPORT xmlTextReaderPtr xmlReaderForMemory(const char *buffer, int size, const char *URL, const char *encoding,
                                                  int options);
QUORLE_EXPORT xmlTextReaderPtr xmlReaderForFd(int fd, const char *URL, const char *encoding, int options);
QUORLE_EXPORT xmlTextReaderPtr xmlReaderForIO(xmlInputReadCallback ioread, xmlInputCloseCallback ioclose, void *ioctx,
                                              const char *URL, const char *encoding, int options);
/* The xmlReaderNew functions take a reader that already exists and return a status, where the
   xmlReaderFor functions return a pointer. They let one reader serve several documents in turn, so
   a loop over many inputs needs a single xmlFreeTextReader at the end. */
QUORLE_EXPORT int xmlReaderNewWalker(xmlTextReaderPtr reader, xmlDocPtr doc);
QUORLE_EXPORT int xmlReaderNewDoc(xmlTextReaderPtr reader, const xmlChar *cur, const char *URL, const char *encoding,
                                  int options);
QUORLE_EXPORT int xmlReaderNewFile(xmlTextReaderPtr reader, const char *filename, const char *encoding, int options);
QUORLE_EXPORT int xmlReaderNewMemory(xmlTextReaderPtr reader, const char *buffer, int size, const char *URL,
                                     const char *encoding, int options);
QUORLE_EXPORT int xmlReaderNewFd(xmlTextReaderPtr reader, int fd, const char *URL, const char *encoding, int options);
QUORLE_EXPORT int xmlReaderNewIO(xmlTextReaderPtr reader, xmlInputReadCallback ioread, xmlInputCloseCallback ioclose,
                                 void *ioctx, const char *URL, const char *encoding, int options);
QUORLE_EXPORT int xmlTextReaderClose(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlParserInputBufferPtr xmlTextReaderGetRemainder(xmlTextReaderPtr reader);

/* Moving. */
QUORLE_EXPORT int xmlTextReaderRead(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderNext(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderNextSibling(xmlTextReaderPtr reader);
/* Returns a node of the tree the reader is walking, not a separate document. When parsing, that
   tree is freed behind the cursor, so copy what must outlive the next move or ask for it to be
   preserved. */
QUORLE_EXPORT xmlNodePtr xmlTextReaderExpand(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderReadState(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlNodePtr xmlTextReaderCurrentNode(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlDocPtr xmlTextReaderCurrentDoc(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlNodePtr xmlTextReaderPreserve(xmlTextReaderPtr reader);
/* No count accompanies the namespaces array, so its end has to be marked within the array itself. */
QUORLE_EXPORT int xmlTextReaderPreservePattern(xmlTextReaderPtr reader, const xmlChar *pattern,
                                               const xmlChar **namespaces);

/* Texts of the current node. */
QUORLE_EXPORT xmlChar *xmlTextReaderReadString(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderReadInnerXml(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderReadOuterXml(xmlTextReaderPtr reader);

/* Properties of the current node. */
QUORLE_EXPORT int xmlTextReaderNodeType(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderName(xmlTextReaderPtr reader);
/* The const result is borrowed text: do not modify or free it, and copy it if it is needed after
   the reader moves. The same holds for the other Const functions below. */
QUORLE_EXPORT const xmlChar *xmlTextReaderConstName(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderLocalName(xmlTextReaderPtr reader);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstLocalName(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderPrefix(xmlTextReaderPtr reader);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstPrefix(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderNamespaceUri(xmlTextReaderPtr reader);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstNamespaceUri(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderValue(xmlTextReaderPtr reader);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstValue(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderBaseUri(xmlTextReaderPtr reader);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstBaseUri(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderXmlLang(xmlTextReaderPtr reader);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstXmlLang(xmlTextReaderPtr reader);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstString(xmlTextReaderPtr reader, const xmlChar *str);
QUORLE_EXPORT int xmlTextReaderDepth(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderIsEmptyElement(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderHasValue(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderHasAttributes(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderAttributeCount(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderIsDefault(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderQuoteChar(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderNormalization(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderIsNamespaceDecl(xmlTextReaderPtr reader);
QUORLE_EXPORT xmlChar *xmlTextReaderLookupNamespace(xmlTextReaderPtr reader, const xmlChar *prefix);
/* Reports where the parser is, not where the node began. The parser can be ahead of the cursor, as
   it is fed input in chunks. */
QUORLE_EXPORT int xmlTextReaderGetParserLineNumber(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderGetParserColumnNumber(xmlTextReaderPtr reader);
QUORLE_EXPORT long xmlTextReaderByteConsumed(xmlTextReaderPtr reader);

/* Attributes; namespace declarations count as attributes and come first. */
QUORLE_EXPORT xmlChar *xmlTextReaderGetAttribute(xmlTextReaderPtr reader, const xmlChar *name);
/* Numbers do not follow source order: if x is written before an xmlns declaration in the same tag,
   the declaration still has the lower number. */
QUORLE_EXPORT xmlChar *xmlTextReaderGetAttributeNo(xmlTextReaderPtr reader, int no);
/* Matching uses the namespace URI, not the prefix, so p:x and q:x are the same attribute when both
   prefixes are bound to one URI. */
QUORLE_EXPORT xmlChar *xmlTextReaderGetAttributeNs(xmlTextReaderPtr reader, const xmlChar *localName,
                                                   const xmlChar *namespaceURI);
QUORLE_EXPORT int xmlTextReaderMoveToAttribute(xmlTextReaderPtr reader, const xmlChar *name);
QUORLE_EXPORT int xmlTextReaderMoveToAttributeNo(xmlTextReaderPtr reader, int no);
QUORLE_EXPORT int xmlTextReaderMoveToAttributeNs(xmlTextReaderPtr reader, const xmlChar *localName,
                                                 const xmlChar *namespaceURI);
/* Stepping onto an attribute makes the property functions describe it instead of its element. The
   usual loop is this call, then xmlTextReaderMoveToNextAttribute until it finds no more, then
   xmlTextReaderMoveToElement to return. */
QUORLE_EXPORT int xmlTextReaderMoveToFirstAttribute(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderMoveToNextAttribute(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderMoveToElement(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderReadAttributeValue(xmlTextReaderPtr reader);

/* Parser properties, validation and the document. */
QUORLE_EXPORT int xmlTextReaderSetParserProp(xmlTextReaderPtr reader, int prop, int value);
QUORLE_EXPORT int xmlTextReaderGetParserProp(xmlTextReaderPtr reader, int prop);
QUORLE_EXPORT int xmlTextReaderIsValid(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderRelaxNGValidate(xmlTextReaderPtr reader, const char *rng);
/* Takes a schema already parsed, where xmlTextReaderRelaxNGValidate takes a string; this avoids
   parsing the same schema again for another document. */
QUORLE_EXPORT int xmlTextReaderRelaxNGSetSchema(xmlTextReaderPtr reader, xmlRelaxNGPtr schema);
QUORLE_EXPORT int xmlTextReaderSchemaValidate(xmlTextReaderPtr reader, const char *xsd);
QUORLE_EXPORT int xmlTextReaderSchemaValidateCtxt(xmlTextReaderPtr reader, xmlSchemaValidCtxtPtr ctxt, int options);
QUORLE_EXPORT int xmlTextReaderSetSchema(xmlTextReaderPtr reader, xmlSchemaPtr schema);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstEncoding(xmlTextReaderPtr reader);
QUORLE_EXPORT const xmlChar *xmlTextReaderConstXmlVersion(xmlTextReaderPtr reader);
QUORLE_EXPORT int xmlTextReaderStandalone(xmlTextReaderPtr reader);

/* Error reporting. */
QUORLE_EXPORT void xmlTextReaderSetErrorHandler(xmlTextReaderPtr reader, xmlTextReaderErrorFunc f, void *arg);
QUORLE_EXPORT void xmlTextReaderSetStructuredErrorHandler(xmlTextReaderPtr reader, xmlStructuredErrorFunc f, void *arg);
/* Hands back its results through f and arg. As f has the plain handler type, a handler set through
   xmlTextReaderSetStructuredErrorHandler cannot be expressed here. */
QUORLE_EXPORT void xmlTextReaderGetErrorHandler(xmlTextReaderPtr reader, xmlTextReaderErrorFunc *f, void **arg);
QUORLE_EXPORT int xmlTextReaderLocatorLineNumber(xmlTextReaderLocatorPtr locator);
QUORLE_EXPORT xmlChar *xmlTextReaderLocatorBaseURI(xmlTextReaderLocatorPtr locator);

#ifdef __cplusplus
}
#endif

#endif
