// Reporting of the validity domain, the validation context's life, and the small helpers the store and
// the validator share (qualified names, dictionary-aware texts, declaration lookups through both subsets).
#include <stdarg.h>
#include <string.h>

#include <cstddef>

#include "dtd_internal.h"
#include "quorle/parser.h"

namespace quorle::dtd {

// A validation context counts as embedded when it is the validCtxt member of the very parser that
// userData names. The marker is tested first, since only then is it reasonable to step back by the
// member's offset. The final comparison rejects a context whose userData is something else, such
// as a caller's own callback data.
bool is_embedded(const xmlValidCtxt *ctxt) {
  if (ctxt == nullptr || ctxt->userData == nullptr) return false;
  if (ctxt->parserMarker != XML_CTXT_FINISH_DTD_0 && ctxt->parserMarker != XML_CTXT_FINISH_DTD_1) return false;
  const auto *owner = reinterpret_cast<const char *>(ctxt) - offsetof(xmlParserCtxt, validCtxt);
  return owner == static_cast<const char *>(ctxt->userData);
}

// Without an embedding parser there is no record of where a declaration was read, so a standalone
// context answers false. The test in is_embedded must come first, because it is what makes the
// cast of userData valid.
bool parser_read_externally(const xmlValidCtxt *ctxt, quorle::parser::Declaration kind, const xmlChar *prefix,
                            const xmlChar *name, const xmlChar *prefix2, const xmlChar *name2) {
  return is_embedded(ctxt) && quorle::parser::declared_externally(static_cast<const xmlParserCtxt *>(ctxt->userData),
                                                                  kind, prefix, name, prefix2, name2);
}

bool is_blank(xmlChar c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// Sends one validity message to the reporter. The strings s1 to s3 and int1 go along as separate
// details, while the readable text comes from msg and its arguments. A null ctxt is accepted and
// leaves callback, data and parser null.
void raise(xmlValidCtxtPtr ctxt, void *node, int code, xmlErrorLevel level, const xmlChar *s1, const xmlChar *s2,
           const xmlChar *s3, int int1, const char *msg, ...) {
  xmlGenericErrorFunc channel = nullptr;
  void *data = nullptr;
  void *parser = nullptr;
  if (ctxt != nullptr) {
    channel = level == XML_ERR_WARNING ? ctxt->warningCallback : ctxt->errorCallback;
    data = ctxt->userData;
    // userData may be any pointer the caller chose, so it is passed as a parser only after
    // is_embedded has confirmed it.
    if (is_embedded(ctxt)) parser = ctxt->userData;
  }
  // The central reporter formats the message itself, so the arguments are handed on as formatted text.
  char text[MESSAGE_BUFFER * 3];
  va_list args;
  va_start(args, msg);
  // A message longer than the buffer is cut but still terminated.
  vsnprintf(text, sizeof(text), msg, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign inside a document's name or value is
  // not read as a format directive.
  __xmlRaiseError(nullptr, channel, data, parser, node, XML_FROM_VALID, code, level, nullptr, 0,
                  reinterpret_cast<const char *>(s1), reinterpret_cast<const char *>(s2),
                  reinterpret_cast<const char *>(s3), int1, 0, "%s", text);
}

void oom(xmlValidCtxtPtr ctxt, const char *extra) {
  const auto *detail = reinterpret_cast<const xmlChar *>(extra);
  if (extra != nullptr)
    raise(ctxt, nullptr, VALID_NO_MEMORY, XML_ERR_FATAL, detail, nullptr, nullptr, 0, "Memory allocation failed : %s\n",
          extra);
  else raise(ctxt, nullptr, VALID_NO_MEMORY, XML_ERR_FATAL, nullptr, nullptr, nullptr, 0, "Memory allocation failed\n");
}

// The result has three possible owners: name itself when there is no prefix, the caller's memory
// when the text fits, or a new block. The caller must free it only if it equals neither name nor
// memory. Null means a null name, an oversized part or a failed allocation.
xmlChar *build_qname(const xmlChar *name, const xmlChar *prefix, xmlChar *memory, int len) {
  if (name == nullptr) return nullptr;
  if (prefix == nullptr) return const_cast<xmlChar *>(name);
  size_t lenn = strlen(reinterpret_cast<const char *>(name));
  size_t lenp = strlen(reinterpret_cast<const char *>(prefix));
  if (lenn > static_cast<size_t>(INT32_MAX) / 2 || lenp > static_cast<size_t>(INT32_MAX) / 2) return nullptr;
  // The two extra bytes are the colon and the terminator. Prefix "a" and name "bc" need 1 + 2 + 2
  // = 5 bytes: the colon lands at index 1, the name at 2 and the zero at 4.
  size_t need = lenn + lenp + 2;
  xmlChar *ret = memory;
  if (memory == nullptr || need > static_cast<size_t>(len)) {
    ret = static_cast<xmlChar *>(xmlMallocAtomic(need));
    if (ret == nullptr) return nullptr;
  }
  memcpy(ret, prefix, lenp);
  ret[lenp] = ':';
  memcpy(ret + lenp + 1, name, lenn);
  ret[need - 1] = 0;
  return ret;
}

// With a dictionary the result belongs to it, otherwise it is a heap copy. Release it through
// drop_text, which tells the two apart. For a non-null text, null means the allocation failed.
const xmlChar *keep_text(xmlDictPtr dict, const xmlChar *text) {
  if (text == nullptr) return nullptr;
  if (dict != nullptr) return xmlDictLookup(dict, text, -1);
  return xmlStrdup(text);
}

void drop_text(xmlDictPtr dict, const xmlChar *text) {
  if (text == nullptr) return;
  // Ownership is asked for each text, because a record in a document with a dictionary can still
  // hold heap copies, such as those made by the table copy functions.
  if (dict != nullptr && xmlDictOwns(dict, text)) return;
  xmlFree(const_cast<xmlChar *>(text));
}

// Looks up the prefixed name in the internal and then the external subset, and only then the plain
// name in the same order. The internal subset thus wins within each step, and external becomes
// true only if the external subset supplied the result.
xmlElementPtr find_element_decl(xmlDocPtr doc, xmlNodePtr elem, bool *external) {
  *external = false;
  if (doc == nullptr || elem == nullptr || elem->name == nullptr) return nullptr;
  xmlElementPtr decl = nullptr;
  if (elem->ns != nullptr && elem->ns->prefix != nullptr) {
    decl = xmlGetDtdQElementDesc(doc->internalSubset, elem->name, elem->ns->prefix);
    if (decl == nullptr && doc->externalSubset != nullptr) {
      decl = xmlGetDtdQElementDesc(doc->externalSubset, elem->name, elem->ns->prefix);
      if (decl != nullptr) *external = true;
    }
  }
  if (decl == nullptr) {
    decl = xmlGetDtdElementDesc(doc->internalSubset, elem->name);
    if (decl == nullptr && doc->externalSubset != nullptr) {
      decl = xmlGetDtdElementDesc(doc->externalSubset, elem->name);
      if (decl != nullptr) *external = true;
    }
  }
  return decl;
}

// Here name may be qualified, since xmlGetDtdAttrDesc splits it at the colon, whereas
// find_attr_decl3 takes the prefix apart. Both need a non-null doc.
xmlAttributePtr find_attr_decl2(xmlDocPtr doc, const xmlChar *elem, const xmlChar *name, bool *external) {
  *external = false;
  xmlAttributePtr decl = xmlGetDtdAttrDesc(doc->internalSubset, elem, name);
  if (decl == nullptr && doc->externalSubset != nullptr) {
    decl = xmlGetDtdAttrDesc(doc->externalSubset, elem, name);
    if (decl != nullptr) *external = true;
  }
  return decl;
}

xmlAttributePtr find_attr_decl3(xmlDocPtr doc, const xmlChar *elem, const xmlChar *name, const xmlChar *prefix,
                                bool *external) {
  *external = false;
  xmlAttributePtr decl = xmlGetDtdQAttrDesc(doc->internalSubset, elem, name, prefix);
  if (decl == nullptr && doc->externalSubset != nullptr) {
    decl = xmlGetDtdQAttrDesc(doc->externalSubset, elem, name, prefix);
    if (decl != nullptr) *external = true;
  }
  return decl;
}

}  // namespace quorle::dtd

using namespace quorle::dtd;

extern "C" {

xmlValidCtxtPtr xmlNewValidCtxt(void) {
  auto *ret = static_cast<xmlValidCtxtPtr>(xmlMalloc(sizeof(xmlValidCtxt)));
  if (ret == nullptr) {
    oom(nullptr, "malloc failed");
    return nullptr;
  }
  // Zeroing leaves userData null, so is_embedded answers false for a new context until the caller
  // sets it.
  memset(ret, 0, sizeof(*ret));
  return ret;
}

void xmlFreeValidCtxt(xmlValidCtxtPtr ctxt) {
  // The states still on the stack are popped before the arrays that hold them are freed; the loop
  // relies on each pop lowering stateCount.
  if (ctxt == nullptr) return;
  while (ctxt->stateCount > 0) xmlValidatePopElement(ctxt, nullptr, nullptr, nullptr);
  xmlFree(ctxt->stateStack);
  xmlFree(ctxt->nodeStack);
  xmlFree(ctxt);
}

}  // extern "C"
