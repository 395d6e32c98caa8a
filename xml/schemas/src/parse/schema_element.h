// The attributes of a schema document's own schema element: its target namespace and the defaults
// of form, final and block that hold while that one document is parsed.
#ifndef QUORLE_SCHEMAS_PARSE_SCHEMA_ELEMENT_H
#define QUORLE_SCHEMAS_PARSE_SCHEMA_ELEMENT_H

#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace quorle::schemas {

// Reads the schema element's attributes into the schema's flags: 0 (errors are counted on the
// context; an invalid target namespace sets its stop code and leaves the defaults unread) or -1.
int parseSchemaElement(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlNodePtr root);

}  // namespace quorle::schemas

#endif
