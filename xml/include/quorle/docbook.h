/* The entry points of the former SGML DocBook parser. Each warns once that it is deprecated and hands the
   call to the XML parser, so DocBook input is read as XML; encoding arguments are accepted and ignored. */
#ifndef QUORLE_DOCBOOK_H
#define QUORLE_DOCBOOK_H

#include "quorle/parser.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef xmlParserCtxt docbParserCtxt;
typedef xmlParserCtxtPtr docbParserCtxtPtr;
typedef xmlSAXHandler docbSAXHandler;
typedef xmlSAXHandlerPtr docbSAXHandlerPtr;
typedef xmlDocPtr docbDocPtr;

/* Writes nothing; -1. */
QUORLE_EXPORT int docbEncodeEntities(unsigned char *out, int *outlen, const unsigned char *in, int *inlen,
                                     int quoteChar);
QUORLE_EXPORT docbDocPtr docbParseFile(const char *filename, const char *encoding);
QUORLE_EXPORT docbDocPtr docbSAXParseFile(const char *filename, const char *encoding, docbSAXHandlerPtr sax,
                                          void *userData);
QUORLE_EXPORT docbParserCtxtPtr docbCreateFileParserCtxt(const char *filename, const char *encoding);
QUORLE_EXPORT docbDocPtr docbParseDoc(xmlChar *cur, const char *encoding);
QUORLE_EXPORT docbDocPtr docbSAXParseDoc(xmlChar *cur, const char *encoding, docbSAXHandlerPtr sax, void *userData);
QUORLE_EXPORT docbParserCtxtPtr docbCreatePushParserCtxt(docbSAXHandlerPtr sax, void *user_data, const char *chunk,
                                                         int size, const char *filename, xmlCharEncoding enc);
QUORLE_EXPORT int docbParseChunk(docbParserCtxtPtr ctxt, const char *chunk, int size, int terminate);
QUORLE_EXPORT void docbFreeParserCtxt(docbParserCtxtPtr ctxt);
QUORLE_EXPORT int docbParseDocument(docbParserCtxtPtr ctxt);

#ifdef __cplusplus
}
#endif

#endif
