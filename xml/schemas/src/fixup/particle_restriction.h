// Particle Valid (Restriction) of XML Schema 1.0 Structures 3.9.6: whether the content particle of a
// complex type derived by restriction restricts its base's, and a redefined model group the original.
#ifndef QUORLE_SCHEMAS_FIXUP_PARTICLE_RESTRICTION_H
#define QUORLE_SCHEMAS_FIXUP_PARTICLE_RESTRICTION_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// 0 when the type's particle validly restricts the base's; else 1787 after reporting on the type,
// the failing case named in the message; -1 when memory ran out.
int checkParticleRestriction(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, xmlSchemaTypePtr base);
// 1 when the particle matches only the empty sequence: it may not occur, or it is a group left empty
// once the particles that may not occur are dropped; 0 when not; -1 when memory ran out.
int matchesOnlyEmpty(const xmlSchemaParticle *particle);
// The same for a redefining model group definition that does not refer to the one it redefines:
// 0, or 3081 after reporting on the group; -1 when memory ran out.
int checkGroupRedefinition(xmlSchemaParserCtxtPtr ctxt, xmlSchemaModelGroupDefPtr group,
                           xmlSchemaModelGroupDefPtr redefined);

}  // namespace quorle::schemas

#endif
