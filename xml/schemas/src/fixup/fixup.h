// Turning the parsed components of a construction into one graph: redefinitions applied, globals
// entered into the schemas' tables, QName references resolved and circular definitions refused.
#ifndef QUORLE_SCHEMAS_FIXUP_FIXUP_H
#define QUORLE_SCHEMAS_FIXUP_FIXUP_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// 0, the last error code after reported errors, or -1 on an internal failure.
int fixupComponents(xmlSchemaParserCtxtPtr ctxt, xmlSchemaBucket *mainBucket);

}  // namespace quorle::schemas

#endif
