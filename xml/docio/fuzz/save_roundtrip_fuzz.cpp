// Fuzz target: parse, save, parse again. A document that parsed cleanly is saved with the options and
// encoding the first byte chooses; the saved text must parse again to the same tree.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzz_setup.h"
#include "quorle/parser.h"
#include "quorle/save.h"
#include "tree_compare.h"

namespace {
constexpr const char *kEncodings[] = {nullptr, "UTF-8", "ISO-8859-1", "UTF-16"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  docio_fuzz::set_up_quietly();
  constexpr int kParse = XML_PARSE_NO_NETWORK;
  xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1), nullptr, nullptr,
                                kParse);
  if (doc == nullptr) return 0;
  int options = (data[0] & 1 ? XML_SAVE_FORMAT : 0) | (data[0] & 2 ? XML_SAVE_NO_EMPTY : 0);
  const char *encoding = kEncodings[(data[0] >> 2) & 3];
  xmlBufferPtr buf = xmlBufferCreate();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buf, encoding, options);
  if (save != nullptr) {
    xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    xmlDocPtr again = xmlReadMemory(reinterpret_cast<const char *>(buf->content), static_cast<int>(buf->used), nullptr,
                                    nullptr, kParse);
    if (again == nullptr) abort();
    docio_test::CompareOptions compare;
    compare.skipBlankText = (options & XML_SAVE_FORMAT) != 0;
    if (!docio_test::compare_docs(doc, again, compare).empty()) abort();
    xmlFreeDoc(again);
  }
  xmlBufferFree(buf);
  xmlFreeDoc(doc);
  return 0;
}
