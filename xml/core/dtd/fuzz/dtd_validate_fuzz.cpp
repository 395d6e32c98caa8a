// Fuzz target: a content model and a child sequence drawn from the input, validated as a tree and by push
// validation, printed and dumped; the rest of the input checked and normalised as attribute values.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "quorle.h"

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// Indexed with two bits, so there must be four names. The last one has a prefix and matches the
// child built as d in namespace p.
const char *const NAMES[] = {"a", "b", "c", "p:d"};

struct Input {
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
  // Past the end it yields 0 and leaves pos alone, so pos stays at most size and drawing can go on
  // with exhausted input.
  int next() { return pos < size ? data[pos++] : 0; }
};

// A model node; groups draw up to four members, with the nesting and the node count bounded.
xmlElementContentPtr draw(xmlDocPtr doc, Input &in, int depth, int *budget) {
  int byte = in.next();
  // One byte describes a node: bits 0-1 the kind, bits 2-3 the name, bits 4-5 the occurrence. Byte
  // 0x19 has low bits 1, giving kind 3, a sequence, and occurrence 1 + 1 = 2, optional. Beyond
  // depth 6 or once the budget is spent, each node becomes a name, which ends the recursion.
  int kind = (depth >= 6 || --*budget <= 0) ? XML_ELEMENT_CONTENT_ELEMENT : 2 + (byte & 3) % 3;
  xmlElementContentPtr node;
  if (kind == XML_ELEMENT_CONTENT_ELEMENT) {
    node = xmlNewDocElementContent(doc, X(NAMES[(byte >> 2) & 3]), XML_ELEMENT_CONTENT_ELEMENT);
  } else {
    node = xmlNewDocElementContent(doc, nullptr, kind);
    if (node == nullptr) return nullptr;
    node->first = draw(doc, in, depth + 1, budget);
    node->second = draw(doc, in, depth + 1, budget);
    if (node->first != nullptr) node->first->parent = node;
    if (node->second != nullptr) node->second->parent = node;
    // A group with a missing member is given up as a whole; freeing node also frees the member
    // that was drawn.
    if (node->first == nullptr || node->second == nullptr) {
      xmlFreeDocElementContent(doc, node);
      return nullptr;
    }
  }
  if (node != nullptr) node->occurrence = 1 + ((byte >> 4) & 3);
  return node;
}

void ignore(void *, xmlErrorPtr) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  xmlSetStructuredErrorFunc(nullptr, ignore);
  Input in{data, size};
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlDtdPtr dtd = xmlCreateIntSubset(doc, X("r"), nullptr, nullptr);
  int budget = 40;
  xmlElementContentPtr model = draw(doc, in, 0, &budget);
  // The local tree is still needed after this for printing and is freed by hand afterwards.
  xmlAddElementDecl(nullptr, dtd, X("r"), XML_ELEMENT_TYPE_ELEMENT, model);
  char small[64] = "";
  // The size ranges from 8 to 63 and so stays below the buffer's 64 bytes. The buffer starts as an
  // empty string because printing appends at its current end.
  xmlSnprintfElementContent(small, 8 + in.next() % 56, model, 1);
  xmlFreeDocElementContent(doc, model);
  for (const char *n : NAMES) xmlAddElementDecl(nullptr, dtd, X(n), XML_ELEMENT_TYPE_EMPTY, nullptr);

  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("r"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNsPtr ns = xmlNewNs(root, X("urn:p"), X("p"));
  int children = in.next() % 12;
  for (int i = 0; i < children; i++) {
    int pick = in.next() & 3;
    xmlNodePtr child = pick == 3 ? xmlNewDocNode(doc, ns, X("d"), nullptr)
                                 : xmlNewDocNode(doc, nullptr, X(NAMES[pick]), nullptr);
    xmlAddChild(root, child);
  }
  xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
  xmlValidateDocument(ctxt, doc);
  // The same tree goes through push validation with the same context. Each push has its matching
  // pop, and the root stays open around its children.
  xmlValidatePushElement(ctxt, doc, root, X("r"));
  for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
    // Push validation gets the name as written in the document, so the prefix is put back: local
    // name d becomes "p:d".
    std::string qname = child->ns != nullptr ? "p:" + std::string(reinterpret_cast<const char *>(child->name))
                                             : reinterpret_cast<const char *>(child->name);
    xmlValidatePushElement(ctxt, doc, child, X(qname.c_str()));
    xmlValidatePopElement(ctxt, doc, child, X(qname.c_str()));
  }
  xmlValidatePopElement(ctxt, doc, root, X("r"));
  xmlBufferPtr buf = xmlBufferCreate();
  xmlDumpElementTable(buf, static_cast<xmlElementTablePtr>(dtd->elementTable));
  xmlBufferFree(buf);

  // Whatever the draws left over becomes the attribute value. As it is passed through c_str(), it
  // ends at the first zero byte.
  std::string rest(reinterpret_cast<const char *>(data) + in.pos, size - in.pos);
  for (int type = XML_ATTRIBUTE_CDATA; type <= XML_ATTRIBUTE_NOTATION; type++)
    xmlValidateAttributeValue(type, X(rest.c_str()));
  // Without a tokenised declaration for t, the normaliser would return null before collapsing
  // anything.
  xmlAddAttributeDecl(nullptr, dtd, X("r"), X("t"), nullptr, XML_ATTRIBUTE_NMTOKENS, XML_ATTRIBUTE_IMPLIED, nullptr,
                      nullptr);
  xmlFree(xmlValidNormalizeAttributeValue(doc, root, X("t"), X(rest.c_str())));
  xmlFreeValidCtxt(ctxt);
  xmlFreeDoc(doc);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return 0;
}
