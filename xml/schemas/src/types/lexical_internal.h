// The branches of the lexical checker for numbers, binary data, dates and durations. Each takes the
// text (already normalised when the entry point asks for it) and, when val is not null, makes the
// value; it returns 0 for valid, 1 for a text outside the lexical space, -1 for an internal failure.
#ifndef QUORLE_SCHEMAS_LEXICAL_INTERNAL_H
#define QUORLE_SCHEMAS_LEXICAL_INTERNAL_H

#include <cstdint>

#include "types/datatypes_internal.h"

namespace quorle::schemas {

// Reads an unsigned number of at most 24 significant digits into three words of eight digits:
// the count of significant digits, -1 for too many, -2 when no digit starts the text.
int parseUInt(const xmlChar **cursor, uint32_t *lo, uint32_t *mi, uint32_t *hi);

int checkDecimal(const xmlChar *text, xmlSchemaValPtr *val);
int checkInteger(xmlSchemaValType type, const xmlChar *text, xmlSchemaValPtr *val);
int checkFloat(xmlSchemaValType type, const xmlChar *text, xmlSchemaValPtr *val);
int checkBoolean(const xmlChar *text, xmlSchemaValPtr *val);
int checkHexBinary(const xmlChar *text, xmlSchemaValPtr *val);
int checkBase64Binary(const xmlChar *text, xmlSchemaValPtr *val);
int checkDate(xmlSchemaValType type, const xmlChar *text, xmlSchemaValPtr *val);
int checkDuration(const xmlChar *text, xmlSchemaValPtr *val);

}  // namespace quorle::schemas

#endif
