// Validity of a text for a simple type, with the value computed and the messages of invalid texts.
#ifndef QUORLE_SCHEMAS_SIMPLE_SIMPLE_TYPE_H
#define QUORLE_SCHEMAS_SIMPLE_SIMPLE_TYPE_H

#include <cstdint>

#include "model/model_internal.h"
#include "model/reporting.h"
#include "model/schema_internal.h"
#include "quorle/schema_types.h"

namespace quorle::schemas {

// Checks a text against a built-in type on a parser context: 0, 1824 (atomic), 1825 (list) or -1.
// The text is normalised by the type's white-space rule; a value is made when val is given and kept
// only when the text is valid. The node is the schema element the text came from, or none.
int checkBuiltInSimpleType(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, const xmlChar *text,
                           xmlSchemaValPtr *val, bool report);

// Checks a text against any simple type, user types with their facets: 0, 1824 (atomic), 1825
// (list), 1826 (union) or -1. The text is normalised by the type's white-space rule; a value is made
// when val is given and kept only when the text is valid.
int checkSimpleType(Reporter *r, xmlNodePtr node, xmlSchemaTypePtr type, const xmlChar *text, xmlSchemaValPtr *val,
                    bool report);

// The facts of a type: remembered for the construction of a parser context, walked afresh elsewhere.
ChainFacts chainFacts(Reporter *r, xmlSchemaTypePtr type);
// The white-space rule of a type; unknown for unions.
inline xmlSchemaWhitespaceValueType spaceOf(const xmlSchemaType *type) {
  if (type->type == XML_SCHEMA_TYPE_BASIC) {
    return type->builtInType == XML_SCHEMAS_STRING || type->builtInType == XML_SCHEMAS_ANYSIMPLETYPE
               ? XML_SCHEMA_WHITESPACE_PRESERVE
           : type->builtInType == XML_SCHEMAS_NORMSTRING ? XML_SCHEMA_WHITESPACE_REPLACE
                                                         : XML_SCHEMA_WHITESPACE_COLLAPSE;
  }
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_LIST) return XML_SCHEMA_WHITESPACE_COLLAPSE;
  if (type->flags & XML_SCHEMAS_TYPE_VARIETY_UNION) return XML_SCHEMA_WHITESPACE_UNKNOWN;
  if (type->flags & kTypeWhitespacePreserve) return XML_SCHEMA_WHITESPACE_PRESERVE;
  if (type->flags & kTypeWhitespaceReplace) return XML_SCHEMA_WHITESPACE_REPLACE;
  return XML_SCHEMA_WHITESPACE_COLLAPSE;
}

// The root and primitive of a type's facts, by one walk up its chain that reads no facets: all that
// checking an instance's text against an atomic type needs.
struct TypeRoots {
  xmlSchemaTypePtr root;
  xmlSchemaTypePtr primitive;
};
TypeRoots typeRoots(xmlSchemaTypePtr type);
// The white-space rule facets compare under: the type's own when its primitive is string-like, collapse
// otherwise.
xmlSchemaWhitespaceValueType facetSpaceOf(const xmlSchemaType *primitive, xmlSchemaTypePtr type);
// The member types of a union, from the nearest simple type of the base chain that lists them.
xmlSchemaTypeLinkPtr unionMembers(const xmlSchemaType *type);

// True for a simple type definition, built-in ones included but not anyType; false for none.
bool isSimpleType(const xmlSchemaType *type);

// The end of a message refusing the text as a value of the type: ".\n", or for an atomic type of
// the decimals refusing it for its number of digits alone, a note of that limit.
const char *refusalEnd(const xmlSchemaType *type, const xmlChar *text);

// True when the type is xs:ID or derives from it.
bool derivesFromID(const xmlSchemaType *type);

// True when the two computed values (or chains) are equal; -1 when they cannot be compared.
int valuesEqualInstance(xmlSchemaValPtr x, xmlSchemaValPtr y);
// A hash of what valuesEqualInstance compares, so that values it finds equal share it; false when a
// value cannot be hashed (a date moved out of range, no memory for a canonical text).
bool valueHash(xmlSchemaValPtr val, uint64_t *hash);
// True when every value of the chain compares by its text alone: valuesEqualInstance never fails on it.
bool comparedAsText(xmlSchemaValPtr val);

}  // namespace quorle::schemas

#endif
