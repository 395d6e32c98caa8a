// Completing type definitions once their references are resolved: attribute group expansion, the
// variety, facets and white space of simple types, and the content, attribute uses and wildcard of
// complex types, with the derivation constraints checked on the way.
#ifndef QUORLE_SCHEMAS_FIXUP_TYPE_FIXUP_H
#define QUORLE_SCHEMAS_FIXUP_TYPE_FIXUP_H

#include "model/component_cycles.h"
#include "model/schema_internal.h"
#include "types/text_builder.h"

namespace quorle::schemas {

// Each returns 0, the last error code after reported errors, or -1 on an internal failure. Bases
// and members are completed first, by walks with stacks of their own.
int expandAttributeGroup(xmlSchemaParserCtxtPtr ctxt, xmlSchemaAttributeGroupPtr group);
int fixupSimpleTypeStageOne(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);
int fixupType(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);
// Circular unions (3003 on each union whose value space depends on itself through its members),
// found by one walk over the unions however many are checked.
class UnionCycles {
 public:
  int check(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);

 private:
  // A union's edges: its members that are unions; a restriction of a union (which has no members of
  // its own) depends on its base.
  struct Edges {
    struct Cursor {
      xmlSchemaTypeLinkPtr link;  // the next member to follow
      bool baseTaken;
    };
    static Cursor begin(xmlSchemaTypePtr u) { return {u->memberTypes, false}; }
    static xmlSchemaTypePtr next(xmlSchemaTypePtr u, Cursor &cursor);
  };
  ComponentCycles<xmlSchemaType, Edges> cycles_;
};
// One side of the attribute clauses of derivation-ok-restriction: a complex type, or an attribute
// group definition (redefinitions), with its uses and wildcard.
struct AttributeSide {
  const void *item;
  xmlNodePtr node;
  const xmlSchemaItemList *uses;
  const xmlSchemaWildcard *wildcard;
  Text qname;
  bool anyType;  // the base is anyType, which allows every attribute
};
int restrictionAttributes(xmlSchemaParserCtxtPtr ctxt, const AttributeSide &mine, const AttributeSide &base,
                          const char *word);
// True when the least number of elements the particle matches is 0 (also for no particle).
bool emptiable(const xmlSchemaParticle *start);
// No two uses of one attribute and at most one of an ID type (3087, reported on the owner); the
// offending uses are removed.
int checkAttributeUses(xmlSchemaParserCtxtPtr ctxt, void *owner, xmlSchemaItemList *uses);

}  // namespace quorle::schemas

#endif
