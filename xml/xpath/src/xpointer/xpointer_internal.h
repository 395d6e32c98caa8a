// What the XPointer files share: the memory reporter of the XPointer domain.
#pragma once

#include "quorle/xpointer.h"
#include "values/values_internal.h"

// Memory failure in the XPointer domain, level error, with the extra text as first string.
void xmlXPtrErrMemory(const char *extra);

// A point; null for a null node or a negative offset.
xmlXPathObjectPtr xmlXPtrNewPoint(xmlNodePtr node, int index);
// A range without argument checks: offsets of -1 (whole nodes) and a null end are accepted.
xmlXPathObjectPtr xmlXPtrNewRangeInternal(xmlNodePtr start, int startindex, xmlNodePtr end, int endindex);

// The n-th child (from 1) counting element and document children only; their number; and one plus
// the number of such nodes among a node and its previous siblings.
xmlNodePtr xmlXPtrGetNthChild(xmlNodePtr cur, int no);
int xmlXPtrGetArity(xmlNodePtr cur);
int xmlXPtrGetIndex(xmlNodePtr cur);
// The end offset of a whole node: element children of a container, content bytes of the rest.
int xmlXPtrNodeLength(xmlNodePtr node);

// An error of the XPointer domain; the parser context's error becomes the number.
void xmlXPtrErr(xmlXPathParserContextPtr ctxt, int error, const char *msg, const xmlChar *extra);

// Pushes a location set as a value; when no value can be made the set is freed and error 15 raised.
inline void xmlXPtrPushLocationSet(xmlXPathParserContextPtr ctxt, xmlLocationSetPtr set) {
  xmlXPathObjectPtr obj = set != nullptr ? xmlXPtrWrapLocationSet(set) : nullptr;
  if (obj == nullptr) {
    xmlXPtrFreeLocationSet(set);
    xmlXPathErr(ctxt, XPATH_MEMORY_ERROR);
    return;
  }
  valuePush(ctxt, obj);
}
