// Schema parser contexts: made for a location, a memory buffer or a caller's document, each with a
// dictionary of its own, and given the callbacks its messages go to.
#include <cstring>

#include "model/parser_context.h"
#include "parse/schema_parse.h"
#include "quorle/memory.h"

namespace quorle::schemas {

namespace {

// Creates, configures and frees the contexts that schema parsing runs on. Each constructor starts
// from the same zeroed allocation holding one reference to a dictionary, then records at most one
// input: a location interned in that dictionary, a buffer with its size, or a caller's document.
// Freeing gives back the dictionary reference and whatever else the context owns. The setters and
// the getter work on the callbacks in the embedded reporter.
xmlSchemaParserCtxtPtr newParserCtxt(xmlDictPtr shared = nullptr) {
  auto *ctxt = static_cast<xmlSchemaParserCtxtPtr>(xmlMalloc(sizeof(_xmlSchemaParserCtxt)));
  if (ctxt == nullptr) {
    memoryError(nullptr, "allocating schema parser context", nullptr);
    return nullptr;
  }
  memset(ctxt, 0, sizeof(*ctxt));
  ctxt->reporter.kind = kParserContext;
  // Freeing a context drops one dictionary reference, so a shared dictionary needs one more here;
  // without it the first context freed would take the dictionary away from the others.
  if (shared != nullptr) xmlDictReference(shared);
  ctxt->dict = shared != nullptr ? shared : xmlDictCreate();
  if (ctxt->dict == nullptr) {
    memoryError(nullptr, "allocating schema parser context", nullptr);
    xmlFree(ctxt);
    return nullptr;
  }
  return ctxt;
}

}  // namespace

xmlSchemaParserCtxtPtr newParserCtxtUseDict(const char *URL, xmlDictPtr dict) {
  xmlSchemaParserCtxtPtr ctxt = newParserCtxt(dict);
  // A null URL is accepted, unlike in xmlSchemaNewParserCtxt, and gives a context without a
  // location.
  if (ctxt == nullptr || URL == nullptr) return ctxt;
  ctxt->URL = xmlDictLookup(ctxt->dict, reinterpret_cast<const xmlChar *>(URL), -1);
  if (ctxt->URL == nullptr) {
    memoryError(nullptr, "allocating schema parser context", nullptr);
    xmlSchemaFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

xmlSchemaParserCtxtPtr xmlSchemaNewParserCtxt(const char *URL) {
  if (URL == nullptr) return nullptr;
  xmlSchemaParserCtxtPtr ctxt = newParserCtxt();
  if (ctxt == nullptr) return nullptr;
  ctxt->URL = xmlDictLookup(ctxt->dict, reinterpret_cast<const xmlChar *>(URL), -1);
  if (ctxt->URL == nullptr) {
    memoryError(nullptr, "allocating schema parser context", nullptr);
    xmlSchemaFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

xmlSchemaParserCtxtPtr xmlSchemaNewMemParserCtxt(const char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  xmlSchemaParserCtxtPtr ctxt = newParserCtxt();
  if (ctxt == nullptr) return nullptr;
  // Only the pointer is kept, so the caller's buffer has to outlive the parse.
  ctxt->buffer = buffer;
  ctxt->size = size;
  return ctxt;
}

xmlSchemaParserCtxtPtr xmlSchemaNewDocParserCtxt(xmlDocPtr doc) {
  if (doc == nullptr) return nullptr;
  xmlSchemaParserCtxtPtr ctxt = newParserCtxt();
  if (ctxt == nullptr) return nullptr;
  ctxt->doc = doc;
  // Keeps xmlSchemaFreeParserCtxt from freeing the caller's document.
  ctxt->preserve = 1;
  return ctxt;
}

void xmlSchemaFreeParserCtxt(xmlSchemaParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  if (ctxt->doc != nullptr && !ctxt->preserve) xmlFreeDoc(ctxt->doc);
  // The flag starts at zero, so a context that merely borrows a construction leaves it alone.
  if (ctxt->ownsConstructor) constructionCtxtFree(ctxt->constructor);
  xmlDictFree(ctxt->dict);
  xmlFree(ctxt);
}

void xmlSchemaSetParserErrors(xmlSchemaParserCtxtPtr ctxt, xmlSchemaValidityErrorFunc err,
                              xmlSchemaValidityWarningFunc warn, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->reporter.error = err;
  ctxt->reporter.warning = warn;
  ctxt->reporter.errCtxt = ctx;
}

void xmlSchemaSetParserStructuredErrors(xmlSchemaParserCtxtPtr ctxt, xmlStructuredErrorFunc serror, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->reporter.serror = serror;
  // The same field xmlSchemaSetParserErrors writes: the setter called last decides the pointer.
  ctxt->reporter.errCtxt = ctx;
}

int xmlSchemaGetParserErrors(xmlSchemaParserCtxtPtr ctxt, xmlSchemaValidityErrorFunc *err,
                             xmlSchemaValidityWarningFunc *warn, void **ctx) {
  if (ctxt == nullptr) return -1;
  if (err != nullptr) *err = ctxt->reporter.error;
  if (warn != nullptr) *warn = ctxt->reporter.warning;
  if (ctx != nullptr) *ctx = ctxt->reporter.errCtxt;
  return 0;
}

}  // extern "C"
