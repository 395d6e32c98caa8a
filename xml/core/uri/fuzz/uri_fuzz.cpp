// Fuzz target: parse the input as a URI reference (the check without a record must agree), write it
// back, and resolve it both ways against a second reference taken from the input's tail.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "quorle/memory.h"
#include "quorle/uri.h"
#include "uri_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string all(reinterpret_cast<const char *>(data), size);
  size_t split = all.find('\n');
  std::string ref = all.substr(0, split);
  std::string base = split == std::string::npos ? "http://example.org/a/b/c?q" : all.substr(split + 1);
  ref.resize(strlen(ref.c_str()));
  base.resize(strlen(base.c_str()));
  xmlURIPtr uri = xmlParseURI(ref.c_str());
  // The check without a record must judge as the parser does.
  if (quorle::uri_is_reference(ref.c_str()) != (uri != nullptr)) abort();
  if (uri != nullptr) {
    xmlFree(xmlSaveUri(uri));
    xmlFreeURI(uri);
  }
  auto *r = reinterpret_cast<const xmlChar *>(ref.c_str());
  auto *b = reinterpret_cast<const xmlChar *>(base.c_str());
  xmlFree(xmlBuildURI(r, b));
  xmlFree(xmlBuildRelativeURI(r, b));
  xmlFree(xmlURIEscape(r));
  xmlFree(xmlCanonicPath(r));
  xmlFree(xmlPathToURI(r));
  std::string path = ref;
  xmlNormalizeURIPath(path.data());
  return 0;
}
