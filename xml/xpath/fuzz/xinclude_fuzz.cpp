// Fuzz target: XInclude processing of a document whose resources come from the same input through a
// test entity loader. The input is cut at "\n--\n" into the main document and resources r1, r2, ...
// (named r1.xml or r1.txt alike); each is processed with and without start/end markers, then validated
// against its DTD, whose errors name the file each node came from.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "quorle.h"

namespace {

std::vector<std::string> g_parts;

xmlParserInputPtr load(const char *url, const char *, xmlParserCtxtPtr ctxt) {
  if (url == nullptr) return nullptr;
  std::string name(url);
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() < 2 || name[0] != 'r') return nullptr;
  size_t index = static_cast<size_t>(name[1] - '0');
  if (index < 1 || index >= g_parts.size()) return nullptr;
  xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(g_parts[index].data(),
                                                              static_cast<int>(g_parts[index].size()), CHAR_ENC_NONE);
  if (buf == nullptr) return nullptr;
  return xmlNewIOInputStream(ctxt, buf, CHAR_ENC_NONE);
}

void quiet(void *, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetExternalEntityLoader(load);
  std::string input(reinterpret_cast<const char *>(data), size);
  g_parts.clear();
  for (size_t start = 0;;) {
    size_t cut = input.find("\n--\n", start);
    g_parts.push_back(input.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos || g_parts.size() > 9) break;
    start = cut + 4;
  }
  for (int flags : {0, XML_PARSE_NO_XINCLUDE_NODES | XML_PARSE_NO_NETWORK}) {
    xmlDocPtr doc = xmlReadMemory(g_parts[0].data(), static_cast<int>(g_parts[0].size()), "file:///f/main.xml", nullptr,
                                  XML_PARSE_NO_NETWORK);
    if (doc == nullptr) break;
    xmlXIncludeProcessFlags(doc, flags);
    if (doc->internalSubset != nullptr) {
      xmlValidCtxtPtr valid = xmlNewValidCtxt();
      if (valid != nullptr) xmlValidateDocument(valid, doc);
      xmlFreeValidCtxt(valid);
    }
    xmlFreeDoc(doc);
  }
  return 0;
}
