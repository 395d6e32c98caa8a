// Stand-ins for entity decoding, the external subset and external entity sub-parsers and the document
// and element validity checks, until the DTD, entity and validation code is linked in. Every definition
// is weak, so the real ones replace them at link time. Without them references in attribute values are
// left as written, external subsets and entities are not read and those validity checks pass.
#include "quorle/memory.h"
#include "sax2/dtd_hooks.h"

extern "C" {

[[gnu::weak]] xmlChar *xmlStringDecodeEntities(xmlParserCtxtPtr ctxt, const xmlChar *str, int, xmlChar, xmlChar,
                                               xmlChar) {
  if (ctxt == nullptr || str == nullptr) return nullptr;
  return xmlStrdup(str);
}

[[gnu::weak]] xmlChar *xmlStringLenDecodeEntities(xmlParserCtxtPtr ctxt, const xmlChar *str, int len, int, xmlChar,
                                                  xmlChar, xmlChar) {
  if (ctxt == nullptr || str == nullptr || len < 0) return nullptr;
  return xmlStrndup(str, len);
}

[[gnu::weak]] int xmlParseCtxtExternalEntity(xmlParserCtxtPtr, const xmlChar *, const xmlChar *, xmlNodePtr *lst) {
  if (lst != nullptr) *lst = nullptr;
  return -1;
}

[[gnu::weak]] void xmlParseExternalSubset(xmlParserCtxtPtr, const xmlChar *, const xmlChar *) {}

[[gnu::weak]] int xmlValidateDocumentFinal(xmlValidCtxtPtr, xmlDocPtr) { return 1; }
[[gnu::weak]] int xmlValidateDtdFinal(xmlValidCtxtPtr, xmlDocPtr) { return 1; }
[[gnu::weak]] int xmlValidateOneElement(xmlValidCtxtPtr, xmlDocPtr, xmlNodePtr) { return 1; }
[[gnu::weak]] int xmlValidateElementDecl(xmlValidCtxtPtr, xmlDocPtr, xmlElementPtr) { return 1; }
[[gnu::weak]] int xmlValidateNotationDecl(xmlValidCtxtPtr, xmlDocPtr, xmlNotationPtr) { return 1; }

}  // extern "C"
