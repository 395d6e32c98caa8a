// Particle Valid (Restriction) of XML Schema 1.0 Structures 3.9.6: whether the content particle of a
// complex type derived by restriction restricts its base's.
#ifndef QUORLE_SCHEMAS_FIXUP_PARTICLE_RESTRICTION_H
#define QUORLE_SCHEMAS_FIXUP_PARTICLE_RESTRICTION_H

#include "model/schema_internal.h"

namespace quorle::schemas {

// 0 when the type's particle validly restricts the base's; else 1787 after reporting on the type,
// the failing case named in the message; -1 when memory ran out.
int checkParticleRestriction(xmlSchemaParserCtxtPtr ctxt, xmlSchemaTypePtr type, xmlSchemaTypePtr base);

}  // namespace quorle::schemas

#endif
