// What RELAX NG's datatype library takes from the XML Schema datatypes, and all it may use of them:
// built-in types by name (xmlSchemaGetPredefinedType), lexical checks that compute values and
// register IDs (xmlSchemaValPredefTypeNode), comparison (xmlSchemaCompareValues), facets made by the
// caller (xmlSchemaNewFacet, kind and borrowed value text set), computed (xmlSchemaCheckFacet with
// no parser context) and checked (xmlSchemaValidateFacet), and the releases (xmlSchemaFreeFacet,
// xmlSchemaFreeValue, xmlSchemaCleanupTypes).
#ifndef QUORLE_SCHEMAS_TYPES_DATATYPE_SERVICES_H
#define QUORLE_SCHEMAS_TYPES_DATATYPE_SERVICES_H

#include "quorle/schema_types.h"
#include "quorle/schemas.h"

#endif
