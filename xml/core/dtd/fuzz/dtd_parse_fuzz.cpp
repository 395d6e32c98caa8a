// Fuzz target: documents with internal subsets, read with and without substitution, defaults and
// validation. External resources are refused so that only the input is read.
#include <stddef.h>
#include <stdint.h>

#include "quorle.h"

namespace {

xmlParserInputPtr refuse(const char *, const char *, xmlParserCtxtPtr) { return nullptr; }
void quiet(void *, xmlErrorPtr) {}

const int option_sets[] = {
    0,
    XML_PARSE_SUBST_ENTITIES | XML_PARSE_DEFAULT_ATTRS,
    XML_PARSE_VALIDATE | XML_PARSE_SUBST_ENTITIES,
    XML_PARSE_RECOVER | XML_PARSE_LOAD_DTD,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  xmlSetExternalEntityLoader(refuse);
  xmlSetStructuredErrorFunc(nullptr, quiet);
  int options = option_sets[data[0] % (sizeof option_sets / sizeof option_sets[0])];
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1), "fuzz.xml",
                                nullptr, options | XML_PARSE_NO_NETWORK);
  xmlFreeDoc(doc);
  return 0;
}
