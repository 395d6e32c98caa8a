// Parsing the schema documents of one construction: a bucket's document in a sub-context sharing
// the construction, or in the given context.
#ifndef QUORLE_SCHEMAS_PARSE_SCHEMA_PARSE_H
#define QUORLE_SCHEMAS_PARSE_SCHEMA_PARSE_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// 0, the last error code after reported errors, or -1 on an internal failure.
int parseNewDoc(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlSchemaBucket *bucket);
int parseNewDocWithContext(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlSchemaBucket *bucket);

// A parser context sharing the dictionary (one more reference), for a location or none.
xmlSchemaParserCtxtPtr newParserCtxtUseDict(const char *URL, xmlDictPtr dict);

}  // namespace quorle::schemas

#endif
