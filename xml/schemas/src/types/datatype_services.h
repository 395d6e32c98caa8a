// What RELAX NG's datatype library takes from the XML Schema datatypes, and all it may use of them:
// built-in types by name (xmlSchemaGetPredefinedType), lexical checks that compute values and
// register IDs (xmlSchemaValPredefTypeNode), comparison (xmlSchemaCompareValues), facets made by the
// caller (xmlSchemaNewFacet, kind and borrowed value text set), computed (xmlSchemaCheckFacet with
// no parser context) and checked (xmlSchemaValidateFacet), the releases (xmlSchemaFreeFacet,
// xmlSchemaFreeValue, xmlSchemaCleanupTypes), and comparison with a text whose value is its text.
#ifndef QUORLE_SCHEMAS_TYPES_DATATYPE_SERVICES_H
#define QUORLE_SCHEMAS_TYPES_DATATYPE_SERVICES_H

#include "quorle/schema_types.h"
#include "quorle/schemas.h"

namespace quorle::schemas {

// Whether a valid text of `kind` has its normalised text for value (the string and name kinds
// whose checks make a value): such a text compares without its value being made.
bool valueIsItsText(xmlSchemaValType kind);
// xmlSchemaCompareValues' answer for `x` and the value a valid text of `kind` would have.
int compareValueWithText(const xmlSchemaVal *x, xmlSchemaValType kind, const xmlChar *text);

}  // namespace quorle::schemas

#endif
