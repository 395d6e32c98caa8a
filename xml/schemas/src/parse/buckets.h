// Deciding, for each schema document a construction reaches, whether it is read, reused, read again
// for another target namespace or refused, and keeping the bucket and relation of each.
#ifndef QUORLE_SCHEMAS_PARSE_BUCKETS_H
#define QUORLE_SCHEMAS_PARSE_BUCKETS_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// Adds the document a main schema, an import, an include or a redefine names: the caller's document,
// the location or the buffer. 0 with the bucket in *bucket (none when an import names no location or
// the resource was not found), -1 on an internal failure, or the last error code after a reported
// error (the bucket found by location is still given).
int addSchemaDoc(xmlSchemaParserCtxtPtr ctxt, BucketKind kind, const xmlChar *location, xmlDocPtr doc,
                 const char *buffer, int size, xmlNodePtr invokingNode, const xmlChar *sourceTargetNamespace,
                 const xmlChar *importNamespace, xmlSchemaBucket **bucket);

}  // namespace quorle::schemas

#endif
