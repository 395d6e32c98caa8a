/* The table of parse callbacks in its version-1 and version-2 layouts, and the locator record. The
   per-thread defaults hold copies of these records. */
#ifndef QUORLE_SAX_HANDLER_H
#define QUORLE_SAX_HANDLER_H

#include "quorle/errors.h"
#include "quorle/strings.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defines the table of function pointers through which parse events reach a receiver, plus the
   record that answers questions about the current position. The callbacks take a context pointer
   first, which carries the receiver's state, since the table entries are bare functions. The table
   comes in a short and a long layout built from one shared list of fields, so both agree on every
   offset up to and including initialized. Code holding a table must read that field before it
   touches anything behind it. */
typedef struct _xmlParserInput xmlParserInput;
typedef xmlParserInput *xmlParserInputPtr;
typedef struct _xmlEntity xmlEntity;
typedef xmlEntity *xmlEntityPtr;
typedef struct _xmlEnumeration xmlEnumeration;
typedef xmlEnumeration *xmlEnumerationPtr;
typedef struct _xmlElementContent xmlElementContent;
typedef xmlElementContent *xmlElementContentPtr;

/* `initialized` of a table in the version-2 layout; only such a table has the entries after
   `initialized`. */
#define SAX2_HANDLER_MAGIC 0xDEEDBEAF
/* A second name for the same number, so tables marked with either compare equal. The value is
   above the largest 32-bit signed int, which is why the field that holds it is unsigned. */
#define XML_SAX2_MAGIC SAX2_HANDLER_MAGIC

typedef struct _xmlSAXLocator xmlSAXLocator;
typedef xmlSAXLocator *xmlSAXLocatorPtr;
/* The getters hold no position themselves; the ctx passed to them decides which parse they report
   on. */
struct _xmlSAXLocator {
  const xmlChar *(*getPublicId)(void *ctx);
  const xmlChar *(*getSystemId)(void *ctx);
  int (*getLineNumber)(void *ctx);
  int (*getColumnNumber)(void *ctx);
};

typedef void (*internalSubsetSAXFunc)(void *ctx, const xmlChar *name, const xmlChar *ExternalID,
                                      const xmlChar *SystemID);
typedef int (*isStandaloneSAXFunc)(void *ctx);
typedef int (*hasInternalSubsetSAXFunc)(void *ctx);
typedef int (*hasExternalSubsetSAXFunc)(void *ctx);
/* One of the few callbacks with a pointer result: what it returns is an input to read the entity
   from. */
typedef xmlParserInputPtr (*resolveEntitySAXFunc)(void *ctx, const xmlChar *publicId, const xmlChar *systemId);
typedef xmlEntityPtr (*getEntitySAXFunc)(void *ctx, const xmlChar *name);
/* content is the one string here passed without const, so the type does not stop a callback from
   writing to it. */
typedef void (*entityDeclSAXFunc)(void *ctx, const xmlChar *name, int type, const xmlChar *publicId,
                                  const xmlChar *systemId, xmlChar *content);
typedef void (*notationDeclSAXFunc)(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId);
typedef void (*attributeDeclSAXFunc)(void *ctx, const xmlChar *elem, const xmlChar *fullname, int type, int def,
                                     const xmlChar *defaultValue, xmlEnumerationPtr tree);
typedef void (*elementDeclSAXFunc)(void *ctx, const xmlChar *name, int type, xmlElementContentPtr content);
typedef void (*unparsedEntityDeclSAXFunc)(void *ctx, const xmlChar *name, const xmlChar *publicId,
                                          const xmlChar *systemId, const xmlChar *notationName);
typedef void (*setDocumentLocatorSAXFunc)(void *ctx, xmlSAXLocatorPtr loc);
typedef void (*startDocumentSAXFunc)(void *ctx);
typedef void (*endDocumentSAXFunc)(void *ctx);
typedef void (*startElementSAXFunc)(void *ctx, const xmlChar *name, const xmlChar **atts);
typedef void (*endElementSAXFunc)(void *ctx, const xmlChar *name);
typedef void (*referenceSAXFunc)(void *ctx, const xmlChar *name);
/* The run is given by pointer and length, so a callback must stop after len bytes and not rely on
   a terminator. */
typedef void (*charactersSAXFunc)(void *ctx, const xmlChar *ch, int len);
typedef void (*ignorableWhitespaceSAXFunc)(void *ctx, const xmlChar *ch, int len);
typedef void (*processingInstructionSAXFunc)(void *ctx, const xmlChar *target, const xmlChar *data);
typedef void (*commentSAXFunc)(void *ctx, const xmlChar *value);
typedef void (*cdataBlockSAXFunc)(void *ctx, const xmlChar *value, int len);
/* Variadic in printf style: a handler has to walk the arguments with va_list according to msg, and
   msg alone is not the finished text. */
typedef void (*warningSAXFunc)(void *ctx, const char *msg, ...);
typedef void (*errorSAXFunc)(void *ctx, const char *msg, ...);
typedef void (*fatalErrorSAXFunc)(void *ctx, const char *msg, ...);
typedef xmlEntityPtr (*getParameterEntitySAXFunc)(void *ctx, const xmlChar *name);
typedef void (*externalSubsetSAXFunc)(void *ctx, const xmlChar *name, const xmlChar *ExternalID,
                                      const xmlChar *SystemID);
/* Namespace declarations and attributes arrive together in one call, as flat pointer arrays with
   separate counts. nb_defaulted is passed apart from nb_attributes, so a receiver can tell that
   some attributes came from defaults. */
typedef void (*startElementNsSAX2Func)(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI,
                                       int nb_namespaces, const xmlChar **namespaces, int nb_attributes,
                                       int nb_defaulted, const xmlChar **attributes);
typedef void (*endElementNsSAX2Func)(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI);

/* The one list behind both layouts. Its order is binary layout: inserting, removing or moving an
   entry shifts the ones after it for code already compiled. With 8-byte pointers the 27 callbacks
   take 216 bytes, so initialized sits at offset 216 in either record. The macro is undefined after
   its last use and does not reach including files. */
#define QUORLE_SAX_HANDLER_V1_FIELDS                  \
  internalSubsetSAXFunc internalSubset;               \
  isStandaloneSAXFunc isStandalone;                   \
  hasInternalSubsetSAXFunc hasInternalSubset;         \
  hasExternalSubsetSAXFunc hasExternalSubset;         \
  resolveEntitySAXFunc resolveEntity;                 \
  getEntitySAXFunc getEntity;                         \
  entityDeclSAXFunc entityDecl;                       \
  notationDeclSAXFunc notationDecl;                   \
  attributeDeclSAXFunc attributeDecl;                 \
  elementDeclSAXFunc elementDecl;                     \
  unparsedEntityDeclSAXFunc unparsedEntityDecl;       \
  setDocumentLocatorSAXFunc setDocumentLocator;       \
  startDocumentSAXFunc startDocument;                 \
  endDocumentSAXFunc endDocument;                     \
  startElementSAXFunc startElement;                   \
  endElementSAXFunc endElement;                       \
  referenceSAXFunc reference;                         \
  charactersSAXFunc characters;                       \
  ignorableWhitespaceSAXFunc ignorableWhitespace;     \
  processingInstructionSAXFunc processingInstruction; \
  commentSAXFunc comment;                             \
  warningSAXFunc warning;                             \
  errorSAXFunc error;                                 \
  fatalErrorSAXFunc fatalError;                       \
  getParameterEntitySAXFunc getParameterEntity;       \
  cdataBlockSAXFunc cdataBlock;                       \
  externalSubsetSAXFunc externalSubset;               \
  unsigned int initialized;

typedef struct _xmlSAXHandlerV1 xmlSAXHandlerV1;
typedef xmlSAXHandlerV1 *xmlSAXHandlerV1Ptr;
/* Ends at initialized, so a pointer to this record must not be used to reach the fields that
   follow it in xmlSAXHandler. */
struct _xmlSAXHandlerV1 {
  QUORLE_SAX_HANDLER_V1_FIELDS
};

typedef struct _xmlSAXHandler xmlSAXHandler;
typedef xmlSAXHandler *xmlSAXHandlerPtr;
struct _xmlSAXHandler {
  /* Has to stay first: the common prefix is what lets initialized be read before the layout is
     known. */
  QUORLE_SAX_HANDLER_V1_FIELDS
  void *privateData;
  /* Stands beside startElement from the shared part, so one table can hold both forms of the
     element callback. */
  startElementNsSAX2Func startElementNs;
  endElementNsSAX2Func endElementNs;
  /* Takes a structured error in place of the printf-style arguments of warning, error and
     fatalError. */
  xmlStructuredErrorFunc serror;
};

#undef QUORLE_SAX_HANDLER_V1_FIELDS

#ifdef __cplusplus
}
#endif

#endif
