/* XML Catalogs and SGML catalogs: catalog objects, the process-wide default catalog built from
   XML_CATALOG_FILES, per-document catalogs, resolution of public and system identifiers and URIs, editing
   and dumps. */
#ifndef QUORLE_CATALOG_H
#define QUORLE_CATALOG_H

#include <stdio.h>

#include "quorle/strings.h"
#include "quorle/tree.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The namespace of OASIS XML Catalogs 1.0 files, and the processing instruction a document names its own
   catalogs with. */
#define XML_CATALOGS_NAMESPACE (const xmlChar *)"urn:oasis:names:tc:entity:xmlns:xml:catalog"
#define XML_CATALOG_PI (const xmlChar *)"oasis-xml-catalog"

typedef enum { XML_CATA_PREFER_NONE = 0, XML_CATA_PREFER_PUBLIC = 1, XML_CATA_PREFER_SYSTEM = 2 } xmlCatalogPrefer;

/* Which catalogs resolution may consult. */
typedef enum {
  XML_CATA_ALLOW_NONE = 0,
  XML_CATA_ALLOW_GLOBAL = 1,
  XML_CATA_ALLOW_DOCUMENT = 2,
  XML_CATA_ALLOW_ALL = 3
} xmlCatalogAllow;

typedef struct _xmlCatalog xmlCatalog;
typedef xmlCatalog *xmlCatalogPtr;

/* Catalog objects. */
QUORLE_EXPORT xmlCatalogPtr xmlNewCatalog(int sgml);
QUORLE_EXPORT xmlCatalogPtr xmlLoadACatalog(const char *filename);
QUORLE_EXPORT xmlCatalogPtr xmlLoadSGMLSuperCatalog(const char *filename);
QUORLE_EXPORT int xmlConvertSGMLCatalog(xmlCatalogPtr catal);
QUORLE_EXPORT int xmlACatalogAdd(xmlCatalogPtr catal, const xmlChar *type, const xmlChar *orig, const xmlChar *replace);
QUORLE_EXPORT int xmlACatalogRemove(xmlCatalogPtr catal, const xmlChar *value);
QUORLE_EXPORT xmlChar *xmlACatalogResolve(xmlCatalogPtr catal, const xmlChar *pubID, const xmlChar *sysID);
QUORLE_EXPORT xmlChar *xmlACatalogResolveSystem(xmlCatalogPtr catal, const xmlChar *sysID);
QUORLE_EXPORT xmlChar *xmlACatalogResolvePublic(xmlCatalogPtr catal, const xmlChar *pubID);
QUORLE_EXPORT xmlChar *xmlACatalogResolveURI(xmlCatalogPtr catal, const xmlChar *URI);
QUORLE_EXPORT void xmlACatalogDump(xmlCatalogPtr catal, FILE *out);
QUORLE_EXPORT void xmlFreeCatalog(xmlCatalogPtr catal);
QUORLE_EXPORT int xmlCatalogIsEmpty(xmlCatalogPtr catal);

/* The default catalog. */
QUORLE_EXPORT void xmlInitializeCatalog(void);
QUORLE_EXPORT int xmlLoadCatalog(const char *filename);
QUORLE_EXPORT void xmlLoadCatalogs(const char *paths);
QUORLE_EXPORT void xmlCatalogCleanup(void);
QUORLE_EXPORT void xmlCatalogDump(FILE *out);
QUORLE_EXPORT xmlChar *xmlCatalogResolve(const xmlChar *pubID, const xmlChar *sysID);
QUORLE_EXPORT xmlChar *xmlCatalogResolveSystem(const xmlChar *sysID);
QUORLE_EXPORT xmlChar *xmlCatalogResolvePublic(const xmlChar *pubID);
QUORLE_EXPORT xmlChar *xmlCatalogResolveURI(const xmlChar *URI);
QUORLE_EXPORT int xmlCatalogAdd(const xmlChar *type, const xmlChar *orig, const xmlChar *replace);
QUORLE_EXPORT int xmlCatalogRemove(const xmlChar *value);
QUORLE_EXPORT xmlDocPtr xmlParseCatalogFile(const char *filename);
QUORLE_EXPORT int xmlCatalogConvert(void);

/* A document's own catalogs, kept by its parser context. */
QUORLE_EXPORT void xmlCatalogFreeLocal(void *catalogs);
QUORLE_EXPORT void *xmlCatalogAddLocal(void *catalogs, const xmlChar *URL);
QUORLE_EXPORT xmlChar *xmlCatalogLocalResolve(void *catalogs, const xmlChar *pubID, const xmlChar *sysID);
QUORLE_EXPORT xmlChar *xmlCatalogLocalResolveURI(void *catalogs, const xmlChar *URI);

/* Settings. The allow setting starts at XML_CATA_ALLOW_GLOBAL: a document's own catalogs are used only
   after xmlCatalogSetDefaults(XML_CATA_ALLOW_ALL) or XML_CATA_ALLOW_DOCUMENT. */
QUORLE_EXPORT int xmlCatalogSetDebug(int level);
QUORLE_EXPORT xmlCatalogPrefer xmlCatalogSetDefaultPrefer(xmlCatalogPrefer prefer);
QUORLE_EXPORT void xmlCatalogSetDefaults(xmlCatalogAllow allow);
QUORLE_EXPORT xmlCatalogAllow xmlCatalogGetDefaults(void);

/* Deprecated: results live in a static buffer until the next call. */
QUORLE_EXPORT const xmlChar *xmlCatalogGetSystem(const xmlChar *sysID);
QUORLE_EXPORT const xmlChar *xmlCatalogGetPublic(const xmlChar *pubID);

#ifdef __cplusplus
}
#endif

#endif
