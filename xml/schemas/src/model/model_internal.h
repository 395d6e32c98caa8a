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

// The state bits fixup keeps in the components' flag words, beside those callers read.
constexpr int kTypeValueFacets = 1 << 4;  // its facet set holds one that is no pattern, enumeration or white space
constexpr int kTypeChainPatterns = 1 << 5;  // it or a type above it declares a pattern
constexpr int kTypeMarked = 1 << 16;  // on the path of a circularity walk
constexpr int kTypeModelDeferred = 1 << 17;  // content model left to its first use
constexpr int kTypeFacetsNeedValue = 1 << 21;
constexpr int kTypeResolved = 1 << 22;
constexpr int kTypeInvalid = 1 << 23;
constexpr int kTypeWhitespacePreserve = 1 << 24;
constexpr int kTypeWhitespaceReplace = 1 << 25;
constexpr int kTypeWhitespaceCollapse = 1 << 26;
constexpr int kTypeNormValueNeeded = 1 << 28;
constexpr int kTypeVarietyFixed = 1 << 29;
constexpr int kElemResolved = 1 << 8;
constexpr int kElemMarked = 1 << 9;
constexpr int kElemSubstGroupHead = 1 << 17;
constexpr int kElemChecked = 1 << 18;
constexpr int kElemAffiliationWalked = 1 << 19;  // no circular affiliation above it
constexpr int kAttrTypeResolved = 1 << 8;
constexpr int kAttrGroupExpanded = 1 << 0;
constexpr int kAttrGroupMarked = 1 << 2;
constexpr int kGroupDefMarked = 1 << 0;
constexpr int kBucketMarked = 1 << 0;

xmlSchemaItemList *itemListCreate();
int itemListAddSize(xmlSchemaItemList *list, int initialSize, void *item);
int itemListAdd(xmlSchemaItemList *list, void *item);
int itemListRemove(xmlSchemaItemList *list, int idx);
void itemListFree(xmlSchemaItemList *list);

void freeAnnot(xmlSchemaAnnotPtr annot);
void freeWildcardNsSet(xmlSchemaWildcardNsPtr set);

const char *itemTypeToStr(int kind);
const char *componentTypeStr(const void *component);
const char *facetTypeToString(int kind);
int isBlank(const xmlChar *text, int len);

}  // namespace quorle::schemas

#endif
