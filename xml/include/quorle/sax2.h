/* The tree builder: the xmlSAX2 callbacks that turn parse events into a document, the locator getters,
   and the operations that fill handler tables with them for XML (SAX version 1 or 2), HTML and DocBook. */
#ifndef QUORLE_SAX2_H
#define QUORLE_SAX2_H

#include "quorle/entities.h"
#include "quorle/sax_handler.h"
#include "quorle/strings.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Locator getters; ctx is the parser context. */
QUORLE_EXPORT const xmlChar *xmlSAX2GetPublicId(void *ctx);
QUORLE_EXPORT const xmlChar *xmlSAX2GetSystemId(void *ctx);
QUORLE_EXPORT int xmlSAX2GetLineNumber(void *ctx);
QUORLE_EXPORT int xmlSAX2GetColumnNumber(void *ctx);

/* Document and DTD. */
QUORLE_EXPORT void xmlSAX2SetDocumentLocator(void *ctx, xmlSAXLocatorPtr loc);
QUORLE_EXPORT void xmlSAX2StartDocument(void *ctx);
QUORLE_EXPORT void xmlSAX2EndDocument(void *ctx);
QUORLE_EXPORT void xmlSAX2InternalSubset(void *ctx, const xmlChar *name, const xmlChar *ExternalID,
                                         const xmlChar *SystemID);
/* Has the same parameter list as xmlSAX2InternalSubset, so the compiler accepts the two swapped in
   a handler table; check the slot names when assigning them. */
QUORLE_EXPORT void xmlSAX2ExternalSubset(void *ctx, const xmlChar *name, const xmlChar *ExternalID,
                                         const xmlChar *SystemID);
/* This and the two queries below share one function type, int taking a void pointer, so a mix-up
   between their slots also compiles. */
QUORLE_EXPORT int xmlSAX2IsStandalone(void *ctx);
QUORLE_EXPORT int xmlSAX2HasInternalSubset(void *ctx);
QUORLE_EXPORT int xmlSAX2HasExternalSubset(void *ctx);

/* Declarations. */
QUORLE_EXPORT void xmlSAX2EntityDecl(void *ctx, const xmlChar *name, int type, const xmlChar *publicId,
                                     const xmlChar *systemId, xmlChar *content);
/* Differs from a notation declaration by the last argument, which ties the entity to a notation by
   name. */
QUORLE_EXPORT void xmlSAX2UnparsedEntityDecl(void *ctx, const xmlChar *name, const xmlChar *publicId,
                                             const xmlChar *systemId, const xmlChar *notationName);
/* The attribute type and the default kind cross this boundary as plain ints, to fit the callback
   type; the compiler does not check them against an enumeration. */
QUORLE_EXPORT void xmlSAX2AttributeDecl(void *ctx, const xmlChar *elem, const xmlChar *fullname, int type, int def,
                                        const xmlChar *defaultValue, xmlEnumerationPtr tree);
QUORLE_EXPORT void xmlSAX2ElementDecl(void *ctx, const xmlChar *name, int type, xmlElementContentPtr content);
QUORLE_EXPORT void xmlSAX2NotationDecl(void *ctx, const xmlChar *name, const xmlChar *publicId,
                                       const xmlChar *systemId);

/* Entities. */
QUORLE_EXPORT xmlEntityPtr xmlSAX2GetEntity(void *ctx, const xmlChar *name);
/* Separate from xmlSAX2GetEntity because XML keeps general and parameter entities in different
   name spaces: one DTD may declare both under the same name. */
QUORLE_EXPORT xmlEntityPtr xmlSAX2GetParameterEntity(void *ctx, const xmlChar *name);
/* Yields a parser input, not an entity record, so the result is something to read from. */
QUORLE_EXPORT xmlParserInputPtr xmlSAX2ResolveEntity(void *ctx, const xmlChar *publicId, const xmlChar *systemId);

/* Content. */
QUORLE_EXPORT void xmlSAX2StartElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI,
                                         int nb_namespaces, const xmlChar **namespaces, int nb_attributes,
                                         int nb_defaulted, const xmlChar **attributes);
QUORLE_EXPORT void xmlSAX2EndElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *URI);
/* The version-1 form: the name comes unsplit and atts has no count beside it, so the array itself
   has to mark its end. The Ns form above passes counts instead. */
QUORLE_EXPORT void xmlSAX2StartElement(void *ctx, const xmlChar *fullname, const xmlChar **atts);
QUORLE_EXPORT void xmlSAX2EndElement(void *ctx, const xmlChar *name);
/* The text is bounded by len, so code here must not look for a terminator: for the run "abc" len
   is 3, and ch[3] is not part of it. */
QUORLE_EXPORT void xmlSAX2Characters(void *ctx, const xmlChar *ch, int len);
QUORLE_EXPORT void xmlSAX2IgnorableWhitespace(void *ctx, const xmlChar *ch, int len);
QUORLE_EXPORT void xmlSAX2Reference(void *ctx, const xmlChar *name);
QUORLE_EXPORT void xmlSAX2CDataBlock(void *ctx, const xmlChar *value, int len);
/* Takes no length, unlike the character and CDATA callbacks, so the value has to be a terminated
   string. */
QUORLE_EXPORT void xmlSAX2Comment(void *ctx, const xmlChar *value);
QUORLE_EXPORT void xmlSAX2ProcessingInstruction(void *ctx, const xmlChar *target, const xmlChar *data);

/* Handler tables. */
QUORLE_EXPORT int xmlSAXVersion(xmlSAXHandler *hdlr, int version);
/* Names no table, so it concerns a default shared by later users, where xmlSAXVersion works on the
   one table it is given. */
QUORLE_EXPORT int xmlSAXDefaultVersion(int version);
QUORLE_EXPORT void xmlSAX2InitDefaultSAXHandler(xmlSAXHandler *hdlr, int warning);
QUORLE_EXPORT void xmlSAX2InitHtmlDefaultSAXHandler(xmlSAXHandler *hdlr);
QUORLE_EXPORT void xmlSAX2InitDocbDefaultSAXHandler(xmlSAXHandler *hdlr);
QUORLE_EXPORT void xmlDefaultSAXHandlerInit(void);
QUORLE_EXPORT void htmlDefaultSAXHandlerInit(void);
QUORLE_EXPORT void docbDefaultSAXHandlerInit(void);
/* The version-1 fillers that set up a thread's default tables. */
QUORLE_EXPORT void initxmlDefaultSAXHandler(xmlSAXHandlerV1 *hdlr, int warning);
/* Works on the shorter version-1 record, which has no room for the namespace-aware element
   callbacks or serror; those can be set through an xmlSAXHandler only. */
QUORLE_EXPORT void inithtmlDefaultSAXHandler(xmlSAXHandlerV1 *hdlr);
QUORLE_EXPORT void initdocbDefaultSAXHandler(xmlSAXHandlerV1 *hdlr);

#ifdef __cplusplus
}
#endif

#endif
