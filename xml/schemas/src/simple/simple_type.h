// Validity of a text for a simple type, with the value computed and the messages of invalid texts.
#ifndef QUORLE_SCHEMAS_SIMPLE_SIMPLE_TYPE_H
#define QUORLE_SCHEMAS_SIMPLE_SIMPLE_TYPE_H

#include "model/pointer_map.h"
#include "model/reporting.h"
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

// What the checks of a simple type need from its base chain.
struct ChainFacts {
  xmlSchemaTypePtr root;  // the type itself when built in, else the first built-in type of its bases
  xmlSchemaTypePtr primitive;  // the first primitive type or anySimpleType from the type up, or null
  xmlSchemaTypePtr enumerations;  // the nearest user type from the type up declaring enumerations, or null
  xmlSchemaTypePtr patterns;  // the nearest user type from the type up declaring patterns, or null
};

// Each user type's facts, found from its base's: a chain of n restrictions is walked once, not once
// per type and check.
class ChainCache {
 public:
  ChainFacts of(xmlSchemaTypePtr type);

 private:
  PointerMap index_;  // type -> its slot in facts_
  suite::growable<ChainFacts, XmlHeap> facts_;
};

// The facts of a type: remembered for the construction of a parser context, walked afresh elsewhere.
ChainFacts chainFacts(Reporter *r, xmlSchemaTypePtr type);
// The white-space rule of a type; unknown for unions.
xmlSchemaWhitespaceValueType spaceOf(const xmlSchemaType *type);
// The white-space rule facets compare under: the type's own when its primitive is string-like, collapse
// otherwise.
xmlSchemaWhitespaceValueType facetSpaceOf(const ChainFacts &facts, xmlSchemaTypePtr type);
// The member types of a union, from the nearest simple type of the base chain that lists them.
xmlSchemaTypeLinkPtr unionMembers(xmlSchemaTypePtr type);

// True when the type is xs:ID or derives from it.
bool derivesFromID(const xmlSchemaType *type);

}  // namespace quorle::schemas

#endif
