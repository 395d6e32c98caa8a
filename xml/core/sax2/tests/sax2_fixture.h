// Shared by the tree builder's tests: a parser context to drive the callbacks on, a canonical text of
// a tree, and a recorder of raised errors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorle.h"

namespace sax2_test {

inline const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
inline std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(none)"; }

// Codes and messages of the errors raised while it lives. The structured handler's context is also the
// generic channel's, which prints to it as a stream: it stays none.
struct ErrorLog {
  std::vector<int> codes;
  std::vector<std::string> messages;
  static inline ErrorLog *current = nullptr;
  ErrorLog() {
    current = this;
    xmlSetStructuredErrorFunc(nullptr, record);
  }
  ~ErrorLog() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlResetLastError();
    current = nullptr;
  }
  static void record(void *, xmlErrorPtr err) {
    ErrorLog *log = current;
    if (log == nullptr) return;
    log->codes.push_back(err->code);
    log->messages.push_back(err->message != nullptr ? err->message : "");
  }
  bool has(int code) const {
    for (int c : codes)
      if (c == code) return true;
    return false;
  }
};

// A context as the parser leaves it before the document starts; dict names on unless asked otherwise.
inline xmlParserCtxtPtr new_context(bool dict_names = true, int options = 0) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return nullptr;
  xmlDetectSAX2(ctxt);
  ctxt->dictNames = dict_names ? 1 : 0;
  ctxt->options = options;
  ctxt->saxHandler->error = nullptr;
  ctxt->saxHandler->warning = nullptr;
  return ctxt;
}

inline void free_context(xmlParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlFreeDoc(ctxt->document);
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
}

inline std::string qname(const xmlChar *name, const xmlNs *ns) {
  std::string out;
  if (ns != nullptr && ns->prefix != nullptr) out = S(ns->prefix) + ":";
  out += S(name);
  if (ns != nullptr) out += "{" + S(ns->href) + "}";
  return out;
}

inline std::string dump_list(const xmlNode *node);

// Text nodes are quoted, so that the number of text nodes shows.
inline std::string dump(const xmlNode *node) {
  switch (node->type) {
    case XML_TEXT_NODE: return "\"" + S(node->content) + "\"";
    case XML_CDATA_SECTION_NODE: return "<![CDATA[" + S(node->content) + "]]>";
    case XML_COMMENT_NODE: return "<!--" + S(node->content) + "-->";
    case XML_PI_NODE: return "<?" + S(node->name) + " " + S(node->content) + "?>";
    case XML_ENTITY_REF_NODE: return "&" + S(node->name) + ";";
    case XML_ENTITY_DECL: return "<!ENTITY " + S(node->name) + ">";
    case XML_DTD_NODE: {
      auto *dtd = reinterpret_cast<const xmlDtd *>(node);
      return "<!DOCTYPE " + S(dtd->name) + " " + S(dtd->ExternalID) + " " + S(dtd->SystemID) + " [" +
             dump_list(node->children) + "]>";
    }
    case XML_ELEMENT_NODE: {
      std::string out = "<" + qname(node->name, node->ns);
      for (const xmlNs *ns = node->nsDecls; ns != nullptr; ns = ns->next)
        out += " xmlns" + (ns->prefix != nullptr ? ":" + S(ns->prefix) : "") + "=" + S(ns->href);
      for (const xmlAttr *a = node->attributes; a != nullptr; a = a->next)
        out += " " + qname(a->name, a->ns) + "=" + dump_list(a->children);
      return out + ">" + dump_list(node->children) + "</>";
    }
    default: return "?";
  }
}

inline std::string dump_list(const xmlNode *node) {
  std::string out;
  for (; node != nullptr; node = node->next) out += dump(node);
  return out;
}

inline std::string dump_doc(const xmlDoc *doc) { return doc != nullptr ? dump_list(doc->children) : "(no doc)"; }

}  // namespace sax2_test
