// Turning the parsed components of a construction into one graph: redefinitions applied, globals
// entered into the schemas' tables, QName references resolved and circular definitions refused.
#ifndef QUORLE_SCHEMAS_FIXUP_FIXUP_H
#define QUORLE_SCHEMAS_FIXUP_FIXUP_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// 0, the last error code after reported errors, or -1 on an internal failure.
int fixupComponents(xmlSchemaParserCtxtPtr ctxt, xmlSchemaBucket *mainBucket);

// Lookups by name and namespace (null for none) in the schema, the built-in types and its imports.
xmlSchemaTypePtr getType(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns);
xmlSchemaElementPtr getElem(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns);
xmlSchemaAttributePtr getAttributeDecl(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns);
xmlSchemaNotationPtr getNotation(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns);

}  // namespace quorle::schemas

#endif
