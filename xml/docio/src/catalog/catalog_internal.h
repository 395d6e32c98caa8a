// The catalog entry and object records and the operations the catalog files share.
#pragma once

#include <stdint.h>

#include "quorle/catalog.h"
#include "quorle/hash.h"
#include "quorle/threads.h"

namespace xcatalog {

enum EntryKind {
  XML_CATA_REMOVED = -1,
  XML_CATA_NONE = 0,
  XML_CATA_CATALOG = 1,
  XML_CATA_BROKEN_CATALOG = 2,
  XML_CATA_NEXT_CATALOG = 3,
  XML_CATA_GROUP = 4,
  XML_CATA_PUBLIC = 5,
  XML_CATA_SYSTEM = 6,
  XML_CATA_REWRITE_SYSTEM = 7,
  XML_CATA_DELEGATE_PUBLIC = 8,
  XML_CATA_DELEGATE_SYSTEM = 9,
  XML_CATA_URI = 10,
  XML_CATA_REWRITE_URI = 11,
  XML_CATA_DELEGATE_URI = 12,
  SGML_CATA_SYSTEM = 13,
  SGML_CATA_PUBLIC = 14,
  SGML_CATA_ENTITY = 15,
  SGML_CATA_PENTITY = 16,
  SGML_CATA_DOCTYPE = 17,
  SGML_CATA_LINKTYPE = 18,
  SGML_CATA_NOTATION = 19,
  SGML_CATA_DELEGATE = 20,
  SGML_CATA_BASE = 21,
  SGML_CATA_CATALOG = 22,
  SGML_CATA_DOCUMENT = 23,
  SGML_CATA_SGMLDECL = 24,
};

enum CatalogType { XML_XML_CATALOG_TYPE = 1, XML_SGML_CATALOG_TYPE = 2 };

enum ErrorCode {
  XML_CATALOG_MISSING_ATTR = 1650,
  XML_CATALOG_ENTRY_BROKEN = 1651,
  XML_CATALOG_PREFER_VALUE = 1652,
  XML_CATALOG_NOT_CATALOG = 1653,
  XML_CATALOG_RECURSION = 1654,
};

constexpr int kMaxDepth = 50;
constexpr int kMaxDelegate = 50;
constexpr int kMaxCatalogDepth = 10;

}  // namespace xcatalog

struct xmlCatalogEntry {
  xmlCatalogEntry *next;
  xmlCatalogEntry *parent;
  // Filled once by the loader under the catalog mutex and read by lookups without it: see children_of.
  xmlCatalogEntry *children;
  int type;
  xmlChar *name;
  xmlChar *value;
  xmlChar *URL;
  xmlCatalogPrefer prefer;
  int dealloc;
  xmlCatalogEntry *group;
  // The name's length and hash, so that lookups over long lists compare few strings.
  size_t nameLen;
  uint32_t nameHash;
};

struct _xmlCatalog {
  int type;
  char *catalTab[xcatalog::kMaxCatalogDepth];
  int catalNr;
  int catalMax;
  xmlHashTablePtr sgml;
  xmlCatalogPrefer prefer;
  xmlCatalogEntry *xml;
};

namespace xcatalog {

// Every reference to the same file shares one loaded list, published to unlocked lookups with release
// and acquire order.
inline xmlCatalogEntry *children_of(const xmlCatalogEntry *e) {
  return __atomic_load_n(&e->children, __ATOMIC_ACQUIRE);
}
inline void set_children(xmlCatalogEntry *e, xmlCatalogEntry *c) {
  __atomic_store_n(&e->children, c, __ATOMIC_RELEASE);
}
inline int kind_of(const xmlCatalogEntry *e) { return __atomic_load_n(&e->type, __ATOMIC_ACQUIRE); }
inline void set_kind(xmlCatalogEntry *e, int kind) { __atomic_store_n(&e->type, kind, __ATOMIC_RELEASE); }

inline uint32_t name_hash(const xmlChar *s, size_t len) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < len; i++) h = (h ^ s[i]) * 16777619u;
  return h;
}

inline bool is_blank(xmlChar c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
inline const char *str(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

// What a delegation that found nothing answers: the whole lookup stops. Never leaves the module.
inline xmlChar *stop_marker() { return reinterpret_cast<xmlChar *>(~static_cast<uintptr_t>(0)); }
inline bool is_stop(const xmlChar *s) { return s == stop_marker(); }
// A result with the stop marker turned into nothing.
inline xmlChar *answer(xmlChar *s) { return is_stop(s) ? nullptr : s; }

// Process-wide state.
extern int xmlDebugCatalogs;
extern xmlRMutexPtr xmlCatalogMutex;
extern xmlHashTablePtr xmlCatalogXMLFiles;
extern xmlCatalogPrefer xmlCatalogDefaultPrefer;

void trace(const char *fmt, ...);
void catalog_error(xmlCatalogEntry *catal, xmlNodePtr node, int code, const char *msg, const xmlChar *str1,
                   const xmlChar *str2 = nullptr, const xmlChar *str3 = nullptr);
void catalog_memory_error(const char *extra);
// A catalog file that exists but is not a regular one (a pipe, a device) could block its reading for ever
// or never end: it is refused with the external entity loader's warning, and the entry naming it skipped.
bool refuses_special_file(const char *filename);

xmlCatalogEntry *xmlNewCatalogEntry(int type, const xmlChar *name, const xmlChar *value, const xmlChar *URL,
                                    xmlCatalogPrefer prefer, xmlCatalogEntry *group);
void xmlFreeCatalogEntry(void *payload, xmlChar *name);
void xmlFreeCatalogEntryList(xmlCatalogEntry *entry);
void xmlFreeCatalogHashEntryList(void *payload, xmlChar *name);
xmlChar *xmlCatalogNormalizePublic(const xmlChar *pubID);
xmlChar *xmlCatalogUnWrapURN(const xmlChar *urn);
int xmlFetchXMLCatalogFile(xmlCatalogEntry *catal);
xmlChar *xmlCatalogListXMLResolve(xmlCatalogEntry *catal, const xmlChar *pubID, const xmlChar *sysID);
xmlChar *xmlCatalogListXMLResolveURI(xmlCatalogEntry *catal, const xmlChar *URI);

xmlCatalogPtr xmlCreateNewCatalog(int type, xmlCatalogPrefer prefer);
int xmlParseSGMLCatalog(xmlCatalogPtr catal, const xmlChar *value, const char *file, bool super);
xmlChar *xmlLoadFileContent(const char *filename);
const xmlChar *xmlCatalogGetSGMLPublic(xmlHashTablePtr catal, const xmlChar *pubID);
const xmlChar *xmlCatalogGetSGMLSystem(xmlHashTablePtr catal, const xmlChar *sysID);
int xmlExpandCatalog(xmlCatalogPtr catal, const char *filename);
void xmlDumpCatalog(xmlCatalogPtr catal, FILE *out);

}  // namespace xcatalog
