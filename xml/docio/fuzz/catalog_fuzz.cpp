// Fuzz target: the XML and SGML catalog readers over arbitrary file contents. The first byte picks the
// reading (a catalog, a super catalog, or the text as the default catalog's first file); identifiers from
// the input are resolved, the catalog is edited and dumped.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "quorle/catalog.h"
#include "quorle/parser.h"

namespace {

void quiet(void *, const char *, ...) {}
void quiet_structured(void *, xmlErrorPtr) {}

const xmlChar *X(const std::string &s) { return reinterpret_cast<const xmlChar *>(s.c_str()); }

std::string file_path() { return "/tmp/quorle_catalog_fuzz_" + std::to_string(getpid()) + ".cat"; }

void release(xmlChar *s) { xmlFree(s); }

void probe(xmlCatalogPtr c, const std::string &id) {
  release(xmlACatalogResolve(c, X(id), X(id)));
  release(xmlACatalogResolvePublic(c, X(id)));
  release(xmlACatalogResolveSystem(c, X(id)));
  release(xmlACatalogResolveURI(c, X(id)));
  release(xmlACatalogResolveURI(c, X("urn:publicid:" + id)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetStructuredErrorFunc(nullptr, quiet_structured);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  std::string path = file_path();
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  // Identifiers to ask: pieces of the input between quotes.
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string ids[3];
  size_t at = 0;
  for (std::string &id : ids) {
    size_t open = text.find_first_of("\"'", at);
    if (open == std::string::npos) break;
    size_t close = text.find(text[open], open + 1);
    if (close == std::string::npos) break;
    id = text.substr(open + 1, close - open - 1);
    at = close + 1;
  }
  FILE *sink = fopen("/dev/null", "w");
  switch (data[0] % 3) {
    case 0:
    case 1: {
      xmlCatalogPtr c = data[0] % 3 == 0 ? xmlLoadACatalog(path.c_str()) : xmlLoadSGMLSuperCatalog(path.c_str());
      if (c != nullptr) {
        for (const std::string &id : ids) probe(c, id);
        xmlACatalogAdd(c, X("system"), X(ids[0]), X("replaced"));
        xmlACatalogRemove(c, X(ids[1]));
        xmlACatalogDump(c, sink);
        xmlConvertSGMLCatalog(c);
        xmlCatalogIsEmpty(c);
        xmlFreeCatalog(c);
      }
      break;
    }
    default:
      xmlCatalogCleanup();
      xmlLoadCatalog(path.c_str());
      for (const std::string &id : ids) {
        release(xmlCatalogResolve(X(id), X(id)));
        release(xmlCatalogResolveURI(X(id)));
      }
      xmlCatalogDump(sink);
      xmlCatalogCleanup();
      break;
  }
  if (sink != nullptr) fclose(sink);
  unlink(path.c_str());
  return 0;
}
