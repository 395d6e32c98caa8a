/* XML Schema validation: the compiled schema and the validation context that the drivers and the
   streaming reader take. */
#ifndef QUORLE_SCHEMAS_H
#define QUORLE_SCHEMAS_H

#include "quorle/schema_components.h"
#include "quorle/schema_types.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlSchemaValidCtxt xmlSchemaValidCtxt;
typedef xmlSchemaValidCtxt *xmlSchemaValidCtxtPtr;

#ifdef __cplusplus
}
#endif

#endif
