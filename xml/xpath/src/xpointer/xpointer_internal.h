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
