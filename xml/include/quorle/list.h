/* xmlList: a doubly linked list of data pointers, kept in comparator order by its sorted operations. */
#ifndef QUORLE_LIST_H
#define QUORLE_LIST_H

#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlLink xmlLink;
typedef xmlLink *xmlLinkPtr;
typedef struct _xmlList xmlList;
typedef xmlList *xmlListPtr;

typedef void (*xmlListDeallocator)(xmlLinkPtr lk);
typedef int (*xmlListDataCompare)(const void *data0, const void *data1);
typedef int (*xmlListWalker)(const void *data, const void *user);

QUORLE_EXPORT xmlListPtr xmlListCreate(xmlListDeallocator deallocator, xmlListDataCompare compare);
QUORLE_EXPORT void xmlListDelete(xmlListPtr l);
QUORLE_EXPORT void *xmlListSearch(xmlListPtr l, void *data);
QUORLE_EXPORT void *xmlListReverseSearch(xmlListPtr l, void *data);
QUORLE_EXPORT int xmlListInsert(xmlListPtr l, void *data);
QUORLE_EXPORT int xmlListAppend(xmlListPtr l, void *data);
QUORLE_EXPORT int xmlListRemoveFirst(xmlListPtr l, void *data);
QUORLE_EXPORT int xmlListRemoveLast(xmlListPtr l, void *data);
QUORLE_EXPORT int xmlListRemoveAll(xmlListPtr l, void *data);
QUORLE_EXPORT void xmlListClear(xmlListPtr l);
QUORLE_EXPORT int xmlListEmpty(xmlListPtr l);
QUORLE_EXPORT xmlLinkPtr xmlListFront(xmlListPtr l);
QUORLE_EXPORT xmlLinkPtr xmlListEnd(xmlListPtr l);
QUORLE_EXPORT int xmlListSize(xmlListPtr l);
QUORLE_EXPORT void xmlListPopFront(xmlListPtr l);
QUORLE_EXPORT void xmlListPopBack(xmlListPtr l);
QUORLE_EXPORT int xmlListPushFront(xmlListPtr l, void *data);
QUORLE_EXPORT int xmlListPushBack(xmlListPtr l, void *data);
QUORLE_EXPORT void xmlListReverse(xmlListPtr l);
QUORLE_EXPORT void xmlListSort(xmlListPtr l);
QUORLE_EXPORT void xmlListWalk(xmlListPtr l, xmlListWalker walker, const void *user);
QUORLE_EXPORT void xmlListReverseWalk(xmlListPtr l, xmlListWalker walker, const void *user);
QUORLE_EXPORT void xmlListMerge(xmlListPtr l1, xmlListPtr l2);
QUORLE_EXPORT xmlListPtr xmlListDup(const xmlListPtr old);
QUORLE_EXPORT int xmlListCopy(xmlListPtr cur, const xmlListPtr old);
QUORLE_EXPORT void *xmlLinkGetData(xmlLinkPtr lk);

#ifdef __cplusplus
}
#endif

#endif
