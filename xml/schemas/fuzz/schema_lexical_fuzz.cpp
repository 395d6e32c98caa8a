// Checks an outside text against a built-in type and, when it is valid, prints its canonical form,
// compares it with itself and checks the canonical text again; anyURI's verdict is the URI parser's
// on the collapsed text. Input: one byte choosing the type number (taken modulo 47, so unknown and
// anyType are reached too), one byte of flags, the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quorle/errors.h"
#include "quorle/memory.h"
#include "quorle/schema_types.h"
#include "quorle/uri.h"

namespace {

// Kinds whose canonical text gives the same value back: a time moved to UTC may cross midnight, which
// the order of times on one reference date sees; the canonical forms of gYear, gMonth, gDay,
// gMonthDay and gYearMonth leave the time zone out; floating-point texts keep 15 significant digits,
// and the seconds of durations and dateTimes 14.
void ignoreText(void *, const char *, ...) {}

bool exactCanonicalForm(xmlSchemaValType kind) {
  switch (kind) {
    case XML_SCHEMAS_TIME:
    case XML_SCHEMAS_DATETIME:
    case XML_SCHEMAS_DURATION:
    case XML_SCHEMAS_GDAY:
    case XML_SCHEMAS_GMONTH:
    case XML_SCHEMAS_GMONTHDAY:
    case XML_SCHEMAS_GYEAR:
    case XML_SCHEMAS_GYEARMONTH:
    case XML_SCHEMAS_FLOAT:
    case XML_SCHEMAS_DOUBLE: return false;
    default: return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  xmlSetGenericErrorFunc(nullptr, ignoreText);
  const int number = data[0] % 47;
  const bool noNorm = data[1] & 1;
  const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
  xmlSchemaTypePtr type = xmlSchemaGetBuiltInType(static_cast<xmlSchemaValType>(number));
  const auto *in = reinterpret_cast<const xmlChar *>(text.c_str());
  xmlSchemaValPtr val = nullptr;
  int r = noNorm ? xmlSchemaValPredefTypeNodeNoNorm(type, in, &val, nullptr)
                 : xmlSchemaValPredefTypeNode(type, in, &val, nullptr);
  if (r != 0 && val != nullptr) abort();
  if (number == XML_SCHEMAS_ANYURI && r >= 0) {
    xmlChar *collapsed = xmlSchemaCollapseString(in);
    const xmlChar *uri = collapsed != nullptr ? collapsed : in;
    xmlURIPtr parsed = uri[0] != 0 ? xmlParseURI(reinterpret_cast<const char *>(uri)) : nullptr;
    if ((r == 0) != (uri[0] == 0 || parsed != nullptr)) abort();
    xmlFreeURI(parsed);
    xmlFree(collapsed);
  }
  if (val == nullptr) return 0;
  int self = xmlSchemaCompareValues(val, val);
  // A value equals itself (NaN included); -2 only for kinds without an order.
  if (self != 0 && self != -2) abort();
  const xmlChar *canon = nullptr;
  if (xmlSchemaGetCanonValue(val, &canon) == 0 && canon != nullptr) {
    xmlSchemaValPtr again = nullptr;
    // The canonical text is in the lexical space of the type of the value.
    if (xmlSchemaValPredefTypeNodeNoNorm(xmlSchemaGetBuiltInType(xmlSchemaGetValType(val)), canon, &again, nullptr) ==
            0 &&
        again != nullptr && exactCanonicalForm(xmlSchemaGetValType(val))) {
      int same = xmlSchemaCompareValues(val, again);
      if (same == 1 || same == -1) abort();
    }
    xmlSchemaFreeValue(again);
  }
  xmlFree(const_cast<xmlChar *>(canon));
  xmlSchemaValPtr copy = xmlSchemaCopyValue(val);
  xmlSchemaFreeValue(copy);
  xmlSchemaFreeValue(val);
  return 0;
}
