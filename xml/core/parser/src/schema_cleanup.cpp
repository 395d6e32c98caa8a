// The schema clean-up calls of the parser's clean-up. No schema type tables exist yet, so there is
// nothing to free; the schema code takes these over when it is written.
#include "parser_internal.h"

extern "C" {

void xmlSchemaCleanupTypes(void) {}

void xmlRelaxNGCleanupTypes(void) { xmlSchemaCleanupTypes(); }

}  // extern "C"
