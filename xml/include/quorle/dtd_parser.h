/* The DTD, markup declaration and entity readers of the parser, and the entity sub-parsers. */
#ifndef QUORLE_DTD_PARSER_H
#define QUORLE_DTD_PARSER_H

#include "quorle/parser.h"
#include "quorle/valid.h"

/* What xmlStringDecodeEntities replaces: general, parameter references. */
#define XML_SUBSTITUTE_NONE 0
#define XML_SUBSTITUTE_REF 1
#define XML_SUBSTITUTE_PEREF 2
#define XML_SUBSTITUTE_BOTH 3

#ifdef __cplusplus
extern "C" {
#endif

QUORLE_EXPORT void xmlParseExternalSubset(xmlParserCtxtPtr ctxt, const xmlChar *ExternalID, const xmlChar *SystemID);
QUORLE_EXPORT void xmlParseMarkupDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseConditionalSections(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParsePEReference(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlParserInputPtr xmlNewBlanksWrapperInputStream(xmlParserCtxtPtr ctxt, xmlEntityPtr entity);
QUORLE_EXPORT xmlDtdPtr xmlSAXParseDTD(xmlSAXHandlerPtr sax, const xmlChar *ExternalID, const xmlChar *SystemID);
QUORLE_EXPORT xmlDtdPtr xmlParseDTD(const xmlChar *ExternalID, const xmlChar *SystemID);
QUORLE_EXPORT xmlDtdPtr xmlIOParseDTD(xmlSAXHandlerPtr sax, xmlParserInputBufferPtr input, xmlCharEncoding enc);

QUORLE_EXPORT void xmlParseEntityDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlParseEntityValue(xmlParserCtxtPtr ctxt, xmlChar **orig);
QUORLE_EXPORT xmlEntityPtr xmlParseStringEntityRef(xmlParserCtxtPtr ctxt, const xmlChar **str);
QUORLE_EXPORT xmlEntityPtr xmlParseStringPEReference(xmlParserCtxtPtr ctxt, const xmlChar **str);
QUORLE_EXPORT xmlChar *xmlStringDecodeEntities(xmlParserCtxtPtr ctxt, const xmlChar *str, int what, xmlChar end,
                                               xmlChar end2, xmlChar end3);
QUORLE_EXPORT xmlChar *xmlStringLenDecodeEntities(xmlParserCtxtPtr ctxt, const xmlChar *str, int len, int what,
                                                  xmlChar end, xmlChar end2, xmlChar end3);
QUORLE_EXPORT int xmlParserEntityCheck(xmlParserCtxtPtr ctxt, unsigned long size, xmlEntityPtr ent);

QUORLE_EXPORT int xmlParseElementDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlParseElementContentDecl(xmlParserCtxtPtr ctxt, const xmlChar *name, xmlElementContentPtr *result);
QUORLE_EXPORT xmlElementContentPtr xmlParseElementMixedContentDecl(xmlParserCtxtPtr ctxt, int inputchk);
QUORLE_EXPORT xmlElementContentPtr xmlParseElementChildrenContentDecl(xmlParserCtxtPtr ctxt, int inputchk);
QUORLE_EXPORT void xmlParseAttributeListDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlParseAttributeType(xmlParserCtxtPtr ctxt, xmlEnumerationPtr *tree);
QUORLE_EXPORT int xmlParseEnumeratedType(xmlParserCtxtPtr ctxt, xmlEnumerationPtr *tree);
QUORLE_EXPORT xmlEnumerationPtr xmlParseEnumerationType(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlEnumerationPtr xmlParseNotationType(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT int xmlParseDefaultDecl(xmlParserCtxtPtr ctxt, xmlChar **value);
QUORLE_EXPORT xmlChar *xmlParseNmtoken(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlParseNotationDecl(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlParseExternalID(xmlParserCtxtPtr ctxt, xmlChar **publicID, int strict);
QUORLE_EXPORT xmlChar *xmlParsePubidLiteral(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlChar *xmlParseSystemLiteral(xmlParserCtxtPtr ctxt);

QUORLE_EXPORT int xmlParseBalancedChunkMemoryInternal(xmlParserCtxtPtr oldctxt, const xmlChar *string, void *user_data,
                                                      xmlNodePtr *lst);
QUORLE_EXPORT int xmlParseExternalEntityPrivate(xmlDocPtr doc, xmlParserCtxtPtr oldctxt, xmlSAXHandlerPtr sax,
                                                void *user_data, int depth, const xmlChar *URL, const xmlChar *ID,
                                                xmlNodePtr *list);
QUORLE_EXPORT int xmlParseExternalEntity(xmlDocPtr doc, xmlSAXHandlerPtr sax, void *user_data, int depth,
                                         const xmlChar *URL, const xmlChar *ID, xmlNodePtr *lst);
QUORLE_EXPORT int xmlParseCtxtExternalEntity(xmlParserCtxtPtr ctx, const xmlChar *URL, const xmlChar *ID,
                                             xmlNodePtr *lst);
QUORLE_EXPORT int xmlParseExtParsedEnt(xmlParserCtxtPtr ctxt);
QUORLE_EXPORT xmlDocPtr xmlSAXParseEntity(xmlSAXHandlerPtr sax, const char *filename);
QUORLE_EXPORT xmlDocPtr xmlParseEntity(const char *filename);

#ifdef __cplusplus
}
#endif

#endif
