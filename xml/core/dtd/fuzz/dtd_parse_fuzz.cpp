// Fuzz target: documents with internal subsets, read with and without substitution, defaults and
// validation. The first byte picks the options; the document runs to the first zero byte and what
// follows it is served for every external resource (subsets, parameter and parsed entities), so that
// their own encodings and text declarations are read too. Without a zero byte they are refused.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "quorle.h"

namespace {

const uint8_t *external = nullptr;
size_t external_size = 0;

xmlParserInputPtr serve(const char *, const char *, xmlParserCtxtPtr ctxt) {
  if (external == nullptr || external_size == 0) return nullptr;
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(reinterpret_cast<const char *>(external),
                                                              static_cast<int>(external_size), CHAR_ENC_NONE);
  if (buf == nullptr) return nullptr;
  xmlParserInputPtr in = xmlNewIOInputStream(ctxt, buf, CHAR_ENC_NONE);
  if (in == nullptr) xmlFreeParserInputBuffer(buf);
  return in;
}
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
  size_t doc_size = size - 1;
  external = nullptr;
  external_size = 0;
  if (const void *zero = memchr(data + 1, 0, size - 1)) {
    doc_size = static_cast<size_t>(static_cast<const uint8_t *>(zero) - (data + 1));
    external = data + 2 + doc_size;
    external_size = size - 2 - doc_size;
  }
  xmlSetExternalEntityLoader(serve);
  xmlSetStructuredErrorFunc(nullptr, quiet);
  int options = option_sets[data[0] % (sizeof option_sets / sizeof option_sets[0])];
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char *>(data + 1), static_cast<int>(doc_size), "fuzz.xml",
                                nullptr, options | XML_PARSE_NO_NETWORK);
  xmlFreeDoc(doc);
  return 0;
}
