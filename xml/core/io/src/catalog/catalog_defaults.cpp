// The catalog calls of the parser and the external entity loader while no catalog support is built:
// the use setting is kept, nothing is loaded, document catalogs are not recorded and every resolution
// answers none.
#include "quorle/catalog.h"

namespace {
xmlCatalogAllow xmlCatalogDefaultAllow = XML_CATA_ALLOW_ALL;
}

extern "C" {

QUORLE_EXPORT int xmlCatalogGetDefaults(void) { return xmlCatalogDefaultAllow; }

QUORLE_EXPORT void xmlCatalogSetDefaults(xmlCatalogAllow allow) { xmlCatalogDefaultAllow = allow; }

QUORLE_EXPORT void *xmlCatalogAddLocal(void *catalogs, const xmlChar *) { return catalogs; }

QUORLE_EXPORT void xmlCatalogFreeLocal(void *) {}

QUORLE_EXPORT void xmlCatalogCleanup(void) {}

QUORLE_EXPORT xmlChar *xmlCatalogLocalResolve(void *, const xmlChar *, const xmlChar *) { return nullptr; }

QUORLE_EXPORT xmlChar *xmlCatalogResolve(const xmlChar *, const xmlChar *) { return nullptr; }

QUORLE_EXPORT xmlChar *xmlCatalogLocalResolveURI(void *, const xmlChar *) { return nullptr; }

QUORLE_EXPORT xmlChar *xmlCatalogResolveURI(const xmlChar *) { return nullptr; }

}  // extern "C"
