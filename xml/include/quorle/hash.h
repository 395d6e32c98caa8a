/* xmlHashTable: payload pointers keyed by one to three strings, optionally interned in a dictionary. */
#ifndef QUORLE_HASH_H
#define QUORLE_HASH_H

#include "quorle/dict.h"
#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlHashTable xmlHashTable;
typedef xmlHashTable *xmlHashTablePtr;

typedef void (*xmlHashDeallocator)(void *payload, xmlChar *name);
typedef void *(*xmlHashCopier)(void *payload, xmlChar *name);
typedef void (*xmlHashScanner)(void *payload, void *data, xmlChar *name);
typedef void (*xmlHashScannerFull)(void *payload, void *data, const xmlChar *name, const xmlChar *name2,
                                   const xmlChar *name3);

QUORLE_EXPORT xmlHashTablePtr xmlHashCreate(int size);
QUORLE_EXPORT xmlHashTablePtr xmlHashCreateDict(int size, xmlDictPtr dict);
QUORLE_EXPORT void xmlHashFree(xmlHashTablePtr table, xmlHashDeallocator f);

QUORLE_EXPORT int xmlHashAddEntry(xmlHashTablePtr table, const xmlChar *name, void *userdata);
QUORLE_EXPORT int xmlHashAddEntry2(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, void *userdata);
QUORLE_EXPORT int xmlHashAddEntry3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2,
                                   const xmlChar *name3, void *userdata);
QUORLE_EXPORT int xmlHashUpdateEntry(xmlHashTablePtr table, const xmlChar *name, void *userdata, xmlHashDeallocator f);
QUORLE_EXPORT int xmlHashUpdateEntry2(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, void *userdata,
                                      xmlHashDeallocator f);
QUORLE_EXPORT int xmlHashUpdateEntry3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2,
                                      const xmlChar *name3, void *userdata, xmlHashDeallocator f);
QUORLE_EXPORT int xmlHashRemoveEntry(xmlHashTablePtr table, const xmlChar *name, xmlHashDeallocator f);
QUORLE_EXPORT int xmlHashRemoveEntry2(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2,
                                      xmlHashDeallocator f);
QUORLE_EXPORT int xmlHashRemoveEntry3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2,
                                      const xmlChar *name3, xmlHashDeallocator f);

QUORLE_EXPORT void *xmlHashLookup(xmlHashTablePtr table, const xmlChar *name);
QUORLE_EXPORT void *xmlHashLookup2(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2);
QUORLE_EXPORT void *xmlHashLookup3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2,
                                   const xmlChar *name3);
QUORLE_EXPORT void *xmlHashQLookup(xmlHashTablePtr table, const xmlChar *prefix, const xmlChar *name);
QUORLE_EXPORT void *xmlHashQLookup2(xmlHashTablePtr table, const xmlChar *prefix, const xmlChar *name,
                                    const xmlChar *prefix2, const xmlChar *name2);
QUORLE_EXPORT void *xmlHashQLookup3(xmlHashTablePtr table, const xmlChar *prefix, const xmlChar *name,
                                    const xmlChar *prefix2, const xmlChar *name2, const xmlChar *prefix3,
                                    const xmlChar *name3);

QUORLE_EXPORT xmlHashTablePtr xmlHashCopy(xmlHashTablePtr table, xmlHashCopier f);
QUORLE_EXPORT int xmlHashSize(xmlHashTablePtr table);
QUORLE_EXPORT void xmlHashScan(xmlHashTablePtr table, xmlHashScanner f, void *data);
QUORLE_EXPORT void xmlHashScan3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2, const xmlChar *name3,
                                xmlHashScanner f, void *data);
QUORLE_EXPORT void xmlHashScanFull(xmlHashTablePtr table, xmlHashScannerFull f, void *data);
QUORLE_EXPORT void xmlHashScanFull3(xmlHashTablePtr table, const xmlChar *name, const xmlChar *name2,
                                    const xmlChar *name3, xmlHashScannerFull f, void *data);

#ifdef __cplusplus
}
#endif

#endif
