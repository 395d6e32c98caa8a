// Fuzz target: the tree builder's callbacks called in any order with names, namespaces, values and
// texts taken from the input, under the context settings the first byte selects. Texts are passed in
// exactly sized blocks, so that a read past their end is caught.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "quorle.h"

namespace {

// Small tables make the same names meet often, so that prefixes, declarations and attributes
// collide far more than random strings would.
const char *const kLocals[] = {"a", "b", "id", "lang", "c"};
const char *const kPrefixes[] = {nullptr, "p", "q", "xml", "xmlns"};
// Null and the empty string are separate entries, because no namespace and an empty URI are
// different arguments to the callbacks.
const char *const kUris[] = {nullptr, "urn:p", "urn:q", "", "http://www.w3.org/XML/1998/namespace"};
// Includes names with nothing before or after the colon, which the code splitting a qualified name
// has to cope with.
const char *const kQNames[] = {"a",  "b",   "p:a", "xmlns", "xmlns:p", "xml:id", "xml:lang",
                               "id", "q:b", "p:",  ":x",    "xmlns:",  "xmlns:q"};
const char *const kRefs[] = {"amp", "e", "#65", "#x10FFFF", "undefined", "#"};

// Reads the fuzz input front to back. It does not own the bytes, which must outlive it.
struct Input {
  const uint8_t *data;
  size_t size, pos = 0;
  bool done() const { return pos >= size; }
  // Gives 0 once the input is used up, so a callback begun near the end still gets all its
  // arguments, and pick() then returns the first entry of its table.
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  template <size_t N> const char *pick(const char *const (&table)[N]) { return table[byte() % N]; }
  // A slice of the input in a block of exactly its size.
  std::vector<uint8_t> slice() {
    // One byte gives the length, up to 255, cut to what is left: a length of 5 with two bytes
    // remaining yields two.
    size_t len = byte();
    if (len > size - pos) len = size - pos;
    std::vector<uint8_t> out(data + pos, data + pos + len);
    pos += len;
    return out;
  }
};

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

void characters_exact(xmlParserCtxtPtr ctxt, const std::vector<uint8_t> &text, int kind) {
  // Exactly the text's bytes, unterminated, so that a read past them is caught; an empty text gets one zero.
  auto *block = static_cast<xmlChar *>(calloc(1, text.empty() ? 1 : text.size()));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!text.empty()) memcpy(block, text.data(), text.size());
  int len = static_cast<int>(text.size());
  if (kind == 0) xmlSAX2Characters(ctxt, block, len);
  else xmlSAX2CDataBlock(ctxt, block, len);
  free(block);
}

// Zero bytes inside the text are kept, so callbacks that receive it as a C string see the part
// before the first one.
std::string terminated(const std::vector<uint8_t> &text) { return std::string(text.begin(), text.end()); }

void start_ns(xmlParserCtxtPtr ctxt, Input &in) {
  // Names are looked up in the context's own dictionary, so equal names share one pointer; null is
  // passed on as null.
  auto d = [&](const char *s) { return s != nullptr ? xmlDictLookup(ctxt->dict, X(s), -1) : nullptr; };
  const xmlChar *local = d(in.pick(kLocals));
  const xmlChar *prefix = d(in.pick(kPrefixes));
  const xmlChar *uri = d(in.pick(kUris));
  int nb_ns = in.byte() % 3;
  std::vector<const xmlChar *> ns;
  for (int i = 0; i < nb_ns; i++) {
    ns.push_back(d(in.pick(kPrefixes)));
    ns.push_back(d(in.pick(kUris)));
  }
  int nb_attrs = in.byte() % 4;
  std::vector<std::string> values;
  // attrs keeps pointers into these strings, and a short string may hold its characters inside the
  // object. Growing the vector would move them, so the space is reserved first.
  values.reserve(nb_attrs);
  // Five pointers for each attribute: local name, prefix, URI, start of the value and its end.
  std::vector<const xmlChar *> attrs;
  for (int i = 0; i < nb_attrs; i++) {
    const xmlChar *alocal = d(in.pick(kLocals));
    const xmlChar *aprefix = d(in.pick(kPrefixes));
    const xmlChar *auri = d(in.pick(kUris));
    bool copied = in.byte() & 1;  // a terminated copy, as the parser makes for values with references
    std::string v = terminated(in.slice());
    size_t len = strlen(v.c_str());
    // Cuts the value at its first zero byte, so that the end pointer marks the same length a C
    // string reader would find.
    v.resize(len);
    // Adds the byte the end pointer will refer to: for the value ab, start + 2 is a zero or the
    // closing quote, the latter as in a document's own text, where the value is not terminated.
    values.push_back(v + (copied ? '\0' : '"'));
    const xmlChar *start = X(values.back().c_str());
    attrs.insert(attrs.end(), {alocal, aprefix, auri, start, start + len});
  }
  int defaulted = nb_attrs > 0 ? in.byte() % (nb_attrs + 1) : 0;
  xmlSAX2StartElementNs(ctxt, local, prefix, uri, nb_ns, ns.data(), nb_attrs, defaulted, attrs.data());
}

void start_v1(xmlParserCtxtPtr ctxt, Input &in) {
  const char *name = in.pick(kQNames);
  int nb = in.byte() % 4;
  std::vector<std::string> values;
  values.reserve(nb);
  std::vector<const xmlChar *> atts;
  for (int i = 0; i < nb; i++) {
    atts.push_back(X(in.pick(kQNames)));
    std::string v = terminated(in.slice());
    // Copies up to the first zero byte. The reserve above keeps the pointers in atts valid, as in
    // start_ns.
    values.push_back(v.c_str());
    atts.push_back(X(values.back().c_str()));
  }
  // Names and values alternate and a null name ends the list, so even an element without
  // attributes passes a list that is not empty.
  atts.push_back(nullptr);
  atts.push_back(nullptr);
  xmlSAX2StartElement(ctxt, X(name), atts.data());
}

// Makes one callback. The selecting byte is consumed in any case, so the loop that calls this
// ends. Nothing keeps the calls balanced: an end may come without a start, and declarations may
// come inside elements.
void step(xmlParserCtxtPtr ctxt, Input &in) {
  switch (in.byte() % 16) {
    case 0: start_ns(ctxt, in); break;
    case 1: xmlSAX2EndElementNs(ctxt, nullptr, nullptr, nullptr); break;
    case 2: characters_exact(ctxt, in.slice(), 0); break;
    case 3: characters_exact(ctxt, in.slice(), 1); break;
    case 4: xmlSAX2Comment(ctxt, X(terminated(in.slice()).c_str())); break;
    case 5: xmlSAX2ProcessingInstruction(ctxt, X(in.pick(kLocals)), X(terminated(in.slice()).c_str())); break;
    case 6: xmlSAX2Reference(ctxt, X(in.pick(kRefs))); break;
    case 7: start_v1(ctxt, in); break;
    case 8: xmlSAX2EndElement(ctxt, nullptr); break;
    case 9: xmlSAX2InternalSubset(ctxt, X(in.pick(kLocals)), nullptr, X("r.dtd")); break;
    case 10: {
      ctxt->inSubset = in.byte() % 3;
      // Value 2 puts later declarations in the external subset, so one is created if the document
      // has none yet.
      if (ctxt->inSubset == 2 && ctxt->document != nullptr && ctxt->document->externalSubset == nullptr)
        xmlNewDtd(ctxt->document, X("r"), nullptr, X("r.dtd"));
      break;
    }
    case 11: {
      // A named string rather than a temporary, as the callback takes a pointer to writable
      // characters.
      std::string content = terminated(in.slice());
      xmlSAX2EntityDecl(ctxt, X(in.pick(kRefs)), 1 + in.byte() % 6, nullptr, in.byte() & 1 ? X("e.xml") : nullptr,
                        reinterpret_cast<xmlChar *>(content.data()));
      break;
    }
    case 12: {
      std::string value = terminated(in.slice());
      xmlSAX2AttributeDecl(ctxt, X(in.pick(kQNames)), X(in.pick(kQNames)), 1 + in.byte() % 10, 1 + in.byte() % 4,
                           in.byte() & 1 ? X(value.c_str()) : nullptr, nullptr);
      break;
    }
    case 13: xmlSAX2GetEntity(ctxt, X(in.pick(kRefs))); break;
    case 14: xmlSAX2NotationDecl(ctxt, X(in.pick(kLocals)), nullptr, in.byte() & 1 ? X("n.sys") : nullptr); break;
    default: xmlSAX2UnparsedEntityDecl(ctxt, X(in.pick(kLocals)), nullptr, X("u.bin"), X("n")); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Bad input is the normal case here, so reports are dropped instead of being printed for every
  // run.
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  Input in{data, size};
  uint8_t flags = in.byte();
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return 0;
  xmlDetectSAX2(ctxt);
  ctxt->saxHandler->error = nullptr;
  ctxt->saxHandler->warning = nullptr;
  // Each setting has its own bit of flags, so they combine freely: 0x2A sets bits 1, 3 and 5,
  // which gives compact texts, completed attributes and recovery.
  ctxt->dictNames = flags & 1;
  ctxt->options = (flags & 2) ? XML_PARSE_COMPACT : 0;
  ctxt->replaceEntities = (flags >> 2) & 1;
  ctxt->loadSubset = (flags & 8) ? XML_COMPLETE_ATTRS : 0;
  ctxt->validate = (flags >> 4) & 1;
  ctxt->recovery = (flags >> 5) & 1;
  xmlSAX2StartDocument(ctxt);
  // Like the parser, make no callback once they are disabled.
  while (!in.done() && !ctxt->disableSax) step(ctxt, in);
  xmlSAX2EndDocument(ctxt);
  // Released before the context, because the tree may use strings from the context's dictionary.
  // Freeing the context does not free the document, and clearing the field leaves no stale pointer
  // in it.
  xmlFreeDoc(ctxt->document);
  ctxt->document = nullptr;
  xmlFreeParserCtxt(ctxt);
  // The last error is global, so it is cleared to keep one input from affecting the next.
  xmlResetLastError();
  return 0;
}
