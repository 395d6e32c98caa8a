/* Schematron schemas in the ISO and 1.5 namespaces (title, ns, pattern, rule, assert, report and
   name): parser contexts, parsing, and validation of documents, with failures written as text lines
   or raised as structured errors. */
#ifndef QUORLE_SCHEMATRON_H
#define QUORLE_SCHEMATRON_H

#include "quorle/errors.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits of a validation context: quiet (fired reports are only counted), an XML report (not
   implemented), failures raised through the error layer instead of written. */
typedef enum {
  XML_SCHEMATRON_OUT_QUIET = 1 << 0,
  XML_SCHEMATRON_OUT_XML = 1 << 2,
  XML_SCHEMATRON_OUT_ERROR = 1 << 3
} xmlSchematronValidOptions;

typedef struct _xmlSchematron xmlSchematron;
typedef xmlSchematron *xmlSchematronPtr;
typedef struct _xmlSchematronParserCtxt xmlSchematronParserCtxt;
typedef xmlSchematronParserCtxt *xmlSchematronParserCtxtPtr;
typedef struct _xmlSchematronValidCtxt xmlSchematronValidCtxt;
typedef xmlSchematronValidCtxt *xmlSchematronValidCtxtPtr;

QUORLE_EXPORT xmlSchematronParserCtxtPtr xmlSchematronNewParserCtxt(const char *URL);
QUORLE_EXPORT xmlSchematronParserCtxtPtr xmlSchematronNewMemParserCtxt(const char *buffer, int size);
QUORLE_EXPORT xmlSchematronParserCtxtPtr xmlSchematronNewDocParserCtxt(xmlDocPtr doc);
QUORLE_EXPORT void xmlSchematronFreeParserCtxt(xmlSchematronParserCtxtPtr ctxt);
QUORLE_EXPORT xmlSchematronPtr xmlSchematronParse(xmlSchematronParserCtxtPtr ctxt);
QUORLE_EXPORT void xmlSchematronFree(xmlSchematronPtr schema);

QUORLE_EXPORT xmlSchematronValidCtxtPtr xmlSchematronNewValidCtxt(xmlSchematronPtr schema, int options);
QUORLE_EXPORT void xmlSchematronFreeValidCtxt(xmlSchematronValidCtxtPtr ctxt);
QUORLE_EXPORT void xmlSchematronSetValidStructuredErrors(xmlSchematronValidCtxtPtr ctxt, xmlStructuredErrorFunc serror,
                                                         void *ctx);
/* The number of failed asserts and fired reports (0: valid), 1 for a document without root
   element, -1 for a missing context, schema, rule list or document. */
QUORLE_EXPORT int xmlSchematronValidateDoc(xmlSchematronValidCtxtPtr ctxt, xmlDocPtr instance);

#ifdef __cplusplus
}
#endif

#endif
