// Compiles an outside schema from memory. Every document it includes, imports or redefines is the
// same input again, served by an entity loader of the target's own, so nothing outside the input is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorle/errors.h"
#include "quorle/io.h"
#include "quorle/parser.h"
#include "quorle/schemas.h"

namespace {

std::string input;

void ignore(void *, xmlErrorPtr) {}
void ignoreText(void *, const char *, ...) {}
xmlParserInputPtr sameInput(const char *, const char *, xmlParserCtxtPtr ctxt) {
  return xmlNewStringInputStream(ctxt, reinterpret_cast<const xmlChar *>(input.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  xmlSetStructuredErrorFunc(nullptr, ignore);
  xmlSetGenericErrorFunc(nullptr, ignoreText);
  xmlSetExternalEntityLoader(sameInput);
  input.assign(reinterpret_cast<const char *>(data), size);
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(input.data(), static_cast<int>(input.size()));
  if (ctxt == nullptr) return 0;
  xmlSchemaSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlSchemaFree(xmlSchemaParse(ctxt));
  xmlSchemaFreeParserCtxt(ctxt);
  return 0;
}
