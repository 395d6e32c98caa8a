// Fuzz target: push parsing with chunk sizes taken from the input. The first byte chooses the size
// of the chunk given at creation; each later chunk's size comes from the byte that starts it.
#include <stddef.h>
#include <stdint.h>

#include "quorle/parser.h"

namespace {
void quiet(void *, const char *, ...) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  static bool initialized = false;
  if (!initialized) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, quiet);
    initialized = true;
  }
  const char *text = reinterpret_cast<const char *>(data + 1);
  size_t len = size - 1;
  size_t first = data[0] % 8;
  if (first > len) first = len;
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(nullptr, nullptr, text, static_cast<int>(first), "fuzz.xml");
  if (ctxt == nullptr) return 0;
  size_t pos = first;
  while (pos < len) {
    size_t n = 1 + static_cast<uint8_t>(text[pos]) % 64;
    if (n > len - pos) n = len - pos;
    xmlParseChunk(ctxt, text + pos, static_cast<int>(n), 0);
    pos += n;
  }
  xmlParseChunk(ctxt, nullptr, 0, 1);
  xmlDocPtr doc = ctxt->document;
  xmlFreeParserCtxt(ctxt);
  xmlFreeDoc(doc);
  return 0;
}
