// The DocBook entry points: there is no SGML parser behind them any more. Each warns once through the
// generic error channel that it is deprecated and forwards to the XML parser.
#include <stdlib.h>

#include "base_internal.h"
#include "quorle/docbook.h"
#include "quorle/globals.h"

namespace {

// One flag per entry point; set without a lock, so two first calls at once may both warn.
enum Entry {
  kEncode,
  kParseFile,
  kSaxParseFile,
  kCreateFile,
  kParseDoc,
  kSaxParseDoc,
  kCreatePush,
  kChunk,
  kFree,
  kDocument,
  kEntries
};
bool warned[kEntries];

void deprecated(Entry entry, const char *name) {
  if (warned[entry]) return;
  warned[entry] = true;
  QUORLE_GENERIC_ERROR("%s() deprecated function reached\n", name);
}

}  // namespace

extern "C" {

QUORLE_EXPORT int docbEncodeEntities(unsigned char *, int *, const unsigned char *, int *, int) {
  deprecated(kEncode, "docbEncodeEntities");
  return -1;
}

QUORLE_EXPORT docbDocPtr docbParseFile(const char *filename, const char *) {
  deprecated(kParseFile, "docbParseFile");
  return xmlParseFile(filename);
}

QUORLE_EXPORT docbDocPtr docbSAXParseFile(const char *filename, const char *, docbSAXHandlerPtr sax, void *userData) {
  deprecated(kSaxParseFile, "docbSAXParseFile");
  return xmlSAXParseFileWithData(sax, filename, 0, userData);
}

QUORLE_EXPORT docbParserCtxtPtr docbCreateFileParserCtxt(const char *filename, const char *) {
  deprecated(kCreateFile, "docbCreateFileParserCtxt");
  return xmlCreateFileParserCtxt(filename);
}

QUORLE_EXPORT docbDocPtr docbParseDoc(xmlChar *cur, const char *) {
  deprecated(kParseDoc, "docbParseDoc");
  return xmlParseDoc(cur);
}

QUORLE_EXPORT docbDocPtr docbSAXParseDoc(xmlChar *cur, const char *, docbSAXHandlerPtr sax, void *userData) {
  deprecated(kSaxParseDoc, "docbSAXParseDoc");
  return xmlSAXParseMemoryWithData(sax, reinterpret_cast<const char *>(cur), xmlStrlen(cur), 0, userData);
}

QUORLE_EXPORT docbParserCtxtPtr docbCreatePushParserCtxt(docbSAXHandlerPtr sax, void *user_data, const char *chunk,
                                                         int size, const char *filename, xmlCharEncoding) {
  deprecated(kCreatePush, "docbCreatePushParserCtxt");
  return xmlCreatePushParserCtxt(sax, user_data, chunk, size, filename);
}

QUORLE_EXPORT int docbParseChunk(docbParserCtxtPtr ctxt, const char *chunk, int size, int terminate) {
  deprecated(kChunk, "docbParseChunk");
  return xmlParseChunk(ctxt, chunk, size, terminate);
}

QUORLE_EXPORT void docbFreeParserCtxt(docbParserCtxtPtr ctxt) {
  deprecated(kFree, "docbFreeParserCtxt");
  xmlFreeParserCtxt(ctxt);
}

QUORLE_EXPORT int docbParseDocument(docbParserCtxtPtr ctxt) {
  deprecated(kDocument, "docbParseDocument");
  return xmlParseDocument(ctxt);
}

}  // extern "C"
