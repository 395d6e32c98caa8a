// Every document starts unqualified, with nothing final and nothing blocked; its schema element
// alone changes that, for its own declarations.
#include "parse/schema_element.h"

#include "model/parser_context.h"
#include "parse/annotations.h"
#include "parse/attributes.h"
#include "parse/documents.h"

namespace quorle::schemas {

namespace {

// Reads the attributes of a document's schema element into the flags of the schema being built.
// The target namespace is only checked here, and a bad one ends the work on the document. The four
// defaults are then gathered in a local copy of the flags, which is stored back once all have been
// read; a bad value is reported and the reading goes on. The caller must clear the previous
// document's default bits first, since an absent attribute changes nothing.
xmlNodePtr asNode(xmlAttrPtr attr) { return reinterpret_cast<xmlNodePtr>(attr); }

void readFormDefault(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr root, const char *name, int flag, int code, int *flags) {
  xmlAttrPtr attr = getPropNode(root, name);
  if (attr == nullptr) return;
  const xmlChar *value = getNodeContent(ctxt, asNode(attr));
  if (value != nullptr && pValAttrFormDefault(value, flags, flag) != 0)
    simpleTypeError(ctxt, code, asNode(attr), nullptr, "(qualified | unqualified)", value);
}

void readDerivationDefault(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr root, const char *name, int *flags, int extension,
                           int restriction, int substitution, int list, int unionBit, const char *expected) {
  xmlAttrPtr attr = getPropNode(root, name);
  if (attr == nullptr) return;
  const xmlChar *value = getNodeContent(ctxt, asNode(attr));
  if (value != nullptr && derivationSet(value, flags, extension, restriction, substitution, list, unionBit) != 0)
    simpleTypeError(ctxt, XML_SCHEMAP_S4S_ATTR_INVALID_VALUE, asNode(attr), nullptr, expected, value);
}

}  // namespace

int parseSchemaElement(xmlSchemaParserCtxtPtr ctxt, xmlSchemaPtr schema, xmlNodePtr root) {
  if (checkId(ctxt, root, "id") < 0) return -1;
  if (xmlAttrPtr tns = getPropNode(root, "targetNamespace")) {
    int ret = checkNamespaceName(ctxt, tns, getNodeContent(ctxt, asNode(tns)));
    if (ret < 0) return -1;
    if (ret != 0) {
      // The stop code, not the return value, tells parseNewDocWithContext to skip the document's
      // content; a negative return stays reserved for internal failures.
      ctxt->stop = XML_SCHEMAP_S4S_ATTR_INVALID_VALUE;
      return 0;
    }
  }
  int flags = schema->flags;
  readFormDefault(ctxt, root, "elementFormDefault", XML_SCHEMAS_QUALIF_ELEM, XML_SCHEMAP_ELEMFORMDEFAULT_VALUE, &flags);
  readFormDefault(ctxt, root, "attributeFormDefault", XML_SCHEMAS_QUALIF_ATTR, XML_SCHEMAP_ATTRFORMDEFAULT_VALUE,
                  &flags);
  // Minus one marks a keyword the attribute does not take: substitution here, list and union for
  // blockDefault below.
  readDerivationDefault(ctxt, root, "finalDefault", &flags, XML_SCHEMAS_FINAL_DEFAULT_EXTENSION,
                        XML_SCHEMAS_FINAL_DEFAULT_RESTRICTION, -1, XML_SCHEMAS_FINAL_DEFAULT_LIST,
                        XML_SCHEMAS_FINAL_DEFAULT_UNION, "(#all | List of (extension | restriction | list | union))");
  readDerivationDefault(ctxt, root, "blockDefault", &flags, XML_SCHEMAS_BLOCK_DEFAULT_EXTENSION,
                        XML_SCHEMAS_BLOCK_DEFAULT_RESTRICTION, XML_SCHEMAS_BLOCK_DEFAULT_SUBSTITUTION, -1, -1,
                        "(#all | List of (extension | restriction | substitution))");
  schema->flags = flags;
  return 0;
}

}  // namespace quorle::schemas
