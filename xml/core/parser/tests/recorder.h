// A SAX handler that records the events of a parse as one normalised text (adjacent text and CDATA
// pieces merged) and the codes of the errors reported, for comparing parses.
#pragma once

#include <string>
#include <vector>

#include "quorle/parser.h"

namespace parser_test {

// Turns a SAX parse into one string, so that two parses can be compared with a plain string
// comparison. The handler's callbacks get the Recorder as their context pointer and append to it;
// text and CDATA pieces wait in a buffer until a different event or a flush writes them out. pull
// and push run the two ways of parsing with the same handler and flush at the end, so that text
// still waiting is not lost.
struct Recorder {
  std::string events;
  std::vector<int> errors;
  char pending = 0;  // kind of the text being merged: 'T' characters, 'D' CDATA
  std::string text;

  // pending doubles as the flag for waiting text: an empty piece still sets it and gives T[],
  // while with 0 nothing is written. The characters a and then b give T[ab].
  void flush() {
    if (pending != 0) events += std::string(1, pending) + "[" + text + "]";
    pending = 0;
    text.clear();
  }
  void add_text(char kind, const xmlChar *s, int len) {
    if (pending != kind) flush();
    pending = kind;
    text.append(reinterpret_cast<const char *>(s), static_cast<size_t>(len));
  }
  void add(const std::string &e) {
    // Waiting text comes before this event in the document, so it is written out first.
    flush();
    events += e;
  }
  bool has_error(int code) const {
    for (int e : errors)
      if (e == code) return true;
    return false;
  }
};

inline std::string str(const xmlChar *s) { return s == nullptr ? "-" : reinterpret_cast<const char *>(s); }

inline Recorder *rec(void *ctx) { return static_cast<Recorder *>(ctx); }

inline xmlSAXHandler recording_handler() {
  xmlSAXHandler h{};
  h.initialized = XML_SAX2_MAGIC;
  h.startDocument = [](void *ctx) { rec(ctx)->add("<doc>"); };
  h.endDocument = [](void *ctx) { rec(ctx)->add("</doc>"); };
  // An element a with prefix p bound to u and an unprefixed attribute x of value 1 gives S(p:a{u}
  // ns p=u -:x{-}=1).
  h.startElementNs = [](void *ctx, const xmlChar *local, const xmlChar *prefix, const xmlChar *uri, int nb_ns,
                        const xmlChar **ns, int nb_attrs, int, const xmlChar **attrs) {
    std::string e = "S(" + str(prefix) + ":" + str(local) + "{" + str(uri) + "}";
    for (int i = 0; i < nb_ns; i++) e += " ns " + str(ns[2 * i]) + "=" + str(ns[2 * i + 1]);
    for (int i = 0; i < nb_attrs; i++) {
      // An attribute takes five pointers: local name, prefix, URI, start and end of the value. The
      // value is not zero-terminated, so its length is a[4] - a[3].
      const xmlChar **a = attrs + 5 * i;
      e += " " + str(a[1]) + ":" + str(a[0]) + "{" + str(a[2]) +
           "}=" + std::string(reinterpret_cast<const char *>(a[3]), static_cast<size_t>(a[4] - a[3]));
    }
    rec(ctx)->add(e + ")");
  };
  h.endElementNs = [](void *ctx, const xmlChar *local, const xmlChar *prefix, const xmlChar *) {
    rec(ctx)->add("E(" + str(prefix) + ":" + str(local) + ")");
  };
  h.characters = [](void *ctx, const xmlChar *ch, int len) { rec(ctx)->add_text('T', ch, len); };
  h.ignorableWhitespace = h.characters;
  h.cdataBlock = [](void *ctx, const xmlChar *ch, int len) { rec(ctx)->add_text('D', ch, len); };
  h.comment = [](void *ctx, const xmlChar *value) { rec(ctx)->add("C(" + str(value) + ")"); };
  h.processingInstruction = [](void *ctx, const xmlChar *target, const xmlChar *data) {
    rec(ctx)->add("P(" + str(target) + " " + str(data) + ")");
  };
  h.serror = [](void *ctx, xmlErrorPtr err) { rec(ctx)->errors.push_back(err->code); };
  return h;
}

// Pull parse of a text into the recorder; returns xmlParseDocument's result.
inline int pull(const std::string &doc, Recorder &r, int options = 0) {
  xmlSAXHandler h = recording_handler();
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(doc.data(), static_cast<int>(doc.size()));
  if (ctxt == nullptr) return -2;
  xmlFree(ctxt->saxHandler);
  ctxt->saxHandler = &h;
  ctxt->userData = &r;
  xmlCtxtUseOptions(ctxt, options);
  int ret = xmlParseDocument(ctxt);
  r.flush();
  // h lives in this stack frame; detaching it keeps xmlFreeParserCtxt from freeing it.
  ctxt->saxHandler = nullptr;
  xmlFreeParserCtxt(ctxt);
  return ret;
}

// Push parse in chunks of the given sizes (the rest in one chunk), then termination.
inline int push(const std::string &doc, Recorder &r, const std::vector<size_t> &cuts, int options = 0) {
  xmlSAXHandler h = recording_handler();
  // With 10 bytes and cuts {4, 3}, creation takes 4 bytes, the loop passes 3 and the terminating
  // call the last 3; with no cuts that call gets the whole text.
  size_t first = cuts.empty() ? 0 : std::min(cuts[0], doc.size());
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&h, &r, doc.data(), static_cast<int>(first), nullptr);
  if (ctxt == nullptr) return -2;
  xmlCtxtUseOptions(ctxt, options);
  size_t pos = first;
  for (size_t i = 1; i < cuts.size() && pos < doc.size(); i++) {
    size_t n = std::min(cuts[i], doc.size() - pos);
    xmlParseChunk(ctxt, doc.data() + pos, static_cast<int>(n), 0);
    pos += n;
  }
  int ret = xmlParseChunk(ctxt, doc.data() + pos, static_cast<int>(doc.size() - pos), 1);
  r.flush();
  xmlFreeParserCtxt(ctxt);
  return ret;
}

}  // namespace parser_test
