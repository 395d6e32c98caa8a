// Parses an outside Schematron schema and validates an outside document with it, under every
// output option. Input: the schema, a zero byte, then the document (the schema document itself
// when there is no zero byte).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/schematron.h"

namespace {

void ignore(void *, xmlErrorPtr) {}
void ignoreText(void *, const char *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  xmlSetStructuredErrorFunc(nullptr, ignore);
  xmlSetGenericErrorFunc(nullptr, ignoreText);
  const char *text = reinterpret_cast<const char *>(data);
  const void *zero = memchr(data, 0, size);
  size_t schemaSize = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(zero) - data) : size;
  if (schemaSize == 0) return 0;
  xmlSchematronParserCtxtPtr pctxt = xmlSchematronNewMemParserCtxt(text, static_cast<int>(schemaSize));
  xmlSchematronPtr schema = xmlSchematronParse(pctxt);
  xmlSchematronFreeParserCtxt(pctxt);
  if (schema == nullptr) return 0;
  const char *instance = zero != nullptr ? text + schemaSize + 1 : text;
  size_t instanceSize = zero != nullptr ? size - schemaSize - 1 : size;
  xmlDocPtr doc = xmlReadMemory(instance, static_cast<int>(instanceSize), nullptr, nullptr, XML_PARSE_NO_NETWORK);
  if (doc != nullptr) {
    // Structured errors only: the text options would write to the standard error stream.
    const int optionSets[] = {XML_SCHEMATRON_OUT_ERROR, XML_SCHEMATRON_OUT_ERROR | XML_SCHEMATRON_OUT_QUIET};
    for (int options : optionSets) {
      xmlSchematronValidCtxtPtr v = xmlSchematronNewValidCtxt(schema, options);
      xmlSchematronSetValidStructuredErrors(v, ignore, nullptr);
      xmlSchematronValidateDoc(v, doc);
      xmlSchematronFreeValidCtxt(v);
    }
    xmlFreeDoc(doc);
  }
  xmlSchematronFree(schema);
  return 0;
}
