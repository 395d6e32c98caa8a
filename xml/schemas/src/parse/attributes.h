// The attribute values of schema documents as every schema-element parser reads them: interned
// texts, occurrence bounds, booleans, derivation sets and QNames with the check that a referenced
// namespace was imported, and the reporters of attributes that are missing, foreign or not valid.
#ifndef QUORLE_SCHEMAS_PARSE_ATTRIBUTES_H
#define QUORLE_SCHEMAS_PARSE_ATTRIBUTES_H

#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace quorle::schemas {

// The maxOccurs a caller accepts when "unbounded" is allowed, and that value.
constexpr int kUnbounded = 1 << 30;

// The attribute without namespace of that local name, or none.
xmlAttrPtr getPropNode(xmlNodePtr element, const char *name);
// The node's text interned, the empty string when it has none; null only when memory ran out.
const xmlChar *getNodeContent(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);
// The named attribute's text interned, or none when the attribute is absent.
const xmlChar *getProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name);

// "The attribute 'NAME' is required but missing" on the owner element (3036).
void missingAttrError(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr owner, const char *name);
// "The attribute 'QNAME' is not allowed" on the attribute (3035).
void illegalAttrError(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr);
// A value that is not valid for a simple type, on the attribute or element; with a message (which may
// hold one %s for the value) that message is the text, else it is composed from the type.
void simpleTypeError(xmlSchemaParserCtxtPtr ctxt, int code, xmlNodePtr node, xmlSchemaTypePtr type,
                     const char *expected, const xmlChar *value, const char *message = nullptr);

// minOccurs and maxOccurs: 1 when absent or not valid (reported as 3037 with the expected text); a max
// of -1 sets no upper bound, a max of kUnbounded also allows "unbounded".
int getMinOccurs(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, int max, const char *expected);
int getMaxOccurs(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, int min, int max, const char *expected);
// The particle's bounds together: 0, 3043 (min above max) or 3044 (max below 1), reported on the
// attribute at fault.
int checkParticleBounds(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, int min, int max);

// A boolean attribute: 1 for "true" and "1", 0 for "false", "0", absence, and anything else (1714).
int getBooleanProp(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name);

// Sets the bits of a block or final value; a bit of -1 refuses its word. 0, 1 for a word not
// allowed, -1 for no value.
int derivationSet(const xmlChar *value, int *flags, int extension, int restriction, int substitution, int list,
                  int unionBit);

// The QName of an attribute: 0 with namespace and local name interned, the last error code after
// reporting a value that is not a QName or a prefix that is not declared, -1 when memory ran out.
int qnameValue(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr, const xmlChar **ns, const xmlChar **local);

// A referenced namespace must be the document's target namespace, the schema namespace or one the
// document imports: 0, or 3004 reported on the attribute (or else the owner).
int checkReference(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr owner, xmlAttrPtr attr, const xmlChar *ns);

}  // namespace quorle::schemas

#endif
