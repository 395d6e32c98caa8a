// The small pieces every schema element may hold: its id, the values of built-in types the schema
// language gives its attributes, annotations, and the namespace constraints of wildcards.
#ifndef QUORLE_SCHEMAS_PARSE_ANNOTATIONS_H
#define QUORLE_SCHEMAS_PARSE_ANNOTATIONS_H

#include <initializer_list>

#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace quorle::schemas {

// Attributes without namespace must be among the allowed ones (3035); those in the schema namespace
// never are.
void checkAttributes(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, std::initializer_list<const char *> allowed);

// True for an element of the schema namespace with that local name.
bool isSchemaElement(const xmlNode *node, const char *name);

// "The content is not valid. Expected is EXPECTED" on the child (or else the owner), code 3033.
void contentError(xmlSchemaParserCtxtPtr ctxt, int code, xmlNodePtr owner, xmlNodePtr child, const char *message,
                  const char *expected);

// "DESIGNATION: MESSAGE.\n", the designation made from the component (with ", attribute 'QNAME'" for
// an attribute node) or else from the node's element; raised on the node or else the component's.
void pCustomError(xmlSchemaParserCtxtPtr ctxt, int code, const void *item, xmlNodePtr node, const char *message,
                  const xmlChar *s1 = nullptr, const xmlChar *s2 = nullptr, const xmlChar *s3 = nullptr);
// "DESIGNATION: The attributes 'NAME1' and 'NAME2' are mutually exclusive.\n" on the attribute.
void mutualExclError(xmlSchemaParserCtxtPtr ctxt, int code, const void *item, xmlAttrPtr attr, const char *name1,
                     const char *name2);
// A warning: the node designation, then the message and ".\n".
void pWarning(xmlSchemaParserCtxtPtr ctxt, int code, xmlNodePtr node, const char *message, const xmlChar *s1 = nullptr);

// An id attribute: an NCName entered in the document's ID table. 0, 3037 after reporting, -1 when
// memory ran out. The named form gives 0 for an absent attribute.
int checkIdAttr(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr);
int checkId(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr element, const char *name);

// A value of token, language, QName, NCName or anyURI: 0, 1824 (1825 for a list type) after
// reporting, -1 on an internal failure (also for any other type).
int checkBuiltInValue(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr, const xmlChar *value, xmlSchemaTypePtr type);

// A namespace name (targetNamespace, an import's namespace): an anyURI that is not empty, as the
// empty string names no namespace. 0, the code after reporting, or -1 on an internal failure.
int checkNamespaceName(xmlSchemaParserCtxtPtr ctxt, xmlAttrPtr attr, const xmlChar *value);

// An annotation element: the record keeping it when needed, else none (the checks run either way).
xmlSchemaAnnotPtr parseAnnotation(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, bool needed);

// processContents and namespace of any or anyAttribute into the wildcard: 0, 3037, 1792 after
// reporting, -1 when memory ran out.
int parseWildcardNs(xmlSchemaParserCtxtPtr ctxt, xmlSchemaWildcardPtr wildcard, xmlNodePtr node);

// An anyAttribute element: the attribute wildcard, or none.
xmlSchemaWildcardPtr parseAnyAttribute(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);

// An any element of a model group: the particle whose term is the element wildcard, or none (also
// for minOccurs and maxOccurs both 0).
xmlSchemaParticlePtr parseAny(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);

// A top-level notation element: the declaration, or none when it has no name (1723).
xmlSchemaNotationPtr parseNotation(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);

}  // namespace quorle::schemas

#endif
