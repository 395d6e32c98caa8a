// Fuzz target: the META charset rule. The input up to its first zero byte is a META content value; the
// bytes after it are the page text that the declared encoding then decodes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "quorle/html_parser.h"

namespace {
void quiet(void *, const char *, ...) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool initialized = false;
  if (!initialized) {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, quiet);
    initialized = true;
  }
  const char *text = reinterpret_cast<const char *>(data);
  const void *zero = memchr(data, 0, size);
  size_t split = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(zero) - data) : size;
  std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"";
  page.append(text, split);
  page += "\"></head><body><p>";
  if (split < size) page.append(text + split + 1, size - split - 1);
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, nullptr, HTML_PARSE_NONET);
  xmlFreeDoc(doc);
  return 0;
}
