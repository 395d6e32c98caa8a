// Content models of complex types as automata of the core, and the substitution groups they need.
#ifndef QUORLE_SCHEMAS_FIXUP_CONTENT_MODEL_H
#define QUORLE_SCHEMAS_FIXUP_CONTENT_MODEL_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// The affiliation record of a global element declaration: the declarations that name it as their
// head, and once a content model needs it, its substitution group, every declaration that may stand
// for it directly or through others, in the order their affiliations were entered. Groups are made
// from the direct members when first needed, so a chain of heads costs in proportion to its length.
struct SubstGroup {
  xmlSchemaElementPtr head;
  xmlSchemaItemList *direct;
  xmlSchemaItemList *members;  // made by the first content model that needs it
  int entered;  // when the declaration's own affiliation was entered, -1 when it has none
  bool expanded;
};

// Enters a global element declaration as a member of its head's group, after checking that its
// affiliation is not circular and that its type may stand for the head's; 0, the code after
// reporting, or -1.
int addSubstGroupMember(xmlSchemaParserCtxtPtr ctxt, xmlSchemaElementPtr elem);
// Frees the groups table.
void freeSubstGroups(xmlSchemaConstructionCtxt *con);

// Compiles the type's content particle into type->contModel; a model that is not deterministic is
// reported (3070) and kept. 0, the code after reporting, or -1.
int buildContentModel(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);

}  // namespace quorle::schemas

#endif
