// Finding a schema's global components by name and namespace: in its own tables when the namespace is
// its own, else in those of the import of the namespace; the built-in types by the schema namespace.
#include "model/schema_internal.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

const xmlChar *const kNoNamespaceKey = reinterpret_cast<const xmlChar *>("##");

}  // namespace

xmlHashTablePtr *tableOf(xmlSchemaPtr schema, Table t) {
  switch (t) {
    case Table::Types: return &schema->typeDecl;
    case Table::Elements: return &schema->elemDecl;
    case Table::Attributes: return &schema->attrDecl;
    case Table::AttributeGroups: return &schema->attrgrpDecl;
    case Table::Groups: return &schema->groupDecl;
    case Table::Notations: return &schema->notaDecl;
    case Table::IDCs: return &schema->idcDef;
  }
  return nullptr;
}

// The schema's own table when the namespace is its own, else that of the import of the namespace.
void *lookup(xmlSchemaPtr schema, Table t, const xmlChar *name, const xmlChar *ns) {
  if (schema == nullptr || name == nullptr) return nullptr;
  if (xmlStrEqual(ns, schema->targetNamespace)) {
    if (void *found = xmlHashLookup(*tableOf(schema, t), name)) return found;
  }
  if (xmlHashSize(schema->schemasImports) > 1) {
    auto *bucket = static_cast<xmlSchemaBucket *>(
        xmlHashLookup(schema->schemasImports, ns != nullptr ? ns : kNoNamespaceKey));
    if (bucket != nullptr && bucket->schema != nullptr) return xmlHashLookup(*tableOf(bucket->schema, t), name);
  }
  return nullptr;
}

xmlSchemaTypePtr getType(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns) {
  if (name == nullptr) return nullptr;
  if (xmlStrEqual(ns, kXsdNamespace)) {
    if (xmlSchemaTypePtr builtIn = xmlSchemaGetPredefinedType(name, ns)) return builtIn;
  }
  return static_cast<xmlSchemaTypePtr>(lookup(schema, Table::Types, name, ns));
}

xmlSchemaElementPtr getElem(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns) {
  return static_cast<xmlSchemaElementPtr>(lookup(schema, Table::Elements, name, ns));
}

xmlSchemaAttributePtr getAttributeDecl(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns) {
  return static_cast<xmlSchemaAttributePtr>(lookup(schema, Table::Attributes, name, ns));
}

xmlSchemaNotationPtr getNotation(xmlSchemaPtr schema, const xmlChar *name, const xmlChar *ns) {
  return static_cast<xmlSchemaNotationPtr>(lookup(schema, Table::Notations, name, ns));
}

}  // namespace quorle::schemas
