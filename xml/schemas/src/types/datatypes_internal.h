// The inside of the built-in datatypes: the value record, the registry's type pointers, the helpers
// shared by the lexical checker, the comparison, the facet checks and the canonical forms.
#ifndef QUORLE_SCHEMAS_DATATYPES_INTERNAL_H
#define QUORLE_SCHEMAS_DATATYPES_INTERNAL_H

#include <cstdint>

#include "quorle/schema_types.h"

// A decimal of at most 24 digits in three words of eight digits each: (hi*10^16 + mi*10^8 + lo)
// scaled down by 10^frac.
struct xmlSchemaValDecimal {
  uint32_t lo;
  uint32_t mi;
  uint32_t hi;
  unsigned sign : 1;
  unsigned frac : 7;
  unsigned total : 8;
};

struct xmlSchemaValDate {
  int32_t year;
  unsigned mon : 4;  // 1-12, 0 absent
  unsigned day : 5;  // 1-31, 0 absent
  unsigned hour : 5;
  unsigned min : 6;
  double sec;
  unsigned tz_flag : 1;
  signed tzo : 12;  // offset in minutes, -839..839
};

// Days are carried in the seconds by the lexical checker; comparison and arithmetic read all three.
struct xmlSchemaValDuration {
  int32_t mon;
  int32_t day;
  double sec;
};

struct xmlSchemaValQName {
  xmlChar *name;
  xmlChar *uri;
};

struct xmlSchemaValBinary {
  xmlChar *str;
  uint32_t total;  // octets encoded
};

struct _xmlSchemaVal {
  xmlSchemaValType type;
  struct _xmlSchemaVal *next;
  union {
    xmlSchemaValDecimal decimal;
    xmlSchemaValDate date;
    xmlSchemaValDuration dur;
    xmlSchemaValQName qname;
    xmlSchemaValBinary hex;
    xmlSchemaValBinary base64;
    float f;
    double d;
    int b;
    xmlChar *str;
  } value;
};

namespace quorle::schemas {

inline const xmlChar *const kXsdNamespace = reinterpret_cast<const xmlChar *>("http://www.w3.org/2001/XMLSchema");
inline const xmlChar *const kXsiNamespace = reinterpret_cast<const xmlChar *>(
    "http://www.w3.org/2001/XMLSchema-instance");

constexpr bool isBlank(xmlChar c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

constexpr bool isStringKind(int t) {
  switch (t) {
    case XML_SCHEMAS_STRING:
    case XML_SCHEMAS_NORMSTRING:
    case XML_SCHEMAS_TOKEN:
    case XML_SCHEMAS_LANGUAGE:
    case XML_SCHEMAS_NMTOKEN:
    case XML_SCHEMAS_NAME:
    case XML_SCHEMAS_NCNAME:
    case XML_SCHEMAS_ID:
    case XML_SCHEMAS_IDREF:
    case XML_SCHEMAS_ENTITY:
    case XML_SCHEMAS_ANYURI:
    case XML_SCHEMAS_ANYSIMPLETYPE: return true;
    default: return false;
  }
}

constexpr bool isListKind(int t) {
  return t == XML_SCHEMAS_NMTOKENS || t == XML_SCHEMAS_IDREFS || t == XML_SCHEMAS_ENTITIES;
}

constexpr bool isDecimalKind(int t) {
  return t == XML_SCHEMAS_DECIMAL || (t >= XML_SCHEMAS_INTEGER && t <= XML_SCHEMAS_UBYTE);
}

constexpr bool isDateKind(int t) { return t >= XML_SCHEMAS_TIME && t <= XML_SCHEMAS_DATETIME; }

constexpr bool isLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline constexpr unsigned kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
inline constexpr unsigned kDaysInMonthLeap[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr unsigned daysInMonth(int64_t year, unsigned month) {
  return isLeapYear(year) ? kDaysInMonthLeap[month - 1] : kDaysInMonth[month - 1];
}

// Registry and values (registry.cpp, values.cpp).
xmlSchemaValPtr newValue(xmlSchemaValType type);
// A value of a string kind holding a copy of the len bytes of text, in the same block as the value.
xmlSchemaValPtr newStringValue(xmlSchemaValType type, const xmlChar *text, size_t len);
xmlSchemaValPtr dupValue(const xmlSchemaVal *v);
// The bytes of a lone value that holds nothing outside its own block (its text, if any, kept in the
// block), 0 for any other value; and a copy of such a value written to room of that size.
size_t selfContainedSize(const xmlSchemaVal *v);
xmlSchemaValPtr copySelfContained(const xmlSchemaVal *v, size_t size, void *room);
// The primitive kind a built-in kind derives from (anySimpleType for the lists), -1 for none.
int primitiveKindOf(int kind);
[[gnu::cold]] void typeErrMemory(xmlNodePtr node, const char *extra);
[[gnu::cold]] void unimplemented(int line);
// The releases of a type and of a wildcard with all they own, which the registry's built-in types
// share with the schemas' components (the component code defines them).
void freeWildcard(xmlSchemaWildcardPtr wildcard);
void freeType(xmlSchemaTypePtr type);

// The whole number of a count facet's value (facets.cpp); one beyond what a length can be reads as
// the largest, which no length reaches.
unsigned long countOf(const xmlSchemaVal *v);

// A count facet's number of more digits than a value holds (lexical_numbers.cpp): 0 with a value
// of the largest 24-digit number in `val`, 1 when the text is not such a number, -1 out of memory.
int checkLongCount(xmlSchemaValType type, const xmlChar *text, xmlSchemaValPtr *val);

// Whether the text would be a value of the built-in decimal or unbounded integer type but for its
// digits, more than the 24 a value holds (lexical_numbers.cpp), so that its refusal can say so.
bool beyondDecimalDigits(xmlSchemaValType type, const xmlChar *text);

// The lexical check of xmlSchemaValPredefTypeNodeNoNorm for a built-in type of the registry, which
// is then built already (lexical.cpp). With a record, for a value that only facet checks read while
// `text` lives: where it can, the value is written to `record`, with `text` itself for its string,
// and *val points at the record; otherwise, and without a record, *val is a new value.
int checkBuiltIn(xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val, xmlSchemaVal *record = nullptr);

// White space (whitespace.cpp).
xmlChar *strip(const xmlChar *value);
int normalizedLength(const xmlChar *value);
// The collapsed or replaced form of a text written to `out`, which has room for the text and its end.
void collapseInto(const xmlChar *value, xmlChar *out);
void replaceInto(const xmlChar *value, xmlChar *out);

// Dates (dates.cpp): a copy moved to UTC, null when out of memory.
xmlSchemaValPtr normalizeDate(const xmlSchemaVal *v);

// The instant a date or time stands for in its order among values of its kind and time-zone presence
// (dates.cpp): its days and the seconds into the last, moved to UTC when it has a zone; false when
// the move leaves the range of years.
bool dateInstant(const xmlSchemaVal *v, int64_t *days, double *seconds);

// The date and duration orders (dates.cpp): -1, 0, 1, 2 indeterminate, -2 failure.
int compareDates(const xmlSchemaVal *x, const xmlSchemaVal *y);
int compareDurations(const xmlSchemaVal *x, const xmlSchemaVal *y);

// The comparison core: for string kinds a missing value stands as its text.
int compareValuesInternal(xmlSchemaValType xtype, const xmlSchemaVal *x, const xmlChar *xvalue,
                          xmlSchemaWhitespaceValueType xws, xmlSchemaValType ytype, const xmlSchemaVal *y,
                          const xmlChar *yvalue, xmlSchemaWhitespaceValueType yws);

}  // namespace quorle::schemas

#endif
