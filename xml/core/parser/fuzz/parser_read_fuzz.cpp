// Fuzz target: xmlReadMemory over arbitrary bytes, with the option word taken from the first four.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "quorle/parser.h"

namespace {
// Options that would reach the network or the file system are left out.
constexpr int ALLOWED = ~(XML_PARSE_LOAD_DTD | XML_PARSE_XINCLUDE) & 0x1FFFFF;
void quiet(void *, const char *, ...) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  static bool initialized = false;
  if (!initialized) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, quiet);
    initialized = true;
  }
  uint32_t word;
  memcpy(&word, data, 4);
  int options = static_cast<int>(word) & ALLOWED;
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char *>(data + 4), static_cast<int>(size - 4), "fuzz.xml",
                                nullptr, options);
  xmlFreeDoc(doc);
  return 0;
}
