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

/* Validity error numbers (domain XML_FROM_RELAXNGV). */
typedef enum {
  XML_RELAXNG_OK = 0,
  XML_RELAXNG_ERR_MEMORY,
  XML_RELAXNG_ERR_TYPE,
  XML_RELAXNG_ERR_TYPEVAL,
  XML_RELAXNG_ERR_DUPID,
  XML_RELAXNG_ERR_TYPECMP,
  XML_RELAXNG_ERR_NOSTATE,
  XML_RELAXNG_ERR_NODEFINE,
  XML_RELAXNG_ERR_LISTEXTRA,
  XML_RELAXNG_ERR_LISTEMPTY,
  XML_RELAXNG_ERR_INTERNODATA,
  XML_RELAXNG_ERR_INTERSEQ,
  XML_RELAXNG_ERR_INTEREXTRA,
  XML_RELAXNG_ERR_ELEMNAME,
  XML_RELAXNG_ERR_ATTRNAME,
  XML_RELAXNG_ERR_ELEMNONS,
  XML_RELAXNG_ERR_ATTRNONS,
  XML_RELAXNG_ERR_ELEMWRONGNS,
  XML_RELAXNG_ERR_ATTRWRONGNS,
  XML_RELAXNG_ERR_ELEMEXTRANS,
  XML_RELAXNG_ERR_ATTREXTRANS,
  XML_RELAXNG_ERR_ELEMNOTEMPTY,
  XML_RELAXNG_ERR_NOELEM,
  XML_RELAXNG_ERR_NOTELEM,
  XML_RELAXNG_ERR_ATTRVALID,
  XML_RELAXNG_ERR_CONTENTVALID,
  XML_RELAXNG_ERR_EXTRACONTENT,
  XML_RELAXNG_ERR_INVALIDATTR,
  XML_RELAXNG_ERR_DATAELEM,
  XML_RELAXNG_ERR_VALELEM,
  XML_RELAXNG_ERR_LISTELEM,
  XML_RELAXNG_ERR_DATATYPE,
  XML_RELAXNG_ERR_VALUE,
  XML_RELAXNG_ERR_LIST,
  XML_RELAXNG_ERR_NOGRAMMAR,
  XML_RELAXNG_ERR_EXTRADATA,
  XML_RELAXNG_ERR_LACKDATA,
  XML_RELAXNG_ERR_INTERNAL,
  XML_RELAXNG_ERR_ELEMWRONG,
  XML_RELAXNG_ERR_TEXTWRONG
} xmlRelaxNGValidErr;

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
