// The schema clean-up calls of the parser's clean-up. No schema type tables exist yet, so there is
// nothing to free; the definitions are weak so that the schema code's own replace them.
#include "parser/parser_internal.h"

extern "C" {

[[gnu::weak]] void xmlSchemaCleanupTypes(void) {}

[[gnu::weak]] void xmlRelaxNGCleanupTypes(void) { xmlSchemaCleanupTypes(); }

}  // extern "C"
