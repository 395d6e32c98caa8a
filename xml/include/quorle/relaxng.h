/* RELAX NG grammars in the XML syntax: parser contexts, parsing into a compiled grammar, its release
   and debug dumps, and the datatype-library registry. */
#ifndef QUORLE_RELAXNG_H
#define QUORLE_RELAXNG_H

#include <stdio.h>

#include "quorle/errors.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlRelaxNG xmlRelaxNG;
typedef xmlRelaxNG *xmlRelaxNGPtr;
typedef struct _xmlRelaxNGParserCtxt xmlRelaxNGParserCtxt;
typedef xmlRelaxNGParserCtxt *xmlRelaxNGParserCtxtPtr;
typedef struct _xmlRelaxNGValidCtxt xmlRelaxNGValidCtxt;
typedef xmlRelaxNGValidCtxt *xmlRelaxNGValidCtxtPtr;

/* Printf-style receivers of a context's messages. */
typedef void (*xmlRelaxNGValidityErrorFunc)(void *ctx, const char *msg, ...);
typedef void (*xmlRelaxNGValidityWarningFunc)(void *ctx, const char *msg, ...);

/* Bits of xmlRelaxParserSetFlag. */
typedef enum { XML_RELAXNGP_NONE = 0, XML_RELAXNGP_FREE_DOC = 1, XML_RELAXNGP_CRNG = 2 } xmlRelaxNGParserFlag;

QUORLE_EXPORT int xmlRelaxNGInitTypes(void);
QUORLE_EXPORT void xmlRelaxNGCleanupTypes(void);

QUORLE_EXPORT xmlRelaxNGParserCtxtPtr xmlRelaxNGNewParserCtxt(const char *URL);
QUORLE_EXPORT xmlRelaxNGParserCtxtPtr xmlRelaxNGNewMemParserCtxt(const char *buffer, int size);
QUORLE_EXPORT xmlRelaxNGParserCtxtPtr xmlRelaxNGNewDocParserCtxt(xmlDocPtr doc);
QUORLE_EXPORT int xmlRelaxParserSetFlag(xmlRelaxNGParserCtxtPtr ctxt, int flags);
QUORLE_EXPORT void xmlRelaxNGFreeParserCtxt(xmlRelaxNGParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlRelaxNGSetParserErrors(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc err,
                                             xmlRelaxNGValidityWarningFunc warn, void *ctx);
QUORLE_EXPORT int xmlRelaxNGGetParserErrors(xmlRelaxNGParserCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc *err,
                                            xmlRelaxNGValidityWarningFunc *warn, void **ctx);
QUORLE_EXPORT void xmlRelaxNGSetParserStructuredErrors(xmlRelaxNGParserCtxtPtr ctxt, xmlStructuredErrorFunc serror,
                                                       void *ctx);
QUORLE_EXPORT xmlRelaxNGPtr xmlRelaxNGParse(xmlRelaxNGParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlRelaxNGFree(xmlRelaxNGPtr schema);
QUORLE_EXPORT void xmlRelaxNGDump(FILE *output, xmlRelaxNGPtr schema);
QUORLE_EXPORT void xmlRelaxNGDumpTree(FILE *output, xmlRelaxNGPtr schema);

/* Validation of a document tree: 0 valid, a positive count when invalid, -1 for a missing argument
   or an internal failure. Messages go in domain XML_FROM_RELAXNGV. */
QUORLE_EXPORT xmlRelaxNGValidCtxtPtr xmlRelaxNGNewValidCtxt(xmlRelaxNGPtr schema);
QUORLE_EXPORT void xmlRelaxNGFreeValidCtxt(xmlRelaxNGValidCtxtPtr ctxt);
QUORLE_EXPORT void xmlRelaxNGSetValidErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc err,
                                            xmlRelaxNGValidityWarningFunc warn, void *ctx);
QUORLE_EXPORT void xmlRelaxNGSetValidStructuredErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlStructuredErrorFunc serror,
                                                      void *ctx);
QUORLE_EXPORT int xmlRelaxNGGetValidErrors(xmlRelaxNGValidCtxtPtr ctxt, xmlRelaxNGValidityErrorFunc *err,
                                           xmlRelaxNGValidityWarningFunc *warn, void **ctx);
QUORLE_EXPORT int xmlRelaxNGValidateDoc(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr doc);

/* Progressive validation while a document is read: push each element start (1 accepted, 0 the
   element must be handed over whole with xmlRelaxNGValidateFullElement once complete, with no calls
   for what is inside it, -1 invalid), each text run and each element end (1 or -1). */
QUORLE_EXPORT int xmlRelaxNGValidatePushElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem);
QUORLE_EXPORT int xmlRelaxNGValidatePushCData(xmlRelaxNGValidCtxtPtr ctxt, const xmlChar *data, int len);
QUORLE_EXPORT int xmlRelaxNGValidatePopElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem);
QUORLE_EXPORT int xmlRelaxNGValidateFullElement(xmlRelaxNGValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr elem);

#ifdef __cplusplus
}
#endif

#endif
