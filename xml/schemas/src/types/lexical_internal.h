// The branches of the lexical checker for numbers, binary data, dates and durations. Each takes the
// text (already normalised when the entry point asks for it) and, when a value is wanted, makes it;
// it returns 0 for valid, 1 for a text outside the lexical space, -1 for an internal failure.
#ifndef QUORLE_SCHEMAS_LEXICAL_INTERNAL_H
#define QUORLE_SCHEMAS_LEXICAL_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "types/datatypes_internal.h"

namespace quorle::schemas {

// Where a check puts the value it makes: nowhere (no place), in a new value at the place, or in a
// record the caller lends (the place then points at it), which saves the allocation of a value
// that lives only through the caller's facet checks.
class ValueOut {
 public:
  ValueOut(xmlSchemaValPtr *place, xmlSchemaVal *record = nullptr) : place_(place), record_(record) {}
  bool wanted() const { return place_ != nullptr; }
  bool lent() const { return record_ != nullptr; }
  // The cleared value of that type to fill: the record, or a new value (null when out of memory).
  xmlSchemaValPtr make(xmlSchemaValType type) const {
    if (record_ == nullptr) return newValue(type);
    memset(record_, 0, sizeof(*record_));
    record_->type = type;
    return record_;
  }
  void set(xmlSchemaValPtr v) const { *place_ = v; }

 private:
  xmlSchemaValPtr *place_;
  xmlSchemaVal *record_;
};

// Reads an unsigned number of at most 24 significant digits into three words of eight digits:
// the count of significant digits, -1 for too many, -2 when no digit starts the text.
int parseUInt(const xmlChar **cursor, uint32_t *lo, uint32_t *mi, uint32_t *hi);

int checkDecimal(const xmlChar *text, const ValueOut &val);
int checkInteger(xmlSchemaValType type, const xmlChar *text, const ValueOut &val);
int checkFloat(xmlSchemaValType type, const xmlChar *text, const ValueOut &val);
int checkBoolean(const xmlChar *text, const ValueOut &val);
int checkHexBinary(const xmlChar *text, xmlSchemaValPtr *val);
int checkBase64Binary(const xmlChar *text, xmlSchemaValPtr *val);
int checkDate(xmlSchemaValType type, const xmlChar *text, const ValueOut &val);
int checkDuration(const xmlChar *text, const ValueOut &val);

}  // namespace quorle::schemas

#endif
