// Fuzz target: parse HTML, write it with the HTML serialiser, parse again: the same tree. What HTML writes
// back differently by design is set aside: boolean attributes read back with their own name as value, and
// blank text may be ignorable where it is read again. The text is written as UTF-8: the "HTML" converter
// would turn characters of script content into entity references, which script content does not read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "quorle/html_parser.h"
#include "quorle/html_tree.h"
#include "tree_compare.h"

namespace {
void quiet(void *, const char *, ...) {}
void quiet_structured(void *, xmlErrorPtr) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static bool initialized = false;
  if (!initialized) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, quiet);
    xmlSetStructuredErrorFunc(nullptr, quiet_structured);
    initialized = true;
  }
  htmlDocPtr doc = htmlReadMemory(reinterpret_cast<const char *>(data), static_cast<int>(size), nullptr, "UTF-8",
                                  HTML_PARSE_NONET);
  if (doc == nullptr) return 0;
  xmlOutputBufferPtr out = xmlAllocOutputBufferInternal(nullptr);
  if (out != nullptr) {
    htmlDocContentDumpFormatOutput(out, doc, nullptr, data[0] & 1);
    xmlOutputBufferFlush(out);
    htmlDocPtr again = htmlReadMemory(reinterpret_cast<const char *>(out->pending->content),
                                      static_cast<int>(out->pending->used), nullptr, "UTF-8", HTML_PARSE_NONET);
    docio_test::normalise_boolean_attributes(xmlDocGetRootElement(doc));
    docio_test::CompareOptions compare;
    compare.skipBlankText = true;
    if (again == nullptr || !docio_test::compare_docs(doc, again, compare).empty()) abort();
    xmlFreeDoc(again);
    xmlOutputBufferClose(out);
  }
  xmlFreeDoc(doc);
  return 0;
}
