// Completing type definitions once their references are resolved: attribute group expansion, the
// variety, facets and white space of simple types, and the content, attribute uses and wildcard of
// complex types, with the derivation constraints checked on the way.
#ifndef QUORLE_SCHEMAS_FIXUP_TYPE_FIXUP_H
#define QUORLE_SCHEMAS_FIXUP_TYPE_FIXUP_H

#include "model/pointer_map.h"
#include "model/schema_internal.h"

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
  struct Node {
    xmlSchemaTypePtr type;
    xmlSchemaTypeLinkPtr link;  // the next member to follow
    int low;  // the least number reachable while the component is open
    bool baseTaken;  // a restriction's one step to its base
    bool open;
    bool circular;
  };
  static xmlSchemaTypePtr nextUnion(Node &node);
  int visit(xmlSchemaTypePtr start);

  PointerMap index_;
  suite::growable<Node, XmlHeap> nodes_;
  suite::growable<int, XmlHeap> open_, path_;
};
// True when the least number of elements the particle matches is 0 (also for no particle).
bool emptiable(const xmlSchemaParticle *start);
// No two uses of one attribute and at most one of an ID type (3087, reported on the owner); the
// offending uses are removed.
int checkAttributeUses(xmlSchemaParserCtxtPtr ctxt, void *owner, xmlSchemaItemList *uses);

}  // namespace quorle::schemas

#endif
