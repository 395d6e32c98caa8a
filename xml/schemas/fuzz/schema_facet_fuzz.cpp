// Checks an outside facet value for a built-in type, then an outside value against the facet: the facet's kind and
// value type, its limit text and the value text come from the input. Input: the facet kind (modulo 12), the type number
// of the limit and of the value (modulo 47), a white-space mode byte, then the limit, a zero byte, the value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/schemas.h"

namespace {
void ignore(void *, xmlErrorPtr) {}
void ignoreText(void *, const char *, ...) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  xmlSetStructuredErrorFunc(nullptr, ignore);
  xmlSetGenericErrorFunc(nullptr, ignoreText);
  const auto kind = static_cast<xmlSchemaTypeType>(XML_SCHEMA_FACET_MININCLUSIVE + data[0] % 12);
  xmlSchemaTypePtr limitType = xmlSchemaGetBuiltInType(static_cast<xmlSchemaValType>(data[1] % 47));
  xmlSchemaTypePtr valueType = xmlSchemaGetBuiltInType(static_cast<xmlSchemaValType>(data[2] % 47));
  const auto ws = static_cast<xmlSchemaWhitespaceValueType>(data[3] % 4);
  const std::string rest(reinterpret_cast<const char *>(data + 4), size - 4);
  const size_t split = rest.find('\0');
  const std::string limit = rest.substr(0, split);
  const std::string value = split == std::string::npos ? std::string() : rest.substr(split + 1);
  const auto *limitText = reinterpret_cast<const xmlChar *>(limit.c_str());
  const auto *valueText = reinterpret_cast<const xmlChar *>(value.c_str());

  xmlSchemaFacetPtr facet = xmlSchemaNewFacet();
  if (facet == nullptr) return 0;
  facet->type = kind;
  facet->value = limitText;
  if (kind == XML_SCHEMA_FACET_PATTERN) facet->regexp = xmlRegexpCompile(limitText);
  else xmlSchemaValPredefTypeNodeNoNorm(limitType, limitText, &facet->val, nullptr);
  if (kind != XML_SCHEMA_FACET_PATTERN || facet->regexp != nullptr) {
    xmlSchemaValPtr val = nullptr;
    xmlSchemaValPredefTypeNodeNoNorm(valueType, valueText, &val, nullptr);
    const xmlSchemaValType valKind = val != nullptr ? xmlSchemaGetValType(val)
                                                    : static_cast<xmlSchemaValType>(data[2] % 47);
    xmlSchemaValidateFacet(valueType, facet, valueText, val);
    xmlSchemaValidateFacetWhtsp(facet, ws, valKind, valueText, val, ws);
    unsigned long length = 0;
    xmlSchemaValidateLengthFacetWhtsp(facet, valKind, valueText, val, &length, ws);
    xmlSchemaValidateListSimpleTypeFacet(facet, valueText, strlen(value.c_str()), &length);
    xmlSchemaFreeValue(val);
  }
  xmlSchemaFreeFacet(facet);
  return 0;
}
