// Fuzz target: htmlReadMemory over arbitrary bytes, with the option bits taken from the first two.
#include <stddef.h>
#include <stdint.h>

#include "quorle/html_parser.h"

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
  // The first byte gives bits 0 to 7 and the second bits 8 to 15: 0x20 then 0x01 makes 0x0120. The
  // mask then drops bits outside the listed options.
  int options = (data[0] | data[1] << 8) & (HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                            HTML_PARSE_PEDANTIC | HTML_PARSE_NOBLANKS | HTML_PARSE_NONET);
  // Set whatever the input chose, so that no run reaches for the network.
  options |= HTML_PARSE_NONET;
  // A two-byte input parses as an empty page.
  htmlDocPtr doc = htmlReadMemory(reinterpret_cast<const char *>(data + 2), static_cast<int>(size - 2), "fuzz.html",
                                  nullptr, options);
  xmlFreeDoc(doc);
  return 0;
}
