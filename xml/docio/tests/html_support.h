// HTML test helpers: a compact dump of a tree, and a page parsed whole, pushed one byte per call, in
// random pieces or in pieces of one size, each with the error codes it reported.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "docio_test.h"
#include "quorle/html_parser.h"

namespace docio_test {

// name[attr=value](children), "text", <!--comment-->, <?pi data?>, CDATA{...}
inline std::string dump(const xmlNode *n) {
  std::string s;
  for (; n != nullptr; n = n->next) {
    switch (n->type) {
      case XML_ELEMENT_NODE:
        s += S(n->name);
        for (const xmlAttr *a = n->attributes; a != nullptr; a = a->next) {
          s += "[" + S(a->name);
          if (a->children != nullptr) {
            s += "=";
            for (const xmlNode *c = a->children; c != nullptr; c = c->next) s += S(c->content);
          }
          s += "]";
        }
        s += "(" + dump(n->children) + ")";
        break;
      case XML_TEXT_NODE: s += "\"" + S(n->content) + "\""; break;
      case XML_CDATA_SECTION_NODE: s += "CDATA{" + S(n->content) + "}"; break;
      case XML_COMMENT_NODE: s += "<!--" + S(n->content) + "-->"; break;
      case XML_PI_NODE: s += "<?" + S(n->name) + " " + S(n->content) + "?>"; break;
      case XML_DTD_NODE: {
        const xmlDtd *d = reinterpret_cast<const xmlDtd *>(n);
        s += "DOCTYPE(" + S(d->name) + "," + S(d->ExternalID) + "," + S(d->SystemID) + ")";
        break;
      }
      default: s += "?" + std::to_string(n->type); break;
    }
    if (n->next != nullptr) s += ",";
  }
  return s;
}

inline std::string dump(const xmlDoc *doc) { return doc != nullptr ? dump(doc->children) : "(no document)"; }

struct Parsed {
  std::string tree;
  std::vector<int> codes;
};

enum class Feed { Whole, ByteByByte, RandomPieces, Pieces };

// `piece` is the size of each push for Feed::Pieces.
inline Parsed parse_html(const std::string &page, Feed feed, int options = 0, unsigned seed = 1, size_t piece = 0) {
  ErrorLog log;
  xmlDocPtr doc = nullptr;
  if (feed == Feed::Whole) {
    doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, nullptr, options);
  } else {
    htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr, CHAR_ENC_NONE);
    htmlCtxtUseOptions(ctxt, options);
    std::mt19937 rng(seed);
    size_t pos = 0;
    while (pos < page.size()) {
      size_t n = feed == Feed::ByteByByte ? 1 : feed == Feed::Pieces ? piece : 1 + rng() % 64;
      if (n > page.size() - pos) n = page.size() - pos;
      htmlParseChunk(ctxt, page.data() + pos, static_cast<int>(n), 0);
      pos += n;
    }
    htmlParseChunk(ctxt, nullptr, 0, 1);
    doc = ctxt->document;
    ctxt->document = nullptr;
    htmlFreeParserCtxt(ctxt);
  }
  Parsed p{dump(doc), {}};
  for (const ErrorLog::Entry &e : log.entries) p.codes.push_back(e.code);
  xmlFreeDoc(doc);
  return p;
}

}  // namespace docio_test
