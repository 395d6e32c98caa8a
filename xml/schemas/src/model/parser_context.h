// The schema parser context: what the reporters keep, first, so that the context is its reporter, then
// the construction it takes part in.
#ifndef QUORLE_SCHEMAS_MODEL_PARSER_CONTEXT_H
#define QUORLE_SCHEMAS_MODEL_PARSER_CONTEXT_H

#include "model/reporting.h"
#include "model/schema_internal.h"
#include "quorle/schemas.h"

struct _xmlSchemaParserCtxt {
  quorle::schemas::Reporter reporter;
  const xmlChar *URL;  // interned in the dictionary
  xmlDocPtr doc;
  int preserve;  // the document is the caller's
  const char *buffer;
  int size;
  xmlDictPtr dict;
  quorle::schemas::xmlSchemaConstructionCtxt *constructor;
  int ownsConstructor;
  xmlSchemaPtr schema;
  const xmlChar *targetNamespace;  // of the document being parsed; a chameleon's is the includer's
  // The redefine being parsed: its bucket, its current redefinition and the references counted in it.
  int isRedefine;
  quorle::schemas::xmlSchemaBucket *redefined;
  quorle::schemas::xmlSchemaRedef *redef;
  int redefCounter;
  int stop;  // a code that ends the top level of the document being parsed
  int isS4S;  // the document being parsed declares the schema namespace as its own
  xmlSchemaTypePtr currentType;  // the type whose restriction, extension, list or union is read
  int depth;  // nesting of the definitions being parsed
  int readOptions;  // parser options added when reading documents (hints read without network)
  unsigned long nsSearchSteps;  // elements and declarations visited resolving QNames, for the scaling tests
};

#endif
