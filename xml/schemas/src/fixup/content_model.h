// Content models of complex types as automata of the core, and the substitution groups they need.
#ifndef QUORLE_SCHEMAS_FIXUP_CONTENT_MODEL_H
#define QUORLE_SCHEMAS_FIXUP_CONTENT_MODEL_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// One substitution group: its head and every declaration that may stand for it.
struct SubstGroup {
  xmlSchemaElementPtr head;
  xmlSchemaItemList *members;
};

// Enters a global element declaration into the groups of its heads, direct and indirect (the groups
// are made in con->substGroups); 0, the code after reporting a circular affiliation, or -1.
int addSubstGroupMember(xmlSchemaParserCtxtPtr ctxt, xmlSchemaElementPtr elem);
// Frees the groups table.
void freeSubstGroups(xmlSchemaConstructionCtxt *con);

// Compiles the type's content particle into type->contModel; a model that is not deterministic is
// reported (3070) and kept. 0, the code after reporting, or -1.
int buildContentModel(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);

}  // namespace quorle::schemas

#endif
