/* XML Schema validation: the compiled schema, the parser and validation contexts that the drivers
   and the streaming reader take, and the facet check. */
#ifndef QUORLE_SCHEMAS_H
#define QUORLE_SCHEMAS_H

#include <stdio.h>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/schema_components.h"
#include "quorle/schema_types.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlSchemaParserCtxt xmlSchemaParserCtxt;
typedef xmlSchemaParserCtxt *xmlSchemaParserCtxtPtr;
typedef struct _xmlSchemaValidCtxt xmlSchemaValidCtxt;
typedef xmlSchemaValidCtxt *xmlSchemaValidCtxtPtr;

/* Printf-style receivers of the messages of a parser or validation context. */
typedef void (*xmlSchemaValidityErrorFunc)(void *ctx, const char *msg, ...);
typedef void (*xmlSchemaValidityWarningFunc)(void *ctx, const char *msg, ...);

/* Parser contexts for a schema location, a memory buffer (not copied: it must outlive the context) or
   a document of the caller (never freed here), each with a new dictionary; null for a missing source
   or when memory runs out. */
QUORLE_EXPORT xmlSchemaParserCtxtPtr xmlSchemaNewParserCtxt(const char *URL);
QUORLE_EXPORT xmlSchemaParserCtxtPtr xmlSchemaNewMemParserCtxt(const char *buffer, int size);
QUORLE_EXPORT xmlSchemaParserCtxtPtr xmlSchemaNewDocParserCtxt(xmlDocPtr doc);
QUORLE_EXPORT void xmlSchemaFreeParserCtxt(xmlSchemaParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlSchemaSetParserErrors(xmlSchemaParserCtxtPtr ctxt, xmlSchemaValidityErrorFunc err,
                                            xmlSchemaValidityWarningFunc warn, void *ctx);
QUORLE_EXPORT void xmlSchemaSetParserStructuredErrors(xmlSchemaParserCtxtPtr ctxt, xmlStructuredErrorFunc serror,
                                                      void *ctx);
QUORLE_EXPORT int xmlSchemaGetParserErrors(xmlSchemaParserCtxtPtr ctxt, xmlSchemaValidityErrorFunc *err,
                                           xmlSchemaValidityWarningFunc *warn, void **ctx);

/* Reads every schema document the context's source reaches and compiles them into one schema, owned
   by the caller; null after reported errors. */
QUORLE_EXPORT xmlSchemaPtr xmlSchemaParse(xmlSchemaParserCtxtPtr ctxt);

/* A readable listing of a compiled schema (its global types and elements, with content models as
   indented particle trees) for debugging; nothing parses it. */
QUORLE_EXPORT void xmlSchemaDump(FILE *output, xmlSchemaPtr schema);

/* Frees a compiled schema with the documents it read and every component of them. */
QUORLE_EXPORT void xmlSchemaFree(xmlSchemaPtr schema);

/* Validation contexts for a compiled schema (borrowed), or for none: the schema is then assembled
   from the instance's schemaLocation hints for each run. */
QUORLE_EXPORT xmlSchemaValidCtxtPtr xmlSchemaNewValidCtxt(xmlSchemaPtr schema);
QUORLE_EXPORT void xmlSchemaFreeValidCtxt(xmlSchemaValidCtxtPtr ctxt);
QUORLE_EXPORT void xmlSchemaSetValidErrors(xmlSchemaValidCtxtPtr ctxt, xmlSchemaValidityErrorFunc err,
                                           xmlSchemaValidityWarningFunc warn, void *ctx);
QUORLE_EXPORT void xmlSchemaSetValidStructuredErrors(xmlSchemaValidCtxtPtr ctxt, xmlStructuredErrorFunc serror,
                                                     void *ctx);
QUORLE_EXPORT int xmlSchemaGetValidErrors(xmlSchemaValidCtxtPtr ctxt, xmlSchemaValidityErrorFunc *err,
                                          xmlSchemaValidityWarningFunc *warn, void **ctx);

/* Options: only XML_SCHEMA_VAL_VC_I_CREATE (add defaulted attributes and element content to the
   validated tree). -1 for a null context or any other bit. */
typedef enum { XML_SCHEMA_VAL_VC_I_CREATE = 1 } xmlSchemaValidOption;
QUORLE_EXPORT int xmlSchemaSetValidOptions(xmlSchemaValidCtxtPtr ctxt, int options);
QUORLE_EXPORT int xmlSchemaValidCtxtGetOptions(xmlSchemaValidCtxtPtr ctxt);

/* 1 when the last run raised no error, 0 otherwise, -1 for a null context. */
QUORLE_EXPORT int xmlSchemaIsValid(xmlSchemaValidCtxtPtr ctxt);
/* The parser context of a running stream validation, or null. */
QUORLE_EXPORT xmlParserCtxtPtr xmlSchemaValidCtxtGetParserCtxt(xmlSchemaValidCtxtPtr ctxt);

/* Validate a document, or one element and its subtree against the global declaration of its name:
   0 when valid, a positive error code, -1 on bad arguments or an internal failure. */
QUORLE_EXPORT int xmlSchemaValidateDoc(xmlSchemaValidCtxtPtr ctxt, xmlDocPtr doc);
QUORLE_EXPORT int xmlSchemaValidateOneElement(xmlSchemaValidCtxtPtr ctxt, xmlNodePtr elem);

/* Validate while parsing: the stream (owned from then on, freed in every case) with the caller's SAX
   handler, if any, still receiving every event; the file by its name. 0 when valid and
   well-formed, a positive code otherwise (the parser's error number for a stream that is not
   well-formed), -1 on failure. */
QUORLE_EXPORT int xmlSchemaValidateStream(xmlSchemaValidCtxtPtr ctxt, xmlParserInputBufferPtr input,
                                          xmlCharEncoding enc, xmlSAXHandlerPtr sax, void *user_data);
QUORLE_EXPORT int xmlSchemaValidateFile(xmlSchemaValidCtxtPtr ctxt, const char *filename);

/* Puts the validator between a parser and its SAX handler (version 2 only): *sax and *user_data are
   replaced and restored by the unplug; null for a refused handler. Unplugging twice gives -1. */
typedef struct _xmlSchemaSAXPlug xmlSchemaSAXPlugStruct;
typedef xmlSchemaSAXPlugStruct *xmlSchemaSAXPlugPtr;
QUORLE_EXPORT xmlSchemaSAXPlugPtr xmlSchemaSAXPlug(xmlSchemaValidCtxtPtr ctxt, xmlSAXHandlerPtr *sax, void **user_data);
QUORLE_EXPORT int xmlSchemaSAXUnplug(xmlSchemaSAXPlugPtr plug);

/* Checks a facet's value for a type and computes it into the facet: 0, 1717 for a value that is not
   valid, 1756 for a pattern that does not compile, -1 for an internal failure. Without a parser
   context only the codes are returned; the name is not used. */
QUORLE_EXPORT int xmlSchemaCheckFacet(xmlSchemaFacetPtr facet, xmlSchemaTypePtr typeDecl, xmlSchemaParserCtxtPtr pctxt,
                                      const xmlChar *name);

#ifdef __cplusplus
}
#endif

#endif
