// The parsers of the declaration, type and model-group elements of a schema document. Each checks the
// element's attributes and children as the schema language's own grammar has them and registers what
// it makes with the document's bucket; references stay QNames until fixup. Each returns none when a
// required part is missing or invalid, or memory ran out; other errors are counted on the context.
#ifndef QUORLE_SCHEMAS_PARSE_DECLARATIONS_H
#define QUORLE_SCHEMAS_PARSE_DECLARATIONS_H

#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace quorle::schemas {

// The parsers follow the document's nesting; past this many nested definitions a definition is
// refused (3033) instead of parsed, so no document exhausts the machine's stack.
constexpr int kMaxNesting = 1000;

// Counts one level of nesting for as long as it lives; entered() is false past the limit, after
// reporting on the node.
class NestingGuard {
 public:
  NestingGuard(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);
  ~NestingGuard();
  NestingGuard(const NestingGuard &) = delete;
  NestingGuard &operator=(const NestingGuard &) = delete;
  bool entered() const { return entered_; }

 private:
  xmlSchemaParserCtxtPtr ctxt_;
  bool entered_;
};

// The owners of a list of attribute uses, which decide what a prohibition means.
enum class AttrOwner { ComplexType = 12, Extension = 13, AttributeGroup = 16 };

// A top-level element declaration.
xmlSchemaElementPtr parseGlobalElement(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);
// A local element (declaration or reference) as the particle holding it; none also when minOccurs
// and maxOccurs are both 0.
xmlSchemaParticlePtr parseLocalElement(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);

// The attribute and attributeGroup children from *child on, appended to *uses (made when missing);
// *child is left at the first other child. 0, or -1 when memory ran out.
int parseLocalAttributes(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr *child, void **uses, AttrOwner owner, bool *hasRefs);
xmlSchemaAttributePtr parseGlobalAttribute(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);
xmlSchemaAttributeGroupPtr parseAttributeGroupDefinition(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);

// unique, key or keyref inside an element declared in that target namespace.
xmlSchemaIDCPtr parseIDC(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, xmlSchemaTypeType kind,
                         const xmlChar *targetNamespace);

xmlSchemaTypePtr parseSimpleType(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, bool topLevel);
xmlSchemaTypePtr parseComplexType(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, bool topLevel);
// sequence, choice or all inside a type or group: the particle holding the group.
xmlSchemaParticlePtr parseModelGroupParticle(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node, xmlSchemaTypeType kind);
xmlSchemaModelGroupDefPtr parseModelGroupDefinition(xmlSchemaParserCtxtPtr ctxt, xmlNodePtr node);

}  // namespace quorle::schemas

#endif
