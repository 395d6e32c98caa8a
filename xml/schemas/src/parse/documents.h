// Reading one schema document: resolving its location, loading it through the core's reader with
// the construction's dictionary, cleaning its tree and checking that it is a schema document.
#ifndef QUORLE_SCHEMAS_PARSE_DOCUMENTS_H
#define QUORLE_SCHEMAS_PARSE_DOCUMENTS_H

#include "quorle/dict.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace quorle::schemas {

// The location a memory schema reports, and that its document carries as URL.
inline const xmlChar *const kInMemoryBuffer = reinterpret_cast<const xmlChar *>("in_memory_buffer");

// The location resolved against the node's base (or else its document's URL) and interned; a null
// location or node gives the location unchanged, a failure to resolve null.
const xmlChar *buildAbsoluteURI(xmlDictPtr dict, const xmlChar *location, xmlNodePtr node);

// elementFormDefault and attributeFormDefault: "qualified" sets the flag, "unqualified" leaves the
// flags alone; both give 0, anything else 1.
int pValAttrFormDefault(const xmlChar *value, int *flags, int flag);

// Removes, below the root and in document order, blank text outside xml:space="preserve" and every
// node that is neither element, text nor CDATA. 0, or -1 when memory ran out (the tree is then
// cleaned in part).
int cleanupSchemaDocument(xmlNodePtr root);

struct SchemaDocument {
  xmlDocPtr doc;  // null when the resource was not found
  const xmlChar *location;  // interned
  const xmlChar *targetNamespace;  // interned, or null when the document declares none
};

// Reads a schema document: the caller's document when one is given (the caller keeps it), else the
// location or the buffer. 0 with the document (or with none when the resource could not be found:
// the caller decides what that means), -1 on an internal failure, or the last error code after a
// reported error; a document read here and refused is freed.
int readSchemaDocument(xmlSchemaParserCtxtPtr ctxt, const xmlChar *location, const char *buffer, int size,
                       xmlDocPtr callerDoc, xmlNodePtr invokingNode, SchemaDocument *out);

}  // namespace quorle::schemas

#endif
