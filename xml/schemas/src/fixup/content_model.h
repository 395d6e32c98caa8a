// Content models of complex types as automata of the core, and the substitution groups they need.
#ifndef QUORLE_SCHEMAS_FIXUP_CONTENT_MODEL_H
#define QUORLE_SCHEMAS_FIXUP_CONTENT_MODEL_H

#include "model/pointer_map.h"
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

// The content models of a fixup's complex types. An extension's model is its base's followed by its
// own particle, so whatever makes the base's model ambiguous or inconsistent makes the extension's
// so too: when the last model of a chain of extensions builds without fault, the models before it
// need no check, and are left to the first validation that needs them. A chain then costs in
// proportion to its length, not its square. Models with substitution groups, whose groups are gone
// by validation, and every model of a chain whose last model is faulty, are built here in their
// turn, so that each type's faults are reported as before.
class DeferredModels {
 public:
  // Notes the complex type when its particle begins with its base's.
  void note(xmlSchemaTypePtr type);
  // Compiles the type's content particle into type->contModel, unless it can be left to its first
  // use; a model that is not deterministic is reported (3070) and kept. 0, the code after
  // reporting, or -1.
  int build(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);
  // Whether a model was refused for a limit (reported with 3069, which ends the building of models
  // there): the schema is refused, but the library did not fail.
  bool limited() const { return limited_; }

 private:
  struct Noted {
    xmlSchemaTypePtr type;  // an extension beginning with its base's particle
    int last;  // the index of the last type of the chain from it, -1 while not known
    signed char verdict;  // its own model: 1 clean, 0 faulty, -1 not known
  };
  // The index of the last type of the chain of extensions after the type, or -1 when none is noted.
  int lastOf(const xmlSchemaType *type);
  // Whether that type's model has no fault, built quietly when not known yet.
  bool clean(xmlSchemaParserCtxtPtr ctxt, int last);

  suite::growable<Noted, XmlHeap> noted_;
  PointerMap index_;  // noted extension -> its index
  PointerMap extension_;  // base -> the index of the first extension noted to begin with its particle
  bool limited_ = false;
};

// The type's content model; one left to its first use is built now, once for every validation
// sharing the schema. Null when the type has none, or memory ran out building it.
xmlRegexpPtr contentModelOf(xmlSchemaTypePtr type);

}  // namespace quorle::schemas

#endif
