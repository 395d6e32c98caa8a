// Checks of one value or text against one constraining facet, and the lengths they measure.
#include <cstring>
#include <initializer_list>
#include <limits>

#include "quorle/errors.h"
#include "quorle/regexp.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

bool isLengthFacet(int kind) {
  return kind == XML_SCHEMA_FACET_LENGTH || kind == XML_SCHEMA_FACET_MINLENGTH || kind == XML_SCHEMA_FACET_MAXLENGTH;
}

// A usable length limit: a decimal or nonNegativeInteger value without fraction digits.
bool lengthLimit(const xmlSchemaFacet *facet, unsigned long *limit) {
  // The type is tested before the fraction digits because the decimal is one member of a union. On
  // false the limit is left unset.
  const xmlSchemaVal *v = facet->val;
  if (v == nullptr || (v->type != XML_SCHEMAS_DECIMAL && v->type != XML_SCHEMAS_NNINTEGER) ||
      v->value.decimal.frac != 0)
    return false;
  *limit = countOf(v);
  return true;
}

int lengthVerdict(int kind, unsigned long len, unsigned long limit) {
  // Any other kind would pass with 0, so the callers make sure beforehand that it is a length
  // facet.
  if (kind == XML_SCHEMA_FACET_LENGTH && len != limit) return XML_SCHEMAV_FACET_LENGTH;
  if (kind == XML_SCHEMA_FACET_MINLENGTH && len < limit) return XML_SCHEMAV_FACET_MINLENGTH;
  if (kind == XML_SCHEMA_FACET_MAXLENGTH && len > limit) return XML_SCHEMAV_FACET_MAXLENGTH;
  return 0;
}

unsigned long collapsedLength(const xmlChar *text) {
  int n = normalizedLength(text);
  return n < 0 ? 0 : static_cast<unsigned long>(n);
}

// The length of a value for the length facets; -1 when it cannot be measured.
unsigned long valueLength(xmlSchemaValType valType, const xmlChar *value, const xmlSchemaVal *val,
                          xmlSchemaWhitespaceValueType ws) {
  // Binary values are measured in octets, not characters. Both kinds use the same struct in the
  // union, so hex.total serves base64 as well.
  if (val != nullptr && (val->type == XML_SCHEMAS_HEXBINARY || val->type == XML_SCHEMAS_BASE64BINARY))
    return val->value.hex.total;
  switch (valType) {
    case XML_SCHEMAS_STRING:
    case XML_SCHEMAS_NORMSTRING:
      // Without a known white space rule the kind decides: a plain string is measured as it
      // stands, a normalised one in collapsed form.
      if (ws == XML_SCHEMA_WHITESPACE_UNKNOWN) {
        if (valType == XML_SCHEMAS_STRING) {
          int n = xmlUTF8Strlen(value);
          return n < 0 ? 0 : static_cast<unsigned long>(n);
        }
        return collapsedLength(value);
      }
      if (value == nullptr) return 0;
      if (ws == XML_SCHEMA_WHITESPACE_COLLAPSE) return collapsedLength(value);
      {
        int n = xmlUTF8Strlen(value);
        return n < 0 ? 0 : static_cast<unsigned long>(n);
      }
    case XML_SCHEMAS_TOKEN:
    case XML_SCHEMAS_LANGUAGE:
    case XML_SCHEMAS_NMTOKEN:
    case XML_SCHEMAS_NAME:
    case XML_SCHEMAS_NCNAME:
    case XML_SCHEMAS_ID:
    case XML_SCHEMAS_IDREF:
    case XML_SCHEMAS_ANYURI: return value != nullptr ? collapsedLength(value) : 0;
    default: unimplemented(__LINE__); return 0;
  }
}

int orderVerdict(int kind, int cmp) {
  // The comparison has the value on the left and the bound on the right. A failed one (-2) is an
  // error, whereas an indeterminate one (2) satisfies no bound and so gives the facet's own code.
  // A value equal to its bound passes the inclusive facets and fails the exclusive ones.
  if (cmp == -2) return -1;
  switch (kind) {
    case XML_SCHEMA_FACET_MININCLUSIVE: return cmp == 0 || cmp == 1 ? 0 : XML_SCHEMAV_FACET_MININCLUSIVE;
    case XML_SCHEMA_FACET_MINEXCLUSIVE: return cmp == 1 ? 0 : XML_SCHEMAV_FACET_MINEXCLUSIVE;
    case XML_SCHEMA_FACET_MAXINCLUSIVE: return cmp == -1 || cmp == 0 ? 0 : XML_SCHEMAV_FACET_MAXINCLUSIVE;
    default: return cmp == -1 ? 0 : XML_SCHEMAV_FACET_MAXEXCLUSIVE;
  }
}

int validateFacet(const xmlSchemaFacet *facet, xmlSchemaWhitespaceValueType fws, xmlSchemaValType valType,
                  const xmlChar *value, const xmlSchemaVal *val, xmlSchemaWhitespaceValueType ws) {
  if (facet == nullptr) return -1;
  switch (facet->type) {
    case XML_SCHEMA_FACET_PATTERN: {
      // A pattern is matched against the text, so a computed value alone is not enough. A negative
      // result of the matcher is passed on as it is.
      if (value == nullptr) return -1;
      int r = xmlRegexpExec(facet->regexp, value);
      if (r == 1) return 0;
      if (r == 0) return XML_SCHEMAV_FACET_PATTERN;
      return r;
    }
    case XML_SCHEMA_FACET_MININCLUSIVE:
    case XML_SCHEMA_FACET_MINEXCLUSIVE:
    case XML_SCHEMA_FACET_MAXINCLUSIVE:
    case XML_SCHEMA_FACET_MAXEXCLUSIVE: {
      // Bounds are compared by value only: no text is handed on, so both sides must have been
      // computed.
      if (val == nullptr || facet->val == nullptr) return -1;
      return orderVerdict(
          facet->type, compareValuesInternal(val->type, val, nullptr, ws, facet->val->type, facet->val, nullptr, fws));
    }
    case XML_SCHEMA_FACET_TOTALDIGITS:
    case XML_SCHEMA_FACET_FRACTIONDIGITS: {
      const xmlSchemaVal *limit = facet->val;
      if (limit == nullptr || (limit->type != XML_SCHEMAS_NNINTEGER && limit->type != XML_SCHEMAS_PINTEGER) ||
          limit->value.decimal.frac != 0)
        return -1;
      // The kind must be tested before total or frac is read, since for other kinds the union
      // holds something else.
      if (val == nullptr || !isDecimalKind(val->type)) return -1;
      if (facet->type == XML_SCHEMA_FACET_TOTALDIGITS)
        return val->value.decimal.total > countOf(limit) ? XML_SCHEMAV_FACET_TOTALDIGITS : 0;
      return val->value.decimal.frac > countOf(limit) ? XML_SCHEMAV_FACET_FRACTIONDIGITS : 0;
    }
    case XML_SCHEMA_FACET_ENUMERATION: {
      // With the white space rule unknown, enumeration compares the two texts byte by byte and
      // ignores any values, so 1.0 does not match 1.
      if (ws == XML_SCHEMA_WHITESPACE_UNKNOWN) {
        if (facet->value != nullptr && value != nullptr &&
            strcmp(reinterpret_cast<const char *>(facet->value), reinterpret_cast<const char *>(value)) == 0)
          return 0;
        return XML_SCHEMAV_FACET_ENUMERATION;
      }
      if (facet->val == nullptr) return -1;
      // The value may be missing here, since its text is passed along and can stand in for string
      // kinds. Only equality counts, so less, greater and indeterminate are all a mismatch.
      int cmp = compareValuesInternal(facet->val->type, facet->val, facet->value, fws, valType, val, value, ws);
      if (cmp == -2) return -1;
      return cmp == 0 ? 0 : XML_SCHEMAV_FACET_ENUMERATION;
    }
    case XML_SCHEMA_FACET_LENGTH:
    case XML_SCHEMA_FACET_MINLENGTH:
    case XML_SCHEMA_FACET_MAXLENGTH: {
      // Length facets never refuse these two kinds. This comes before the limit is read, so even
      // an unusable limit is not reported for them.
      if (valType == XML_SCHEMAS_QNAME || valType == XML_SCHEMAS_NOTATION) return 0;
      unsigned long limit = 0;
      if (!lengthLimit(facet, &limit)) return -1;
      return lengthVerdict(facet->type, valueLength(valType, value, val, ws), limit);
    }
    case XML_SCHEMA_FACET_WHITESPACE: return 0;
    default: unimplemented(__LINE__); return 0;
  }
}

}  // namespace

unsigned long countOf(const xmlSchemaVal *v) {
  constexpr unsigned long kMax = std::numeric_limits<unsigned long>::max();
  constexpr unsigned long kWord = 100000000;
  const xmlSchemaValDecimal &d = v->value.decimal;
  // The words are digits in base 10^8, highest first: with hi 0, mi 1 and lo 2 the result is 1 *
  // 100000000 + 2 = 100000002. Sign and fraction digits are not looked at.
  unsigned long n = d.hi;
  for (unsigned long word : {d.mi, d.lo}) {
    // The test is turned round so that it cannot overflow itself. With a 32-bit unsigned long, 42
    // followed by 94967295 just fits, while 42 followed by 94967296 gives the largest number.
    if (n > (kMax - word) / kWord) return kMax;
    n = n * kWord + word;
  }
  return n;
}

}  // namespace quorle::schemas

using namespace quorle::schemas;

extern "C" {

int xmlSchemaValidateFacet(xmlSchemaTypePtr base, xmlSchemaFacetPtr facet, const xmlChar *value, xmlSchemaValPtr val) {
  // The value's own kind takes precedence and base is used only without a value. Both white space
  // rules are passed as unknown, which makes enumeration a comparison of texts.
  if (val != nullptr)
    return validateFacet(facet, XML_SCHEMA_WHITESPACE_UNKNOWN, val->type, value, val, XML_SCHEMA_WHITESPACE_UNKNOWN);
  if (base != nullptr)
    return validateFacet(facet, XML_SCHEMA_WHITESPACE_UNKNOWN, static_cast<xmlSchemaValType>(base->builtInType), value,
                         val, XML_SCHEMA_WHITESPACE_UNKNOWN);
  return -1;
}

int xmlSchemaValidateFacetWhtsp(xmlSchemaFacetPtr facet, xmlSchemaWhitespaceValueType fws, xmlSchemaValType valType,
                                const xmlChar *value, xmlSchemaValPtr val, xmlSchemaWhitespaceValueType ws) {
  return validateFacet(facet, fws, valType, value, val, ws);
}

int xmlSchemaValidateLengthFacetWhtsp(xmlSchemaFacetPtr facet, xmlSchemaValType valType, const xmlChar *value,
                                      xmlSchemaValPtr val, unsigned long *length, xmlSchemaWhitespaceValueType ws) {
  // The length is reported together with the verdict, also when the facet is violated. It stays 0
  // when the function returns before measuring.
  if (facet == nullptr || length == nullptr) return -1;
  *length = 0;
  if (!isLengthFacet(facet->type)) return -1;
  if (valType == XML_SCHEMAS_QNAME || valType == XML_SCHEMAS_NOTATION) return 0;
  unsigned long limit = 0;
  if (!lengthLimit(facet, &limit)) return -1;
  *length = valueLength(valType, value, val, ws);
  return lengthVerdict(facet->type, *length, limit);
}

int xmlSchemaValidateLengthFacet(xmlSchemaTypePtr type, xmlSchemaFacetPtr facet, const xmlChar *value,
                                 xmlSchemaValPtr val, unsigned long *length) {
  if (type == nullptr) return -1;
  return xmlSchemaValidateLengthFacetWhtsp(facet, static_cast<xmlSchemaValType>(type->builtInType), value, val, length,
                                           XML_SCHEMA_WHITESPACE_UNKNOWN);
}

int xmlSchemaValidateListSimpleTypeFacet(xmlSchemaFacetPtr facet, const xmlChar *, unsigned long actualLen,
                                         unsigned long *expectedLen) {
  // The caller has already counted the list's items and the text is ignored. expectedLen may be
  // null and is written only on a violation: a length of 3 with 2 items returns the length code
  // and sets it to 3.
  if (facet == nullptr || !isLengthFacet(facet->type)) return -1;
  unsigned long limit = 0;
  if (!lengthLimit(facet, &limit)) return -1;
  int r = lengthVerdict(facet->type, actualLen, limit);
  if (r != 0 && expectedLen != nullptr) *expectedLen = limit;
  return r;
}

unsigned long xmlSchemaGetFacetValueAsULong(xmlSchemaFacetPtr facet) {
  // A result of 0 can mean a missing value or a real zero. The value must be of a decimal kind,
  // because countOf reads that union member without checking.
  if (facet == nullptr || facet->val == nullptr) return 0;
  return countOf(facet->val);
}

}  // extern "C"
