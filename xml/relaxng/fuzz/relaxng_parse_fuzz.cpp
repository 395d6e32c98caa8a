// Parses an outside RELAX NG grammar held in memory and dumps it. Every include and externalRef is
// served by a loader of our own from the one fixed grammar below, never from the file system or
// the network.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "quorle/errors.h"
#include "quorle/io.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"

namespace {

const char kIncluded[] =
    "<grammar xmlns='http://relaxng.org/ns/structure/1.0'><start><element name='i'><ref name='d'/></element>"
    "</start><define name='d'><text/></define></grammar>";

xmlParserInputPtr fixedLoader(const char *, const char *, xmlParserCtxtPtr ctxt) {
  return xmlNewStringInputStream(ctxt, reinterpret_cast<const xmlChar *>(kIncluded));
}

void ignore(void *, xmlErrorPtr) {}
void ignoreText(void *, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  xmlSetExternalEntityLoader(fixedLoader);
  xmlSetStructuredErrorFunc(nullptr, ignore);
  xmlSetGenericErrorFunc(nullptr, ignoreText);
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(reinterpret_cast<const char *>(data),
                                                            static_cast<int>(size));
  if (ctxt == nullptr) return 0;
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  if (schema != nullptr) {
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
      xmlRelaxNGDump(sink, schema);
      fclose(sink);
    }
    xmlRelaxNGFree(schema);
  }
  return 0;
}
