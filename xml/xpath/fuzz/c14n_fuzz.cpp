// Fuzz target: a document from outside canonicalized in every mode (inclusive and exclusive, with and
// without comments), whole and as a subset selected by XPath.
#include <stddef.h>
#include <stdint.h>

#include "quorle.h"

namespace {

void quiet(void *, const char *, ...) {}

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
    xmlC14NDocDumpMemory(doc, nodes, mode & 1, (mode & 1) ? prefixes : nullptr, (mode >> 1) & 1, &out);
    xmlFree(out);
  }
  xmlXPathFreeObject(subset);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return 0;
}
