/* XPointer: points, ranges and location sets as XPath values, their constructors and set operations,
   and the evaluation of XPointer fragment identifiers. */
#ifndef QUORLE_XPOINTER_H
#define QUORLE_XPOINTER_H

#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _xmlLocationSet xmlLocationSet;
typedef xmlLocationSet *xmlLocationSetPtr;
/* Locations (points and ranges) owned by the set. */
struct _xmlLocationSet {
  int locationCount;
  int locationCapacity;
  xmlXPathObjectPtr *locations;
};

/* Ranges: start (user, index) to end (user2, index2), kept in document order. An offset of -1 stands
   for the node as a whole; a range without end node is collapsed onto its start node. */
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRange(xmlNodePtr start, int startindex, xmlNodePtr end, int endindex);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangePoints(xmlXPathObjectPtr start, xmlXPathObjectPtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangePointNode(xmlXPathObjectPtr start, xmlNodePtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangeNodePoint(xmlNodePtr start, xmlXPathObjectPtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangeNodes(xmlNodePtr start, xmlNodePtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewCollapsedRange(xmlNodePtr start);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewRangeNodeObject(xmlNodePtr start, xmlXPathObjectPtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewLocationSetNodes(xmlNodePtr start, xmlNodePtr end);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrNewLocationSetNodeSet(xmlNodeSetPtr set);

/* Location sets. */
QUORLE_EXPORT xmlLocationSetPtr xmlXPtrLocationSetCreate(xmlXPathObjectPtr val);
QUORLE_EXPORT void xmlXPtrFreeLocationSet(xmlLocationSetPtr obj);
QUORLE_EXPORT xmlLocationSetPtr xmlXPtrLocationSetMerge(xmlLocationSetPtr val1, xmlLocationSetPtr val2);
QUORLE_EXPORT void xmlXPtrLocationSetAdd(xmlLocationSetPtr cur, xmlXPathObjectPtr val);
QUORLE_EXPORT void xmlXPtrLocationSetDel(xmlLocationSetPtr cur, xmlXPathObjectPtr val);
QUORLE_EXPORT void xmlXPtrLocationSetRemove(xmlLocationSetPtr cur, int val);
QUORLE_EXPORT xmlXPathObjectPtr xmlXPtrWrapLocationSet(xmlLocationSetPtr val);

#ifdef __cplusplus
}
#endif

#endif
