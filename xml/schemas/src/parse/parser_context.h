// The schema parser context: what the reporters keep, first, so that the context is its reporter.
#ifndef QUORLE_SCHEMAS_PARSE_PARSER_CONTEXT_H
#define QUORLE_SCHEMAS_PARSE_PARSER_CONTEXT_H

#include "model/reporting.h"
#include "quorle/schemas.h"

struct _xmlSchemaParserCtxt {
  quorle::schemas::Reporter reporter;
  xmlSchemaPtr schema;
};

#endif
