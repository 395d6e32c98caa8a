// Fuzz target: HTML push parsing in pieces whose sizes come from the input: each piece's size is taken
// from the byte that starts it.
#include <stddef.h>
#include <stdint.h>

#include "quorle/html_parser.h"

namespace {
void quiet(void *, const char *, ...) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static bool initialized = false;
  if (!initialized) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, quiet);
    initialized = true;
  }
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, "fuzz.html", CHAR_ENC_NONE);
  if (ctxt == nullptr) return 0;
  htmlCtxtUseOptions(ctxt, data[0] & HTML_PARSE_RECOVER);
  const char *text = reinterpret_cast<const char *>(data);
  size_t pos = 1;
  while (pos < size) {
    size_t n = 1 + data[pos] % 32;
    if (n > size - pos) n = size - pos;
    htmlParseChunk(ctxt, text + pos, static_cast<int>(n), 0);
    pos += n;
  }
  htmlParseChunk(ctxt, nullptr, 0, 1);
  xmlFreeDoc(ctxt->document);
  ctxt->document = nullptr;
  htmlFreeParserCtxt(ctxt);
  return 0;
}
