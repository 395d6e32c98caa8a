// Fuzz target: trees built through the API from the input's bytes (elements, text, comments,
// attributes, namespace declarations, entity references, moves up and down), then dumped and checked.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "quorle.h"

// Each input byte is one building step: the low three bits pick the operation and the high four a
// one-letter name. The steps act on cur, which moves down when an element is added and up on
// request. The finished tree then goes through the checker, the dumps and the shell's du, all
// writing to a sink that stays open between calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  static FILE *sink = fopen("/dev/null", "w");
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "r", nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNodePtr cur = root;
  for (size_t i = 0; i < size; i++) {
    // The shift leaves 0 to 15, so names run from a to p. Byte 0x10 adds a child b and moves into
    // it.
    xmlChar name[2] = {static_cast<xmlChar>('a' + (data[i] >> 4) % 26), 0};
    switch (data[i] & 7) {
      case 0: cur = xmlNewChild(cur, nullptr, name, nullptr); break;
      case 1: xmlAddChild(cur, xmlNewDocText(doc, name)); break;
      case 2: xmlAddChild(cur, xmlNewDocComment(doc, name)); break;
      case 3: xmlSetProp(cur, name, name); break;
      case 4: {
        xmlNsPtr ns = xmlNewNs(cur, BAD_CAST "urn:x", name);
        // The tested bit is also the top bit of the name, so prefixes i to p are applied to the
        // element and a to h are only declared.
        if (ns != nullptr && (data[i] & 0x80)) xmlSetNs(cur, ns);
        break;
      }
      case 5: xmlAddChild(cur, xmlNewReference(doc, BAD_CAST "amp")); break;
      case 6:
        // The parent of r is the document, not an element, so cur stops at r.
        if (cur->parent != nullptr && cur->parent->type == XML_ELEMENT_NODE) cur = cur->parent;
        break;
      default: xmlAddChild(cur, xmlNewDocPI(doc, name, name)); break;
    }
  }
  xmlDebugCheckDocument(sink, doc);
  xmlDebugDumpDocument(sink, doc);
  xmlDebugDumpEntities(sink, doc);
  xmlShellCtxt shell = {nullptr, doc, cur, nullptr, 0, sink, nullptr};
  xmlShellDu(&shell, nullptr, root, nullptr);
  xmlFreeDoc(doc);
  return 0;
}
