/* The catalog calls the parser and the external entity loader make. No catalogs are loaded yet: every
   resolution answers none and document catalogs are not recorded. */
#ifndef QUORLE_CATALOG_H
#define QUORLE_CATALOG_H

#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Which catalogs resolution may consult. */
typedef enum {
  XML_CATA_ALLOW_NONE = 0,
  XML_CATA_ALLOW_GLOBAL = 1,
  XML_CATA_ALLOW_DOCUMENT = 2,
  XML_CATA_ALLOW_ALL = 3
} xmlCatalogAllow;

/* An xmlCatalogAllow value. */
QUORLE_EXPORT int xmlCatalogGetDefaults(void);
QUORLE_EXPORT void xmlCatalogSetDefaults(xmlCatalogAllow allow);
QUORLE_EXPORT void *xmlCatalogAddLocal(void *catalogs, const xmlChar *URL);
QUORLE_EXPORT void xmlCatalogFreeLocal(void *catalogs);
QUORLE_EXPORT void xmlCatalogCleanup(void);
QUORLE_EXPORT xmlChar *xmlCatalogLocalResolve(void *catalogs, const xmlChar *pubID, const xmlChar *sysID);
QUORLE_EXPORT xmlChar *xmlCatalogResolve(const xmlChar *pubID, const xmlChar *sysID);
QUORLE_EXPORT xmlChar *xmlCatalogLocalResolveURI(void *catalogs, const xmlChar *URI);
QUORLE_EXPORT xmlChar *xmlCatalogResolveURI(const xmlChar *URI);

#ifdef __cplusplus
}
#endif

#endif
