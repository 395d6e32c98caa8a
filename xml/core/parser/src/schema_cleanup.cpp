// The RELAX NG clean-up call of the parser's clean-up. RELAX NG keeps no type tables of its own yet:
// its datatypes are the XML Schema built-ins, so it frees their registry.
#include "parser_internal.h"
#include "quorle/schema_types.h"

extern "C" {

void xmlRelaxNGCleanupTypes(void) { xmlSchemaCleanupTypes(); }

}  // extern "C"
