/* xmlDict: reference-counted pools of interned strings; equal texts give the same pointer. */
#ifndef QUORLE_DICT_H
#define QUORLE_DICT_H

#include "quorle/strings.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlDict xmlDict;
typedef xmlDict *xmlDictPtr;

QUORLE_EXPORT xmlDictPtr xmlDictCreate(void);
QUORLE_EXPORT xmlDictPtr xmlDictCreateSub(xmlDictPtr sub);
QUORLE_EXPORT int xmlDictReference(xmlDictPtr dict);
QUORLE_EXPORT void xmlDictFree(xmlDictPtr dict);
QUORLE_EXPORT const xmlChar *xmlDictLookup(xmlDictPtr dict, const xmlChar *name, int len);
QUORLE_EXPORT const xmlChar *xmlDictExists(xmlDictPtr dict, const xmlChar *name, int len);
QUORLE_EXPORT const xmlChar *xmlDictQLookup(xmlDictPtr dict, const xmlChar *prefix, const xmlChar *name);
QUORLE_EXPORT int xmlDictOwns(xmlDictPtr dict, const xmlChar *str);
QUORLE_EXPORT int xmlDictSize(xmlDictPtr dict);
QUORLE_EXPORT void xmlDictCleanup(void);

#ifdef __cplusplus
}
#endif

#endif
