// Component bookkeeping shared by the schema code: the growable item list, the release of single
// records, and the kind texts that messages print.
#ifndef QUORLE_SCHEMAS_MODEL_INTERNAL_H
#define QUORLE_SCHEMAS_MODEL_INTERNAL_H

#include "quorle/schema_components.h"

// A list of pointers that owns its array, never its items.
struct xmlSchemaItemList {
  void **items;
  int nbItems;
  int sizeItems;
};

namespace quorle::schemas {

xmlSchemaItemList *itemListCreate();
int itemListAddSize(xmlSchemaItemList *list, int initialSize, void *item);
int itemListAdd(xmlSchemaItemList *list, void *item);
int itemListRemove(xmlSchemaItemList *list, int idx);
void itemListFree(xmlSchemaItemList *list);

void freeAnnot(xmlSchemaAnnotPtr annot);
void freeWildcardNsSet(xmlSchemaWildcardNsPtr set);
void freeWildcard(xmlSchemaWildcardPtr wildcard);
void freeType(xmlSchemaTypePtr type);

const char *itemTypeToStr(int kind);
const char *componentTypeStr(const void *component);
const char *facetTypeToString(int kind);
int isBlank(const xmlChar *text, int len);

}  // namespace quorle::schemas

#endif
