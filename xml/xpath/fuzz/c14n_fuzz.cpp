// Fuzz target: a document from outside canonicalized in every mode (inclusive and exclusive, with and
// without comments), whole and as a subset selected by XPath. The whole document's form must be the
// one a visibility callback that keeps every node gives, which takes the general way through each axis.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "quorle.h"

namespace {

void quiet(void *, const char *, ...) {}

int keep_every_node(void *, xmlNodePtr, xmlNodePtr) { return 1; }

void expect_same_as_general(xmlDocPtr doc, int exclusive, xmlChar **prefixes, int comments, const xmlChar *whole,
                            int len) {
  xmlBufferPtr out = xmlBufferCreate();
  xmlOutputBufferPtr buf = out != nullptr ? xmlOutputBufferCreateBuffer(out, nullptr) : nullptr;
  if (buf == nullptr) {
    xmlBufferFree(out);
    return;
  }
  int ret = xmlC14NExecute(doc, keep_every_node, nullptr, exclusive, prefixes, comments, buf);
  xmlOutputBufferClose(buf);
  if ((ret < 0) != (len < 0)) __builtin_trap();
  if (len > 0 && (static_cast<int>(out->used) != len || memcmp(xmlBufferContent(out), whole, len) != 0))
    __builtin_trap();
  xmlBufferFree(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char *>(data), static_cast<int>(size), "doc.xml", nullptr,
                                XML_PARSE_NO_NETWORK | XML_PARSE_DEFAULT_ATTRS | XML_PARSE_SUBST_ENTITIES);
  if (doc == nullptr) return 0;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathObjectPtr subset = xmlXPathEval(BAD_CAST
                                          "(//. | //@* | //namespace::*)[not(self::comment()) and "
                                          "(position() mod 3 != 0)]",
                                          ctx);
  xmlChar def[] = "#default";
  xmlChar p[] = "p";
  xmlChar *prefixes[] = {def, p, nullptr};
  for (int mode = 0; mode < 8; mode++) {
    xmlChar *out = nullptr;
    xmlNodeSetPtr nodes = (mode & 4) && subset != nullptr ? subset->nodeSet : nullptr;
    xmlChar **list = (mode & 1) ? prefixes : nullptr;
    int len = xmlC14NDocDumpMemory(doc, nodes, mode & 1, list, (mode >> 1) & 1, &out);
    if (nodes == nullptr && (mode & 4) == 0) expect_same_as_general(doc, mode & 1, list, (mode >> 1) & 1, out, len);
    xmlFree(out);
  }
  xmlXPathFreeObject(subset);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return 0;
}
