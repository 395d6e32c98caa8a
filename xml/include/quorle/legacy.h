/* Older entry points kept so that applications written against earlier interfaces still link: the
   version-1 SAX callback names (forwarding to the tree builder), the feature switches, functions that
   no longer do anything, and the hooks of a simple XLink detector. */
#ifndef QUORLE_LEGACY_H
#define QUORLE_LEGACY_H

#include "quorle/entities.h"
#include "quorle/parser.h"
#include "quorle/sax_handler.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Version-1 SAX callbacks. */
QUORLE_EXPORT const xmlChar *getPublicId(void *ctx);
QUORLE_EXPORT const xmlChar *getSystemId(void *ctx);
QUORLE_EXPORT void setDocumentLocator(void *ctx, xmlSAXLocatorPtr loc);
QUORLE_EXPORT int getLineNumber(void *ctx);
QUORLE_EXPORT int getColumnNumber(void *ctx);
QUORLE_EXPORT int isStandalone(void *ctx);
QUORLE_EXPORT int hasInternalSubset(void *ctx);
QUORLE_EXPORT int hasExternalSubset(void *ctx);
QUORLE_EXPORT void internalSubset(void *ctx, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID);
QUORLE_EXPORT void externalSubset(void *ctx, const xmlChar *name, const xmlChar *ExternalID, const xmlChar *SystemID);
QUORLE_EXPORT xmlEntityPtr getEntity(void *ctx, const xmlChar *name);
QUORLE_EXPORT xmlEntityPtr getParameterEntity(void *ctx, const xmlChar *name);
QUORLE_EXPORT xmlParserInputPtr resolveEntity(void *ctx, const xmlChar *publicId, const xmlChar *systemId);
QUORLE_EXPORT void entityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId,
                              const xmlChar *systemId, xmlChar *content);
QUORLE_EXPORT void attributeDecl(void *ctx, const xmlChar *elem, const xmlChar *fullname, int type, int def,
                                 const xmlChar *defaultValue, xmlEnumerationPtr tree);
QUORLE_EXPORT void elementDecl(void *ctx, const xmlChar *name, int type, xmlElementContentPtr content);
QUORLE_EXPORT void notationDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId);
QUORLE_EXPORT void unparsedEntityDecl(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId,
                                      const xmlChar *notationName);
QUORLE_EXPORT void startDocument(void *ctx);
QUORLE_EXPORT void endDocument(void *ctx);
QUORLE_EXPORT void attribute(void *ctx, const xmlChar *fullname, const xmlChar *value);
QUORLE_EXPORT void startElement(void *ctx, const xmlChar *fullname, const xmlChar **atts);
QUORLE_EXPORT void endElement(void *ctx, const xmlChar *name);
QUORLE_EXPORT void reference(void *ctx, const xmlChar *name);
QUORLE_EXPORT void characters(void *ctx, const xmlChar *ch, int len);
QUORLE_EXPORT void ignorableWhitespace(void *ctx, const xmlChar *ch, int len);
QUORLE_EXPORT void processingInstruction(void *ctx, const xmlChar *target, const xmlChar *data);
QUORLE_EXPORT void globalNamespace(void *ctx, const xmlChar *href, const xmlChar *prefix);
QUORLE_EXPORT void setNamespace(void *ctx, const xmlChar *name);
QUORLE_EXPORT xmlNsPtr getNamespace(void *ctx);
QUORLE_EXPORT int checkNamespace(void *ctx, xmlChar *nameSpace);
QUORLE_EXPORT void namespaceDecl(void *ctx, const xmlChar *href, const xmlChar *prefix);
QUORLE_EXPORT void comment(void *ctx, const xmlChar *value);
QUORLE_EXPORT void cdataBlock(void *ctx, const xmlChar *value, int len);

/* Removed functions: each warns once and does nothing. */
QUORLE_EXPORT void xmlUpgradeOldNs(xmlDocPtr doc);
QUORLE_EXPORT xmlNsPtr xmlNewGlobalNs(xmlDocPtr doc, const xmlChar *href, const xmlChar *prefix);
QUORLE_EXPORT void xmlHandleEntity(xmlParserCtxtPtr ctxt, xmlEntityPtr entity);
QUORLE_EXPORT void xmlParserHandleReference(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlScanName(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseNamespace(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlParseQuotedString(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlNamespaceParseNSDef(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlNamespaceParseQName(xmlParserCtxtPtr ctxt, xmlChar **prefix);
QUORLE_EXPORT xmlChar *xmlNamespaceParseNCName(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlDecodeEntities(xmlParserCtxtPtr ctxt, int len, int what, xmlChar end, xmlChar end2,
                                         xmlChar end3);
QUORLE_EXPORT xmlChar *htmlDecodeEntities(xmlParserCtxtPtr ctxt, int len, xmlChar end, xmlChar end2, xmlChar end3);
QUORLE_EXPORT const xmlChar *xmlEncodeEntities(xmlDocPtr doc, const xmlChar *input);
QUORLE_EXPORT void xmlInitializePredefinedEntities(void);
QUORLE_EXPORT void xmlCleanupPredefinedEntities(void);

/* Feature switches over parser-context settings. */
QUORLE_EXPORT int xmlGetFeaturesList(int *len, const char **result);
QUORLE_EXPORT int xmlGetFeature(xmlParserCtxtPtr ctxt, const char *name, void *result);
QUORLE_EXPORT int xmlSetFeature(xmlParserCtxtPtr ctxt, const char *name, void *value);

/* XLink detection. */
#define XLINK_NAMESPACE (const xmlChar *)"http://www.w3.org/1999/xlink/namespace/"

typedef enum { XLINK_TYPE_NONE = 0, XLINK_TYPE_SIMPLE = 1, XLINK_TYPE_EXTENDED = 2 } xlinkType;

/* The application's link-handler record; the library only stores the pointer. */
typedef struct _xlinkHandler xlinkHandler;
typedef xlinkHandler *xlinkHandlerPtr;
typedef void (*xlinkNodeDetectFunc)(void *ctx, xmlNodePtr node);

QUORLE_EXPORT xlinkHandlerPtr xlinkGetDefaultHandler(void);
QUORLE_EXPORT void xlinkSetDefaultHandler(xlinkHandlerPtr handler);
QUORLE_EXPORT xlinkNodeDetectFunc xlinkGetDefaultDetect(void);
QUORLE_EXPORT void xlinkSetDefaultDetect(xlinkNodeDetectFunc func);
QUORLE_EXPORT xlinkType xlinkIsLink(xmlDocPtr doc, xmlNodePtr node);

#ifdef __cplusplus
}
#endif

#endif
