// Completing type definitions once their references are resolved: attribute group expansion, the
// variety, facets and white space of simple types, and the content, attribute uses and wildcard of
// complex types, with the derivation constraints checked on the way.
#ifndef QUORLE_SCHEMAS_FIXUP_TYPE_FIXUP_H
#define QUORLE_SCHEMAS_FIXUP_TYPE_FIXUP_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// Each returns 0, the last error code after reported errors, or -1 on an internal failure. Bases
// and members are completed first, by walks with stacks of their own.
int expandAttributeGroup(xmlSchemaParserCtxtPtr ctxt, xmlSchemaAttributeGroupPtr group);
int fixupSimpleTypeStageOne(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);
int checkUnionCircular(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);
int fixupType(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type);
// True when the least number of elements the particle matches is 0 (also for no particle).
bool emptiable(const xmlSchemaParticle *start);
// No two uses of one attribute and at most one of an ID type (3087, reported on the owner); the
// offending uses are removed.
int checkAttributeUses(xmlSchemaParserCtxtPtr ctxt, void *owner, xmlSchemaItemList *uses);

}  // namespace quorle::schemas

#endif
